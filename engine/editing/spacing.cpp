// Horizontal spacing inside measures: the time columns of a column of measures, natural and proportional
// widths, positions from the columns, proportional positions, grace-note positions and moves of x.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

#include "engine/editing/edit_support.h"
#include "engine/editing/insert_links.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/pitch.h"
#include "engine/model/engine_context.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/note_iterator.h"
#include "engine/model/note_time.h"
#include "engine/model/note_values.h"
#include "platform/core/rounding.h"

namespace {

using platform::wrap16;
using quorbel::SpacingScratch;

constexpr std::array<int, 9> kIdealGap = {90, 90, 64, 32, 16, 8, 4, 4, 4};  // logical units by note kind
constexpr int kShortestKind = 8;
constexpr int kEmptyColumnExtra = 16;  // an empty measure column: (3 spaces + 16) per beat
constexpr int kMinStepSpaces = 3;      // the shortest step gets three spaces
constexpr int kGraceSpaces = 4;        // room of one grace note
constexpr std::int32_t kMaxWidth = std::numeric_limits<std::int16_t>::max();

// The columns live in the engine context, not in the measures. The width computations clear them,
// GetNotePosByStartTime merges one measure after another into them, and SetNotePosByStartTime
// places symbols from what is left there.
SpacingScratch& scratch() { return quorbel::engineContext().spacing; }

int lineSpace(const CKvObject& o) { return quorbel::lineSpaceOf(o); }
int lineSpace(const CKvSystem& system) {
    return system.m_pDoc ? static_cast<std::int16_t>(system.m_pDoc->m_nLineSpace) : 0;
}

bool isNoteRestChord(const CKvMsg& m) { return m.isNoteRestChord(); }

template <typename F>
void forEachMember(CKvMsg& msg, F f) {
    for (short i = 0; i < msg.GetMsgNum(); ++i) {
        CKvMsg* member = msg.GetMsg(i);
        if (!member) {
            --i;
            continue;
        }
        f(*member);
    }
}

std::vector<CKvMsg*> children(CKvObject& o) {
    std::vector<CKvMsg*> out;
    for (short i = 0; i < o.GetMsgNum(); ++i) {
        CKvMsg* m = o.GetMsg(i);
        if (!m) {
            --i;
            continue;
        }
        out.push_back(m);
    }
    return out;
}

// The symbols a note, rest or chord is measured and placed as, in the measure's playing order.
std::vector<CKvMsg*> spacedSymbols(CKvMeas& meas) {
    std::vector<CKvMsg*> out;
    quorbel::resetIteration(meas, 1, 1, 0, 0);
    // Grace notes are left out: they get no column of their own and are placed against their main
    // note.
    for (short i = 0; CKvMsg* m = quorbel::nextIterated(meas, i);)
        if (isNoteRestChord(*m) && !isGrace(*m)) out.push_back(m);
    return out;
}

// At least 1, because lengths and beats serve as divisors below.
int measureLength(const CKvMeas& meas) { return std::max<int>(meas.m_nWholeCount, 1); }
int beatsOf(const CKvMeas& meas) { return std::max<int>(meas.m_nBeats, 1); }

// Cuts a measure into one slot per beat, plus one for time past its end. With length 960, 4 beats
// and a longest length of 1200, the beats are 240 ticks each and a fifth slot runs from 960 to
// 1200.
struct Slots {
    int beats = 1;
    int beatLength = 1;
    int length = 1;
    int longest = 1;  // the column's longest measure length
    int count() const { return beats + (longest > length ? 1 : 0); }
    int start(int k) const { return k < beats ? k * beatLength : length; }
    int end(int k) const { return k < beats ? (k + 1) * beatLength : longest; }
    bool startsIn(const _INFO_BY_TIME& r, int k) const { return r.nStartTime >= start(k) && r.nStartTime < end(k); }
    // An end counts in the slot it closes: with beats of 240, a note from 0 to 480 starts in slot
    // 0 and ends in slot 1, not 2. The sum is taken in 64 bits so that it cannot overflow.
    bool endsIn(const _INFO_BY_TIME& r, int k) const {
        const std::int64_t e = std::int64_t{r.nStartTime} + r.nPlayTime;
        return e > start(k) && e <= end(k);
    }
};

Slots slotsOf(const CKvMeas& meas, int longest) {
    Slots s;
    s.beats = beatsOf(meas);
    s.length = measureLength(meas);
    s.beatLength = std::max(1, s.length / s.beats);
    s.longest = std::max(longest, s.length);
    return s;
}

void raiseWidths(_INFO_BY_TIME& to, const _INFO_BY_TIME& from) {
    to.wLeftWidth = std::max(to.wLeftWidth, from.wLeftWidth);
    to.wRightWidth = std::max(to.wRightWidth, from.wRightWidth);
}

// The ideal gap after a step of `ticks`; steps shorter than a 128th take the 128th's gap.
int idealGap(const CKvSystem& system, int ticks) {
    const int shortest = static_cast<int>(system.m_nTimeBase >> 5);
    // GetNoteKind returns 0 for such short steps, the same as for the longest ones, so without
    // this test a step of 10 at a time base of 480 would get 90 instead of 4.
    if (ticks >= 0 && ticks < shortest) return kIdealGap[kShortestKind];
    return kIdealGap[static_cast<std::size_t>(system.GetNoteKind(ticks))];
}

// The measures a width computation collects: every staff's measure at the index, or the one in the caret
// staff. Null entries for staves that have none.
std::vector<CKvMeas*> columnMeasures(CKvSystem& system, int index, bool allStaves) {
    std::vector<CKvMeas*> out;
    // With all staves the position in the result equals the staff number, nulls included;
    // GetGoodMeasWidthInNatural relies on that to spot the caret staff.
    if (allStaves) {
        for (short s = 0; s < system.GetStaffNum(); ++s) out.push_back(system.GetMeas(s, static_cast<short>(index)));
        return out;
    }
    const CKvDoc* doc = system.m_pDoc;
    const CKvStaff* caretStaff = doc && doc->m_pCurMeas ? doc->m_pCurMeas->staff() : nullptr;
    for (short s = 0; s < system.GetStaffNum(); ++s)
        if (system.GetStaff(s) == caretStaff) out.push_back(system.GetMeas(s, static_cast<short>(index)));
    return out;
}

void collect(CKvMeas& meas) {
    if (meas.GetMsgNum() > 0) meas.GetNotePosByStartTime();
}

}  // namespace

// ---- one symbol ----------------------------------------------------------------------------------------------

int CKvSystem::GetNoteKind(int nDuration) const {
    // Kind 3 starts at one time base, and the limit halves with each kind after it. A value in
    // between goes to the first limit it reaches: at a time base of 480, 360 passes the 240 limit
    // and gives kind 4.
    const auto d = static_cast<std::uint32_t>(nDuration);
    const std::uint32_t q = m_nTimeBase;
    if (d >= 8 * q) return 0;
    if (d >= 4 * q) return 1;
    if (d >= 2 * q) return 2;
    if (d >= q) return 3;
    for (int kind = 4, shift = 1; kind <= kShortestKind; ++kind, ++shift)
        if (d >= (q >> shift)) return kind;
    return 0;
}

void CKvMsg::GetNoteLeftWidth(unsigned short& left, unsigned short& right) {
    left = 0;
    right = 0;
    const int sp = lineSpace(*this);
    switch (m_nKind) {
    case MsgKind::Note: {
        int l = m_byAccidental != 0 ? sp + static_cast<std::int16_t>(m_wLayoutD) : 0;
        // A note of type 4 or more outside a beam takes two and a half spaces instead of one and a
        // half; at a line space of 8 that is 20 instead of 12.
        int r = (m_wType < 4 || (m_wFlags & MsgFlag::InBeam)) ? (3 * sp) / 2 : (5 * sp) / 2;
        const int dots = static_cast<std::int16_t>(m_wLayoutC);
        if (m_byDots != 0 && r > dots) r = dots;
        std::vector<const CKvObject*> chords;
        for (std::uint32_t id : m_arrGrace) {
            const CKvMsg* grace = m_pSystem ? m_pSystem->GetMsgFromMap(id) : nullptr;
            if (!grace || grace->m_nKind != MsgKind::Note) continue;
            // A grace chord takes the room of one grace note. Three ids, two of them in one chord,
            // add twice 4 spaces, which is 64 at a line space of 8.
            if (grace->m_nParentType == ObjType::Symbol && grace->m_pParent &&
                static_cast<const CKvMsg*>(grace->m_pParent)->m_nKind == MsgKind::Chord) {
                if (std::find(chords.begin(), chords.end(), grace->m_pParent) != chords.end()) continue;
                chords.push_back(grace->m_pParent);
            }
            l += kGraceSpaces * sp;
        }
        left = platform::wrapU16(l);
        right = platform::wrapU16(r);
        return;
    }
    case MsgKind::Rest:
        right = platform::wrapU16(sp);
        return;
    case MsgKind::Chord:
        forEachMember(*this, [&](CKvMsg& member) {
            // The flag has to reach the member before it is measured, because the right width
            // depends on it.
            if (m_wFlags & MsgFlag::InBeam) member.m_wFlags |= MsgFlag::InBeam;
            unsigned short l = 0, r = 0;
            member.GetNoteLeftWidth(l, r);
            left = std::max(left, l);
            right = std::max(right, r);
        });
        return;
    default:
        return;
    }
}

namespace {

// A chord takes its first member's x, a beam group its first and last members' x as x and x2.
void takeMemberEnds(CKvMsg& group) {
    const std::vector<CKvMsg*> members = children(group);
    if (members.empty()) return;
    group.m_nX = members.front()->m_nX;
    if (group.m_nKind == MsgKind::Beam) group.m_nX2 = members.back()->m_nX;
}

// A beam group's members put in x order (equal x keep their order), then its ends taken from them.
void sortBeamMembers(CKvMsg& beam) {
    CKvSystem* system = beam.m_pSystem;
    if (!system) return;
    auto& handles = beam.m_arrHandle;
    // The comparison below uses the result of the lookup without a test, so handles whose symbol
    // is gone must be removed first.
    std::erase_if(handles, [&](const tagKvHANDLE& h) { return system->GetMsgFromMap(h.id) == nullptr; });
    std::stable_sort(handles.begin(), handles.end(), [&](const tagKvHANDLE& a, const tagKvHANDLE& b) {
        return system->GetMsgFromMap(a.id)->m_nX < system->GetMsgFromMap(b.id)->m_nX;
    });
    takeMemberEnds(beam);
}

}  // namespace

void CKvMsg::SetNotePos(short x) {
    switch (m_nKind) {
    case MsgKind::Note:
    case MsgKind::Rest:
        // A tremolo keeps an x for either end, so the one that belongs to this note moves along.
        if (CKvMsg* tremolo = GetTremolo())
            ((m_wFlags & MsgFlag::TremoloStart) ? tremolo->m_nX : tremolo->m_nX2) = x;
        m_nX = x;
        return;
    case MsgKind::Chord:
        m_nX = x;
        forEachMember(*this, [&](CKvMsg& member) { member.SetNotePos(x); });
        if (CKvMsg* first = GetMsg(0)) m_nX = first->m_nX;
        return;
    case MsgKind::Beam:
        forEachMember(*this, [&](CKvMsg& member) { member.SetNotePos(x); });
        sortBeamMembers(*this);
        return;
    default:
        return;
    }
}

// ---- the column list of one measure ----------------------------------------------------------------------

void CKvMeas::GetNotePosByStartTime() {
    // Turns this measure into columns and merges them into the scratch. In a slot, the voice with
    // the highest count supplies the columns and the other voices can just widen them. Times left
    // without a column are placed later by interpolation in CKvMsg::SetNotePosByStartTime.
    SpacingScratch& s = scratch();
    std::array<std::vector<_INFO_BY_TIME>, kVoiceCount + 1> voices;  // index = voice
    std::array<std::vector<bool>, kVoiceCount + 1> tuplets;
    for (CKvMsg* m : spacedSymbols(*this)) {
        if (m->m_nVoice < 1 || m->m_nVoice > kVoiceCount) continue;
        _INFO_BY_TIME r;
        r.nStartTime = m->m_wStartTime;
        r.nPlayTime = m->GetPlayTime();
        m->GetNoteLeftWidth(r.wLeftWidth, r.wRightWidth);
        voices[m->m_nVoice].push_back(r);
        tuplets[m->m_nVoice].push_back(m->tupletCount() != 0 && m->tupletSpan() != 0);
    }
    int longest = measureLength(*this);
    for (int v = 1; v <= kVoiceCount; ++v)
        longest = std::max<int>(longest, GetCurWholeCount(static_cast<std::uint8_t>(v), -1));
    // The first measure to bring columns sets the length anew; later ones can raise it but not
    // lower it.
    if (s.columns.empty() || longest > s.longest) s.longest = longest;

    const Slots slots = slotsOf(*this, s.longest);
    const int count = slots.count();
    std::array<std::vector<int>, kVoiceCount + 1> counts;
    for (int v = 1; v <= kVoiceCount; ++v) {
        counts[v].assign(static_cast<std::size_t>(count), 0);
        const auto& list = voices[v];
        for (int k = 0; k < count; ++k)
            for (const _INFO_BY_TIME& r : list)
                if (slots.startsIn(r, k) || slots.endsIn(r, k)) ++counts[v][static_cast<std::size_t>(k)];
        // A tuplet note that touches a later slot passes on the count of its first slot. If slot 0
        // has 3 and slot 1 has 1, and a tuplet note starts in 0 and ends in 1, slot 1 counts 3 as
        // well.
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (!tuplets[v][i]) continue;
            int first = -1;
            for (int k = 0; k < count; ++k) {
                if (!slots.startsIn(list[i], k) && !slots.endsIn(list[i], k)) continue;
                if (first < 0) first = k;
                else counts[v][static_cast<std::size_t>(k)] = counts[v][static_cast<std::size_t>(first)];
            }
        }
    }

    std::vector<_INFO_BY_TIME> kept;
    std::vector<std::uint16_t> keptCounts(static_cast<std::size_t>(count), 0);
    for (int k = 0; k < count; ++k) {
        // The comparison is strict, so with equal counts the lower voice wins. A slot that no
        // voice touches keeps the count 0.
        int chosen = 0;
        for (int v = 1; v <= kVoiceCount; ++v)
            if (counts[v][static_cast<std::size_t>(k)] > (chosen ? counts[chosen][static_cast<std::size_t>(k)] : 0))
                chosen = v;
        if (chosen == 0) continue;
        keptCounts[static_cast<std::size_t>(k)] = platform::wrapU16(counts[chosen][static_cast<std::size_t>(k)]);
        for (const _INFO_BY_TIME& r : voices[chosen]) {
            // Notes that merely end here were counted, but a column belongs to the slot of its
            // start.
            if (!slots.startsIn(r, k)) continue;
            _INFO_BY_TIME copy = r;
            const int lastKept = kept.empty() ? std::numeric_limits<int>::min() : kept.back().nStartTime;
            for (int v = 1; v <= kVoiceCount; ++v) {
                if (v == chosen) continue;
                for (const _INFO_BY_TIME& other : voices[v]) {
                    const bool same = other.nStartTime == copy.nStartTime;
                    // A note between two columns gets no column, yet its left width needs room.
                    // With columns at 0 and 240, a note of another voice at 120 with a left width
                    // widens the column at 240.
                    const bool between =
                        other.nStartTime < copy.nStartTime && other.nStartTime > lastKept && other.wLeftWidth != 0;
                    if (same || between) raiseWidths(copy, other);
                }
            }
            kept.push_back(copy);
        }
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const _INFO_BY_TIME& a, const _INFO_BY_TIME& b) { return a.nStartTime < b.nStartTime; });
    if (kept.empty()) return;
    if (s.columns.empty()) {
        s.columns = std::move(kept);
        s.slotCounts = std::move(keptCounts);
        s.longest = longest;
        return;
    }

    // Merge slot by slot: the side with more columns in a slot gives its records, widened by the other
    // side's record of the same start time.
    std::vector<_INFO_BY_TIME> merged;
    const std::size_t slotTotal = std::max(s.slotCounts.size(), keptCounts.size());
    std::vector<std::uint16_t> mergedCounts(slotTotal, 0);
    for (std::size_t k = 0; k < slotTotal; ++k) {
        const bool oldHas = k < s.slotCounts.size();
        const bool newHas = k < keptCounts.size();
        // Equal counts keep what is there. A new count of 4 against an old 2 takes the new
        // measure's columns for this slot, and old times without a match there lose their column.
        const bool takeNew = newHas && (!oldHas || keptCounts[k] > s.slotCounts[k]);
        const std::vector<_INFO_BY_TIME>& from = takeNew ? kept : s.columns;
        const std::vector<_INFO_BY_TIME>& other = takeNew ? s.columns : kept;
        mergedCounts[k] = takeNew ? keptCounts[k] : s.slotCounts[k];
        for (const _INFO_BY_TIME& r : from) {
            if (!slots.startsIn(r, static_cast<int>(k))) continue;
            _INFO_BY_TIME copy = r;
            for (const _INFO_BY_TIME& o : other)
                if (o.nStartTime == copy.nStartTime) raiseWidths(copy, o);
            merged.push_back(copy);
        }
    }
    // Slots are walked in time order, so the merged list stays sorted, which the search in
    // CKvMsg::SetNotePosByStartTime depends on.
    s.columns = std::move(merged);
    s.slotCounts = std::move(mergedCounts);
}

// ---- widths of a column of measures --------------------------------------------------------------------

short CKvSystem::GetGoodMeasWidthInNatural(int nMeas, int bAllStaves) {
    if (nMeas < 0 || nMeas >= GetMeasNum()) return 0;
    SpacingScratch& s = scratch();
    s.clear();
    const int sp = lineSpace(*this);
    CKvMeas* last = nullptr;
    const short caretStaff = m_pDoc ? m_pDoc->m_nCurStaff : -1;
    const std::vector<CKvMeas*> column = columnMeasures(*this, nMeas, bAllStaves != 0);
    for (std::size_t i = 0; i < column.size(); ++i) {
        CKvMeas* meas = column[i];
        if (!meas) continue;
        if (bAllStaves && static_cast<short>(i) != caretStaff)
            for (CKvMsg* m : spacedSymbols(*meas))
                if (!m->m_arrGrace.empty()) quorbel::arrangeGraceNote(*meas, *m);
        collect(*meas);
        // The last measure found stands for the whole column: beats, length and widths are read
        // from it.
        last = meas;
    }
    if (!last) return 0;
    const int beats = beatsOf(*last);
    // At a line space of 8, 4 beats without a column give (24 + 16) * 4 = 160.
    if (s.columns.empty()) return wrap16((3 * sp + kEmptyColumnExtra) * beats);

    const int storedWidth = last->GetRealWidth();
    const int realWidth = last->widthForKind(MsgKind::Line);
    const int length = measureLength(*last);
    const int longest = std::max(s.longest, length);
    const Slots slots = slotsOf(*last, longest);
    const int count = slots.count();
    s.slotCounts.resize(static_cast<std::size_t>(count), 0);
    int total = 0;
    // An empty slot counts as one column, so it still gets some width.
    for (int k = 0; k < count; ++k) total += std::max<int>(s.slotCounts[static_cast<std::size_t>(k)], 1);
    std::vector<int> widths(static_cast<std::size_t>(count));
    int sum = 0;
    int minWidth = 0;
    for (int k = 0; k < count; ++k) {
        const int n = std::max<int>(s.slotCounts[static_cast<std::size_t>(k)], 1);
        // The division comes first, and what it loses goes to the last slot. A width of 1000 with
        // counts 2, 1, 3, 1 gives 142 per column, thus 284, 142, 426 and 142, and the missing 6
        // make the last one 148.
        widths[static_cast<std::size_t>(k)] = realWidth / total * n;
        sum += widths[static_cast<std::size_t>(k)];
        minWidth = wrap16(minWidth + kMinStepSpaces * sp * n);
    }
    if (realWidth - sum > 0) widths.back() += realWidth - sum;
    s.slotWidths.assign(widths.begin(), widths.end());
    const auto widthBefore = [&](int k) {
        int w = 0;
        for (int i = 0; i < k; ++i) w += widths[static_cast<std::size_t>(i)];
        return w;
    };

    // Pass A: positions from the slots, pushed right past their neighbours.
    std::vector<_INFO_BY_TIME>& cols = s.columns;
    const int leftPad = cols.front().wLeftWidth;
    cols.front().nX = wrap16(leftPad);
    for (std::size_t i = 1; i < cols.size(); ++i) {
        _INFO_BY_TIME& c = cols[i];
        const int t = c.nStartTime;
        int x = 0;
        if (t < length) {
            // The beat length is rounded down, so a late time can point past the last beat: with
            // length 100 and 3 beats, time 99 gives slot 3, which is held at 2.
            const int slot = std::min(std::max(t, 0) / slots.beatLength, slots.beats - 1);
            // Inside a slot x grows evenly with time. With beats of 240 and slot widths 284 and
            // 142, time 360 lies halfway through slot 1 and gets 71 + 284 = 355.
            x = MulDiv(t - slot * slots.beatLength, widths[static_cast<std::size_t>(slot)], slots.beatLength) +
                widthBefore(slot);
        } else {
            const int overflow = count > slots.beats ? widths.back() : 0;
            const int span = longest - length;
            x = (span > 0 ? MulDiv(t - length, overflow, span) : 0) + widthBefore(slots.beats);
        }
        const int p = cols[i - 1].nX + cols[i - 1].wRightWidth;
        // First the column clears its left neighbour's right edge, then its own left width has to
        // fit in between as well.
        if (x < p) x = p;
        if (p > x - c.wLeftWidth) x = p + c.wLeftWidth;
        c.nX = wrap16(x + leftPad);
    }
    const _INFO_BY_TIME& lastCol = cols.back();
    const int tail = MulDiv(longest - lastCol.nStartTime, realWidth, longest);
    int end = lastCol.nX + tail;
    short result = 0;
    if (static_cast<std::int16_t>(minWidth) >= static_cast<std::int16_t>(wrap16(end))) result = wrap16(minWidth);
    else if (tail < lastCol.wRightWidth) result = wrap16(lastCol.nX + lastCol.wRightWidth);
    else result = wrap16(end);

    // Pass D: the deficits against the ideal gaps give the natural width.
    int deficit = 0;
    // A cramped gap adds to the sum and a wide one takes from it. With columns at 0 and 60, a
    // right width of 12, no left width, a line space of 8 and an ideal gap of 32, the room is 40
    // and the deficit -8.
    for (std::size_t i = 1; i < cols.size(); ++i) {
        const _INFO_BY_TIME& a = cols[i - 1];
        const _INFO_BY_TIME& b = cols[i];
        deficit += idealGap(*this, b.nStartTime - a.nStartTime) - (b.nX - sp - b.wLeftWidth - a.wRightWidth - a.nX);
    }
    const int natural = deficit + lastCol.nX + lastCol.wRightWidth + idealGap(*this, length - lastCol.nStartTime);
    // The natural width is taken when the measure already has a real width; otherwise the result
    // of pass A stands.
    if (storedWidth != 0) result = wrap16(natural + last->m_nHeaderWidth);

    // Pickup columns start later; their positions are shifted by the unfilled time.
    int pickup = longest;
    for (short st = 0; st < GetStaffNum(); ++st)
        if (CKvMeas* m = GetMeas(st, static_cast<short>(nMeas)))
            pickup = std::min<int>(pickup, static_cast<int>(m->GetPeakupMeasTime(1)));
    // As an unsigned number a negative remainder is huge and fails the test. The extra space goes
    // into the divisor below, not into the result, which is settled by now.
    if (static_cast<std::uint32_t>(longest - lastCol.nStartTime - pickup) <= m_nTimeBase / 2) end += sp;
    const int shift = MulDiv(pickup, realWidth, longest);
    const int divisor = std::max(end, 1);
    // Turns x into measure units, in which the end of the measure is kMeasXUnits: a column at 100
    // with an end of 400 and no shift lands at a quarter of them. The columns stay in the scratch
    // for SetNotePosByStartTime.
    for (_INFO_BY_TIME& c : cols) c.nX = wrap16(MulDiv(c.nX + shift, kMeasXUnits, divisor));
    return result;
}

short CKvSystem::GetGoodMeasWidthInMath(int nMeas, int bAllStaves) {
    if (nMeas < 0 || nMeas >= GetMeasNum()) return 0;
    SpacingScratch& s = scratch();
    s.clear();
    CKvMeas* last = nullptr;
    for (CKvMeas* meas : columnMeasures(*this, nMeas, bAllStaves != 0)) {
        if (!meas) continue;
        collect(*meas);
        last = meas;
    }
    std::vector<_INFO_BY_TIME>& cols = s.columns;
    if (cols.empty() || !last) {
        s.clear();
        return 0;
    }
    int longest = s.longest;
    int minStep = kMaxWidth;
    for (std::size_t i = 0; i < cols.size(); ++i) {
        // nPlayTime is reused for the time to the next column, the last one running to the longest
        // length. Steps of zero are passed over below, as the shortest step becomes a divisor.
        cols[i].nPlayTime = (i + 1 < cols.size() ? cols[i + 1].nStartTime : longest) - cols[i].nStartTime;
        if (cols[i].nPlayTime > 0) minStep = std::min(minStep, cols[i].nPlayTime);
    }
    longest = std::max(longest, measureLength(*last));
    // Room for the shortest step; the rest follows in proportion. With a line space of 8, a length
    // of 960 and a shortest step of 120, the width starts at 24 * 960 / 120 = 192.
    const int room = kMinStepSpaces * lineSpace(*this);
    // Without a positive step every column stands at one time: the shortest step's room is the width.
    std::int32_t width = minStep < kMaxWidth ? MulDiv(room, longest, minStep) : room;
    width = std::clamp<std::int32_t>(width, 0, kMaxWidth);
    // Positions follow time strictly, so an overlap is cured by widening the whole measure. Each
    // round adds up the missing room and tries again with that much more. The width grows by at
    // least 1 per round, so the loop ends when all fits or at the 16-bit limit.
    while (true) {
        std::int64_t extra = 0;
        cols.front().nX = static_cast<std::int16_t>(std::min<int>(cols.front().wLeftWidth, kMaxWidth));
        for (std::size_t i = 1; i < cols.size(); ++i) {
            _INFO_BY_TIME& c = cols[i];
            const int x = MulDiv(c.nStartTime, width, longest);
            c.nX = wrap16(x);
            const int edge = cols[i - 1].nX + cols[i - 1].wRightWidth;
            int need = std::max(0, edge - x);
            if (edge > x - c.wLeftWidth) need = std::max(need, edge - x + c.wLeftWidth);
            need = std::max(need, edge - width);
            if (i + 1 == cols.size()) need = std::max(need, x + c.wRightWidth - width);
            extra += need;
        }
        if (extra == 0 || width >= kMaxWidth) break;
        width = static_cast<std::int32_t>(std::min<std::int64_t>(width + extra, kMaxWidth));
    }
    // No columns are left behind, so a CKvMeas::SetNotePosByStartTime right after this moves
    // nothing.
    s.clear();
    return static_cast<short>(width);
}

// ---- positions from the column list ---------------------------------------------------------------------

void CKvMsg::SetNotePosByStartTime() {
    if (m_nKind == MsgKind::Beam) {
        forEachMember(*this, [](CKvMsg& member) { member.SetNotePosByStartTime(); });
        sortBeamMembers(*this);
        return;
    }
    if (!isNoteRestChord()) return;
    std::vector<_INFO_BY_TIME>& cols = scratch().columns;
    const int t = m_wStartTime;
    for (std::size_t i = 0; i < cols.size(); ++i) {
        if (cols[i].nStartTime == t) {
            SetNotePos(cols[i].nX);
            return;
        }
        // A time before the first column or after the last is not placed here, and the symbol
        // keeps its x.
        if (i == 0 || !(cols[i - 1].nStartTime < t && t < cols[i].nStartTime)) continue;
        const _INFO_BY_TIME& before = cols[i - 1];
        const int x1 = cols[i].nX;
        // With one column at time 0 and x 100 and the next at time 240 and x 300, time 60 gets 100
        // + 50 = 150.
        int x = before.nX + MulDiv(t - before.nStartTime, x1 - before.nX, cols[i].nStartTime - before.nStartTime);
        _INFO_BY_TIME column;
        column.nStartTime = t;
        column.nPlayTime = GetPlayTime();
        GetNoteLeftWidth(column.wLeftWidth, column.wRightWidth);
        CKvMeas* meas = quorbel::measureOfNote(*this);
        if (column.wLeftWidth != 0 && meas) {
            // Decision: a symbol's dot position is its page x plus its dot offset.
            const auto dotAt = [&](CKvMsg& m, int mx) {
                return meas->MeasXToAbsX(wrap16(mx), m.m_nKind) + static_cast<std::int16_t>(m.m_wLayoutC);
            };
            CKvMsg* neighbour = meas->GetNearestLeftOfX(m_nVoice, wrap16(x), 0, 1);
            if (neighbour && neighbour != this && neighbour->m_nKind != MsgKind::Rest) {
                const int sp = lineSpace(*this);
                // A negative gap means that the left width runs into the neighbour. The overlap is
                // in page units, so it is converted by the measure's width before it is added. The
                // move is made only if the symbol stays left of the next column.
                const int gap =
                    (dotAt(*this, x) - (3 * sp) / 2 - column.wLeftWidth) - dotAt(*neighbour, neighbour->m_nX);
                const int width = meas->widthForKind(MsgKind::Line);
                const int moved = x + MulDiv(-gap, kMeasXUnits, width);
                if (gap < 0 && moved < x1) x = moved;
            }
        }
        column.nX = wrap16(x);
        // The new column goes in at its place in time, so a later symbol at the same time, on
        // another staff too, takes this x by the exact match. If memory runs out, the symbol is
        // still placed.
        try {
            cols.insert(cols.begin() + static_cast<std::ptrdiff_t>(i), column);
        } catch (const std::bad_alloc&) {
            ReportEngineError(kEngineErrorOutOfMemory);
        }
        SetNotePos(wrap16(x));
        return;
    }
}

void CKvMeas::SetNotePosByStartTime() {
    if (scratch().columns.empty()) return;
    const int sp = lineSpace(*this);
    short limit = 0;
    for (CKvMsg* m : spacedSymbols(*this)) {
        // The note goes first, because its grace notes are set back from its new x.
        m->SetNotePosByStartTime();
        SetGraceNotePosByStartTime(m, limit);
        limit = wrap16(m->m_nX + kGraceSpaces * sp);
    }
}

// The grace notes in front of a note (a chord once) and a clef among them.
namespace {

std::vector<CKvMsg*> graceItems(CKvMsg& note) {
    std::vector<CKvMsg*> out;
    if (!note.m_pSystem) return out;
    for (std::uint32_t id : note.m_arrGrace) {
        CKvMsg* item = note.m_pSystem->GetMsgFromMap(id);
        if (!item) continue;
        // A member of a chord stands for its chord, and the test below keeps a chord with several
        // listed members to one entry.
        if (item->m_nParentType == ObjType::Symbol) {
            auto* chord = dynamic_cast<CKvMsg*>(item->m_pParent);
            if (chord && chord->m_nKind == MsgKind::Chord) item = chord;
        }
        if (std::find(out.begin(), out.end(), item) == out.end()) out.push_back(item);
    }
    return out;
}

}  // namespace

void CKvMeas::SetGraceNotePosByStartTime(CKvMsg* pNote, short nLeft) {
    if (!pNote) return;
    std::vector<CKvMsg*> items = graceItems(*pNote);
    const auto clefAt =
        std::find_if(items.begin(), items.end(), [](const CKvMsg* m) { return m->m_nKind == MsgKind::Clef; });
    CKvMsg* clef = clefAt == items.end() ? nullptr : *clefAt;
    if (clef) items.erase(clefAt);
    const int sp = lineSpace(*this);
    const int x = pNote->m_nX;
    int left = nLeft;
    if (left == x) left = x - kGraceSpaces * sp;
    const int n = static_cast<int>(items.size());
    if (n > 0) {
        // One space per grace note is the least; a limit that leaves less is overruled.
        if (x - left < sp * n) left = x - sp * n;
        const bool compressed = kGraceSpaces * sp * n > x - left;
        if (left == 0) left = -sp;
        for (int i = 0; i < n; ++i) {
            // Take two grace notes before x 200 at a line space of 8. With the limit at 100 they
            // stand at 136 and 168. With the limit at 160 their 64 units do not fit, so the step
            // is (200 - 8 - 160) / 2 = 16 and they stand at 160 and 176.
            const int gx = compressed ? ((x - sp - left) / n) * i + left : x - (n - i) * kGraceSpaces * sp;
            items[static_cast<std::size_t>(i)]->SetNotePos(wrap16(gx));
        }
    }
    // Midway between the limit and the point 4 spaces before the note, but not below 1.
    if (clef) clef->m_nX = wrap16(std::max(1, (x - kGraceSpaces * sp + left) / 2));
}

// ---- proportional spacing -------------------------------------------------------------------------------

void CKvMsg::NoteSpaceOrder() {
    CKvMeas* meas = quorbel::measureOfNote(*this);
    switch (m_nKind) {
    case MsgKind::Note:
    case MsgKind::Chord:
        if (isGrace(*this)) return;
        SetNotePos(meas ? wrap16(MulDiv(m_wStartTime, kMeasXUnits, measureLength(*meas))) : m_nX);
        return;
    case MsgKind::Rest: {
        if (m_wType != 1) {
            if (meas) SetNotePos(wrap16(MulDiv(m_wStartTime, kMeasXUnits, measureLength(*meas))));
            return;
        }
        if (!meas) {
            m_nX = kMeasXUnits / 2;
            return;
        }
        // A rest of type 1 goes to the middle of the measure whatever its start time. The middle
        // is worked out in page units, moved one line space to the left and then converted to
        // measure units.
        const int centre = meas->m_nHeaderWidth + meas->widthForKind(MsgKind::Rest) / 2;
        SetNotePos(meas->AbsXToMeasX(wrap16(centre - lineSpace(*this)), MsgKind::Rest));
        return;
    }
    case MsgKind::Beam:
        if (isGrace(*this)) return;
        forEachMember(*this, [](CKvMsg& member) { member.NoteSpaceOrder(); });
        takeMemberEnds(*this);
        return;
    default:
        return;
    }
}

void CKvMeas::NoteSpaceOrder(unsigned char voice, int, int, int bGrace) {
    // x is computed from m_wStartTime, so the start times have to be brought up to date first.
    quorbel::updateStartTime(*this, voice, false);
    for (CKvMsg* m : children(*this))
        if (voice == 0 || m->m_nVoice == voice) m->NoteSpaceOrder();
    if (!bGrace) return;
    const int sp = lineSpace(*this);
    short limit = 0;
    for (CKvMsg* m : spacedSymbols(*this)) {
        if (voice != 0 && m->m_nVoice != voice) continue;
        SetGraceNotePosByStartTime(m, limit);
        limit = wrap16(m->m_nX + kGraceSpaces * sp);
    }
}

// ---- moves of x -------------------------------------------------------------------------------------------

void CKvMsg::ChangeX(short oldX, short newX, int byTime, short time) {
    switch (m_nKind) {
    case MsgKind::Note:
    case MsgKind::Rest: {
        // Time decides what lies after the moved point when byTime is set, otherwise x does.
        const bool after = byTime ? m_wStartTime > time : m_nX > oldX;
        const bool at = byTime ? m_wStartTime == time : m_nX == oldX;
        if (after) {
            // Rescales the part right of oldX so that the end of the measure stays fixed. If
            // kMeasXUnits were 1000, a move from 200 to 300 would take 600 to 700 * 400 / 800 +
            // 300 = 650. With oldX at the end the divisor would be zero.
            if (oldX != kMeasXUnits) m_nX = wrap16(MulDiv(kMeasXUnits - newX, m_nX - oldX, kMeasXUnits - oldX) + newX);
        } else if (at) {
            m_nX = newX;
        } else if (byTime && oldX != 0) {
            // The left part is scaled from zero: in a move from 200 to 300, 100 becomes 150.
            // Without byTime, symbols left of oldX stay.
            m_nX = wrap16(MulDiv(newX, m_nX, oldX));
        }
        return;
    }
    case MsgKind::Beam:
    case MsgKind::Chord:
        forEachMember(*this, [&](CKvMsg& member) { member.ChangeX(oldX, newX, byTime, time); });
        takeMemberEnds(*this);
        return;
    default:
        return;
    }
}

void CKvMeas::ChangeX(short oldX, short newX, int byTime, short time) {
    // Groups pass the move on to their members, so the direct children are enough. Other kinds of
    // symbol keep their x.
    for (CKvMsg* m : children(*this))
        if (m->isNoteRestChord() || m->m_nKind == MsgKind::Beam) m->ChangeX(oldX, newX, byTime, time);
}
