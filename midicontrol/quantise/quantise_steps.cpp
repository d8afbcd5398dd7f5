/*
 * Moves a track's notes onto the rhythmic grid step by step, working on light Note records that
 * are copied back into events afterwards. A tick is the written place and tick plus delay the
 * played one, so a step that shifts a start or an end puts the difference into the delay. Several
 * steps rely on the list being grouped by measure, and trim and addFillers also need it sorted by
 * tick, which is why the caller sorts between them. The Pass holds what the steps share: the
 * measure map, the grid step, the budget of new events, and the scratch and tick lists, whose
 * contents last no longer than one step.
 */
#include "midicontrol/quantise/quantise_steps.h"

#include <algorithm>
#include <array>
#include <compare>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "midicontrol/song/plindor_context.h"
#include "midicontrol/song/score.h"
#include "platform/core/rounding.h"

namespace plindor::quantise {
namespace {

constexpr std::int32_t kOpenNoteDuration = 0x7FFFFFFF;

// Sums are made in 64 bits and cut to the 32-bit range here, so an extreme delay ends at the limit
// instead of wrapping round.
std::int32_t clamp32(std::int64_t v) { return platform::clampTo<std::int32_t>(v); }

// Rounds up from about a third of a step onwards, not from the half. With s = 120, o is 80: tick
// 39 gives 119 and goes to 0, tick 40 gives 120 and goes to 120. Floor division keeps the rule the
// same for negative ticks, and s = 1 leaves each tick as it is.
std::int64_t snapTick(std::int64_t tick, std::int32_t s) {
    const std::int64_t o = 2 * static_cast<std::int64_t>(s) / 3;
    return s * platform::floorDiv(tick + o, s);
}

// The end tick of a note within its own measure, keeping its played end.
void setEndTick(Note& n, std::int64_t tick) {
    // The delay must be worked out before endTick is overwritten, since it needs the old tick: end
    // 300 with delay 0 moved to 240 gives delay 60.
    n.endDelay = clamp32(static_cast<std::int64_t>(n.endDelay) + n.endTick - tick);
    n.endTick = static_cast<std::int32_t>(tick);
}

void setStartTick(Note& n, std::int64_t tick) {
    n.delay = clamp32(static_cast<std::int64_t>(n.delay) + n.tick - tick);
    n.tick = static_cast<std::int32_t>(tick);
}

// The notes of each measure, in a list grouped by measure.
template <typename F>
void forEachMeasure(std::vector<Note>& notes, F&& f) {
    // The bounds of a group are found before f is called, so f may reorder the notes of its span
    // but must not resize the list.
    for (std::size_t lo = 0; lo < notes.size();) {
        std::size_t hi = lo + 1;
        while (hi < notes.size() && notes[hi].m == notes[lo].m) ++hi;
        f(notes[lo].m, std::span<Note>(notes.data() + lo, hi - lo));
        lo = hi;
    }
}

// The first piece of a note cut at tick `at` stays in the list as it is; the note goes on from `at`.
Note cutAt(Note& n, std::int32_t at) {
    // Both parts keep the serial number and source of the note. The first keeps the start delay
    // and the second the end delay; at the cut both delays are 0, so the parts meet exactly. A
    // note 0-480 with end delay -10 cut at 240 becomes 0-240 (tied on) and 240-480 (continues)
    // with end delay -10. The measure of n is not changed: a caller cutting at a bar line has to
    // move n on itself.
    Note piece = n;
    piece.endM = n.m;
    piece.endTick = at;
    piece.endDelay = 0;
    piece.status |= MidiStatus::TiedOn;
    n.tick = at;
    n.delay = 0;
    n.status |= MidiStatus::Continues;
    return piece;
}

// New end of a note that is alone in its group (one onset).
std::int64_t lonelyEnd(std::int64_t c, std::int64_t g, int numerator, int grouping, std::int64_t groupLength) {
    // Lengthens the note to a simple value: half a group, one group, or two to four groups;
    // anything longer keeps its end. A note on a group boundary that is no longer than a group
    // first counts as a full group, except where the grouping is 3 and the numerator is not. With
    // G = 480 in 4/4, 0-120 ends at 480, 240-300 also ends at 480 (x = 60, so half a group), and
    // 0-500 ends at 960.
    const std::int64_t G = groupLength;
    const bool onBoundary = c % G == 0;
    std::int64_t b = g;
    if (numerator == 3) {
        if (onBoundary && g <= c + G) b = c + G;
    } else if (grouping != 3 && onBoundary && g - c <= G) {
        b = c + G;
    }
    const std::int64_t x = b - c;
    if (x <= G / 2) return c + G / 2;
    if (x <= G) return c + G;
    for (int k = 2; k <= 4; ++k)
        if (c + k * G >= b) return c + k * G;
    return b;
}

// New end of a note in a half group: the first of c + G/2, c + G that is not before h, else c + 2G.
std::int64_t halfEnd(std::int64_t c, std::int64_t h, std::int64_t G) {
    // With G = 480 and c = 0, h = 200 gives 240, h = 300 gives 480 and h = 700 gives 960. An h
    // beyond c + 2G is shortened to that.
    if (c + G / 2 >= h) return c + G / 2;
    if (c + G >= h) return c + G;
    return c + 2 * G;
}

// Puts a note's end at b, cut to the measure and never at or before its start.
void endAt(Note& n, std::int64_t b, std::int32_t length) {
    // The order of the two bounds matters: the lower one is applied last, so even a note starting
    // at the measure's end keeps a length of one tick.
    b = std::min<std::int64_t>(b, length);
    b = std::max<std::int64_t>(b, static_cast<std::int64_t>(n.tick) + 1);
    setEndTick(n, b);
}

// The notes of ns whose tick lies in [a, b), ns sorted by tick.
std::span<Note> window(std::span<Note> ns, std::int64_t a, std::int64_t b) {
    // Both searches are binary, so a span that is not in tick order gives a wrong window. The
    // result points into ns and no longer matches [a, b) once the notes are moved or sorted again.
    const auto lo = std::lower_bound(ns.begin(), ns.end(), a, [](const Note& n, std::int64_t t) { return n.tick < t; });
    const auto hi = std::lower_bound(lo, ns.end(), b, [](const Note& n, std::int64_t t) { return n.tick < t; });
    return {lo, hi};
}

// Stable on both paths: notes at one tick keep their order. Short lists, the usual case for one
// measure, take a plain insertion sort.
void sortByTick(std::span<Note> ns) {
    const auto before = [](const Note& a, const Note& b) { return a.tick < b.tick; };
    if (ns.size() > 32) return std::stable_sort(ns.begin(), ns.end(), before);
    for (std::size_t k = 1; k < ns.size(); ++k)
        for (std::size_t j = k; j > 0 && before(ns[j], ns[j - 1]); --j) std::swap(ns[j], ns[j - 1]);
}

// The steps of duration quantisation on one measure's notes, sorted by tick (and left so).
void quantiseMeasure(std::span<Note> ns, std::int32_t m, Pass& pass) {
    // Tries triplets from the widest window to the narrowest: the whole measure, half a measure, a
    // beat group, half a group. A window that passes is finished; the others get their ends from
    // lonelyEnd or halfEnd. Those ends may run past the next onset, which the sort and trim after
    // this step cut back.
    const std::int32_t length = pass.measures.length(m);
    const int numerator = pass.measures.numerator(m);
    const int e = durationGrouping(numerator);
    // At least 1, because G is used as a divisor and a measure can hold fewer ticks than groups.
    const std::int32_t G = std::max(1, length / e);
    // The distinct start ticks of the sounding notes: each window's onset count is a difference of two
    // searches. A passing triplet test moves notes by their played time: both orders are made again.
    std::vector<std::int32_t>& starts = pass.ticks;
    // Comparing with the last entry is enough to drop duplicates because ns is sorted by tick; a
    // chord therefore counts as one onset.
    const auto findStarts = [&] {
        starts.clear();
        for (const Note& n : ns)
            if (isSoundingNoteOn(n.msg) && (starts.empty() || starts.back() != n.tick)) starts.push_back(n.tick);
    };
    findStarts();
    const auto onsets = [&](std::int64_t a, std::int64_t b) {
        const auto lo = std::lower_bound(starts.begin(), starts.end(), a);
        // Capped at 4, since the callers tell apart just 0, 1, 2, 3 and more than three.
        return static_cast<int>(std::min<std::ptrdiff_t>(std::lower_bound(lo, starts.end(), b) - lo, 4));
    };
    const auto triplet = [&](std::int64_t a, std::int64_t b) {
        if (!tripletTest(ns, static_cast<std::int32_t>(a), static_cast<std::int32_t>(b), pass)) return false;
        sortByTick(ns);
        findStarts();
        return true;
    };
    // Groupings 3 and 6 are left out, as such a measure already divides into three without
    // triplets.
    if (e % 3 != 0 && onsets(0, length) == 3 && triplet(0, length)) return;
    for (int k = 0; k < e; ++k) {
        const std::int64_t a = static_cast<std::int64_t>(k) * G;
        const std::int64_t b = a + G;
        if (e % 2 == 0) {
            const int h = e / 2;
            // The first condition is false for e = 6 (h = 3), where half a measure already holds
            // three groups. For e = 4, h is 2, so the test runs at k = 0 and k = 2.
            if (h != 3 * (e / 6) && k % h == 0 && onsets(a, a + length / 2) == 3 && triplet(a, a + length / 2)) {
                // Skips the remaining groups of this half; the loop's own increment adds the last
                // one.
                k += h - 1;
                continue;
            }
        }
        const int count = onsets(a, b);
        if (count == 1) {
            for (Note& n : window(ns, a, b))
                if (n.inOneMeasure()) endAt(n, lonelyEnd(n.tick, n.endTick, numerator, e, G), length);
            continue;
        }
        // Three onsets that are no triplet fall through to the halves, like two onsets or more
        // than three.
        if (count == 0 || (count == 3 && triplet(a, b))) continue;
        const std::int64_t half = G / 2;
        const std::array<std::pair<std::int64_t, std::int64_t>, 2> halves = {{{a, a + half}, {a + half, b}}};
        for (const auto& [h0, h1] : halves) {
            const int inHalf = onsets(h0, h1);
            if (inHalf == 0 || (inHalf == 3 && triplet(h0, h1))) continue;
            for (Note& n : window(ns, h0, h1)) {
                if (!n.inOneMeasure()) continue;
                const std::int64_t c = n.tick;
                std::int64_t ref = n.endTick;
                if (inHalf == 1) {
                    // A single onset off the start of its half keeps its end, unless the measure
                    // is grouped in four.
                    if (c != h0 && e != 4) continue;
                    // A short note on the group boundary is stretched towards the full group even
                    // if another onset follows in the second half; trim then ends it there.
                    if (e != 3 && c % G == 0 && ref - c <= G) ref = c + G;
                }
                endAt(n, halfEnd(c, ref, G), length);
            }
        }
    }
}

}  // namespace

// Measure starts are summed from the stored lengths, while the lengths handed out are at least 1
// so that they can be divided by. starts_ gets one entry more than there are measures: the end of
// the last one. The last measure's values also serve for measures outside the song; a song without
// measures uses four quarters.
MeasureMap::MeasureMap(const CScore& song) {
    const auto count = static_cast<std::size_t>(song.GetMeasNum());
    lengths_.reserve(count);
    numerators_.reserve(count);
    starts_.reserve(count + 1);
    starts_.push_back(0);
    for (std::size_t m = 0; m < count; ++m) {
        const CMeas& meas = *song.m_meases[m];
        lengths_.push_back(std::max(1, meas.m_lWholeCount));
        numerators_.push_back(meas.m_byPakUp);
        starts_.push_back(starts_.back() + meas.m_lWholeCount);
    }
    if (count) {
        pastLength_ = lengths_.back();
        pastRawLength_ = song.m_meases.back()->m_lWholeCount;
        pastNumerator_ = numerators_.back();
    } else {
        pastRawLength_ = 4 * static_cast<std::int64_t>(song.GetDivision());
        pastLength_ = clamp32(std::max<std::int64_t>(1, pastRawLength_));
    }
}

std::int32_t MeasureMap::length(std::int32_t m) const {
    return m >= 0 && static_cast<std::size_t>(m) < lengths_.size() ? lengths_[static_cast<std::size_t>(m)] : pastLength_;
}

std::int64_t MeasureMap::start(std::int32_t m) const {
    // Outside the song, time goes on in measures of the fallback length. With two measures of
    // 1920, start(2) is 3840 and start(4) is 3840 + 2 * 1920 = 7680; start(-1) is -1920.
    if (m < 0) return static_cast<std::int64_t>(m) * pastRawLength_;
    const std::size_t known = lengths_.size();
    if (static_cast<std::size_t>(m) <= known) return starts_[static_cast<std::size_t>(m)];
    return starts_.back() + (static_cast<std::int64_t>(m) - static_cast<std::int64_t>(known)) * pastRawLength_;
}

int MeasureMap::numerator(std::int32_t m) const {
    return m >= 0 && static_cast<std::size_t>(m) < numerators_.size() ? numerators_[static_cast<std::size_t>(m)] : pastNumerator_;
}

// A division of 480 with q = 16 gives 120. The result is never below 1, so it can be divided by; a
// q of 0 or less gives 1, which leaves ticks unsnapped.
std::int32_t gridStep(std::int32_t division, std::int32_t q) {
    if (q <= 0) return 1;
    return clamp32(std::max<std::int64_t>(1, static_cast<std::int64_t>(division) * 4 / q));
}

// The order of the tests decides: 4, 8, 12 and 16 give 4, 6 gives 6, 2, 10 and 14 give 2, 3 and 9
// give 3, while 5 and 7 give themselves.
int durationGrouping(int n) {
    if (n == 4 || (n % 4 == 0 && n >= 8)) return 4;
    if (n == 6) return 6;
    if (n % 2 == 0) return 2;
    if (n % 3 == 0) return 3;
    return n;
}

// Coarser than durationGrouping for some numerators: 4, 6 and 12 are split at the middle of the
// measure alone, 8 and 16 at its quarters.
int splitGrouping(int n) {
    if (n == 12) return 2;
    if (n % 4 == 0 && n >= 8) return 4;
    if (n % 2 == 0) return 2;
    if (n % 3 == 0) return 3;
    return n;
}


// Each note remembers its index in noteOns, by which the finished pieces find their source event
// again. That list must therefore keep its order until the events are put together.
void notesOf(std::span<const CMidiEvent> noteOns, std::vector<Note>& notes) {
    notes.clear();
    notes.reserve(noteOns.size());
    for (std::size_t i = 0; i < noteOns.size(); ++i) {
        const CMidiEvent& e = noteOns[i];
        notes.push_back({e.m_lMeasID, e.m_lTime, e.m_lDelay, e.m_lEndMeasID, e.m_lEndTime, e.m_lEndDelay, e.m_nSerial,
                         e.m_lShortMsg, e.m_nStatus, e.m_nType, static_cast<std::uint32_t>(i)});
    }
}

void moveStart(Note& n, std::int32_t m, std::int32_t tick, const MeasureMap& measures) {
    if (m == n.m) return setStartTick(n, tick);
    // Across measures the played moment is carried as an absolute time. With measures of 1920, a
    // start at measure 0, tick 1920, delay 5 is played at 1925; moved to measure 1, tick 0 it
    // keeps delay 5.
    const std::int64_t played = measures.start(n.m) + n.tick + n.delay;
    n.m = m;
    n.tick = tick;
    n.delay = clamp32(played - measures.start(m) - tick);
}

void moveEnd(Note& n, std::int32_t m, std::int32_t tick, const MeasureMap& measures) {
    if (m == n.endM) return setEndTick(n, tick);
    const std::int64_t played = measures.start(n.endM) + n.endTick + n.endDelay;
    n.endM = m;
    n.endTick = tick;
    n.endDelay = clamp32(played - measures.start(m) - tick);
}

std::size_t newEventBudget(std::size_t events) {
    // The comparison comes before the multiplication so that a huge event count cannot overflow;
    // the clamp then gives small songs the minimum.
    return std::clamp(events > kMaxNewEvents / kNewEventsPerEvent ? kMaxNewEvents : events * kNewEventsPerEvent, kMinNewEvents,
                      kMaxNewEvents);
}

void sortByPlace(std::vector<Note>& notes, Pass& pass) {
    sortByMeasure(notes, pass, [](const Note& a, const Note& b) { return a.tick < b.tick; });
}

// Notes still without an end are held to the end of the last measure, with a release of velocity
// 0. Setting EndKnown lets the later steps treat them like the others.
void closeOpenNotes(std::vector<CMidiEvent>& noteOns, const MeasureMap& measures) {
    const std::int32_t last = measures.lastMeasure();
    for (CMidiEvent& e : noteOns) {
        if (e.m_nStatus & MidiStatus::EndKnown) continue;
        e.m_lReleaseMsg = noteOffMsg(msgChannel(e.m_lShortMsg), msgData1(e.m_lShortMsg), 0);
        e.m_lDuration = kOpenNoteDuration;
        e.m_lEndMeasID = last;
        e.m_lEndTime = measures.length(last);
        e.m_lEndDelay = 0;
        e.m_nStatus |= MidiStatus::EndKnown;
    }
}

void snapNotes(std::vector<Note>& notes, const Pass& pass) {
    const std::int32_t s = pass.s;
    // After this step a note in one measure has its end after its start, even if both snap to the
    // same tick. The old positions stay in the delays.
    for (Note& n : notes) {
        // An end before the start (a release staged before its note) is put at the start.
        if (n.endM < n.m || (n.endM == n.m && n.endTick < n.tick)) moveEnd(n, n.m, n.tick, pass.measures);
        const std::int32_t length = pass.measures.length(n.m);
        std::int64_t f = std::clamp<std::int64_t>(snapTick(n.tick, s), 0, length);
        std::int64_t g = std::clamp<std::int64_t>(snapTick(n.endTick, s), 0, pass.measures.length(n.endM));
        // Start and end meet only when they share the measure: a note ending on a later bar line keeps its length.
        if (n.inOneMeasure() && f == g) {
            // The side that snapping moved further gives way, if there is room. With s = 120, a
            // note 100-130 snaps to 120 at both ends; the start moved 20 and the end 10, so it
            // becomes 0-120. A note 0-30 snaps to 0 twice and its end is raised to 120. At the bar
            // line there is no room to raise, so the start goes back.
            const bool startMovedMore = std::llabs(n.tick - f) > std::llabs(n.endTick - g);
            const bool canLower = f - s >= 0;
            const bool canRaise = g + s <= length;
            if ((startMovedMore && canLower) || !canRaise)
                f = std::max<std::int64_t>(0, f - s);
            else
                g += s;
            if (f == g) g = length;  // a measure shorter than a step
        }
        setStartTick(n, f);
        setEndTick(n, g);
    }
}

void snapOthers(std::vector<CMidiEvent>& events, const Pass& pass) {
    for (CMidiEvent& e : events) {
        const std::int64_t f = snapTick(e.m_lTime, pass.s);
        // An event that would land on the bar line stays where it is, as that place belongs to the
        // next measure: with s = 120 and length 1920, tick 1890 would snap to 1920.
        if (f < 0 || f >= pass.measures.length(e.m_lMeasID)) continue;
        e.m_lDelay = clamp32(static_cast<std::int64_t>(e.m_lDelay) + e.m_lTime - f);
        e.m_lTime = static_cast<std::int32_t>(f);
    }
}

// Ends each note at the next onset at the latest, also when that onset lies in a later measure.
// Notes with one start are handled as a group, so a chord does not cut itself. It compares
// neighbours, so the list must be sorted by measure and tick.
void trim(std::vector<Note>& notes) {
    for (std::size_t i = 0; i < notes.size();) {
        std::size_t j = i + 1;
        while (j < notes.size() && notes[j].m == notes[i].m && notes[j].tick == notes[i].tick) ++j;
        if (j < notes.size()) {
            const std::int32_t m = notes[j].m;
            const std::int32_t tick = notes[j].tick;
            for (std::size_t k = i; k < j; ++k)
                if (notes[k].endM == m && notes[k].endTick > tick) setEndTick(notes[k], tick);
        }
        i = j;
    }
}

void splitAtMeasureLines(std::vector<Note>& notes, Pass& pass) {
    const MeasureMap& measures = pass.measures;
    std::vector<Note>& out = pass.scratch;
    out.clear();
    out.reserve(notes.size() + notes.size() / 2);
    for (Note n : notes) {
        // A note on a bar line that goes on moves into the next measure.
        if (n.tick >= measures.length(n.m) && n.endM > n.m) {
            moveStart(n, n.m + 1, 0, measures);
            // Such a note would now start and end at tick 0, so it gets one grid step, or the
            // whole measure if that is shorter.
            if (n.endTick == 0) setEndTick(n, std::min(pass.s, measures.length(n.endM)));
        }
        // An end on a bar line belongs to the measure before it.
        if (n.endTick == 0 && n.endM > n.m) moveEnd(n, n.endM - 1, measures.length(n.endM - 1), measures);
        while (n.m < n.endM) {
            const std::int32_t length = measures.length(n.m);
            // An overhang of at most one step gets no piece of its own. With s = 120 and measures
            // of 1920, a note from measure 0, tick 960 to measure 2, tick 60 becomes 960-1920,
            // then the whole of measure 1 with end delay 60. The short overhang is tested first so
            // that it takes nothing from the budget; once the budget is spent, the rest of the
            // note goes into the delay as well.
            if ((n.endM == n.m + 1 && n.endTick <= pass.s) || !pass.take()) {
                moveEnd(n, n.m, length, measures);  // the little rest goes into the end delay
                break;
            }
            Note piece = cutAt(n, length);
            out.push_back(piece);
            // cutAt left n at the bar line of the old measure; the same moment is now written as
            // tick 0 of the next.
            n.m += 1;
            n.tick = 0;
        }
        out.push_back(n);
    }
    notes.swap(out);
}

void splitOverlaps(std::vector<Note>& notes, Pass& pass) {
    std::vector<Note>& out = pass.scratch;
    out.clear();
    out.reserve(notes.size() + notes.size() / 2);
    std::vector<std::int32_t> bounds;
    forEachMeasure(notes, [&](std::int32_t, std::span<Note> ns) {
        // Cuts each note at every start and end inside it, so that notes sounding together get the
        // same bounds. A chord of 0-240 and 0-480 has the bounds 0, 240 and 480, and its longer
        // note becomes 0-240 and 240-480. Notes that cross a bar line are passed on uncut.
        bounds.clear();
        for (const Note& n : ns) {
            if (!n.inOneMeasure()) continue;
            bounds.push_back(n.tick);
            bounds.push_back(n.endTick);
        }
        std::sort(bounds.begin(), bounds.end());
        bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
        for (Note n : ns) {
            if (n.inOneMeasure()) {
                for (auto at = std::upper_bound(bounds.begin(), bounds.end(), n.tick); at != bounds.end() && *at < n.endTick && pass.take();
                     ++at)
                    out.push_back(cutAt(n, *at));
            }
            out.push_back(n);
        }
    });
    notes.swap(out);
}

void quantiseDurations(std::vector<Note>& notes, Pass& pass) {
    forEachMeasure(notes, [&](std::int32_t m, std::span<Note> ns) {
        // splitOverlaps writes the pieces note by note, so within a measure they are not yet in
        // tick order.
        sortByTick(ns);
        quantiseMeasure(ns, m, pass);
    });
}

void addFillers(std::vector<Note>& notes, Pass& pass) {
    struct Onset {
        std::int32_t m, tick, end;
    };
    // The onsets are collected before a filler is made, because the fillers are appended to the
    // very list being read. They stand at its end, out of order, until the events are put
    // together.
    std::vector<Onset> onsets;
    for (std::size_t i = 0; i < notes.size();) {
        Onset o{notes[i].m, notes[i].tick, notes[i].endTick};
        std::size_t j = i;
        // The onset ends with its longest note, so that no filler covers a note of a chord.
        for (; j < notes.size() && notes[j].m == o.m && notes[j].tick == o.tick; ++j) o.end = std::max(o.end, notes[j].endTick);
        onsets.push_back(o);
        i = j;
    }
    PlindorContext& context = plindorContext();
    const auto add = [&](std::int32_t m, std::int32_t a, std::int32_t b) {
        // Touching or overlapping notes leave no gap and take nothing from the budget.
        if (a >= b || !pass.take()) return;
        Note f;
        f.type = MidiType::Filler;
        f.status = MidiStatus::Filler;
        f.m = m;
        f.tick = a;
        f.endM = m;
        f.endTick = b;
        // A fresh number for each filler, since the event order uses it to tell events at one
        // place apart.
        f.serial = context.nextEventSerial();
        notes.push_back(f);
    };
    for (std::size_t i = 0; i < onsets.size(); ++i) {
        const Onset o = onsets[i];
        if (i == 0) add(o.m, 0, o.tick);
        if (i + 1 < onsets.size() && onsets[i + 1].m == o.m) {
            add(o.m, o.end, onsets[i + 1].tick);
            continue;
        }
        // The last onset of a measure is filled up to the bar line, and the next measure from its
        // start to its first onset. Measures without notes in between get no filler.
        add(o.m, o.end, pass.measures.length(o.m));
        if (i + 1 < onsets.size()) add(onsets[i + 1].m, 0, onsets[i + 1].tick);
    }
}

void splitAtBeatGroups(std::vector<Note>& notes, Pass& pass) {
    std::vector<Note>& out = pass.scratch;
    out.clear();
    out.reserve(notes.size() + notes.size() / 4);
    for (Note n : notes) {
        const int numerator = pass.measures.numerator(n.m);
        // Triplets keep the thirds they were given, and measures with numerator 3 are left whole.
        if (n.type == MidiType::NoteOn && !(n.status & MidiStatus::Triplet) && numerator != 3 && n.inOneMeasure()) {
            const std::int32_t length = pass.measures.length(n.m);
            const int grouping = splitGrouping(numerator);
            // Groupings of 5 and more (odd numerators such as 5 and 7) are not split.
            const std::int32_t G = grouping < 5 ? std::max(1, length / grouping) : length;
            // A note as long as the measure stays in one piece. In 4/4 so does one that starts
            // less than a step after the beginning or the middle of the measure.
            while (n.endTick / G - n.tick / G > 0 && n.endTick - n.tick < length) {
                if (numerator == 4 && n.tick % G < pass.s) break;
                const auto boundary = static_cast<std::int32_t>((static_cast<std::int64_t>(n.tick) / G + 1) * G);
                if (n.endTick == boundary) break;
                // Splits when the note is really played past the boundary. In 4/4 with G = 960,
                // 720-1200 becomes 720-960 and 960-1200; with end delay -300 it is played to 900
                // only, so it ends at 960 with end delay -60.
                if (boundary < static_cast<std::int64_t>(n.endTick) + n.endDelay && pass.take())
                    out.push_back(cutAt(n, boundary));
                else
                    setEndTick(n, boundary);
            }
        }
        out.push_back(n);
    }
    notes.swap(out);
}

// Judges by played times, which snapping has not changed. Each third needs exactly one onset time,
// less than a grid step after its edge, and both gaps must hold the same number of whole steps.
// For 0 to 960 with s = 120, the onsets 0, 325 and 650 pass, while 0, 480 and 720 fail because 480
// lies 160 after the edge at 320. The notes are changed after all checks, so a failed test leaves
// them as they were; after a passed one the tick order may be broken.
bool tripletTest(std::span<Note> measureNotes, std::int32_t a, std::int32_t b, const Pass& pass) {
    if (!pass.triplets) return false;
    const std::int64_t third = (static_cast<std::int64_t>(b) - a) / 3;
    if (third <= 0) return false;
    // The last edge is b itself, so ticks left over by the division belong to the last third.
    const std::array<std::int64_t, 4> edges = {a, a + third, a + 2 * third, b};
    const auto thirdOf = [&](std::int64_t played) -> int {
        for (int k = 0; k < 3; ++k)
            if (played >= edges[static_cast<std::size_t>(k)] && played < edges[static_cast<std::size_t>(k) + 1]) return k;
        return -1;
    };
    std::array<std::int64_t, 3> onset{};
    std::array<bool, 3> found{};
    for (const Note& n : measureNotes) {
        if (!isSoundingNoteOn(n.msg) || !n.inOneMeasure()) continue;
        const int k = thirdOf(n.played());
        if (k < 0) continue;
        const auto i = static_cast<std::size_t>(k);
        if (found[i] && onset[i] != n.played()) return false;  // two onsets in one third
        found[i] = true;
        onset[i] = n.played();
    }
    for (std::size_t k = 0; k < 3; ++k)
        if (!found[k] || onset[k] - edges[k] >= pass.s) return false;
    if ((onset[1] - onset[0]) / pass.s != (onset[2] - onset[1]) / pass.s) return false;
    for (Note& n : measureNotes) {
        if (n.type != MidiType::NoteOn || !n.inOneMeasure()) continue;
        const int k = thirdOf(n.played());
        if (k < 0) continue;
        const auto i = static_cast<std::size_t>(k);
        setStartTick(n, edges[i]);
        setEndTick(n, edges[i + 1]);
        n.status |= MidiStatus::Triplet;
    }
    return true;
}

}  // namespace plindor::quantise
