/*
 * Merges the song's tracks by measure and tick into stream buffers and keeps the devices fed as
 * earlier buffers come back. PlayStart resets the position, calls Feed until some buffers wait,
 * then starts the streams; from there BufferReturned records the position, calls Feed for a
 * further play-order entry when a measure starts, and sends what waits. The device list, the
 * tracks' read positions and the play state belong to the play lock. The position fields have
 * positionLock, which is taken inside the play lock where both are held. A stop clears m_fPlaying
 * first, so that buffers returned by the reset queue nothing new.
 */
#include "midicontrol/devices/stream_playback.h"

#include <algorithm>
#include <chrono>

#include "midicontrol/devices/device_error.h"
#include "midicontrol/devices/device_host.h"
#include "midicontrol/devices/record_midi_dev.h"
#include "midicontrol/song/plindor_context.h"
#include "midicontrol/song/score.h"
#include "platform/midi/stream_event.h"

using platform::midi::currentMidiLayer;
using platform::midi::HMIDIOUT;
using platform::midi::MidiLayer;

namespace plindor {
namespace {

// A count rather than a flag, because locks nest: BufferReturned holds the play lock while Feed
// may call StopPlaying, which takes it again. The song's m_playLock therefore has to be one its
// holder can lock twice.
thread_local int t_playLocks = 0;

constexpr auto kStopWait = std::chrono::milliseconds(2000);  // per device
constexpr auto kStopPoll = std::chrono::milliseconds(1);
constexpr std::uint32_t kStartTempo = 500000;
constexpr std::size_t kEventRoom = 16;  // a short event, or the head of a long one, and its padding
constexpr int kChannels = 16;

CScore& playSong() { return plindorContext().playSong(); }

// The caller holds the play lock; the pointer is good only while the device stays in the song's
// list.
CStrmDev* findDevice(CScore& song, std::int16_t n) {
    for (const auto& d : song.m_strmDevs)
        if (d->m_nDeviceID == n) return d.get();
    return nullptr;
}

// A zero handle matches nothing. CloseStream zeroes m_hStrm, so a closed device is not taken for
// the owner of a late buffer.
CStrmDev* findByHandle(CScore& song, HMIDIOUT h) {
    for (const auto& d : song.m_strmDevs)
        if (d->m_hStrm == h && h != HMIDIOUT{}) return d.get();
    return nullptr;
}

CStrmDev* firstDevice(CScore& song) { return song.m_strmDevs.empty() ? nullptr : song.m_strmDevs.front().get(); }

// Takes the device out of the song (its tracks forget it); the caller destroys it without the play lock.
std::unique_ptr<CStrmDev> takeDevice(CScore& song, CStrmDev* device) {
    // Tracks hold plain pointers, so they are cleared before ownership leaves the song; deviceOf
    // would otherwise follow a pointer to a destroyed device. The affected tracks fall back to the
    // song's first device.
    for (auto& track : song.m_tracks)
        if (track->m_pStrmDev == device) track->m_pStrmDev = nullptr;
    const auto it = std::find_if(song.m_strmDevs.begin(), song.m_strmDevs.end(),
                                 [device](const auto& d) { return d.get() == device; });
    if (it == song.m_strmDevs.end()) return nullptr;
    std::unique_ptr<CStrmDev> taken = std::move(*it);
    song.m_strmDevs.erase(it);
    return taken;
}

// Removes the devices that their last returned buffer closed.
void removeClosedDevices(CScore& song) {
    // Declared outside the locked block, so the devices are destroyed after the lock is released.
    std::vector<std::unique_ptr<CStrmDev>> closed;
    {
        PlayLock lock(song);
        // Collected first, because takeDevice erases from the list that this loop walks.
        std::vector<CStrmDev*> found;
        for (const auto& d : song.m_strmDevs)
            if (d->m_nState == DeviceState::Closed) found.push_back(d.get());
        for (CStrmDev* d : found) closed.push_back(takeDevice(song, d));
    }
}

// A track's device, else the song's first.
CStrmDev* deviceOf(CScore& song, const CTrack& track) {
    return track.m_pStrmDev ? track.m_pStrmDev : firstDevice(song);
}

std::int64_t measureLength(const CScore& song, std::int32_t m) {
    const CMeas* meas = song.GetMeas(m);
    return meas ? meas->m_lWholeCount : 0;
}

// The playing tick of an event: its tick cut to its measure's length, plus its delay.
std::int64_t playedTick(const CScore& song, const CMidiEvent& e) {
    // In a measure of 480 ticks, an event at tick 500 with delay 10 plays at 490.
    // CStrmDev::PlayedTick must follow the same rule: m_lPrevTime is set from this result and
    // later subtracted from that one.
    std::int64_t tick = e.m_lTime;
    if (const CMeas* meas = song.GetMeas(e.m_lMeasID)) tick = std::min<std::int64_t>(tick, meas->m_lWholeCount);
    return tick + e.m_lDelay;
}

// Gathers converted events and queues them on a device when full or when a marker goes alone.
class WorkBuffer {
public:
    // Without a device the gathered bytes are dropped; either way the writer is empty afterwards.
    void flush(CStrmDev* device) {
        if (device && out_.size() > 0) device->QueueBuffer(out_.buffer(), false);
        out_.clear();
    }
    // A long event can make the writer larger than kWorkBufferBytes; the test yields 0 then, where
    // the unsigned subtraction would wrap to a huge room.
    std::size_t room() const { return kWorkBufferBytes > out_.size() ? kWorkBufferBytes - out_.size() : 0; }
    platform::ByteWriter& out() { return out_; }

private:
    platform::ByteWriter out_;
};

void queueAlone(CStrmDev& device, const platform::ByteWriter& bytes) {
    if (bytes.size() > 0) device.QueueBuffer(bytes.buffer(), false);
}

// One event of a track into the work buffer (or, for a beat marker, buffers of its own).
void playEvent(CScore& song, CTrack& track, const CMidiEvent& e, WorkBuffer& work) {
    CStrmDev* device = deviceOf(song, track);
    if (!device) return;
    // A negative size counts as 0, since the cast to an unsigned type would make it enormous.
    const std::size_t longSize = static_cast<std::size_t>(std::max<std::int16_t>(e.GetLongMsgSize(), 0));
    if (work.room() < longSize + kEventRoom) work.flush(device);  // a longer event gets a buffer of its own
    // BufferReturned looks only at the first event of a returned buffer, so a marker has to begin
    // one. What was gathered before it is queued first to keep the time order.
    if (msgTag(e.m_lShortMsg) == MidiTag::BeatMarker) {
        work.flush(device);
        const std::int64_t tick = playedTick(song, e);
        if (plindorContext().metronome.enabled) {
            platform::ByteWriter click;
            // With the previous event at tick 360 and the marker at 480, the click carries delta
            // 120 and the marker 0. When the conversion yields no click, the marker carries the
            // 120 itself.
            if (device->ConvertEvent(e, track.m_nVolume, true, click) > 0) {
                queueAlone(*device, click);
                // The marker follows its click at once (its delta is spent by the click).
                device->m_lPrevTime = tick;
                device->m_lTickOffset = 0;
            }
        }
        platform::ByteWriter marker;
        device->ConvertEvent(e, track.m_nVolume, false, marker);
        queueAlone(*device, marker);
        device->m_lPrevTime = tick;
        device->m_lTickOffset = 0;
        return;
    }
    const MidiShortMsg msg = e.m_lShortMsg;
    if (isSoundingNoteOn(msg) || isNoteRelease(msg)) {
        // The table counts, per channel and key, the notes this track has started and not yet
        // released. The reference lets the branches below update the count in place.
        std::uint8_t& sounding = track.noteTable().pending[NoteWorkTable::slot(msgChannel(msg), msgData1(msg))];
        // If a track is muted while one note sounds, the count of 1 lets that note's release
        // through and falls to 0; a further release of the same key is then dropped.
        if (track.m_nMute) {
            if (isSoundingNoteOn(msg) || sounding == 0) return;  // a muted track ends only notes it started
            --sounding;
        } else if (isSoundingNoteOn(msg)) {
            // Stops at 255, because wrapping to 0 would make a muted track swallow the releases of
            // notes still sounding.
            if (sounding < 0xFF) ++sounding;
        } else if (sounding > 0) {
            --sounding;
        }
    }
    // The previous time moves only when bytes were written. An event that writes nothing leaves
    // its ticks to the next one: after tick 0, a skipped event at 100 and a note at 240 give the
    // note delta 240.
    if (device->ConvertEvent(e, track.m_nVolume, false, work.out()) > 0) {
        device->m_lPrevTime = playedTick(song, e);
        device->m_lTickOffset = 0;
    }
}

// Events of one track at one measure and playing tick, from its read position; a note on after a note
// off of the batch starts the next batch.
void playBatch(CScore& song, CTrack& track, WorkBuffer& work) {
    // playStep has checked that the read position is within the track. Measure and tick are taken
    // from the first event before the position moves.
    const CMidiEvent& first = track.m_events[static_cast<std::size_t>(track.m_lNextPlayEvent)];
    const std::int32_t meas = first.m_lMeasID;
    const std::int64_t tick = playedTick(song, first);
    bool noteOff = false;
    while (track.m_lNextPlayEvent < track.GetEventNum()) {
        const CMidiEvent& e = track.m_events[static_cast<std::size_t>(track.m_lNextPlayEvent)];
        if (e.m_lMeasID != meas || playedTick(song, e) != tick) break;
        // Going back to playStep lets other tracks release their notes at this tick first. If
        // tracks A and B both have a note off and then a note on at tick 480, the order becomes
        // off B, off A, on A, on B, so no new note is cut by a release due at the same moment.
        if (noteOff && isSoundingNoteOn(e.m_lShortMsg)) break;
        if (isNoteRelease(e.m_lShortMsg)) noteOff = true;
        // Moves on even when playEvent writes nothing, so an event held back by muting is not
        // played later.
        ++track.m_lNextPlayEvent;
        playEvent(song, track, e, work);
    }
}

// Queues the events up to measure m (the caller holds the play lock).
std::int32_t playStep(CScore& song, std::int32_t m) {
    WorkBuffer work;
    std::int32_t result = 0;
    bool pastM = false;
    for (;;) {
        // Each round scans the tracks for the lowest measure, then the lowest tick; a track whose
        // read position is outside its events has nothing to offer.
        CTrack* picked = nullptr;
        std::int32_t pickedMeas = 0;
        std::int64_t pickedTick = 0;
        for (const auto& track : song.m_tracks) {
            if (track->m_lNextPlayEvent < 0 || track->m_lNextPlayEvent >= track->GetEventNum()) continue;
            const CMidiEvent& e = track->m_events[static_cast<std::size_t>(track->m_lNextPlayEvent)];
            const std::int64_t tick = playedTick(song, e);
            const bool earlier = !picked || e.m_lMeasID < pickedMeas || (e.m_lMeasID == pickedMeas && tick < pickedTick);
            // At equal times a release beats the track picked so far; otherwise the earlier track
            // in the list keeps its place.
            const bool tieWon = picked && e.m_lMeasID == pickedMeas && tick == pickedTick && isNoteRelease(e.m_lShortMsg);
            if (earlier || tieWon) {
                picked = track.get();
                pickedMeas = e.m_lMeasID;
                pickedTick = tick;
            }
        }
        if (!picked) {
            result = -1;
            break;
        }
        // The event beyond m stays at its track's read position, and the next call starts from it.
        if (pickedMeas > m) {
            pastM = true;
            break;
        }
        if (!song.m_fPlaying) break;
        playBatch(song, *picked, work);
    }
    if (pastM) {
        // Ticks begin again at 0 in each measure, so the finished measure's length is added to the
        // next delta. With 480 ticks and the last event at 360, an event at tick 0 of the next
        // measure gets 0 + 480 - 360 = 120. Every device gets the offset because each keeps its
        // own m_lPrevTime.
        const auto length = static_cast<std::int32_t>(measureLength(song, m));
        for (const auto& d : song.m_strmDevs) d->m_lTickOffset = length;
    }
    // The work buffer lives only for this call, so what remains must be queued before returning.
    work.flush(firstDevice(song));
    return result;
}

void startRecordingInput() {
    // Called when the first measure start of a play comes back, so that recording begins with the
    // playback and not with the earlier queuing.
    CRecordMidiDev& recorder = *plindorContext().recordSong().m_pRecordDev;
    if (recorder.IsOpen()) currentMidiLayer().midiInStart(recorder.m_hMidiIn);
}

// Stops every device; waits for the buffers with the driver only where it may.
void stopDevices(CScore& song) {
    MidiLayer& layer = currentMidiLayer();
    platform::Clock& clock = layer.clock();
    // Returned buffers are handled on the layer's threads and need the play lock. Waiting on such
    // a thread, or with the lock held, could block the very calls that bring m_nBufferAtDriver
    // down.
    const bool mayWait = !platform::midi::inMidiCallback() && !PlayLock::heldByThisThread();
    std::vector<CStrmDev*> devices;
    {
        // The pointers are copied so that the lock is free during the waits below, and
        // BufferReturned can take buffers back.
        PlayLock lock(song);
        for (const auto& d : song.m_strmDevs) devices.push_back(d.get());
    }
    // Devices are removed only on this (the user-interface) thread, so the list holds while waiting.
    for (CStrmDev* device : devices) {
        layer.midiStreamPause(device->m_hStrm);
        layer.midiStreamStop(device->m_hStrm);
        layer.midiOutReset(device->m_hStrm);
        if (mayWait) {
            const platform::ClockTime start = clock.now();
            // Each round resets the stream again and pumps one host message, as buffers may also
            // be reported through the window message that calls OnStreamDone. After the time limit
            // the stop goes on with buffers still out.
            while (device->m_nBufferAtDriver > 0 && clock.now() - start < kStopWait) {
                clock.sleepFor(kStopPoll);
                layer.midiOutReset(device->m_hStrm);
                if (DeviceHost* host = plindorContext().deviceHost) host->pumpOneMessage();
            }
        }
        PlayLock lock(song);
        // Buffers still marked as with the driver survive this. The division is set again here
        // while the stream is stopped.
        device->FreeBuffers();
        device->SetTimeDiv(song.GetDivision());
    }
}

}  // namespace

// The count rises once the lock is held and falls before it is released, so heldByThisThread
// reports no lock the thread lacks. Construct and destroy it on the same thread.
PlayLock::PlayLock(CScore& song) : song_(song) {
    song_.m_playLock.lock();
    ++t_playLocks;
}

PlayLock::~PlayLock() {
    --t_playLocks;
    song_.m_playLock.unlock();
}

bool PlayLock::heldByThisThread() { return t_playLocks > 0; }

// Capped at 32767, the largest value that stays positive in the 16-bit result.
std::int16_t GetMidiOutNumDevs() { return static_cast<std::int16_t>(std::min<UINT>(currentMidiLayer().midiOutGetNumDevs(), 0x7FFF)); }

std::int16_t StrmDevOpen(std::int16_t nDevice) {
    CScore& song = playSong();
    // A device whose close was completed by its last buffer may still be in the list; removing it
    // lets the same number be opened afresh.
    removeClosedDevices(song);
    MidiLayer& layer = currentMidiLayer();
    {
        PlayLock lock(song);
        if (CStrmDev* device = findDevice(song, nDevice)) return device->Open() < 0 ? -1 : 0;
    }
    // The trial open catches a device in use elsewhere. Other errors of the trial pass without a
    // message, because Open meets and reports its own.
    platform::midi::HMIDIOUT probe{};
    const MMRESULT tried = layer.midiOutOpen(&probe, static_cast<UINT>(nDevice));
    if (tried == MMSYSERR_NOERROR) layer.midiOutClose(probe);
    if (tried == MMSYSERR_ALLOCATED) {
        ShowMidiError(tried, static_cast<UINT>(nDevice), MidiDirection::Output);
        return -1;
    }
    // Opened before it joins the list, so a device that fails to open is destroyed here and never
    // seen by the song.
    auto device = std::make_unique<CStrmDev>(&song, nDevice);
    if (device->Open() < 0) return -1;
    device->SetTimeDiv(song.GetDivision());
    PlayLock lock(song);
    song.m_strmDevs.push_back(std::move(device));
    return 1;
}

std::int16_t StrmDevClose(std::int16_t nDevice) {
    CScore& song = playSong();
    removeClosedDevices(song);
    {
        PlayLock lock(song);
        if (!findDevice(song, nDevice)) return -1;
    }
    // Called without the play lock, since a stop can wait for buffers only then. It runs even when
    // other openings of the device remain.
    PlayStop();
    std::unique_ptr<CStrmDev> closed;
    {
        PlayLock lock(song);
        // Looked up again, because the lock was free during the stop and the earlier result may no
        // longer hold.
        CStrmDev* device = findDevice(song, nDevice);
        if (!device) return -1;
        device->m_nOpenCount = std::max(device->m_nOpenCount - 1, 0);
        if (device->m_nOpenCount > 0) return 0;
        // The stream cannot close while the driver holds buffers. The reset sends them back,
        // BufferReturned closes the stream after the last one, and removeClosedDevices takes the
        // device out at the next open, close or start.
        if (device->m_nBufferAtDriver > 0) {
            device->m_nState = DeviceState::ClosePending;
            currentMidiLayer().midiOutReset(device->m_hStrm);
            return 0;
        }
        device->CloseStream();
        closed = takeDevice(song, device);
    }
    return 1;
}

std::int16_t IsOpen(std::int16_t nDevice) {
    CScore& song = playSong();
    PlayLock lock(song);
    const CStrmDev* device = findDevice(song, nDevice);
    return device && device->IsOpen() ? 1 : 0;
}

// The result is 0 in every case, so it does not tell whether a track was routed.
std::int16_t SetStrmDevToTrack(std::int16_t nTrackID, std::int16_t nDevice) {
    CScore& song = playSong();
    PlayLock lock(song);
    CStrmDev* device = findDevice(song, nDevice);
    if (!device || !device->IsOpen()) return 0;
    if (nTrackID == -1) {
        for (auto& track : song.m_tracks) track->m_pStrmDev = device;
    } else if (CTrack* track = song.MakeTrack(nTrackID)) {
        track->m_pStrmDev = device;
    }
    return 0;
}

void PlayStart() {
    CScore& song = playSong();
    {
        PlayLock lock(song);
        if (song.m_strmDevs.empty()) return;
    }
    // Done before the lock is taken, so that the stop may wait. Removing closed devices can empty
    // the list, hence the second test below.
    PlayStop();
    removeClosedDevices(song);
    MidiLayer& layer = currentMidiLayer();
    PlayLock lock(song);
    if (song.m_strmDevs.empty()) return;
    for (const auto& device : song.m_strmDevs) {
        device->m_lTickOffset = 0;
        device->m_lPrevTime = 0;
        device->m_nQueuedCount = 0;
        // A device that cannot be opened is passed over and stays in the list; the others still
        // play.
        if (!device->IsOpen() && device->Open() < 0) continue;
        layer.midiOutReset(device->m_hStrm);
        device->SetTimeDiv(song.GetDivision());
        // Holds until the first tempo event of the song reaches the stream.
        device->SetTempo(kStartTempo);
    }
    {
        std::lock_guard position(plindorContext().positionLock);
        song.m_nMeasStarted = 0;
        song.m_lPlayingMeas = song.m_playOrder.empty() ? 0 : song.m_playOrder.front();
        song.m_nPlayingBeat = 0;
    }
    // Below the first entry: Feed takes a negative position as measure 0 and then counts up into
    // the play order.
    song.m_nNextPlayPos = -1;
    song.m_lQueuedMeas = 0;
    song.m_fEnd = false;
    // Must be set before the loop, because Feed does nothing while the song is not playing.
    song.m_fPlaying = true;
    CStrmDev& last = *song.m_strmDevs.back();
    // Fills ahead until the last device has had more than 3 buffers queued or the order runs out.
    // Feed raises the position at each call, so the loop ends even if that device receives
    // nothing. With 2 entries it runs for positions -1, 0 and 1 and leaves the end marker to a
    // later Feed.
    while (song.m_nNextPlayPos < static_cast<std::int32_t>(song.m_playOrder.size()) && last.m_nQueuedCount <= 3 &&
           song.m_fPlaying)
        Feed(song);
    // Buffers are handed over first and the streams then set running, as a stream opens paused.
    last.StartSending();
    for (const auto& device : song.m_strmDevs)
        if (device->IsOpen()) layer.midiStreamRestart(device->m_hStrm);
}

void PlayStop() { StopPlaying(playSong()); }

// The flag is tested and cleared under one lock, so of two callers only one stops the devices. The
// lock is released before stopDevices, which could not wait otherwise.
void StopPlaying(CScore& song) {
    {
        PlayLock lock(song);
        if (!song.m_fPlaying) return;
        song.m_fPlaying = false;
    }
    stopDevices(song);
}

bool IsPlaying() {
    CScore& song = playSong();
    PlayLock lock(song);
    return song.m_fPlaying;
}

std::int32_t PlayStep(std::int32_t m) {
    CScore& song = playSong();
    PlayLock lock(song);
    if (!song.m_fPlaying) return 0;
    return playStep(song, m);
}

void Feed(CScore& song) {
    if (!song.m_fPlaying || song.m_fEnd) return;
    // Raised at every call, also past the end, so the end marker is queued just once.
    const std::int32_t p = song.m_nNextPlayPos++;
    const auto entries = static_cast<std::int32_t>(song.m_playOrder.size());
    if (p < entries) {
        const std::int32_t m = p < 0 ? 0 : song.m_playOrder[static_cast<std::size_t>(p)];
        song.m_lQueuedMeas = m;
        // An entry naming a measure the song lacks queues nothing, but its place in the order is
        // used up.
        if (m >= 0 && m < song.GetMeasNum()) {
            song.SelectMeas(m);
            playStep(song, m);
        }
    } else if (p == entries) {
        if (CStrmDev* first = firstDevice(song)) {
            platform::ByteWriter end;
            platform::midi::writeStreamEvent(end, 0, beatMarkerMsg(song.GetMeasNum(), 0));
            first->QueueBuffer(end.buffer(), false);
        }
    }
    bool ended = false;
    {
        std::lock_guard position(plindorContext().positionLock);
        // For the order 0, 1, 2, 3, measure 0 is queued by position -1 and entry 0 finds none of
        // its events left. Four measure starts come back and the end marker makes the fifth, and 5
        // > 4 ends the play.
        ended = song.m_nMeasStarted > entries;
    }
    if (!ended) return;
    song.m_fEnd = true;
    // The caller holds the play lock, so this stop does not wait; buffers still with the driver
    // are freed when they return.
    StopPlaying(song);
    DeviceHost* host = plindorContext().deviceHost;
    if (song.m_fRepeat && song.m_hMainWnd && host)
        host->postMessage(static_cast<std::uint16_t>(song.m_hMainWnd), kWmPlayEnd, 0, 0);
}

// With 10 entries, marker 3 gives 2. Marker 12 is replaced by the first entry, and a first entry
// of 5 then gives 4.
std::int32_t GetPlayingMeasID() {
    CScore& song = playSong();
    PlayLock lock(song);
    if (song.m_playOrder.empty()) return 0;
    std::int32_t m = 0;
    {
        std::lock_guard position(plindorContext().positionLock);
        m = song.m_lPlayingMeas;
    }
    if (m >= static_cast<std::int32_t>(song.m_playOrder.size())) m = song.m_playOrder.front();
    return m == 0 ? 0 : m - 1;
}

// Takes only the position lock, so it need not wait for a thread that is feeding; measure and beat
// are read as one pair.
std::int32_t GetPlayingBeatID() {
    CScore& song = playSong();
    std::lock_guard position(plindorContext().positionLock);
    return song.m_lPlayingMeas != 0 ? song.m_nPlayingBeat : 0;
}

std::int32_t GetPlayingTime() {
    CScore& song = playSong();
    PlayLock lock(song);
    const CStrmDev* first = firstDevice(song);
    if (!first) return -1;
    MMTIME time;
    // A failed query gives -1 as well, the same as no device.
    if (currentMidiLayer().midiStreamPosition(first->m_hStrm, time) != MMSYSERR_NOERROR) return -1;
    return static_cast<std::int32_t>(time.ticks);
}

std::int32_t GetPositionInMeasure() {
    CScore& song = playSong();
    PlayLock lock(song);
    const CStrmDev* first = firstDevice(song);
    std::lock_guard position(plindorContext().positionLock);
    if (song.m_nMeasStarted <= 1 || !first) return 0;
    MMTIME time;
    if (currentMidiLayer().midiStreamPosition(first->m_hStrm, time) != MMSYSERR_NOERROR) return 0;
    // With the stream at tick 1000 and the measure started at 960 the result is 40.
    return static_cast<std::int32_t>(static_cast<std::int64_t>(time.ticks) - song.m_llMeasStartTick);
}

void DirectMidiOut(std::int16_t nDevice, MidiShortMsg lShortMsg, std::span<const std::uint8_t> longMsg, std::int16_t nTime) {
    CScore& song = playSong();
    PlayLock lock(song);
    CStrmDev* device = findDevice(song, nDevice);
    if (!device) return;
    // A short message bypasses the buffers and goes straight to the device; the delta nTime plays
    // no part in it.
    if (longMsg.empty()) {
        currentMidiLayer().midiOutShortMsg(device->m_hStrm, lShortMsg);
        return;
    }
    CMidiEvent e;
    e.m_nType = MidiType::LongMsg;
    e.m_lShortMsg = longMsgWord(static_cast<std::uint32_t>(longMsg.size()));
    e.m_lTime = nTime;
    e.m_lMeasID = -1;  // no measure: the tick is not cut
    e.SetLongMsg(longMsg, false);
    // A separate, never opened device does the conversion, so the playing device's m_lPrevTime and
    // m_lTickOffset neither shift this delta nor change.
    CStrmDev converter(&song, nDevice);
    platform::ByteWriter bytes;
    if (converter.ConvertEvent(e, 127, false, bytes) > 0) device->QueueBuffer(bytes.buffer(), true);
}

// The channel is the one in the message word, which goes to every open device.
void SetChannelVolInPlay(std::int16_t, MidiShortMsg lMidiMsg) {
    CScore& song = playSong();
    PlayLock lock(song);
    if (!song.m_fPlaying) return;
    for (const auto& device : song.m_strmDevs)
        if (device->IsOpen()) currentMidiLayer().midiOutShortMsg(device->m_hStrm, lMidiMsg);
}

void SetTempoInPlay(std::int16_t nTempoPer) {
    if (nTempoPer <= 0) return;  // would divide by zero
    CScore& song = playSong();
    PlayLock lock(song);
    PlindorContext& context = plindorContext();
    context.tempoPercent = nTempoPer;
    // A last tempo of 500000 at 200 percent gives 250000, half the time per quarter note and so
    // twice the speed. The percentage is kept as well, so that ConvertEvent scales later tempo
    // events alike. The result is capped to the 24 bits of a tempo.
    const std::uint64_t tempo = std::uint64_t{context.lastTempo} * 100 / static_cast<std::uint64_t>(nTempoPer);
    for (const auto& device : song.m_strmDevs)
        if (device->IsOpen()) device->SetTempo(static_cast<std::uint32_t>(std::min<std::uint64_t>(tempo, 0xFFFFFF)));
}

// Acts on the first device only; -1 means that it is missing, closed or refused the call.
std::int16_t SetMidiOutVolume(std::int32_t lVolume) {
    CScore& song = playSong();
    PlayLock lock(song);
    const CStrmDev* first = firstDevice(song);
    if (!first || !first->IsOpen()) return -1;
    return currentMidiLayer().midiOutSetVolume(first->m_hStrm, static_cast<DWORD>(lVolume)) == MMSYSERR_NOERROR ? 0 : -1;
}

void Restart() {
    CScore& song = playSong();
    PlayLock lock(song);
    for (const auto& device : song.m_strmDevs)
        if (device->IsOpen()) currentMidiLayer().midiStreamRestart(device->m_hStrm);
}

// The percentage is applied when ConvertEvent meets a volume controller, so buffers already queued
// keep their values.
void SetChannelVol(std::int16_t nChannel, std::int16_t nPercent) {
    if (nChannel < 0 || nChannel >= kChannels) return;
    PlayLock lock(playSong());
    plindorContext().channelVolume[static_cast<std::size_t>(nChannel)] = nPercent;
}

// Read when a beat marker is queued, so measures already queued keep or lack their clicks.
void EnableTickPlay(std::int16_t nEnable) {
    PlayLock lock(playSong());
    plindorContext().metronome.enabled = nEnable != 0;
}

void SetTickParam(std::int16_t nChannel, std::int16_t nKeyMeas, std::int16_t nKeyBeat, std::int16_t nVelMeas,
                  std::int16_t nVelBeat) {
    if (nChannel < 0 || nChannel >= kChannels) return;
    PlayLock lock(playSong());
    MetronomeSettings& click = plindorContext().metronome;
    click.channel = static_cast<std::uint8_t>(nChannel);
    // Keys and velocities are cut to the 7 bits of a MIDI data byte: 130 becomes 2.
    click.firstBeatKey = static_cast<std::uint8_t>(nKeyMeas & 0x7F);
    click.otherBeatKey = static_cast<std::uint8_t>(nKeyBeat & 0x7F);
    click.firstBeatVelocity = static_cast<std::uint8_t>(nVelMeas & 0x7F);
    click.otherBeatVelocity = static_cast<std::uint8_t>(nVelBeat & 0x7F);
}

// Feed reads this at the end of the play order, so a change during playback still counts.
void SetRepeatPlay(std::int16_t fIsRepeat) {
    CScore& song = playSong();
    PlayLock lock(song);
    song.m_fRepeat = fIsRepeat;
}

// With a zero handle no end message is posted, even when repeating.
void SetMainWnd(std::int16_t hWnd) {
    CScore& song = playSong();
    PlayLock lock(song);
    song.m_hMainWnd = hWnd;
}

void OnStreamDone(HMIDIOUT h, MIDIHDR* header, bool updatePosition) { BufferReturned(playSong(), h, header, updatePosition); }

void BufferReturned(CScore& song, HMIDIOUT h, MIDIHDR* header, bool updatePosition) {
    MidiLayer& layer = currentMidiLayer();
    PlayLock lock(song);
    // A buffer of a stream that no device of the song owns any more is ignored.
    CStrmDev* device = findByHandle(song, h);
    if (!device || !header) return;
    bool measureStart = false;
    // The marker is read before BufferDone, which destroys the buffer and its header.
    platform::ByteReader in(header->lpData, header->dwBytesRecorded);
    if (const auto first = platform::midi::readStreamEvent(in); first && msgTag(first->event) == MidiTag::BeatMarker) {
        measureStart = markerBeat(first->event) == 0;
        if (updatePosition) {
            std::lock_guard position(plindorContext().positionLock);
            const std::int32_t m = markerMeasure(first->event);
            const std::int32_t beat = markerBeat(first->event);
            if (m != song.m_lPlayingMeas || beat != song.m_nPlayingBeat) {
                song.m_lPlayingMeas = m;
                song.m_nPlayingBeat = beat;
            }
            MMTIME time;
            // The stream's tick at a first beat becomes the zero point for GetPositionInMeasure;
            // if the query fails, the old one stays.
            if (measureStart && layer.midiStreamPosition(h, time) == MMSYSERR_NOERROR) song.m_llMeasStartTick = time.ticks;
        }
    }
    // False means the header is not in the device's list, so a buffer reported twice is not
    // counted or fed for again.
    if (!device->BufferDone(header)) return;
    if (song.m_fPlaying && device->m_fSending && measureStart) {
        bool firstStart = false;
        {
            std::lock_guard position(plindorContext().positionLock);
            // The position lock is released before Feed, which takes it again itself.
            firstStart = ++song.m_nMeasStarted == 1;
        }
        if (firstStart) startRecordingInput();
        Feed(song);
    }
    // Runs for every returned buffer, not just at measure starts, to fill the place it left at the
    // driver.
    device->SendBuffers();
    if (device->m_nBufferAtDriver == 0 && device->m_nState == DeviceState::ClosePending) device->CloseStream();
}

void OnPlayBeat(std::intptr_t lParam) {
    // An lParam of 0x0302 has beat 3 and is ignored; 0x0002 has beat 0 and feeds.
    if (((lParam >> 8) & 0xFF) != 0) return;
    CScore& song = playSong();
    PlayLock lock(song);
    Feed(song);
}

}  // namespace plindor
