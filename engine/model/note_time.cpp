/*
 * Works out how long symbols last, when they start, and where a symbol goes in a measure, chord or
 * beam group. Durations come from note value, dots and tuplet ratio; start times are running sums
 * of durations along a voice, or are taken from x, as for grace notes and MIDI events. Functions
 * that need playing order get it from playingOrder, which rebuilds the measure's shared list, so
 * calling one disturbs an iteration in progress on that measure. The MIDI read switch in the
 * engine context steers how updateStartTime treats the original start times.
 */
#include "engine/model/note_time.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "engine/model/engine_context.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page_links.h"
#include "engine/model/kv_system.h"
#include "engine/model/note_iterator.h"
#include "platform/core/rounding.h"

namespace quorbel {
namespace {

constexpr short kNoStartTime = 32767;
constexpr int kTimedVoices = 7;        // the all-voices pass covers voices 1 to 7
constexpr int kFineGridValue = 5;      // values above a sixteenth start on a 1-tick grid
constexpr int kCoarseGrid = 30;        // ticks
constexpr int kNearestLimit = 256;     // a candidate must lie nearer than this (measure x units)
// Running sums of exact tuplet durations are rounded up; a sum that is whole up to floating-point noise
// (seven septuplet sixteenths make 240 - 1e-14) must not round up to the next tick.
constexpr double kSumTolerance = 1e-7;

bool isGrace(const CKvMsg& msg) { return (msg.m_wFlags & MsgFlag::Grace) != 0; }

bool isMidiEvent(std::uint8_t kind) { return kind == MsgKind::MidiEvent || kind == MsgKind::MidiShort; }

std::uint32_t quarterOf(const CKvMsg& msg) {
    return msg.m_pSystem ? msg.m_pSystem->m_nTimeBase : kDefaultQuarter;
}

// The measure a symbol stands in, through chords and beam groups.
CKvMeas* measureOf(const CKvMsg& msg) {
    const CKvObject* at = msg.m_pParent;
    for (int depth = 0; at && depth < 4; ++depth) {
        if (auto* meas = dynamic_cast<CKvMeas*>(const_cast<CKvObject*>(at))) return meas;
        at = at->m_pParent;
    }
    return nullptr;
}

int docLineSpaceOf(const CKvObject& object) {
    return object.m_pSystem ? pageDocLineSpace(object.m_pSystem->m_pDoc) : 0;
}

template <typename Fn>
void forEachChild(CKvObject& parent, Fn fn) {
    for (short i = 0; i < parent.GetMsgNum(); ++i) {
        CKvMsg* child = parent.GetMsg(i);
        if (!child) {
            --i;
            continue;
        }
        fn(*child);
    }
}

// The listed symbols of a fresh walk (chords whole, beam members one by one, sorted).
std::vector<CKvMsg*> playingOrder(CKvMeas& meas) {
    // More than a read: with containers off, the walk removes nested and empty beam groups and
    // refreshes membership flags. Beam groups are not listed themselves, so callers time their
    // members one by one.
    resetIteration(meas, 1, 1, 0, 0);
    std::vector<CKvMsg*> out;
    out.reserve(meas.m_arrIter.size());
    for (short i = 0; CKvMsg* msg = nextIterated(meas, i);) out.push_back(msg);
    return out;
}

// Halves are cut to whole ticks. With a quarter of 240, code 3 gives 240, one dot makes it 360 and
// two dots 240 + 120 + 60 = 420; another dot count adds nothing.
int dottedDuration(const CKvMsg& msg) {
    int d = baseDuration(msg.m_wType, quarterOf(msg));
    const int half = d / 2;
    if (msg.m_byDots == 1) d += half;
    else if (msg.m_byDots == 2) d += half + half / 2;
    return d;
}

}  // namespace

void setMidiFileRead(bool on) { engineContext().midiFileRead = on; }
bool midiFileRead() { return engineContext().midiFileRead; }

int baseDuration(int code, std::uint32_t quarter) {
    if (code < 0 || code > 8) return 0;
    // Widened to 64 bits so that the product cannot overflow before the shift. With a quarter of
    // 240, code 5 gives 8 * 240 >> 5 = 60, and code 8 gives 240 >> 5 = 7, half a tick being cut.
    return platform::wrap16((static_cast<std::int64_t>(256 >> code) * quarter) >> 5);
}

double playTimeDouble(CKvMsg& msg) {
    if (msg.isNoteRestChord()) {
        if (isGrace(msg)) return 0.0;
        const double d = dottedDuration(msg);
        const std::uint8_t n = msg.tupletCount();
        const std::uint8_t m = msg.tupletSpan();
        // With n = 3 and m = 2 an eighth of 120 ticks lasts 80; with n = 7 and m = 4 a sixteenth
        // of 60 lasts 34.2857, a fraction the sum in updateStartTime needs. A zero in either
        // leaves the plain duration.
        return n != 0 && m != 0 ? d * m / n : d;
    }
    if (msg.m_nKind == MsgKind::Beam) {
        double sum = 0.0;
        forEachChild(msg, [&sum](CKvMsg& member) { sum += playTimeDouble(member); });
        msg.m_wPlayTime = platform::wrapU16(static_cast<std::int64_t>(sum));
        return sum;
    }
    return 0.0;
}

short startTimeOf(CKvMsg& msg) {
    if (msg.isNoteRestChord()) return msg.m_wStartTime;
    if (msg.m_nKind != MsgKind::Beam) return kNoStartTime;
    short best = kNoStartTime;
    forEachChild(msg, [&best](CKvMsg& member) {
        const short start = startTimeOf(member);
        if (start >= 0 && start < best) best = start;
    });
    return best;
}

// While midiRead is on, m_wOrgStartTime is kept, except for a note, rest or MIDI event with adjust
// set. Kinds without a branch here are left alone.
void setStartTime(CKvMsg& msg, short time, bool midiRead, bool adjust) {
    const std::uint8_t kind = msg.m_nKind;
    if (kind == MsgKind::Note || kind == MsgKind::Rest || isMidiEvent(kind)) {
        if (midiRead && !adjust) {
            msg.m_wStartTime = time;
            return;
        }
        NoteHead head;
        if (midiRead && kind == MsgKind::Note && msg.GetNoteHead(head)) {
            // Must come before m_wOrgStartTime is overwritten, since it stores how far the
            // original lies from the new start: an original of 250 moved to 240 stores 10. An
            // earlier original gives a negative difference, kept in unsigned form.
            head.offset = static_cast<std::uint32_t>(static_cast<std::int32_t>(msg.m_wOrgStartTime) - time);
            msg.SetNoteHead(head);
        }
        msg.m_wStartTime = time;
        msg.m_wOrgStartTime = time;
        return;
    }
    if (kind == MsgKind::Chord) {
        msg.m_wStartTime = time;
        if (!midiRead) msg.m_wOrgStartTime = time;
        forEachChild(msg, [&](CKvMsg& member) { setStartTime(member, time, midiRead, false); });
        return;
    }
    if (kind == MsgKind::Beam) {
        msg.m_wStartTime = time;
        if (!midiRead) msg.m_wOrgStartTime = time;
        // Members follow one another: from 480, members of 120, 0 and 120 ticks start at 480, 600
        // and 600. The sum uses GetPlayTime, so the durations must be up to date.
        int running = time;
        forEachChild(msg, [&](CKvMsg& member) {
            if (!member.isNoteRestChord()) return;
            setStartTime(member, platform::wrap16(running), midiRead, adjust);
            running += member.GetPlayTime();  // grace members answer 0
        });
    }
}

void setStartTimeByX(CKvMsg& msg) {
    const CKvMeas* meas = measureOf(msg);
    if (!meas) return;
    const int whole = meas->m_nWholeCount;
    if (msg.m_nKind == MsgKind::Note || msg.m_nKind == MsgKind::Rest) {
        const int grid = msg.m_wType > kFineGridValue ? 1 : kCoarseGrid;
        // MulDiv rounds to the nearest step. In a measure of 960 ticks the coarse grid has 32
        // steps; a quarter note about a third of the way along comes to 10.7, rounded to 11, and
        // starts at 330. The clamp keeps the start within the measure when x lies outside it.
        const int start = std::clamp(MulDiv(whole / grid, msg.m_nX, kMeasXUnits) * grid, 0, std::max(whole, 0));
        msg.m_wStartTime = platform::wrap16(start);
        msg.m_wOrgStartTime = platform::wrap16(start);
    } else if (msg.m_nKind == MsgKind::Chord) {
        const int start = std::clamp(MulDiv(whole, msg.m_nX, kMeasXUnits), 0, std::max(whole, 0));
        msg.m_wStartTime = platform::wrap16(start);
        msg.m_wOrgStartTime = platform::wrap16(start);
        forEachChild(msg, [](CKvMsg& member) { setStartTimeByX(member); });
    }
}

short sortedMemberIndex(CKvMsg& container, const CKvMsg& member) {
    if (member.m_nKind == MsgKind::Mark) return container.GetMsgNum();
    short at = -1;
    short i = 0;
    bool duplicate = false;
    forEachChild(container, [&](CKvMsg& other) {
        if (member.m_nKind == MsgKind::Note && other.m_nKind == MsgKind::Note && other.m_nX == member.m_nX &&
            other.m_nY == member.m_nY)
            duplicate = true;
        // At equal x the larger y comes first: among members at y 10, 6 and 2, a new one at y 8
        // gets index 1. The scan goes on after the place is found, because a duplicate note may
        // stand further along.
        if (at < 0 && (other.m_nX > member.m_nX || (other.m_nX == member.m_nX && other.m_nY < member.m_nY)))
            at = i;
        ++i;
    });
    if (duplicate) return -1;
    return at < 0 ? container.GetMsgNum() : at;
}

int addMember(CKvMsg& container, CKvMsg* member, std::uint8_t bOwner, int bParentIsThis) {
    if (!member) return -1;
    const short at = sortedMemberIndex(container, *member);
    // A duplicate is neither inserted nor flagged, so the caller still has the member to deal
    // with.
    if (at < 0) return -1;
    const int placed = container.InsertMsg(at, member, bOwner, bParentIsThis);
    // The member flags a measure walk would set, set at once: left to a later read-only walk, they would
    // change a measure outside the undo step that made the group.
    if (placed >= 0 && container.m_nKind == MsgKind::Chord && member->m_nKind == MsgKind::Note)
        member->m_wFlags |= MsgFlag::InChord;
    else if (placed >= 0 && container.m_nKind == MsgKind::Beam)
        member->m_wFlags |= MsgFlag::InBeam;
    return placed;
}

void beamXsort(CKvMsg& beam, int /*flag*/) {
    if (beam.m_nKind != MsgKind::Beam || beam.GetMsgNum() == 0 || !beam.m_pSystem) return;
    CKvSystem& system = *beam.m_pSystem;
    auto& handles = beam.m_arrHandle;
    // Stale handles go first because the comparator and the end positions below use the looked-up
    // symbol without a null check.
    std::erase_if(handles, [&](const tagKvHANDLE& h) { return system.GetMsgFromMap(h.id) == nullptr; });
    if (handles.empty()) return;
    // By x, every member alike: rests are ordered against notes too (a strict weak order).
    std::stable_sort(handles.begin(), handles.end(), [&](const tagKvHANDLE& a, const tagKvHANDLE& b) {
        return system.GetMsgFromMap(a.id)->m_nX < system.GetMsgFromMap(b.id)->m_nX;
    });
    beam.m_nX = system.GetMsgFromMap(handles.front().id)->m_nX;
    beam.m_nX2 = system.GetMsgFromMap(handles.back().id)->m_nX;
    // The new order of members changes the running sums of the voice. A group that does not stand
    // directly in a measure leaves start times alone.
    if (CKvMeas* meas = dynamic_cast<CKvMeas*>(beam.m_pParent)) updateStartTime(*meas, beam.m_nVoice, false);
}

void upDownPos(CKvMsg& msg, short* top, short* bottom) {
    short t = msg.m_nY;
    short b = msg.m_nY;
    if (msg.m_nKind == MsgKind::Beam) {
        bool any = false;
        forEachChild(msg, [&](CKvMsg& member) {
            short mt = 0;
            short mb = 0;
            upDownPos(member, &mt, &mb);
            // The first member replaces the group's own y, which would otherwise widen the extent;
            // an empty group keeps its own y.
            t = any ? std::min(t, mt) : mt;
            b = any ? std::max(b, mb) : mb;
            any = true;
        });
    } else if (msg.m_nKind == MsgKind::Chord && msg.GetMsgNum() >= 2) {
        CKvMsg* first = nullptr;
        CKvMsg* last = nullptr;
        forEachChild(msg, [&](CKvMsg& member) {
            if (!first) first = &member;
            last = &member;
        });
        if (first && last) {
            // Relies on larger y standing first, the order sortedMemberIndex gives notes at equal
            // x: with y 10 and then 4, the top is 4 and the bottom 10.
            t = last->m_nY;
            b = first->m_nY;
        }
    }
    if (top) *top = t;
    if (bottom) *bottom = b;
}

short hitAlongX(CKvMsg& msg, short x, std::uint8_t voice) {
    if (msg.m_nVoice != voice || msg.m_nKind == 0 || msg.m_nKind > MsgKind::Chord) return -1;
    const int reach = msg.ConvertYbyZoom(platform::wrap16(docLineSpaceOf(msg)));
    const int at = msg.m_nX;
    if (msg.isNoteRestChord()) {
        if (engineContext().bEncConverting) return x == at ? msg.m_nKind : -1;
        const CKvMeas* meas = measureOf(msg);
        const int whole = meas ? meas->m_nWholeCount : 0;
        // The duration as a width: 240 ticks in a measure of 960 take a quarter of the x units.
        const int share = whole > 0 ? msg.GetPlayTime() * kMeasXUnits / whole : 0;
        if (share <= reach) {
            const int least = CKvCtrlTool::m_fIsAutoPos ? 1 : 2;
            const int h = std::max(share / 2, least);
            // The right edge is left out so that symbols one share apart do not claim the same x:
            // h = 4 covers at - 4 to at + 3. The least h gives a grace note, whose share is 0,
            // some width to hit.
            return x >= at - h && x < at + h ? msg.m_nKind : -1;
        }
        return x >= at - reach && x <= at + reach ? msg.m_nKind : -1;
    }
    if (msg.m_nKind == MsgKind::Beam) return x >= at - reach / 2 && x <= msg.m_nX2 + reach ? msg.m_nKind : -1;
    return -1;
}

std::uint32_t pakTime(const CKvMeas& meas, std::uint32_t unit, std::uint32_t count) {
    const std::uint32_t quarter = meas.m_pSystem ? meas.m_pSystem->m_nTimeBase : kDefaultQuarter;
    return unit == 0 ? 0 : count * quarter * 4 / unit;
}

short stringToI(std::string& text) {
    // Skipping plus signs gets past the one left by the previous call: "3+2+2" gives 3 and leaves
    // "+2+2", then 2 and "+2", then 2 and nothing. Each call shortens a non-empty text, which is
    // what ends the loop in stringValue.
    const std::size_t begin = text.find_first_not_of(" +");
    if (begin == std::string::npos) {
        text.clear();
        return 0;
    }
    const std::size_t plus = text.find('+', begin);
    const std::string part = text.substr(begin, plus == std::string::npos ? std::string::npos : plus - begin);
    text = plus == std::string::npos ? std::string() : text.substr(plus);
    return platform::wrap16(std::atoi(part.c_str()));
}

short stringValue(std::string& text) {
    int sum = 0;
    while (!text.empty()) sum += stringToI(text);
    return platform::wrap16(sum);
}

void updatePlayTime(CKvMeas& meas, std::uint8_t voice) {
    forEachChild(meas, [voice](CKvMsg& child) {
        if (voice == 0 || child.m_nVoice == voice) child.CalcPlayTime();
    });
}

void updateStartTime(CKvMeas& meas, std::uint8_t voice, bool adjust) {
    const std::vector<CKvMsg*> listed = playingOrder(meas);
    const bool midiRead = midiFileRead();
    const int firstVoice = voice ? voice : 1;
    const int lastVoice = voice ? voice : kTimedVoices;
    for (int v = firstVoice; v <= lastVoice; ++v) {
        double sum = 0.0;
        for (CKvMsg* msg : listed) {
            if (!msg->isNoteRestChord()) continue;
            // Stands before the voice test, so durations in other voices are refreshed even when
            // one voice is asked for.
            msg->CalcPlayTime();
            if (msg->m_nVoice != v) continue;
            if (isGrace(*msg)) {
                setStartTimeByX(*msg);
                continue;
            }
            // Rounding the exact sum keeps tuplet fractions from piling up: seven members of
            // 34.2857 ticks start at 0, 35, 69, 103, 138, 172 and 206, and the next symbol at 240.
            setStartTime(*msg, platform::wrap16(static_cast<std::int64_t>(std::ceil(sum - kSumTolerance))), midiRead,
                         false);
            sum += playTimeDouble(*msg);
        }
    }
    for (CKvMsg* msg : listed) {
        if (isMidiEvent(msg->m_nKind))
            setStartTime(*msg, platform::wrap16(MulDiv(meas.m_nWholeCount, msg->m_nX, kMeasXUnits)), midiRead, adjust);
    }
    meas.UpdateTremolo();
}

// Unlike in updateStartTime, voice 0 does not stand for the whole range, the MIDI read switch is
// ignored, so original start times are overwritten, and grace notes take the running sum instead
// of their x.
void updateStartTimeOnMove(CKvMeas& meas, std::uint8_t voice) {
    int running = 0;
    for (CKvMsg* msg : playingOrder(meas)) {
        if (!msg->isNoteRestChord() || msg->m_nVoice != voice) continue;
        msg->CalcPlayTime();
        setStartTime(*msg, platform::wrap16(running), false, false);
        running += msg->GetPlayTime();
    }
    meas.UpdateTremolo();
}

short startTimeForNew(CKvMeas& meas, CKvMsg& newSymbol) {
    if (meas.GetMsgNum() == 0) return 0;
    if (isGrace(newSymbol)) return -1;
    // Aims slightly to the right of the symbol: x 128 gives 128 + (768 >> 8) = 131.
    const int target = newSymbol.m_nX + ((newSymbol.m_nX * 6) >> 8);
    const int reach = newSymbol.ConvertYbyZoom(platform::wrap16(docLineSpaceOf(meas)));
    std::vector<CKvMsg*> candidates;
    for (CKvMsg* msg : playingOrder(meas))
        if (msg->isNoteRestChord() && msg->m_nVoice == newSymbol.m_nVoice && !isGrace(*msg)) candidates.push_back(msg);
    const CKvMsg* nearest = nullptr;
    int nearestDistance = kNearestLimit;
    for (const CKvMsg* msg : candidates) {
        const int distance = std::abs(msg->m_nX - target);
        if (distance <= reach && distance < nearestDistance) {
            nearest = msg;
            nearestDistance = distance;
        }
    }
    if (nearest) return nearest->m_wStartTime;
    CKvMsg* left = nullptr;
    CKvMsg* right = nullptr;
    // With no candidate in reach, the symbol falls between its neighbours: starts of 240 and 480
    // give 360. With none on the right it starts where the left one ends, and with none on the
    // left there is no answer.
    for (CKvMsg* msg : candidates) {
        if (msg->m_nX < target) left = msg;
        else if (msg->m_nX > target && !right) right = msg;
    }
    if (!left) return -1;
    if (!right) return platform::wrap16(left->m_wStartTime + left->GetPlayTime());
    return platform::wrap16((left->m_wStartTime + right->m_wStartTime) / 2);
}

int addToMeasure(CKvMeas& meas, CKvMsg* msg, std::uint8_t bOwner) {
    if (!msg) return 0;
    constexpr std::uint16_t kRepeatSignType = 3;
    if (msg->m_nKind == MsgKind::MeasRepeat && msg->m_wType == kRepeatSignType) meas.m_bRepeatSign = 1;
    bool blocked = false;
    bool decided = false;
    // The first timed child or multi-measure rest settles the question, so a multi-measure rest
    // behind a note does not block.
    forEachChild(meas, [&](CKvMsg& child) {
        if (decided) return;
        const std::uint8_t kind = child.m_nKind;
        if (kind == MsgKind::MultiMeasRest) {
            blocked = true;
            decided = true;
        } else if (child.isNoteRestChord() || kind == MsgKind::Beam) {
            decided = true;
        }
    });
    if (blocked) return 0;
    // updateStartTime and unfilledTime count voices from 1; a symbol left at voice 0 would get no
    // running start time and be missing from the totals.
    if (msg->m_nVoice == 0) msg->m_nVoice = 1;
    meas.CKvObject::AddMsg(msg, bOwner, 1);
    return 1;
}

short measSortedIndex(CKvMeas& meas, const CKvMsg& msg) {
    short i = 0;
    short found = -1;
    forEachChild(meas, [&](CKvMsg& child) {
        // Equal x counts as found, so among children at x 10, 30, 30 and 50 a symbol at 30 gets
        // index 1, and one at 60 gets 4, the child count.
        if (found < 0 && child.m_nX >= msg.m_nX) found = i;
        ++i;
    });
    return found < 0 ? meas.GetMsgNum() : found;
}

short leftNoteIndex(CKvMeas& meas, short index, const CKvMsg& msg) {
    // Searches downwards from index - 1 within msg's voice, with index capped at the child count.
    // A rest of that voice ends the search; a match is a note, chord or beam group that sorts
    // after msg, by larger x or by smaller y at the same x.
    for (short i = static_cast<short>(std::min<int>(index, meas.GetMsgNum()) - 1); i >= 0; --i) {
        const CKvMsg* child = meas.GetMsg(i);
        if (!child || child->m_nVoice != msg.m_nVoice) continue;
        if (child->m_nKind == MsgKind::Rest) return -1;
        const bool timed =
            child->m_nKind == MsgKind::Note || child->m_nKind == MsgKind::Beam || child->m_nKind == MsgKind::Chord;
        if (timed && (child->m_nX > msg.m_nX || (child->m_nX == msg.m_nX && child->m_nY < msg.m_nY))) return i;
    }
    return -1;
}

void setFlagToNotes(CKvMeas& meas, short x, std::uint8_t voice, std::uint16_t bits) {
    for (CKvMsg* msg : playingOrder(meas)) {
        if (msg->m_nKind == MsgKind::Note && (voice == 0 || msg->m_nVoice == voice) && msg->m_nX == x)
            msg->m_wFlags |= bits;
    }
}

long unfilledTime(CKvMeas& meas, std::uint8_t voice, bool check) {
    if (check && !meas.IsPeakupMeas()) return 0;
    std::array<long, kVoiceCount + 1> totals{};
    for (CKvMsg* msg : playingOrder(meas)) {
        if (!msg->isNoteRestChord() || msg->m_nVoice < 1 || msg->m_nVoice > kVoiceCount) continue;
        msg->CalcPlayTime();
        totals[msg->m_nVoice] += msg->GetPlayTime();
    }
    if (voice >= 1 && voice <= kVoiceCount) return meas.m_nWholeCount - totals[voice];
    // Slot 0 holds no voice and is skipped. In a 960-tick measure with 720 ticks in voice 1 and
    // 480 in voice 2, voice 0 answers 240 and voice 2 answers 480; an overfull voice gives a
    // negative number.
    return meas.m_nWholeCount - *std::max_element(totals.begin() + 1, totals.end());
}

}  // namespace quorbel
