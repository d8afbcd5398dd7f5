// The score build of the MIDI file import: after the file control has read and quantised a Standard MIDI
// File, its tracks become the staves of an engine document: measures and time signatures, notes and rests
// split into notated values, ties, MIDI message symbols, programs, tempo marks, lyrics and clefs.
//
// User-interface thread only; the build dispatches pending window messages before every event through its
// host, so that a cancel arrives between events.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <string>
#include <vector>

#include "app/playback/smf_import/smf_note_values.h"

class CKvDoc;
class CKvMeas;
class CKvObject;
class CKvMsg;

namespace partivona {

class CVarlFile;
class SmfImportOps;

// String ids of the build.
inline constexpr std::uint32_t IDS_SMF_READING_TRACK = 62000;  // takes the track number (1-based)
inline constexpr std::uint32_t IDS_SMF_TYING_NOTES = 62001;
inline constexpr std::uint32_t IDS_SMF_NO_MEMORY_FOR_LYRIC = 62182;

// What the build asks of the dialog that runs it.
class SmfBuildHost {
public:
    virtual ~SmfBuildHost() = default;
    virtual void SetStatusText(const std::string& text) = 0;
    virtual void SetProgress(int percent) = 0;
    // Dispatches the pending window messages; true when the user has cancelled.
    virtual bool PumpAndCancelled() = 0;
    // A lyric symbol could not be allocated (string 62182).
    virtual void ReportNoLyricMemory() = 0;
};

// How a build ended.
enum class SmfBuildResult : std::uint8_t {
    Built,
    Cancelled,  // the user cancelled
    TooLarge,   // the file's tracks and measures pass the engine's capacity; nothing was built
};

class SmfScoreBuilder {
public:
    // quantCode: the quantisation note code (1 whole, 2 half, ...). Nothing is owned.
    SmfScoreBuilder(CKvDoc& doc, CVarlFile& file, SmfImportOps& ops, SmfBuildHost& host, int quantCode);

    // Builds the score into the document (undo recording off meanwhile, restored on every exit).
    SmfBuildResult Build();
    // Events of the file the score has no room for: a measure holds at most kMaxRecordHandles symbols (the
    // score file's limit), so notes and MIDI messages past that in one measure are left out.
    std::int64_t leftOut() const { return leftOut_; }
    std::int32_t trackCount() const { return static_cast<std::int32_t>(tracks_.size()); }

    // Lyrics kept per track for a note still to come.
    static constexpr std::size_t kMaxPendingLyrics = 8;

private:
    struct MeasParam {
        int numerator = 0;
        int denominator = 0;
        std::int32_t length = 0;  // ticks; 0: the measure takes no symbols
    };
    struct PendingLyric {
        std::string text;  // code-page bytes without the type byte
        std::int32_t meas = 0;
        std::int32_t time = 0;
    };
    struct TrackState {
        std::vector<PendingLyric> pending;
        int lowKeys = 0;   // notes below key 54
        int highKeys = 0;  // notes above key 72
    };

    SmfBuildResult PrepareStavesAndMeasures();
    // Whether one more symbol (a note may bring a chord or beam group with it: two) fits in the measure.
    bool HasRoom(const CKvObject& holder, int symbols) const;
    // The file's key signatures (meta 0x59 of any track) set on every staff but the drum staff, before the
    // notes so that their spelling follows the key.
    void ApplyKeySignatures();
    bool BuildTrack(short track);
    bool TieNotes();
    void ChooseClefs();
    void NoteOrRest(short track);
    void OtherShortMessage(short track, std::int32_t meas, std::int32_t time, std::uint32_t message,
                           std::int32_t endTime);
    void Tempo(std::int32_t meas, std::int32_t time, std::uint32_t message);
    void Lyric(short track, std::int32_t event);
    // Attaches the track's pending lyrics (those with accept true) and then extra to note; false when a
    // symbol could not be made.
    bool AttachLyrics(CKvMeas& meas, CKvMsg& note, std::vector<std::string>& texts);
    void AttachPendingTo(short track, CKvMeas& meas, CKvMsg& note, std::int32_t measIndex, std::int32_t time);
    CKvMeas* MeasAt(short track, std::int32_t meas) const;
    const MeasParam* ParamAt(std::int32_t meas) const;
    void ShowProgress(std::int64_t done, std::int64_t total);

    CKvDoc& doc_;
    CVarlFile& file_;
    SmfImportOps& ops_;
    SmfBuildHost& host_;
    int quantCode_;
    std::int32_t division_ = 0;
    SmfDurations durations_;
    std::vector<MeasParam> measures_;
    std::vector<std::int32_t> lengths_;    // the measures' lengths in ticks (0: takes nothing)
    std::vector<TrackState> tracks_;        // one per track of the file
    // The ties to make once every track is built: (start note id, end note id), the pieces of one note in
    // order. A note cut into pieces across measures or by later notes of its staff is tied piece to piece,
    // whatever stands between them.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> tiePairs_;
    // Per track and key: the id of the last piece of a note that a later piece continues (0: none).
    std::vector<std::array<std::uint32_t, 128>> openTies_;
    std::vector<std::uint8_t> channels_;    // the channel index of each track
    int lastProgress_ = -1;
    std::int64_t leftOut_ = 0;
};

// After an import: the Control Change 7 and 10 symbols of each staff's first measure become the staff's
// volume and pan of all 8 voices.
void applyFirstMeasureVolumePan(CKvDoc& doc);

}  // namespace partivona
