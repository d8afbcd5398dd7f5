// Expression in playback: the symbols around the notes change velocity, length, key, tempo and add notes.
// The staff's state lives in its per-run table (StaffRun); the tempo ramp, fermata and rolled-chord
// offset are sequencer-wide.
//
// Decisions: a hairpin or octave line whose far end the model cannot tell ends in its own measure at its
// right edge; a free alternation sign (on no note) takes its own x as the window's right end; an ornament
// plays its notes in place of the note (its last note is the note itself, shortened).
#include <algorithm>
#include <limits>

#include "app/playback/score_sequencer.h"
#include "app/playback/sequencer_events.h"
#include "engine/editing/insert_links.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "platform/core/rounding.h"

namespace partivona::playback {

namespace {

constexpr int kDefaultDynamicIndex = 4;          // level 5 until a dynamic is met
constexpr int kMaxDynamicIndex = 7;
constexpr int kDefaultHairpinStep = 3;           // velocity per quarter
constexpr std::int32_t kMaxTempo = 0xFFFFFF;     // the tempo event holds 24 bits
constexpr int kTrillWindow = 8;                  // x units either side of a trilled note
constexpr int kAlternationWindow = 4;
constexpr int kDefaultSpeedCode = 6;             // thirty-seconds

// A metronome mark's relative tempo change lives in the symbol body's 16-bit slot (m_dwReserved), which files
// without one leave 0 and older readers skip. 0: an absolute mark, its tempo in the stem field. Otherwise bits
// 0-9 hold the target percentage and bits 10-15 a ramp's length in quarter notes; a length of 0 makes the
// percentage apply at the mark. A relative mark leaves its stem field 0, which older playback ignores.
constexpr std::uint32_t kTempoChangeSlot = 0xFFFF;
// For example 0x0850 is a ramp of 2 quarters (0x800 >> 10) with the percentage 80 (0x50). The
// widths limit a percentage to 1023 and a ramp to 63 quarters.
constexpr std::uint32_t kTempoPercentMask = 0x3FF;
constexpr int kTempoRampShift = 10;
constexpr int kPercentageMark = 1, kRampMark = 2, kAbsoluteMark = 3;

// Mark subtypes.
constexpr int kLastArticulation = 24;
constexpr int kTrillFirst = 25, kTrillLower = 26, kTrillUpper = 27, kTrillLast = 28;
constexpr int kFermataFirst = 29, kFermataLast = 30;
constexpr int kOrnamentFirst = 31, kOrnamentLast = 35;

// Articulation table: which velocity increase (1 = V1, 2 = V2) and length percentage (1..3) a subtype gives.
struct Articulation {
    std::uint8_t velocity;
    std::uint8_t length;
};
// Indexed directly by subtype, so the order must not change. Subtype 7 is {2, 1}: velocity
// increase V2 and the first length percentage. The pair {0, 0} (subtypes 0, 12, 15 and 16) changes
// nothing.
constexpr std::array<Articulation, kLastArticulation + 1> kArticulations{{
    {0, 0}, {1, 0}, {1, 0}, {1, 2}, {1, 2}, {1, 1}, {1, 1}, {2, 1}, {2, 1}, {2, 2}, {2, 2}, {1, 0}, {0, 0},
    {2, 0}, {0, 2}, {0, 0}, {0, 0}, {2, 3}, {2, 3}, {0, 2}, {0, 2}, {0, 3}, {0, 3}, {0, 3}, {0, 3},
}};

// Semitones to the upper and lower neighbour within the key, by (key - tonic) mod 12.
constexpr std::array<int, 12> kUpStep{2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
// The single semitones are those of the major scale: down from degrees 0 and 5 here, up from
// degrees 4 and 11 above. Keys off the scale move by 2 in both directions.
constexpr std::array<int, 12> kDownStep{1, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2};
// Tonic pitch classes by the number of sharps and of flats.
constexpr std::array<int, 8> kSharpTonic{0, 7, 2, 9, 4, 11, 6, 1};
// Only the number of accidentals counts, so a minor key is treated as its relative major: one flat
// gives 5 (F) for D minor too.
constexpr std::array<int, 8> kFlatTonic{0, 5, 10, 3, 8, 1, 6, 11};

constexpr std::uint8_t kSharps = 1, kFlats = 2;

// Takes 64 bits so that callers can pass a product before it is cut to the range. Tempos are
// microseconds per quarter: a larger number is slower.
std::int32_t clampTempo(std::int64_t t) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(t, 1, kMaxTempo)); }

// The x a symbol stands at in its measure: a symbol attached to a note stands at the note.
int placeX(const CKvMsg& msg) {
    const CKvMsg* place = &msg;
    // The walk ends at the first parent that is not a symbol; the depth limit bounds it even if
    // the parent links were damaged.
    for (int depth = 0; depth < 4; ++depth) {
        const auto* parent = dynamic_cast<const CKvMsg*>(place->m_pParent);
        if (!parent) break;
        place = parent;
    }
    return place->m_nX;
}

// Looks one level up only. Null means the symbol stands free or on something other than a note,
// and markSymbol then searches the measure for a note.
CKvMsg* ownerNote(CKvMsg& msg) {
    auto* owner = dynamic_cast<CKvMsg*>(msg.m_pParent);
    return owner && owner->m_nKind == MsgKind::Note ? owner : nullptr;
}

// Climbs through enclosing symbols to the measure. Null when a parent is missing, is neither
// symbol nor measure, or lies more than six levels up.
CKvMeas* measureOf(CKvMsg& msg) {
    CKvObject* p = msg.m_pParent;
    for (int depth = 0; p && depth < 6; ++depth) {
        if (auto* meas = dynamic_cast<CKvMeas*>(p)) return meas;
        auto* sym = dynamic_cast<CKvMsg*>(p);
        if (!sym) return nullptr;
        p = sym->m_pParent;
    }
    return nullptr;
}

// The notes of a measure (inside beams and chords too), in the measure's playing order.
std::vector<CKvMsg*> notesOf(CKvMeas& meas) {
    std::vector<CKvMsg*> out;
    // The walk is set up on the measure itself, so it must be reset before the first GetNextMsg.
    // Grace notes are left out below, so a free trill or fermata never picks one as its note.
    meas.ResetGetNextMsg(0, 1, 1, 0);
    short index = 0;
    while (CKvMsg* m = meas.GetNextMsg(index))
        if (m->m_nKind == MsgKind::Note && !(m->m_wFlags & MsgFlag::Grace)) out.push_back(m);
    return out;
}

}  // namespace

int PlaySeams::StaffTransposition(const CKvStaff& staff, int /*staffIndex*/) { return staff.transposition_; }

long PlaySeams::MeasActedBy8va(CKvDoc& doc, CKvMsg& line, short& endX) { return quorbel::docMeasActedBy8va(doc, line, endX); }

MetronomeValues PlaySeams::Metronome(const CKvMsg& mark) {
    MetronomeValues v;
    const std::uint32_t change = mark.m_dwReserved & kTempoChangeSlot;
    if (change == 0) {
        // An absolute mark, as the tempo operation fills it: microseconds per quarter in the stem field.
        v.subtype = kAbsoluteMark;
        v.tempo = mark.m_nStem;
        return v;
    }
    v.percent = static_cast<int>(change & kTempoPercentMask);
    const std::uint32_t quarters = change >> kTempoRampShift;
    if (quarters == 0) {
        v.subtype = kPercentageMark;
        return v;
    }
    v.subtype = kRampMark;
    // A mark outside a system gets a ramp of 0 ticks, which metronomeSymbol ignores. With a time
    // base of 480, 2 quarters make 960 ticks; the product is formed in 64 bits and capped to fit
    // the field.
    const std::int64_t quarter = mark.m_pSystem ? mark.m_pSystem->m_nTimeBase : 0;
    v.rampTicks = static_cast<std::int32_t>(std::min<std::int64_t>(quarter * quarters, std::numeric_limits<std::int32_t>::max()));
    return v;
}

// Finds the tonic from the key signature and looks up the distance to the next scale note above
// and below. With two sharps the tonic is 2, so key 61 has index 59 % 12 = 11: up 1 to 62, down 2
// to 59. Without a measure the tonic is 0.
std::array<int, 2> ScoreSequencer::neighbourSteps(const CKvMeas* meas, int key) const {
    int tonic = 0;
    if (meas) {
        // The tonic tables have eight entries, 0 to 7 accidentals, so a larger count must be cut
        // before it is used as an index.
        const std::size_t count = std::min<std::size_t>(meas->m_byKeyCount, 7);
        if (meas->m_byKeyType == kSharps) tonic = kSharpTonic[count];
        if (meas->m_byKeyType == kFlats) tonic = kFlatTonic[count];
    }
    // The floor at 0 is needed because % keeps the sign in C++: a key below the tonic would
    // otherwise give a negative index.
    const auto index = static_cast<std::size_t>(std::max(0, key - tonic) % 12);
    return {kUpStep[index], kDownStep[index]};
}

// The time is relative to the current measure and is held within its column, so the event cannot
// land in the next measure. The tempo fills the low 24 bits of the message and the tag lies above
// them.
void ScoreSequencer::queueTempoAt(std::int32_t time, std::int32_t tempo) {
    control_->AddMidiMsg(0, static_cast<L>(measId_), std::clamp(time, 0, std::max(0, curColumn_)),
                         (clampTempo(tempo) & 0xFFFFFF) | kTempoTag, {}, 0);
}

// Brings the staff's dynamic up to date before a symbol is handled. The hairpin has no events of
// its own: it advances here, in whole quarters, whenever a symbol comes by.
void ScoreSequencer::beforeStaffSymbol(int staffIndex, CKvMsg& symbol, std::int32_t time, bool carry) {
    StaffRun& run = staves_[static_cast<std::size_t>(staffIndex)];
    if (!run.seenSymbol) {
        run.seenSymbol = true;
        // Only a staff without a dynamic gets the default; one that was already set stays.
        if (run.dynamicIndex < 0) {
            run.dynamicIndex = kDefaultDynamicIndex;
            run.dynamicVelocity = options_.dynamicVelocities[kDefaultDynamicIndex];
        }
    }
    if (!run.hairpin) return;
    const std::int64_t at = absTime_ + time;
    if (at < run.hairpinStart) return;
    // Past the right end the hairpin stops, and the velocity it has reached stays in force.
    if (measure_ == run.hairpinEndMeas && placeX(symbol) > run.hairpinEndX) {
        run.hairpin = false;
        return;
    }
    const std::int64_t quarter = std::max<std::int64_t>(1, doc_->mainSystem()->m_nTimeBase);
    const std::int64_t n = (at - run.hairpinStart) / quarter;
    if (n <= 0) return;
    // The start moves on by the quarters used up, so the remainder counts for the next symbol.
    // With a quarter of 480, start 0 and a symbol at 1100, n is 2: the start becomes 960 and a
    // step of 3 changes the velocity by 6. A symbol at 1440 then adds one more step.
    run.hairpinStart += n * quarter;
    const std::int64_t change = (run.crescendo ? 1 : -1) * n * run.hairpinStep;
    run.dynamicVelocity = static_cast<int>(std::clamp<std::int64_t>(std::max(0, run.dynamicVelocity) + change, 0, 127));
    if (carry)
        run.dynamicIndex = static_cast<int>(
            std::clamp<std::int64_t>(run.dynamicIndex + (run.crescendo ? n : -n), 0, kMaxDynamicIndex));
}

// Sends each symbol to its handler. With carry set only lasting state is followed (dynamics,
// hairpins, octave lines, tempo) and no event is queued; marks, rolled chords and alternation
// signs act only in a measure that is really played.
void ScoreSequencer::expressionSymbol(int staffIndex, CKvMsg& symbol, std::int32_t time, bool carry) {
    StaffRun& run = staves_[static_cast<std::size_t>(staffIndex)];
    switch (symbol.m_nKind) {
    case MsgKind::Dynamic:
        dynamicSymbol(run, symbol);
        break;
    case MsgKind::Hairpin:
        hairpinSymbol(staffIndex, symbol);
        break;
    case MsgKind::OctaveLine:
        octaveLineSymbol(staffIndex, symbol);
        break;
    case MsgKind::Metronome:
        // While carrying, only a metronome mark of voice 2 counts; otherwise a mark of any voice
        // does.
        if (!carry || symbol.m_nVoice == 2) metronomeSymbol(symbol, time, carry);
        break;
    case MsgKind::Mark:
        if (!carry) markSymbol(staffIndex, symbol, time);
        break;
    case MsgKind::RolledChord:
        if (!carry && symbol.m_wType <= 1) {
            run.arpeggio = true;
            run.arpStart = -1;
            arpOffset_ = 0;
        }
        break;
    case MsgKind::Slide1:
    case MsgKind::Slide2:
    case MsgKind::Slide3:
    case MsgKind::Slide4:
        if (!carry) alternationSymbol(staffIndex, symbol);
        break;
    default:
        break;
    }
}

void ScoreSequencer::dynamicSymbol(StaffRun& run, const CKvMsg& symbol) {
    const int level = symbol.m_wType;
    // The check also guards the table index below: levels 1 to 8 become 0 to 7. Any other level
    // leaves the running dynamic as it was. A running hairpin is not ended here; it goes on from
    // the new velocity.
    if (level < 1 || level > 8) return;
    run.dynamicIndex = level - 1;
    run.dynamicVelocity = std::clamp(options_.dynamicVelocities[static_cast<std::size_t>(level - 1)], 0, 127);
}

// Records where the hairpin starts and ends and in which direction it goes, then looks for the
// dynamic it leads to. From that come the velocity steps that beforeStaffSymbol applies; without
// such a dynamic the default step stays.
void ScoreSequencer::hairpinSymbol(int staffIndex, CKvMsg& symbol) {
    StaffRun& run = staves_[static_cast<std::size_t>(staffIndex)];
    CKvSystem* system = doc_->mainSystem();
    CKvStaff* staff = system->GetStaff(static_cast<short>(staffIndex));
    if (!staff) return;
    run.hairpin = true;
    // Scales the x to ticks of this measure's column: a symbol half way across a column of 1920
    // ticks starts at 960.
    run.hairpinStart = absTime_ + std::max<std::int64_t>(0, static_cast<std::int64_t>(symbol.m_nX) * curColumn_ / kMeasXUnits);
    // The value is stored unsigned, so without the cast it could never be negative and each
    // hairpin would be a crescendo.
    run.crescendo = static_cast<std::int16_t>(symbol.m_wValue) >= 0;
    short endX = 0;
    // A negative result means that the far end is unknown; endX is then not used but replaced.
    long endMeas = seams_->MeasActedBy8va(*doc_, symbol, endX);
    if (endMeas < 0) {
        endMeas = measure_;
        endX = kMeasXUnits;
    }
    run.hairpinEndMeas = endMeas;
    run.hairpinEndX = endX;
    run.hairpinStep = kDefaultHairpinStep;
    // The dynamic that ends it: in the end measure (at or right of the end x) or the measure after.
    const CKvMsg* target = nullptr;
    for (long m = endMeas; m <= endMeas + 1 && !target; ++m) {
        CKvMeas* meas = staff->GetMeas(m);
        if (!meas) continue;
        meas->ResetGetNextMsg(0, 1, 1, 0);
        short index = 0;
        while (CKvMsg* msg = meas->GetNextMsg(index)) {
            if (msg->m_nKind != MsgKind::Dynamic || msg->m_wType < 1 || msg->m_wType > 8) continue;
            // A dynamic left of the end x stands within the hairpin and is not its goal. In the
            // measure after, the first dynamic counts wherever it stands.
            if (m == endMeas && placeX(*msg) < endX) continue;
            target = msg;
            break;
        }
    }
    if (!target) return;
    const int targetVelocity = options_.dynamicVelocities[static_cast<std::size_t>(target->m_wType - 1)];
    // Length in whole quarters: from the start of the hairpin's measure to the end of the last note that
    // starts at or before the end x of the end measure.
    std::int64_t ticks = 0;
    // Whole measures before the end measure count with their column lengths. The bound on columns_
    // keeps a far end measure from reading past the table.
    for (long m = measure_; m < endMeas && m < static_cast<long>(columns_.size()); ++m) ticks += columns_[static_cast<std::size_t>(m)];
    if (CKvMeas* end = staff->GetMeas(endMeas); end && end->m_nWholeCount > 0) {
        std::int64_t noteEnd = 0;
        for (CKvMsg* note : notesOf(*end))
            if (note->m_nX <= endX) noteEnd = std::max<std::int64_t>(noteEnd, note->m_wStartTime + note->m_wPlayTime);
        const std::int64_t column = endMeas < static_cast<long>(columns_.size()) ? columns_[static_cast<std::size_t>(endMeas)] : end->m_nWholeCount;
        // Converts the note's end from the measure's own count to the column's: 960 of 1920 in a
        // column of 960 ticks adds 480. The count was checked above, so the division is defined.
        ticks += noteEnd * column / end->m_nWholeCount;
    }
    const std::int64_t quarters = ticks / std::max<std::int64_t>(1, system->m_nTimeBase);
    const int difference = std::abs(std::max(0, run.dynamicVelocity) - targetVelocity);
    // From velocity 64 to 100 over 4 quarters the step is 36 / 4 = 9. The division drops the
    // remainder, and the test on quarters keeps it from dividing by zero.
    if (difference > 0 && quarters > 0) run.hairpinStep = static_cast<int>(difference / quarters);
    run.dynamicIndex = target->m_wType - 1;
}

void ScoreSequencer::octaveLineSymbol(int staffIndex, CKvMsg& line) {
    StaffRun& run = staves_[static_cast<std::size_t>(staffIndex)];
    const CKvStaff* staff = doc_->mainSystem()->GetStaff(static_cast<short>(staffIndex));
    // On the percussion channel a key selects an instrument, so a shift by an octave would change
    // the sound instead of the pitch.
    if (!staff || channelOf(*staff, line.m_nVoice) == kPercussionChannel) return;
    short endX = 0;
    long endMeas = seams_->MeasActedBy8va(*doc_, line, endX);
    if (endMeas < 0) {
        endMeas = measure_;
        endX = kMeasXUnits;
    }
    // A value of 0 or less, read as signed, marks a line without an end. The largest measure
    // number is one that playback does not pass, so the shift lasts until another line or a jump
    // replaces it.
    if (static_cast<std::int16_t>(line.m_wValue) <= 0) {
        endMeas = std::numeric_limits<long>::max();  // to the end of the staff
        endX = kMeasXUnits;
    }
    run.octaveShift = line.m_wType == 1 ? 12 : -12;
    run.octaveEndMeas = endMeas;
    run.octaveEndX = endX;
}

// Gives the semitones to add to a note, and drops a line whose end measure has gone by.
int ScoreSequencer::octaveShiftFor(StaffRun& run, const CKvMsg& note) const {
    if (run.octaveShift == 0) return 0;
    if (measure_ > run.octaveEndMeas) {
        run.octaveShift = 0;
        return 0;
    }
    // Returns 0 without clearing the shift, so that a later call for a note further left in the
    // same measure still gets it.
    if (measure_ == run.octaveEndMeas && note.m_nX > run.octaveEndX) return 0;
    return run.octaveShift;
}

// Updates the sequencer's tempo from a mark and queues it at the mark's place. A ramp is only
// recorded here; rampBeforeNote turns it into tempo events.
void ScoreSequencer::metronomeSymbol(const CKvMsg& mark, std::int32_t, bool carry) {
    if (!options_.tempoFromMetronome) return;
    const MetronomeValues v = seams_->Metronome(mark);
    const std::int32_t position =
        static_cast<std::int32_t>(std::max<std::int64_t>(0, static_cast<std::int64_t>(mark.m_nX) * curColumn_ / kMeasXUnits));
    // A negative tempo_ means that none has been set yet.
    const std::int32_t current = tempo_ >= 0 ? tempo_ : kDefaultTempo;
    switch (v.subtype) {
    case kAbsoluteMark:
        if (v.tempo == 0 || v.tempo == 1) return;
        tempo_ = clampTempo(v.tempo);
        rampEnd_ = -1;
        break;
    case kPercentageMark:
        if (v.percent <= 0) return;
        if (tempo_ < 0) lastTempo_ = kDefaultTempo;
        tempo_ = clampTempo(static_cast<std::int64_t>(v.percent) * current / 100);
        break;
    case kRampMark:
        if (v.percent <= 0 || v.rampTicks <= 0) return;
        // Start and end are absolute ticks, so a ramp can run across measures. It starts from the
        // tempo in force at the mark.
        rampStart_ = absTime_ + position;
        rampEnd_ = rampStart_ + v.rampTicks;
        rampPercent_ = v.percent;
        rampTempo_ = current;
        return;
    default:
        return;
    }
    // A carried mark changes tempo_ but queues nothing, so lastTempo_ is not updated with it.
    if (carry) return;
    queueTempoAt(position, tempo_);
    lastTempo_ = tempo_;
}

// Moves the tempo along a straight line from the ramp's start to its target, one event at a time
// as notes come. Before the start nothing happens, and the first note after the end closes the
// ramp.
void ScoreSequencer::rampBeforeNote(std::int32_t time) {
    if (rampEnd_ < 0) return;
    const std::int64_t t = absTime_ + time;
    if (t > rampEnd_) {
        rampEnd_ = -1;
        return;
    }
    if (t < rampStart_ || rampEnd_ <= rampStart_) return;
    const std::int64_t t0 = rampTempo_;
    const std::int64_t target = t0 * 100 / rampPercent_;
    // Half way from 500000 to 600000 this gives 550000. The earlier test keeps the divisor above
    // 0.
    const std::int32_t tempo = clampTempo(t0 + (target - t0) * (t - rampStart_) / (rampEnd_ - rampStart_));
    tempo_ = tempo;
    // Notes that start together give the same tempo, so a chord queues one event and not one for
    // each note.
    if (tempo != lastTempo_) {
        queueTempoAt(time, tempo);
        lastTempo_ = tempo;
    }
}

// Handles articulations, trills and fermatas and leaves their effect in the staff's run or in the
// sequencer, where it is read when the notes are played. Ornaments are not handled here:
// playOrnament looks for them on the note itself.
void ScoreSequencer::markSymbol(int staffIndex, CKvMsg& mark, std::int32_t) {
    StaffRun& run = staves_[static_cast<std::size_t>(staffIndex)];
    const int subtype = mark.m_wType;
    CKvMsg* owner = ownerNote(mark);
    CKvMeas* meas = measureOf(mark);
    if (subtype <= kLastArticulation) {
        if (!options_.articulations || !owner) return;
        int increase = 0, percent = 0;
        bool applies = false;
        // Goes through all articulations of the note, not just this mark, and then assigns the
        // result, so several marks do not add up twice. Velocity increases are summed and the last
        // length wins: subtypes 3 and 7 give V1 + V2 and the first percentage.
        for (short i = 0; i < owner->GetMsgNum(); ++i) {
            const CKvMsg* m = owner->GetMsg(i);
            if (!m || m->m_nKind != MsgKind::Mark || m->m_wType > kLastArticulation) continue;
            const Articulation a = kArticulations[m->m_wType];
            if (a.velocity == 1) increase += options_.velocityUp1;
            if (a.velocity == 2) increase += options_.velocityUp2;
            if (a.length == 1) percent = options_.lengthPercent1;
            if (a.length == 2) percent = options_.lengthPercent2;
            if (a.length == 3) percent = options_.lengthPercent3;
            applies = applies || a.velocity || a.length;
        }
        if (!applies) return;
        // The effect is tied to the note by its x.
        run.artX = owner->m_nX;
        run.artVelocity = increase;
        run.artPercent = percent > 0 ? percent : 100;
        return;
    }
    if (subtype >= kTrillFirst && subtype <= kTrillLast) {
        CKvMsg* note = owner;
        if (!note && meas) {
            // The nearer of the nearest notes left and right of the mark (the left one on a tie).
            CKvMsg* left = nullptr;
            CKvMsg* right = nullptr;
            for (CKvMsg* n : notesOf(*meas)) {
                if (n->m_nX <= mark.m_nX) left = n;
                else if (!right) right = n;
            }
            if (left && right)
                note = mark.m_nX - left->m_nX <= right->m_nX - mark.m_nX ? left : right;
            else
                note = left ? left : right;
        }
        NoteHead head;
        // Without a note, or a head to read, the previous trill's state stays untouched.
        if (!note || !note->GetNoteHead(head)) return;
        const CKvStaff* staff = doc_->mainSystem()->GetStaff(static_cast<short>(staffIndex));
        // The key, the x range and the measure together say which notes the trill takes in;
        // trilled() tests all three.
        run.trillKey = head.key;
        run.trillX0 = note->m_nX - kTrillWindow;
        run.trillX1 = note->m_nX + kTrillWindow;
        run.trillEndMeas = measure_;
        speedCode_ = kDefaultSpeedCode;
        // Starts from the neighbour above in the key and moves it by a semitone for two subtypes:
        // for D in C major the interval is 2, or 1 with kTrillLower and 3 with kTrillUpper. On
        // percussion it is 0, so the same key is repeated.
        int interval = neighbourSteps(meas, head.key)[0];
        if (subtype == kTrillLower) interval -= 1;
        if (subtype == kTrillUpper) interval += 1;
        if (staff && channelOf(*staff, note->m_nVoice) == kPercussionChannel) interval = 0;
        run.trillInterval = interval;
        return;
    }
    if (subtype >= kFermataFirst && subtype <= kFermataLast) {
        CKvMsg* note = owner;
        // A free fermata takes the first note to its right; with none there it has no effect.
        if (!note && meas)
            for (CKvMsg* n : notesOf(*meas))
                if (n->m_nX > mark.m_nX) {
                    note = n;
                    break;
                }
        if (!note) return;
        // Twice the microseconds per quarter is half the speed: 500000 becomes 1000000. tempo_ and
        // lastTempo_ are not changed, so they still hold the tempo from before the fermata.
        queueTempoAt(scale(std::max<std::int32_t>(0, note->m_wStartTime)), clampTempo(2LL * lastTempo_));
        fermata_ = true;
        fermataX_ = note->m_nX;
    }
}

void ScoreSequencer::alternationSymbol(int staffIndex, CKvMsg& sign) {
    StaffRun& run = staves_[static_cast<std::size_t>(staffIndex)];
    // Relies on the four kinds having consecutive numbers. Codes 4 to 7 make playTrill shift the
    // quarter by 1 to 4, from eighths to sixty-fourths.
    speedCode_ = 4 + (sign.m_nKind - MsgKind::Slide1);
    // Key 0 stands for any key: the sign acts on all notes within its window.
    run.trillKey = 0;
    const int x = placeX(sign);
    run.trillX0 = x - kAlternationWindow;
    run.trillX1 = x;
    run.trillEndMeas = measure_;
}

// Tells whether a note falls under the current trill or alternation. An end measure of -1 means
// none; the x range is tested only in the end measure.
bool ScoreSequencer::trilled(const StaffRun& run, const CKvMsg& note, int key) const {
    if (run.trillEndMeas < 0 || run.trillEndMeas < measure_) return false;
    if (measure_ == run.trillEndMeas && (note.m_nX < run.trillX0 || note.m_nX > run.trillX1)) return false;
    return run.trillKey == 0 || run.trillKey == key;
}

// Replaces a note by a row of short ones that alternate between the key and the key plus the
// interval, until its notated end.
void ScoreSequencer::playTrill(int staffIndex, const StaffRun& run, int channel, int key, int velocity, int release,
                               std::int32_t begin, std::int32_t length, std::int64_t notatedEnd, std::uint16_t tieFlags,
                               bool tieMissing) {
    // A note of no notated length has no room for a trill: it sounds as written.
    if (notatedEnd <= begin) {
        emitNote(staffIndex, channel, key, velocity, release, begin, length, tieFlags, tieMissing);
        return;
    }
    const std::int64_t quarter = doc_->mainSystem()->m_nTimeBase;
    const int shift = std::max(1, speedCode_ - 3);
    // With a quarter of 480 and speed code 6 the shift is 3 and the step 60 ticks before scaling.
    // The minimum of 1 is essential: a step of 0 would never end the loop below.
    const std::int32_t step = std::max<std::int32_t>(1, scale(quarter >> std::min(shift, 30)));
    const std::int64_t notated = std::max<std::int64_t>(1, notatedEnd - begin);
    // Keeps the ratio of sounding to notated length: 180 sounding of 240 notated with a step of 60
    // gives 45 for each short note.
    const std::int32_t subLength = std::max<std::int32_t>(1, static_cast<std::int32_t>(static_cast<std::int64_t>(length) * step / notated));
    int k = 0;
    for (std::int64_t t = begin; t < notatedEnd; t += step, ++k) {
        const int subKey = k % 2 == 0 ? key : key + run.trillInterval;
        // A key outside the MIDI range leaves a gap. The loop header still advances k, so the
        // alternation stays in step.
        if (subKey < 0 || subKey > 127) continue;
        emitNote(staffIndex, channel, subKey, velocity, release, static_cast<std::int32_t>(t), subLength,
                 k == 0 ? tieFlags : std::uint16_t{0}, tieMissing);
    }
}

// Returns false when the note carries no ornament, so that the caller plays it normally. If there
// are several, the first decides.
bool ScoreSequencer::playOrnament(int staffIndex, CKvMsg& note, int channel, int key, int velocity, int release,
                                  std::int32_t p, std::int32_t length, std::uint16_t tieFlags, bool tieMissing) {
    int pattern = 0;
    for (short i = 0; i < note.GetMsgNum() && !pattern; ++i)
        if (const CKvMsg* m = note.GetMsg(i); m && m->m_nKind == MsgKind::Mark && m->m_wType >= kOrnamentFirst &&
                                              m->m_wType <= kOrnamentLast)
            pattern = m->m_wType;
    if (!pattern) return false;
    const auto [up, down] = neighbourSteps(measureOf(note), key);
    const std::int32_t L = length;
    struct Piece {
        int key;
        std::int32_t start, length;
    };
    std::vector<Piece> pieces;
    switch (pattern) {
    // With a length of 480 the key sounds for 60 ticks, the upper neighbour for 60, and the key
    // again from 120 for the remaining 360.
    case 33: pieces = {{key, 0, L / 8}, {key + up, L / 8, L / 8}, {key, L / 4, 3 * L / 4}}; break;
    case 34: pieces = {{key, 0, L / 8}, {key - down, L / 8, L / 8}, {key, L / 4, 3 * L / 4}}; break;
    case 35:
        pieces = {{key, 0, L / 8}, {key + up, L / 8, L / 8}, {key, L / 4, L / 8}, {key + up, 3 * L / 8, L / 8}, {key, L / 2, L / 2}};
        break;
    // With key 60 in C major and a length of 480: 62 at 0, 60 at 40 and 59 at 80, each for 40
    // ticks, then 60 from 120 for 360. The default case below, subtype 32, swaps the two
    // neighbours.
    case 31: pieces = {{key + up, 0, L / 12}, {key, L / 12, L / 12}, {key - down, L / 6, L / 12}, {key, L / 4, 3 * L / 4}}; break;
    default: pieces = {{key - down, 0, L / 12}, {key, L / 12, L / 12}, {key + up, L / 6, L / 12}, {key, L / 4, 3 * L / 4}}; break;
    }
    bool first = true;
    for (const Piece& piece : pieces) {
        if (piece.key < 0 || piece.key > 127) continue;
        emitNote(staffIndex, channel, piece.key, velocity, release, p + piece.start, piece.length,
                 first ? tieFlags : std::uint16_t{0}, tieMissing);
        // Cleared only after a piece has been played, so the tie flags go to the first one that
        // sounds even if an earlier piece was out of range.
        first = false;
    }
    return true;
}

// True means that the note is dealt with, even when it stays silent because of its voice, velocity
// or key; only a note without a tremolo returns false.
bool ScoreSequencer::tremoloNote(int staffIndex, CKvMsg& note) {
    CKvMsg* tremolo = note.GetTremolo();
    if (!tremolo) return false;
    CKvStaff* staff = doc_->mainSystem()->GetStaff(static_cast<short>(staffIndex));
    StaffRun& run = staves_[static_cast<std::size_t>(staffIndex)];
    const int voice = note.m_nVoice == 0 ? 1 : note.m_nVoice;
    // On the recording staff the chosen voice is the silent one and the others sound. On other
    // staves a chosen voice is the only one to sound, and 0 lets all through. A voice of 0 on the
    // note counts as 1.
    if (options_.recordingStaff == staffIndex) {
        if (voice == (options_.voice == 0 ? 1 : options_.voice)) return true;
    } else if (options_.voice != 0 && options_.voice != voice) {
        return true;
    }
    NoteHead head;
    if (!staff || !note.GetNoteHead(head) || head.velocity == 0) return true;
    const int key = head.key + run.transposition + octaveShiftFor(run, note);
    if (key < 0 || key > 127) return true;
    int velocity = head.velocity;
    if (options_.dynamics && run.dynamicVelocity >= 0) velocity = run.dynamicVelocity;
    velocity = std::clamp(velocity, 0, 127);
    const int channel = channelOf(*staff, voice);
    // Style 1 on a note of type 2 gives 1 - 2 + 3 = 2, so a head length of 960 is cut into steps
    // of 240 before scaling.
    const int exponent = std::max(0, static_cast<int>(tremolo->m_wStyle) - static_cast<int>(note.m_wType) + 3);
    const std::int32_t step = std::max<std::int32_t>(1, scale(static_cast<std::int64_t>(head.length) >> std::min(exponent, 30)));
    const std::int64_t notated = scale(note.m_wPlayTime);
    // The second note of a pair is moved back by one notated length, so both count from the same
    // start and interlock over the span they share. With 480 notated and a step of 60 the first
    // sounds at 0, 120 and on to 840, the second at 60, 180 and on to 900.
    const bool second = (note.m_wFlags & MsgFlag::TremoloEnd) && !(note.m_wFlags & MsgFlag::TremoloStart);
    const std::int64_t base = scale(std::max<std::int64_t>(0, static_cast<std::int64_t>(note.m_wStartTime) + static_cast<std::int32_t>(head.offset))) -
                              (second ? notated : 0);
    const S track = static_cast<S>(staffIndex);
    for (std::int64_t offset = second ? step : 0; offset < 2 * notated; offset += 2 * step) {
        const std::int64_t at = base + offset;
        if (at < 0) continue;
        // Status in the low byte, then key, then velocity: channel 0, key 60 and velocity 100 give
        // 0x643C90. The note-off follows one step later, where the other note of the pair comes
        // in.
        QueueMessage(track, static_cast<L>(at), static_cast<L>((0x90 | channel) | (key << 8) | (velocity << 16)));
        QueueMessage(track, static_cast<L>(at + step), static_cast<L>((0x80 | channel) | (key << 8) | ((head.velocity2 & 0x7F) << 16)));
    }
    return true;
}

long ScoreSequencer::measureRepeatSource(int staffIndex, long measure) const {
    CKvStaff* staff = doc_->mainSystem()->GetStaff(static_cast<short>(staffIndex));
    if (!staff) return measure;
    const auto holdsTwoBarRepeat = [&](long m) {
        CKvMeas* meas = staff->GetMeas(m);
        if (!meas) return false;
        for (short i = 0; i < meas->GetMsgNum(); ++i)
            if (const CKvMsg* s = meas->GetMsg(i); s && s->m_nKind == MsgKind::MeasRepeat && s->m_wType == 3) return true;
        return false;
    };
    // Goes back two measures at a time while the measure before holds the sign. With signs in
    // measures 3 and 5, measure 6 leads to 4 and then to 2. The bound of 1 in the loop keeps the
    // number from going below 0.
    long source = measure;
    while (source > 1 && holdsTwoBarRepeat(source - 1)) source -= 2;
    return source;
}

// Rolled chords never reach past a measure, so their state is cleared each time. Dynamics and
// hairpins are left alone even on a jump.
void ScoreSequencer::expressionMeasureBegins(bool jump, bool first) {
    arpOffset_ = 0;
    for (StaffRun& run : staves_) {
        run.arpeggio = false;
        run.arpStart = -1;
        // A jump leaves trills, articulations and octave lines behind; the first entry keeps what the walk
        // carried over.
        if (jump && !first) {
            run.trillEndMeas = -1;
            run.artX = -1;
            run.artVelocity = 0;
            run.artPercent = 100;
            run.octaveShift = 0;
            run.octaveEndMeas = -1;
        }
    }
}

// Ends what reaches its last measure here. beforeStaffSymbol and octaveShiftFor notice an end only
// when another symbol or note comes, and there may be none after it.
void ScoreSequencer::expressionMeasureEnds(long measure) {
    for (StaffRun& run : staves_) {
        if (run.hairpin && measure >= run.hairpinEndMeas) run.hairpin = false;
        if (run.octaveShift != 0 && measure >= run.octaveEndMeas) run.octaveShift = 0;
    }
}

}  // namespace partivona::playback
