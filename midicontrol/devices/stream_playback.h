// Playback of the play song on its MIDI output stream devices: the play control's device and playback
// operations over the module's play song (plindorContext().playSong()).
//
// The song's tracks are merged in time order into stream buffers, a few measures ahead; each measure's
// beat markers travel in buffers of their own, and when a buffer beginning with a measure's first beat
// comes back, the next measure of the play order is queued. The end of the play order is marked by a
// beat marker for the measure after the last; when it comes back playback ends (and, repeating, the main
// window hears kWmPlayEnd).
//
// Measure 0 is queued before the first play-order entry and its start counts like every other: the
// sequencer's play order begins with measure 0 itself; an order that does not ends as its last entry's
// measure starts. With several devices, sending starts on the last device of the list, and the end marker
// and the rest of the work buffer go to the first. A track routed to no device plays on the first.
// PlayStart plays from where each track's events were last queued (the sequencer builds a fresh song for
// every play).
//
// Threads: the operations run on the host's user-interface thread; returned buffers are handled on the
// streams' threads under the play lock. PlayStop waits up to 2000 ms (on the layer's clock) per device
// for the buffers with the driver, pumping the host's messages, except where it cannot wait: on a thread
// of the layer (the end of the play order is found there) or with the play lock held. It then frees only
// the buffers the driver does not hold; the others are freed as they come back.
#pragma once

#include <cstdint>
#include <span>

#include "midicontrol/devices/strm_dev.h"
#include "midicontrol/song/midi_short_msg.h"

class CScore;

namespace plindor {

// The song's play lock, with a count of the locks this thread holds (a stop cannot wait under one).
class PlayLock {
public:
    explicit PlayLock(CScore& song);
    ~PlayLock();
    PlayLock(const PlayLock&) = delete;
    PlayLock& operator=(const PlayLock&) = delete;
    static bool heldByThisThread();

private:
    CScore& song_;
};

// Devices --------------------------------------------------------------------------------------------
std::int16_t GetMidiOutNumDevs();
// 1 newly opened, 0 when the song has the device already (one more opening), -1 on failure (the error
// box shows why; none when there is no output device at all).
std::int16_t StrmDevOpen(std::int16_t nDevice);
// Stops playing and releases one opening: 1 when the device was closed and removed (also after a close
// error, shown in the error box), 0 while openings remain or buffers are with the driver (the last one
// back closes it), -1 when the song has no such device.
std::int16_t StrmDevClose(std::int16_t nDevice);
std::int16_t IsOpen(std::int16_t nDevice);
// Routes track nTrackID (made when missing; -1: every track) to an open device; nothing otherwise.
std::int16_t SetStrmDevToTrack(std::int16_t nTrackID, std::int16_t nDevice);

// Playing --------------------------------------------------------------------------------------------
void PlayStart();
void PlayStop();
// While playing: queues the events not yet queued of the measures up to m. -1 when no track has
// events left, else 0.
std::int32_t PlayStep(std::int32_t m);
bool IsPlaying();
// One feeding step (the next measure of the play order, or the end marker); the caller holds the play lock.
void Feed(CScore& song);
// PlayStop for a song.
void StopPlaying(CScore& song);
// The measure of the last returned beat marker, less 1 (0 stays 0), the first play-order entry when it
// is not below the number of entries; 0 when the play order is empty.
std::int32_t GetPlayingMeasID();
// The beat of the last returned beat marker; 0 while the playing measure is 0.
std::int32_t GetPlayingBeatID();
// The first device's stream position in ticks; -1 without a device.
std::int32_t GetPlayingTime();
// Ticks since the playing measure's start (0 while at most one measure start has come back).
std::int32_t GetPositionInMeasure();

// Immediate output and settings while playing --------------------------------------------------------
// A short message at once on device nDevice; a long one (only system exclusive is sent) queued ahead of
// the pending buffers with delta nTime.
void DirectMidiOut(std::int16_t nDevice, MidiShortMsg lShortMsg, std::span<const std::uint8_t> longMsg, std::int16_t nTime);
void SetChannelVolInPlay(std::int16_t nChannel, MidiShortMsg lMidiMsg);
// nTempoPer <= 0 is ignored.
void SetTempoInPlay(std::int16_t nTempoPer);
std::int16_t SetMidiOutVolume(std::int32_t lVolume);
void Restart();
// Channels outside 0-15 are ignored.
void SetChannelVol(std::int16_t nChannel, std::int16_t nPercent);
void EnableTickPlay(std::int16_t nEnable);
void SetTickParam(std::int16_t nChannel, std::int16_t nKeyMeas, std::int16_t nKeyBeat, std::int16_t nVelMeas,
                  std::int16_t nVelBeat);
void SetRepeatPlay(std::int16_t fIsRepeat);
void SetMainWnd(std::int16_t hWnd);

// Returned buffers ----------------------------------------------------------------------------------
// A buffer of stream h came back (the stream callback, updatePosition true; the play control's window
// message 969, false).
void OnStreamDone(platform::midi::HMIDIOUT h, MIDIHDR* header, bool updatePosition);
// The same for the devices of a given song (the stream callback: the song that owns the stream).
void BufferReturned(CScore& song, platform::midi::HMIDIOUT h, MIDIHDR* header, bool updatePosition);
// The play control's window message 1538: feeds one step when the beat (lParam bits 8-15) is 0.
void OnPlayBeat(std::intptr_t lParam);

}  // namespace plindor
