/*
 * Turns song events into timed stream events and carries them in buffers to and from a MIDI output
 * stream. ConvertEvent writes the bytes, QueueBuffer copies them into the list, StartSending and
 * SendBuffers hand them to the driver up to a limit, and BufferDone drops each one that comes
 * back. nextToSend_ marks the first buffer not yet handed over, and m_nBufferAtDriver must match
 * the number of buffers flagged atDriver. No lock is taken here: callers that share a playing
 * device hold the song's play lock.
 */
#include "midicontrol/devices/strm_dev.h"

#include <algorithm>
#include <chrono>

#include "midicontrol/devices/device_error.h"
#include "midicontrol/devices/stream_playback.h"
#include "midicontrol/song/plindor_context.h"
#include "midicontrol/song/score.h"
#include "platform/core/rounding.h"
#include "platform/midi/stream_event.h"

using platform::midi::currentMidiLayer;
using platform::midi::MidiLayer;

namespace {

constexpr auto kCloseWait = std::chrono::milliseconds(2000);  // a device being destroyed waits this long
constexpr auto kClosePoll = std::chrono::milliseconds(1);
constexpr std::uint8_t kNoteOn = 0x90;
constexpr std::uint8_t kVolumeController = 7;
constexpr std::uint8_t kSysEx = 0xF0;
constexpr std::uint8_t kSysExEnd = 0xF7;
constexpr std::uint8_t kClickOffVelocity = 100;
constexpr int kMaxVelocity = 127;
constexpr std::uint32_t kMaxTempo = 0xFFFFFF;

// The instance is the song that owns the stream.
void midiCallback(platform::midi::HMIDIOUT handle, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
    // The instance is the song pointer given to midiStreamOpen in Open, and param1 is the header
    // of the finished buffer. Other messages are ignored.
    if (message == MOM_DONE && instance)
        plindor::BufferReturned(*reinterpret_cast<CScore*>(instance), handle, reinterpret_cast<MIDIHDR*>(param1), true);
}

}  // namespace

CMidiDev::CMidiDev(CScore* pScore, std::int16_t nDeviceID) : m_nDeviceID(nDeviceID), m_pScore(pScore) {}

CMidiDev::~CMidiDev() {
    // CloseStream zeroes the handle, so a device closed that way has nothing left to do here.
    if (m_hStrm == platform::midi::HMIDISTRM{}) return;
    MidiLayer& layer = currentMidiLayer();
    platform::Clock& clock = layer.clock();
    layer.midiStreamStop(m_hStrm);
    // The stop hands every buffer back; their callbacks no longer find this device.
    const platform::ClockTime until = clock.now() + kCloseWait;
    MMRESULT result = layer.midiStreamClose(m_hStrm);
    // The close is refused while buffers are still playing, so it is tried again every millisecond
    // until it succeeds, fails otherwise or the time is up.
    while (result == MIDIERR_STILLPLAYING && clock.now() < until) {
        clock.sleepFor(kClosePoll);
        result = layer.midiStreamClose(m_hStrm);
    }
    if (result != MMSYSERR_NOERROR) {
        for (auto& buffer : buffers_)
            if (buffer->atDriver) (void)buffer.release();  // the layer keeps it: never freed under it
    }
}

// A device already open gains one opening, which StrmDevClose takes back. Handle, count and state
// change only after the stream has opened, so a failure leaves them as they were.
std::int16_t CMidiDev::Open() {
    MidiLayer& layer = currentMidiLayer();
    if (layer.midiOutGetNumDevs() == 0) return -1;
    if (m_nState == DeviceState::Open) {
        ++m_nOpenCount;
        return 0;
    }
    platform::midi::HMIDISTRM handle{};
    const MMRESULT result = layer.midiStreamOpen(&handle, static_cast<UINT>(m_nDeviceID), midiCallback,
                                                 reinterpret_cast<DWORD_PTR>(m_pScore));
    if (result != MMSYSERR_NOERROR) {
        plindor::ShowMidiError(result, static_cast<UINT>(m_nDeviceID), plindor::MidiDirection::Output);
        return -1;
    }
    m_hStrm = handle;
    m_nOpenCount = 1;
    m_nState = DeviceState::Open;
    return 0;
}

// Both callers in stream_playback.cpp come here only with no buffers at the driver, so FreeBuffers
// empties the list. Even after a failed close the handle is zeroed and the state is Closed, and
// the destructor then leaves the stream alone.
MMRESULT CMidiDev::CloseStream() {
    MidiLayer& layer = currentMidiLayer();
    // From here on QueueBuffer refuses new buffers.
    m_nState = DeviceState::Closing;
    layer.midiOutReset(m_hStrm);
    FreeBuffers();
    const MMRESULT result = layer.midiStreamClose(m_hStrm);
    if (result != MMSYSERR_NOERROR) {
        plindor::ShowMidiError(result, static_cast<UINT>(m_nDeviceID), m_hStrm);
        for (auto& buffer : buffers_) (void)buffer.release();  // held by the layer: never freed under it
        buffers_.clear();
        // Clearing the list invalidates the old iterator.
        nextToSend_ = buffers_.end();
    }
    m_hStrm = {};
    m_nState = DeviceState::Closed;
    m_fSending = false;
    return result;
}

std::int32_t CMidiDev::QueueBuffer(std::span<const std::uint8_t> bytes, bool ahead) {
    if (m_nState != DeviceState::Open) return -1;
    if (bytes.empty()) return 0;
    auto buffer = std::make_unique<StreamBuffer>();
    buffer->data.assign(bytes.begin(), bytes.end());
    // Pads with zeros to a multiple of 4, the unit of stream data: 13 bytes become 16. The
    // recorded length below includes the padding.
    buffer->data.resize((bytes.size() + 3) & ~std::size_t{3}, 0);
    buffer->header.lpData = buffer->data.data();
    buffer->header.dwBufferLength = static_cast<DWORD>(buffer->data.size());
    buffer->header.dwBytesRecorded = buffer->header.dwBufferLength;
    buffer->header.dwUser = reinterpret_cast<DWORD_PTR>(buffer.get());
    // An urgent buffer goes behind the one due next, not before it: with A and B waiting, X gives
    // A, X, B. nextToSend_ keeps pointing at A, so the list must be of a kind whose iterators
    // survive insertions.
    if (ahead && nextToSend_ != buffers_.end())
        buffers_.insert(std::next(nextToSend_), std::move(buffer));
    else if (nextToSend_ == buffers_.end())
        nextToSend_ = buffers_.insert(buffers_.end(), std::move(buffer));
    else
        buffers_.push_back(std::move(buffer));
    // Counts buffers queued, not waiting: sending does not lower it, and PlayStart sets it to 0
    // and reads it to decide when enough is filled ahead.
    ++m_nQueuedCount;
    return 0;
}

bool CMidiDev::handOver(StreamBuffer& buffer) {
    MidiLayer& layer = currentMidiLayer();
    // The flags must be 0 before the header is prepared, and the header prepared before it is
    // sent.
    buffer.header.dwFlags = 0;
    MMRESULT result = layer.midiOutPrepareHeader(m_hStrm, &buffer.header);
    if (result == MMSYSERR_NOERROR) result = layer.midiStreamOut(m_hStrm, &buffer.header);
    // A refused buffer is neither flagged nor counted, so it stays in the list until FreeBuffers
    // removes it.
    if (result != MMSYSERR_NOERROR) {
        plindor::ShowMidiError(result, static_cast<UINT>(m_nDeviceID), m_hStrm);
        return false;
    }
    buffer.atDriver = true;
    ++m_nBufferAtDriver;
    return true;
}

void CMidiDev::SendBuffers() {
    while (m_fSending && m_nBufferAtDriver < kMaxBuffersAtDriver && nextToSend_ != buffers_.end()) {
        // Only one buffer is left waiting, so the next part of the song is queued before that one
        // goes out.
        if (std::next(nextToSend_) == buffers_.end()) {
            // Feed can reach the end of the song and free the waiting buffers. A changed count
            // reveals this, and the loop then tests its conditions afresh instead of using an
            // iterator that may have moved to the end.
            const std::uint64_t freed = freed_;
            plindor::Feed(*m_pScore);
            if (freed != freed_ || nextToSend_ == buffers_.end()) continue;  // the feed stopped the song
        }
        StreamBuffer& buffer = **nextToSend_;
        // Moved on before the hand-over, so that nextToSend_ does not rest on a buffer the driver
        // holds.
        ++nextToSend_;
        if (!handOver(buffer)) break;
    }
}

void CMidiDev::StartSending() {
    // Buffers still with the driver (a stop that timed out) stay counted and are not handed over again.
    nextToSend_ = std::find_if(buffers_.begin(), buffers_.end(), [](const auto& b) { return !b->atDriver; });
    m_fSending = true;
    // The last waiting buffer is held back, for SendBuffers to feed the song before sending it.
    // With three waiting and room for them, two go out.
    while (m_nBufferAtDriver < kMaxBuffersAtDriver && nextToSend_ != buffers_.end() &&
           std::next(nextToSend_) != buffers_.end()) {
        StreamBuffer& buffer = **nextToSend_;
        ++nextToSend_;
        if (!handOver(buffer)) break;
    }
}

bool CMidiDev::BufferDone(MIDIHDR* header) {
    // Buffers are recognised by the address of their header, so a StreamBuffer must not move in
    // memory while the driver has it.
    const auto it = std::find_if(buffers_.begin(), buffers_.end(), [header](const auto& b) { return &b->header == header; });
    if (it == buffers_.end()) return false;
    currentMidiLayer().midiOutUnprepareHeader(m_hStrm, header);
    // A buffer that was never counted must not lower the count.
    if ((*it)->atDriver) --m_nBufferAtDriver;
    // Steps off the buffer before it is erased, since its iterator dies with it.
    if (nextToSend_ == it) ++nextToSend_;
    buffers_.erase(it);
    return true;
}

// Buffers at the driver stay, because it still reads their memory; BufferDone removes them later.
// The count rises even if nothing was erased, as SendBuffers uses it to notice a stop.
void CMidiDev::FreeBuffers() {
    std::erase_if(buffers_, [](const auto& b) { return !b->atDriver; });
    nextToSend_ = buffers_.end();
    ++freed_;
}

CStrmDev::CStrmDev(CScore* pScore, std::int16_t nDeviceID) : CMidiDev(pScore, nDeviceID) {}

MMRESULT CStrmDev::SetTimeDiv(std::int32_t division) {
    m_propTimeDiv.dwTimeDiv = static_cast<DWORD>(division);
    return currentMidiLayer().midiStreamProperty(m_hStrm, m_propTimeDiv, MIDIPROP_SET | MIDIPROP_TIMEDIV);
}

MMRESULT CStrmDev::SetTempo(std::uint32_t tempo) {
    m_propTempo.dwTempo = tempo;
    return currentMidiLayer().midiStreamProperty(m_hStrm, m_propTempo, MIDIPROP_SET | MIDIPROP_TEMPO);
}

// Without a song, or for an event whose measure does not exist, the tick is not cut.
std::int64_t CStrmDev::PlayedTick(const CMidiEvent& e) const {
    std::int64_t tick = e.m_lTime;
    if (const CMeas* meas = m_pScore ? m_pScore->GetMeas(e.m_lMeasID) : nullptr)
        tick = std::min<std::int64_t>(tick, meas->m_lWholeCount);
    return tick + e.m_lDelay;
}

// Returns the bytes added. It reads m_lPrevTime and m_lTickOffset but leaves them alone: the
// caller updates them, and a result of 0 tells it that the event used up no time. tickMode matters
// only for beat markers, where it asks for the metronome click in place of the marker.
std::size_t CStrmDev::ConvertEvent(const CMidiEvent& e, std::int16_t volume, bool tickMode, platform::ByteWriter& out) {
    using platform::midi::writeStreamEvent;
    if (e.m_nStatus & MidiStatus::Continues) return 0;
    const std::size_t before = out.size();
    plindor::PlindorContext& context = plindor::plindorContext();
    // A delta below 0 (an event earlier than the one before it) plays at once: as 32 bits it would
    // hold the stream for hours.
    const std::int64_t delta = std::max<std::int64_t>(0, PlayedTick(e) + m_lTickOffset - m_lPrevTime);
    auto deltaWord = static_cast<std::uint32_t>(std::min<std::int64_t>(delta, 0xFFFFFFFF));
    MidiShortMsg word = e.m_lShortMsg;
    switch (msgTag(word)) {
    case MidiTag::Tempo: {
        // Kept unscaled, so that SetTempoInPlay can apply a new percentage to it.
        context.lastTempo = tempoOf(word);
        // At least 1, to keep the division below valid. A tempo of 600000 at 50 percent becomes
        // 1200000, half the speed.
        const std::int32_t percent = std::max<std::int32_t>(context.tempoPercent, 1);
        const std::uint64_t scaled = std::uint64_t{context.lastTempo} * 100 / static_cast<std::uint64_t>(percent);
        writeStreamEvent(out, deltaWord, tempoMsg(static_cast<std::uint32_t>(std::min<std::uint64_t>(scaled, kMaxTempo))));
        break;
    }
    case MidiTag::BeatMarker:
        if (tickMode) {
            const plindor::MetronomeSettings& click = context.metronome;
            const int beat = markerBeat(word);
            const auto numerator = (e.m_lReleaseMsg >> 16) & 0xFFFF;
            // With a numerator of 8 the beats 0, 2, 4 and 6 click; otherwise each beat does. A
            // beat without a click returns 0, and the marker then keeps the delta.
            const int every = numerator == 8 ? 2 : 1;
            if (beat % every != 0) return 0;
            // The previous click is ended by the next one. The note off takes the whole delta and
            // the new click follows at 0; the first click has nothing to end.
            if (soundingClick_ >= 0) {
                writeStreamEvent(out, deltaWord, noteOffMsg(click.channel, soundingClick_, kClickOffVelocity));
                deltaWord = 0;
            }
            const int key = beat == 0 ? click.firstBeatKey : click.otherBeatKey;
            const int velocity = beat == 0 ? click.firstBeatVelocity : click.otherBeatVelocity;
            writeStreamEvent(out, deltaWord, noteOnMsg(click.channel, key, velocity));
            soundingClick_ = key;
        } else {
            writeStreamEvent(out, deltaWord, word);  // a no-operation event carrying measure and beat
        }
        break;
    case MidiTag::Long: {
        // Only system exclusive reaches a device; meta records staged for files (names, lyrics) do not.
        const std::span<const std::uint8_t> bytes = e.GetLongMsg();
        if (bytes.empty() || bytes[0] != kSysEx) return 0;
        std::vector<std::uint8_t> message(bytes.begin(), bytes.end());
        // The end byte is added when absent: F0 01 02 goes out as F0 01 02 F7.
        if (message.back() != kSysExEnd) message.push_back(kSysExEnd);
        platform::midi::writeLongStreamEvent(out, deltaWord, message);
        break;
    }
    default: {
        if (isChannelMsg(word)) {
            const std::uint8_t kind = msgStatus(word) & 0xF0;
            if (kind == kNoteOn) {
                // The track's volume scales the velocity in steps of 1/128, rounded down: 100 at
                // volume 64 gives 50, at 127 gives 99.
                const int velocity = (msgData2(word) * std::clamp<int>(volume, 0, kMaxVelocity) / 128) & 0x7F;
                word = packShortMsg(msgStatus(word), msgData1(word), static_cast<std::uint8_t>(velocity));
            } else if (kind == kControlChange && msgData1(word) == kVolumeController) {
                const std::int64_t percent = context.channelVolume[msgChannel(word)];
                // The channel's percentage scales the controller value: 101 at 50 percent is 50.5
                // and rounds to 51, while 100 at 150 percent is held at 127.
                const auto value = std::clamp<std::int64_t>(platform::divRoundHalfAway(msgData2(word) * percent, 100), 0,
                                                            kMaxVelocity);
                word = packShortMsg(msgStatus(word), msgData1(word), static_cast<std::uint8_t>(value));
            }
        }
        writeStreamEvent(out, deltaWord, word);
        break;
    }
    }
    // A difference, because the writer may already hold earlier events of the same buffer.
    return out.size() - before;
}
