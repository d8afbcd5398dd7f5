// A song: tracks of timed events over a list of measures, with the play order, the devices and the
// playback state that the play control drives, and the header of the MIDI file it was read from.
// Track 0 is the conductor track (tempo, track name, beat markers).
//
// Tracks and measures are made on demand by index: asking for track or measure i makes every missing
// one up to i. A negative index changes nothing, and a song holds at most kMaxMeasures measures.
//
// Threads: the controls call every operation on the host's user-interface thread. The play lock is
// held while playback handles a returned buffer and queues the next measure (on the stream's thread),
// and by every operation here that changes what playback walks: OneMeasToScore, the play order, the
// measures' signatures and lengths, the tracks' names, volumes and mute flags, the division, ResetScore.
// The record lock is held while input is appended to the record track, read or deleted (DeleteBuffer).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "midicontrol/devices/record_midi_dev.h"
#include "midicontrol/devices/strm_dev.h"
#include "midicontrol/song/file_events.h"
#include "midicontrol/song/meas.h"
#include "midicontrol/song/midi_event.h"
#include "midicontrol/song/plindor_context.h"
#include "midicontrol/song/track.h"

inline constexpr std::int32_t kDefaultDivision = 480;  // ticks per quarter note
inline constexpr std::int32_t kMaxMeasures = 65536;    // measure indexes 0-65535
inline constexpr std::uint8_t kControlChange = 0xB0;   // status byte of a control change, channel in the low bits

// The 14-byte header chunk of a Standard MIDI File, held in host byte order.
struct SmfHeader {
    std::array<char, 4> id{'M', 'T', 'h', 'd'};
    std::uint32_t length = 6;
    std::uint16_t format = 1;
    std::uint16_t tracks = 1;
    std::uint16_t division = kDefaultDivision;  // ticks per quarter note
};

// File error of the last read.
namespace FileError {
inline constexpr std::int16_t None = 0;
inline constexpr std::int16_t OpenFailed = 2;
inline constexpr std::int16_t NoHeader = -1;
}  // namespace FileError

class CScore {
public:
    explicit CScore(plindor::PlindorContext& context = plindor::plindorContext());
    virtual ~CScore();
    CScore(const CScore&) = delete;
    CScore& operator=(const CScore&) = delete;

    // Tracks and measures ----------------------------------------------------------------------
    std::int32_t GetTrackCount() const { return static_cast<std::int32_t>(m_tracks.size()); }
    std::int32_t GetMeasNum() const { return static_cast<std::int32_t>(m_meases.size()); }
    // Null when i is out of range.
    CTrack* GetTrack(std::int32_t i);
    const CTrack* GetTrack(std::int32_t i) const;
    CMeas* GetMeas(std::int32_t i);
    const CMeas* GetMeas(std::int32_t i) const;
    // Track i, made with every missing track before it; null when i is negative.
    CTrack* MakeTrack(std::int32_t i);
    // Appends n measures; each copies the current measure's signature and length (when there is one)
    // and keeps beat length = division. Stops at kMaxMeasures. Returns the last measure, or null.
    CMeas* AddMeas(std::int32_t n);
    // Appends measures until measure i exists and makes it current; null (nothing changes) when i is
    // negative or not below kMaxMeasures.
    CMeas* SelectMeas(std::int32_t i);
    // Appends n tracks; each takes the output device of the last existing track. Returns the last one.
    CTrack* AddTrack(std::int32_t n);
    // Deletes all tracks and measures, empties the play order and forgets the current measure.
    void ResetScore();
    std::int32_t GetDivision() const { return m_header.division; }

    // Staging, as the play control adds events ----------------------------------------------------
    // A short or long event in the current measure at tick lTime: to track 0 when it is a tempo or a
    // long message whose first byte is 3 (track name), else to track nTrackID + 1; type 130 when long
    // bytes are given (copied), else 3.
    void AddMidiMsg(std::int16_t nTrackID, std::int32_t lTime, MidiShortMsg lShortMsg,
                    std::span<const std::uint8_t> longMsg);
    // A note on (type 2) on track nTrack + 1 in the current measure at tick max(lTime, 0).
    void AddNoteOn(std::int16_t nTrack, std::int16_t nChannel, std::int32_t lTime, std::int32_t lDelay,
                   std::int16_t nKey, std::int16_t nVelocity, std::int32_t lDuration);
    // A note off (type 1) on track nTrack + 1 in the current measure at tick lTime.
    void AddNoteOff(std::int16_t nTrack, std::int16_t nChannel, std::int32_t lTime, std::int16_t nKey,
                    std::int16_t nRelease);
    // Moves everything staged in `staging` into this song as measure m, with a beat marker for every
    // beat of the measure; empties `staging`. Under the play lock.
    void OneMeasToScore(CScore& staging, std::int32_t m);

    // Play order, measures, tracks --------------------------------------------------------------
    void AddPlayOrder(std::int32_t m);
    void RemoveLastPlayOrder();
    // Time signature of measure m (clocks 1); its length stays.
    void SetPakToMeas(std::int32_t m, std::int16_t nPakUp, std::int16_t nPakDown);
    void SetPlayTimeToMeas(std::int32_t m, std::int32_t lWholeCount);
    void SetTimeDiv(std::int16_t nDeltaTime);
    // Name of track nTrackID (no + 1) from the bytes up to their first zero.
    void SetTrackName(std::int16_t nTrackID, std::span<const std::uint8_t> name);
    void SetTrackVol(std::int16_t nTrackID, std::int16_t nVol);
    void SetMuteTrack(std::int16_t nTrackID, std::int16_t bIsMute);

    // Whole-song operations ------------------------------------------------------------------------
    // Puts beat markers into track 0 for every beat of every measure, each carrying its own measure's
    // signature (the form OneMeasToScore gives), so that a file written from them states every
    // time signature where it takes effect. A song that would need more than 524,288 markers gets
    // each measure's first-beat marker alone: the one a written file takes the signature from.
    void AddSongBeatMarkers();
    // A new last track receives copies of track 0's events (sorted), its name and volume; track 0 is
    // emptied and its name cleared.
    void MoveConductorAside();
    // Records which programs (any channel but the tenth) and which drum keys (tenth channel) are used.
    void AnalySMF();
    bool ProgIsUsed(std::int16_t nProgID) const;
    bool KeyIsUsed(std::int16_t nKey) const;
    // Deletes every program change and control change of channel c, then adds one program change to
    // p in measure 1 at tick 0 of track 1 (track 0 when the song has fewer than two tracks).
    void ChangeProg(std::int16_t nChannel, std::int16_t nProgID);
    // The channel the track was split by, else the channel of its first note on, else -1.
    std::int16_t GetChannelID(std::int32_t nTrackID) const;
    // Takes over source's tracks and measures (not copies) with its header, usage tables, grid,
    // window, flags, stream position and current measure; source keeps no tracks and no measures.
    void MoveSong(CScore& source);
    // Deletes the first n events of the record track (-1: all) and re-arms the record device's
    // notification. Under the record lock.
    void DeleteBuffer(std::int16_t nBufferNum);
    // Stops playing and closes the song's output devices and its record device's input; no callback
    // of them runs after this returns.
    void CloseDevices();

    // Fields -----------------------------------------------------------------------------------
    std::vector<std::unique_ptr<CTrack>> m_tracks;
    std::vector<std::unique_ptr<CMeas>> m_meases;
    std::vector<std::unique_ptr<CStrmDev>> m_strmDevs;  // open output stream devices
    std::vector<std::int32_t> m_playOrder;              // measure indexes
    std::unique_ptr<CTrack> m_pRecordTrack;
    std::unique_ptr<CRecordMidiDev> m_pRecordDev;
    std::int16_t m_nFileError = FileError::None;
    SmfHeader m_header;
    std::string m_strCopyright;  // read from a file
    std::string m_strMarker;     // read from a file
    CMeas* m_pCurMeas = nullptr;
    std::int32_t m_lCurMeasID = 0;

    std::recursive_mutex m_playLock;
    std::recursive_mutex m_recordLock;

    // Playback state, driven by the stream output.
    std::int32_t m_nMeasStarted = 0;     // measure starts returned so far
    std::int32_t m_nNextPlayPos = -1;    // next play-order position; -1 before the first
    std::int32_t m_lPlayingMeas = 0;
    std::int32_t m_lQueuedMeas = 0;      // measure being queued
    std::int32_t m_nPlayingBeat = 0;
    std::int64_t m_llMeasStartTick = 0;  // stream tick at the playing measure's start

    std::array<std::int32_t, 128> m_drumUsed{};  // by key
    std::array<std::int32_t, 128> m_progUsed{};  // by program

    std::int16_t m_nQuantNote = 16;  // quantisation grid as a note value (16 = sixteenth)
    std::int16_t m_hMainWnd = 0;     // receives the end-of-play message when repeating
    std::int16_t m_fRepeat = 0;
    bool m_fPlaying = false;
    std::atomic<bool> m_fStop{false};             // stop request; set from any thread
    plindor::FileEvents* m_pEventCtrl = nullptr;  // the control that receives progress; not owned
    std::uintptr_t m_hPlayWnd = 0;                // the play control's window
    bool m_fFileWritten = false;  // the file read carries the module's own signature text
    bool m_fEnd = false;          // playback reached the end of the play order

private:
    void clearTracksAndMeasures();
    // An event of the current measure appended to track (made when missing); null when track < 0.
    CMidiEvent* stage(std::int32_t track, std::int16_t type, MidiShortMsg msg, std::int32_t tick);
    // The marker of beat `beat` of measure m (type 5) at tick, carrying that measure's signature.
    static CMidiEvent beatMarker(std::int32_t m, int beat, std::int32_t tick, const CMeas& meas);
    // Markers of measure m (of the song's meas) for beats 0, 1, ... at ticks 0, beat length, ... below its
    // length, at most 256 (a beat number is 8 bits), appended to track.
    static void addBeatMarkers(CTrack& track, std::int32_t m, const CMeas& meas);
};
