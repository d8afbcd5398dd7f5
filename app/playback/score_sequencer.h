// The score sequencer: one pass over the score of an engine document that feeds the play control, either
// to play (measures staged while the control plays from its buffer once six are complete) or to prepare a
// Standard MIDI File export (header texts and lyrics, a zero-length lead-in). Chord symbols with a rhythm
// pattern accompany on tracks after the staves' (score_accompaniment.cpp).
//
// The pass writes nothing into the document: column lengths, the repaired tempo 0 and lyric times live in
// the run's own tables, so playing and exporting leave the score's bytes and its changed flag as they were.
//
// Before the measure loop the pass walks the score once in performance order (play_order.cpp: repeats,
// endings, jump marks, multi-measure rests) and carries the state in force before the start measure into
// it. Expression (expression.cpp) shapes the notes per staff: dynamics and hairpins, articulation marks,
// fermatas and metronome marks, tempo ramps, octave lines, trills, alternation signs and ornaments, rolled
// chords, measure repeats and two-note tremolos.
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
// by the sequencer with defaults that play everything as written. The velocity table and the articulation
// settings start at the option record's defaults.
struct PlayOptions {
    int voice = 0;                    // the voice to play, 0 = all
    bool dynamics = true;             // dynamics set the staves' velocities
    bool tempoFromMetronome = false;  // metronome marks change the tempo
    bool articulations = true;        // articulation marks change velocity and length
    bool accompaniment = true;        // chord symbols with a pattern accompany
    int volumePercent = 100;          // the document volume
    int recordingStaff = -1;          // staff being recorded (its recorded voice is silent), -1 = none
    std::array<int, 8> dynamicVelocities{48, 64, 76, 84, 96, 110, 120, 127};  // dynamic levels 1..8
    // Articulation settings: velocity increases V1, V2 and length percentages P1, P2, P3.
    int velocityUp1 = 40;
    int velocityUp2 = 20;
    int lengthPercent1 = 95;
    int lengthPercent2 = 75;
    int lengthPercent3 = 50;
};

// A metronome mark as playback reads it.
struct MetronomeValues {
    int subtype = 0;              // 1 percentage, 2 ramp, 3 absolute; anything else is ignored
    std::int32_t tempo = 0;       // subtype 3: microseconds per quarter
    int percent = 100;            // subtypes 1 and 2
    std::int32_t rampTicks = 0;   // subtype 2: the ramp's length
};

// Where the pass reads the score model through members it does not own. Each default is the model's
// own answer (or its stand-in until the engine has the member).
class PlaySeams {
public:
    virtual ~PlaySeams() = default;
    // Semitones added to every key of the staff: the staff's own transposition.
    virtual int StaffTransposition(const CKvStaff& staff, int staffIndex);
    // CKvDoc::GetMeasActedBy8va: the measure index (in its staff) where an octave line's or hairpin's far
    // end lies, with the end's x there; -1 when not known.
    virtual long MeasActedBy8va(CKvDoc& doc, CKvMsg& line, short& endX);
    // The tempo fields of a metronome mark.
    virtual MetronomeValues Metronome(const CKvMsg& mark);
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
    // An export's file tracks named after their staves (the first name of each staff that has one).
    void WriteTrackNames();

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
    // The measures played (0-based indexes, in play order) and their count.
    const std::vector<std::int32_t>& playOrder() const { return playOrder_; }
    int PlayedMeasureCount() const { return static_cast<int>(playOrder_.size()); }

    // Queues a message at time of the current measure (or later ones; sent when due).
    void QueueMessage(S track, L time, L message);
    S measureId() const { return static_cast<S>(measId_); }
    std::int32_t columnLength() const { return curColumn_; }
    ScorePlayControl* control() const { return control_; }

private:
    // Per-staff tables of one run.
    struct StaffRun {
        std::vector<CKvMsg*> graces;             // grace notes waiting for the staff's next sounding note
        int openLegato = 0;                      // legato spans open on the staff
        std::vector<std::uint32_t> legatoEnds;   // ids of the notes that close them
        int transposition = 0;
        bool seenSymbol = false;                 // a symbol of the staff was met (the default dynamic)
        // Octave line: shift +12, -12 or 0 while the measure index is not past endMeas (up to endX there).
        int octaveShift = 0;
        long octaveEndMeas = -1;
        int octaveEndX = 0;
        // Dynamic level index 0..7 (-1 = none yet) and its velocity (-1 = none).
        int dynamicIndex = -1;
        int dynamicVelocity = -1;
        // Hairpin: start (absolute ticks, moved on by whole quarters), end measure and x, direction, step.
        bool hairpin = false;
        std::int64_t hairpinStart = 0;
        long hairpinEndMeas = -1;
        int hairpinEndX = 0;
        bool crescendo = true;
        int hairpinStep = 3;
        // Articulation of the notes at x artX (-1 = none): velocity increase and length percentage.
        int artX = -1;
        int artVelocity = 0;
        int artPercent = 100;
        // Trill or alternation: main key (0 = any), interval, end measure (-1 = none) and x window.
        int trillKey = 0;
        int trillInterval = 0;
        long trillEndMeas = -1;
        int trillX0 = 0;
        int trillX1 = 0;
        // Rolled chord: running, and its first note's start once fixed (-1 = not yet).
        bool arpeggio = false;
        std::int32_t arpStart = -1;
    };
    struct NoteTimes;

    void clearQueue();
    void freeRunTables();
    void measureLoopEntry(std::size_t entry, bool& started, bool forPlay);
    void walkStaff(int staffIndex, long measure, bool forPlay);
    void playNote(int staffIndex, CKvMsg& note, std::int32_t time);
    void emitNote(int staffIndex, int channel, int key, int velocity, int release, std::int32_t begin,
                  std::int32_t length, std::uint16_t tieFlags, bool tieMissing);
    void sendLyrics(CKvMsg& owner, std::int32_t time);
    void sendShortMessageSymbol(int staffIndex, const CKvMsg& symbol, std::int32_t time);
    void sendLongMessageSymbol(const CKvMsg& symbol, std::int32_t time);
    void flushQueue();
    void moveQueueOn();
    void queueTempo(std::int32_t tempo);
    void queueTempoAt(std::int32_t time, std::int32_t tempo);
    // An export's key signature at the start of the current measure when the measure's key is not the one
    // in force (C major before the first).
    void queueKeySignature(const CKvMeas& meas);
    void addMetaText(int type, const std::string& text);
    std::int32_t scale(std::int64_t ticks) const;
    int channelOf(const CKvStaff& staff, int voice) const;
    void trackLegato(StaffRun& run, CKvMsg& note, bool& carriesLegato);

    // Play order and the state carried into the start measure (play_order.cpp).
    void buildPlayOrder(long start, long measureCount, std::int32_t& tempoBefore);
    void carryMeasure(long measure, std::int64_t absStart);

    // Expression (expression.cpp). carry: before the start measure, nothing is sent but the state.
    void expressionSymbol(int staffIndex, CKvMsg& symbol, std::int32_t time, bool carry);
    void beforeStaffSymbol(int staffIndex, CKvMsg& symbol, std::int32_t time, bool carry);
    void dynamicSymbol(StaffRun& run, const CKvMsg& symbol);
    void hairpinSymbol(int staffIndex, CKvMsg& symbol);
    void markSymbol(int staffIndex, CKvMsg& mark, std::int32_t time);
    void metronomeSymbol(const CKvMsg& mark, std::int32_t time, bool carry);
    void octaveLineSymbol(int staffIndex, CKvMsg& line);
    void alternationSymbol(int staffIndex, CKvMsg& sign);
    void rampBeforeNote(std::int32_t time);
    void expressionMeasureBegins(bool jump, bool first);
    void expressionMeasureEnds(long measure);
    int octaveShiftFor(StaffRun& run, const CKvMsg& note) const;
    bool trilled(const StaffRun& run, const CKvMsg& note, int key) const;
    void playTrill(int staffIndex, const StaffRun& run, int channel, int key, int velocity, int release,
                   std::int32_t begin, std::int32_t length, std::int64_t notatedEnd, std::uint16_t tieFlags, bool tieMissing);
    bool playOrnament(int staffIndex, CKvMsg& note, int channel, int key, int velocity, int release,
                      std::int32_t begin, std::int32_t length, std::uint16_t tieFlags, bool tieMissing);
    bool tremoloNote(int staffIndex, CKvMsg& note);
    // The measure index a measure plays after two-measure repeat signs (itself when none).
    long measureRepeatSource(int staffIndex, long measure) const;
    std::array<int, 2> neighbourSteps(const CKvMeas* meas, int key) const;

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
    int keyInForce_ = 0;  // sharps (negative: flats) of the last key signature exported
    std::vector<std::int32_t> playOrder_;  // measure indexes (0-based)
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
    bool fermata_ = false;       // a fermata halved the tempo in this measure
    int fermataX_ = 0;
    // Tempo ramp: absolute start and end ticks (end -1 = none), target percentage, tempo at its start.
    std::int64_t rampStart_ = -1;
    std::int64_t rampEnd_ = -1;
    int rampPercent_ = 100;
    std::int32_t rampTempo_ = 0;
    std::int32_t arpOffset_ = 0;  // the rolled chord's running offset

    std::vector<StaffRun> staves_;           // per-run tables
    std::vector<std::int32_t> columns_;       // column length of each measure index
    std::array<std::array<std::int64_t, 128>, 16> tieEnds_{};  // absolute tick where a tie chain ends
    std::vector<std::uint32_t> heldInto_;  // ids of the notes a sounding note is held into (no note-on)

    std::array<std::string, 5> texts_;  // composer, editor, writer, title, copyright (code page)
    PlayOptions options_;
    PlaySeams defaultSeams_;
    PlaySeams* seams_ = &defaultSeams_;
};

}  // namespace partivona::playback
