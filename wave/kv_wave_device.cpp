/*
 * Drives sound input and output through the platform's audio layer, with a worker thread for the
 * buffers that come back. For input, the layer's notification is posted to the worker, whose
 * RecordProc appends the samples, measures the level and queues the buffer again until stop_ is
 * set. Playback hands the whole block over as one buffer, and its notification makes the worker
 * call PlayStop. Starts and stops hold mutex_, while RecordProc does not take it, so a stop can
 * wait for the worker under the lock.
 */
#include "wave/kv_wave_device.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "platform/ui/message_box.h"

namespace {
// With kReturnWait at 2000 ms, a stop polls about 200 times at most before it goes on.
constexpr auto kBufferPollStep = std::chrono::milliseconds(10);
}

// ---- CKvWaveThread ----

CKvWaveThread::CKvWaveThread(CKvWaveDevice* device) : device_(device), thread_([this] { run(); }) {
    // The highest priority granted: real-time first, else the thread stays as it is.
    sched_param param{};
    param.sched_priority = sched_get_priority_max(SCHED_FIFO);
    // Both calls may be refused for lack of privilege; the worker then runs at its normal
    // priority.
    if (pthread_setschedparam(thread_.native_handle(), SCHED_FIFO, &param) != 0) {
        param.sched_priority = sched_get_priority_max(SCHED_RR);
        pthread_setschedparam(thread_.native_handle(), SCHED_RR, &param);
    }
}

CKvWaveThread::~CKvWaveThread() {
    {
        // quit_ changes under the lock, so the worker cannot miss it between testing its condition
        // and going to sleep. The join means that the worker itself must not destroy this object.
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void CKvWaveThread::PostThreadMessage(UINT message, WAVEHDR* header) {
    {
        std::lock_guard lock(mutex_);
        if (quit_) return;
        queue_.emplace_back(message, header);
    }
    wake_.notify_one();
}

bool CKvWaveThread::Drain(std::chrono::milliseconds timeout) {
    // The worker is busy while it handles a message, so waiting here for itself would only run
    // into the time-out.
    if (IsCurrent()) return true;
    std::unique_lock lock(mutex_);
    // An empty queue is not enough: the last message is taken out before its handler runs, and
    // busy_ covers that time.
    return idle_.wait_for(lock, timeout, [this] { return queue_.empty() && !busy_; });
}

void CKvWaveThread::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || !queue_.empty(); });
        // Quitting comes before pending messages, which are dropped unhandled.
        if (quit_) {
            queue_.clear();
            idle_.notify_all();
            return;
        }
        // The message is copied out, since pop_front destroys the queue's element.
        const auto [message, header] = queue_.front();
        queue_.pop_front();
        busy_ = true;
        // The handler runs unlocked, so that new messages can be posted meanwhile and the queue's
        // lock is not held while PlayStop waits for the device's.
        lock.unlock();
        if (message == MM_WIM_DATA) device_->RecordProc(header);
        else if (message == MM_WOM_DONE) device_->PlayStop();
        lock.lock();
        busy_ = false;
        if (queue_.empty()) idle_.notify_all();
    }
}

// ---- CKvWaveDevice ----

CKvWaveDevice::CKvWaveDevice() : thread_(std::make_unique<CKvWaveThread>(this)) {}

CKvWaveDevice::~CKvWaveDevice() {
    switch (state_.load()) {
    case kRecording: RecordStop(); break;
    case kPlaying: PlayStop(); break;
    case kMeasuringNoise: StopMeasureNoise(); break;
    default: break;
    }
    {
        std::lock_guard lock(mutex_);
        // The streams go before the worker, because their notifications are posted through
        // thread_.
        in_.reset();
        out_.reset();
    }
    // Not under the lock: a PlayStop the worker is running takes it.
    thread_.reset();
    // The worker has been joined by now, so no RecordProc can still be using these blocks.
    data_.Reset();
    for (auto& b : buffers_) b.Resize(0);
}

// Only posts, so the caller of the notification does not wait for the device's lock or for a
// handler.
void CKvWaveDevice::waveDone(WAVEHDR* header, platform::audio::WaveDirection direction) {
    thread_->PostThreadMessage(direction == platform::audio::WaveDirection::Input ? MM_WIM_DATA : MM_WOM_DONE, header);
}

void CKvWaveDevice::OutErrMsg(MMRESULT code, int output) {
    // Messages are shown on the client's thread only; the worker has no window to show them on.
    if (thread_ && thread_->IsCurrent()) return;
    platform::ui::showMessageText(platform::audio::waveErrorText(
        code, output ? platform::audio::WaveDirection::Output : platform::audio::WaveDirection::Input));
}

MMRESULT CKvWaveDevice::WaveInOpen() {
    // Input uses the default format whatever data_ holds. RecordProc relies on this when it reads
    // 16-bit stereo frames.
    return platform::audio::currentAudioBackend().openIn(platform::audio::kDefaultWaveFormat, this, in_);
}

int CKvWaveDevice::WaveInClose() {
    if (!in_) return 1;
    const MMRESULT r = in_->close();
    // The stream is dropped even when close reports an error; only the return value tells.
    in_.reset();  // a stream that still held buffers is reset by its destructor
    return r == MMSYSERR_NOERROR ? 1 : 0;
}

MMRESULT CKvWaveDevice::WaveOutOpen() {
    return platform::audio::currentAudioBackend().openOut(data_.GetFormat(), this, out_);
}

int CKvWaveDevice::WaveOutClose() {
    if (!out_) return 1;
    const MMRESULT r = out_->close();
    out_.reset();
    return r == MMSYSERR_NOERROR ? 1 : 0;
}

BOOL CKvWaveDevice::PrepareRecordBuffer(WAVEHDR* header) {
    if (!in_) return FALSE;
    if (const MMRESULT r = in_->prepare(header)) {
        OutErrMsg(r, 0);
        return FALSE;
    }
    if (const MMRESULT r = in_->addBuffer(header)) {
        OutErrMsg(r, 0);
        return FALSE;
    }
    return TRUE;
}

BOOL CKvWaveDevice::PrepareRecordBuffer() {
    for (auto& b : buffers_)
        if (!PrepareRecordBuffer(&b.GetHeader())) return FALSE;
    return TRUE;
}

void CKvWaveDevice::UnprepareRecordBuffer() {
    if (!in_) return;
    for (auto& b : buffers_) in_->unprepare(&b.GetHeader());
}

// The header prepared here points straight into data_'s block, so the block must not be resized or
// freed until UnpreparePlayBuffer.
BOOL CKvWaveDevice::PreparePlayBuffer() {
    if (!out_) return FALSE;
    if (const MMRESULT r = out_->prepare(&data_.GetHeader())) {
        OutErrMsg(r, 1);
        return FALSE;
    }
    return TRUE;
}

void CKvWaveDevice::UnpreparePlayBuffer() {
    if (out_) out_->unprepare(&data_.GetHeader());
}

int CKvWaveDevice::failInput(MMRESULT code) {
    OutErrMsg(code, 0);
    // Set before the reset, so that RecordProc does not queue the returned buffers again. The
    // caller holds mutex_.
    stop_.store(true);
    if (in_) in_->reset();
    thread_->Drain(kReturnWait);
    UnprepareRecordBuffer();
    WaveInClose();
    state_.store(kIdle);
    return 0;
}

int CKvWaveDevice::startInput(int state) {
    std::lock_guard lock(mutex_);
    if (state_.load() != kIdle) return 0;
    // The empty block takes the recording's format with the first Append. A noise measurement
    // leaves the client's data untouched.
    if (state == kRecording) data_.Resize(0);
    for (auto& b : buffers_) {
        b.Reset();
        // 2048 bytes are 512 stereo 16-bit frames, or 64 ms at 8000 Hz, so the 16 buffers together
        // hold about one second. A failure here leaves the state idle with no stream open.
        if (!b.Resize(kBufferBytes)) return 0;
        // The constructor marks the header as done, and an earlier run leaves its own flags; a
        // buffer must go to the new stream with neither.
        b.GetHeader().dwFlags = 0;
    }
    stop_.store(false);
    level_.store(0.0);
    if (const MMRESULT r = WaveInOpen()) {
        OutErrMsg(r, 0);
        return 0;
    }
    // Set before the first buffer is queued, since RecordProc keeps samples only while the state
    // is kRecording.
    state_.store(state);
    for (auto& b : buffers_) {
        if (const MMRESULT r = in_->prepare(&b.GetHeader())) return failInput(r);
        if (const MMRESULT r = in_->addBuffer(&b.GetHeader())) return failInput(r);
    }
    if (const MMRESULT r = in_->start()) return failInput(r);
    return 1;
}

int CKvWaveDevice::stopInput(int state) {
    std::lock_guard lock(mutex_);
    // No open input counts as already stopped and returns 1, while an input running for the other
    // purpose returns 0 and goes on.
    if (!in_) return 1;
    if (state_.load() != state) return 0;
    stop_.store(true);
    // Buffers in the worker's queue are handled first, so that none is queued again after the reset.
    thread_->Drain(kReturnWait);
    in_->reset();
    const auto until = std::chrono::steady_clock::now() + kReturnWait;
    while (in_->queued() > 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(kBufferPollStep);
    // The buffers handed back by the reset are recorded before the state changes.
    thread_->Drain(kReturnWait);
    UnprepareRecordBuffer();
    WaveInClose();
    state_.store(kIdle);
    return 1;
}

int CKvWaveDevice::RecordStart() { return startInput(kRecording); }

int CKvWaveDevice::RecordStop() { return stopInput(kRecording); }

int CKvWaveDevice::StartMeasureNoise() {
    // Tested before the energy is cleared, so a call during a running measurement does not wipe
    // its sum.
    if (state_.load() != kIdle) return 0;
    noiseEnergy_.store(0.0);
    return startInput(kMeasuringNoise);
}

int CKvWaveDevice::StopMeasureNoise() { return stopInput(kMeasuringNoise); }

int CKvWaveDevice::RecordProc(WAVEHDR* header) {
    if (!header || header->dwBytesRecorded == 0) return 0;
    // The recorded count is capped at the buffer's length, so neither the copy nor the peak loop
    // reads past the block.
    const DWORD bytes = std::min(header->dwBytesRecorded, header->dwBufferLength);
    CKvWaveData recorded;
    try {
        recorded = CKvWaveData(header->lpData, bytes);
    } catch (const std::bad_alloc&) {
        recorded.Reset();  // out of memory: the buffer is lost, the recording goes on
    }
    // While noise is measured the samples serve only for the peak and are not kept.
    if (state_.load() == kRecording) data_.Append(recorded);
    if (!stop_.load() && in_) {
        header->dwBytesRecorded = 0;
        in_->addBuffer(header);
    }
    // Largest absolute value of the second channel (16-bit stereo frames).
    int peak = 0;
    const BYTE* p = header->lpData;
    for (DWORD at = 0; at + 4 <= bytes; at += 4) {
        // Samples are little-endian: bytes 0x00 0x80 give -32768. Taking the absolute value as int
        // yields 32768, which a 16-bit type could not hold.
        const auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(p[at + 2] | (p[at + 3] << 8)));
        peak = std::max(peak, std::abs(static_cast<int>(v)));
    }
    // A silent buffer adds nothing (its logarithm would be minus infinity).
    if (state_.load() == kMeasuringNoise && peak > 0) noiseEnergy_.store(noiseEnergy_.load() + std::log(peak));
    // Scaled to 0..1: a peak of 16384 gives 0.5, and -32768 gives 1.0.
    level_.store(static_cast<double>(peak) / 32768.0);
    return 1;
}

int CKvWaveDevice::PlayStart() {
    // Held to the end, so for a very short sound the worker's PlayStop waits until the start is
    // complete.
    std::lock_guard lock(mutex_);
    if (state_.load() != kIdle || data_.IsEmpty()) return 0;
    if (const MMRESULT r = WaveOutOpen()) {
        OutErrMsg(r, 1);
        return 0;
    }
    if (!PreparePlayBuffer()) {
        WaveOutClose();
        return 0;
    }
    state_.store(kPlaying);
    if (const MMRESULT r = out_->write(&data_.GetHeader())) {
        OutErrMsg(r, 1);
        // Undone in reverse order, as the header must be unprepared while the stream is still
        // open.
        UnpreparePlayBuffer();
        WaveOutClose();
        state_.store(kIdle);
        return 0;
    }
    return 1;
}

int CKvWaveDevice::PlayStop() {
    std::lock_guard lock(mutex_);
    // A client's stop and the end of the sound can both lead here. The lock lets one close the
    // stream, and the other returns 0 when it finds the device no longer playing.
    if (state_.load() != kPlaying || !out_) return 0;
    out_->reset();
    const auto until = std::chrono::steady_clock::now() + kReturnWait;
    while (out_->queued() > 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(kBufferPollStep);
    UnpreparePlayBuffer();
    WaveOutClose();
    state_.store(kIdle);
    return 1;
}

int CKvWaveDevice::LoadWaveFile(const std::string& path) {
    std::lock_guard lock(mutex_);
    // Loading frees the old block, which a running playback would still be reading.
    if (state_.load() != kIdle) return 0;
    return data_.LoadWaveFile(path);
}

int CKvWaveDevice::SaveWaveFile(const std::string& path) {
    std::lock_guard lock(mutex_);
    if (state_.load() != kIdle) return 0;
    return data_.SaveWaveFile(path);
}
