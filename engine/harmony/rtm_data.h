// Accompaniment patterns: a short score written for a C major chord that playback transposes to a chord
// symbol and repeats while the chord lasts. CRtmData holds the pattern's events in units of 1/1024 of a
// measure and turns them into play data for one stretch of a chord's time.
//
// Times: an event starts at measure index x 1024 + position in the measure. Starts are read unsigned, so
// all 64 measures a pattern may hold play.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform {
class ByteReader;
class ByteWriter;
}  // namespace platform

class CChordSymbol;

// One pattern entry of a group: the name shown in lists and the pattern's score file inside the pattern
// folder.
struct RHYTHM_INFO {
    std::string m_strRhythmName;
    std::string m_strFileName;
};

// One pattern or play event (16 bytes in a record).
struct tagMidiMsg {
    std::uint8_t key = 0;          // MIDI key of a note; 0 for any other event
    std::uint8_t velocity = 0;     // note-on velocity
    std::uint8_t staff = 0;        // pattern staff (0..15) whose staff record applies
    std::uint32_t value = 0;       // note: duration in 1/1024 of a measure; else status | d1 << 8 | d2 << 16
    std::uint16_t start = 0;       // 1/1024 of a measure from the pattern's start
    std::uint8_t offVelocity = 0;  // note-off velocity
    std::uint8_t channel = 0;      // set from the staff record

    bool operator==(const tagMidiMsg&) const = default;
};
inline constexpr std::size_t kMidiMsgBytes = 16;

// One pattern staff (6 bytes in a record). The staff's settings are those of its first voice.
struct RtmStaffInfo {
    std::uint8_t volume = 0;     // kept for the staff, not used by playback
    std::uint8_t channel = 0;    // 0..15
    std::uint8_t bankMsb = 0;    // bank select most significant byte (the model keeps no bank: 0)
    std::uint8_t program = 0;    // counted from 1; 0 = none
    std::int16_t keyOffset = 0;  // its low byte, signed, is added to the staff's transposed keys

    bool operator==(const RtmStaffInfo&) const = default;
};
inline constexpr std::size_t kRtmStaffBytes = 6;

inline constexpr int kRtmMeasureUnits = 1024;       // one pattern measure
inline constexpr std::size_t kMaxRtmMeasures = 64;  // starts are 16-bit
inline constexpr std::size_t kMaxRtmStaves = 16;    // the event's staff index is four bits
inline constexpr std::uint16_t kRtmRecordVersion = 16;

// String ids: the pattern folder below the engine's current folder, the pattern name's font face.
inline constexpr std::uint32_t kRhythmFolderStringId = 137;
inline constexpr const char* kDefaultRhythmFolder = "Rhythm";
inline constexpr std::uint32_t kRhythmFaceStringId = 62132;
inline constexpr const char* kDefaultRhythmFace = "Arial";

// Largest pattern file read; a longer one is refused.
inline constexpr std::size_t kMaxRtmFileBytes = 4 * 1024 * 1024;

class CRtmData {
public:
    CRtmData() = default;
    CRtmData(const CRtmData& src) { *this = src; }
    // Copies loaded, the measure count and length, the events and the staff records (not the play data).
    CRtmData& operator=(const CRtmData& src);
    virtual ~CRtmData() = default;

    // szCurDirectory, the pattern folder (string 137) and the entry's file name, whose "\" separate
    // folders. Empty without a current folder, or for an absolute name or one with a ".." part. A name
    // that differs from the file on disk only in case finds it. The group name is not used.
    std::string GetFullFileName(const std::string& groupName, const RHYTHM_INFO& info) const;
    // Reads the pattern's score file: 1, or 0 (the pattern left empty). A file that cannot be opened
    // fails silently; a damaged or foreign one shows message 61921 or 61923.
    int ReadRtmData(const std::string& groupName, const RHYTHM_INFO& info);
    // The same from the file's bytes.
    int ReadRtmBytes(std::span<const std::uint8_t> bytes);

    // Fills the play data with the events from `from` up to `to` (1/1024 of the current measure) of
    // pattern measure `measure`, transposed to the chord, with starts relative to that measure. Returns
    // the number of play events; 0 without a chord or events, or when from is not below to.
    int ConvertToPlayData(const CChordSymbol* pChord, int from, int to, int measure);
    // A pattern key written for C major, moved to the chord; always 0..127 (moved by octaves).
    int GetRealMidiKey(const CChordSymbol* pChord, int key, int unused = 0) const;

    void DeleteAllEvents();
    void ResetBuffer() { DeleteAllEvents(); }

    // The record: size (16N + 6S + 24), version, measure count and length, events, staff records. Reading
    // empties the arrays, takes the entry sizes from the record (at most 16 and 6 bytes are used) and sets
    // loaded; 0 when the record does not fit.
    int WriteToMem(platform::ByteWriter& out) const;
    int ReadFromMem(platform::ByteReader& in);

    // What the sequencer reads. Play data: the events of the last ConvertToPlayData.
    const std::vector<tagMidiMsg>& playData() const { return m_arrPlayData; }
    // The pattern's measures.
    std::int16_t measureCount() const { return m_nMeasNum; }
    // Set once a pattern was read.
    bool isLoaded() const { return m_bLoaded != 0; }
    // The staves' channel entries (volume, channel, program + 1), indexed by an event's staff.
    const std::vector<RtmStaffInfo>& staffInfos() const { return m_arrStaffInfo; }
    // The pattern's events in the order read.
    const std::vector<tagMidiMsg>& events() const { return m_arrEvents; }

    std::int32_t m_bLoaded = 0;
    std::int16_t m_nMeasNum = 0;
    std::vector<tagMidiMsg> m_arrPlayData;
    std::vector<tagMidiMsg> m_arrEvents;
    std::vector<RtmStaffInfo> m_arrStaffInfo;
    std::int16_t m_nMeasLength = 0;  // ticks of the last measure read
};
