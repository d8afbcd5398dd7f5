/*
 * Streams PCM data between a CWaveFile and an audio stream through a fixed set of reusable
 * buffers, for recording or for playback, one at a time. A finished buffer reaches waveDone, which
 * posts its header to the client's sink; the client's call of RecordProc or PlayProc then stores
 * or refills it and queues it again. state_ decides which calls take effect. Starting opens the
 * stream, prepares the buffers, sets the state and queues them. Stopping sets kStopping first,
 * then resets the stream, waits, unprepares, closes and frees, and ends in kIdle.
 */
#include "wave/wave_device.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

#include "platform/audio/pcm.h"
#include "platform/core/paths.h"
#include "platform/ui/message_box.h"

namespace {

constexpr auto kStoppingWait = std::chrono::milliseconds(100);  // a device being stopped elsewhere
constexpr auto kSlotPollStep = std::chrono::milliseconds(10);

// The process id and a counter shared by all devices of the process keep the names apart: the
// first call in process 1234 gives RecordTemp-1234-1.wav. The "wav" ending is needed because
// CWaveFile::OpenRead takes the file back after recording. Without a temporary folder the result
// is empty and RecordStart gives up.
std::string newRecordPath() {
    static std::atomic<unsigned> counter{0};
    const std::string dir = platform::tempDir();
    if (dir.empty()) return {};
    return platform::joinPath(dir, "RecordTemp-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".wav");
}

}  // namespace

CWaveDevice::CWaveDevice() {
    // The index travels in the header so that slotOf can find the slot again. Allocate and Free
    // leave dwUser alone, so setting it once is enough.
    for (int i = 0; i < kSlots; ++i) slots_[i].GetHeader()->dwUser = static_cast<DWORD_PTR>(i);
}

CWaveDevice::~CWaveDevice() {
    const int state = state_.load();
    if (state == kPlaying || state == kPaused) PlayStop();
    else if (state == kRecording) RecordStop();
    else if (state == kStopping) std::this_thread::sleep_for(kStoppingWait);
    // The streams go before the slots, whose headers and blocks they were given; the file is
    // closed before its path is removed.
    in_.reset();
    out_.reset();
    file_.reset();
    freeSlots();
    if (!recordPath_.empty()) std::remove(recordPath_.c_str());
}

void CWaveDevice::SetNotifyWindow(WaveNotifySink* window) { window_.store(window); }

void CWaveDevice::waveDone(WAVEHDR* header, platform::audio::WaveDirection direction) {
    // Loaded once, so the null test and the call use the same pointer even if SetNotifyWindow runs
    // in between.
    WaveNotifySink* window = window_.load();
    if (!window || !header) return;
    window->PostMessage(WM_WAVE_NOTIFY, reinterpret_cast<WPARAM>(header),
                        direction == platform::audio::WaveDirection::Input ? 1 : 0);
}

platform::audio::WaveStream* CWaveDevice::stream(int output) {
    return output ? static_cast<platform::audio::WaveStream*>(out_.get()) : in_.get();
}

WaveBufferBlock* CWaveDevice::slotOf(WAVEHDR* header) {
    // dwUser is unsigned, so one comparison covers the range 0 to 15. The address test below then
    // rejects a foreign header that happens to carry a valid index.
    if (!header || header->dwUser >= static_cast<DWORD_PTR>(kSlots)) return nullptr;
    WaveBufferBlock* slot = &slots_[header->dwUser];
    return slot->GetHeader() == header ? slot : nullptr;
}

void CWaveDevice::OutErrMsg(MMRESULT code, int output) {
    platform::ui::showMessageText(platform::audio::waveErrorText(
        code, output ? platform::audio::WaveDirection::Output : platform::audio::WaveDirection::Input));
}

int CWaveDevice::LoadFile(const std::string& path) {
    if (state_.load() != kIdle) return 0;
    // The old file is dropped even when the new one fails to open; what remains then is a closed
    // CWaveFile of size 0, which PlayStart and SaveFile turn away.
    file_ = std::make_unique<CWaveFile>();
    return file_->OpenRead(path) && file_->GetDataSize() > 0 ? 1 : 0;
}

int CWaveDevice::SaveFile(const std::string& path) {
    if (state_.load() != kIdle || !file_ || file_->GetDataSize() == 0) return 0;
    return file_->SaveAs(path) ? 1 : 0;
}

MMRESULT CWaveDevice::DeviceOpen(int output, const WAVEFORMATEX& format) {
    auto& backend = platform::audio::currentAudioBackend();
    return output ? backend.openOut(format, this, out_) : backend.openIn(format, this, in_);
}

void CWaveDevice::DeviceClose(int output) {
    platform::audio::WaveStream* s = stream(output);
    if (!s) return;
    if (s->close() != MMSYSERR_NOERROR) s->reset();  // still holding buffers: the destructor ends them
    if (output) out_.reset();
    else in_.reset();
}

BOOL CWaveDevice::PrepareBuffers(int output) {
    platform::audio::WaveStream* s = stream(output);
    for (int i = 0; i < kSlots; ++i) {
        if (!slots_[i].Allocate(kSlotBytes) || !slots_[i].Prepare(s, output)) {
            // Slot i itself is not prepared, so just the ones before it are undone: a failure at
            // slot 3 unprepares 0, 1 and 2.
            for (int j = 0; j < i; ++j) slots_[j].Unprepare(s, output);
            return FALSE;
        }
    }
    return TRUE;
}

void CWaveDevice::UnprepareBuffers(int output) {
    platform::audio::WaveStream* s = stream(output);
    // Unprepare shows a message on an error, so slots that were not prepared are passed over.
    for (auto& slot : slots_)
        if (slot.GetHeader()->dwFlags & WHDR_PREPARED) slot.Unprepare(s, output);
}

void CWaveDevice::freeSlots() {
    for (auto& slot : slots_) slot.Free();
}

void CWaveDevice::waitForSlots(int output) {
    platform::audio::WaveStream* s = stream(output);
    if (!s) return;
    const auto until = std::chrono::steady_clock::now() + kReturnWait;
    while (s->queued() > 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(kSlotPollStep);
    if (s->queued() > 0) s->reset();
}

void CWaveDevice::RecordStart(const WAVEFORMATEX* format) {
    if (state_.load() != kIdle || !format) return;
    if (recordPath_.empty()) recordPath_ = newRecordPath();
    if (recordPath_.empty()) return;
    file_ = std::make_unique<CWaveFile>(*format);
    if (!file_->CreateWrite(recordPath_)) return;
    if (const MMRESULT r = DeviceOpen(0, *format)) {
        OutErrMsg(r, 0);
        return;
    }
    if (!PrepareBuffers(0)) {
        DeviceClose(0);
        return;
    }
    level_.store(0.0);
    // Set before the first buffer is queued: RecordProc drops headers in any other state, and a
    // dropped buffer does not go back to the queue.
    state_.store(kRecording);
    for (auto& slot : slots_) {
        if (const MMRESULT r = in_->addBuffer(slot.GetHeader())) {
            OutErrMsg(r, 0);
            // Idle before the reset, so that RecordProc ignores the headers it returns instead of
            // queueing them again.
            state_.store(kIdle);
            in_->reset();
            UnprepareBuffers(0);
            DeviceClose(0);
            return;
        }
    }
    if (const MMRESULT r = in_->start()) {
        OutErrMsg(r, 0);
        state_.store(kIdle);
        in_->reset();
        waitForSlots(0);
        UnprepareBuffers(0);
        DeviceClose(0);
    }
}

void CWaveDevice::RecordProc(WAVEHDR* header) {
    if (state_.load() != kRecording || !in_ || !file_) return;
    WaveBufferBlock* slot = slotOf(header);
    if (!slot) return;
    {
        // The slot stays locked while its samples are measured and written. WriteBuffer locks it a
        // second time, which the recursive mutex permits.
        std::lock_guard lock(slot->Lock());
        const WAVEFORMATEX format = file_->GetFormat();
        const DWORD bytes = std::min(header->dwBytesRecorded, header->dwBufferLength);
        const std::size_t frames = platform::audio::framesIn(format, bytes);
        // Largest absolute value of the first channel, full scale 1.
        float peak = 0;
        float frame[2];
        // With 4-byte frames a full slot of 2048 bytes takes 512 steps, and frame 10 starts at
        // byte 40.
        for (std::size_t i = 0; i < frames; ++i) {
            platform::audio::decodeFrames(format, header->lpData + i * format.nBlockAlign, 1, frame);
            peak = std::max(peak, std::abs(frame[0]));
        }
        if (frames > 0) level_.store(std::min(1.0, static_cast<double>(peak)));
        file_->WriteBuffer(*slot);
    }
    if (const MMRESULT r = in_->addBuffer(header)) OutErrMsg(r, 0);
}

void CWaveDevice::RecordStop() {
    if (state_.load() != kRecording) return;
    // From here on RecordProc ignores returning headers, so none is queued again while the reset
    // empties the stream.
    state_.store(kStopping);
    in_->reset();
    waitForSlots(0);
    UnprepareBuffers(0);
    DeviceClose(0);
    if (file_) file_->FinishWrite();
    freeSlots();
    // LoadFile works in the idle state only, so the state must change first. It reopens the
    // finished recording for reading, ready for PlayStart and SaveFile.
    state_.store(kIdle);
    LoadFile(recordPath_);
}

void CWaveDevice::PlayStart() {
    switch (state_.load()) {
    case kPlaying: PlayPause(); return;
    case kPaused: PlayRestart(); return;
    case kIdle: break;
    default: return;
    }
    if (!file_ || file_->GetMode() == 0 || file_->IsWriting() || file_->GetDataSize() == 0) return;
    if (const MMRESULT r = DeviceOpen(1, file_->GetFormat())) {
        OutErrMsg(r, 1);
        return;
    }
    if (!PrepareBuffers(1)) {
        DeviceClose(1);
        return;
    }
    file_->Rewind();
    // Must come before the writes: PlayProc, and the PlayStop in the error path below, do nothing
    // in kIdle.
    state_.store(kPlaying);
    // Only the slots that receive data are played: data shorter than the queue plays too.
    int filled = 0;
    while (filled < kSlots && file_->ReadBuffer(slots_[filled]) > 0) ++filled;
    // Data of 5000 bytes fills three slots with 2048, 2048 and 904 bytes; the fourth read returns
    // 0 and ends the filling.
    for (int i = 0; i < filled; ++i) {
        if (const MMRESULT r = out_->write(slots_[i].GetHeader())) {
            OutErrMsg(r, 1);
            PlayStop();
            return;
        }
    }
}

void CWaveDevice::PlayProc(WAVEHDR* header) {
    if (state_.load() != kPlaying || !out_ || !file_) return;
    WaveBufferBlock* slot = slotOf(header);
    if (!slot) return;
    // A slot that is not full marks the end of the data and is not queued again. The state stays
    // kPlaying until PlayStop is called, and slots still queued can post the message again.
    if (header->dwBytesRecorded < kSlotBytes) {
        if (WaveNotifySink* window = window_.load()) window->PostMessage(WM_WAVE_PLAY_END, 0, 0);
        return;
    }
    // When the data ends exactly on a slot boundary this reads 0 bytes; the zeroed block is still
    // queued, and its return signals the end.
    file_->ReadBuffer(*slot);
    if (const MMRESULT r = out_->write(header)) {
        OutErrMsg(r, 1);
        PlayStop();
    }
}

void CWaveDevice::PlayStop() {
    const int state = state_.load();
    if (state != kPlaying && state != kPaused) return;
    state_.store(kStopping);
    out_->reset();
    waitForSlots(1);
    UnprepareBuffers(1);
    DeviceClose(1);
    freeSlots();
    if (file_) file_->Rewind();
    // Idle comes last, so PlayStart cannot open a new stream while this one is being taken down.
    state_.store(kIdle);
}

void CWaveDevice::PlayPause() {
    if (state_.load() != kPlaying || !out_) return;
    // The state follows the stream: if the pause fails it stays kPlaying, and PlayProc goes on
    // refilling.
    if (const MMRESULT r = out_->pause()) {
        OutErrMsg(r, 1);
        return;
    }
    state_.store(kPaused);
}

void CWaveDevice::PlayRestart() {
    if (state_.load() != kPaused || !out_) return;
    if (const MMRESULT r = out_->restart()) {
        OutErrMsg(r, 1);
        return;
    }
    state_.store(kPlaying);
}
