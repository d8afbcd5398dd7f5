/*
 * Turns recorded MIDI events into written notes and rests and puts them into one staff of the
 * score. The events go through a fixed chain of passes: pairing, rounding to a grid, cutting at
 * bar lines and beat groups, aligning chords, evening out durations and filling gaps with rests.
 * Passes that compare neighbours need a sorted list, so sorting is repeated after passes that move
 * or cut events. Each event carries its distance from the recorded times, which triplet detection
 * and sounding lengths read. The document half clears the measures, breaks each event into note
 * values, inserts them and binds ties last.
 */
#include "app/playback/transcription.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <tuple>

#include "engine/editing/kv_doc.h"
#include "engine/editing/pitch.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"

namespace partivona {

namespace {

using Events = std::vector<tagGuessItem>;

// The finest grid is 4T >> 7: 15 ticks at 480 ticks per quarter.
constexpr int kMaxNoteKind = 8;
// Note values tried, from the whole note as 1 through eight halvings.
constexpr int kValueCount = 9;
// Velocity for a note of which only the note-off was recorded, so that no played velocity exists.
constexpr std::int32_t kLoneNoteVelocity = 0x64;

int statusOf(const tagGuessItem& e) { return e.message & 0xF0; }
int keyOf(const tagGuessItem& e) { return (e.message >> 8) & 0x7F; }
int velocityOf(const tagGuessItem& e) { return (e.message >> 16) & 0x7F; }
bool isRest(const tagGuessItem& e) { return (e.flags & kGuessRest) != 0; }
bool isNoteEvent(const tagGuessItem& e) {
    const int status = statusOf(e);
    return !isRest(e) && (status == 0x80 || status == 0x90);
}
// By MIDI convention a note-on with velocity 0 also releases the key.
bool isNoteOff(const tagGuessItem& e) { return statusOf(e) == 0x80 || (statusOf(e) == 0x90 && velocityOf(e) == 0); }
bool sameOnset(const tagGuessItem& a, const tagGuessItem& b) { return a.measure == b.measure && a.start == b.start; }

// Rounds down, where plain division rounds towards zero: floorDiv(-1, 480) is -1, not 0.
std::int32_t floorDiv(std::int32_t a, std::int32_t b) {
    const std::int32_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Sets a new end, keeping the recorded end.
void setEnd(tagGuessItem& e, std::int32_t end) {
    // The sum of end and endError stays the same. A recorded 950 held as 960 with error -10 and
    // moved to 480 gets error 470, and 480 + 470 is still 950.
    e.endError += e.end - end;
    e.end = end;
}
void setStart(tagGuessItem& e, std::int32_t start) {
    e.startError += e.start - start;
    e.start = start;
}

// A rest ends in its own measure and is marked as paired, like a finished note. The passes tell it
// from a note by its flag.
tagGuessItem restEvent(std::int32_t measure, std::int32_t from, std::int32_t to) {
    tagGuessItem rest;
    rest.measure = measure;
    rest.endMeasure = measure;
    rest.start = from;
    rest.end = to;
    rest.flags = kGuessRest;
    rest.paired = 1;
    return rest;
}

// The measure signatures and lengths of the recorded range and the grid.
class Shapes {
public:
    // Signatures are asked for once and kept by their distance from the first measure. Beats or
    // units of zero or less become 4, so the beat calculations never divide by zero beats.
    explicit Shapes(const TranscriptionSetup& setup)
        : T_(setup.ticksPerQuarter & 0x3FFF), first_(setup.first), last_(setup.last),
          q_(GridStep(setup.noteKind, setup.ticksPerQuarter)) {
        for (std::int32_t m = first_; m <= last_; ++m) {
            MeasureSignature sig = setup.signature ? setup.signature(m) : MeasureSignature{};
            if (sig.beats <= 0) sig.beats = 4;
            if (sig.unit <= 0) sig.unit = 4;
            sigs_.push_back(sig);
        }
    }
    MeasureSignature signature(std::int32_t m) const {
        // Events outside the range do reach this while notes are being paired, so they get the
        // default signature instead of an index outside the list.
        return m >= first_ && m <= last_ ? sigs_[static_cast<std::size_t>(m - first_)] : MeasureSignature{};
    }
    std::int32_t length(std::int32_t m) const { return MeasureTicks(T_, signature(m)); }
    std::int32_t T() const { return T_; }
    std::int32_t q() const { return q_; }
    std::int32_t first() const { return first_; }
    std::int32_t last() const { return last_; }

private:
    std::int32_t T_;
    std::int32_t first_;
    std::int32_t last_;
    std::int32_t q_;
    std::vector<MeasureSignature> sigs_;
};

// Steps 4-6: note-offs paired with the nearest unpaired note-on of their key before them.
void pairNotes(Events& events, const Shapes& shapes) {
    // A note-off takes the latest open note-on of its key, whatever its channel. The list is read
    // in recorded order, since no sort has run yet. The reference into it stays valid because
    // events are only marked here and removed at the end.
    std::array<std::vector<std::size_t>, 128> held;  // unpaired note-ons by key, latest last
    std::vector<bool> drop(events.size(), false);
    for (std::size_t i = 0; i < events.size(); ++i) {
        tagGuessItem& e = events[i];
        if (!isNoteOff(e)) {
            held[static_cast<std::size_t>(keyOf(e))].push_back(i);
            continue;
        }
        std::vector<std::size_t>& open = held[static_cast<std::size_t>(keyOf(e))];
        if (!open.empty()) {
            tagGuessItem& on = events[open.back()];
            open.pop_back();
            on.endMeasure = e.measure;
            on.end = e.start;
            on.noteOffMessage = e.message;
            on.paired = 1;
            drop[i] = true;
            continue;
        }
        // A lone note-off: a note from the start of the recorded range.
        e.noteOffMessage = e.message;
        // The velocity is filled in and the channel bits are kept. With a range starting at
        // measure 2, a lone note-off at measure 3, tick 960 becomes a note from measure 2, tick 0
        // to that point.
        e.message = 0x90 | (e.message & 0x0F) | (keyOf(e) << 8) | (kLoneNoteVelocity << 16);
        e.endMeasure = e.measure;
        e.end = e.start;
        e.measure = shapes.first();
        e.start = 0;
        e.paired = 1;
    }
    for (std::size_t i = 0; i < events.size(); ++i) {
        tagGuessItem& e = events[i];
        if (drop[i]) continue;
        // The key was still down when the recording stopped. The note ends with the measure it
        // began in, not with the range.
        if (!e.paired) {
            e.endMeasure = e.measure;
            e.end = shapes.length(e.measure);
            e.paired = 1;
        }
        // A note that starts after the range is dropped, while one that only ends after it is cut
        // at the end of the last measure. This comes after the open ends are filled in, so that
        // endMeasure can be relied on.
        if (e.measure > shapes.last()) {
            drop[i] = true;
        } else if (e.endMeasure > shapes.last()) {
            e.endMeasure = shapes.last();
            e.end = shapes.length(shapes.last());
        }
    }
    // Closes the gaps in place and keeps the order of the remaining events.
    std::size_t keep = 0;
    for (std::size_t i = 0; i < events.size(); ++i)
        if (!drop[i]) events[keep++] = events[i];
    events.resize(keep);
}

// Step 10.
void splitAtBarLines(Events& events, const Shapes& shapes) {
    const std::int32_t q = shapes.q();
    Events out;
    out.reserve(events.size() * 2);
    for (tagGuessItem e : events) {
        // A start rounded up onto the bar line belongs to the next measure: 1900 in 4/4 on a step
        // of 480 becomes 1920, which is tick 0 of the measure after. If the end is on that tick 0
        // as well, the note gets one step so that it keeps a length.
        if (e.start == shapes.length(e.measure) && e.endMeasure > e.measure) {
            ++e.measure;
            e.start = 0;
            if (e.end == 0) {
                e.end = q;
                e.endError -= q;
            }
        }
        // Tick 0 of a measure is the same moment as the end of the one before. Moving the end back
        // avoids a piece without length after the bar line.
        if (e.end == 0 && e.endMeasure > e.measure) {
            --e.endMeasure;
            e.end = shapes.length(e.endMeasure);
        }
        while (e.endMeasure > e.measure) {
            const std::int32_t length = shapes.length(e.measure);
            // Hanging over by at most one step counts as a late release. An end at tick 400 of the
            // next measure is rounded to 480, and on a step of 480 the note then stops at the bar
            // line. The excess goes into endError, so the recorded end is still known.
            if (e.endMeasure == e.measure + 1 && e.end <= q) {
                e.endError += e.end;
                e.end = length;
                e.endMeasure = e.measure;
                break;
            }
            tagGuessItem piece = e;
            piece.end = length;
            // A cut is not a recorded time, so this piece gets no end error and the remainder
            // below no start error. The real errors stay at the two outer ends of the note.
            piece.endError = 0;
            piece.flags |= kGuessTiedToNext;
            piece.endMeasure = e.measure;
            out.push_back(piece);
            ++e.measure;
            e.start = 0;
            e.startError = 0;
            e.flags |= kGuessTiedFromPrevious;
        }
        out.push_back(e);
    }
    events = std::move(out);
}

// The onset groups of one measure's events (a sorted range): first index of each group.
class MeasureEvents {
public:
    // Holds a reference and two indexes, so it is valid only while the list is not resized. The
    // event times themselves may change, as they do through forEachIn.
    MeasureEvents(Events& events, std::size_t from, std::size_t to) : events_(events), from_(from), to_(to) {}

    // Distinct starts in [a, b).
    int countGroups(std::int32_t a, std::int32_t b) const {
        int count = 0;
        bool any = false;
        std::int32_t last = 0;
        for (std::size_t i = from_; i < to_; ++i) {
            const tagGuessItem& e = events_[i];
            if (!isNoteEvent(e) || e.start < a || e.start >= b) continue;
            // A start is compared only with the one before it, so the events must be sorted or a
            // chord would be counted more than once.
            if (!any || e.start != last) ++count;
            any = true;
            last = e.start;
        }
        return count;
    }
    // The groups of [a, b) as their first events' starts and recorded starts.
    std::vector<std::pair<std::int32_t, std::int32_t>> groups(std::int32_t a, std::int32_t b) const {
        std::vector<std::pair<std::int32_t, std::int32_t>> out;
        for (std::size_t i = from_; i < to_; ++i) {
            const tagGuessItem& e = events_[i];
            if (!isNoteEvent(e) || e.start < a || e.start >= b) continue;
            // A chord appears once, with the recorded start of its first event, which in sorted
            // order is the earliest one.
            if (out.empty() || out.back().first != e.start) out.emplace_back(e.start, e.start + e.startError);
        }
        return out;
    }
    template <typename F> void forEachIn(std::int32_t a, std::int32_t b, F&& f) {
        for (std::size_t i = from_; i < to_; ++i)
            if (isNoteEvent(events_[i]) && events_[i].start >= a && events_[i].start < b) f(events_[i]);
    }

private:
    Events& events_;
    std::size_t from_;
    std::size_t to_;
};

// Three groups in s..e, one in each third by recorded start, evenly apart on the grid, become a triplet.
bool tryTriplet(MeasureEvents& measure, std::int32_t s, std::int32_t e, std::int32_t q) {
    // The thirds are tested with the recorded starts, because the grid has bent them. On a step of
    // 120, a beat from 0 to 480 may hold grid starts 0, 120 and 240 while the recorded 0, 160 and
    // 320 fall one into each third of 160 ticks.
    const std::int32_t t = (e - s) / 3;
    if (t <= 0) return false;
    const auto groups = measure.groups(s, e);
    if (groups.size() != 3) return false;
    for (int third = 0; third < 3; ++third) {
        const std::int32_t a = s + third * t;
        // The last third runs to e, so ticks lost in the division by three are still covered.
        const std::int32_t b = third == 2 ? e : a + t;
        const auto inThird = std::count_if(groups.begin(), groups.end(),
                                           [&](const auto& g) { return g.second >= a && g.second < b; });
        if (inThird != 1) return false;
    }
    std::array<std::int32_t, 3> recorded{groups[0].second, groups[1].second, groups[2].second};
    std::sort(recorded.begin(), recorded.end());
    // The two gaps must span the same number of whole grid steps. On a step of 120, recorded
    // starts 80, 190 and 320 give gaps of 110 and 130, which count as 0 and 1, and are refused.
    if ((recorded[1] - recorded[0]) / q != (recorded[2] - recorded[1]) / q) return false;
    for (int g = 0; g < 3; ++g) {
        const std::int32_t start = groups[static_cast<std::size_t>(g)].first;
        const std::int32_t newStart = s + g * t;
        const std::int32_t newEnd = g == 2 ? e : newStart + t;
        // The window is one tick wide and so picks exactly the notes of one chord, which all move
        // together.
        measure.forEachIn(start, start + 1, [&](tagGuessItem& ev) {
            ev.flags |= kGuessTriplet;
            setStart(ev, newStart);
            setEnd(ev, newEnd);
        });
    }
    return true;
}

// The number of parts into which the duration pass divides a measure: 8, 12 and 16 beats give 4,
// 10 gives 2, 9 gives 3, and 5 or 7 stay as they are. In 12/8 at 480 ticks per quarter a part is
// 2880 / 4 = 720, a dotted quarter.
int beatGrouping(int n) {
    if (n == 4) return 4;
    if (n % 4 == 0 && n > 7) return 4;
    if (n == 6) return 6;
    if (n % 2 == 0) return 2;
    if (n % 3 == 0) return 3;
    return n;
}

// The index ranges of each measure in a sorted list.
template <typename F> void forEachMeasure(Events& events, const Shapes& shapes, F&& f) {
    // Relies on sorted events, so that those of one measure stand together. The callback gets a
    // half-open index range and must not add or remove events; measures outside the range are
    // skipped.
    std::size_t i = 0;
    while (i < events.size()) {
        std::size_t j = i;
        while (j < events.size() && events[j].measure == events[i].measure) ++j;
        if (events[i].measure >= shapes.first() && events[i].measure <= shapes.last()) f(events[i].measure, i, j);
        i = j;
    }
}

// Step 13 and 16.
void regulariseDurations(Events& events, const Shapes& shapes) {
    // A note's new length depends on how many onset groups share its beat. Ends may be set past
    // the next onset here, and the TrimOverlaps that follows in TranscribeEvents cuts them back.
    const std::int32_t q = shapes.q();
    forEachMeasure(events, shapes, [&](std::int32_t m, std::size_t from, std::size_t to) {
        MeasureEvents measure(events, from, to);
        const MeasureSignature sig = shapes.signature(m);
        const std::int32_t L = shapes.length(m);
        const int g = beatGrouping(sig.beats);
        const std::int32_t f = L / g;
        // With a tiny time division a beat can come out as 0 ticks, and the remainders taken below
        // would divide by zero.
        if (f <= 0) return;
        // The widest triplet is tried first: the whole measure, then half of it, a beat, and half
        // a beat. Measures in three or six parts skip this one, where three onsets are ordinary
        // beats.
        if (g % 3 != 0 && measure.countGroups(0, L) == 3 && tryTriplet(measure, 0, L, q)) return;
        const int half = g / 2;
        for (int c = 0; c < g; ++c) {
            const std::int32_t h = c * f;
            // The comparison with (g / 6) * 3 shuts out six-part measures, whose half already has
            // three parts. After a match the loop steps over the rest of that half: in 4/4 c goes
            // from 0 to 2.
            if (g % 2 == 0 && half > 0 && half != (g / 6) * 3 && c % half == 0 &&
                measure.countGroups(h, h + L / 2) == 3 && tryTriplet(measure, h, h + L / 2, q)) {
                c += half - 1;
                continue;
            }
            const int count = measure.countGroups(h, h + f);
            if (count == 1) {
                measure.forEachIn(h, h + f, [&](tagGuessItem& e) {
                    // For a beat with one onset group, the length is rounded up to half a beat or
                    // to one, two, three or four beats. A chord cut to 360 ticks on a beat of 480
                    // gets the full 480. Longer lengths stay, and the measure's end is the limit.
                    std::int32_t v = e.end;
                    const bool onBeat = e.start % f == 0;
                    if (sig.beats == 3 && onBeat) v = std::max(e.end, e.start + f);
                    if (g != 3 && onBeat && e.end - e.start <= f) v = e.start + f;
                    const std::int32_t d = v - e.start;
                    if (d <= f / 2) v = e.start + f / 2;
                    else if (d <= f) v = e.start + f;
                    else if (d <= 2 * f) v = e.start + 2 * f;
                    else if (d <= 3 * f) v = e.start + 3 * f;
                    else if (d <= 4 * f) v = e.start + 4 * f;
                    setEnd(e, std::min(v, L));
                });
            } else if (count > 1 && !(count == 3 && tryTriplet(measure, h, h + f, q))) {
                const std::int32_t o = f / 2;
                for (std::int32_t a : {h, h + o}) {
                    const int inHalf = measure.countGroups(a, a + o);
                    if (inHalf == 1) {
                        measure.forEachIn(a, a + o, [&](tagGuessItem& e) {
                            // Outside four-part measures, an onset that is not exactly on the half
                            // beat keeps its length.
                            if (e.start != a && g != 4) return;
                            const bool plain = g == 3 || e.start % f != 0 || e.end - e.start > f;
                            // A short note on the beat is first taken as a full beat. With onsets
                            // at 0 and 240 and a beat of 480, the first gets an end of 480, which
                            // trimming then cuts to 240, so it lasts until the next onset.
                            const std::int32_t B = plain ? e.end : e.start + f;
                            std::int32_t C = e.start + o;
                            if (C < B) C = e.start + f < B ? e.start + 2 * f : e.start + f;
                            setEnd(e, std::min(C, L));
                        });
                    } else if (inHalf > 1 && !(inHalf == 3 && tryTriplet(measure, a, a + o, q))) {
                        measure.forEachIn(a, a + o, [&](tagGuessItem& e) {
                            // Takes half a beat, a beat or two beats, whichever first covers the
                            // present end, with two beats as the limit.
                            std::int32_t v = e.start + o;
                            if (v < e.end) v = e.start + f;
                            if (v < e.end) v = e.start + 2 * f;
                            setEnd(e, std::min(v, L));
                        });
                    }
                }
            }
        }
    });
}

// The number of groups whose boundaries a note should not hide. 4/4 has two groups of 960 ticks at
// 480 per quarter, 6/4 two of 1440, 8 beats four and 9 beats three; 3, 5 and 7 beats are not
// divided.
int beatGroupCount(int n) {
    if (n == 3) return 1;
    if (n == 12) return 2;
    if (n % 4 == 0 && n > 7) return 4;
    if (n % 2 == 0) return 2;
    if (n % 3 == 0) return 3;
    return 1;
}

// Step 15.
void splitAtBeatGroups(Events& events, const Shapes& shapes) {
    const std::int32_t q = shapes.q();
    Events out;
    out.reserve(events.size() * 2);
    for (tagGuessItem e : events) {
        const MeasureSignature sig = shapes.signature(e.measure);
        const std::int32_t L = shapes.length(e.measure);
        const std::int32_t c = L / beatGroupCount(sig.beats);
        while (c > 0 && isNoteEvent(e) && e.endMeasure == e.measure && e.end / c > e.start / c) {
            // A note that fills the measure is left whole.
            if (e.end - e.start >= L) break;
            // In four beats, a note that begins at a group's start may run over the middle. From 0
            // to 1440 it stays a dotted half, but from 480 to 1440 it starts a full step late and
            // is cut at 960.
            if (sig.beats == 4 && e.start % c < q) break;
            const std::int32_t d = c * (e.start / c + 1);
            // An end exactly on the boundary makes the loop condition true although nothing
            // crosses it. Cutting there would leave a piece without length.
            if (e.end == d) break;
            tagGuessItem piece = e;
            piece.end = d;
            piece.endError = 0;
            piece.flags |= kGuessTiedToNext;
            out.push_back(piece);
            e.start = d;
            e.startError = 0;
        }
        out.push_back(e);
    }
    events = std::move(out);
}

// Step 18: rests in the gaps between onset groups (sorted list).
void fillRests(Events& events, const Shapes& shapes) {
    Events out;
    out.reserve(events.size() * 2);
    // Marks how far the measure is filled. Rests before later groups are written by looking ahead,
    // and setting this to the next group's end keeps the check at the top of the loop from writing
    // them again. That check serves the first group of the list.
    std::int32_t a = 0;
    std::size_t i = 0;
    while (i < events.size()) {
        std::size_t j = i;
        while (j < events.size() && sameOnset(events[j], events[i])) ++j;
        // The first event's end speaks for its whole group, so this pass relies on chord notes
        // ending together.
        const tagGuessItem first = events[i];
        if (first.start > a) out.push_back(restEvent(first.measure, a, first.start));
        if (first.start > a) a = first.end;
        out.insert(out.end(), events.begin() + static_cast<std::ptrdiff_t>(i), events.begin() + static_cast<std::ptrdiff_t>(j));
        const std::int32_t L = shapes.length(first.measure);
        if (j == events.size()) {
            if (first.end < L) out.push_back(restEvent(first.measure, first.end, L));
            break;
        }
        const tagGuessItem& next = events[j];
        if (next.measure == first.measure) {
            if (next.start > first.end) out.push_back(restEvent(first.measure, first.end, next.start));
            a = next.end;
        } else {
            if (first.end < L) out.push_back(restEvent(first.measure, first.end, L));
            a = 0;
            if (next.start > 0) {
                out.push_back(restEvent(next.measure, 0, next.start));
                a = next.end;
            }
        }
        i = j;
    }
    events = std::move(out);
}

// Step 19.
void fillEmptyMeasures(Events& events, const Shapes& shapes) {
    std::vector<bool> used(static_cast<std::size_t>(shapes.last() - shapes.first() + 1), false);
    for (const tagGuessItem& e : events)
        if (e.measure >= shapes.first() && e.measure <= shapes.last())
            used[static_cast<std::size_t>(e.measure - shapes.first())] = true;
    // The rest is four quarters long whatever the signature, so 3/4 gets 1920 ticks too at 480 per
    // quarter. These rests are appended, so the finished list is not in measure order.
    for (std::int32_t m = shapes.first(); m <= shapes.last(); ++m)
        if (!used[static_cast<std::size_t>(m - shapes.first())]) events.push_back(restEvent(m, 0, 4 * shapes.T()));
}

}  // namespace

// Kind 1 is a whole note and each further kind halves it: at 480 ticks per quarter, kind 3 gives
// 1920 >> 2 = 480. Kinds outside 1 to 8 are pulled to the nearest limit. The result is at least 1,
// because it is used as a divisor.
std::int32_t GridStep(int noteKind, int ticksPerQuarter) {
    const int k = std::clamp(noteKind, 1, kMaxNoteKind);
    const std::int32_t whole = 4 * (ticksPerQuarter & 0x3FFF);
    const auto q = static_cast<std::int16_t>(whole >> (k - 1));
    return std::max<std::int32_t>(q, 1);
}

// The product is formed in 64 bits so that large divisions and beat counts do not overflow before
// the division. 6/8 at 480 gives 480 * 6 * 4 / 8 = 1440. A unit of zero or less counts as 4.
std::int32_t MeasureTicks(int ticksPerQuarter, MeasureSignature signature) {
    const int unit = signature.unit > 0 ? signature.unit : 4;
    return static_cast<std::int32_t>(static_cast<std::int64_t>(ticksPerQuarter) * signature.beats * 4 / unit);
}

// Grid position comes first, then the recorded start and recorded end. Among chord notes struck at
// the same tick, the one released first therefore leads, and AlignChordNotes takes the chord's end
// from it.
bool CompareRecordedEvents(const tagGuessItem& a, const tagGuessItem& b) {
    return std::make_tuple(a.measure, a.start, a.start + a.startError, a.end + a.endError) <
           std::make_tuple(b.measure, b.start, b.start + b.startError, b.end + b.endError);
}

// The sort is stable, so events with equal keys keep their order. AlignChordNotes rebuilds exactly
// this order when it moves single events.
void SortRecordedEvents(std::vector<tagGuessItem>& events) {
    std::stable_sort(events.begin(), events.end(), CompareRecordedEvents);
}

void QuantiseEvents(std::vector<tagGuessItem>& events, std::int32_t q) {
    q = std::max<std::int32_t>(q, 1);
    const std::int32_t h = q / 2;
    for (tagGuessItem& e : events) {
        // The offsets come to about q/6 for starts and 5q/6 for ends. A start moves forward only
        // in the last sixth of a step, and an end moves back only in the first sixth, so rounding
        // tends to lengthen notes.
        std::int32_t start = q * floorDiv(e.start + 2 * q / 3 - h, q);
        std::int32_t end = q * floorDiv(e.end + 4 * q / 3 - h, q);
        // Landing on one line would leave no length, so the side that moved further gives way.
        // Recorded 430 to 470 on a step of 480 both go to 480; the start moved by 50 and the end
        // by 10, so the start goes back to 0.
        if (start == end) {
            if (std::abs(e.end - end) < std::abs(e.start - start)) start -= q;
            else end += q;
        }
        // The errors are set, not added to, so this pass expects ticks as they were recorded and
        // belongs before the other passes that move times.
        e.startError = e.start - start;
        e.endError = e.end - end;
        e.start = start;
        e.end = end;
    }
}

void TrimOverlaps(std::vector<tagGuessItem>& events) {
    // Works on a sorted list, one onset group at a time: no note of a group may sound past the
    // next group's start. The last group has no successor and is left alone.
    std::size_t i = 0;
    while (i < events.size()) {
        if (!isNoteEvent(events[i])) {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < events.size() && (!isNoteEvent(events[j]) || sameOnset(events[j], events[i]))) ++j;
        if (j == events.size()) break;
        const tagGuessItem& next = events[j];
        for (std::size_t k = i; k < j; ++k) {
            tagGuessItem& e = events[k];
            // Ticks can only be compared within one measure, so a note that ends in a later
            // measure than the next onset is passed over. It is caught by a later call, once it
            // has been cut at the bar line.
            if (isNoteEvent(e) && e.endMeasure == next.measure && e.end > next.start) setEnd(e, next.start);
        }
        i = j;
    }
}

void AlignChordNotes(std::vector<tagGuessItem>& events) {
    SortRecordedEvents(events);
    // Each event in turn gives its end to its whole onset group, including the members before it,
    // which is why the inner loop starts at the group's first index and not at i.
    std::size_t groupStart = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (i > 0 && !sameOnset(events[i - 1], events[i])) groupStart = i;
        for (std::size_t j = groupStart; j < events.size(); ++j) {
            tagGuessItem& P = events[i];
            tagGuessItem& Q = events[j];
            if (sameOnset(P, Q)) {
                if (Q.endMeasure != P.endMeasure || Q.end != P.end) {
                    // End plus error stays unchanged, so the sort key does too, and the list
                    // remains sorted without another sort.
                    Q.endError += Q.end - P.end;
                    Q.end = P.end;
                    Q.endMeasure = P.endMeasure;
                }
                continue;
            }
            const bool inside = Q.measure == P.measure && Q.start > P.start &&
                                (P.endMeasure > Q.measure || (P.endMeasure == Q.measure && Q.start < P.end));
            // A note tied onward that runs past the next onset is cut there. Its remainder becomes
            // a piece of the next group, tied on both sides, and keeps the old end.
            if (inside && (P.flags & kGuessTiedToNext)) {
                tagGuessItem piece = P;
                piece.measure = Q.measure;
                piece.start = Q.start;
                piece.startError = 0;
                piece.flags = static_cast<std::uint16_t>(P.flags | kGuessTiedFromPrevious);
                P.end = Q.start;
                P.endMeasure = Q.measure;
                P.endError = 0;
                // Kept in the order a stable sort gives: P moves within its group, the piece goes after
                // every event it does not precede.
                std::size_t groupEnd = i;
                while (groupEnd < events.size() && sameOnset(events[groupEnd], events[i])) ++groupEnd;
                // P refers into the list and becomes invalid with the erase, so its value is
                // copied first. It has to move because its cut end and cleared endError have
                // changed its sort key.
                const tagGuessItem moved = P;
                events.erase(events.begin() + static_cast<std::ptrdiff_t>(i));
                const auto begin = events.begin() + static_cast<std::ptrdiff_t>(groupStart);
                // One less than groupEnd, because P has just been taken out of the group.
                const auto end = events.begin() + static_cast<std::ptrdiff_t>(groupEnd - 1);
                const auto before = begin + static_cast<std::ptrdiff_t>(i - groupStart);
                // Equal keys: those that stood before P stay before it.
                auto at = std::partition_point(begin, end, [&](const tagGuessItem& e) {
                    return CompareRecordedEvents(e, moved) ||
                           (!CompareRecordedEvents(moved, e) && &e < &*before);
                });
                events.insert(at, moved);
                // The upper bound puts the piece behind events with an equal key, where a stable
                // sort would leave an appended one.
                const auto place = std::upper_bound(events.begin(), events.end(), piece, CompareRecordedEvents);
                events.insert(place, piece);
            }
            // Only the nearest later onset counts. The loop must also end here because P and Q may
            // be dangling after the insertions.
            break;
        }
    }
}

// Picks the largest note value that fits, with a dot if possible, and takes its ticks off
// `remaining`. Callers repeat this until nothing remains, so a returned value always has a length
// of at least one tick.
std::optional<NoteValue> NoteValueForLength(std::int32_t q, std::int32_t& remaining, bool triplet,
                                            MeasureSignature signature, int ticksPerQuarter) {
    const std::int32_t T = ticksPerQuarter & 0x3FFF;
    q = std::max<std::int32_t>(q, 1);
    std::int32_t x = remaining;
    // A triplet note is looked up by its written value, which is 3/2 of its ticks: 160 is searched
    // for as 240, an eighth at 480 per quarter, and its length is then turned back into 160.
    if (triplet) x = std::max(x * 3 / 2, 2 * q / 3);
    else x = std::max(x, q);
    const bool compound = signature.unit == 8 && (signature.beats == 9 || signature.beats == 12);
    // In 9/8 and 12/8 a beat is a dotted quarter, so a length of 960 at 480 per quarter is written
    // as 720 first, leaving 240, and not as a half note.
    if (!triplet && compound && (x == 2 * T || x == 2 * T + T / 2) && T > 0) {
        const std::int32_t length = T + T / 2;
        remaining -= length;
        if (remaining < q) remaining = 0;
        return NoteValue{3, true, length};
    }
    std::int32_t value = 4 * T;
    for (int index = 1; index <= kValueCount; ++index, value /= 2) {
        if (value <= 0) break;
        if (value > x) continue;
        std::int32_t length = triplet ? value * 2 / 3 : value;
        if (length <= 0) break;
        // A dot is set when what is left after the plain value covers half of it again: 1440 takes
        // 960, and the other 480 become the dot.
        const bool dotted = remaining - length >= length / 2 && length / 2 > 0;
        if (dotted) length += length / 2;
        remaining -= length;
        // A remainder below one grid step is dropped. This also clears a negative one: 100 ticks
        // on a step of 480 are written as a full 480.
        if (remaining < q) remaining = 0;
        return NoteValue{index, dotted, length};
    }
    // No value has a length, as with a time division of 0. Callers must stop their loop here.
    return std::nullopt;
}

TranscribedEvents TranscribeEvents(std::vector<tagGuessItem> events, const TranscriptionSetup& setup) {
    TranscribedEvents result;
    // An unset or reversed range gives an empty result, without the control events too.
    if (setup.first < 0 || setup.last < 0 || setup.last < setup.first) return result;
    const Shapes shapes(setup);
    // Step 3: control events are set apart.
    Events notes;
    notes.reserve(events.size());
    for (tagGuessItem& e : events) (isNoteEvent(e) ? notes : result.controls).push_back(e);
    events.clear();
    // Pairing comes first, while the events are still in the order they were played and carry raw
    // ticks.
    pairNotes(notes, shapes);                 // 4-6
    QuantiseEvents(notes, shapes.q());        // 7-8
    SortRecordedEvents(notes);                // 9
    TrimOverlaps(notes);
    splitAtBarLines(notes, shapes);           // 10
    // A remainder cut off at a bar line stands right behind its first piece, ahead of other notes
    // of the earlier measure.
    SortRecordedEvents(notes);                // 11
    // Notes that crossed a bar line were passed over by the first trim. They now end inside their
    // measure and can be compared with the next onset.
    TrimOverlaps(notes);
    AlignChordNotes(notes);                   // 12
    SortRecordedEvents(notes);                // 13
    regulariseDurations(notes, shapes);
    SortRecordedEvents(notes);                // 14
    TrimOverlaps(notes);
    SortRecordedEvents(notes);                // 15
    splitAtBeatGroups(notes, shapes);
    SortRecordedEvents(notes);                // 16
    // Cutting at beat groups has made shorter pieces with new onsets, so lengths and triplets are
    // worked out once more.
    regulariseDurations(notes, shapes);
    SortRecordedEvents(notes);                // 17
    TrimOverlaps(notes);
    SortRecordedEvents(notes);                // 18
    // Rests come last, when no later pass moves a note and could open or close a gap.
    fillRests(notes, shapes);
    fillEmptyMeasures(notes, shapes);         // 19
    result.notes = std::move(notes);
    return result;
}

// ---- the engine document ------------------------------------------------------------------------------------

namespace {

constexpr std::uint16_t kTripletValue = 515;  // three in the time of two
// A symbol's x runs from 0 to 255 across a measure, whatever the measure's length in ticks.
constexpr int kMeasPositions = 256;
constexpr int kControlRise = 6;                // MIDI message symbols stand this many size units up
constexpr int kNoteInsertMode = 3;
constexpr std::uint8_t kRaisedRestStaff = 3;
constexpr int kRestRise = 4;

// Null when there is no main system or the index is out of range, so callers have one check to
// make.
CKvStaff* staffOf(CKvDoc& doc, int staff) {
    CKvSystem* system = doc.mainSystem();
    return system && staff >= 0 && staff < system->GetStaffNum() ? system->GetStaff(static_cast<short>(staff)) : nullptr;
}

// The kinds a new recording replaces. Others stay, among them clef changes, which clefAt reads
// when the new notes are placed.
bool clearedKind(std::uint8_t kind) {
    return kind == MsgKind::Note || kind == MsgKind::Rest || kind == MsgKind::Beam || kind == MsgKind::Chord ||
           kind == MsgKind::MidiShort;
}

// The clef in force at x (1/256 of the measure): the last clef change of the measure at or before x, else
// the clef the measure starts with.
int clefAt(CKvMeas& meas, short x) {
    int clef = meas.GetClefType();
    short at = -1;
    CKvMeas& live = *meas.GetCurBackupObj();
    for (short i = 0; i < live.GetMsgNum(); ++i) {
        const CKvMsg* msg = live.GetMsg(i);
        // Only a smaller x than the best so far is passed over, so of two clefs at the same
        // position the later one in the list wins.
        if (!msg || msg->m_nKind != MsgKind::Clef || msg->m_nX < 0 || msg->m_nX > x || msg->m_nX < at) continue;
        at = msg->m_nX;
        clef = msg->m_wType;
    }
    return clef;
}

// One note or rest of an event's value into its measure; the inserted symbol or null.
CKvMsg* insertValue(RecordingTarget& t, CKvMeas& meas, long measIndex, const tagGuessItem& e, const NoteValue& value,
                    std::int32_t position, std::int32_t ticksPerMeasure, bool last, short& lastNoteY) {
    const bool rest = isRest(e);
    const auto voice = static_cast<unsigned char>(t.voice > 0 ? t.voice : 1);
    // Scales ticks to 256ths: 480 of 1920 becomes 64. The product is formed in 64 bits, a measure
    // without ticks counts as 1, and the clamp keeps the symbol inside the measure.
    const auto x = static_cast<short>(std::clamp<std::int64_t>(std::int64_t{position} * kMeasPositions / std::max(ticksPerMeasure, 1), 0, kMeasPositions - 1));
    // The value index sits in the low byte and the dot in bit 8, so a dotted half is 2 + 256 =
    // 258.
    const auto valueAndDots = static_cast<unsigned short>(value.index | (value.dotted ? 1 << 8 : 0));
    const unsigned short tuplet = (e.flags & kGuessTriplet) ? kTripletValue : 0;
    CKvMsg proto(&meas, POINT{x, 0}, rest ? MsgKind::Rest : MsgKind::Note, 1, valueAndDots, voice, 0, 0, tuplet, 0, 0);
    CKvStaff* staff = staffOf(t.doc, t.staff);
    if (rest) {
        // On this staff type a rest is raised unless the last written note already stands at least
        // two half line spaces up. Smaller y values are higher.
        if (staff && staff->m_byStaffType == kRaisedRestStaff && lastNoteY > -2 * static_cast<short>(t.doc.m_nLineSpace / 2))
            proto.m_nY = static_cast<std::int16_t>(-kRestRise * (t.doc.m_nLineSpace / 2));
    } else {
        const auto key = static_cast<unsigned char>(keyOf(e));
        proto.MakeMidiMsgFromY(1);
        proto.SetMidiKey(key);
        proto.SetVelocity(static_cast<unsigned char>(velocityOf(e)));
        NoteHead head;
        head.key = key;
        head.velocity = static_cast<std::uint8_t>(velocityOf(e));
        head.velocity2 = static_cast<std::uint8_t>((e.noteOffMessage >> 16) & 0x7F);
        head.voice = static_cast<std::uint8_t>(e.message & 0x0F);
        // The last value of an event carries the recorded length rather than the written one. A
        // note recorded from 0 to 470 and written from 0 to 480 has an end error of -10, so it
        // sounds for 480 - 10 - 0 - 0 = 470 ticks.
        const std::int32_t sounding = last ? e.end + e.endError - e.startError - position : value.length;
        head.length = static_cast<std::uint32_t>(std::max(sounding, 0));
        proto.SetNoteHead(head);
        proto.SetParamFromMidiKey(static_cast<short>(clefAt(meas, x)), key, staff);
        proto.CorrectKeySign();
        // A white key that the key signature alters there (F in G major) takes a natural sign.
        if (proto.GetMidiKeyFromPosY(nullptr, nullptr) != key) {
            // Kept so that the accidental can be put back if the natural sign does not give the
            // recorded key either.
            const std::uint8_t before = proto.m_byAccidental;
            proto.m_byAccidental = static_cast<std::uint8_t>((before & ~quorbel::Accidental::CodeMask) | quorbel::Accidental::Natural);
            if (proto.GetMidiKeyFromPosY(nullptr, nullptr) != key) proto.m_byAccidental = before;
        }
        // Remembered for the next rest, which decides from it whether to move out of the way.
        lastNoteY = proto.m_nY;
    }
    return t.doc.InsertNewNoteMsg(static_cast<short>(t.staff), measIndex, &proto, kNoteInsertMode, 1, 1, 1, nullptr, 0, 1);
}

// Notes and rests of the recorded range written into the staff; tied pieces listed.
bool buildRecordedNotes(RecordingTarget& t, const std::vector<tagGuessItem>& notes, std::int32_t T, std::int32_t q) {
    CKvStaff* staff = staffOf(t.doc, t.staff);
    if (!staff) return false;
    bool changed = false;
    short lastNoteY = 0;
    for (const tagGuessItem& e : notes) {
        if (e.measure < t.first || e.measure > t.last) continue;
        // Measures are numbered from 1 in the events and from 0 in the staff.
        CKvMeas* meas = staff->GetMeas(e.measure - 1);
        if (!meas) continue;
        const MeasureSignature sig{meas->m_nBeats, meas->m_nBeatUnit};
        const std::int32_t ticksPerMeasure = MeasureTicks(T, sig);
        std::int32_t remaining = e.end - e.start;
        std::int32_t position = e.start;
        while (remaining > 0) {
            // Shortens `remaining` by the value found. The insertion below can therefore tell the
            // last value of an event by nothing being left.
            const auto value = NoteValueForLength(q, remaining, (e.flags & kGuessTriplet) != 0, sig, T);
            if (!value) break;
            CKvMsg* inserted = insertValue(t, *meas, e.measure - 1, e, *value, position, ticksPerMeasure,
                                           remaining <= 0, lastNoteY);
            position += value->length;
            if (!inserted) break;  // the rest of the event is abandoned
            changed = true;
            // A note is tied onward if more values of the same event follow or if the event was
            // cut and continues in another piece. On a step of 240 at 480 per quarter, 1200 ticks
            // in 4/4 become a half and an eighth, and the half is listed here.
            if (!isRest(e) && (remaining > 0 || (e.flags & kGuessTiedToNext))) t.ties.push_back(inserted);
        }
    }
    return changed;
}

}  // namespace

void ClearRecordedMeasures(RecordingTarget& t, std::int32_t from, std::int32_t to) {
    // Either end: the caret may follow the play past measures whose events are taken in later.
    if (t.first == -1 || t.first > from) t.first = from;
    if (t.last == -1 || t.last < to) t.last = to;
    CKvStaff* staff = staffOf(t.doc, t.staff);
    if (!staff) return;
    const int voice = t.voice > 0 ? t.voice : 1;
    for (std::int32_t m = std::max(from, 1); m <= to; ++m) {
        CKvMeas* meas = staff->GetMeas(m - 1);
        if (!meas) continue;
        // The backup is taken before anything is removed, so that undo can bring the old notes
        // back. The object to edit is fetched only after it.
        meas->ObjectBackup(1, 1);
        CKvMeas* current = meas->GetCurBackupObj();
        if (!current) continue;
        // Runs backwards because a removal shifts the symbols behind it to lower indexes.
        for (short i = static_cast<short>(current->GetMsgNum() - 1); i >= 0; --i) {
            CKvMsg* msg = current->GetMsg(i);
            if (msg && msg->m_nVoice == voice && clearedKind(msg->m_nKind)) current->RemoveMsgAt(i);
        }
        t.doc.m_bChanged = 1;
    }
}

// The events are used up on each path, also when there is no range or no staff, so they cannot
// slip into a later recording.
bool TranscribeRecording(RecordingTarget& t, int noteKind) {
    if (t.first == -1 || t.last == -1) {
        t.events.clear();
        t.ties.clear();
        return false;
    }
    CKvDoc& doc = t.doc;
    CKvSystem* system = doc.mainSystem();
    CKvStaff* staff = staffOf(doc, t.staff);
    if (!system || !staff) {
        t.events.clear();
        t.ties.clear();
        return false;
    }
    // 1-2.
    const auto T = static_cast<std::int32_t>(system->m_nTimeBase & 0x3FFF);
    // Measures were cleared as the recording went along, perhaps with gaps. Clearing from first to
    // last also covers measures in between, which get rests or held notes.
    ClearRecordedMeasures(t, t.first, t.last);
    TranscriptionSetup setup;
    setup.noteKind = noteKind;
    setup.ticksPerQuarter = T;
    setup.first = t.first;
    setup.last = t.last;
    setup.signature = [staff](std::int32_t m) {
        const CKvMeas* meas = staff->GetMeas(m - 1);
        return meas ? MeasureSignature{meas->m_nBeats, meas->m_nBeatUnit} : MeasureSignature{};
    };
    TranscribedEvents result = TranscribeEvents(std::move(t.events), setup);
    // A vector that was moved from has unspecified contents, so it is emptied explicitly for the
    // next recording.
    t.events.clear();
    // Stays true to the end: with a range and a staff, the call reports a change even if no event
    // was recorded.
    bool changed = true;
    // 3. Control events become MIDI message symbols of their measure.
    for (const tagGuessItem& e : result.controls) {
        CKvMeas* meas = staff->GetMeas(e.measure - 1);
        if (!meas) continue;
        const std::int32_t length = MeasureTicks(T, {meas->m_nBeats, meas->m_nBeatUnit});
        CKvMsg proto(meas);
        proto.m_nKind = MsgKind::MidiShort;
        proto.m_nVoice = static_cast<std::uint8_t>(t.voice > 0 ? t.voice : 1);
        // Uses the start as recorded, since control events never went through the grid: tick 240
        // of 1920 gives x = 32.
        proto.m_nX = static_cast<std::int16_t>(std::clamp<std::int64_t>(std::int64_t{e.start} * kMeasPositions / std::max(length, 1), 0, kMeasPositions - 1));
        proto.m_nY = static_cast<std::int16_t>(-kControlRise * (doc.m_nLineSpace / 2));
        // The message is stored status first, then its data bytes: 0x6407B0 becomes B0, 07, 64 and
        // 00.
        const std::array<std::uint8_t, 4> message{static_cast<std::uint8_t>(e.message), static_cast<std::uint8_t>(e.message >> 8),
                                                  static_cast<std::uint8_t>(e.message >> 16), static_cast<std::uint8_t>(e.message >> 24)};
        proto.SetHead(static_cast<short>(message.size()), message.data());
        proto.m_wOrgStartTime = static_cast<std::int16_t>(e.start & 0xFFFF);
        doc.AddMsg(meas, &proto, 1, 0);
    }
    // 20-21.
    const std::int32_t q = GridStep(noteKind, T);
    // Fills t.ties while inserting, so it must run before the loop that binds them.
    buildRecordedNotes(t, result.notes, T, q);
    // The measures the ties join were copied for undo above: binding them opens no step of its own, so that
    // one undo takes back the whole recording.
    const int undoOn = doc.m_bUndoOn;
    doc.m_bUndoOn = 0;
    for (CKvMsg* note : t.ties) doc.BindByTieInTool(note, t.tieOptions[0], t.tieOptions[1], t.tieOptions[2], 1, 0);
    // Puts back the caller's setting, which may have been off already.
    doc.m_bUndoOn = undoOn;
    // Runs once the ties are bound, over the whole range and for the recorded voice only.
    for (std::int32_t m = t.first; m <= t.last; ++m)
        if (CKvMeas* meas = staff->GetMeas(m - 1))
            if (CKvMeas* current = meas->GetCurBackupObj())
                current->TieDirUpdate(static_cast<unsigned char>(t.voice > 0 ? t.voice : 1),
                                      static_cast<short>(t.tieOptions[0]));
    // 22.
    t.ties.clear();
    doc.m_bChanged = 1;
    return changed;
}

}  // namespace partivona
