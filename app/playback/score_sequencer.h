// The score sequencer: one pass over the score of an engine document that feeds the play control, either
// to play (measures staged while the control plays from its buffer once six are complete) or to prepare a
// Standard MIDI File export (header texts and lyrics, a zero-length lead-in). Chord symbols with a rhythm
// pattern accompany on tracks after the staves' (score_accompaniment.cpp).
//
// The pass writes nothing into the document: column lengths, the repaired tempo 0 and lyric times live in
// the run's own tables, so playing and exporting leave the score's bytes and its changed flag as they were.
//
// The play order (repeats, endings, jumps) and expression (dynamics, hairpins, marks, octave lines,
// trills, ornaments, tremolos, measure repeats) go through PlaySeams; the default plays each measure once
// from the start measure and leaves expression out.
//
// User-interface thread only. The document and the control are not owned and must outlive a run.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/playback/score_play_control.h"
#include "app/shell/doc_services.h"

class CKvDoc;
class CKvMeas;
class CKvMsg;
class CKvStaff;
class CChordSymbol;
class CRtmData;

namespace partivona::playback {

class ScoreSequencer;

// One queued event of the pass: track, time in ticks relative to the current measure, packed message.
class CKvMidiMsg {
public:
    std::int16_t m_nTrack = 0;
    std::int32_t m_lTime = 0;
    std::int32_t m_lMsg = 0;
};

// The playback options the engine document's option record has no field for; not saved. Decision: kept
// by the sequencer with defaults that play everything as written.
struct PlayOptions {
    int voice = 0;                    // the voice to play, 0 = all
    bool dynamics = true;             // dynamics set the staves' velocities
    bool tempoFromMetronome = false;  // metronome marks change the tempo
    bool accompaniment = true;        // chord symbols with a pattern accompany
    int volumePercent = 100;          // the document volume
    int recordingStaff = -1;          // staff being recorded (its recorded voice is silent), -1 = none
};

// The places where the play order and expression join the pass. Each default is what the pass does
// without them.
class PlaySeams {
public:
    virtual ~PlaySeams() = default;
    // The measure indexes to play from start (0-based), each entry also listed in the control
    // (SetNextPlayMeasID(0, entry number from 1)); the default is each measure once. tempoBefore is the
    // tempo in force before the start measure (microseconds per quarter, -1 = none found).
    virtual void BuildPlayOrder(ScoreSequencer& seq, CKvDoc& doc, long start, long measureCount,
                                std::vector<std::int16_t>& order, std::int32_t& tempoBefore);
    // Semitones added to every key of the staff.
    virtual int StaffTransposition(const CKvStaff& /*staff*/, int /*staffIndex*/) { return 0; }
    // Measure loop: a measure begins (jump: it does not follow the previous entry), ends.
    virtual void MeasureBegins(ScoreSequencer&, long /*measure*/, bool /*jump*/) {}
    virtual void MeasureEnds(ScoreSequencer&, long /*measure*/) {}
    // An expression symbol (kinds 5, 8, 13, 16, 19, 27, 53, 55-58) at its scaled time; the default ignores it.
    virtual void ExpressionSymbol(ScoreSequencer&, int /*staff*/, CKvMsg& /*symbol*/, std::int32_t /*time*/) {}
    // A note of a tremolo pair; false plays it as a plain note.
    virtual bool TremoloNote(ScoreSequencer&, int /*staff*/, CKvMsg& /*note*/) { return false; }
};

class ScoreSequencer final : public partivona::ScoreSequencer {
public:
    using S = std::int16_t;
    using L = std::int32_t;

    ScoreSequencer();
    ~ScoreSequencer() override;
    ScoreSequencer(const ScoreSequencer&) = delete;
    ScoreSequencer& operator=(const ScoreSequencer&) = delete;

    // Binds the document, the control and the output device and resets the running state. A control that
    // is not a ScorePlayControl binds none.
    void Attach(CKvDoc* doc, ScorePlayControl* control, short device);
    // The whole pass: forPlay 1 plays, 0 prepares an export; countIn non-zero clicks the lead-in measure.
    void BuildSequence(int forPlay, int countIn);
    void SetStaffVolumes();
    // direct 1 sends at once (only to an open device), 0 queues at measure 0, time 0.
    void SendProgramChanges(int direct);
    // The pattern channels' volumes (Control Change 7): direct 1 sends at once scaled by the document
    // volume, 0 queues on the accompaniment tracks at (measure, time).
    void SendRhythmVolumes(const CRtmData* data, int measure, int time, int direct);
    void WriteSequenceHeaderTexts();

    // The program document's interface.
    void Attach(CKvDoc& doc, PlayControl* control, int outputPort) override;
    // Header texts 0..4: title, writer, composer, editor, copyright (UTF-8; written in the code page).
    void SetTexts(const std::string& documentText, const std::array<std::string, 6>& headerTexts) override;
    void Run(int play, int click) override { BuildSequence(play, click); }
    void RequestStop() override;
    long PlayedMeasure(int index) const override;
    void SendProgramChanges(bool now) override { SendProgramChanges(now ? 1 : 0); }
    void SetRecordingStaff(int staff) override { options_.recordingStaff = staff; }
    // The title as the header texts write it (code page).
    const std::string& headerTitle() const { return texts_[3]; }

    // Set-up.
    void setSeams(PlaySeams* seams) { seams_ = seams ? seams : &defaultSeams_; }
    PlayOptions& options() { return options_; }
    // The pattern previewed or played last; not owned (the document's stop and each run clear it).
    void setCurrentRhythm(const CRtmData* data) { curRtmData_ = data; }
    const CRtmData* currentRhythm() const { return curRtmData_; }
    // Whether playback was started by the last run.
    bool playing() const { return playing_; }
    // The measures played (1-based numbers, in play order) and their count.
    const std::vector<std::int16_t>& playOrder() const { return playOrder_; }
    int PlayedMeasureCount() const { return static_cast<int>(playOrder_.size()); }

    // For the expression seam: queue a message at time of the current measure (or later ones); a staff's
    // octave shift (+12, -12, 0) and dynamic velocity (-1 = none) for the notes that follow.
    void QueueMessage(S track, L time, L message);
    void setStaffOctaveShift(int staff, int semitones);
    void setStaffDynamicVelocity(int staff, int velocity);
    S measureId() const { return static_cast<S>(measId_); }
    std::int32_t columnLength() const { return curColumn_; }
    ScorePlayControl* control() const { return control_; }

private:
    struct StaffRun;
    struct NoteValues;

    void clearQueue();
    void freeRunTables();
    void measureLoopEntry(std::size_t entry, bool& started, bool forPlay);
    void walkStaff(int staffIndex, long measure, bool forPlay);
    void playNote(int staffIndex, CKvMsg& note, std::int32_t time);
    void sendLyrics(CKvMsg& owner, std::int32_t time);
    void sendShortMessageSymbol(int staffIndex, const CKvMsg& symbol, std::int32_t time);
    void sendLongMessageSymbol(const CKvMsg& symbol, std::int32_t time);
    void flushQueue();
    void moveQueueOn();
    void queueTempo(std::int32_t tempo);
    void addMetaText(int type, const std::string& text);
    std::int32_t scale(std::int64_t ticks) const;
    int channelOf(const CKvStaff& staff, int voice) const;

    // Accompaniment (score_accompaniment.cpp).
    void accompanimentSetUp(long start, bool forPlay);
    void accompanimentChord(int staffIndex, CChordSymbol& chord, std::int32_t time);
    void accompanimentMeasureEnd();
    void playPatternStretch(std::int32_t from, std::int32_t to);
    void sendPatternPrograms(const CRtmData& data, int direct);
    S accompanimentTrack(int channel) const;
    static const CRtmData* patternOf(const CChordSymbol& chord);

    CKvDoc* doc_ = nullptr;
    ScorePlayControl* control_ = nullptr;
    short device_ = -1;
    bool prepared_ = false;
    bool playing_ = false;

    // Accompaniment.
    CChordSymbol* curChord_ = nullptr;
    const CRtmData* curRtmData_ = nullptr;
    int rtmMeasure_ = 0;
    std::int32_t accompPosition_ = 0;
    bool accompActive_ = false;
    int accompTranspose_ = 0;

    std::int32_t tempo_ = -1;
    std::int32_t lastTempo_ = 500000;
    std::vector<std::int16_t> playOrder_;  // measure indexes (0-based)
    std::size_t playCursor_ = 0;
    std::vector<std::unique_ptr<CKvMidiMsg>> queue_;
    bool stop_ = false;
    long measure_ = 0;
    int staff_ = 0;
    long measId_ = 0;
    std::int64_t absTime_ = 0;  // ticks at the start of the current measure
    std::int32_t curColumn_ = 0;
    std::int32_t curMeasLength_ = 0;
    int speedCode_ = 6;  // the alternation speed: graces before shorter notes drop
    bool hasMetronome_ = false;  // a measure holds a metronome mark

    std::vector<StaffRun> staves_;           // per-run tables
    std::vector<std::int32_t> columns_;       // column length of each measure index
    std::array<std::array<std::int64_t, 128>, 16> tieEnds_{};  // absolute tick where a tie chain ends

    std::array<std::string, 5> texts_;  // composer, editor, writer, title, copyright (code page)
    PlayOptions options_;
    PlaySeams defaultSeams_;
    PlaySeams* seams_ = &defaultSeams_;
};

}  // namespace partivona::playback
