// The play order: one walk over the measures in performance order before the measure loop, with repeats,
// endings, jump marks and multi-measure rests, and the state in force before the start measure carried
// into it.
//
// Decisions, the measure fields the walk reads (the model has no repeat or pass bytes): a repeat starts at
// a measure whose left bar line is the repeat bar (type 2) and ends at one whose right bar line is; an
// ending starts where the ending place is First or Single; its mask is the ending number byte, a bitmask
// of passes ("1. 3." is 5), so a ninth pass matches no ending. Pass counters and play flags live in the
// walk's own arrays. A jump mark keeps its type (1..10) in its link word.
//
// Before the start measure the walk runs in absolute ticks counted from the start measure (negative
// before it), so hairpins and tempo ramps carried over need no moving back.
#include <algorithm>
#include <limits>

#include "app/playback/score_sequencer.h"
#include "app/playback/sequencer_events.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"

namespace partivona::playback {

namespace {

constexpr std::uint8_t kRepeatBar = 2;          // left bar: a repeat starts; right bar: a repeat ends
constexpr int kMaxPasses = 9;                    // pass masks 1, 2, 4 ... 256
constexpr long kEntriesPerMeasure = 20;          // an endless structure stops at 20 x the measure count
constexpr long kMaxEntries = std::numeric_limits<std::int16_t>::max();  // measure ids are 16-bit in the control
constexpr int kLeftHalf = 128;                   // x below: the left half of the measure

// Jump mark types.
enum Jump : std::uint32_t {
    ToStartFor8 = 1,
    ToSignFor8 = 2,
    ToStartFor5 = 3,
    ToSignFor5 = 4,
    End = 5,
    ToStartFor8b = 6,
    ToSignWithdraw = 7,
    Coda8 = 8,
    Coda9 = 9,
    Sign = 10,
};

unsigned passMask(int pass) { return pass >= 0 && pass < kMaxPasses ? 1u << pass : 0u; }

bool startsEnding(const CKvMeas& m) {
    return m.m_byEndingPart == EndingPart::First || m.m_byEndingPart == EndingPart::Single;
}

// The direct symbols of a measure in their order.
std::vector<CKvMsg*> symbolsOf(CKvMeas& meas) {
    std::vector<CKvMsg*> out;
    for (short i = 0; i < meas.GetMsgNum(); ++i) {
        CKvMsg* m = meas.GetMsg(i);
        if (!m) {
            --i;
            continue;
        }
        out.push_back(m);
    }
    return out;
}

}  // namespace

void ScoreSequencer::buildPlayOrder(long start, long count, std::int32_t& tempoBefore) {
    playOrder_.clear();
    tempoBefore = -1;
    CKvSystem* system = doc_->mainSystem();
    if (count <= 0) return;
    const int staffCount = system->GetStaffNum();
    const auto at = [](long j) { return static_cast<std::size_t>(j); };
    std::vector<int> passCounter(at(count), 0);
    std::vector<int> restCounter(at(count), 0);
    std::vector<std::uint8_t> playFlag(at(count), 1);
    // Absolute start of each measure, counted from the start measure.
    std::vector<std::int64_t> absStart(at(count) + 1, 0);
    for (long j = 0; j < count; ++j) absStart[at(j) + 1] = absStart[at(j)] + columns_[at(j)];
    const std::int64_t origin = absStart[at(start)];

    const auto resetFrom = [&](long from) {
        for (long k = std::max(0L, from); k < count; ++k) {
            passCounter[at(k)] = 0;
            restCounter[at(k)] = 0;
            playFlag[at(k)] = 1;
        }
    };
    const auto meas = [&](long j) { return system->GetMeas(0, static_cast<short>(j)); };
    const auto isRepeatStart = [&](long j) { return meas(j) && meas(j)->m_byLeftBar == kRepeatBar; };
    const auto isRepeatEnd = [&](long j) { return meas(j) && meas(j)->m_byRightBar == kRepeatBar; };

    const CKvMeas* startMeas = meas(start);
    const bool startHasTempo = startMeas && startMeas->m_nTempo >= 0;
    int pass = 0, pass2 = 0;
    unsigned endingMask = 0;
    long repeatStart = 0;
    long signTarget = -1;
    int jumps = 0;
    bool afterJump = false;
    bool codaDone = false;
    std::uint32_t sought = Coda8;
    bool collecting = false;
    bool repeatEndPassed = false;  // since the last repeat start or ending
    long entry = 1;
    const long cap = std::min(kEntriesPerMeasure * count, kMaxEntries);

    long j = 0;
    bool returned = false;  // the previous measure sent the walk back to its repeat start
    while (j >= 0 && j < count) {
        CKvMeas* m = meas(j);
        if (!m) break;
        // A repeat start inside an ending is played again when its own repeat returns to it.
        const bool firstVisit = playFlag[at(j)] == 1 && !(returned && j == repeatStart && isRepeatStart(j));
        // 1. Before the start measure, a start measure without a tempo of its own plays at the tempo in force.
        if (j < start && !options_.tempoFromMetronome && !startHasTempo && m->m_nTempo >= 0)
            tempoBefore = kMicrosPerMinute / (m->m_nTempo == 0 ? kRepairedBpm : m->m_nTempo);
        // 2. Endings.
        if (firstVisit && startsEnding(*m)) {
            const unsigned d = m->m_byEndingNo;
            if ((d & passMask(pass)) || (d & passMask(pass2)) || j == signTarget) {
                ++pass;
                ++pass2;
                endingMask = d;
                repeatEndPassed = false;
            } else {
                long found = -1, plain = -1;
                bool repeatEndBetween = false;
                for (long k = repeatStart; k < j; ++k) repeatEndBetween = repeatEndBetween || isRepeatEnd(k);
                for (long k = j + 1; k < count; ++k) {
                    const CKvMeas* mk = meas(k);
                    if (!mk) break;
                    if (!startsEnding(*mk)) {
                        if (plain < 0) plain = k;
                        repeatEndBetween = repeatEndBetween || isRepeatEnd(k);
                        continue;
                    }
                    if ((mk->m_byEndingNo & passMask(pass)) || (mk->m_byEndingNo & passMask(pass2))) {
                        found = k;
                        break;
                    }
                    repeatEndBetween = repeatEndBetween || isRepeatEnd(k);
                }
                if (found >= 0) {
                    j = found;
                    endingMask = meas(j)->m_byEndingNo;
                    if (repeatEndBetween) {
                        pass = 0;
                        pass2 = 0;
                    } else {
                        ++pass;
                        ++pass2;
                    }
                    repeatEndPassed = false;
                } else if (plain >= 0) {
                    j = plain;
                } else {
                    break;
                }
                m = meas(j);
            }
        }
        // 3. Collecting.
        if (!collecting && j >= start) collecting = true;
        if (collecting) {
            playOrder_.push_back(static_cast<std::int32_t>(j));
            control_->SetNextPlayMeasID(0, static_cast<L>(entry));
            ++entry;
            if (entry > cap) break;
        }
        const bool visitFlag = playFlag[at(j)] == 1;
        // 4. Repeat start.
        if (visitFlag && isRepeatStart(j)) {
            if (passCounter[at(j)] == 0) pass = 0;
            if (!isRepeatEnd(j)) ++passCounter[at(j)];
            repeatStart = j;
            endingMask = 0;
            repeatEndPassed = false;
        }
        // 5.
        long next = j + 1;
        bool redirected = false;
        // The multi-measure rest of this measure (kind 44 on the first staff that has one).
        int restCount = 0;
        for (int s = 0; s < staffCount && restCount == 0; ++s)
            if (CKvMeas* ms = system->GetMeas(static_cast<short>(s), static_cast<short>(j)))
                for (CKvMsg* sym : symbolsOf(*ms))
                    if (sym->m_nKind == MsgKind::MultiMeasRest) {
                        restCount = sym->m_wValue;
                        break;
                    }
        const bool restRepeats = restCount > 1 && restCounter[at(j)] + 1 < restCount;

        // 6. Repeat end.
        const auto repeatEnd = [&] {
            if (restRepeats || !isRepeatEnd(j)) return;
            if (endingMask != 0) {
                if (endingMask & passMask(pass)) {
                    next = repeatStart;
                    redirected = true;
                }
                return;
            }
            int passes = 1;
            if (j + 1 < count && meas(j + 1) && startsEnding(*meas(j + 1)) &&
                meas(j + 1)->m_byEndingNo >= passMask(passCounter[at(j)]) && passMask(passCounter[at(j)]) != 0)
                passes = passCounter[at(j)] + 1;
            if (passCounter[at(j)] < passes) {
                ++passCounter[at(j)];
                next = repeatStart;
                redirected = true;
            } else {
                repeatEndPassed = true;
            }
        };
        // 7. Jump marks, in staff order then symbol order.
        bool jumped = false;
        bool ended = false;
        const auto jumpMarks = [&](bool returnsAllowed) {
            for (int s = 0; s < staffCount && !jumped && !ended; ++s) {
                CKvMeas* ms = system->GetMeas(static_cast<short>(s), static_cast<short>(j));
                if (!ms) continue;
                for (CKvMsg* sym : symbolsOf(*ms)) {
                    if (sym->m_nKind != MsgKind::CodaSegno) continue;
                    const std::uint32_t type = sym->m_dwLinkID;
                    const auto jumpBack = [&](long target, std::uint32_t seek) {
                        next = target;
                        resetFrom(target);
                        sought = seek;
                        ++jumps;
                        afterJump = true;
                        jumped = true;
                        pass = 0;
                        pass2 = 0;
                        endingMask = 0;
                        repeatStart = target;
                    };
                    const long toSign = signTarget >= 0 ? signTarget : 0;
                    switch (type) {
                    case ToStartFor8:
                    case ToStartFor8b:
                        if (jumps == 0 && returnsAllowed) jumpBack(0, Coda8);
                        break;
                    case ToSignFor8:
                        if (jumps == 0 && returnsAllowed) jumpBack(toSign, Coda8);
                        break;
                    case ToStartFor5:
                        if (jumps == 0 && returnsAllowed) jumpBack(0, End);
                        break;
                    case ToSignFor5:
                        if (jumps == 0 && returnsAllowed) jumpBack(toSign, End);
                        break;
                    case ToSignWithdraw:
                        if (jumps == 0 && returnsAllowed) {
                            jumpBack(toSign, Coda8);
                            if (sym->m_nX < kLeftHalf && !playOrder_.empty() && toSign > 0 && collecting) {
                                playOrder_.pop_back();
                                --entry;
                                control_->SetNextPlayMeasID(-1, static_cast<L>(toSign));
                            }
                        }
                        break;
                    case End:
                        if (afterJump) ended = true;
                        break;
                    case Coda8:
                    case Coda9:
                        if ((afterJump || (signTarget < 0 && repeatEndPassed)) && !codaDone) {
                            for (long k = j + 1; k < count && !codaDone; ++k)
                                for (int s2 = 0; s2 < staffCount && !codaDone; ++s2)
                                    if (CKvMeas* mk = system->GetMeas(static_cast<short>(s2), static_cast<short>(k)))
                                        for (CKvMsg* c : symbolsOf(*mk))
                                            if (c->m_nKind == MsgKind::CodaSegno && c->m_dwLinkID == sought) {
                                                next = c->m_nX < kLeftHalf ? k : k + 1;
                                                codaDone = true;
                                                jumped = true;
                                                break;
                                            }
                        }
                        break;
                    case Sign:
                        signTarget = sym->m_nX <= kLeftHalf ? j : j + 1;
                        break;
                    default:
                        break;
                    }
                    if (jumped || ended) break;
                }
            }
        };
        if (afterJump) {
            jumpMarks(true);
            if (!jumped && !ended) repeatEnd();
        } else {
            repeatEnd();
            jumpMarks(!redirected);
        }
        if (ended) break;
        // The multi-measure rest plays its measure count times in a row.
        if (restCount > 1 && !jumped) {
            if (restRepeats) {
                ++restCounter[at(j)];
                playFlag[at(j)] = 0;
                next = j;
            } else {
                restCounter[at(j)] = 0;
                playFlag[at(j)] = 1;
            }
        }
        // Before the start measure: the state in force.
        if (!collecting) carryMeasure(j, absStart[at(j)] - origin);
        // 9. A repeat end inside an ending whose mask covers the pass just played.
        if (!redirected && !jumped && !restRepeats && isRepeatEnd(j) && endingMask != 0 && pass > 0 &&
            endingMask >= passMask(pass - 1)) {
            next = repeatStart;
            redirected = true;
            for (long k = j - 1; k > repeatStart; --k)
                if (isRepeatEnd(k)) {
                    next = k + 1;
                    break;
                }
        }
        returned = redirected && !jumped;
        j = next;
    }
    if (tempo_ >= 0 && tempoBefore < 0) tempoBefore = tempo_;
}

void ScoreSequencer::carryMeasure(long j, std::int64_t absStart) {
    CKvSystem* system = doc_->mainSystem();
    measure_ = j;
    absTime_ = absStart;
    curColumn_ = columns_[static_cast<std::size_t>(j)];
    for (int s = 0; s < system->GetStaffNum(); ++s) {
        CKvStaff* staff = system->GetStaff(static_cast<short>(s));
        CKvMeas* meas = staff ? staff->GetMeas(j) : nullptr;
        if (!meas || meas->m_nWholeCount <= 0) continue;
        curMeasLength_ = meas->m_nWholeCount;
        StaffRun& run = staves_[static_cast<std::size_t>(s)];
        meas->ResetGetNextMsg(0, 1, 1, 0);
        short index = 0;
        while (CKvMsg* msg = meas->GetNextMsg(index)) {
            const std::int32_t time = scale(std::max<std::int32_t>(0, msg->m_wStartTime));
            beforeStaffSymbol(s, *msg, time, true);
            switch (msg->m_nKind) {
            case MsgKind::Note: {
                bool carries = false;
                trackLegato(run, *msg, carries);
                break;
            }
            case MsgKind::Metronome:
            case MsgKind::OctaveLine:
            case MsgKind::Hairpin:
            case MsgKind::Dynamic:
                expressionSymbol(s, *msg, time, true);
                break;
            case MsgKind::MidiShort: {
                // Carried on at measure id 0, time 1, on the channel of the staff's voice byte.
                const auto head = msg->head();
                if (head.empty()) break;
                const int status = head[0] & 0xF0;
                const int d1 = head.size() > 1 ? head[1] & 0x7F : 0;
                const int d2 = head.size() > 2 ? head[2] & 0x7F : 0;
                if (status == 0x90 || (status == 0xB0 && d1 == 7)) break;
                const int c = channelOf(*staff, msg->m_nVoice);
                control_->AddMidiMsg(static_cast<S>(s), 0, 1, static_cast<L>((status | c) | (d1 << 8) | (d2 << 16)), {}, 0);
                break;
            }
            default:
                break;
            }
        }
    }
    expressionMeasureEnds(j);
}

}  // namespace partivona::playback
