// Notes, rests, chords, voices, beams, note marks, mid-measure clefs and keys, start times and triplets of
// the builder.
//
// Decisions where the description leaves room:
// - the note and rest lists keep measure x in the measure's own 0-256 scale (AbsXToMeasX of the measure
//   search's x): the clamp to 0-256, the beam binding and the note positions all use that scale;
// - for the first measure without a left-most note x, a search in another mode than 0 answers the x within
//   the measure in layout units (dynamics: at least the first-note position), as for the later measures;
// - the first measure's rescale uses the measure's usable width (widthForKind) as "the measure width", so
//   that the last note lands at the usable width less the margin;
// - lists, beam collections and break lists grow as needed (no fixed limits);
// - a note mark carries its code in both the sub-type and the style word (the renderer reads one, the mark
//   placement the other);
#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>

#include "app/frontend/load_sem.h"
#include "app/frontend/load_sem_codes.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/note_insert.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/note_time.h"
#include "engine/model/note_values.h"
#include "platform/core/rounding.h"

namespace {

constexpr std::int32_t kMaxDurationCode = 13;
constexpr std::int32_t kWholeRestPosition = -2;  // the line a whole rest hangs from on a staff of one voice
constexpr std::int32_t kMeasUnits = 256;
constexpr std::int32_t kNoteOverflowX = 248;   // a note beyond the measure end stands here
constexpr std::int32_t kRescaleLimit = 246;
constexpr std::int32_t kCentreLead = 10;       // mode 0 centre: this far left of the centre
constexpr std::int32_t kClefLead = 16;         // engine units between a clef's centre and its left edge
constexpr std::int16_t kMaxClefX = 255;
constexpr std::uint16_t kGraceSize = 12;       // 16 x 75 / 100
// Dot and accidental offsets in quarter line spacings while the document has not set its own
// (CKvDoc::UpdateNoteMarkPos).
constexpr std::int32_t kDotQuarters = 1;
constexpr std::int32_t kAccidentalQuarters = 1;
constexpr std::int32_t kLowRestPosition = -3;  // a rest above this line (half spaces) is voice 2
constexpr std::uint16_t kTripletRatio = 515;   // 3 in the time of 2
constexpr std::uint16_t kTupletOptionType = 2;
constexpr std::uint16_t kEighthValue = 4;

// Whether a whole rest at the staff position (its top edge, half spaces) is taken: it hangs from the second
// line, or for a second voice it is raised to hang from the top line or the ledger line above the staff, or
// lowered to hang from the fourth line, the bottom line or the ledger line below. A block hanging from the
// middle line is not read as a whole rest.
bool wholeRestPlace(std::int32_t position) {
    return position == kWholeRestPosition || position == -6 || position == -4 || position == 2 || position == 4 ||
           position == 6;
}

// Accidental codes of a head to the model's accidentals; -1 keeps the prototype's.
int accidentalOf(std::int32_t code) {
    switch (code) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 2;
    case 3: return 3;
    case 4: return 4;
    case 5: return 5;
    case 6: return 1;
    case 7: return 2;
    default: return -1;
    }
}

bool validCode(std::int32_t code) { return code >= 0 && code <= kMaxDurationCode; }

// Rests of several bars printed in one measure as church rests (a breve rest for two bars, with whole rests
// for single bars beside it, under the count of bars): a staff measure whose notes and rests are only breve and
// whole rests, a breve rest among them, is one rest of the whole measure. The first rest stays, as a whole rest
// hanging from the second line; the others go.
void mergeChurchRests(SEM_MEAS& record) {
    constexpr std::int32_t kBreveRestCode = kFirstRestCode;
    std::optional<std::size_t> first;
    bool breve = false;
    for (std::size_t k = 0; k < record.items.size(); ++k) {
        const SEM_ITEM& item = record.items[k];
        if (item.kind != kSemNote) continue;
        const SEM_HEAD& head = item.note.heads[0];
        if (item.note.headCount != 1 || item.note.crossStaff != 0 || head.staffOffset != 0 ||
            (head.duration != kBreveRestCode && head.duration != kWholeRestCode))
            return;
        breve = breve || head.duration == kBreveRestCode;
        if (!first || item.note.x < record.items[*first].note.x) first = k;
    }
    if (!breve) return;
    SEM_ITEM kept = record.items[*first];
    kept.note.heads[0].duration = kWholeRestCode;
    kept.note.heads[0].position = kWholeRestPosition;
    kept.note.dots = 0;
    // The rest goes back among the measure's other items (bar lines, clefs) where it stood.
    const auto at = std::count_if(record.items.begin(), record.items.begin() + static_cast<std::ptrdiff_t>(*first),
                                  [](const SEM_ITEM& item) { return item.kind != kSemNote; });
    std::erase_if(record.items, [](const SEM_ITEM& item) { return item.kind == kSemNote; });
    record.items.insert(record.items.begin() + at, kept);
}

// Cue notes: small notes printed over the rests of a part that rests the measure, to be played only if the
// cued part is missing. A staff measure whose notes are all small heads, with rests beside them, holds no note
// for the small ones to lead into: they are timed as notes of their own voice with their printed values (flags
// or beams; a small stem with neither is a quarter), and drawn small. Small notes in a measure with notes of
// full size stay grace notes.
void timeCueNotes(SEM_MEAS& record) {
    bool small = false, rest = false;
    for (const SEM_ITEM& item : record.items) {
        if (item.kind != kSemNote) continue;
        const SEM_NOTE& n = item.note;
        for (std::int32_t h = 0; h < n.headCount; ++h) {
            const std::int32_t code = n.heads[static_cast<std::size_t>(h)].duration;
            if (code < kGraceCode) return;
            small = small || code == kGraceCode;
            rest = rest || code >= kFirstRestCode;
        }
    }
    if (!small || !rest) return;
    for (SEM_ITEM& item : record.items) {
        if (item.kind != kSemNote || item.note.heads[0].duration != kGraceCode) continue;
        item.note.cue = true;
        for (std::int32_t h = 0; h < item.note.headCount; ++h)
            item.note.heads[static_cast<std::size_t>(h)].duration = kFilledCode;
    }
}

// A half rest raised to the top line or lowered to the bottom line, or farther, is the rest of a second voice.
// Where the measure's notes alone add up to the measure exactly as one voice (whole measure of ticks L, a
// quarter of q ticks), no second voice is there for it to rest in: the block is other ink read as a rest (a
// slur or tie running along a staff line, a smudge on the line) and goes. A measure with notes between the
// staves is left as it is, and so is one with a chord of open heads (the whole or half notes of two voices may
// share a column as one chord).
void dropStrayHalfRests(SEM_MEAS& record, std::int64_t L, std::int64_t q) {
    constexpr std::int32_t kHalfRestCode = kFirstRestCode + 2;
    constexpr std::int32_t kOffTheMiddle = 4;  // half spaces from the middle line: the top or bottom line
    if (L <= 0 || q <= 0) return;
    std::int64_t sum = 0;
    bool stray = false;
    for (const SEM_ITEM& item : record.items) {
        if (item.kind != kSemNote) continue;
        const SEM_NOTE& n = item.note;
        const SEM_HEAD& head = n.heads[0];
        if (n.crossStaff != 0 || head.staffOffset != 0 || !validCode(head.duration)) return;
        if (head.duration < kFilledCode && n.headCount > 1) return;
        if (head.duration == kHalfRestCode && std::abs(head.position) >= kOffTheMiddle) stray = true;
        if (head.duration > kLastNoteCode || head.duration == kGraceCode) continue;
        const std::int32_t value = head.duration >= kFilledCode
                                       ? 3 + (n.flagCount > 0 ? n.flagCount : std::max(n.firstBeams, n.secondBeams))
                                       : head.duration;
        if (value < 1 || value > 8) return;
        std::int64_t ticks = 4 * q >> (value - 1), add = ticks;
        for (std::int32_t d = 0; d < n.dots; ++d) sum += (add /= 2);
        sum += ticks;
    }
    if (!stray || sum != L) return;
    std::erase_if(record.items, [&](const SEM_ITEM& item) {
        const SEM_HEAD& head = item.note.heads[0];
        return item.kind == kSemNote && head.duration == kHalfRestCode && std::abs(head.position) >= kOffTheMiddle;
    });
}

// The measure a cross-staff group is drawn in (the one below or above meas), null for another group or where
// the system has no such staff.
CKvMeas* drawnMeasure(const CKvMeas& meas, const SEM_NOTE& n) {
    if (n.crossStaff > 0) return meas.GetDownMeas();
    if (n.crossStaff < 0) return meas.GetUpMeas();
    return nullptr;
}

// Layout y of a head position (half spaces, -4 top line) from the bottom line of meas's staff, for a
// cross-staff group moved by the distance between the staff it is drawn on and meas's.
std::int32_t headY(const CKvMeas& meas, const SEM_NOTE& n, std::int32_t position, std::int32_t staffSize) {
    std::int32_t y = (position - 4) * staffSize / 2;
    if (const CKvMeas* drawn = drawnMeasure(meas, n)) y += drawn->m_nTop - meas.m_nTop;
    return y;
}

// The position the note lists take: the first head's, for a flagged note the last head's.
std::int32_t listPosition(const SEM_NOTE& n) {
    const std::int32_t code = n.heads[0].duration;
    if (n.stemSide != 0 && code <= kLastNoteCode && n.headCount > 0) return n.heads[static_cast<std::size_t>(n.headCount - 1)].position;
    return n.heads[0].position;
}

std::vector<CKvMsg*> childrenOf(CKvObject& o) {
    std::vector<CKvMsg*> out;
    for (short i = 0; i < o.GetMsgNum(); ++i)
        if (CKvMsg* m = o.GetMsg(i)) out.push_back(m);
    return out;
}

// Notes, rests and chords of a measure in order, beam members in their place.
std::vector<CKvMsg*> timedElements(CKvMeas& meas) {
    std::vector<CKvMsg*> out;
    for (CKvMsg* m : childrenOf(meas)) {
        if (m->m_nKind == MsgKind::Beam) {
            for (CKvMsg* member : childrenOf(*m))
                if (member->isNoteRestChord()) out.push_back(member);
        } else if (m->isNoteRestChord()) {
            out.push_back(m);
        }
    }
    return out;
}

// Sets the triplet groups (and whole beamed groups of five to seven equal values, in the time of four) that
// make the elements of a voice (0: all of them, as voice 1) add up to the measure exactly, or takes one quarter as an
// eighth where that alone fits and the triplets would be other than three equal values; false when nothing fits. With
// loneDotted an unbeamed dotted value may make a triplet alone. bracketOf gives the tuplet bracket printed beside an
// element (0 none): the elements beside one bracket, all of them and no others, make a group first.
bool setTripletsThatFit(CKvMeas& meas, std::uint8_t voice, bool loneDotted,
                        const std::function<std::int32_t(CKvMsg*)>& bracketOf);
// In compound time, the beams with a figure printed at them (figured) that hold two or four equal plain values and
// nothing else of the measure's single voice are a duplet or a quadruplet in the time of three of them (a beat, or a
// half or a quarter of one), where that makes the voice add up to its measure exactly: the written values may add up
// too, a quadruplet's lost value and a duplet's gained one cancelling. False, with nothing set, otherwise.
bool setFiguredCompoundGroups(CKvMeas& meas, const std::function<bool(CKvMsg*)>& figured);
// An over-full single voice whose elements add up to the measure exactly once a few unbeamed ones are left
// out: those move to voice 2 and every element is timed; false when no such split exists.
bool splitVoiceThatFits(CKvMeas& meas);
// A voice short of the measure that enters in a column of a voice adding up to it exactly, its written values
// running past the time between that voice's columns, takes the triplets that make them fit; false when it
// does not apply.
bool setTripletsBetweenColumns(CKvMeas& meas, const std::vector<CKvMsg*>& all, std::int32_t reach,
                               bool asWritten = false);
// A rest opening a voice short of the measure, right of the other voice's first element and in none of its
// columns, joins that voice where it then takes triplets that make it add up exactly; false when it does not.
bool moveOpeningRestToTriplets(CKvMeas& meas, const std::vector<CKvMsg*>& all, std::int32_t reach);

void setStart(CKvMsg& m, std::int32_t t) {
    m.m_wStartTime = platform::wrap16(t);
    m.m_wOrgStartTime = platform::wrap16(t);
    if (m.m_nKind == MsgKind::Chord)
        for (CKvMsg* member : childrenOf(m)) {
            member->m_wStartTime = m.m_wStartTime;
            member->m_wOrgStartTime = m.m_wOrgStartTime;
        }
}

// Measure units within which the elements of two voices stand in one column and sound together.
constexpr std::int32_t kColumnReach = 4;
// Measure units within which elements of a voice stand in one column.
constexpr std::int32_t kSameColumn = 2;
// Grid steps of time that the space of an unprinted gap holds at least: a step wider by one may be widened by an
// accidental, a syllable or the notes of another staff.
constexpr std::int64_t kGapSteps = 2;

// Whether the voice's first element stands right of the first element of every other voice, out of its column.
bool entersLate(const std::vector<CKvMsg*>& all, std::uint8_t voice) {
    std::optional<std::int32_t> own, others;
    for (const CKvMsg* m : all) {
        std::optional<std::int32_t>& first = m->m_nVoice == voice ? own : others;
        if (!first || m->m_nX < *first) first = m->m_nX;
    }
    return own && others && *own > *others + kColumnReach;
}

// A voice whose first element stands right of another voice's first element enters late: the voice, timed
// one element after the other from the measure's start, moves on to where its first element stands among
// the other voices' elements: the start of one in its column, else the time between the two around it in
// proportion to x, on the grid g; only where it still ends within the measure (a lower voice entering at
// the half under a held note).
void alignLateVoices(const std::vector<CKvMsg*>& all, std::int32_t L, std::int32_t g) {
    std::map<std::uint8_t, std::vector<CKvMsg*>> voices;
    for (CKvMsg* m : all) voices[m->m_nVoice].push_back(m);
    if (voices.size() < 2) return;
    for (auto& [voice, list] : voices) {
        const CKvMsg* first = *std::min_element(list.begin(), list.end(), [](const CKvMsg* a, const CKvMsg* b) { return a->m_nX < b->m_nX; });
        // The other voices' places (x, start), in x order, closed by the measure's end.
        std::vector<std::pair<std::int32_t, std::int32_t>> places;
        for (const CKvMsg* o : all)
            if (o->m_nVoice != voice) places.emplace_back(o->m_nX, o->m_wStartTime);
        std::sort(places.begin(), places.end());
        if (places.empty() || first->m_nX <= places.front().first + kColumnReach) continue;
        places.emplace_back(kMeasUnits, L);
        std::int32_t entry = -1;
        for (std::size_t k = 0; k + 1 < places.size() && entry < 0; ++k) {
            const auto [x0, t0] = places[k];
            const auto [x1, t1] = places[k + 1];
            if (std::abs(first->m_nX - x1) <= kColumnReach) entry = t1;
            else if (first->m_nX > x0 && first->m_nX < x1 && x1 > x0 && t1 > t0)
                entry = static_cast<std::int32_t>(platform::divRoundHalfAway(t0 + MulDiv(t1 - t0, first->m_nX - x0, x1 - x0), g)) * g;
        }
        if (entry <= first->m_wStartTime) continue;
        const std::int32_t shift = entry - first->m_wStartTime;
        std::int32_t end = 0;
        for (CKvMsg* m : list) end = std::max<std::int32_t>(end, m->m_wStartTime + m->GetPlayTime());
        if (end + shift > L) continue;
        for (CKvMsg* m : list) setStart(*m, m->m_wStartTime + shift);
    }
}

// Where an element of a voice short of the measure stands in no column of another voice but alone of its voice
// between two elements of a voice that adds up to the measure exactly (a value of the short voice read without
// its dot): the time between those two in proportion to x, on the grid g, up to the later one's start (a head
// standing just before that one's column, beside its head a second away); -1 where it stands in a column,
// outside such a pair, beside another element of its voice between them, or no later than it starts.
std::int32_t entryBetween(const std::map<std::uint8_t, std::vector<CKvMsg*>>& voices,
                          const std::map<std::uint8_t, std::int64_t>& sums, std::uint8_t voice, const CKvMsg& m,
                          std::int32_t L, std::int32_t reach, std::int32_t g) {
    std::int32_t entry = -1;
    for (const auto& [other, list] : voices) {
        if (other == voice) continue;
        const CKvMsg *left = nullptr, *right = nullptr;
        for (const CKvMsg* o : list) {
            if (std::abs(o->m_nX - m.m_nX) <= reach) return -1;
            if (o->m_nX < m.m_nX && (!left || o->m_nX > left->m_nX)) left = o;
            if (o->m_nX > m.m_nX && (!right || o->m_nX < right->m_nX)) right = o;
        }
        if (sums.at(other) != L || !left || !right || right->m_wStartTime <= left->m_wStartTime) continue;
        // Elements of its own voice beside it between the two set the spacing there, not the time.
        const std::vector<CKvMsg*>& own = voices.at(voice);
        if (std::any_of(own.begin(), own.end(),
                        [&](const CKvMsg* e) { return e != &m && e->m_nX > left->m_nX && e->m_nX < right->m_nX; }))
            continue;
        const std::int32_t t0 = left->m_wStartTime, t1 = right->m_wStartTime;
        const std::int32_t at = t0 + MulDiv(t1 - t0, m.m_nX - left->m_nX, right->m_nX - left->m_nX);
        const std::int32_t t = static_cast<std::int32_t>(platform::divRoundHalfAway(at, g)) * g;
        if (t > m.m_wStartTime && t > t0 && t <= t1) entry = entry < 0 ? t : std::min(entry, t);
    }
    return entry;
}

// A voice that falls short of the measure leaves its gap unprinted (a hidden rest, or a rest the recognition
// missed): timed one element after the other, an element that stands in the column of a later element of
// another voice (x within reach) moves on to that element's start, and the voice's later elements with it;
// only where the voice still ends within the measure. An element in no column that stands between two
// elements of a voice adding up to the measure moves on in the same way to the time its x gives between
// them, on the grid g. A voice whose values add up to more than the measure gives no columns: its times are
// not settled before its triplets are found.
void alignVoiceGaps(const std::vector<CKvMsg*>& all, std::int32_t L, std::int32_t reach, std::int32_t g) {
    std::map<std::uint8_t, std::vector<CKvMsg*>> voices;
    std::map<std::uint8_t, std::int64_t> sums;
    for (CKvMsg* m : all) {
        voices[m->m_nVoice].push_back(m);
        sums[m->m_nVoice] += m->GetPlayTime();
    }
    if (voices.size() < 2) return;
    for (auto& [voice, list] : voices) {
        std::stable_sort(list.begin(), list.end(), [](const CKvMsg* a, const CKvMsg* b) { return a->m_nX < b->m_nX; });
        for (std::size_t k = 1; k < list.size(); ++k) {
            CKvMsg* m = list[k];
            std::int32_t entry = -1;
            for (const CKvMsg* o : all)
                if (o->m_nVoice != voice && sums[o->m_nVoice] <= L && std::abs(o->m_nX - m->m_nX) <= reach &&
                    o->m_wStartTime > m->m_wStartTime)
                    entry = entry < 0 ? o->m_wStartTime : std::min<std::int32_t>(entry, o->m_wStartTime);
            if (entry < 0 && g > 0 && sums[voice] < L) entry = entryBetween(voices, sums, voice, *m, L, reach, g);
            if (entry < 0) continue;
            const std::int32_t shift = entry - m->m_wStartTime;
            std::int32_t end = 0;
            for (std::size_t j = k; j < list.size(); ++j)
                end = std::max<std::int32_t>(end, list[j]->m_wStartTime + list[j]->GetPlayTime());
            if (end + shift > L) continue;
            for (std::size_t j = k; j < list.size(); ++j) setStart(*list[j], list[j]->m_wStartTime + shift);
        }
    }
}

// Times the elements of each of the voices one after the other from the measure's start, in x order.
void retimeInOrder(const std::vector<CKvMsg*>& all, std::initializer_list<std::uint8_t> voices) {
    std::vector<CKvMsg*> ordered(all);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const CKvMsg* a, const CKvMsg* b) { return a->m_nX < b->m_nX; });
    for (const std::uint8_t voice : voices) {
        std::int64_t t = 0;
        for (CKvMsg* m : ordered)
            if (m->m_nVoice == voice) {
                setStart(*m, static_cast<std::int32_t>(t));
                t += m->GetPlayTime();
            }
    }
}

std::int64_t playTime(CKvMsg* m) {
    return static_cast<std::int64_t>(m->GetPlayTime());
}

// A voice that ends short of the measure, where no voice runs past it, may leave a gap unprinted (a hidden rest)
// that no column of another voice shows, only the printed spacing: its elements of one value stand a like distance
// apart, and the step from one across the gap is wider by the space of the time left out. A step from an element
// of that value wider than the widest other step from that value (two at least) by kGapSteps steps of the grid g
// or more is the gap: the element after it starts that much later, on the grid, than the one before it ends, and
// the later elements move on as far as they must to follow it. The rest of the time the voice leaves after its
// end lies after its last element, whose space to the bar line shows it alike. Nothing moves where more than one
// step is that wide, where the two gaps do not together hold the time the voice leaves after its end (within a
// grid step), or where the voice would then run past the measure.
void openGapsBySpacing(const std::vector<CKvMsg*>& all, std::int32_t L, std::int32_t g) {
    std::map<std::uint8_t, std::vector<CKvMsg*>> voices;
    std::map<std::uint8_t, std::int64_t> sums;
    for (CKvMsg* m : all) {
        voices[m->m_nVoice].push_back(m);
        sums[m->m_nVoice] += playTime(m);
    }
    if (g <= 0 || std::any_of(sums.begin(), sums.end(), [&](const auto& s) { return s.second > L; })) return;
    for (auto& byVoice : voices) {
        std::vector<CKvMsg*>& list = byVoice.second;
        std::stable_sort(list.begin(), list.end(), [](const CKvMsg* a, const CKvMsg* b) { return a->m_nX < b->m_nX; });
        // The space from element k to the next (to the bar line after the last).
        const auto space = [&](std::size_t k) {
            return (k + 1 < list.size() ? list[k + 1]->m_nX : kMeasUnits) - list[k]->m_nX;
        };
        // The time on the grid that the space after element k holds beyond the widest space after another
        // element of its value but the gap; -1 where fewer than two others set that space.
        const auto extraTime = [&](std::size_t k, std::optional<std::size_t> gap) -> std::int64_t {
            const std::int64_t value = playTime(list[k]);
            std::int32_t widest = 0, others = 0;
            for (std::size_t j = 0; j + 1 < list.size(); ++j) {
                if (j == k || j == gap || playTime(list[j]) != value || space(j) <= kSameColumn) continue;
                widest = std::max(widest, space(j));
                ++others;
            }
            if (value <= 0 || others < 2) return -1;
            if (space(k) <= widest) return 0;
            return platform::divRoundHalfAway(value * (space(k) - widest), std::int64_t{widest} * g) * g;
        };
        std::optional<std::size_t> gap;
        std::int64_t gapTime = 0;
        bool clear = true;
        for (std::size_t k = 0; k + 1 < list.size() && clear; ++k) {
            if (space(k) <= kSameColumn) continue;
            const std::int64_t extra = extraTime(k, std::nullopt);
            if (extra < kGapSteps * g) continue;
            clear = !gap;
            gap = k;
            gapTime = extra;
        }
        const std::int64_t endTime = extraTime(list.size() - 1, gap);
        std::int64_t end = 0;  // where the voice ends as timed so far
        for (CKvMsg* m : list) end = std::max<std::int64_t>(end, m->m_wStartTime + playTime(m));
        if (!clear || !gap || endTime < 0 || std::abs(gapTime + endTime - (L - end)) > g) continue;
        std::int64_t t = std::int64_t{list[*gap]->m_wStartTime} + playTime(list[*gap]) + gapTime;
        std::vector<std::int32_t> starts;
        for (std::size_t j = *gap + 1; j < list.size(); ++j) {
            t = std::max<std::int64_t>(t, list[j]->m_wStartTime);
            starts.push_back(static_cast<std::int32_t>(t));
            t += playTime(list[j]);
        }
        if (t > L) continue;
        for (std::size_t j = *gap + 1; j < list.size(); ++j) setStart(*list[j], starts[j - *gap - 1]);
    }
}

// A staff measure read as one voice that runs past the measure, its stems printed both ways, where the notes
// stemmed one way add up to the measure exactly and those stemmed the other way to less: a held note of one voice
// under (or over) a figure of another that stands in none of its columns, so that no column showed the two voices;
// the notes stemmed up are the upper voice. Each note of the figure stands within the space of a held note (from
// its x to the next held note's, the last's to the bar line) that lasts at least twice the figure's notes standing
// there: a melody whose stems turn with its pitch, its notes of like values by turns, is no such pair. False
// where a rest or a note without a printed stem is among them.
bool stemsMakeTwoVoices(const std::vector<CKvMsg*>& all, std::int64_t L,
                        const std::function<std::optional<bool>(const CKvMsg&)>& stemOf) {
    std::int64_t up = 0, down = 0;
    for (CKvMsg* m : all) {
        const std::optional<bool> stem = stemOf(*m);
        if (m->m_nKind == MsgKind::Rest || !stem) return false;
        (*stem ? up : down) += playTime(m);
    }
    if (!(up > 0 && down > 0 && ((up == L && down < L) || (down == L && up < L)))) return false;
    const bool heldUp = up == L;
    std::vector<CKvMsg*> held;
    for (CKvMsg* m : all)
        if (*stemOf(*m) == heldUp) held.push_back(m);
    std::stable_sort(held.begin(), held.end(), [](const CKvMsg* a, const CKvMsg* b) { return a->m_nX < b->m_nX; });
    std::vector<std::int64_t> within(held.size(), 0);
    for (CKvMsg* m : all) {
        if (*stemOf(*m) == heldUp) continue;
        std::optional<std::size_t> in;
        for (std::size_t k = 0; k < held.size(); ++k)
            if (m->m_nX >= held[k]->m_nX && (k + 1 == held.size() || m->m_nX < held[k + 1]->m_nX)) in = k;
        if (!in) return false;
        within[*in] += playTime(m);
    }
    for (std::size_t k = 0; k < held.size(); ++k)
        if (2 * within[k] > playTime(held[k])) return false;
    return true;
}

// Two voices that take turns in one line of music, as a string part shares a figure between its stems (a beam of
// the lower voice spanning the upper voice's notes): neither voice adds up to the measure, no element of one stands
// in a column of the other's (x within reach), each voice has an element between two of the other's, and all the
// elements together add up to the measure exactly. Each element, in x order, then starts where the one before it,
// of either voice, ends. False where the voices do not take turns so; nothing is timed then.
bool timeVoicesThatTakeTurns(const std::vector<CKvMsg*>& all, std::int32_t L, std::int32_t reach) {
    std::map<std::uint8_t, std::int64_t> sums;
    std::int64_t total = 0;
    std::vector<CKvMsg*> ordered;
    for (CKvMsg* m : all) {
        if (playTime(m) <= 0) continue;
        sums[m->m_nVoice] += playTime(m);
        total += playTime(m);
        ordered.push_back(m);
    }
    if (sums.size() != 2 || total != L) return false;
    if (std::any_of(sums.begin(), sums.end(), [&](const auto& s) { return s.second >= L; })) return false;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const CKvMsg* a, const CKvMsg* b) { return a->m_nX < b->m_nX; });
    // Two elements of different voices within reach leave two neighbours in x order of different voices within it.
    for (std::size_t k = 1; k < ordered.size(); ++k)
        if (ordered[k]->m_nVoice != ordered[k - 1]->m_nVoice && ordered[k]->m_nX - ordered[k - 1]->m_nX <= reach)
            return false;
    for (const auto& bySum : sums) {
        const std::uint8_t voice = bySum.first;
        const auto first =
            std::find_if(ordered.begin(), ordered.end(), [&](const CKvMsg* m) { return m->m_nVoice != voice; });
        const auto last =
            std::find_if(ordered.rbegin(), ordered.rend(), [&](const CKvMsg* m) { return m->m_nVoice != voice; });
        if (!std::any_of(first, last.base(), [&](const CKvMsg* m) { return m->m_nVoice == voice; })) return false;
    }
    std::int64_t t = 0;
    for (CKvMsg* m : ordered) {
        setStart(*m, static_cast<std::int32_t>(t));
        t += playTime(m);
    }
    return true;
}

// The two voices of a measure's elements, the one whose play times add up to more than the measure's L first.
struct TwoVoices {
    std::uint8_t full = 0, other = 0;
    std::int64_t fullSum = 0, otherSum = 0;
};

// Empty where the elements are not of exactly two voices or neither voice runs over.
std::optional<TwoVoices> overfullOfTwo(const std::vector<CKvMsg*>& all, std::int32_t L) {
    std::map<std::uint8_t, std::int64_t> sums;
    for (CKvMsg* m : all) sums[m->m_nVoice] += playTime(m);
    if (sums.size() != 2) return std::nullopt;
    auto full = sums.begin(), other = std::next(full);
    if (full->second <= L) std::swap(full, other);
    if (full->second <= L) return std::nullopt;
    return TwoVoices{full->first, other->first, full->second, other->second};
}

// Two voices, one over-full and the other short: an unbeamed element of the over-full voice that stands in
// the column of another of its elements (x within reach) with another value (two stems one way, a chord or
// note of each voice) moves to the short voice where that alone makes both voices add up to the measure;
// both voices are then timed one element after the other from the measure's start. Nothing moves where more
// than one element would fit.
void moveColumnMateThatFits(const std::vector<CKvMsg*>& all, std::int32_t L, std::int32_t reach) {
    const std::optional<TwoVoices> voices = overfullOfTwo(all, L);
    if (!voices || voices->otherSum >= L) return;
    const std::uint8_t full = voices->full, shortVoice = voices->other;
    CKvMsg* chosen = nullptr;
    for (CKvMsg* m : all) {
        if (m->m_nVoice != full || m->m_pParent == nullptr || m->m_nParentType == ObjType::Symbol) continue;
        const std::int64_t d = playTime(m);
        if (d <= 0 || voices->fullSum - d != L || voices->otherSum + d != L) continue;
        const bool mate = std::any_of(all.begin(), all.end(), [&](CKvMsg* o) {
            return o != m && o->m_nVoice == full && std::abs(o->m_nX - m->m_nX) <= reach && playTime(o) != d;
        });
        if (!mate) continue;
        if (chosen != nullptr) return;
        chosen = m;
    }
    if (chosen == nullptr) return;
    chosen->ChangeVoice(shortVoice);
    retimeInOrder(all, {full, shortVoice});
}

// Two voices, one over-full by a dot: a dot printed between the heads of one column, where a head of either
// voice could own it, was read as the dot of the wrong voice or of both. It is the dot of the voice it makes add
// up to the measure: the over-full voice's dotted element of that column loses it, and the other voice's
// element of the column takes it where that voice is short by just that dot (read as the over-full voice's
// alone) or keeps its own where that voice already adds up (read as both voices' dot). Nothing changes where
// more than one element would fit; the voices that change are timed one element after the other from the
// measure's start. True where a dot moved.
bool giveDotToTheVoiceItFills(const std::vector<CKvMsg*>& all, std::int32_t L, std::int32_t reach) {
    const std::optional<TwoVoices> voices = overfullOfTwo(all, L);
    if (!voices || voices->otherSum > L) return false;
    const std::uint8_t full = voices->full, other = voices->other;
    const auto note = [](const CKvMsg* m) { return m->m_nKind == MsgKind::Note || m->m_nKind == MsgKind::Chord; };
    CKvMsg *chosen = nullptr, *taker = nullptr;
    for (CKvMsg* m : all) {
        // A single dot adds half the plain value: a third of the dotted one.
        if (m->m_nVoice != full || m->m_byDots != 1 || !note(m) || voices->fullSum - playTime(m) / 3 != L) continue;
        for (CKvMsg* o : all) {
            if (o->m_nVoice != other || !note(o) || std::abs(o->m_nX - m->m_nX) > reach) continue;
            const bool keeps = o->m_byDots > 0 && voices->otherSum == L;
            const bool takes = o->m_byDots == 0 && voices->otherSum + playTime(o) / 2 == L;
            if (!keeps && !takes) continue;
            if (chosen != nullptr) return false;
            chosen = m;
            taker = takes ? o : nullptr;
        }
    }
    if (chosen == nullptr) return false;
    const auto setDots = [](CKvMsg& m, std::uint8_t dots) {
        m.m_byDots = dots;
        m.SetPlayTime();
        if (m.m_nKind == MsgKind::Chord) m.CalcPlayTime();
    };
    setDots(*chosen, 0);
    if (taker == nullptr) {
        retimeInOrder(all, {full});
        return true;
    }
    taker->m_wLayoutC = chosen->m_wLayoutC;
    setDots(*taker, 1);
    retimeInOrder(all, {full, other});
    return true;
}

}  // namespace

std::pair<std::int32_t, std::int32_t> headSpan(const SEM_NOTE& n) {
    const std::size_t count =
        std::clamp<std::size_t>(static_cast<std::size_t>(std::max(n.headCount, 1)), 1, kSemHeadSlots);
    std::int32_t top = n.heads[0].position, bottom = top;
    for (std::size_t k = 1; k < count; ++k) {
        top = std::min(top, n.heads[k].position);
        bottom = std::max(bottom, n.heads[k].position);
    }
    return {top, bottom};
}

CKvMeas* CLoadSem::LocateMeasure(CKvBlock& block, std::int32_t staff, const SEM_MEAS& record, std::int32_t x,
                                 std::int32_t mode, std::int32_t* measX) {
    const std::int32_t X = LayoutX(x);
    const auto& bounds = block.m_arrMeasX;
    std::int32_t index = 0;
    for (std::size_t k = 1; k + 1 < bounds.size(); ++k)
        if (bounds[k] <= X) index = static_cast<std::int32_t>(k);
    m_nLastMeasIndex = index;
    if (staff < 0 || staff >= block.GetStaffNum()) return nullptr;
    CKvMeas* meas = block.GetStaff(static_cast<short>(staff))->GetMeas(static_cast<long>(block.m_nFirstMeas) + index);
    if (!meas || !measX) return meas;
    const std::int32_t left = bounds.empty() ? 0 : bounds[static_cast<std::size_t>(index)];
    std::int32_t v = 0;
    if (index > 0) {
        v = X - left;
    } else if (record.leftMostX >= 1) {
        v = static_cast<std::int32_t>(LoadSemRound((std::int64_t{x} - record.leftMostX) * 6 * record.scale, 1600)) +
            meas->m_nHeaderWidth;
    } else if (mode == 0) {
        const std::int32_t w = bounds.size() > 1 ? bounds[1] - bounds[0] : 0;
        v = (w - meas->m_nHeaderWidth - meas->m_nNoteRightMargin) / 2 + meas->m_nHeaderWidth - kCentreLead;
    } else {
        v = X - left;
        if (mode == kDynamicsMode) v = std::max<std::int32_t>(v, meas->m_nHeaderWidth);
    }
    *measX = std::max(v, 0);
    return meas;
}

namespace {

// The count of bars of the rests that are all a staff measure holds, as the recognition read it over a rest of
// several bars printed in one measure (a bar across the measure, or church rests: breve and whole rests); 0 when
// the measure holds anything else or no count was read.
std::int32_t restBarsOf(const SEM_MEAS& record) {
    constexpr std::int32_t kBreveRestCode = kFirstRestCode;
    std::int32_t bars = 0;
    for (const SEM_ITEM& item : record.items) {
        if (item.kind != kSemNote) continue;
        const SEM_HEAD& head = item.note.heads[0];
        if (item.note.headCount != 1 || item.note.crossStaff != 0 || head.staffOffset != 0 ||
            (head.duration != kBreveRestCode && head.duration != kWholeRestCode) || head.restBars <= 0 ||
            (bars > 0 && head.restBars != bars))
            return 0;
        bars = head.restBars;
    }
    return bars;
}

// Per measure column of the system, the count of bars of a rest of several bars that every staff holds alone
// with the same count (at least 2), else 0. The score keeps such a rest for the whole column: a column where
// one staff plays stays a column of single measures.
std::vector<std::int32_t> multiMeasureRests(const SEM_SYSTEM& sys, short blockStaves) {
    std::size_t columns = 0;
    for (const SEM_STAFF& st : sys.staves) columns = std::max(columns, st.measures.size());
    std::vector<std::int32_t> bars(columns, 0);
    if (sys.staves.empty() || sys.staves.size() != static_cast<std::size_t>(blockStaves)) return bars;
    for (std::size_t i = 0; i < columns; ++i) {
        std::int32_t common = -1;
        for (const SEM_STAFF& st : sys.staves) {
            const std::int32_t n = i < st.measures.size() ? restBarsOf(st.measures[i]) : 0;
            common = common < 0 || common == n ? n : 0;
        }
        bars[i] = common >= 2 ? common : 0;
    }
    return bars;
}

}  // namespace

void CLoadSem::addMultiMeasureRest(CKvMeas& meas, std::int32_t bars) {
    // The bar is drawn over the middle of the measure, kMultiRestShare per cent of its width, on the middle
    // line (y 16).
    constexpr std::int32_t kMultiRestShare = 60;
    constexpr std::int16_t kMiddleLineY = 16;
    const auto width = static_cast<std::int16_t>(kMeasUnits * kMultiRestShare / 100);
    CKvMsg rest(static_cast<CKvObject*>(&meas));
    rest.m_nKind = MsgKind::MultiMeasRest;
    rest.m_wValue = static_cast<std::uint16_t>(std::min<std::int32_t>(bars, 0xFFFF));
    rest.m_nX = static_cast<std::int16_t>((kMeasUnits - width) / 2);
    rest.m_nX2 = static_cast<std::int16_t>(rest.m_nX + width);
    rest.m_nY = kMiddleLineY;
    rest.m_nY2 = kMiddleLineY;
    rest.m_clrColor = 0;
    rest.MakeMsgCtrlPoint();
    m_pDoc->AddMsg(&meas, &rest, 1, 0);
}

void CLoadSem::CreateNotesAndBeams() {
    if (m_Output.pages.empty() || !m_pCurPage) return;
    SEM_PAGE& page = m_Output.pages.front();
    suppliedDots_.clear();
    short blockIndex = 0;
    for (SEM_SYSTEM& sys : page.systems) {
        if (sys.staves.empty()) continue;
        CKvBlock* block = blockIndex < m_pCurPage->GetBlockNum() ? m_pCurPage->GetBlock(blockIndex) : nullptr;
        m_nCurBlock = blockIndex++;
        if (!block) return;
        // 1: common left-most note x of the first measures.
        std::int32_t run = 0;
        for (const SEM_STAFF& st : sys.staves) {
            if (st.measures.empty()) continue;
            const std::int32_t m = st.measures[0].leftMostX;
            if (m >= 0 && ((run == 0 && m > 0) || m < run)) run = m;
        }
        if (run > 0)
            for (SEM_STAFF& st : sys.staves)
                if (!st.measures.empty()) st.measures[0].leftMostX = run;
        // 2: every measure of every staff; a column of rests of several bars holds the rest of its bars alone.
        const std::vector<std::int32_t> restBars = multiMeasureRests(sys, block->GetStaffNum());
        for (std::size_t j = 0; j < sys.staves.size() && static_cast<short>(j) < block->GetStaffNum(); ++j)
            for (std::size_t i = 0; i < sys.staves[j].measures.size(); ++i) {
                const std::int32_t bars = i < restBars.size() ? restBars[i] : 0;
                if (bars > 0)
                    std::erase_if(sys.staves[j].measures[i].items,
                                  [](const SEM_ITEM& item) { return item.kind == kSemNote; });
                fillMeasure(*block, static_cast<std::int32_t>(j), sys.staves[j], static_cast<std::int32_t>(i), run);
                CKvStaff* staff = block->GetStaff(static_cast<short>(j));
                CKvMeas* meas = staff ? staff->GetMeas(static_cast<long>(block->m_nFirstMeas + i)) : nullptr;
                if (meas && bars > 0) addMultiMeasureRest(*meas, bars);
            }
        // 3: short measures as printed (pickups), timed one element after the other.
        std::size_t columns = 0;
        for (const SEM_STAFF& st : sys.staves) columns = std::max(columns, st.measures.size());
        for (std::size_t i = 0; i < columns; ++i)
            timeShortMeasure(*block, static_cast<long>(block->m_nFirstMeas) + static_cast<long>(i));
        // 4: staves short of a measure that other staves fill, in those staves' columns.
        for (std::size_t i = 0; i < columns; ++i)
            alignShortStavesToColumns(*block, static_cast<long>(block->m_nFirstMeas) + static_cast<long>(i));
        // 5: figures that pass from staff to staff in triplets.
        for (std::size_t i = 0; i < columns; ++i)
            timeFigureAcrossStaves(*block, static_cast<long>(block->m_nFirstMeas) + static_cast<long>(i));
    }
}

namespace {

// The time the single voice of a measure takes, its elements one after the other; -1 when it has more
// voices, 0 when it holds no note or rest.
std::int64_t singleVoiceTime(CKvMeas& meas) {
    std::int64_t sum = 0;
    for (CKvMsg* m : childrenOf(meas))
        if (m->m_nVoice > 1) return -1;
    for (CKvMsg* m : timedElements(meas)) {
        if (m->m_nVoice > 1) return -1;
        sum += m->GetPlayTime();
    }
    return sum;
}

// The timed elements of a measure, voice by voice.
std::map<std::uint8_t, std::vector<CKvMsg*>> timedVoices(CKvMeas& meas) {
    std::map<std::uint8_t, std::vector<CKvMsg*>> voices;
    for (CKvMsg* m : timedElements(meas))
        if (m->GetPlayTime() > 0) voices[m->m_nVoice].push_back(m);
    return voices;
}

// Whether a voice's elements are a whole rest alone: a rest of the whole measure, whatever its time signature.
bool restsTheMeasure(const std::vector<CKvMsg*>& voice) {
    return voice.size() == 1 && voice.front()->m_nKind == MsgKind::Rest && voice.front()->m_wType == 1;
}

// The time the longest voice of a measure takes, a voice resting the whole measure aside: its written value tells
// nothing of how long the measure is (a pickup of two beats prints it as well).
std::int64_t longestVoiceTimeBesideMeasureRests(CKvMeas& meas) {
    std::int64_t longest = 0;
    for (const auto& [voice, list] : timedVoices(meas)) {
        if (restsTheMeasure(list)) continue;
        std::int64_t sum = 0;
        for (CKvMsg* m : list) sum += m->GetPlayTime();
        longest = std::max(longest, sum);
    }
    return longest;
}

const CKvObject* beamOf(const CKvMsg* m);

// The measures of one index on the block's staves, top to bottom.
std::vector<CKvMeas*> measuresAt(CKvBlock& block, long index) {
    std::vector<CKvMeas*> column;
    for (short j = 0; j < block.GetStaffNum(); ++j)
        if (CKvStaff* staff = block.GetStaff(j))
            if (CKvMeas* meas = staff->GetMeas(index)) column.push_back(meas);
    return column;
}

// The time the most staves take (time -> staves taking it), with how many take it and how many take the
// next most common time.
struct CommonTime {
    std::int64_t time = 0;
    std::size_t most = 0, runnerUp = 0;
};
CommonTime mostCommonTime(const std::map<std::int64_t, std::size_t>& staves) {
    CommonTime c;
    for (const auto& [t, n] : staves) {
        if (n > c.most) {
            c.runnerUp = c.most;
            c.most = n;
            c.time = t;
        } else {
            c.runnerUp = std::max(c.runnerUp, n);
        }
    }
    return c;
}

}  // namespace

// A dot supplied to a note of a voice short of its measure (one the print seemed to have lost) is taken back
// where at least two other staves, none given a dot, take one same shorter time in a single voice and the note's
// voice takes that time without it: every staff short alike is a measure short as printed (the part of a measure
// before a double bar that the next measure's pickup completes), not a dot lost on one staff.
void CLoadSem::takeBackSuppliedDots(const std::vector<CKvMeas*>& column) {
    if (suppliedDots_.empty() || column.size() < 3) return;
    std::map<std::int64_t, std::size_t> staves;  // time -> staves of one voice, none given a dot, taking it
    std::vector<CKvMsg*> dotted(column.size(), nullptr);
    std::vector<std::int64_t> times(column.size(), -1);
    for (std::size_t k = 0; k < column.size(); ++k) {
        times[k] = singleVoiceTime(*column[k]);
        std::size_t given = 0;
        for (CKvMsg* m : timedElements(*column[k]))
            if (suppliedDots_.contains({column[k], m->m_nX, m->m_nY})) {
                dotted[k] = m;
                ++given;
            }
        if (given > 1) dotted[k] = nullptr;
        if (given == 0 && times[k] > 0 && times[k] < column[k]->m_nWholeCount) ++staves[times[k]];
    }
    const CommonTime common = mostCommonTime(staves);
    if (common.most < 2 || common.runnerUp == common.most) return;
    const std::int64_t time = common.time;
    for (std::size_t k = 0; k < column.size(); ++k) {
        CKvMsg* m = dotted[k];
        // A single dot adds half the plain value: a third of the dotted one.
        if (!m || times[k] < 0 || m->m_byDots != 1 || times[k] - m->GetPlayTime() / 3 != time) continue;
        m->m_byDots = 0;
        m->SetPlayTime();
        suppliedDots_.erase({column[k], m->m_nX, m->m_nY});
    }
}

namespace {

// Whether the single-staff measure at index, taking `time` in one voice, and the measure before or after it in
// its block, also of one voice, together take just the time of the measure: a measure split in two by a repeat
// sign or double bar, the part before it short as printed and the pickup after it completing it.
bool completedByNeighbour(CKvBlock& block, long index, std::int64_t time) {
    const std::vector<CKvMeas*> column = measuresAt(block, index);
    const long first = block.m_nFirstMeas, last = first + block.measCount() - 1;
    for (const long other : {index - 1, index + 1}) {
        if (other < first || other > last) continue;
        const std::vector<CKvMeas*> beside = measuresAt(block, other);
        if (beside.size() != 1) continue;
        const std::int64_t t = singleVoiceTime(*beside.front());
        if (t > 0 && t + time == column.front()->m_nWholeCount &&
            beside.front()->m_nWholeCount == column.front()->m_nWholeCount)
            return true;
    }
    return false;
}

}  // namespace

// A measure shorter than its time signature in which at least two staves hold notes or rests, each in one
// voice taking the same time, is short as printed (a pickup, the part of a measure before a repeat): its
// elements follow one another from its start rather than spreading over the measure by x. The time most
// staves take decides, where at least two take it and no other time is taken as often: a staff of another,
// shorter time may have lost a note, where spreading by x keeps its later notes in place, and a staff of
// several voices is left as its voices are timed, its longest voice counting as its time. A staff that fills
// the measure makes it no short measure; a whole rest alone in its voice rests the measure however short it is
// and counts as no time. A system of one staff has no other staff to agree with: there only
// the score's first measure, short in one voice of plain values, is taken as short as printed (the piece's
// pickup), and so is a measure that the measure next to it in the system completes (see completedByNeighbour);
// any other short measure more likely lost a note. Where only staves of two voices run past the time
// the other staves agree on, one that runs past it by a dot printed in a column of both voices (a head shared by a
// dotted note and a note of the other voice's beam) gives that dot to the voice it makes take that time, as in a
// full measure.
void CLoadSem::timeShortMeasure(CKvBlock& block, long index) {
    const std::vector<CKvMeas*> column = measuresAt(block, index);
    takeBackSuppliedDots(column);
    std::map<std::int64_t, std::size_t> staves;  // time -> staves taking it
    std::vector<std::int64_t> single(column.size(), -1);
    std::int64_t time = 0;
    std::size_t most = 0, runnerUp = 0;
    const auto count = [&]() {
        staves.clear();
        for (std::size_t k = 0; k < column.size(); ++k) {
            CKvMeas* meas = column[k];
            single[k] = singleVoiceTime(*meas);
            const std::int64_t t = longestVoiceTimeBesideMeasureRests(*meas);
            if (t == 0 && single[k] > 0) single[k] = 0;  // the staff rests the whole measure
            if (t >= meas->m_nWholeCount) return false;
            if (t > 0) ++staves[t];
        }
        const CommonTime common = mostCommonTime(staves);
        time = common.time;
        most = common.most;
        runnerUp = common.runnerUp;
        return true;
    };
    if (!count()) return;
    const bool onlyVoicesRunOver = std::all_of(single.begin(), single.end(), [&](std::int64_t t) { return t <= time; });
    if (column.size() > 1 && most >= 2 && runnerUp < most && staves.rbegin()->first != time && onlyVoicesRunOver) {
        bool moved = false;
        for (std::size_t k = 0; k < column.size(); ++k) {
            if (single[k] >= 0 || longestVoiceTimeBesideMeasureRests(*column[k]) <= time) continue;
            const std::int32_t width = column[k]->widthForKind(MsgKind::Note);
            const std::int32_t reach =
                width > 0 ? std::max(kColumnReach, MulDiv(lineSpace(), kMeasUnits, width)) : kColumnReach;
            moved =
                giveDotToTheVoiceItFills(timedElements(*column[k]), static_cast<std::int32_t>(time), reach) || moved;
        }
        if (moved && !count()) return;
    }
    if (column.size() == 1) {
        // Tuplets' rounded values may fall just short of the measure they fill.
        const std::vector<CKvMsg*> elements = timedElements(*column.front());
        const bool tuplets =
            std::any_of(elements.begin(), elements.end(), [](const CKvMsg* m) { return m->m_wValue != 0; });
        if (single.front() <= 0 || tuplets) return;
        if (index != 0 && !completedByNeighbour(block, index, single.front())) return;
    } else if (most < 2 || runnerUp == most || staves.rbegin()->first != time) {
        return;
    }
    for (std::size_t k = 0; k < column.size(); ++k) {
        if (single[k] != time) continue;
        std::int32_t t = 0;
        for (CKvMsg* m : timedElements(*column[k])) {
            setStart(*m, t);
            t += static_cast<std::int32_t>(m->GetPlayTime());
        }
    }
}

// A staff of one voice short of a measure that a voice of another staff fills leaves part of the measure
// unprinted: a rest left out, or the part's notes printed on the other staff of its instrument (a chord stemmed
// across to the staff below). Timed one element after the other, its elements lose the time of that gap: an
// element that stands in the column of an element of a voice that fills the measure takes that element's start
// where it is later, the staff's later elements moving on with it, as long as the staff still ends within the
// measure; a beam whose members all stand on the staff holds no such gap. A column here is kColumnReach wide, not a
// line space: heads of short values across the staves may stand little more than a line space apart.
void CLoadSem::alignShortStavesToColumns(CKvBlock& block, long index) {
    const std::vector<CKvMeas*> column = measuresAt(block, index);
    if (column.size() < 2) return;
    // The places (x, start) of the elements of the voices that fill the measure, staff by staff.
    std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> places(column.size());
    for (std::size_t k = 0; k < column.size(); ++k) {
        const std::int32_t L = column[k]->m_nWholeCount;
        std::map<std::uint8_t, std::int64_t> sums;
        const std::vector<CKvMsg*> elements = timedElements(*column[k]);
        for (CKvMsg* m : elements) sums[m->m_nVoice] += m->GetPlayTime();
        for (CKvMsg* m : elements)
            if (L > 0 && sums[m->m_nVoice] == L && m->GetPlayTime() > 0)
                places[k].emplace_back(m->m_nX, m->m_wStartTime);
    }
    for (std::size_t k = 0; k < column.size(); ++k) {
        CKvMeas& meas = *column[k];
        const std::int32_t L = meas.m_nWholeCount;
        const std::int64_t sum = singleVoiceTime(meas);
        if (L <= 0 || sum <= 0 || sum >= L) continue;
        std::vector<CKvMsg*> list = timedElements(meas);
        std::stable_sort(list.begin(), list.end(), [](const CKvMsg* a, const CKvMsg* b) { return a->m_nX < b->m_nX; });
        for (std::size_t i = 0; i < list.size(); ++i) {
            CKvMsg* m = list[i];
            // A beam with all its members on this staff holds no gap.
            const CKvObject* beam = beamOf(m);
            if (i > 0 && beam && beamOf(list[i - 1]) == beam &&
                m_wholeBeams.count(static_cast<const CKvMsg*>(beam)) != 0)
                continue;
            std::int32_t entry = -1;
            for (std::size_t o = 0; o < column.size(); ++o)
                if (o != k && column[o]->m_nWholeCount == L)
                    for (const auto& [x, start] : places[o])
                        if (std::abs(x - m->m_nX) <= kColumnReach && start > m->m_wStartTime)
                            entry = entry < 0 ? start : std::min(entry, start);
            if (entry < 0) continue;
            const std::int32_t shift = entry - m->m_wStartTime;
            std::int32_t end = 0;
            for (std::size_t j = i; j < list.size(); ++j)
                end = std::max<std::int32_t>(end,
                                             list[j]->m_wStartTime + static_cast<std::int32_t>(list[j]->GetPlayTime()));
            if (end + shift > L) continue;
            for (std::size_t j = i; j < list.size(); ++j) setStart(*list[j], list[j]->m_wStartTime + shift);
        }
    }
}

namespace {

// The voices of a measure whose elements run past its end.
std::set<std::uint8_t> overfullVoices(CKvMeas& meas) {
    std::map<std::uint8_t, std::int64_t> latest;
    for (CKvMsg* m : timedElements(meas)) {
        std::int64_t& l = latest[m->m_nVoice];
        l = std::max<std::int64_t>(l, std::int64_t{m->m_wStartTime} + m->GetPlayTime());
    }
    std::set<std::uint8_t> out;
    for (const auto& [voice, end] : latest)
        if (end > meas.m_nWholeCount) out.insert(voice);
    return out;
}

// Gives each of the voices' elements the start startOf(element) where the voice keeps its order with them (the
// elements of one column at one time, each later column later); a voice that would not keeps its starts.
template <typename StartOf>
void retimeWhereOrderHolds(const std::vector<CKvMsg*>& all, const std::set<std::uint8_t>& voices, StartOf startOf) {
    for (const std::uint8_t voice : voices) {
        std::vector<CKvMsg*> elements;
        std::vector<std::int32_t> starts;
        bool ordered = true;
        for (CKvMsg* m : all) {
            if (m->m_nVoice != voice) continue;
            const std::int32_t t = startOf(*m);
            if (!elements.empty()) {
                const bool column = std::abs(m->m_nX - elements.back()->m_nX) <= kSameColumn;
                ordered = ordered && (column ? t == starts.back() : t > starts.back());
            }
            elements.push_back(m);
            starts.push_back(t);
        }
        if (!ordered) continue;
        for (std::size_t i = 0; i < elements.size(); ++i) setStart(*elements[i], starts[i]);
    }
}

// A voice that no reading makes add up to its measure is timed by x (CKvMeas::SetStartTimeByXPos), which
// puts its elements at any fraction of the measure. The measure's grid of its shortest value holds the
// printed onsets far more often: each start goes to the nearest grid point, where that keeps the voice's
// elements in their order (one column, one time).
void snapToTheGrid(CKvMeas& meas, const std::set<std::uint8_t>& voices) {
    const std::int32_t L = meas.m_nWholeCount;
    if (voices.empty() || !meas.m_pSystem || L <= 0) return;
    const std::vector<CKvMsg*> all = timedElements(meas);
    std::int32_t shortest = 3;
    for (const CKvMsg* m : all) shortest = std::max<std::int32_t>(shortest, m->m_wType);
    const std::int32_t g = static_cast<std::int32_t>(meas.m_pSystem->m_nTimeBase) >> std::min(shortest - 3, 30);
    if (g <= 0 || g >= L) return;
    retimeWhereOrderHolds(all, voices, [&](const CKvMsg& m) {
        return std::min<std::int32_t>((m.m_wStartTime + g / 2) / g * g, L - g);
    });
}

// An over-full voice beside a voice that adds up (a value misread, or a triplet its metre cannot hold): where its
// element stands in a column of the other voice, it starts with that voice's element, so long as the voice keeps
// its order.
void startWithTheOtherVoice(CKvMeas& meas, const std::set<std::uint8_t>& voices) {
    const std::vector<CKvMsg*> all = timedElements(meas);
    std::vector<const CKvMsg*> settled;
    for (CKvMsg* m : all)
        if (m->GetPlayTime() > 0 && voices.count(m->m_nVoice) == 0) settled.push_back(m);
    if (settled.empty()) return;
    retimeWhereOrderHolds(all, voices, [&](const CKvMsg& m) {
        std::int32_t t = m.m_wStartTime, nearest = kSameColumn + 1;
        for (const CKvMsg* o : settled)
            if (const std::int32_t dx = std::abs(o->m_nX - m.m_nX); dx < nearest) {
                nearest = dx;
                t = o->m_wStartTime;
            }
        return t;
    });
}

// A whole rest alone in its voice rests the whole measure, whatever the time signature (its written value may
// be longer than a measure of 2/4 or 3/4, which times it by x): it starts at the measure's start.
void startMeasureRests(CKvMeas& meas) {
    for (const auto& [voice, list] : timedVoices(meas))
        if (restsTheMeasure(list)) setStart(*list.front(), 0);
}

}  // namespace

void CLoadSem::fillMeasure(CKvBlock& block, std::int32_t staff, SEM_STAFF& semStaff, std::int32_t index, std::int32_t) {
    CKvStaff* kvStaff = block.GetStaff(static_cast<short>(staff));
    CKvMeas* meas = kvStaff->GetMeas(static_cast<long>(block.m_nFirstMeas) + index);
    if (!meas) return;
    SEM_MEAS& record = semStaff.measures[static_cast<std::size_t>(index)];
    // 1-2: previous bar x and the record's scale. The previous record's bar line is its last one: groups carried
    // in from another staff (beams between the staves) follow it in the record.
    std::int32_t prevBarX = 0;
    if (index > 0) {
        const auto& prev = semStaff.measures[static_cast<std::size_t>(index - 1)].items;
        const auto bar =
            std::find_if(prev.rbegin(), prev.rend(), [](const SEM_ITEM& item) { return item.kind == kSemBar; });
        if (bar != prev.rend()) prevBarX = bar->words[kSemBarX];
    }
    record.scale = m_nScale;
    // 3: a first measure whose notes would run past its end is drawn together.
    if (index == 0) {
        std::int32_t largest = INT_MIN;
        bool overflow = false;
        for (const SEM_ITEM& item : record.items) {
            if (item.kind != kSemNote || item.note.x <= largest) continue;
            largest = item.note.x;
            const std::int32_t X = LayoutX(std::int64_t{largest} - record.leftMostX) + meas->m_nHeaderWidth;
            if (meas->AbsXToMeasX(platform::wrap16(X), MsgKind::Note) > kRescaleLimit) overflow = true;
        }
        const std::int64_t span = (std::int64_t{largest} - record.leftMostX) * 6;
        if (overflow && span > 0) {
            const std::int32_t w = meas->widthForKind(MsgKind::Note);
            const std::int32_t margin = std::max(w * 8 / kMeasUnits, 8);
            record.scale = static_cast<std::int32_t>(std::int64_t{w - margin} * 1600 / span);
        }
    }
    // 4: voices and beams.
    mergeChurchRests(record);
    timeCueNotes(record);
    dropStrayHalfRests(record, meas->m_nWholeCount, meas->m_pSystem ? meas->m_pSystem->m_nTimeBase : 0);
    std::vector<MSG_HEAD> notes, rests;
    fillingMeas_ = meas;
    AssignVoices(block, staff, record, notes, rests);
    // 5: the items.
    beamStems_.clear();
    for (SEM_ITEM& item : record.items) {
        switch (item.kind) {
        case kSemNote: CreateNoteFromHead(block, staff, *meas, record, item); break;
        case kSemClef: {
            const std::int32_t x = item.words[kSemClefX];
            const bool inside = index > 0 ? LayoutX(std::int64_t{x} - prevBarX) >= 0
                                          : LayoutX(x) >= kClefAreaSpaces * lineSpace();
            if (!inside) break;
            CKvMsg clef(static_cast<CKvObject*>(meas));
            clef.m_nKind = MsgKind::Clef;
            clef.m_wType = LoadSemClefType(item.words[kSemClefCode], item.words[kSemClefVariant]);
            const short mx = meas->AbsXToMeasX(platform::wrap16(LayoutX(std::int64_t{x} - kClefLead - prevBarX)), MsgKind::Clef);
            clef.m_nX = std::min<std::int16_t>(mx, kMaxClefX);
            clef.m_nY = 0;
            clef.MakeMsgCtrlPoint();
            m_pDoc->AddMsg(meas, &clef, 1, 0);
            break;
        }
        case kSemKey: {
            const std::int32_t n = item.words[kSemKeyCount];
            meas->m_byKeyType = n > 0 ? 1 : n < 0 ? 2 : 0;
            meas->m_byKeyCount = platform::wrapU8(n > 0 ? n : -n);
            break;
        }
        default: break;
        }
    }
    // 6-7: beams, then start times.
    fillingMeas_ = nullptr;
    bindBeams(*meas);
    QuantizeStartTimes(*meas);
    const std::set<std::uint8_t> overfull = overfullVoices(*meas);
    meas->SetStartTimeByXPos();
    snapToTheGrid(*meas, overfull);
    startWithTheOtherVoice(*meas, overfull);
    startMeasureRests(*meas);
    drawBeamedTupletsAsPrinted(*meas);
}

void CLoadSem::AssignVoices(CKvBlock& block, std::int32_t staff, SEM_MEAS& record, std::vector<MSG_HEAD>& notes,
                            std::vector<MSG_HEAD>& rests) {
    m_arrBeams.clear();
    const std::int32_t s = lineSpace();
    const std::int32_t near = s * 5 / 4;
    // 1: the lists.
    for (SEM_ITEM& item : record.items) {
        if (item.kind != kSemNote) continue;
        const SEM_NOTE& n = item.note;
        const SEM_HEAD& head = n.heads[0];
        if ((head.staffOffset != 0 && n.crossStaff == 0) || !validCode(head.duration)) continue;
        if (head.duration == kWholeRestCode && !wholeRestPlace(head.position)) continue;
        std::int32_t mx = 0;
        CKvMeas* meas = LocateMeasure(block, staff, record, n.x, 0, &mx);
        if (!meas || (fillingMeas_ && meas != fillingMeas_)) continue;
        MSG_HEAD entry{&item,
                       std::clamp<std::int32_t>(meas->AbsXToMeasX(platform::wrap16(mx), MsgKind::Note), 0, kMeasUnits),
                       headY(*meas, n, listPosition(n), m_nStaffSize)};
        (head.duration <= kLastNoteCode ? notes : rests).push_back(entry);
    }
    // 2: beam collection.
    for (std::size_t k = 0; k < notes.size(); ++k) {
        const SEM_NOTE& n = notes[k].item->note;
        if (n.beamSize <= 1) continue;
        auto it = std::find_if(m_arrBeams.begin(), m_arrBeams.end(),
                               [&](const auto& b) { return b->id == static_cast<std::int16_t>(n.beamGroup); });
        Sem_Beam* beam = nullptr;
        if (it == m_arrBeams.end()) {
            auto made = std::make_unique<Sem_Beam>();
            made->id = static_cast<std::int16_t>(n.beamGroup);
            made->size = platform::wrap16(n.beamSize);
            made->stemSide = n.stemSide;
            made->startX = made->endX = notes[k].x;
            beam = made.get();
            m_arrBeams.push_back(std::move(made));
        } else {
            beam = it->get();
        }
        if (beam->count >= beam->size) continue;
        if (n.crossStaff != 0) beam->crossStaff = true;
        if (n.heads[0].duration >= kFilledCode) beam->open = false;
        beam->strokes = std::max({beam->strokes, n.firstBeams, n.secondBeams});
        beam->endX = notes[k].x;
        beam->entries.push_back(static_cast<std::int32_t>(k));
        if (n.firstBeams == 1 && n.secondBeams > 1) beam->breaks.push_back(beam->count);
        ++beam->count;
    }
    // A beam between two staves points its stems, and takes its voice, as its first member on this staff.
    for (const auto& beam : m_arrBeams) {
        if (!beam->crossStaff) continue;
        for (const std::int32_t k : beam->entries) {
            const SEM_NOTE& n = notes[static_cast<std::size_t>(k)].item->note;
            if (n.crossStaff != 0) continue;
            beam->stemSide = n.stemSide;
            break;
        }
    }
    const auto code = [](const MSG_HEAD& h) { return h.item->note.heads[0].duration; };
    const auto pos = [](const MSG_HEAD& h) { return h.item->note.heads[0].position; };
    bool two = false;
    // A head and a half in measure units, the farthest apart the heads of a second between two voices stand.
    const std::int32_t noteWidth = fillingMeas_ ? fillingMeas_->widthForKind(MsgKind::Note) : 0;
    const std::int32_t secondReach = noteWidth > 0 ? MulDiv(3 * s, kMeasUnits, 2 * noteWidth) : s;
    // A line space in measure units (at least the line space as it stands), the farthest apart the heads of two
    // voices in one column stand: in a narrow measure a few pixels between them are many measure units.
    const std::int32_t columnReach = noteWidth > 0 ? std::max(s, MulDiv(s, kMeasUnits, noteWidth)) : s;
    // A note without flag or beam in the column of a beamed note whose stem points the same way, its heads beyond
    // the beamed note's far head (below a rising stem, above a falling one), is a held note of another voice
    // drawn along the beamed stem: one voice holds no chord of a beamed and an unbeamed value. It is the lower
    // voice under a rising beam, the upper over a falling one.
    std::set<const SEM_ITEM*> held;
    for (const MSG_HEAD& plain : notes) {
        const SEM_NOTE& p = plain.item->note;
        if (code(plain) <= 1 || code(plain) == kGraceCode || p.flagCount != 0 || p.beamSize > 1 || p.crossStaff != 0)
            continue;
        for (const MSG_HEAD& beamed : notes) {
            const SEM_NOTE& b = beamed.item->note;
            if (b.beamSize <= 1 || b.crossStaff != 0 || (b.stemSide != 0) != (p.stemSide != 0) ||
                std::abs(plain.x - beamed.x) > columnReach)
                continue;
            const bool beyond =
                p.stemSide != 0 ? headSpan(p).first > headSpan(b).second : headSpan(p).second < headSpan(b).first;
            if (!beyond) continue;
            held.insert(plain.item);
            break;
        }
    }
    // 3: note pairs.
    for (std::size_t i = 0; i < notes.size() && !two; ++i)
        for (std::size_t j = i + 1; j < notes.size(); ++j) {
            MSG_HEAD& a = notes[i];
            MSG_HEAD& b = notes[j];
            const std::int32_t dx = std::abs(a.x - b.x);
            if (code(a) > 1 && code(b) > 1) {
                const SEM_NOTE& na = a.item->note;
                const SEM_NOTE& nb = b.item->note;
                const MSG_HEAD& flagged = na.stemSide ? a : b;
                const MSG_HEAD& other = na.stemSide ? b : a;
                // Two voices a second apart: the heads stand side by side, a head's width apart. Only notes
                // without flag or beam are taken so (a grace note's flagged head or a beamed run stands as
                // close to a note of its own voice).
                const auto plain = [](const SEM_NOTE& n) {
                    return n.crossStaff == 0 && n.flagCount == 0 && n.beamSize <= 1;
                };
                const bool second = plain(flagged.item->note) && plain(other.item->note) &&
                                    headSpan(flagged.item->note).second + 1 == headSpan(other.item->note).first;
                // A grace note stands that close before its own note, with its stem the other way.
                const std::int32_t reach = code(a) == kGraceCode || code(b) == kGraceCode ? s : columnReach;
                if ((na.stemSide != 0) != (nb.stemSide != 0) && (dx <= reach || (second && dx <= secondReach))) {
                    // The stem-up head above the stem-down one, or on its place (a unison of two voices); of
                    // chords on one staff, the stem-up chord's top head at or above the stem-down chord's bottom
                    // head (the two voices' chords overlap: a half chord around a quarter of the other voice).
                    const SEM_NOTE& up = flagged.item->note;
                    const SEM_NOTE& down = other.item->note;
                    const bool overlap = up.crossStaff == 0 && down.crossStaff == 0 &&
                                         headSpan(up).first <= headSpan(down).second;
                    if (flagged.y <= other.y || overlap) {
                        two = true;
                        break;
                    }
                }
            } else if (dx <= near) {
                MSG_HEAD& low = pos(a) > pos(b) ? a : b;
                MSG_HEAD& high = pos(a) > pos(b) ? b : a;
                low.item->note.voice = 1;
                high.item->note.voice = 2;
                two = true;
                break;
            }
        }
    // 4: rests against notes. A whole rest moved off its line stands for a voice resting the whole measure
    // beside the notes of another, wherever they stand in it.
    for (MSG_HEAD& r : rests) {
        const SEM_HEAD& rest = r.item->note.heads[0];
        const bool moved = rest.duration == kWholeRestCode && rest.position != kWholeRestPosition;
        for (MSG_HEAD& n : notes) {
            if ((!moved && std::abs(r.x - n.x) > near) || r.y == n.y) continue;
            const bool above = r.y < n.y;
            r.item->note.voice = above ? 2 : 1;
            n.item->note.voice = above ? 1 : 2;
            two = true;
            break;
        }
    }
    // Two rests in one column, one above the other, are two voices resting together (both voices rest the whole
    // measure, one whole rest raised and the other lowered; or both rest a beat beside notes that share no column
    // with the other voice's): the higher is voice 2, the lower voice 1.
    for (std::size_t i = 0; i < rests.size(); ++i)
        for (std::size_t j = i + 1; j < rests.size(); ++j) {
            MSG_HEAD& a = rests[i];
            MSG_HEAD& b = rests[j];
            if (std::abs(a.x - b.x) > near || pos(a) == pos(b)) continue;
            (pos(a) < pos(b) ? a : b).item->note.voice = 2;
            (pos(a) < pos(b) ? b : a).item->note.voice = 1;
            two = true;
        }
    // A member of a beam between two staves, whose stems point both ways.
    const auto crossMember = [&](const MSG_HEAD& n, const Sem_Beam& beam) {
        return beam.crossStaff && n.item->note.beamSize > 1 &&
               static_cast<std::int16_t>(n.item->note.beamGroup) == beam.id;
    };
    // 5: beams against notes.
    if (!two)
        for (MSG_HEAD& n : notes)
            for (const auto& beam : m_arrBeams) {
                if (n.x < beam->startX - near || n.x > beam->endX + near || crossMember(n, *beam)) continue;
                if (code(n) <= 1) {
                    n.item->note.voice = beam->stemSide ? 1 : 2;
                    two = true;
                } else if ((n.item->note.stemSide != 0) != (beam->stemSide != 0)) {
                    two = true;
                }
            }
    // 6.
    two = two || !held.empty();
    if (two) {
        for (MSG_HEAD& n : notes)
            if (code(n) > 1) n.item->note.voice = (n.item->note.stemSide != 0) != (held.count(n.item) > 0) ? 2 : 1;
        for (const auto& beam : m_arrBeams) {
            beam->voiceMark = (beam->stemSide ? 1 : 0) + 1;
            for (MSG_HEAD& n : notes)
                if (crossMember(n, *beam)) n.item->note.voice = beam->voiceMark;
        }
        // A note without a stem (a whole note) in the column of a member of a beam between the staves is of
        // the other voice than that beam: one voice holds no chord of a whole note and a beamed head.
        for (MSG_HEAD& w : notes) {
            if (code(w) > 1) continue;
            for (const auto& beam : m_arrBeams)
                for (const MSG_HEAD& n : notes)
                    if (crossMember(n, *beam) && std::abs(n.x - w.x) <= near && w.item->note.voice == beam->voiceMark)
                        w.item->note.voice = 3 - beam->voiceMark;
        }
        // A rest between two neighbouring members of a beam on this staff, no more than a line space past their
        // head farthest from the beam (below the lowest head of a stem-up beam, above the highest of a stem-down
        // one), rests in that beam's voice; any other rest takes its voice by its height.
        const auto beamVoiceAround = [&](const MSG_HEAD& r) {
            for (const auto& beam : m_arrBeams) {
                if (beam->crossStaff || r.x <= beam->startX || r.x >= beam->endX) continue;
                const MSG_HEAD *left = nullptr, *right = nullptr;
                for (const std::int32_t k : beam->entries) {
                    const MSG_HEAD& n = notes[static_cast<std::size_t>(k)];
                    if (n.x < r.x && (!left || n.x > left->x)) left = &n;
                    if (n.x > r.x && (!right || n.x < right->x)) right = &n;
                }
                if (!left || !right) continue;
                const auto [leftTop, leftBottom] = headSpan(left->item->note);
                const auto [rightTop, rightBottom] = headSpan(right->item->note);
                const bool inside = beam->stemSide ? pos(r) <= std::max(leftBottom, rightBottom) + 2
                                                   : pos(r) >= std::min(leftTop, rightTop) - 2;
                if (inside) return beam->voiceMark;
            }
            return 0;
        };
        for (MSG_HEAD& r : rests) {
            if (r.item->note.voice != 0) continue;
            const std::int32_t voice = beamVoiceAround(r);
            r.item->note.voice = voice != 0 ? voice : (pos(r) < kLowRestPosition ? 2 : 1);
        }
        m_nVoiceCount = 2;
    } else {
        m_nVoiceCount = 1;
    }
}

void CLoadSem::CreateNoteFromHead(CKvBlock& block, std::int32_t staff, CKvMeas& meas, const SEM_MEAS& record,
                                  SEM_ITEM& item) {
    const SEM_NOTE& n = item.note;
    CKvSystem* system = meas.m_pSystem;
    if (!system) return;
    CKvMsg* first = nullptr;
    CKvMsg* last = nullptr;
    const std::int32_t q = lineSpace() / 4;
    const quorbel::EngineContext& offsets = quorbel::engineContext();  // the document's mark offsets, once set
    std::vector<const CKvMsg*>* beamStems = n.beamSize > 1 ? &beamStems_[{&meas, n.beamGroup}] : nullptr;
    for (std::int32_t h = 0; h < n.headCount; ++h) {
        const SEM_HEAD& head = n.heads[static_cast<std::size_t>(h)];
        const std::int32_t code = head.duration;
        if (!validCode(code)) continue;  // outside the table: nothing
        if (code == kWholeRestCode && !wholeRestPlace(head.position)) continue;
        CKvMsg proto;
        proto.Initialize(system, ObjType::Symbol);
        proto.m_pParent = &meas;
        proto.m_nParentType = ObjType::Measure;
        if (code <= kLastNoteCode) {
            proto.m_nKind = MsgKind::Note;
            std::int32_t value = code;
            if (code >= kFilledCode) value = 3 + (n.flagCount > 0 ? n.flagCount : std::max(n.firstBeams, n.secondBeams));
            // A grace note whose flag is not seen is an eighth, as most are.
            if (code == kGraceCode) value = std::max(value, 4);
            proto.m_wType = platform::wrapU16(value);
        } else {
            proto.m_nKind = MsgKind::Rest;
            proto.m_wType = platform::wrapU16(code - kFirstRestCode);
        }
        proto.m_wStyle = 1;
        if (n.dots > 0) {
            proto.m_byDots = platform::wrapU8(n.dots);
            proto.m_wLayoutC = platform::wrapU16(offsets.markOffsetsSet ? offsets.defaultDotOffset : q * kDotQuarters);
        }
        const int acc = accidentalOf(head.accidental);
        if (acc > 0) {
            proto.m_byAccidental = static_cast<std::uint8_t>(acc);
            proto.m_wLayoutD =
                platform::wrapU16(offsets.markOffsetsSet ? offsets.defaultAccidentalOffset : q * kAccidentalQuarters);
        }
        std::int32_t mx = 0;
        if (LocateMeasure(block, staff, record, n.x, 1, &mx) != &meas) return;
        std::int32_t x = meas.AbsXToMeasX(platform::wrap16(mx), proto.m_nKind);
        if (x < 0) x = 0;
        if (x > kMeasUnits) x = kNoteOverflowX;
        proto.m_nX = platform::wrap16(x);
        std::int32_t y = (head.position - 4) * m_nStaffSize / 2;
        if (code == kWholeRestCode) y += lineSpace();
        proto.m_nY = platform::wrap16(y);
        if (CKvMeas* drawn = drawnMeasure(meas, n)) {
            // Drawn on the other staff, timed and beamed in this one: its height there, and its key read
            // under that staff's clef and key.
            proto.m_wFlags |= n.crossStaff > 0 ? MsgFlag::CrossDown : MsgFlag::CrossUp;
            proto.m_nX2 = proto.m_nX;
            proto.m_nY2 = proto.m_nY;
            proto.m_nY = platform::wrap16(y + drawn->m_nTop - meas.m_nTop);
        }
        proto.m_nVoice = platform::wrapU8(n.voice > 0 ? n.voice : 1);
        proto.m_nStem = m_pDoc->m_nStaffHeight78;
        proto.m_wSize = 16;
        m_pDoc->m_pHitBeam = nullptr;
        m_pDoc->m_pHitChord = nullptr;
        // The group's heads share one stem and make one chord; the other stems of its beam are notes of their
        // own however close they stand. A rest read left of the note keeps its place before it.
        CKvMsg* note =
            quorbel::insertNoteMsg(meas, proto, 0, 0, {.stemMate = first, .apart = beamStems, .restsBefore = true});
        if (!note) continue;
        if (acc > 0 && note->m_nKind == MsgKind::Note) signedNotes_.insert({note->m_pSystem, note->m_dwMsgID});
        if (n.tupletBracket > 0) bracketedNotes_[{note->m_pSystem, note->m_dwMsgID}] = n.tupletBracket;
        if (n.tupletNumber > 0) numberedNotes_[{note->m_pSystem, note->m_dwMsgID}] = n.tupletNumber;
        if (n.tupletFigure) figuredNotes_.insert({note->m_pSystem, note->m_dwMsgID});
        if (note->m_nKind == MsgKind::Note && n.autoStem == 0 && code != kGraceCode)
            printedStems_[{note->m_pSystem, note->m_dwMsgID}] = n.stemSide != 0;
        if (proto.m_wFlags & (MsgFlag::CrossUp | MsgFlag::CrossDown)) meas.AddUpDownMsgArray(note);
        if (code == kGraceCode) {
            quorbel::makeGraceNote(*note);
            note->m_wSize = kGraceSize;
        } else if (n.cue) {
            note->m_wSize = kGraceSize;
        }
        if (note->m_nKind == MsgKind::Note) {
            if (n.autoStem != 0) {
                note->CalcNoteHeight(0);
            } else if (n.stemSide != 0) {
                note->CalcNoteHeight(1);
                if (note->m_nStem > 0) note->m_nStem = -note->m_nStem;
            } else {
                note->CalcNoteHeight(2);
                if (note->m_nStem < 0) note->m_nStem = -note->m_nStem;
            }
            note->m_wLayoutA = platform::wrapU16(note->m_nStem);
        }
        if (!first) {
            first = note;
            if (beamStems && note->m_nKind == MsgKind::Note) beamStems->push_back(note);
        }
        last = note;
    }
    if (!first) return;
    const auto stand = [](CKvMsg* m) -> CKvMsg* {
        if (m && m->m_nKind == MsgKind::Chord && m->GetMsgNum() > 0) return m->GetMsg(0);
        return m;
    };
    first = stand(first);
    last = stand(last);
    const std::int32_t side = n.stemSide != 0 ? 1 : 0;
    const auto mark = [&](CKvMsg* target, std::int32_t type, std::int32_t arg) {
        if (target && (target->m_nKind == MsgKind::Note || target->m_nKind == MsgKind::Rest)) AddNoteMark(*target, type, arg);
    };
    if (n.marks[0]) {
        if (side && n.heads[0].duration != 1) mark(last, 13, side);
        else mark(first, 13, 0);
    }
    if (n.marks[1]) {
        if (m_nVoiceCount == 2 && first->m_nVoice == 1) mark(last, 14, 1);
        else if (side && first->m_nVoice == 1) mark(last, 14, side);
        else mark(first, 14, side);
    }
    if (n.marks[2]) mark(side ? last : first, 16, side);
    if (n.marks[3]) mark(first, 29, side);
}

void CLoadSem::AddNoteMark(CKvMsg& note, std::int32_t type, std::int32_t argument) {
    const std::int32_t ss = m_nStaffSize;
    const std::int32_t ny = note.m_nY;
    CKvMsg mark(static_cast<CKvObject*>(&note));
    mark.m_nKind = MsgKind::Mark;
    mark.m_nVoice = note.m_nVoice;
    std::int32_t x = 0, y = 0;
    bool placed = true;
    switch (type) {
    case 13:
        x = note.m_wType == 1 ? 1 : (ss - 8) / 2;
        if (argument <= 0) y = note.m_nStem <= 0 ? std::max(ss, 5 * ss + ny) : std::min(-ss, -5 * ss - ny);
        else y = std::max(ss + 6, ss - ny + 6);
        break;
    case 16:
        x = 0;
        y = argument <= 0 ? -ss : 2 * ss;
        break;
    case 29:
        x = -3;
        y = (argument <= 0 || note.m_wType < 2) ? std::min(-ss, -ny - 5 * ss) : -(9 * ss) / 2;
        if (m_nVoiceCount == 2 && note.m_nVoice == 1) {
            type = 30;
            y = std::max(ss, 5 * ss - ny);
        }
        break;
    default: placed = false; break;
    }
    // The mark's code: the renderer reads the sub-type word, the mark placement the style word.
    mark.m_wType = platform::wrapU16(type);
    mark.m_wStyle = mark.m_wType;
    if (placed) {
        mark.m_nX = platform::wrap16(x);
        mark.m_nY = platform::wrap16(y);
    } else if (m_pDoc->SetDefaultPosOfNoteMark(type == 14 ? static_cast<unsigned>(argument) : 0u, &note, &mark) != 1) {
        return;
    }
    mark.MakeMsgCtrlPoint();
    m_pDoc->AddMsg(&note, &mark, 1, 1);
}

void CLoadSem::bindBeams(CKvMeas& meas) {
    m_wholeBeams.clear();
    for (const auto& beam : m_arrBeams) {
        if (beam->open) {
            bindTremolo(meas, *beam);
            continue;
        }
        CKvMsg* group = meas.BindGroupByBeam(platform::wrapU8(beam->voiceMark), platform::wrap16(beam->startX),
                                             platform::wrap16(beam->endX), 2 - (beam->stemSide ? 1 : 0));
        if (group && !beam->crossStaff && beam->count == beam->size) m_wholeBeams.insert(group);
        if (!group || beam->breaks.size() <= 1) continue;
        const std::vector<CKvMsg*> members = childrenOf(*group);
        const auto at = [&](std::int32_t k) -> CKvMsg* {
            return k >= 0 && static_cast<std::size_t>(k) < members.size() ? members[static_cast<std::size_t>(k)] : nullptr;
        };
        for (std::size_t k = 1; k < beam->breaks.size(); ++k) {
            const std::int32_t p = beam->breaks[k - 1], b = beam->breaks[k];
            for (std::int32_t m = p + 1; m < b; ++m)
                if (CKvMsg* member = at(m)) member->MakeSubBeam(0, 0);
            if (CKvMsg* member = at(b)) member->MakeSubBeam(1, 0);
        }
    }
    m_arrBeams.clear();
}

// Strokes joining the stems of two open heads (half notes) are a tremolo between them: each note keeps its
// printed value, and the pair carries a tremolo of as many strokes. Strokes over more than two open heads bind
// nothing.
void CLoadSem::bindTremolo(CKvMeas& meas, const Sem_Beam& beam) {
    constexpr std::int32_t kMostStrokes = 4;  // the most beams a stem's record gives
    if (beam.count != 2 || beam.strokes < 1 || beam.startX >= beam.endX) return;
    CKvMsg* first = nullptr;
    for (short i = 0; i < meas.GetMsgNum() && !first; ++i) {
        CKvMsg* m = meas.GetMsg(i);
        if (!m || m->m_nX != beam.startX || m->m_nVoice != beam.voiceMark) continue;
        if (m->m_nKind == MsgKind::Note) first = m;
        else if (m->m_nKind == MsgKind::Chord && m->GetMsgNum() > 0) first = m->GetMsg(0);
    }
    if (first && first->m_nKind == MsgKind::Note) first->BindByTremolo(std::min(beam.strokes, kMostStrokes));
}

void CLoadSem::moveToVoice2(CKvMeas&, CKvMsg& msg) {
    CKvObject* parent = msg.m_pParent;
    if (parent && msg.m_nParentType == ObjType::Symbol) {
        auto* group = static_cast<CKvMsg*>(parent);
        if (group->m_nKind == MsgKind::Beam && group->m_nVoice == 1) {
            group->ChangeVoice(2);
            return;
        }
    }
    msg.ChangeVoice(2);
}

namespace {

const CKvObject* beamOf(const CKvMsg* m);
bool compoundTime(const CKvMeas& meas);
bool setTripletsThatFit(CKvMeas& meas, std::uint8_t voice, bool loneDotted,
                        const std::function<std::int32_t(CKvMsg*)>& bracketOf);
std::int32_t beatOf(const CKvMeas& meas);

// An eighth beamed to a following 16th (one beam, then two) is nearly always dotted, the dot small and easily
// lost: where a single voice falls short of its measure by exactly a 16th and one such eighth stands in it, that
// eighth is the one whose dot was lost; null otherwise.
CKvMsg* undottedEighthBeforeSixteenth(const std::vector<CKvMsg*>& all, std::int64_t shortBy, std::int32_t quarter) {
    constexpr std::uint16_t kEighth = 4, kSixteenth = 5;
    if (quarter <= 0 || shortBy != quarter / 4) return nullptr;
    CKvMsg* found = nullptr;
    for (std::size_t i = 0; i + 1 < all.size(); ++i) {
        CKvMsg* a = all[i];
        const CKvMsg* b = all[i + 1];
        if (a->m_nKind != MsgKind::Note || a->m_wType != kEighth || a->m_byDots != 0 || b->m_wType != kSixteenth ||
            b->m_byDots != 0 || beamOf(a) == nullptr || beamOf(a) != beamOf(b))
            continue;
        if (found != nullptr) return nullptr;
        found = a;
    }
    return found;
}

// In compound time the beat is a dotted value, and a note of that value undotted that starts on a beat has
// nearly always lost its dot: where a single voice falls short of its measure by exactly that dot, the one
// such note that, dotted, starts on a beat and puts the most of the voice's elements on beats is the one; null
// where none does or two do alike.
CKvMsg* undottedNoteOfTheBeat(const CKvMeas& meas, const std::vector<CKvMsg*>& all, std::int64_t shortBy) {
    const std::int32_t beat = beatOf(meas);
    if (!compoundTime(meas) || beat <= 0 || shortBy * 3 != beat) return nullptr;
    CKvMsg* found = nullptr;
    std::int32_t best = -1;
    bool tie = false;
    for (CKvMsg* a : all) {
        if (a->m_nKind != MsgKind::Note || a->m_byDots != 0 || a->m_wValue != 0 ||
            (a->m_wFlags & MsgFlag::Grace) != 0 || 3 * std::int64_t{a->GetPlayTime()} != 2 * std::int64_t{beat})
            continue;
        std::int64_t t = 0;
        std::int32_t onBeats = 0;
        bool startsOnABeat = false;
        for (CKvMsg* m : all) {
            if (t % beat == 0) ++onBeats;
            if (m == a) startsOnABeat = t % beat == 0;
            t += m->GetPlayTime() + (m == a ? shortBy : 0);
        }
        if (!startsOnABeat) continue;
        if (onBeats > best) {
            best = onBeats;
            found = a;
            tie = false;
        } else if (onBeats == best) {
            tie = true;
        }
    }
    return tie ? nullptr : found;
}

// In a measure of two voices a grace note sounds with the element of its voice it leads into: it starts with the
// next element of its voice that takes time, in x order; a grace note after the last of them (a note the
// recognition took for a grace note) follows that element's end.
void timeGraceNotes(const std::vector<CKvMsg*>& all) {
    std::vector<CKvMsg*> ordered(all);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const CKvMsg* a, const CKvMsg* b) { return a->m_nX < b->m_nX; });
    for (std::size_t k = 0; k < ordered.size(); ++k) {
        CKvMsg* grace = ordered[k];
        if ((grace->m_wFlags & MsgFlag::Grace) == 0) continue;
        CKvMsg *next = nullptr, *last = nullptr;
        for (std::size_t j = 0; j < ordered.size(); ++j) {
            CKvMsg* m = ordered[j];
            if (m->m_nVoice != grace->m_nVoice || m->GetPlayTime() <= 0) continue;
            if (j > k && !next) next = m;
            if (j < k) last = m;
        }
        if (next)
            setStart(*grace, next->m_wStartTime);
        else if (last)
            setStart(*grace, last->m_wStartTime + last->GetPlayTime());
    }
}

}  // namespace

void CLoadSem::QuantizeStartTimes(CKvMeas& meas) {
    const std::int32_t L = meas.m_nWholeCount;
    CKvSystem* system = meas.m_pSystem;
    if (!system || L <= 0) return;
    std::vector<CKvMsg*> all = timedElements(meas);
    std::int32_t largestValue = 3, largestVoice = 1;
    for (CKvMsg* m : all) largestValue = std::max<std::int32_t>(largestValue, m->m_wType);
    for (CKvMsg* m : childrenOf(meas)) largestVoice = std::max<std::int32_t>(largestVoice, m->m_nVoice);
    for (CKvMsg* m : all) largestVoice = std::max<std::int32_t>(largestVoice, m->m_nVoice);
    const std::int32_t g = static_cast<std::int32_t>(system->m_nTimeBase) >> std::min(largestValue - 3, 30);
    if (g <= 0) return;  // a grid of 0 leaves the times as they are
    const auto duration = [](CKvMsg* m) { return static_cast<std::int32_t>(m->GetPlayTime()); };
    // One voice over-full whose stems show two: the notes stemmed up move to voice 2.
    if (largestVoice < 2) {
        std::int64_t sum = 0;
        for (CKvMsg* m : all) sum += duration(m);
        if (sum > L && stemsMakeTwoVoices(all, L, [this](const CKvMsg& m) { return printedStemOf(m); })) {
            for (CKvMsg* m : all)
                if (m->m_nVoice == 1 && printedStemOf(*m) == true) moveToVoice2(meas, *m);
            retimeInOrder(all, {1, 2});
            largestVoice = 2;
        }
    }
    if (largestVoice < 2) {
        std::int64_t sum = 0;
        for (CKvMsg* m : all) sum += duration(m);
        if (setFiguredCompoundGroups(meas, [this](CKvMsg* m) { return tupletFigureOf(*m); })) {
            CKvCtrlTool::m_wTuplet = kTripletRatio;
            if (m_pDoc) m_pDoc->tupletOption_ = kTupletOptionType;
            return;
        }
        if (sum == L) return;
        if (sum > L) {
            DetectTriplets(meas);
            return;
        }
        CKvMsg* undotted = undottedEighthBeforeSixteenth(all, L - sum, static_cast<std::int32_t>(system->m_nTimeBase));
        if (!undotted) undotted = undottedNoteOfTheBeat(meas, all, L - sum);
        if (undotted) {
            const quorbel::EngineContext& offsets = quorbel::engineContext();
            undotted->m_byDots = 1;
            undotted->m_wLayoutC =
                platform::wrapU16(offsets.markOffsetsSet ? offsets.defaultDotOffset : lineSpace() / 4 * kDotQuarters);
            undotted->SetPlayTime();
            suppliedDots_.emplace(&meas, undotted->m_nX, undotted->m_nY);
            std::int32_t t = 0;
            for (CKvMsg* m : all) {
                setStart(*m, t);
                t += duration(m);
            }
            return;
        }
        // Short of its measure in compound time with no dot lost: duplets and quadruplets may make it add up.
        if (compoundTime(meas) && setTripletsThatFit(meas, 0, false, [this](CKvMsg* m) { return tupletMarkOf(*m); })) {
            CKvCtrlTool::m_wTuplet = kTripletRatio;
            if (m_pDoc) m_pDoc->tupletOption_ = kTupletOptionType;
            return;
        }
        const auto snap = [&](std::int32_t t) {
            std::int32_t k = t / g;
            if (k < L / g - 1 && t % g >= g / 2) ++k;
            return k * g;
        };
        // Each element's start follows from its distance to the one before. A beam holds no gap: a member of
        // the previous element's beam that the distance places later than the previous element's end follows
        // it directly where the gap is less than half the previous value, or where the member's accidental
        // widens the space before it; a wider gap without one is a member the recognition lost, and a distance
        // short of the value (a value misread) keeps its time. Only a beam with all its members on this staff
        // counts (part of a beam between the staves leaves the other staff's members out).
        const auto withAccidental = [&](CKvMsg* m) {
            const auto printed = [&](const CKvMsg* n) { return signedNotes_.contains({n->m_pSystem, n->m_dwMsgID}); };
            if (m->m_nKind != MsgKind::Chord) return printed(m);
            const std::vector<CKvMsg*> members = childrenOf(*m);
            return std::any_of(members.begin(), members.end(), printed);
        };
        std::int32_t prevStart = 0, prevX = 0;
        for (std::size_t i = 0; i < all.size(); ++i) {
            CKvMsg* m = all[i];
            std::int32_t start = 0;
            if (i == 0) {
                start = m->m_wStartTime;
                if (m->m_nX > g * 512 / L) start = snap(MulDiv(L, m->m_nX, kMeasUnits));
            } else if (std::abs(m->m_nX - prevX) <= 2) {
                start = prevStart;
            } else {
                start = prevStart + snap(MulDiv(L, m->m_nX - prevX, kMeasUnits));
                CKvMsg* prev = all[i - 1];
                const std::int32_t step = start - prevStart, value = duration(prev);
                if (m_wholeBeams.count(static_cast<const CKvMsg*>(beamOf(prev))) != 0 && beamOf(prev) == beamOf(m) &&
                    step > value && (2 * step < 3 * value || withAccidental(m)) && prevStart + value + duration(m) <= L)
                    start = prevStart + value;
            }
            setStart(*m, start);
            prevStart = start;
            prevX = m->m_nX;
        }
        return;
    }
    // A line space in measure units: two heads this close stand in one column.
    const std::int32_t width = meas.widthForKind(MsgKind::Note);
    const std::int32_t columnReach =
        width > 0 ? std::max(kColumnReach, MulDiv(lineSpace(), kMeasUnits, width)) : kColumnReach;
    if (timeVoicesThatTakeTurns(all, L, columnReach)) {
        timeGraceNotes(all);
        return;
    }
    giveDotToTheVoiceItFills(all, L, columnReach);
    moveColumnMateThatFits(all, L, columnReach);
    alignLateVoices(all, L, g);
    alignVoiceGaps(all, L, columnReach, g);
    // Gaps that only the spacing shows; the other voice's elements then move on to the columns they left.
    openGapsBySpacing(all, L, g);
    alignVoiceGaps(all, L, columnReach, g);
    // Triplets of one voice in the columns of the other. The heads of a second between the voices stand side by
    // side: a column reaches a head and a half.
    const std::int32_t sideReach =
        width > 0 ? std::max(kColumnReach, MulDiv(3 * lineSpace(), kMeasUnits, 2 * width)) : kColumnReach;
    bool tripled = setTripletsBetweenColumns(meas, all, sideReach);
    if (!tripled && moveOpeningRestToTriplets(meas, all, sideReach)) {
        tripled = true;
        // The short voice, now without the rest, enters and moves on in the columns of the voice it left.
        all = timedElements(meas);
        if (!setTripletsBetweenColumns(meas, all, sideReach, true)) {
            alignLateVoices(all, L, g);
            alignVoiceGaps(all, L, columnReach, g);
        }
    }
    if (tripled) {
        CKvCtrlTool::m_wTuplet = kTripletRatio;
        if (m_pDoc) m_pDoc->tupletOption_ = kTupletOptionType;
    }
    // Two voices: voice-1 elements that fill a gap of voice 2 move to voice 2.
    std::vector<CKvMsg*> v1, v2;
    for (CKvMsg* m : all) (m->m_nVoice == 2 ? v2 : v1).push_back(m);
    std::int32_t e = 0;
    const auto moveAt = [&](std::int32_t limit) {
        bool moved = true;
        while (moved) {
            moved = false;
            for (CKvMsg* m : v1)
                if (m->m_nVoice == 1 && m->m_wStartTime == e && m->m_wStartTime + duration(m) <= limit && duration(m) > 0) {
                    moveToVoice2(meas, *m);
                    e += duration(m);
                    moved = true;
                    break;
                }
        }
    };
    for (CKvMsg* m : v2) {
        if (m->m_wStartTime > e) moveAt(m->m_wStartTime);
        e = m->m_wStartTime + duration(m);
    }
    if (!v2.empty()) moveAt(L);
    // A voice still over-full takes the triplet groups that make it add up, as one voice alone does; its
    // columns, now settled, take the other voice's gaps.
    std::set<std::uint8_t> settled;
    for (const std::uint8_t voice : {std::uint8_t{1}, std::uint8_t{2}}) {
        std::int64_t sum = 0;
        for (CKvMsg* m : all)
            if (m->m_nVoice == voice) sum += duration(m);
        if (sum > L && setTripletsThatFit(meas, voice, true, [this](CKvMsg* m) { return tupletMarkOf(*m); })) {
            CKvCtrlTool::m_wTuplet = kTripletRatio;
            if (m_pDoc) m_pDoc->tupletOption_ = kTupletOptionType;
            settled.insert(voice);
        }
    }
    if (!settled.empty()) {
        // A voice entering late was placed among the over-full voice's columns while they still stood at the
        // times of the written values: it is timed again from the measure's start, then enters and moves on in
        // the columns as they now stand.
        all = timedElements(meas);
        bool retimed = false;
        for (const std::uint8_t voice : {std::uint8_t{1}, std::uint8_t{2}})
            if (!settled.contains(voice) && entersLate(all, voice)) {
                retimeInOrder(all, {voice});
                retimed = true;
            }
        if (retimed) alignLateVoices(all, L, g);
        alignVoiceGaps(all, L, columnReach, g);
    }
    timeGraceNotes(timedElements(meas));
}

namespace {

// Where tuplet groups make an over-full voice add up to its measure: the elements that take time, in x order, each
// either as written or in a triplet (three in the time of two): three equal plain values, a value and its half in
// either order, or (where asked) a dotted value alone; or in a longer tuplet: the whole of one beam of five, six,
// seven, nine or ten equal plain values, or such a run of equal values of a beam between other values of it, in the
// time of four of them (seven also in the time of six; nine and ten in the time of eight), a group printed without its
// number, where that is one beat of the time signature or a half or a quarter of it (seven thirty-seconds in an eighth
// of a 4/4 measure, five sixteenths in a quarter of 2/2, ten thirty-seconds in a quarter of 4/4); a run of equal values
// under one beam may hold several such groups of one count in turn (fourteen sixteenths beamed over two beats of 4/4
// are two groups of seven); or five to seven equal unbeamed values beside a tuplet bracket of their own, in the time of
// four of them; in compound time also a duplet or quadruplet (two or four equal values in the time of three of them,
// see compoundGroupOf), which lets a voice short of its measure add up too. A triplet lies within one beam or holds the
// whole of the beam it touches, save flagged notes that bring a beam to whole triplets from its first or last members
// (a note of the figure stemmed apart). An exact fit is
// searched over running times (dynamic programming); among fits the most groups that are the elements beside a tuplet
// bracket win, then the fewest groups that do not start on a multiple of their own span, then the fewest triplets
// inside a beam that makes a longer tuplet as a whole, that take flagged notes with part of a beam or that leave plain
// values of their own in their beam, then the fewest groups, then the fewest triplets printed wider apart than the
// plain elements of their value, then the fewest triplets of a value and its half that close a beam of four opening
// with three notes of a value, where every note of that value in the measure opens such a beam (three sixteenths and an
// eighth under one beam, alone or printed again in each beam, are a triplet of the sixteenths, not two sixteenths and a
// triplet of the third with the eighth), then the start times nearest to the elements' places in the measure. Empty
// when none fits.
struct TripletGroup {
    std::size_t first = 0, count = 0;
    std::uint16_t ratio = kTripletRatio;  // the count in the low byte, the values it takes the time of above
};

constexpr std::size_t kLongestTuplet = 10;

// The values a longer tuplet of `count` notes takes the time of (0: no further one): four for five to seven, six also
// for seven, eight for nine and ten; none for other counts.
constexpr std::array<std::int32_t, 2> longerTupletValues(std::size_t count) {
    if (count == 5 || count == 6) return {4, 0};
    if (count == 7) return {4, 6};
    if (count == 9 || count == 10) return {8, 0};
    return {0, 0};
}

struct VoiceFit {
    bool found = false;
    std::vector<TripletGroup> groups;
    std::vector<std::size_t> left;    // elements left out of the voice (with maxLeft > 0)
    std::vector<std::size_t> halved;  // quarters taken as eighths (a flag not seen)
    std::size_t bracketed = 0;        // groups that are the elements beside a tuplet bracket
};

const CKvObject* beamOf(const CKvMsg* m) {
    const CKvObject* p = m->m_pParent;
    if (!p || m->m_nParentType != ObjType::Symbol) return nullptr;
    return static_cast<const CKvMsg*>(p)->m_nKind == MsgKind::Beam ? p : nullptr;
}

// A plain unbeamed quarter note or chord, which a flag the recognition missed would make an eighth.
bool halvable(const CKvMsg* m) {
    return (m->m_nKind == MsgKind::Note || m->m_nKind == MsgKind::Chord) && m->m_wType == 3 && m->m_byDots == 0 &&
           m->m_wValue == 0 && !beamOf(m) && (m->m_wFlags & MsgFlag::Grace) == 0;
}

struct FitOptions {
    std::size_t maxLeft = 0;  // up to this many unbeamed elements may be left out instead of triplets
    bool loneDotted = false;  // an unbeamed dotted value makes a triplet alone (three of its halves)
    bool halve = false;       // instead of triplets, one plain unbeamed quarter may count as an eighth
    std::int32_t beat = 0;    // a longer tuplet takes the time of a beat or of a part of it; 0: none is made
    bool compound = false;    // compound time: a beat holds three eighths, so no triplet has an eighth or longer
    std::vector<std::int32_t> brackets = {};  // by element: the tuplet bracket printed beside it, 0 none (or empty)
};

// Whether the measure's time signature is compound (6/8, 9/8, 12/16 ...): its beat is a dotted unit.
bool compoundTime(const CKvMeas& meas) {
    const std::int32_t beats = meas.m_nBeats, unit = meas.m_nBeatUnit;
    return unit >= 8 && beats > 3 && beats % 3 == 0;
}

// One beat of the measure's time signature: a dotted unit in compound times.
std::int32_t beatOf(const CKvMeas& meas) {
    const std::int32_t beats = meas.m_nBeats;
    if (beats <= 0 || meas.m_nWholeCount <= 0) return 0;
    const std::int32_t one = meas.m_nWholeCount / beats;
    return compoundTime(meas) ? 3 * one : one;
}

// Beamed groups in longer tuplets fill a beat, or a half or a quarter of one: no finer part takes such a group.
constexpr std::int32_t kFinestBeatPart = 4;

// Whether a longer tuplet taking `time` ticks fills one beat of `beat` ticks or a half or a quarter of it.
bool fillsBeatPart(std::int32_t time, std::int32_t beat) {
    for (std::int32_t part = 1; part <= kFinestBeatPart && time > 0; part *= 2)
        if (time * part == beat) return true;
    return false;
}

// The fit itself; elements left out weigh before everything else (the fewest win).
VoiceFit fitVoice(const std::vector<CKvMsg*>& elements, std::int32_t L, const FitOptions& options) {
    const std::size_t maxLeft = options.maxLeft;
    const bool loneDotted = options.loneDotted;
    const std::size_t n = elements.size();
    std::vector<std::int32_t> d(n);
    for (std::size_t i = 0; i < n; ++i) d[i] = elements[i]->GetPlayTime();
    // Whether the `count` elements from i are those beside one tuplet bracket: all of them and no others.
    const auto bracketed = [&](std::size_t i, std::size_t count) {
        if (options.brackets.size() != n || i + count > n) return false;
        const std::int32_t b = options.brackets[i];
        if (b <= 0 || (i > 0 && options.brackets[i - 1] == b) || (i + count < n && options.brackets[i + count] == b))
            return false;
        return std::all_of(options.brackets.begin() + static_cast<std::ptrdiff_t>(i),
                           options.brackets.begin() + static_cast<std::ptrdiff_t>(i + count),
                           [&](std::int32_t k) { return k == b; });
    };
    // In compound time a duplet or a quadruplet: two or four equal plain notes that are the whole of their beam, or
    // unbeamed beside a tuplet bracket of their own, take the time of three of them where three fill a beat, two
    // beats, or a half or a quarter of one (two eighths or four in a dotted quarter of 6/8, two quarters over two
    // beats of 9/8). The time they take, 0 when they make none.
    const auto compoundGroupOf = [&](std::size_t i, std::size_t count) -> std::int32_t {
        if (!options.compound || options.beat <= 0 || (count != 2 && count != 4) || i + count > n) return 0;
        const CKvObject* beam = beamOf(elements[i]);
        for (std::size_t k = i; k < i + count; ++k) {
            const CKvMsg* m = elements[k];
            if ((m->m_nKind != MsgKind::Note && m->m_nKind != MsgKind::Chord) || m->m_byDots != 0 || m->m_wValue != 0 ||
                d[k] != d[i] || beamOf(m) != beam)
                return 0;
        }
        if (beam) {
            const auto members =
                std::count_if(elements.begin(), elements.end(), [&](const CKvMsg* m) { return beamOf(m) == beam; });
            if (static_cast<std::size_t>(members) != count) return 0;
        } else if (!bracketed(i, count)) {
            return 0;
        }
        const std::int32_t whole = 3 * d[i];
        return fillsBeatPart(whole, options.beat) || whole == 2 * options.beat ? whole : 0;
    };
    // Whether the `count` elements from i are flagged notes before or after the beam's first or last members
    // (a note of the figure stemmed apart from its beam) that, with them, bring the beam to whole triplets.
    const auto completesBeam = [&](std::size_t i, std::size_t count, const CKvObject* beam, std::size_t members) {
        if (count != 3) return false;
        std::size_t apart = 0;
        bool leading = true, trailing = true;  // the unbeamed elements stand first / last in the group
        bool seenBeamed = false;
        for (std::size_t k = i; k < i + count; ++k) {
            const CKvMsg* m = elements[k];
            if (beamOf(m) == beam) {
                seenBeamed = true;
                continue;
            }
            const bool note = m->m_nKind == MsgKind::Note || m->m_nKind == MsgKind::Chord;
            if (beamOf(m) || !note || m->m_wType < kEighthValue || (m->m_wFlags & MsgFlag::Grace) != 0) return false;
            ++apart;
            if (seenBeamed) leading = false;
            else trailing = false;
        }
        if ((members + apart) % 3 != 0) return false;
        // The group takes the beam's first members (nothing of the beam before it) or its last ones.
        const auto inBeam = [&](std::size_t k) { return beamOf(elements[k]) == beam; };
        bool before = false, after = false;
        for (std::size_t k = 0; k < i; ++k) before = before || inBeam(k);
        for (std::size_t k = i + count; k < n; ++k) after = after || inBeam(k);
        return (leading && !before) || (trailing && !after);
    };
    // The span of a triplet of `count` elements from i, 0 when they make none. A triplet lies within one
    // beam or holds the whole of the one beam it touches: it never splits a beam with notes outside it, save
    // flagged notes that complete the beam's triplets (completesBeam).
    const auto spanOf = [&](std::size_t i, std::size_t count) -> std::int32_t {
        if (i + count > n) return 0;
        if (count == 1) {
            const CKvMsg* m = elements[i];
            if (!loneDotted || m->m_byDots != 1 || m->m_wValue != 0 || beamOf(m) || d[i] % 3 != 0) return 0;
            return 2 * d[i] / 3;
        }
        const CKvObject* beam = nullptr;
        std::size_t beamed = 0;
        std::int32_t sum = 0, shortest = INT_MAX;
        for (std::size_t k = i; k < i + count; ++k) {
            const CKvMsg* m = elements[k];
            if (m->m_byDots != 0 || m->m_wValue != 0) return 0;
            if (const CKvObject* b = beamOf(m)) {
                if (beam && b != beam) return 0;
                beam = b;
                ++beamed;
            }
            sum += d[k];
            shortest = std::min(shortest, d[k]);
        }
        if (beam && beamed != count) {
            std::size_t members = 0;
            for (const CKvMsg* m : elements) members += beamOf(m) == beam ? 1 : 0;
            if (members != beamed && !completesBeam(i, count, beam, members)) return 0;
        }
        const bool equal = std::all_of(d.begin() + static_cast<std::ptrdiff_t>(i),
                                       d.begin() + static_cast<std::ptrdiff_t>(i + count), [&](std::int32_t v) { return v == d[i]; });
        if (count > 3) {
            // Unbeamed values make a longer tuplet only under a bracket of their own.
            if (!beam && equal && bracketed(i, count)) return d[i];
            // A rest of the beam's value just before the whole of a beam of equal values opens the figure with
            // them: a sixteenth rest and five beamed sixteenths are six in the time of four.
            if (beam && equal && beamed + 1 == count && !beamOf(elements[i]) && elements[i]->m_nKind == MsgKind::Rest &&
                longerTupletValues(count)[0] != 0)
                return d[i];
            if (!beam || beamed != count || !equal || longerTupletValues(count)[0] == 0) return 0;
            // The run of equal values of the beam holding these elements (the whole beam, or part of it where
            // its further beams end): they are the run, or one of the groups of `count` it holds in turn.
            std::size_t from = i, to = i + count - 1;
            while (from > 0 && beamOf(elements[from - 1]) == beam && d[from - 1] == d[i]) --from;
            while (to + 1 < n && beamOf(elements[to + 1]) == beam && d[to + 1] == d[i]) ++to;
            return (to + 1 - from) % count == 0 && (i - from) % count == 0 ? d[i] : 0;
        }
        if (count == 3 ? !equal : equal) return 0;
        if (sum != 3 * shortest || (2 * sum) % 3 != 0) return 0;
        return 2 * sum / 3;
    };
    // Whether element i lies in a beam that makes a longer tuplet as a whole, or in a run of equal values of a beam
    // that makes one (a triplet inside it splits it).
    const auto inLongGroup = [&](std::size_t i) {
        const CKvObject* beam = beamOf(elements[i]);
        if (!beam || options.beat <= 0) return false;
        // Whether the `count` elements from `first` are longer tuplets of one count in turn.
        const auto fills = [&](std::size_t first, std::size_t count) {
            for (std::size_t group = 5; group <= std::min(count, kLongestTuplet); ++group) {
                if (count % group != 0) continue;
                const std::int32_t one = spanOf(first, group);
                for (const std::int32_t values : longerTupletValues(group))
                    if (one > 0 && values > 0 && fillsBeatPart(values * one, options.beat)) return true;
            }
            return false;
        };
        std::size_t first = i, last = i;
        while (first > 0 && beamOf(elements[first - 1]) == beam) --first;
        while (last + 1 < n && beamOf(elements[last + 1]) == beam) ++last;
        if (fills(first, last - first + 1)) return true;
        std::size_t from = i, to = i;
        while (from > first && d[from - 1] == d[i]) --from;
        while (to < last && d[to + 1] == d[i]) ++to;
        return (from != first || to != last) && fills(from, to - from + 1);
    };
    // Whether the triplet of three from i takes only some of a beam's members (completesBeam).
    const auto takesPartOfBeam = [&](std::size_t i) {
        const CKvObject* beam = nullptr;
        std::size_t beamed = 0;
        for (std::size_t k = i; k < i + 3 && k < n; ++k)
            if (const CKvObject* b = beamOf(elements[k])) {
                beam = b;
                ++beamed;
            }
        if (!beam || beamed == 3) return false;
        return static_cast<std::size_t>(std::count_if(elements.begin(), elements.end(),
                                                      [&](const CKvMsg* m) { return beamOf(m) == beam; })) != beamed;
    };
    // Whether the triplet of three equal values from i lies in a beam whose members of that value cannot all be
    // triplets (their count is no multiple of three): a beam of four eighths is not three triplet eighths and a
    // plain one.
    const auto leavesEqualPlain = [&](std::size_t i) {
        const CKvObject* beam = beamOf(elements[i]);
        if (!beam || i + 3 > n) return false;
        for (std::size_t k = i; k < i + 3; ++k)
            if (beamOf(elements[k]) != beam || d[k] != d[i]) return false;
        std::size_t same = 0;
        for (std::size_t k = 0; k < n; ++k)
            if (beamOf(elements[k]) == beam && d[k] == d[i] && elements[k]->m_byDots == 0) ++same;
        return same % 3 != 0;
    };
    struct Cost {
        std::size_t left = 0;
        std::int32_t matched = 0;  // groups that are the elements beside a tuplet bracket (the most win)
        std::int32_t offBeat = 0, split = 0, groups = 0;
        std::int32_t wide = 0;   // triplets printed wider apart than the plain elements of their value
        std::int32_t unequal = 0;  // triplets of a value and its half that split three equal values of a beam
        std::int64_t drift = 0;  // start times against the times the x positions give
        std::int32_t from = -1;  // running time before this step
        std::size_t count = 1;   // elements of this step: 1 as written, 2 to 7 a tuplet
        std::uint16_t ratio = kTripletRatio;
        bool skipped = false;    // the step's element is left out
        bool triplet = false;    // the step is a triplet group
        bool halved = false;     // the step's quarter is taken as an eighth
        bool operator<(const Cost& o) const {
            if (left != o.left) return left < o.left;
            if (matched != o.matched) return matched > o.matched;
            if (offBeat != o.offBeat) return offBeat < o.offBeat;
            if (split != o.split) return split < o.split;
            if (groups != o.groups) return groups < o.groups;
            if (unequal != o.unequal) return unequal < o.unequal;
            return wide != o.wide ? wide < o.wide : drift < o.drift;
        }
    };
    const auto drift = [&](std::size_t i, std::int32_t t) {
        return static_cast<std::int64_t>(std::abs(t - MulDiv(L, elements[i]->m_nX, kMeasUnits)));
    };
    // Whether the three equal values from i stand wider apart than the other elements of that value in the
    // measure: printed spacing grows with the value, so a triplet's notes stand closer than plain ones of
    // their written value. An element's room runs to the next element's x; the last one's, which the bar line
    // and what stands before it bound, is not counted.
    const auto widerThanPlain = [&](std::size_t i) {
        std::int64_t inside = 0, outside = 0, insideCount = 0, others = 0;
        for (std::size_t k = 0; k + 1 < n; ++k) {
            const std::int64_t room = std::int64_t{elements[k + 1]->m_nX} - elements[k]->m_nX;
            if (k >= i && k < i + 3) {
                inside += room;
                ++insideCount;
            } else if (d[k] == d[i] && elements[k]->m_byDots == 0 && elements[k]->m_wValue == 0) {
                outside += room;
                ++others;
            }
        }
        return insideCount > 0 && others > 0 && inside * others > outside * insideCount;
    };
    // Whether the triplet of a value and its half from i ends a beam of four that opens with three equal values,
    // where every note of their value in the measure opens such a beam: the shorter value is the third of them, the
    // longer one closes the beam. (Among notes of that value in other figures, the longer one is as likely a misread
    // one of them; a figure printed again in each beam is no such misreading.)
    const auto splitsEqualRun = [&](std::size_t i) {
        if (i < 2 || i + 1 >= n || d[i] >= d[i + 1] || d[i - 2] != d[i] || d[i - 1] != d[i]) return false;
        const CKvObject* beam = beamOf(elements[i]);
        if (!beam || (i >= 3 && beamOf(elements[i - 3]) == beam) || (i + 2 < n && beamOf(elements[i + 2]) == beam))
            return false;
        // Every note of the value stands in such a beam of four: three of it, then the longer value.
        const auto likeThis = [&](std::size_t k) {
            const CKvObject* b = beamOf(elements[k]);
            if (!b) return false;
            std::size_t f = k;
            while (f > 0 && beamOf(elements[f - 1]) == b) --f;
            if (f + 3 >= n || beamOf(elements[f + 3]) != b || (f + 4 < n && beamOf(elements[f + 4]) == b)) return false;
            return d[f] == d[i] && d[f + 1] == d[i] && d[f + 2] == d[i] && d[f + 3] == d[i + 1];
        };
        for (std::size_t k = 0; k < n; ++k)
            if (d[k] == d[i] && !likeThis(k)) return false;
        return beamOf(elements[i - 2]) == beam && beamOf(elements[i - 1]) == beam && beamOf(elements[i + 1]) == beam;
    };
    std::vector<std::map<std::int32_t, Cost>> best(n + 1);
    best[0][0] = Cost{};
    const auto relax = [&](std::size_t i, std::int32_t t, Cost c) {
        if (t > L) return;
        auto [it, added] = best[i].try_emplace(t, c);
        if (!added && c < it->second) it->second = c;
    };
    for (std::size_t i = 0; i < n; ++i) {
        for (const auto& [t, c] : best[i]) {
            relax(i + 1, t + d[i],
                  Cost{c.left, c.matched, c.offBeat, c.split, c.groups, c.wide, c.unequal, c.drift + drift(i, t), t, 1,
                       kTripletRatio});
            if (options.halve) {
                if (c.groups == 0 && halvable(elements[i]))
                    relax(i + 1, t + d[i] / 2,
                          Cost{c.left, c.matched, c.offBeat, c.split, 1, c.wide, c.unequal, c.drift + drift(i, t), t, 1,
                               kTripletRatio, false, false, true});
                continue;
            }
            if (maxLeft > 0) {
                if (c.left < maxLeft && !beamOf(elements[i]))
                    relax(i + 1, t,
                          Cost{c.left + 1, c.matched, c.offBeat, c.split, c.groups, c.wide, c.unequal, c.drift, t, 1,
                               kTripletRatio, true});
                continue;
            }
            for (std::size_t count = 1; count <= kLongestTuplet; ++count) {
                // Triplets take two thirds of their values' time; a longer group (span: its one value) takes
                // the time of four of them, seven also that of six; duplets and quadruplets that of three.
                std::vector<std::pair<std::int32_t, std::uint16_t>> takes;  // span, ratio
                if (const std::int32_t whole = compoundGroupOf(i, count); whole > 0)
                    takes.emplace_back(whole, static_cast<std::uint16_t>((3 << 8) | count));
                const std::int32_t span = count > 3 && longerTupletValues(count)[0] == 0 ? 0 : spanOf(i, count);
                if (span > 0 && count <= 3) {
                    const bool eighthOrLonger = std::any_of(elements.begin() + static_cast<std::ptrdiff_t>(i),
                                                            elements.begin() + static_cast<std::ptrdiff_t>(i + count),
                                                            [](const CKvMsg* m) { return m->m_wType <= kEighthValue; });
                    if (!options.compound || !eighthOrLonger) takes.emplace_back(span, kTripletRatio);
                } else if (span > 0 && !beamOf(elements[i])) {
                    // An unbeamed group beside its bracket takes the time of four of its values.
                    if (count <= 7) takes.emplace_back(4 * span, static_cast<std::uint16_t>((4 << 8) | count));
                } else if (span > 0) {
                    for (const std::int32_t values : longerTupletValues(count))
                        if (values > 0 && fillsBeatPart(values * span, options.beat))
                            takes.emplace_back(values * span, static_cast<std::uint16_t>((values << 8) | count));
                }
                for (const auto& [whole, ratio] : takes) {
                    const std::int32_t values = ratio >> 8, members = ratio & 0xFF;
                    std::int64_t moved = 0;
                    std::int32_t at = t;
                    for (std::size_t k = i; k < i + count; ++k) {
                        moved += drift(k, at);
                        at += d[k] * values / members;
                    }
                    const std::int32_t offBeat = c.offBeat + (t % whole != 0 ? 1 : 0);
                    const std::int32_t split = c.split + (count <= 3 && inLongGroup(i) ? 1 : 0) +
                                               (count == 3 && takesPartOfBeam(i) ? 1 : 0) +
                                               (count == 3 && leavesEqualPlain(i) ? 1 : 0);
                    const std::int32_t wide = c.wide + (count == 3 && widerThanPlain(i) ? 1 : 0);
                    const std::int32_t matched = c.matched + (bracketed(i, count) ? 1 : 0);
                    const std::int32_t unequal = c.unequal + (count == 2 && splitsEqualRun(i) ? 1 : 0);
                    relax(i + count, t + whole,
                          Cost{c.left, matched, offBeat, split, c.groups + 1, wide, unequal, c.drift + moved, t, count,
                               ratio, false, true});
                }
            }
        }
    }
    VoiceFit fit;
    const auto end = best[n].find(L);
    if (end == best[n].end()) return fit;
    fit.found = true;
    std::size_t i = n;
    std::int32_t t = L;
    while (i > 0) {
        const Cost& c = best[i].at(t);
        i -= c.count;
        if (c.triplet) fit.groups.push_back({i, c.count, c.ratio});
        if (c.triplet && bracketed(i, c.count)) ++fit.bracketed;
        if (c.skipped) fit.left.push_back(i);
        if (c.halved) fit.halved.push_back(i);
        t = c.from;
    }
    std::reverse(fit.groups.begin(), fit.groups.end());
    std::reverse(fit.left.begin(), fit.left.end());
    return fit;
}

bool setTripletsThatFit(CKvMeas& meas, std::uint8_t voice, bool loneDotted,
                        const std::function<std::int32_t(CKvMsg*)>& bracketOf) {
    std::vector<CKvMsg*> timed;
    for (CKvMsg* m : timedElements(meas))
        if (m->GetPlayTime() > 0 && (voice == 0 || m->m_nVoice == voice)) timed.push_back(m);
    std::stable_sort(timed.begin(), timed.end(), [](const CKvMsg* x, const CKvMsg* y) { return x->m_nX < y->m_nX; });
    // Groups of three or more equal values are taken as found; where a fit needs other triplets, or none fits, one
    // quarter taken as an eighth (a flag the recognition missed) goes first when that alone fits.
    FitOptions options{0, loneDotted, false, beatOf(meas), compoundTime(meas)};
    for (CKvMsg* m : timed) options.brackets.push_back(bracketOf(m));
    VoiceFit found = fitVoice(timed, meas.m_nWholeCount, options);
    // A group beside its own bracket is printed as a tuplet, and so is a duplet or quadruplet of compound time: no
    // quarter is halved instead.
    const bool plain =
        found.found &&
        (found.bracketed > 0 || std::all_of(found.groups.begin(), found.groups.end(),
                                            [](const TripletGroup& g) { return g.count >= 3 || (g.ratio >> 8) == 3; }));
    if (!plain)
        if (VoiceFit halved = fitVoice(timed, meas.m_nWholeCount, FitOptions{0, false, true}); halved.found)
            found = std::move(halved);
    const std::vector<TripletGroup>& fit = found.groups;
    const std::uint8_t v = voice == 0 ? 1 : voice;
    for (const TripletGroup& g : fit)
        if (g.count > 1)
            meas.SetTupletByMenu(timed[g.first]->m_nX, timed[g.first + g.count - 1]->m_nX, v, g.ratio,
                                 kTupletOptionType, 1);
    // A lone element takes its ratio without a bracket of its own; the voice is timed again after it and
    // after quarters taken as eighths.
    bool retime = false;
    for (const TripletGroup& g : fit)
        if (g.count == 1) {
            timed[g.first]->SetTuplet(kTripletRatio, kTupletOptionType);
            retime = true;
        }
    for (const std::size_t k : found.halved) {
        CKvMsg& m = *timed[k];
        m.m_wType = kEighthValue;
        if (m.m_nKind == MsgKind::Chord)
            for (CKvMsg* member : childrenOf(m)) member->m_wType = kEighthValue;
        m.SetPlayTime();
        retime = true;
    }
    if (retime) quorbel::updateStartTime(meas, v, false);
    return !fit.empty() || !found.halved.empty();
}

bool setFiguredCompoundGroups(CKvMeas& meas, const std::function<bool(CKvMsg*)>& figured) {
    const std::int32_t L = meas.m_nWholeCount, beat = beatOf(meas);
    if (!compoundTime(meas) || L <= 0 || beat <= 0) return false;
    std::vector<CKvMsg*> timed;
    for (CKvMsg* m : timedElements(meas))
        if (m->GetPlayTime() > 0) timed.push_back(m);
    std::stable_sort(timed.begin(), timed.end(), [](const CKvMsg* x, const CKvMsg* y) { return x->m_nX < y->m_nX; });
    std::int64_t sum = 0;
    for (CKvMsg* m : timed) sum += m->GetPlayTime();
    std::vector<std::pair<std::size_t, std::size_t>> groups;  // first element, count
    for (std::size_t i = 0; i < timed.size();) {
        const CKvObject* beam = beamOf(timed[i]);
        std::size_t end = i + 1;
        while (end < timed.size() && beam && beamOf(timed[end]) == beam) ++end;
        const std::size_t count = end - i;
        const auto members =
            std::count_if(timed.begin(), timed.end(), [&](const CKvMsg* m) { return beamOf(m) == beam; });
        const std::int32_t d = static_cast<std::int32_t>(timed[i]->GetPlayTime());
        const bool plain = std::all_of(timed.begin() + static_cast<std::ptrdiff_t>(i),
                                       timed.begin() + static_cast<std::ptrdiff_t>(end), [&](CKvMsg* m) {
                                           return (m->m_nKind == MsgKind::Note || m->m_nKind == MsgKind::Chord) &&
                                                  m->m_byDots == 0 && m->m_wValue == 0 && m->GetPlayTime() == d;
                                       });
        const bool marked = std::any_of(timed.begin() + static_cast<std::ptrdiff_t>(i),
                                        timed.begin() + static_cast<std::ptrdiff_t>(end), figured);
        if (beam && (count == 2 || count == 4) && static_cast<std::size_t>(members) == count && plain && marked &&
            fillsBeatPart(3 * d, beat)) {
            groups.emplace_back(i, count);
            sum += 3 * std::int64_t{d} - static_cast<std::int64_t>(count) * d;
        }
        i = end;
    }
    if (groups.empty() || sum != L) return false;
    for (const auto& [first, count] : groups)
        meas.SetTupletByMenu(timed[first]->m_nX, timed[first + count - 1]->m_nX, 1,
                             static_cast<std::uint16_t>((3 << 8) | count), kTupletOptionType, 1);
    return true;
}

// Of two voices, the one adding up to the measure of length L exactly and the one short of it (full, short);
// none where the elements are not of two such voices.
std::optional<std::pair<std::uint8_t, std::uint8_t>> fullAndShortVoice(const std::vector<CKvMsg*>& all,
                                                                       std::int32_t L) {
    std::map<std::uint8_t, std::int64_t> sums;
    for (CKvMsg* m : all) sums[m->m_nVoice] += m->GetPlayTime();
    if (sums.size() != 2 || L <= 0) return std::nullopt;
    const auto& [a, sumA] = *sums.begin();
    const auto& [b, sumB] = *sums.rbegin();
    if (sumA == L && sumB < L) return std::pair{a, b};
    if (sumB == L && sumA < L) return std::pair{b, a};
    return std::nullopt;
}

// Two voices, one adding up to the measure exactly (its elements' starts settled) and the other short of it,
// whose first element stands in a column of the first voice (x within reach): each element of the short voice
// in such a column starts with that column, and the elements from one such column up to the next take the time
// between them, those from its last column up to the measure's end at most the time left. Where their written
// values run past that time and triplets make them take it exactly, they are triplets (a voice whose triplets
// stand in the other voice's beats, its rests before them unprinted); every part must fit, as written or so,
// and at least one needs triplets (with asWritten, none need). The voice is then timed from its columns, one
// element after the other.
bool setTripletsBetweenColumns(CKvMeas& meas, const std::vector<CKvMsg*>& all, std::int32_t reach, bool asWritten) {
    const std::int32_t L = meas.m_nWholeCount;
    const auto voices = fullAndShortVoice(all, L);
    if (!voices) return false;
    const auto [full, shortVoice] = *voices;
    std::vector<CKvMsg*> voice;
    for (CKvMsg* m : all)
        if (m->m_nVoice == shortVoice && m->GetPlayTime() > 0) voice.push_back(m);
    std::stable_sort(voice.begin(), voice.end(), [](const CKvMsg* a, const CKvMsg* b) { return a->m_nX < b->m_nX; });
    // The start of the column each element stands in, -1 for none.
    std::vector<std::int32_t> column(voice.size(), -1);
    for (std::size_t k = 0; k < voice.size(); ++k) {
        std::int32_t nearest = reach + 1;
        for (CKvMsg* o : all)
            if (const std::int32_t dx = std::abs(o->m_nX - voice[k]->m_nX);
                o->m_nVoice == full && o->GetPlayTime() > 0 && dx < nearest) {
                nearest = dx;
                column[k] = o->m_wStartTime;
            }
    }
    if (voice.empty() || column.front() < 0) return false;
    struct Part {
        std::size_t first, count;
        std::int32_t start;
        VoiceFit fit;
    };
    std::vector<Part> parts;
    bool needed = false;
    for (std::size_t k = 0; k < voice.size();) {
        std::size_t end = k + 1;
        while (end < voice.size() && column[end] < 0) ++end;
        const std::int32_t start = column[k], until = end < voice.size() ? column[end] : L;
        std::int64_t written = 0;
        for (std::size_t j = k; j < end; ++j) written += voice[j]->GetPlayTime();
        if (until <= start) return false;
        Part part{k, end - k, start, {}};
        if (written > until - start) {
            const std::vector<CKvMsg*> elements(voice.begin() + static_cast<std::ptrdiff_t>(k),
                                                voice.begin() + static_cast<std::ptrdiff_t>(end));
            part.fit = fitVoice(elements, until - start, FitOptions{0, false, false, 0, compoundTime(meas)});
            if (!part.fit.found || part.fit.groups.empty()) return false;
            needed = true;
        }
        parts.push_back(std::move(part));
        k = end;
    }
    if (!needed && !asWritten) return false;
    for (const Part& part : parts)
        for (const TripletGroup& g : part.fit.groups)
            meas.SetTupletByMenu(voice[part.first + g.first]->m_nX, voice[part.first + g.first + g.count - 1]->m_nX,
                                 shortVoice, g.ratio, kTupletOptionType, 1);
    for (const Part& part : parts) {
        std::int32_t t = part.start;
        for (std::size_t j = part.first; j < part.first + part.count; ++j) {
            setStart(*voice[j], t);
            t += voice[j]->GetPlayTime();
        }
    }
    return true;
}

// Two voices, one adding up to the measure exactly and the other short of it, opened by a rest that stands
// right of the first voice's first element and in none of its columns (x beyond reach): printed so, the short
// voice would rest unprinted before a printed rest. Where the first voice's elements after the rest take
// triplets of three equal values or of a value and its half that make the voice, with the rest, add up
// exactly (triplets printed under a bracket, beside a voice whose rests are not printed), the rest is of that
// voice, which takes those triplets and is timed one element after the other.
bool moveOpeningRestToTriplets(CKvMeas& meas, const std::vector<CKvMsg*>& all, std::int32_t reach) {
    const std::int32_t L = meas.m_nWholeCount;
    const auto voices = fullAndShortVoice(all, L);
    if (!voices) return false;
    const auto [full, shortVoice] = *voices;
    std::vector<CKvMsg*> fullVoice, shortElements;
    for (CKvMsg* m : all) {
        if (m->GetPlayTime() <= 0) continue;
        (m->m_nVoice == full ? fullVoice : shortElements).push_back(m);
    }
    const auto byX = [](const CKvMsg* a, const CKvMsg* b) { return a->m_nX < b->m_nX; };
    std::stable_sort(fullVoice.begin(), fullVoice.end(), byX);
    std::stable_sort(shortElements.begin(), shortElements.end(), byX);
    CKvMsg* opening = shortElements.empty() ? nullptr : shortElements.front();
    if (!opening || opening->m_nKind != MsgKind::Rest || shortElements.size() < 2 || fullVoice.empty() ||
        opening->m_nX <= fullVoice.front()->m_nX + reach)
        return false;
    for (const CKvMsg* o : fullVoice)
        if (std::abs(o->m_nX - opening->m_nX) <= reach) return false;
    std::vector<CKvMsg*> joined(fullVoice);
    const auto after = joined.insert(std::upper_bound(joined.begin(), joined.end(), opening, byX), opening) + 1;
    // The rest and what stands before it as written; the triplets after it.
    std::int32_t before = 0;
    for (auto it = joined.begin(); it != after; ++it) before += (*it)->GetPlayTime();
    const std::vector<CKvMsg*> later(after, joined.end());
    if (later.empty() || before >= L) return false;
    const VoiceFit fit = fitVoice(later, L - before, FitOptions{0, false, false, beatOf(meas), compoundTime(meas)});
    if (!fit.found || fit.groups.empty()) return false;
    opening->ChangeVoice(full);
    for (const TripletGroup& g : fit.groups)
        meas.SetTupletByMenu(later[g.first]->m_nX, later[g.first + g.count - 1]->m_nX, full, g.ratio, kTupletOptionType,
                             1);
    std::int32_t t = 0;
    for (CKvMsg* m : joined) {
        setStart(*m, t);
        t += m->GetPlayTime();
    }
    return true;
}

// A quarter of the elements at most, and one in a short measure.
constexpr std::size_t kLeftOutShare = 4;

bool splitVoiceThatFits(CKvMeas& meas) {
    const std::int32_t L = meas.m_nWholeCount;
    CKvSystem* system = meas.m_pSystem;
    if (!system || L <= 0) return false;
    std::vector<CKvMsg*> timed;
    for (CKvMsg* m : timedElements(meas))
        if (m->GetPlayTime() > 0) timed.push_back(m);
    std::stable_sort(timed.begin(), timed.end(), [](const CKvMsg* x, const CKvMsg* y) { return x->m_nX < y->m_nX; });
    const VoiceFit fit = fitVoice(timed, L, FitOptions{std::max<std::size_t>(1, timed.size() / kLeftOutShare)});
    if (!fit.found || fit.left.empty()) return false;
    // The elements kept run one after the other; those left out start where their x falls between the
    // kept ones' places and times, on a grid of half the shortest value (the other voice may start between).
    std::vector<std::pair<std::int32_t, std::int32_t>> places{{0, 0}};  // measure x, start time
    std::vector<bool> out(timed.size(), false);
    for (const std::size_t k : fit.left) out[k] = true;
    std::int32_t t = 0;
    for (std::size_t k = 0; k < timed.size(); ++k) {
        if (out[k]) continue;
        setStart(*timed[k], t);
        places.emplace_back(timed[k]->m_nX, t);
        t += timed[k]->GetPlayTime();
    }
    places.emplace_back(kMeasUnits, L);
    std::int32_t largestValue = 3;
    for (CKvMsg* m : timed) largestValue = std::max<std::int32_t>(largestValue, m->m_wType);
    const std::int32_t quarter = static_cast<std::int32_t>(system->m_nTimeBase);
    const std::int32_t g = std::max<std::int32_t>(1, quarter >> std::min(largestValue - 2, 30));
    for (const std::size_t k : fit.left) {
        CKvMsg& m = *timed[k];
        std::size_t j = 1;
        while (j + 1 < places.size() && places[j].first < m.m_nX) ++j;
        const auto [x0, t0] = places[j - 1];
        const auto [x1, t1] = places[j];
        const std::int32_t x = std::clamp<std::int32_t>(m.m_nX, x0, x1);
        const std::int32_t at = x1 > x0 ? t0 + MulDiv(t1 - t0, x - x0, x1 - x0) : t0;
        const auto snapped = static_cast<std::int32_t>(platform::divRoundHalfAway(at, g)) * g;
        m.ChangeVoice(2);
        setStart(m, std::max(std::min(snapped, L - m.GetPlayTime()), 0));
    }
    return true;
}

}  // namespace

std::int32_t CLoadSem::tupletBracketOf(CKvMsg& m) const {
    const auto of = [&](const CKvMsg* note) {
        const auto it = bracketedNotes_.find({note->m_pSystem, note->m_dwMsgID});
        return it == bracketedNotes_.end() ? 0 : it->second;
    };
    if (m.m_nKind != MsgKind::Chord) return of(&m);
    for (const CKvMsg* member : childrenOf(m))
        if (const std::int32_t b = of(member)) return b;
    return 0;
}

bool CLoadSem::tupletFigureOf(CKvMsg& m) const {
    const auto of = [&](const CKvMsg* note) { return figuredNotes_.contains({note->m_pSystem, note->m_dwMsgID}); };
    if (m.m_nKind != MsgKind::Chord) return of(&m);
    const std::vector<CKvMsg*> members = childrenOf(m);
    return std::any_of(members.begin(), members.end(), of);
}

std::int32_t CLoadSem::tupletMarkOf(CKvMsg& m) const {
    if (const std::int32_t b = tupletBracketOf(m)) return b;
    const auto of = [&](const CKvMsg* note) {
        const auto it = numberedNotes_.find({note->m_pSystem, note->m_dwMsgID});
        return it == numberedNotes_.end() ? 0 : it->second;
    };
    if (m.m_nKind != MsgKind::Chord) return of(&m);
    for (const CKvMsg* member : childrenOf(m))
        if (const std::int32_t k = of(member)) return k;
    return 0;
}

std::optional<bool> CLoadSem::printedStemOf(const CKvMsg& m) const {
    const CKvMsg* note = &m;
    if (m.m_nKind == MsgKind::Chord) {
        if (m.GetMsgNum() <= 0) return std::nullopt;
        note = const_cast<CKvMsg&>(m).GetMsg(0);
    }
    if (!note) return std::nullopt;
    const auto it = printedStems_.find({note->m_pSystem, note->m_dwMsgID});
    if (it == printedStems_.end()) return std::nullopt;
    return it->second;
}

void CLoadSem::drawBeamedTupletsAsPrinted(CKvMeas& meas) {
    constexpr std::uint16_t kStyleMask = 0x0F, kNumberAlone = 4;
    constexpr int kUp = 1, kDown = 2;  // ChangeNoteDirection
    CKvSystem* system = meas.m_pSystem;
    if (!system) return;
    for (CKvMsg* beam : childrenOf(meas)) {
        if (beam->m_nKind != MsgKind::Beam) continue;
        const std::vector<CKvMsg*> members = childrenOf(*beam);
        if (members.size() < 2) continue;
        // The beam's tuplets: the handles its members hold.
        std::set<CKvMsg*> tuplets;
        for (CKvMsg* member : members)
            for (const tagKvHANDLE& h : member->m_arrHandle)
                if (CKvMsg* t = system->GetMsgFromMap(h.id); t && t->m_nKind == MsgKind::MeasTuplet) tuplets.insert(t);
        if (tuplets.empty()) continue;
        std::optional<bool> up;
        bool agree = true;
        for (CKvMsg* member : members) {
            const std::optional<bool> printed = printedStemOf(*member);
            if (!printed) continue;
            agree = agree && (!up || *up == *printed);
            up = printed;
        }
        const bool turned = std::any_of(members.begin(), members.end(), [&](CKvMsg* m) {
            return (m->m_nKind == MsgKind::Note || m->m_nKind == MsgKind::Chord) && up && (m->m_nStem < 0) != *up;
        });
        if (up && agree && turned) beam->ChangeNoteDirection(*up ? kUp : kDown, 0);
        if (tuplets.size() != 1) continue;
        CKvMsg& tuplet = **tuplets.begin();
        if (tuplet.m_dwLinkID != members.front()->m_dwMsgID ||
            static_cast<std::uint32_t>(tuplet.m_nStem) != members.back()->m_dwMsgID)
            continue;
        const bool bracketed =
            std::any_of(members.begin(), members.end(), [this](CKvMsg* m) { return tupletBracketOf(*m) != 0; });
        if (bracketed) continue;
        tuplet.m_wFlags = static_cast<std::uint16_t>((tuplet.m_wFlags & ~kStyleMask) | kNumberAlone);
        for (CKvMsg* member : members) member->SetTupletType(kNumberAlone);
    }
}

void CLoadSem::DetectTriplets(CKvMeas& meas) {
    const std::int32_t L = meas.m_nWholeCount;
    CKvSystem* system = meas.m_pSystem;
    if (!system || L <= 0) return;
    const std::int64_t a = std::int64_t{system->m_nTimeBase} * kMeasUnits / L;
    const std::int64_t threshold = a * 8 / 10;
    CKvCtrlTool::m_wTuplet = kTripletRatio;
    if (m_pDoc) m_pDoc->tupletOption_ = kTupletOptionType;
    // The beamed three eighths alone leave most printed triplets spread by x (quarter and sixteenth
    // triplets, a rest in the group, a measure of triplets throughout): where triplet groups of any value
    // make the measure add up exactly, those are taken.
    // Written values that come to exactly three halves of a measure in simple time set it in triplets
    // throughout (a compound metre written under a simple one): there a dotted value alone makes a triplet
    // too. In compound time a dotted value is the beat itself, and such a sum rather means two voices read as one.
    std::int64_t written = 0;
    for (CKvMsg* m : timedElements(meas)) written += m->GetPlayTime();
    if (setTripletsThatFit(meas, 0, !compoundTime(meas) && 2 * written == 3 * std::int64_t{L},
                           [this](CKvMsg* m) { return tupletMarkOf(*m); }))
        return;
    if (splitVoiceThatFits(meas)) return;
    for (CKvMsg* group : childrenOf(meas)) {
        if (group->m_nKind != MsgKind::Beam) continue;
        const std::vector<CKvMsg*> members = childrenOf(*group);
        if (members.size() != 3) continue;
        const bool eighths = std::all_of(members.begin(), members.end(), [](CKvMsg* m) {
            return (m->m_nKind == MsgKind::Note || m->m_nKind == MsgKind::Chord) && m->m_wType == kEighthValue;
        });
        if (!eighths || members.back()->m_nX - members.front()->m_nX >= threshold) continue;
        meas.SetTupletByMenu(members.front()->m_nX, members.back()->m_nX, 1, kTripletRatio, kTupletOptionType, 1);
    }
}

namespace {

// A note or chord of a figure: its written value (a triplet's ratio taken back out), 0 for anything else.
std::int32_t figureValue(CKvMsg* m) {
    if ((m->m_nKind != MsgKind::Note && m->m_nKind != MsgKind::Chord) || m->m_byDots != 0 ||
        (m->m_wFlags & MsgFlag::Grace) != 0)
        return 0;
    const std::int32_t played = m->GetPlayTime();
    if (m->m_wValue == 0) return played;
    return m->m_wValue == kTripletRatio && played % 2 == 0 ? played * 3 / 2 : 0;
}

// The widest gap between neighbours of a figure, against its narrowest: beyond this the notes are no one
// evenly spaced line.
constexpr std::int32_t kFigureSpacingNum = 3, kFigureSpacingDen = 2;

}  // namespace

// A figure of one written value that passes from one staff of the system to another within a measure (a
// broken chord the hands take in turn), printed without a triplet number: every note of that value in the
// measure stands in a column of its own, the notes of each staff follow one another without the other
// staff's between them, evenly spaced from the measure's first column, and all of them come to three halves
// of the measure in simple time. As written they cannot follow one another within the measure; in triplets
// they fill it exactly, one after the other. Each staff's part of the figure takes a voice of its own
// (voice 2 where the staff's other elements hold voice 1), and the figure is timed in triplets from the
// measure's start.
void CLoadSem::timeFigureAcrossStaves(CKvBlock& block, long index) {
    const std::vector<CKvMeas*> column = measuresAt(block, index);
    if (column.size() < 2) return;
    const std::int32_t L = column.front()->m_nWholeCount;
    if (L <= 0 || compoundTime(*column.front())) return;
    for (CKvMeas* meas : column)
        if (meas->m_nWholeCount != L) return;
    // The measure's first column.
    std::int32_t firstX = INT_MAX;
    for (CKvMeas* meas : column)
        for (CKvMsg* m : timedElements(*meas))
            if (m->GetPlayTime() > 0) firstX = std::min<std::int32_t>(firstX, m->m_nX);
    for (std::size_t upper = 0; upper + 1 < column.size(); ++upper)
        if (timeFigureOnStaves(column, upper, firstX)) return;
}

bool CLoadSem::timeFigureOnStaves(const std::vector<CKvMeas*>& column, std::size_t upper, std::int32_t firstX) {
    struct Member {
        CKvMsg* msg;
        CKvMeas* meas;
        short staff;
    };
    const std::int32_t L = column.front()->m_nWholeCount;
    // The notes of each value on the two staves.
    std::map<std::int32_t, std::vector<Member>> byValue;
    for (std::size_t j = upper; j < upper + 2; ++j)
        for (CKvMsg* m : timedElements(*column[j]))
            if (const std::int32_t d = m->GetPlayTime() > 0 ? figureValue(m) : 0; d > 0)
                byValue[d].push_back({m, column[j], static_cast<short>(j)});
    for (auto& [d, members] : byValue) {
        if (2 * static_cast<std::int64_t>(members.size()) * d != 3 * std::int64_t{L} || d % 3 != 0) continue;
        std::stable_sort(members.begin(), members.end(), [](const Member& a, const Member& b) { return a.msg->m_nX < b.msg->m_nX; });
        if (members.front().msg->m_nX > firstX + kColumnReach) continue;
        // Columns of their own, evenly spaced; each staff's notes one block.
        std::int32_t narrowest = INT_MAX, widest = 0;
        std::set<short> staves{members.front().staff};
        bool blocks = true;
        for (std::size_t k = 1; k < members.size(); ++k) {
            const std::int32_t gap = members[k].msg->m_nX - members[k - 1].msg->m_nX;
            narrowest = std::min(narrowest, gap);
            widest = std::max(widest, gap);
            if (members[k].staff != members[k - 1].staff) blocks = blocks && staves.insert(members[k].staff).second;
        }
        if (!blocks || staves.size() < 2 || narrowest <= kSameColumn || widest * kFigureSpacingDen > narrowest * kFigureSpacingNum)
            continue;
        // Each staff's part: one voice, its beams holding nothing else. Where other elements share that
        // voice, the part takes voice 2 if that is free; else those elements must stand after the part, each
        // in the column of a note of the figure, and sound with it.
        std::set<const CKvMsg*> inFigure;
        for (const Member& m : members) inFigure.insert(m.msg);
        std::map<short, bool> moveToTwo;
        std::vector<std::pair<CKvMsg*, std::size_t>> withFigure;  // an element, the figure note it sounds with
        bool fits = true;
        for (const short s : staves) {
            CKvMeas& meas = *column[static_cast<std::size_t>(s)];
            std::set<std::uint8_t> voices, used;
            std::int32_t partEnd = 0;
            for (const Member& m : members)
                if (m.staff == s) {
                    voices.insert(m.msg->m_nVoice);
                    partEnd = std::max<std::int32_t>(partEnd, m.msg->m_nX);
                }
            if (voices.size() != 1) return false;
            const std::uint8_t voice = *voices.begin();
            std::vector<CKvMsg*> sharing;
            for (CKvMsg* e : timedElements(meas)) {
                if (inFigure.count(e) != 0) continue;
                if (const CKvObject* beam = beamOf(e))
                    for (const Member& m : members)
                        fits = fits && beamOf(m.msg) != beam;
                used.insert(e->m_nVoice);
                if (e->m_nVoice == voice) sharing.push_back(e);
            }
            moveToTwo[s] = !sharing.empty() && voice == 1 && used.count(2) == 0;
            if (sharing.empty() || moveToTwo[s]) continue;
            for (CKvMsg* e : sharing) {
                std::size_t with = members.size();
                for (std::size_t k = 0; k < members.size(); ++k)
                    if (std::abs(members[k].msg->m_nX - e->m_nX) <= kColumnReach) with = k;
                if (e->m_nX <= partEnd + kSameColumn || with == members.size()) return false;
                withFigure.emplace_back(e, with);
            }
        }
        if (!fits) continue;
        for (const Member& m : members)
            if (moveToTwo[m.staff] && m.msg->m_nVoice == 1) moveToVoice2(*m.meas, *m.msg);
        // Triplets of three in the figure's order; a group split between the staves takes its ratio
        // without a bracket.
        const std::int32_t step = 2 * d / 3;
        for (std::size_t k = 0; k < members.size();) {
            std::size_t end = k + 1;
            while (end < members.size() && end % 3 != 0 && members[end].staff == members[k].staff) ++end;
            if (end - k == 3)
                members[k].meas->SetTupletByMenu(members[k].msg->m_nX, members[end - 1].msg->m_nX, members[k].msg->m_nVoice,
                                                 kTripletRatio, kTupletOptionType, 1);
            else
                for (std::size_t i = k; i < end; ++i) members[i].msg->SetTuplet(kTripletRatio, kTupletOptionType);
            k = end;
        }
        for (std::size_t k = 0; k < members.size(); ++k) setStart(*members[k].msg, static_cast<std::int32_t>(k) * step);
        for (const auto& [e, with] : withFigure) setStart(*e, static_cast<std::int32_t>(with) * step);
        CKvCtrlTool::m_wTuplet = kTripletRatio;
        if (m_pDoc) m_pDoc->tupletOption_ = kTupletOptionType;
        return true;
    }
    return false;
}
