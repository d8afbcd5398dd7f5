#include "recognition/output/score_assembly.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <optional>

#include "recognition/frame/fixed_math.h"
#include "recognition/frame/recognition_context.h"
#include "recognition/frame/stage_helpers.h"
#include "recognition/graph/other_symbol_codes.h"
#include "recognition/graph/symbol_graph.h"
#include "recognition/output/measure_rest_bar.h"
#include "recognition/staff/ledger_lines.h"
#include "recognition/staff/page_skew.h"
#include "recognition/staff/staff_connections.h"
#include "recognition/staff/staff_records.h"
#include "recognition/strokes/stems.h"

namespace recognition {

namespace {

// Percentages of the page line spacing.
constexpr std::int32_t kSearchMargin = 100;      // system rectangle widened left, right and up
constexpr std::int32_t kBarApart = 200;          // strokes this far apart are separate bars
constexpr std::int32_t kThickStroke = 33;        // a stroke at least this wide is thick
constexpr std::int32_t kDotsReach = 100;         // repeat dots this close to a stroke
constexpr std::int32_t kStaffGap = 50;           // measure rectangle kept off the neighbouring staves
constexpr std::int32_t kOpenReach = 1000;        // beyond the first and last staff of the page
constexpr std::int32_t kBeamOverhang = 25;       // a beam reaches a stem this far beyond its ends
constexpr std::int32_t kBeamSide = 50;           // a beam counts on a side reaching this far past the stem
constexpr std::int32_t kRestReach = 600;         // a rest this far from the middle line belongs elsewhere
constexpr std::int32_t kSymbolMargin = 100;      // measure symbols above and below the staff
constexpr std::int32_t kOpeningGap = 300;        // clef, key and time signature at a staff's start follow this close
constexpr std::int32_t kStemShift = 60;          // stem x to the heads' side for the group span
constexpr std::int32_t kKeyMemberGap = 100;      // members of a key change inside a system stand this close
// The small 8 under an octave treble clef: a closed blob of ink starting at most kEightGap under the clef's
// box, kEightMinHeight to kEightMaxHeight high and kEightMinWidth to kEightMaxWidth wide (and taller than
// wide), its centre within the clef's columns, followed by kEightClearance of blank rows. An 8 that touched
// the clef's tail was cut from the clef's image in steps of a tenth of a spacing: up to kEightCutAllowance of
// its top may lie inside the clef's box, and it counts that much taller.
constexpr std::int32_t kEightGap = 80;
constexpr std::int32_t kEightMinHeight = 60;
constexpr std::int32_t kEightMaxHeight = 200;
constexpr std::int32_t kEightMinWidth = 35;
constexpr std::int32_t kEightMaxWidth = 160;
constexpr std::int32_t kEightSide = 25;          // columns searched beyond the clef's box on each side
constexpr std::int32_t kEightClearance = 30;
constexpr std::int32_t kEightCutAllowance = 15;
// A column beside the clef inked over three quarters of the rows the 8 is looked for in is a stroke taller
// than any digit (a system's opening line, a bar line joining the next staff): the search stops short of it.
constexpr std::int32_t kEightLineShare = 75;

constexpr std::size_t kBeamsPerStem = 10;
constexpr std::size_t kStemsPerBeam = 40;
constexpr std::int32_t kSetSpreadRounds = 3;
constexpr std::int32_t kMaxFlags = 4;
// Percentages of the staff spacing at a small stem's free end, where its flags are counted (smallStemFlags).
constexpr std::int32_t kSmallFlagAbove = 10;      // rows looked at beyond the stem's end
constexpr std::int32_t kSmallFlagReach = 150;     // rows from the stem's end the flags may take
constexpr std::int32_t kSmallFlagHeadClear = 40;  // rows kept off the head's end of the stem
constexpr std::int32_t kSmallFlagNear = 5;        // the columns read, past the stem's edge
constexpr std::int32_t kSmallFlagFar = 15;
constexpr std::int32_t kSmallFlagLineWidth = 110;  // a row inked this far beside the stem (kSmallFlagLineShare
constexpr std::int32_t kSmallFlagLineShare = 75;   // per cent of it) is a staff line
constexpr std::int32_t kSmallFlagGap = 10;         // paper between two flags' runs
constexpr std::int32_t kSmallFlagFirstStart = 80;  // the first flag's run starts this close to the stem's end
constexpr std::int32_t kSmallFlagSlashSide = 20;   // the column left of the stem a slash is looked for in
constexpr std::int32_t kSmallFlagSlashBelow = 30;  // rows past the last run a slash may still cross there
constexpr std::int32_t kSmallBeamBand = 36;        // rows inked far beside the stem, as thick as a small beam
constexpr std::int32_t kMaxDots = 3;
constexpr std::int32_t kBreveRestKind = 5;
constexpr std::int32_t kWholeRestKind = 6;
constexpr std::int32_t kWholeRestLine = -2;  // the staff position a whole rest hangs from

constexpr std::int32_t kCodeRepeatDot = 118;

bool inList(std::int32_t v, std::initializer_list<std::int32_t> list) {
    return std::find(list.begin(), list.end(), v) != list.end();
}

// The live graph neighbour of (type, id) chosen by FindBestNeighbourBy; {-1, -1} when the item has no node.
NeighbourRef linkedBy(RecognitionContext& ctx, std::int32_t type, std::int32_t id,
                      const std::function<bool(std::int32_t)>& predicate) {
    const std::int32_t node = LookupSymbolNode(ctx, type, id);
    if (node < 0 || SymbolNodeAt(ctx, node).dropped != 0) return {};
    return FindBestNeighbourBy(ctx, id, type, predicate);
}
std::int32_t linkedOfType(RecognitionContext& ctx, std::int32_t type, std::int32_t id, std::int32_t neighbourType,
                          std::int32_t code) {
    const std::int32_t node = LookupSymbolNode(ctx, type, id);
    if (node < 0 || SymbolNodeAt(ctx, node).dropped != 0) return -1;
    return FindBestNeighbour(ctx, id, type, neighbourType, code);
}
std::int32_t neighbours(RecognitionContext& ctx, std::int32_t type, std::int32_t id, std::int32_t neighbourType,
                        std::int32_t* out, std::size_t max) {
    const std::int32_t node = LookupSymbolNode(ctx, type, id);
    if (node < 0 || SymbolNodeAt(ctx, node).dropped != 0) return 0;
    return CollectNeighbours(ctx, id, type, neighbourType, out, static_cast<std::int32_t>(max));
}

NoteHead& headAt(RecognitionContext& ctx, std::int32_t index) {
    EngineCheck(index >= 0 && at(index) < ctx.noteHeads.heads.size(), "note head index out of range");
    return ctx.noteHeads.heads[at(index)];
}

std::int32_t restKind(std::int32_t code) {
    std::int32_t base = code;
    if (code >= 700) base = 700 + (code - 700) % 10;
    switch (base) {
    case 109: case 700: return 5;
    case 57: case 701: return 6;
    case 56: case 702: return 7;
    case 55: case 703: return 8;
    case 54: case 704: return 9;
    case 53: case 705: return 10;
    case 82: case 706: return 11;
    default: InternalFailure("unknown rest code");
    }
}

std::int32_t accidentalOfCode(std::int32_t code) {
    switch (code) {
    case 45: return 2;
    case 46: return 1;
    case 47: return 3;
    case 73: return 5;
    case 74: return 4;
    case 101: return 7;
    case 102: return 6;
    default: return 0;
    }
}

std::int32_t flagsOfCode(std::int32_t code) {
    switch (code) {
    case 41: case 43: return 1;
    case 42: case 44: return 2;
    case 68: case 70: return 3;
    case 69: case 71: return 4;
    default: InternalFailure("not a flag code");
    }
}

std::int32_t shapeOfKind(std::int32_t kind) {
    switch (kind) {
    case 0: return 3;
    case 1: return 2;
    case 2: return 1;
    case 3: return 0;
    case 4: return 4;
    default: InternalFailure("unknown head kind");
    }
}

bool isKeyCode(std::int32_t c) { return c == 47 || (c >= 500 && c <= 507) || (c >= 510 && c <= 517); }
bool isTimeCode(std::int32_t c) { return c == 490 || c == 491 || (c >= 1001 && c <= 1999); }
bool isClefCode(std::int32_t c) { return c >= 58 && c <= 60; }

std::int32_t keyCount(std::int32_t c) {
    if (c >= 500 && c <= 507) return c - 500;
    if (c >= 510 && c <= 517) return -(c - 510);
    return 0;
}

std::int32_t stemX(const WorkRecord& r) { return (r[kWorkTopX] + r[kWorkBottomX]) / 2; }

std::int32_t headCount(const WorkRecord& r) { return Payload(r, kGroupHeadCount); }

// Removes head slot k, moving the later slots up.
void removeHead(WorkRecord& r, std::int32_t k) {
    const std::int32_t n = headCount(r);
    for (std::int32_t j = k; j + 1 < n; ++j) {
        r[kWorkHeads + at(j)] = r[kWorkHeads + at(j) + 1];
        for (std::size_t w = 0; w < kHeadEntryWords; ++w)
            Payload(r, HeadWord(at(j), w)) = Payload(r, HeadWord(at(j) + 1, w));
    }
    const std::size_t lastSlot = at(n - 1);
    r[kWorkHeads + lastSlot] = 0;
    for (std::size_t w = 0; w < kHeadEntryWords; ++w) Payload(r, HeadWord(lastSlot, w)) = 0;
    Payload(r, HeadWord(lastSlot, kHeadPosition)) = kUnusedHeadPosition;
    Payload(r, kGroupHeadCount) = n - 1;
}

bool isRestRecord(const WorkRecord& r) {
    const std::int32_t kind = Payload(r, HeadWord(0, kHeadShape));
    return r[kWorkStem] < 0 && kind >= kFirstRestKind && kind <= kLastRestKind && Payload(r, kGroupStemless) == 1 &&
           r[kWorkHeads] < 0;
}

struct Rect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

Rect measureRect(const RecognitionContext& ctx, std::int32_t staff, std::int32_t left, std::int32_t right) {
    const StaffRecord& s = StaffAt(ctx, staff);
    const std::int32_t cx = std::clamp((left + right) / 2, s.FirstX, s.EndX - 1);
    Rect r{left, 0, right, 0};
    const std::int32_t ownTop = StaffLineAt(ctx, staff, cx, 0);
    if (staff == 0)
        r.top = std::max(0, ownTop - pct(ctx, kOpenReach));
    else
        r.top = StaffLineAt(ctx, staff - 1, cx, 4) + pct(ctx, kStaffGap);
    if (staff + 1 >= StaffCount(ctx))
        r.bottom = std::min(ctx.page.height, ownTop + pct(ctx, kOpenReach));
    else
        r.bottom = StaffLineAt(ctx, staff + 1, cx, 0) - pct(ctx, kStaffGap);
    return r;
}

void markTaken(RecognitionContext& ctx, std::int32_t head) {
    AssemblyState& a = ctx.assembly;
    if (a.headTaken.size() < ctx.noteHeads.heads.size()) a.headTaken.resize(ctx.noteHeads.heads.size(), 0);
    a.headTaken[at(head)] = 1;
}
bool isTaken(const RecognitionContext& ctx, std::int32_t head) {
    return at(head) < ctx.assembly.headTaken.size() && ctx.assembly.headTaken[at(head)] != 0;
}

void markStemTaken(RecognitionContext& ctx, std::int32_t stem) {
    std::vector<std::uint8_t>& taken = ctx.assembly.stemTaken;
    if (taken.size() <= at(stem)) taken.resize(at(stem) + 1, 0);
    taken[at(stem)] = 1;
}
bool isStemTaken(const RecognitionContext& ctx, std::int32_t stem) {
    return at(stem) < ctx.assembly.stemTaken.size() && ctx.assembly.stemTaken[at(stem)] != 0;
}

// A head another measure took with one stem (a beam of the staff above or below reaching it) that hangs a
// second stem of its own here: the stem of another voice sharing the head, which gives the head a note of
// its own in this measure.
std::int32_t freeStemOfTakenHead(RecognitionContext& ctx, std::int32_t head) {
    for (std::int32_t code : {6, 4}) {
        const std::int32_t s = linkedOfType(ctx, kNodeHead, head, kNodeStem, code);
        if (s >= 0 && !isStemTaken(ctx, s)) return s;
    }
    return -1;
}

template <typename T>
bool addOnce(std::vector<T>& list, T v, std::size_t max) {
    if (std::find(list.begin(), list.end(), v) != list.end() || list.size() >= max) return false;
    list.push_back(v);
    return true;
}

// A head of this staff whose only stem reaches across the next staff of its system to a beam whose middle
// lies below that staff's middle line (below the staff, or slanted into its lower half), where the beam also
// joins a stem with a head of the next staff. Such a group is left to the next staff, the one nearest its
// beam: its heads are timed in that staff's voices, and this staff's heads join it there as notes of the
// staff above.
bool leftToStaffBelow(RecognitionContext& ctx, std::int32_t head, std::int32_t staff) {
    if (staff + 1 >= StaffCount(ctx) || StaffAt(ctx, staff + 1).SystemNumber != StaffAt(ctx, staff).SystemNumber)
        return false;
    std::int32_t stem = -1;
    for (std::int32_t code : {6, 4}) {
        const std::int32_t s = linkedOfType(ctx, kNodeHead, head, kNodeStem, code);
        if (s < 0) continue;
        if (stem >= 0) return false;
        stem = s;
    }
    if (stem < 0) return false;
    std::array<std::int32_t, kBeamsPerStem> beams{};
    std::array<std::int32_t, kStemsPerBeam> stems{};
    std::array<std::int32_t, kGroupHeadSlots> heads{};
    const std::int32_t nb = neighbours(ctx, kNodeStem, stem, kNodeBeam, beams.data(), kBeamsPerStem);
    for (std::int32_t b = 0; b < nb; ++b) {
        const Beam& beam = BeamAt(ctx, beams[at(b)]);
        const std::int32_t x = (beam.LeftX + beam.RightX) / 2;
        if ((beam.LeftY + beam.RightY) / 2 <= StaffLineAt(ctx, staff + 1, x, 2)) continue;
        const std::int32_t ns = neighbours(ctx, kNodeBeam, beams[at(b)], kNodeStem, stems.data(), kStemsPerBeam);
        for (std::int32_t k = 0; k < ns; ++k) {
            const std::int32_t nh = neighbours(ctx, kNodeStem, stems[at(k)], kNodeHead, heads.data(), kGroupHeadSlots);
            for (std::int32_t j = 0; j < nh; ++j)
                if (headAt(ctx, heads[at(j)]).staff == staff + 1) return true;
        }
    }
    return false;
}

// Steps 2 to 4: the heads, stems and beams of the measure.
void collectMeasureItems(RecognitionContext& ctx, std::int32_t staff, const Rect& r) {
    AssemblyState& a = ctx.assembly;
    std::vector<std::int32_t> found;
    FindEndpoints(ctx, found, kEndpointHeadFirst, r.left, r.top, r.right, r.bottom);
    auto centre = [&](std::int32_t h) { return (GetHeadLeft(ctx, h) + GetHeadRight(ctx, h)) / 2; };
    std::sort(found.begin(), found.end(), [&](std::int32_t p, std::int32_t q) {
        const std::int32_t cp = centre(p), cq = centre(q);
        return cp != cq ? cp < cq : p < q;
    });
    if (found.size() > kMaxMeasureHeads) found.resize(kMaxMeasureHeads);
    std::vector<std::int32_t> shared;  // heads taken before, with a stem of their own here
    for (std::int32_t h : found) {
        if (headAt(ctx, h).staff != staff) continue;
        if (isTaken(ctx, h)) {
            if (freeStemOfTakenHead(ctx, h) >= 0) shared.push_back(h);
            continue;
        }
        if (leftToStaffBelow(ctx, h, staff)) continue;
        markTaken(ctx, h);
        a.heads.push_back(h);
    }
    for (std::int32_t h : a.heads)
        for (std::int32_t code : {6, 4}) {
            const std::int32_t s = linkedOfType(ctx, kNodeHead, h, kNodeStem, code);
            if (s >= 0) addOnce(a.stems, s, kMaxMeasureStems);
        }
    for (std::int32_t h : shared) {
        if (a.heads.size() >= kMaxMeasureHeads) break;
        a.heads.push_back(h);
        addOnce(a.stems, freeStemOfTakenHead(ctx, h), kMaxMeasureStems);
    }
    std::array<std::int32_t, kStemsPerBeam> buffer{};
    for (std::int32_t s : a.stems) {
        const std::int32_t n = neighbours(ctx, kNodeStem, s, kNodeBeam, buffer.data(), kBeamsPerStem);
        for (std::int32_t k = 0; k < n; ++k) addOnce(a.beams, buffer[at(k)], kMaxMeasureBeams);
    }
    for (std::int32_t b : a.beams) {
        const std::int32_t n = neighbours(ctx, kNodeBeam, b, kNodeStem, buffer.data(), kStemsPerBeam);
        for (std::int32_t k = 0; k < n; ++k) addOnce(a.stems, buffer[at(k)], kMaxMeasureStems);
    }
    for (std::int32_t s : a.stems) {
        const std::int32_t n = neighbours(ctx, kNodeStem, s, kNodeHead, buffer.data(), kGroupHeadSlots);
        for (std::int32_t k = 0; k < n; ++k) {
            const std::int32_t h = buffer[at(k)];
            if (isTaken(ctx, h) || a.heads.size() >= kMaxMeasureHeads) continue;
            markTaken(ctx, h);
            a.heads.push_back(h);
        }
    }
}

// Step 5: beam sets and one working record per stem.
void buildStemGroups(RecognitionContext& ctx) {
    AssemblyState& a = ctx.assembly;
    a.stemSets.assign(a.stems.size(), -1);
    std::array<std::int32_t, kStemsPerBeam> beamsOf{}, stemsOf{};
    auto indexOf = [&](std::int32_t stem) {
        const auto it = std::find(a.stems.begin(), a.stems.end(), stem);
        return it == a.stems.end() ? -1 : static_cast<std::int32_t>(it - a.stems.begin());
    };
    for (std::size_t i = 0; i < a.stems.size(); ++i) {
        if (a.stemSets[i] >= 0) continue;
        const std::int32_t set = a.groupCounter++;
        a.stemSets[i] = set;
        std::vector<std::int32_t> frontier{static_cast<std::int32_t>(i)};
        for (std::int32_t round = 0; round < kSetSpreadRounds && !frontier.empty(); ++round) {
            std::vector<std::int32_t> next;
            for (std::int32_t f : frontier) {
                const std::int32_t nb = neighbours(ctx, kNodeStem, a.stems[at(f)], kNodeBeam, beamsOf.data(), kBeamsPerStem);
                for (std::int32_t b = 0; b < nb; ++b) {
                    const std::int32_t ns = neighbours(ctx, kNodeBeam, beamsOf[at(b)], kNodeStem, stemsOf.data(), kStemsPerBeam);
                    for (std::int32_t s = 0; s < ns; ++s) {
                        const std::int32_t k = indexOf(stemsOf[at(s)]);
                        if (k >= 0 && a.stemSets[at(k)] < 0) {
                            a.stemSets[at(k)] = set;
                            next.push_back(k);
                        }
                    }
                }
            }
            frontier = std::move(next);
        }
    }
    for (std::size_t i = 0; i < a.stems.size() && a.records.size() < kMaxWorkRecords; ++i) {
        WorkRecord r = NewWorkRecord();
        const StemEnd top = GetStemTop(ctx, a.stems[i]), bottom = GetStemBottom(ctx, a.stems[i]);
        r[kWorkTopY] = top.y;
        r[kWorkTopX] = top.x;
        r[kWorkBottomY] = bottom.y;
        r[kWorkBottomX] = bottom.x;
        r[kWorkStem] = a.stems[i];
        Payload(r, kGroupBeamGroup) = a.stemSets[i];
        Payload(r, kGroupMemberCount) =
            static_cast<std::int32_t>(std::count(a.stemSets.begin(), a.stemSets.end(), a.stemSets[i]));
        a.records.push_back(r);
    }
    std::stable_sort(a.records.begin(), a.records.end(), [](const WorkRecord& p, const WorkRecord& q) {
        if (Payload(p, kGroupBeamGroup) != Payload(q, kGroupBeamGroup))
            return Payload(p, kGroupBeamGroup) < Payload(q, kGroupBeamGroup);
        return p[kWorkTopX] + p[kWorkBottomX] < q[kWorkTopX] + q[kWorkBottomX];
    });
}

void fillHeadSlot(RecognitionContext& ctx, WorkRecord& r, std::int32_t head, std::int32_t staff, std::int32_t side) {
    const std::int32_t n = headCount(r);
    if (n >= static_cast<std::int32_t>(kGroupHeadSlots)) return;
    const NoteHead& h = headAt(ctx, head);
    const std::size_t slot = at(n);
    r[kWorkHeads + slot] = head;
    Payload(r, HeadWord(slot, kHeadStaffOffset)) = h.staff - staff;
    Payload(r, HeadWord(slot, kHeadPosition)) = h.position;
    Payload(r, HeadWord(slot, kHeadAccidental)) = h.accidental;
    Payload(r, HeadWord(slot, kHeadAccidentalOffset)) = h.accidentalOffset;
    Payload(r, HeadWord(slot, kHeadShape)) = shapeOfKind(h.kind);
    Payload(r, HeadWord(slot, kHeadStemSide)) = side;
    std::int32_t marks = Payload(r, kGroupHeadMarks);
    for (std::size_t b = 0; b < 4; ++b)
        if (h.markers[b] != 0) marks |= 1 << (8 * b);
    Payload(r, kGroupHeadMarks) = marks;
    Payload(r, kGroupDotCount) += h.dotsMax;  // a sum until FinishGroups
    Payload(r, kGroupHeadCount) = n + 1;
}

// Step 6.
void attachHeadsToStems(RecognitionContext& ctx, std::int32_t staff) {
    AssemblyState& a = ctx.assembly;
    for (std::int32_t h : a.heads) {
        for (const auto& [code, side] : {std::pair{4, 0}, std::pair{6, 1}}) {
            const std::int32_t s = linkedOfType(ctx, kNodeHead, h, kNodeStem, code);
            if (s < 0) continue;
            for (WorkRecord& r : a.records)
                if (r[kWorkStem] == s) {
                    fillHeadSlot(ctx, r, h, staff, side);
                    markStemTaken(ctx, s);
                    break;
                }
        }
    }
}

// Step 7.
void alignStemsToBeam(RecognitionContext& ctx) {
    AssemblyState& a = ctx.assembly;
    std::array<std::int32_t, kBeamsPerStem> beamsOf{};
    for (std::size_t i = 0; i < a.records.size();) {
        std::size_t j = i;
        while (j < a.records.size() && Payload(a.records[j], kGroupBeamGroup) == Payload(a.records[i], kGroupBeamGroup)) ++j;
        WorkRecord& first = a.records[i];
        WorkRecord& last = a.records[j - 1];
        const bool up = StemPointsUp(ctx, first);
        if (j - i > 2 && first[kWorkStem] >= 0 && up == StemPointsUp(ctx, last)) {
            const std::int32_t nb = neighbours(ctx, kNodeStem, first[kWorkStem], kNodeBeam, beamsOf.data(), kBeamsPerStem);
            std::int32_t chosen = -1;
            for (std::int32_t b = 0; b < nb; ++b) {
                const std::int32_t y = BeamAt(ctx, beamsOf[at(b)]).LeftY;
                if (chosen < 0 || (up ? y < BeamAt(ctx, chosen).LeftY : y > BeamAt(ctx, chosen).LeftY)) chosen = beamsOf[at(b)];
            }
            if (chosen >= 0) {
                const Beam& beam = BeamAt(ctx, chosen);
                const std::int32_t x0 = stemX(first), x1 = stemX(last);
                const std::int32_t half = RoundDiv(beam.Thickness, 2048);
                for (std::size_t k = i; k < j; ++k) {
                    WorkRecord& r = a.records[k];
                    const std::int32_t x = stemX(r);
                    const std::int32_t y = x1 == x0 ? beam.LeftY
                                                    : beam.LeftY + RoundDiv(static_cast<std::int64_t>(beam.RightY - beam.LeftY) * (x - x0), x1 - x0);
                    if (up)
                        r[kWorkTopY] = y - half;
                    else
                        r[kWorkBottomY] = y + half;
                }
            }
        }
        i = j;
    }
}

// Step 8. The beams starting in the measure's rectangle and those joined to its stems: a beam that carries
// heads of this staff can lie beyond the next staff (stems reaching across it), outside the rectangle.
void countBeamsAtStems(RecognitionContext& ctx, const Rect& rect) {
    AssemblyState& a = ctx.assembly;
    std::vector<std::int32_t> found;
    FindEndpoints(ctx, found, kEndpointBeamStart, rect.left, rect.top, rect.right, rect.bottom);
    for (std::int32_t b : a.beams)
        if (std::find(found.begin(), found.end(), b) == found.end()) found.push_back(b);
    const std::int32_t overhang = pct(ctx, kBeamOverhang), side = pct(ctx, kBeamSide);
    for (std::int32_t b : found) {
        const Beam& beam = BeamAt(ctx, b);
        for (WorkRecord& r : a.records) {
            if (r[kWorkStem] < 0) continue;
            const std::int32_t x = stemX(r);
            if (x < beam.LeftX - overhang || x > beam.RightX + overhang) continue;
            const std::int32_t span = beam.RightX - beam.LeftX;
            const std::int32_t y = span == 0 ? beam.LeftY
                                             : beam.LeftY + RoundDiv(static_cast<std::int64_t>(beam.RightY - beam.LeftY) * (x - beam.LeftX), span);
            if (y <= r[kWorkTopY] || y >= r[kWorkBottomY]) continue;
            if (beam.LeftX < x - side) ++Payload(r, kGroupLeftBeams);
            if (beam.RightX > x + side) ++Payload(r, kGroupRightBeams);
        }
    }
}

// Step 9.
void attachFlags(RecognitionContext& ctx) {
    for (WorkRecord& r : ctx.assembly.records) {
        if (r[kWorkStem] < 0) continue;
        const NeighbourRef f = linkedBy(ctx, kNodeStem, r[kWorkStem], [](std::int32_t t) {
            return inList(t, {41, 42, 43, 44, 68, 69, 70, 71});
        });
        if (f.id >= 0) Payload(r, kGroupFlagCount) = flagsOfCode(f.type);
    }
}

WorkRecord stemlessRecord(RecognitionContext& ctx, std::int32_t top, std::int32_t bottom, std::int32_t x) {
    WorkRecord r = NewWorkRecord();
    r[kWorkTopY] = top;
    r[kWorkBottomY] = bottom;
    r[kWorkTopX] = r[kWorkBottomX] = x;
    r[kWorkStem] = -1;
    Payload(r, kGroupStemless) = 1;
    Payload(r, kGroupMemberCount) = 1;
    Payload(r, kGroupBeamGroup) = ctx.assembly.groupCounter++;
    return r;
}

// Step 10.
void addStemlessHeads(RecognitionContext& ctx, std::int32_t staff) {
    AssemblyState& a = ctx.assembly;
    std::int32_t previous = -1;
    std::int32_t previousRecord = -1;
    for (std::int32_t h : a.heads) {
        if (a.records.size() >= kMaxWorkRecords) break;
        const NoteHead& head = headAt(ctx, h);
        if (head.staff != staff || (head.kind != 2 && head.kind != 3)) continue;
        const std::int32_t centre = (head.left + head.right) / 2;
        if (previous >= 0 && previousRecord >= 0 && head.left < headAt(ctx, previous).right &&
            head.kind == headAt(ctx, previous).kind) {
            WorkRecord& r = a.records[at(previousRecord)];
            r[kWorkTopY] = std::min(r[kWorkTopY], head.y);
            r[kWorkBottomY] = std::max(r[kWorkBottomY], head.y);
            r[kWorkTopX] = r[kWorkBottomX] = (head.right + 2 * r[kWorkTopX] + head.left + 2) / 4;
            fillHeadSlot(ctx, r, h, staff, 1);
        } else {
            WorkRecord r = stemlessRecord(ctx, head.y, head.y, centre);
            fillHeadSlot(ctx, r, h, staff, 1);
            a.records.push_back(r);
            previousRecord = static_cast<std::int32_t>(a.records.size() - 1);
        }
        previous = h;
    }
}

// Step 11.
void addRests(RecognitionContext& ctx, std::int32_t staff, const Rect& rect) {
    AssemblyState& a = ctx.assembly;
    const std::int32_t count = OtherSymbolCount(ctx);
    for (std::int32_t i = 0; i < count && a.records.size() < kMaxWorkRecords; ++i) {
        const OtherSymbol& s = OtherSymbolAt(ctx, i);
        if (s.dropped != 0 || !isRestCode(s.code)) continue;
        if (s.x0 < rect.left || s.x1 >= rect.right || s.y0 < rect.top || s.y1 >= rect.bottom) continue;
        const std::int32_t cx = (s.x0 + s.x1) / 2;
        auto distance = [&](std::int32_t st) {
            const std::int32_t m = StaffMiddleAt(ctx, st, cx);
            return std::min(std::abs(s.y0 - m), std::abs(s.y1 - m));
        };
        const std::int32_t u = distance(staff);
        if (u > pct(ctx, kRestReach)) continue;
        if (staff > 0 && distance(staff - 1) < u) continue;
        if (staff + 1 < StaffCount(ctx) && distance(staff + 1) < u) continue;
        WorkRecord r = stemlessRecord(ctx, s.y0, s.y1, cx);
        const std::int32_t kind = restKind(s.code);
        const std::int32_t y = kind == 6 ? s.y0 : kind == 7 ? s.y1 : (s.y0 + s.y1) / 2;
        r[kWorkHeads] = -1;
        Payload(r, kGroupHeadCount) = 1;
        Payload(r, kGroupDotCount) = CountSymbolDots(s.code);
        Payload(r, HeadWord(0, kHeadPosition)) = StaffPositionOf(ctx, y, cx, staff).position;
        Payload(r, HeadWord(0, kHeadShape)) = kind;
        Payload(r, HeadWord(0, kHeadStemSide)) = 1;
        a.records.push_back(r);
    }
}

// Church rests, the rests of several bars printed in one measure as a breve rest for two bars and whole rests
// for single bars beside it, in a measure that holds nothing else: the count of bars printed over them goes
// with each of them when it is the bars they add up to.
void countChurchRests(RecognitionContext& ctx, std::int32_t staff, const Rect& rect) {
    AssemblyState& a = ctx.assembly;
    std::int32_t sum = 0, from = std::numeric_limits<std::int32_t>::max(),
                 to = std::numeric_limits<std::int32_t>::min();
    bool breve = false;
    for (const WorkRecord& r : a.records) {
        const std::int32_t kind = Payload(r, HeadWord(0, kHeadShape));
        if (!isRestRecord(r) || (kind != kBreveRestKind && kind != kWholeRestKind)) return;
        breve = breve || kind == kBreveRestKind;
        sum += kind == kBreveRestKind ? 2 : 1;
        from = std::min(from, stemX(r));
        to = std::max(to, stemX(r));
    }
    if (!breve) return;
    const RestCount count = ReadRestCount(ctx, staff, from, to, rect.left, rect.right, sum);
    if (count.bars != sum) return;
    for (WorkRecord& r : a.records) Payload(r, HeadWord(0, kHeadRestBars)) = count.bars;
    if (ctx.extras) DropRegionsInSpan(ctx, count.left, count.right, (count.top + count.bottom) / 2);
}

// Step 11, for a measure that holds no notes: a rest of several bars printed as a bar across the measure
// (FindMeasureRestBar) is one whole rest hanging from the second line, which the builder takes for the whole
// measure, with the count of bars over it. Rests read inside the bar (pieces of it) give way to it; a rest read
// beside it keeps the measure as it was read. Without such a bar, church rests take their count.
void addRestsOrRestBar(RecognitionContext& ctx, std::int32_t staff, const Rect& rect) {
    AssemblyState& a = ctx.assembly;
    const std::int32_t counter = a.groupCounter;
    const std::size_t notes = a.records.size();
    addRests(ctx, staff, rect);
    if (notes > 0) return;
    const std::optional<MeasureRestBar> bar = FindMeasureRestBar(ctx, staff, rect.left, rect.right);
    if (!bar) {
        countChurchRests(ctx, staff, rect);
        return;
    }
    for (const WorkRecord& r : a.records)
        if (stemX(r) < bar->left || stemX(r) > bar->right) return;
    a.records.clear();
    a.groupCounter = counter;
    WorkRecord r = stemlessRecord(ctx, bar->top, bar->bottom, (bar->left + bar->right) / 2);
    r[kWorkHeads] = -1;
    Payload(r, kGroupHeadCount) = 1;
    Payload(r, HeadWord(0, kHeadPosition)) = kWholeRestLine;
    Payload(r, HeadWord(0, kHeadShape)) = kWholeRestKind;
    Payload(r, HeadWord(0, kHeadRestBars)) = bar->count.bars;
    Payload(r, HeadWord(0, kHeadStemSide)) = 1;
    a.records.push_back(r);
    // The count's digits are explained by the rest and leave no leftover picture.
    if (ctx.extras && bar->count.bars > 0)
        DropRegionsInSpan(ctx, bar->count.left, bar->count.right, (bar->count.top + bar->count.bottom) / 2);
}

std::int32_t targetShape(const WorkRecord& r) {
    std::array<std::int32_t, 5> counts{};
    for (std::int32_t k = 0; k < headCount(r); ++k) {
        const std::int32_t shape = Payload(r, HeadWord(at(k), kHeadShape));
        if (shape >= 0 && shape <= 4) ++counts[at(shape)];
    }
    std::int32_t best = 3;
    for (std::int32_t shape : {3, 2, 1, 0})
        if (counts[at(shape)] > counts[at(best)]) best = shape;
    if (counts[4] > counts[at(best)]) return counts[4] == 1 ? 4 : 3;
    return best;
}

void removeEmpty(std::vector<WorkRecord>& records) {
    std::erase_if(records, [](const WorkRecord& r) { return headCount(r) == 0; });
}

std::int32_t slotOfHead(const WorkRecord& r, std::int32_t head) {
    for (std::int32_t k = 0; k < headCount(r); ++k)
        if (r[kWorkHeads + at(k)] == head) return k;
    return -1;
}

// (e): one pass; true when a head was removed.
bool dropSharedHead(std::vector<WorkRecord>& records) {
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i][kWorkStem] < 0) continue;
        for (std::size_t j = i + 1; j < records.size(); ++j) {
            if (records[j][kWorkStem] < 0) continue;
            for (std::int32_t k = 0; k < headCount(records[i]); ++k) {
                const std::int32_t head = records[i][kWorkHeads + at(k)];
                const std::int32_t m = slotOfHead(records[j], head);
                if (m < 0) continue;
                if (Payload(records[j], HeadWord(at(m), kHeadStemSide)) == 0) {
                    removeHead(records[j], m);
                    return true;
                }
                if (Payload(records[i], HeadWord(at(k), kHeadStemSide)) == 0) {
                    removeHead(records[i], k);
                    return true;
                }
            }
        }
    }
    return false;
}

Rect symbolRect(const RecognitionContext& ctx, std::int32_t staff, std::int32_t left, std::int32_t right) {
    const StaffRecord& s = StaffAt(ctx, staff);
    const std::int32_t cx = std::clamp((left + right) / 2, s.FirstX, s.EndX - 1);
    return {left, StaffLineAt(ctx, staff, cx, 0) - pct(ctx, kSymbolMargin), right,
            StaffLineAt(ctx, staff, cx, 4) + pct(ctx, kSymbolMargin)};
}

// Whether a treble clef's box has the small 8 of the octave-lower treble clef under it. The ink is read from
// the page, where a digit this small is no symbol of its own.
bool hasEightBelow(const RecognitionContext& ctx, const OtherSymbol& clef) {
    std::int32_t left = clef.x0 - pct(ctx, kEightSide), right = clef.x1 + 1 + pct(ctx, kEightSide);
    const std::int32_t searchEnd = std::min(ctx.page.height, clef.y1 + 1 + pct(ctx, kEightGap));
    // A line standing close beside the clef runs on through the rows under it and would join the digit's
    // rows to its own; the columns from the line outwards are left out.
    const std::int32_t lineTop = clef.y1 + 1;
    const std::int32_t lineEnd = std::min(ctx.page.height, searchEnd + pct(ctx, kEightMaxHeight));
    const std::int32_t middle = (clef.x0 + clef.x1) / 2;
    for (std::int32_t x = left; x < right; ++x) {
        if (CountColumnBlack(ctx, x, lineEnd, lineTop) * 100 < (lineEnd - lineTop) * kEightLineShare) continue;
        if (x < middle) left = x + 1;
        else right = std::min(right, x);
    }
    std::int32_t top = clef.y1 + 1;
    // The last rows of the clef's tail can lie just under its box. Ink joined to the box and too low for the
    // digit is that edge: the digit is looked for under it.
    std::int32_t edge = top;
    while (edge < searchEnd && CountRowBlack(ctx, right, left, edge) > 0) ++edge;
    if (edge - top < pct(ctx, kEightMinHeight)) top = edge;
    while (top < searchEnd && CountRowBlack(ctx, right, left, top) == 0) ++top;
    if (top >= searchEnd) return false;
    const std::int32_t limit = std::min(ctx.page.height, top + pct(ctx, kEightMaxHeight) + 1);
    std::int32_t bottom = top;
    std::int32_t ink = 0;
    for (std::int32_t n = 0; bottom < limit && (n = CountRowBlack(ctx, right, left, bottom)) > 0; ++bottom) ink += n;
    const std::int32_t height = bottom - top;
    if (height < pct(ctx, kEightMinHeight) || height > pct(ctx, kEightMaxHeight)) return false;
    if (AnyRectBlack(ctx, bottom, left, std::min(ctx.page.height, bottom + pct(ctx, kEightClearance)), right)) return false;
    // The width is read below the blob's top quarter, where the end of the clef's tail can still join a digit
    // that touches it; the digit's lower loop is its widest part.
    const std::int32_t widthTop = top + height / 4;
    std::int32_t x0 = right, x1 = left;
    for (std::int32_t x = left; x < right; ++x) {
        if (CountColumnBlack(ctx, x, bottom, widthTop) == 0) continue;
        x0 = std::min(x0, x);
        x1 = std::max(x1, x + 1);
    }
    const std::int32_t width = x1 - x0;
    const std::int32_t tall = top == clef.y1 + 1 ? height + pct(ctx, kEightCutAllowance) : height;
    // A digit stands taller than wide; a note head lies wider than high.
    if (width < pct(ctx, kEightMinWidth) || width > pct(ctx, kEightMaxWidth) || width >= tall) return false;
    // Both loops of the digit are open in the middle: neither a solid blot nor a thin stroke.
    const std::int32_t area = width * height;
    if (ink * 5 > area * 4 || ink * 5 < area) return false;
    const std::int32_t centre = (x0 + x1) / 2;
    return centre >= clef.x0 && centre <= clef.x1;
}

// The key in force on the staff at the start of the system's measure `measure`: the system's opening key
// signature, or the last key change recorded on the staff in this system before that measure.
std::int32_t keyBefore(RecognitionContext& ctx, std::int32_t system, std::int32_t place, std::int32_t measure) {
    std::int32_t key = 0;
    const RecognizedStaff& st = OutputStaff(ctx, system, place);
    if (!st.measures.empty())
        for (const MeasureItem& item : st.measures.front().items)
            if (item.type == kItemKeySignature) key = item.words[kKeyCount];
    const std::int32_t page = ctx.output.pageCount - 1;
    for (const KeyChangeNode& n : ctx.keyChanges)
        if (n.page == page && n.system == system && n.place == place && n.measure < measure)
            key = n.kind == kKeyChangeSharps ? n.count : n.kind == kKeyChangeFlats ? -n.count : 0;
    return key;
}

// A key change after a bar line inside a system: cancelling naturals (one for each sign of the old key that
// goes, at most as many as it has) standing in a close row before the measure's first head, then the new key's
// signs. A sign of the new key next to the first head may have been taken as that head's accidental; it still
// counts (the head keeps it, which changes nothing). Returns whether such a row stands in the rectangle before
// firstX, with the new key's count (sharps positive) in `key`; the members are added to `members`. After an
// old key with signs, a row without a natural cannot be told from a first note's accidentals, and nothing is
// read, unless a time signature stands between the row and the first head: signs before a time signature
// belong to no note, so there the new key's signs alone (the cancelling naturals left out) make the change.
// After a key without signs there is nothing to cancel: there the key signature the signature reader built and
// kept before the first head is read, when it has two signs or more and no head takes it as its accidental (a
// lone sign may be a first note's accidental).
bool keyChangeInSystem(RecognitionContext& ctx, const Rect& rect, std::int32_t firstX, std::int32_t oldKey,
                       std::int32_t& key, std::vector<std::int32_t>& members) {
    if (oldKey == 0) {
        for (std::int32_t i = 0; i < OtherSymbolCount(ctx); ++i) {
            const OtherSymbol& s = OtherSymbolAt(ctx, i);
            if (s.dropped != 0 || !isKeyCode(s.code) || s.code == kCodeNatural || std::abs(keyCount(s.code)) < 2)
                continue;
            const std::int32_t cx = (s.x0 + s.x1) / 2, cy = (s.y0 + s.y1) / 2;
            if (cx <= rect.left || cx >= firstX || cy <= rect.top || cy >= rect.bottom) continue;
            if (linkedOfType(ctx, s.code, i, kNodeHead, kAnyCode) >= 0) continue;
            key = keyCount(s.code);
            members.push_back(i);
            return true;
        }
        return false;
    }
    std::vector<std::int32_t> row;
    std::int32_t timeX = firstX;  // the left edge of a time signature before the first head
    for (std::int32_t i = 0; i < OtherSymbolCount(ctx); ++i) {
        const OtherSymbol& s = OtherSymbolAt(ctx, i);
        if (s.dropped != 0) continue;
        const std::int32_t cx = (s.x0 + s.x1) / 2, cy = (s.y0 + s.y1) / 2;
        if (cx <= rect.left || cx >= firstX || cy <= rect.top || cy >= rect.bottom) continue;
        if (isTimeCode(s.code))
            timeX = std::min(timeX, s.x0);
        else if (isKeyCode(s.code) || s.code == kCodeFlat || s.code == kCodeSharp)
            row.push_back(i);
    }
    const bool beforeTime = timeX < firstX;
    std::stable_sort(row.begin(), row.end(), [&](std::int32_t p, std::int32_t q) {
        return OtherSymbolAt(ctx, p).x0 + OtherSymbolAt(ctx, p).x1 <
               OtherSymbolAt(ctx, q).x0 + OtherSymbolAt(ctx, q).x1;
    });
    const std::int32_t gap = pct(ctx, kKeyMemberGap);
    std::int32_t naturals = 0, signs = 0, lastRight = 0;
    std::vector<std::int32_t> used;
    for (std::size_t k = 0; k < row.size(); ++k) {
        const std::int32_t i = row[k];
        const OtherSymbol& s = OtherSymbolAt(ctx, i);
        if (!used.empty() && s.x0 - lastRight > gap) break;
        if (beforeTime && (s.x0 + s.x1) / 2 >= timeX) break;
        if (s.code == kCodeNatural) {
            // A natural that a head takes as its accidental is no key member, unless another natural follows it
            // close in the row: an accidental stands next to its head, so a natural with another between it and
            // the head cancels a sign of the old key (the head, on that step, keeps it, which changes nothing).
            // Nor is a natural after the new signs a key member.
            const bool taken = linkedOfType(ctx, s.code, i, kNodeHead, kAnyCode) >= 0;
            bool followed = false;
            if (taken && k + 1 < row.size()) {
                const OtherSymbol& after = OtherSymbolAt(ctx, row[k + 1]);
                followed = after.code == kCodeNatural && after.x0 - s.x1 <= gap &&
                           !(beforeTime && (after.x0 + after.x1) / 2 >= timeX);
            }
            if (signs != 0 || (taken && !followed)) break;
            ++naturals;
        } else {
            if (naturals == 0 && !beforeTime) return false;
            const std::int32_t add = s.code == kCodeFlat ? -1 : s.code == kCodeSharp ? 1 : keyCount(s.code);
            if ((signs < 0 && add > 0) || (signs > 0 && add < 0)) break;
            signs += add;
        }
        used.push_back(i);
        lastRight = std::max(lastRight, s.x1);
    }
    if (naturals > std::abs(oldKey) || (naturals == 0 && (!beforeTime || signs == 0))) return false;
    // Naturals alone cancel the whole old key; with new signs they cancel what the new key drops.
    if (signs == 0 && naturals != std::abs(oldKey)) return false;
    key = signs;
    members.insert(members.end(), used.begin(), used.end());
    return true;
}

// Step 13.
void addMeasureSymbols(RecognitionContext& ctx, std::int32_t system, std::int32_t place, std::int32_t staff,
                       std::int32_t left, std::int32_t right) {
    const Rect rect = symbolRect(ctx, staff, left, right);
    std::int32_t firstX = std::numeric_limits<std::int32_t>::max(), lastX = -1;
    const std::int32_t shift = pct(ctx, kStemShift);
    for (const WorkRecord& r : ctx.assembly.records) {
        std::int32_t x = stemX(r);
        if (Payload(r, kGroupStemless) == 0) x += Payload(r, kGroupStemUp) != 0 ? -shift : shift;
        firstX = std::min(firstX, x);
        lastX = std::max(lastX, x);
    }
    std::vector<std::int32_t> symbols;
    for (std::int32_t i = 0; i < OtherSymbolCount(ctx); ++i) {
        const OtherSymbol& s = OtherSymbolAt(ctx, i);
        if (s.dropped != 0 || !(isKeyCode(s.code) || isTimeCode(s.code) || isClefCode(s.code))) continue;
        const std::int32_t cx = (s.x0 + s.x1) / 2, cy = (s.y0 + s.y1) / 2;
        if (cx > rect.left && cx < rect.right && cy > rect.top && cy < rect.bottom) symbols.push_back(i);
    }
    std::stable_sort(symbols.begin(), symbols.end(), [&](std::int32_t p, std::int32_t q) {
        const OtherSymbol& a = OtherSymbolAt(ctx, p);
        const OtherSymbol& b = OtherSymbolAt(ctx, q);
        return a.x0 + a.x1 < b.x0 + b.x1;
    });
    bool key = false, time = false;
    const std::int32_t measure = static_cast<std::int32_t>(OutputStaff(ctx, system, place).measures.size()) - 1;
    // Past the system's first measure a key signature before the first head is a key change from this
    // measure on: it is recorded at the measure before, as one standing after that measure's last head is.
    std::vector<std::int32_t> keyMembers;
    std::int32_t newKey = 0;
    if (measure > 0 &&
        keyChangeInSystem(ctx, rect, firstX, keyBefore(ctx, system, place, measure), newKey, keyMembers)) {
        AddKeyChange(ctx, newKey, system, place, measure - 1);
        key = true;
    }
    for (std::int32_t i : symbols) {
        if (std::find(keyMembers.begin(), keyMembers.end(), i) != keyMembers.end()) continue;
        const OtherSymbol& s = OtherSymbolAt(ctx, i);
        const std::int32_t cx = (s.x0 + s.x1) / 2, cy = (s.y0 + s.y1) / 2;
        if (isKeyCode(s.code)) {
            // A natural that a head takes as its accidental (AttachAccidentals) is no key signature, nor a key
            // change after the staff's last note: the head may be one of a beam held by the staff above or below.
            const bool accidental =
                s.code == kCodeNatural && linkedOfType(ctx, s.code, i, kNodeHead, kAnyCode) >= 0;
            if (cx < firstX && !key && !accidental) {
                key = true;
                AppendKeySignature(ctx, system, place, s.code, cx, cy);
            } else if (cx > lastX && !accidental) {
                AddKeyChange(ctx, keyCount(s.code), system, place, measure);
            }
        } else if (isTimeCode(s.code)) {
            if (cx < firstX && !time) {
                time = true;
                AppendTimeSignature(ctx, system, place, s.code, cx, cy);
            }
        } else {
            AppendClef(ctx, system, place, s.code, cx, cy, GetClefReferenceLine(ctx, i),
                       s.code == kCodeTrebleClef && hasEightBelow(ctx, s));
        }
    }
}

Rect systemRect(const RecognitionContext& ctx, std::int32_t system) {
    const SystemCornerPoints c = SystemCorners(ctx, system);
    const std::int32_t m = pct(ctx, kSearchMargin);
    return {std::min(c.topLeftX, c.bottomLeftX) - m, std::min(c.topLeftY, c.topRightY) - m,
            std::max(c.topRightX, c.bottomRightX) + m, std::max(c.bottomLeftY, c.bottomRightY) + 1};
}

std::int32_t entryCentre(const StaffBarEntry& e) { return (e.first() + e.last()) / 2; }

}  // namespace

WorkRecord NewWorkRecord() {
    WorkRecord r{};
    const MeasureItem item = NewNoteGroupItem();
    for (std::size_t w = 0; w < kItemWords; ++w) r[kWorkPayload + w] = item.words[w];
    r[kWorkStem] = -1;
    return r;
}

std::int32_t CombineAccidentals(std::int32_t held, std::int32_t added) {
    if (held == 0) return added;
    if (held == 2 && added == 2) return 5;
    if ((held == 2 && added == 3) || (held == 3 && added == 2)) return 7;
    if ((held == 3 && added == 1) || (held == 1 && added == 3)) return 6;
    return held;
}

void AttachAccidentals(RecognitionContext& ctx) {
    for (std::int32_t i = 0; i < OtherSymbolCount(ctx); ++i) {
        const OtherSymbol& s = OtherSymbolAt(ctx, i);
        const std::int32_t added = accidentalOfCode(s.code);
        if (s.dropped != 0 || added == 0) continue;
        const std::int32_t h = linkedOfType(ctx, s.code, i, kNodeHead, kAnyCode);
        if (h < 0) continue;
        NoteHead& head = headAt(ctx, h);
        head.accidental = CombineAccidentals(head.accidental, added);
        head.accidentalOffset = (s.x0 + s.x1) / 2 - head.left;
    }
}

void AttachDots(RecognitionContext& ctx) {
    for (std::int32_t i = 0; i < OtherSymbolCount(ctx); ++i) {
        const OtherSymbol& s = OtherSymbolAt(ctx, i);
        if (s.dropped != 0 || s.code != kCodeDot) continue;
        const NeighbourRef n = linkedBy(ctx, kCodeDot, i, [](std::int32_t t) {
            return t == kNodeHead || t == 106 || isRestCode(t);
        });
        if (n.id < 0) continue;
        if (n.type == kNodeHead)
            CountHeadDot(ctx, n.id, (s.y0 + s.y1) / 2);
        else if (n.type != 106 && OtherSymbolAt(ctx, n.id).dropped == 0 && isRestCode(OtherSymbolAt(ctx, n.id).code) &&
                 OtherSymbolAt(ctx, n.id).code < 720)
            AddDotToSymbol(ctx, n.id);
    }
}

void AttachHeadMarks(RecognitionContext& ctx) {
    for (std::int32_t i = 0; i < OtherSymbolCount(ctx); ++i) {
        const OtherSymbol& s = OtherSymbolAt(ctx, i);
        if (s.dropped != 0 || !inList(s.code, {49, 50, 51, 52, 81})) continue;
        std::int32_t h = linkedOfType(ctx, s.code, i, kNodeHead, kAnyCode);
        if (h < 0) {
            const std::int32_t stem = linkedOfType(ctx, s.code, i, kNodeStem, kAnyCode);
            if (stem >= 0) h = linkedOfType(ctx, kNodeStem, stem, kNodeHead, kAnyCode);
        }
        if (h >= 0) MarkHeadSymbol(ctx, h, s.code);
    }
}

namespace {

// Repeat dots inside the staff just after x (past the second stroke of a bar starting there).
bool repeatDotsAfter(RecognitionContext& ctx, std::int32_t staff, std::int32_t x) {
    const std::int32_t reach = 2 * pct(ctx, kDotsReach);
    for (std::int32_t i = 0; i < OtherSymbolCount(ctx); ++i) {
        const OtherSymbol& s = OtherSymbolAt(ctx, i);
        if (s.dropped != 0 || s.code != kCodeRepeatDot) continue;
        const std::int32_t cx = (s.x0 + s.x1) / 2;
        if (s.y0 <= StaffLineAt(ctx, staff, cx, 0) || s.y1 >= StaffLineAt(ctx, staff, cx, 4)) continue;
        if (s.x1 > x && s.x0 - x < reach) return true;
    }
    return false;
}

}  // namespace

std::int32_t StaffOpeningEnd(RecognitionContext& ctx, std::int32_t staff) {
    const StaffRecord& st = StaffAt(ctx, staff);
    const Rect band = symbolRect(ctx, staff, st.FirstX, st.EndX);
    std::int32_t firstContent = std::numeric_limits<std::int32_t>::max();
    std::vector<std::int32_t> heads;
    FindEndpoints(ctx, heads, kEndpointHeadFirst, band.left, band.top, band.right, band.bottom);
    for (std::int32_t h : heads)
        if (headAt(ctx, h).staff == staff) firstContent = std::min(firstContent, GetHeadLeft(ctx, h));
    std::vector<std::int32_t> opening;
    for (std::int32_t i = 0; i < OtherSymbolCount(ctx); ++i) {
        const OtherSymbol& s = OtherSymbolAt(ctx, i);
        if (s.dropped != 0) continue;
        const std::int32_t cx = (s.x0 + s.x1) / 2, cy = (s.y0 + s.y1) / 2;
        if (cx < band.left || cx >= band.right || cy <= band.top || cy >= band.bottom) continue;
        if (isRestCode(s.code))
            firstContent = std::min(firstContent, s.x0);
        else if (isKeyCode(s.code) || isTimeCode(s.code) || isClefCode(s.code))
            opening.push_back(i);
    }
    std::sort(opening.begin(), opening.end(),
              [&](std::int32_t p, std::int32_t q) { return OtherSymbolAt(ctx, p).x0 < OtherSymbolAt(ctx, q).x0; });
    std::int32_t end = st.FirstX;
    bool found = false;
    for (std::int32_t i : opening) {
        const OtherSymbol& s = OtherSymbolAt(ctx, i);
        if ((s.x0 + s.x1) / 2 >= firstContent || s.x0 > end + pct(ctx, kOpeningGap)) break;
        end = std::max(end, s.x1);
        found = true;
    }
    return found ? std::min(firstContent, end + pct(ctx, kOpeningGap)) : std::numeric_limits<std::int32_t>::min();
}

void CollectStaffBars(RecognitionContext& ctx, std::int32_t system) {
    AssemblyState& a = ctx.assembly;
    const std::int32_t count = std::min(SystemStaffCount(ctx, system), kMaxSystemStaves);
    a.staffBars.assign(at(count), {});
    const Rect rect = systemRect(ctx, system);
    std::vector<std::int32_t> bars;
    FindEndpoints(ctx, bars, kEndpointBarTop, rect.left, rect.top, rect.right, rect.bottom);
    std::sort(bars.begin(), bars.end(), [&](std::int32_t p, std::int32_t q) {
        const std::int32_t xp = BarTopEnd(ctx, p).x, xq = BarTopEnd(ctx, q).x;
        return xp != xq ? xp < xq : p < q;
    });
    const std::int32_t apart = pct(ctx, kBarApart), thick = pct(ctx, kThickStroke);
    for (std::int32_t place = 0; place < count; ++place) {
        const std::int32_t staff = SystemFirstStaff(ctx, system, place);
        const StaffRecord& st = StaffAt(ctx, staff);
        std::vector<StaffBarEntry>& entries = a.staffBars[at(place)];
        const std::int32_t opening = StaffOpeningEnd(ctx, staff);
        for (std::int32_t b : bars) {
            const BarEnd top = BarTopEnd(ctx, b), bottom = BarBottomEnd(ctx, b);
            const std::int32_t middle = StaffMiddleAt(ctx, staff, top.x);
            if (top.y > middle || bottom.y < middle) continue;
            const std::int32_t x = bottom.y == top.y
                                       ? top.x
                                       : top.x + RoundDiv(static_cast<std::int64_t>(bottom.x - top.x) * (middle - top.y), bottom.y - top.y);
            if (x < st.FirstX + apart || (x < opening && !repeatDotsAfter(ctx, staff, x))) continue;
            const BarLine& line = ctx.BarLines[at(b)];
            const BarStroke stroke{x, line.LastX - line.FirstX + 1 >= thick ? 1 : 0};
            if (entries.empty() || x >= entries.back().last() + apart) {
                StaffBarEntry e;
                e.strokes[0] = stroke;
                e.strokeCount = 1;
                entries.push_back(e);
            } else if (entries.back().strokeCount < static_cast<std::int32_t>(kMaxBarStrokes)) {
                StaffBarEntry& e = entries.back();
                e.strokes[at(e.strokeCount++)] = stroke;
            }
        }
    }
}

std::int32_t ReferenceStaff(const RecognitionContext& ctx, std::int32_t system) {
    const std::vector<std::vector<StaffBarEntry>>& bars = ctx.assembly.staffBars;
    const std::int32_t count = static_cast<std::int32_t>(bars.size());
    const std::int32_t middle = std::min(SystemStaffCount(ctx, system), kMaxSystemStaves) / 2;
    std::int32_t best = 0;
    for (std::int32_t p = 1; p < count; ++p) {
        const std::size_t n = bars[at(p)].size(), m = bars[at(best)].size();
        if (n > m || (n == m && std::abs(p - middle) < std::abs(best - middle))) best = p;
    }
    return best;
}

std::int32_t ClassifyBar(RecognitionContext& ctx, std::int32_t staff, const StaffBarEntry& entry) {
    const std::int32_t reach = pct(ctx, kDotsReach);
    bool left = false, right = false;
    for (std::int32_t i = 0; i < OtherSymbolCount(ctx); ++i) {
        const OtherSymbol& s = OtherSymbolAt(ctx, i);
        if (s.dropped != 0 || s.code != kCodeRepeatDot) continue;
        const std::int32_t cx = (s.x0 + s.x1) / 2;
        if (s.y0 <= StaffLineAt(ctx, staff, cx, 0) || s.y1 >= StaffLineAt(ctx, staff, cx, 4)) continue;
        if (s.x0 < entry.first() && entry.first() - s.x1 < reach) left = true;
        if (s.x1 > entry.last() && s.x0 - entry.last() < reach) right = true;
    }
    if (left && right) return kBarDotsBoth;
    if (left) return kBarDotsLeft;
    if (right) return kBarDotsRight;
    if (entry.strokeCount == 1) return kBarSingle;
    if (entry.strokes[0].thick == 0 && entry.strokes[1].thick != 0) return kBarFinal;
    return kBarDouble;
}

void BuildSystemBars(RecognitionContext& ctx, std::int32_t system) {
    AssemblyState& a = ctx.assembly;
    a.systemBars.clear();
    const std::int32_t count = static_cast<std::int32_t>(a.staffBars.size());
    if (count == 0) return;
    const std::int32_t reference = ReferenceStaff(ctx, system);
    const std::int32_t refStaff = SystemFirstStaff(ctx, system, reference);
    const std::int32_t refFirst = StaffAt(ctx, refStaff).FirstX;
    const std::int32_t apart = pct(ctx, kBarApart);
    auto deskewed = [&](std::int32_t staff, std::int32_t x) {
        const StaffRecord& s = StaffAt(ctx, staff);
        return DeskewPoint(ctx, x, StaffLineAt(ctx, staff, s.FirstX, 0)).x;
    };
    const std::vector<StaffBarEntry> refEntries = a.staffBars[at(reference)];
    for (const StaffBarEntry& refEntry : refEntries) {
        const std::int32_t refX = deskewed(refStaff, entryCentre(refEntry));
        std::array<std::int32_t, 6> kinds{};
        std::int64_t centreSum = 0, widthSum = 0;
        std::int32_t matches = 0;
        for (std::int32_t p = 0; p < count; ++p) {
            const std::int32_t staff = SystemFirstStaff(ctx, system, p);
            for (const StaffBarEntry& e : a.staffBars[at(p)]) {
                if (std::abs(deskewed(staff, entryCentre(e)) - refX) >= apart) continue;
                ++kinds[at(ClassifyBar(ctx, staff, e))];
                centreSum += entryCentre(e) - StaffAt(ctx, staff).FirstX;
                widthSum += e.last() - e.first();
                ++matches;
                break;
            }
        }
        if (matches <= count / 2) continue;
        auto outnumbers = [&](std::int32_t k, std::int32_t below) {
            for (std::int32_t j = 0; j < below; ++j)
                if (kinds[at(k)] <= kinds[at(j)]) return false;
            return true;
        };
        std::int32_t kind = kBarSingle;
        for (std::int32_t k = kBarFinal; k >= kBarDouble; --k)
            if (outnumbers(k, k == kBarFinal ? 4 : k)) {
                kind = k;
                break;
            }
        const std::int32_t e = RoundDiv(centreSum, matches), d = RoundDiv(widthSum, matches);
        SystemBarEntry bar;
        bar.bar = {kind, e + refFirst, e - d / 2, e + d - d / 2, 0};
        bar.strokeCount = refEntry.strokeCount;
        const std::int32_t shift = e - (entryCentre(refEntry) - refFirst);
        for (std::int32_t k = 0; k < refEntry.strokeCount; ++k)
            bar.strokes[at(k)] = {refEntry.strokes[at(k)].x - refFirst + shift, refEntry.strokes[at(k)].thick};
        a.systemBars.push_back(bar);
    }
}

bool NeedsClosingBar(const RecognitionContext& ctx, std::int32_t system, std::int32_t& meanLength) {
    const std::int32_t count = SystemStaffCount(ctx, system);
    std::int64_t sum = 0;
    for (std::int32_t p = 0; p < count; ++p) {
        const StaffRecord& s = StaffAt(ctx, SystemFirstStaff(ctx, system, p));
        sum += (s.EndX - 1) - s.FirstX;
    }
    meanLength = static_cast<std::int32_t>(sum / count);
    const std::vector<SystemBarEntry>& bars = ctx.assembly.systemBars;
    if (bars.empty()) return true;
    const SystemBarEntry& last = bars.back();
    return last.strokes[at(last.strokeCount - 1)].x + pct(ctx, kBarApart) < meanLength;
}

void BuildStaffMeasures(RecognitionContext& ctx, std::int32_t system, std::int32_t place, bool closing,
                        std::int32_t meanLength) {
    const std::int32_t firstX = StaffAt(ctx, SystemFirstStaff(ctx, system, place)).FirstX;
    std::int32_t left = firstX;
    const std::vector<SystemBarEntry> bars = ctx.assembly.systemBars;
    for (const SystemBarEntry& b : bars) {
        const std::int32_t right = firstX + (b.strokes[0].x + b.strokes[at(b.strokeCount - 1)].x) / 2;
        AddMeasure(ctx, system, place);
        BuildMeasure(ctx, left, right, system, place);
        AppendBarLine(ctx, system, place, b.bar);
        CloseMeasure(ctx, system, place);
        left = right;
    }
    if (closing) {
        const std::int32_t right = firstX + meanLength;
        AddMeasure(ctx, system, place);
        BuildMeasure(ctx, left, right, system, place);
        AppendBarLine(ctx, system, place, SystemBar{kBarSingle, right, meanLength, meanLength, 1});
        CloseMeasure(ctx, system, place);
    }
}

bool StemPointsUp(const RecognitionContext& ctx, const WorkRecord& r) {
    if (r[kWorkStem] < 0) return true;
    const std::int32_t n = headCount(r);
    if (n == 0) return true;
    std::int32_t highest = std::numeric_limits<std::int32_t>::max(), lowest = std::numeric_limits<std::int32_t>::min();
    for (std::int32_t k = 0; k < n; ++k) {
        const std::int32_t y = GetHeadY(ctx, r[kWorkHeads + at(k)]);
        highest = std::min(highest, y);
        lowest = std::max(lowest, y);
    }
    return r[kWorkTopY] < highest && highest - r[kWorkTopY] > r[kWorkBottomY] - lowest;
}

namespace {

// Whether the open heads of r's stem are filled heads misread (a staff or ledger line through a small filled
// head can leave it looking hollow): the stem carries beams, and another stem of its beam set holds a filled
// head. Beamed notes have filled heads; open heads are joined by strokes only as a tremolo, every head open.
bool misreadOpenHeads(const std::vector<WorkRecord>& records, const WorkRecord& r) {
    if (r[kWorkStem] < 0 || Payload(r, kGroupMemberCount) < 2 ||
        (Payload(r, kGroupLeftBeams) == 0 && Payload(r, kGroupRightBeams) == 0))
        return false;
    return std::any_of(records.begin(), records.end(), [&](const WorkRecord& other) {
        if (&other == &r || other[kWorkStem] < 0 || Payload(other, kGroupBeamGroup) != Payload(r, kGroupBeamGroup))
            return false;
        for (std::int32_t k = 0; k < headCount(other); ++k)
            if (Payload(other, HeadWord(at(k), kHeadShape)) == 3) return true;
        return false;
    });
}

// Whether r's open heads are filled heads misread because its stem carries a flag that fits the stem's
// direction: a rising stem's flag (first family) with the heads at the stem's foot, or a falling stem's
// (second family) with them at its top. Flags stand on filled heads only; a flag curling up into the head from
// a short falling stem, or a line through a small head, can leave a filled head looking hollow. A flag of the
// other family is ink beside the heads (a chord's open heads, a ledger line), not the note's flag.
bool flaggedOpenHeads(RecognitionContext& ctx, const WorkRecord& r) {
    if (r[kWorkStem] < 0 || Payload(r, kGroupFlagCount) == 0) return false;
    const NeighbourRef f = linkedBy(ctx, kNodeStem, r[kWorkStem], [](std::int32_t t) {
        return inList(t, {41, 42, 43, 44, 68, 69, 70, 71});
    });
    return f.id >= 0 && inList(f.type, {41, 42, 68, 69}) == StemPointsUp(ctx, r);
}

// The flags of a small (grace) stem, which are too small for the flag templates: counted from the ink just right
// of the stem at its free end, where each flag leaves the stem as a run of ink of its own, the runs
// kSmallFlagGap or more apart, the first starting within kSmallFlagFirstStart of the stem's end, as many in
// the column kSmallFlagNear past the stem as in the one kSmallFlagFar past it (a single flag that curls back
// to the stem gives two runs beside it, closed into one a little further right). Rows where a
// staff line crosses the window right of the stem take the ink of the rows beside the line. Runs are looked
// for from just beyond the stem's end over kSmallFlagReach, short of the head. A grace note's slash crosses
// the stem there and reads as one more run; flags stay right of the stem, so ink left of it in those rows
// means a slash (or something else crossing), and the stem keeps one flag, as it does when one run is found.
// A stem inked at its end with no ink beside it in either column, and no band there thicker than a staff line
// (a small beam reads as a staff line in those rows), carries no flag: a small quarter.
std::int32_t smallStemFlags(RecognitionContext& ctx, const WorkRecord& r) {
    const bool up = StemPointsUp(ctx, r);
    const std::int32_t endY = up ? r[kWorkTopY] : r[kWorkBottomY], endX = up ? r[kWorkTopX] : r[kWorkBottomX];
    const std::int32_t headY = up ? r[kWorkBottomY] : r[kWorkTopY];
    const auto sp = [&](std::int32_t percent) { return StaffPercentAt(ctx, endY, endX, percent); };
    const std::int32_t dir = up ? 1 : -1;  // rows from the stem's end towards its head
    const std::int32_t half = fixedToPixel(StemAt(ctx, r[kWorkStem]).Width) / 2;
    const std::int32_t right = endX + half + 1, left = endX - half - 1;
    const std::int32_t first = endY - dir * sp(kSmallFlagAbove);
    const std::int32_t rows =
        std::min(sp(kSmallFlagReach), std::abs(headY - endY) - sp(kSmallFlagHeadClear)) + sp(kSmallFlagAbove);
    if (rows < sp(50)) return 1;
    // A staff line's rows: inked over most of the window on either side of the stem, and the rows next to them,
    // where a scanned line's ragged edges lie.
    const std::int32_t width = sp(kSmallFlagLineWidth);
    std::vector<std::uint8_t> line(at(rows), 0);
    for (std::int32_t i = 0; i < rows; ++i) {
        const std::int32_t y = first + dir * i;
        if (CountRowBlack(ctx, right + width, right, y) * 100 < width * kSmallFlagLineShare &&
            CountRowBlack(ctx, left, left - width, y) * 100 < width * kSmallFlagLineShare)
            continue;
        for (std::int32_t k = std::max(0, i - 1); k <= std::min(rows - 1, i + 1); ++k) line[at(k)] = 1;
    }
    // Column x's ink, row i counted from `first`, staff-line rows bridged only where ink meets them on both sides.
    auto columnInk = [&](std::int32_t x) {
        std::vector<std::uint8_t> black(at(rows), 0);
        for (std::int32_t i = 0; i < rows; ++i) black[at(i)] = ink(ctx, x, first + dir * i) ? 1 : 0;
        for (std::int32_t i = 0; i < rows;) {
            if (line[at(i)] == 0) {
                ++i;
                continue;
            }
            std::int32_t j = i;
            while (j < rows && line[at(j)] != 0) ++j;
            const bool joined = i > 0 && j < rows && black[at(i - 1)] != 0 && black[at(j)] != 0;
            for (std::int32_t k = i; k < j; ++k) black[at(k)] = joined ? 1 : 0;
            i = j;
        }
        return black;
    };
    // The runs of column x: their count (0 when two stand closer than kSmallFlagGap), the first one's start
    // and the last one's end.
    struct Runs {
        std::int32_t count = 0, firstStart = -1, lastEnd = -1;
    };
    auto runsAt = [&](std::int32_t x) {
        const std::vector<std::uint8_t> black = columnInk(x);
        Runs runs;
        for (std::int32_t i = 0; i < rows;) {
            if (black[at(i)] == 0) {
                ++i;
                continue;
            }
            std::int32_t j = i;
            while (j < rows && black[at(j)] != 0) ++j;
            if (j - i >= 2) {
                if (runs.count > 0 && i - runs.lastEnd < sp(kSmallFlagGap)) return Runs{};
                if (runs.count == 0) runs.firstStart = i;
                ++runs.count;
                runs.lastEnd = j;
            }
            i = j;
        }
        return runs;
    };
    const Runs runs = runsAt(right + sp(kSmallFlagNear));
    // A band of rows inked far beside the stem thicker than a staff line is a beam (one the beam step missed).
    bool beam = false;
    for (std::int32_t i = 0; i < rows && !beam;) {
        std::int32_t j = i;
        while (j < rows && line[at(j)] != 0) ++j;
        beam = j - i >= sp(kSmallBeamBand);
        i = j + 1;
    }
    // The stem's own ink at its end, or the page cannot tell a stem without a flag.
    bool stem = false;
    for (std::int32_t i = 0; i < sp(kSmallFlagHeadClear) && !stem; ++i) stem = ink(ctx, endX, endY + dir * i);
    if (stem && !beam && runs.count == 0 && runsAt(right + sp(kSmallFlagFar)).count == 0) return 0;
    if (runs.count < 2 || runs.firstStart > sp(kSmallFlagFirstStart) ||
        runsAt(right + sp(kSmallFlagFar)).count != runs.count)
        return 1;
    const std::int32_t lastEnd = runs.lastEnd;
    const std::int32_t besideX = left - sp(kSmallFlagSlashSide);
    for (std::int32_t i = 0; i < std::min(rows, lastEnd + sp(kSmallFlagSlashBelow)); ++i)
        if (line[at(i)] == 0 && ink(ctx, besideX, first + dir * i)) return 1;
    return std::min(runs.count, kMaxFlags);
}

// Whether an ordinary beam stands on the stem.
bool stemHoldsBeam(RecognitionContext& ctx, std::int32_t stem) {
    std::array<std::int32_t, kBeamsPerStem> beams{};
    const std::int32_t n = neighbours(ctx, kNodeStem, stem, kNodeBeam, beams.data(), kBeamsPerStem);
    for (std::int32_t b = 0; b < n; ++b)
        if (BeamAt(ctx, beams[at(b)]).Short == 0) return true;
    return false;
}

// The beams a stem carries on its busier side.
std::int32_t beamsAt(const WorkRecord& r) {
    return std::max(Payload(r, kGroupLeftBeams), Payload(r, kGroupRightBeams));
}

// A beamed chord whose head farthest from the beam alone carries a dot, in a beam set whose stems all carry as
// many beams: a dot on a member of such an even run would need a shorter value beside it, and a dotted chord
// prints a dot beside every head. The dot is that head's own: the note of another voice whose stem runs along
// the beamed one (a held bass note under a run starting from it, drawn on one stem). The head leaves the beamed
// stem for a stem of its own, without beams or flag, with its dot.
void splitDottedFarHead(RecognitionContext& ctx, std::vector<WorkRecord>& records) {
    const std::size_t count = records.size();
    for (std::size_t i = 0; i < count && records.size() < kMaxWorkRecords; ++i) {
        WorkRecord& r = records[i];
        const std::int32_t n = headCount(r);
        if (r[kWorkStem] < 0 || n < 2 || beamsAt(r) == 0 || Payload(r, kGroupMemberCount) < 2) continue;
        const bool up = StemPointsUp(ctx, r);
        std::int32_t far = 0, dotted = 0;
        for (std::int32_t k = 0; k < n; ++k) {
            const std::int32_t y = GetHeadY(ctx, r[kWorkHeads + at(k)]);
            const std::int32_t farY = GetHeadY(ctx, r[kWorkHeads + at(far)]);
            if (up ? y > farY : y < farY) far = k;
            if (headAt(ctx, r[kWorkHeads + at(k)]).dotsMax > 0) ++dotted;
        }
        const std::int32_t dots = headAt(ctx, r[kWorkHeads + at(far)]).dotsMax;
        if (dotted != 1 || dots == 0 || Payload(r, HeadWord(at(far), kHeadShape)) != 3) continue;
        const bool even = std::all_of(records.begin(), records.end(), [&](const WorkRecord& other) {
            return other[kWorkStem] < 0 || Payload(other, kGroupBeamGroup) != Payload(r, kGroupBeamGroup) ||
                   beamsAt(other) == beamsAt(r);
        });
        if (!even) continue;
        WorkRecord held = r;
        for (std::int32_t k = n - 1; k >= 0; --k)
            if (k != far) removeHead(held, k);
        Payload(held, kGroupLeftBeams) = Payload(held, kGroupRightBeams) = Payload(held, kGroupFlagCount) = 0;
        Payload(held, kGroupMemberCount) = 1;
        Payload(held, kGroupBeamGroup) = ctx.assembly.groupCounter++;
        Payload(held, kGroupDotCount) = dots;
        removeHead(records[i], far);
        Payload(records[i], kGroupDotCount) -= dots;
        records.push_back(held);
    }
}

}  // namespace

void FinishGroups(RecognitionContext& ctx) {
    std::vector<WorkRecord>& records = ctx.assembly.records;
    splitDottedFarHead(ctx, records);
    for (WorkRecord& r : records) {
        const std::int32_t n = headCount(r);
        if (!isRestRecord(r) && n > 0)  // (a)
            Payload(r, kGroupDotCount) = std::min(kMaxDots, (Payload(r, kGroupDotCount) + n - 1) / n);
        // A beam that holds one stem only (a note and a rest under one beam) times its note as flags would: a
        // beam group of one member keeps no beams at its ends.
        if (Payload(r, kGroupMemberCount) == 1 && r[kWorkStem] >= 0 && stemHoldsBeam(ctx, r[kWorkStem]) &&
            Payload(r, kGroupFlagCount) == 0) {
            Payload(r, kGroupFlagCount) = beamsAt(r);
            Payload(r, kGroupLeftBeams) = Payload(r, kGroupRightBeams) = 0;
        }
        if (Payload(r, kGroupLeftBeams) > 0 || Payload(r, kGroupRightBeams) > 0) Payload(r, kGroupFlagCount) = 0;  // (b)
        Payload(r, kGroupFlagCount) = std::min(Payload(r, kGroupFlagCount), kMaxFlags);
        Payload(r, kGroupLeftBeams) = std::min(Payload(r, kGroupLeftBeams), kMaxFlags);
        Payload(r, kGroupRightBeams) = std::min(Payload(r, kGroupRightBeams), kMaxFlags);
        if (isRestRecord(r)) continue;
        if (misreadOpenHeads(records, r) || flaggedOpenHeads(ctx, r))
            for (std::int32_t k = 0; k < headCount(r); ++k) {
                std::int32_t& shape = Payload(r, HeadWord(at(k), kHeadShape));
                if (shape == 2) shape = 3;
            }
        const std::int32_t target = targetShape(r);
        for (bool removed = true; removed && headCount(r) > 1;) {
            removed = false;
            for (std::int32_t k = 0; k < headCount(r); ++k)
                if (Payload(r, HeadWord(at(k), kHeadShape)) != target) {
                    removeHead(r, k);
                    removed = true;
                    break;
                }
        }
    }
    removeEmpty(records);  // (c)
    for (WorkRecord& r : records) {  // (d)
        if (r[kWorkStem] < 0) {
            Payload(r, kGroupStemUp) = 1;
            Payload(r, HeadWord(0, kHeadStemSide)) = 1;
            continue;
        }
        const bool up = StemPointsUp(ctx, r);
        Payload(r, kGroupStemUp) = up ? 1 : 0;
        if (!up)
            for (std::int32_t k = 0; k < headCount(r); ++k) {
                std::int32_t& side = Payload(r, HeadWord(at(k), kHeadStemSide));
                side = 1 - side;
            }
    }
    while (dropSharedHead(records)) removeEmpty(records);  // (e)
    // (f) A head shared by two stems is drawn for the longer note: an open head whose stem carries beams or a
    // flag is, for that stem, a filled head of the value the beams or flag give.
    for (WorkRecord& r : records) {
        if (r[kWorkStem] < 0 || (Payload(r, kGroupLeftBeams) == 0 && Payload(r, kGroupRightBeams) == 0 &&
                                 Payload(r, kGroupFlagCount) == 0))
            continue;
        for (std::int32_t k = 0; k < headCount(r); ++k) {
            std::int32_t& shape = Payload(r, HeadWord(at(k), kHeadShape));
            if (shape != 2) continue;
            const std::int32_t head = r[kWorkHeads + at(k)];
            for (const WorkRecord& other : records)
                if (&other != &r && other[kWorkStem] >= 0 && slotOfHead(other, head) >= 0) shape = 3;
        }
    }
    // (g) A stem of small heads alone, without beams or a flag symbol: its flags are counted from the page (none
    // for a small quarter); small heads without a stem take one flag.
    for (WorkRecord& r : records) {
        if (isRestRecord(r) || headCount(r) == 0) continue;
        bool small = true;
        for (std::int32_t k = 0; k < headCount(r); ++k) small = small && Payload(r, HeadWord(at(k), kHeadShape)) == 4;
        if (small && Payload(r, kGroupLeftBeams) == 0 && Payload(r, kGroupRightBeams) == 0 && Payload(r, kGroupFlagCount) == 0)
            Payload(r, kGroupFlagCount) = r[kWorkStem] < 0 ? 1 : smallStemFlags(ctx, r);
    }
}

void AppendMeasureGroups(RecognitionContext& ctx, std::int32_t system, std::int32_t place) {
    const std::int32_t staff = SystemFirstStaff(ctx, system, place);
    for (const WorkRecord& r : ctx.assembly.records) {
        MeasureItem item;
        item.type = kItemNoteGroup;
        for (std::size_t w = 0; w < kItemWords; ++w) item.words[w] = r[kWorkPayload + w];
        const std::int32_t x = (r[kWorkTopX] + r[kWorkBottomX]) / 2;
        if (isRestRecord(r)) {
            const std::int32_t cy = (r[kWorkTopY] + r[kWorkBottomY]) / 2;
            item.words[kGroupX] = StaffRelativeX(ctx, staff, x);
            item.words[kGroupStemEnd] = StaffPositionAt(ctx, staff, cy, x);
            AppendItem(ctx, system, place, item);
            if (ctx.extras) DropCoveredRegions(ctx, x, cy, x, cy);
            continue;
        }
        // Head slots by position, ties in slot order; the working head numbers follow their slots.
        const std::int32_t n = item.words[kGroupHeadCount];
        std::array<std::size_t, kGroupHeadSlots> order{};
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.begin() + n, [&](std::size_t p, std::size_t q) {
            return r[kWorkPayload + HeadWord(p, kHeadPosition)] < r[kWorkPayload + HeadWord(q, kHeadPosition)];
        });
        for (std::int32_t k = 0; k < n; ++k)
            for (std::size_t w = 0; w < kHeadEntryWords; ++w)
                item.words[HeadWord(at(k), w)] = r[kWorkPayload + HeadWord(order[at(k)], w)];
        const bool up = item.words[kGroupStemUp] != 0;
        item.words[kGroupX] = StaffRelativeX(ctx, staff, x);
        if (r[kWorkStem] < 0)
            item.words[kGroupStemEnd] = StaffPositionAt(ctx, staff, r[kWorkTopY], x);
        else
            item.words[kGroupStemEnd] = up ? StaffPositionAt(ctx, staff, r[kWorkTopY], r[kWorkTopX])
                                           : StaffPositionAt(ctx, staff, r[kWorkBottomY], r[kWorkBottomX]);
        std::int32_t extreme = item.words[HeadWord(0, kHeadPosition)];
        for (std::int32_t k = 0; k < n; ++k) {
            const std::int32_t p = item.words[HeadWord(at(k), kHeadPosition)];
            extreme = up ? std::max(extreme, p) : std::min(extreme, p);
        }
        item.words[kGroupExtremeHead] = extreme;
        for (std::int32_t k = 0; k < n; ++k) {
            std::int32_t& offset = item.words[HeadWord(at(k), kHeadAccidentalOffset)];
            offset = ToSpacingUnits(ctx, offset);
            EngineCheck(std::abs(offset) < 0x1ffff, "accidental offset too large");
        }
        AppendItem(ctx, system, place, item);
        if (r[kWorkStem] >= 0 && ctx.extras) {
            StemRegionQuery q;
            q.x = x;
            q.top = r[kWorkTopY];
            q.bottom = r[kWorkBottomY];
            q.staff = staff;
            std::int64_t heads = 0;
            for (std::int32_t k = 0; k < n; ++k) {
                const std::int32_t h = r[kWorkHeads + at(k)];
                heads += (GetHeadLeft(ctx, h) + GetHeadRight(ctx, h)) / 2;
            }
            q.headSide = n > 0 && heads >= static_cast<std::int64_t>(x) * n ? 1 : -1;
            // The stem explains its ink for every group; each head mark byte 0, 2 and 3 that is set explains
            // its own ink as well (mark 1 has no rule of its own).
            const std::int32_t marks = item.words[kGroupHeadMarks];
            q.headMark = 1;
            DropStemRegions(ctx, q);
            for (std::int32_t mark : {0, 2, 3})
                if ((marks >> (8 * mark)) & 0xff) {
                    q.headMark = mark;
                    DropStemRegions(ctx, q);
                }
        }
    }
}

void BuildMeasure(RecognitionContext& ctx, std::int32_t left, std::int32_t right, std::int32_t system,
                  std::int32_t place) {
    AssemblyState& a = ctx.assembly;
    const std::int32_t staff = SystemFirstStaff(ctx, system, place);
    a.heads.clear();
    a.stems.clear();
    a.stemSets.clear();
    a.beams.clear();
    a.records.clear();
    a.groupCounter = 0;
    const Rect rect = measureRect(ctx, staff, left, right);
    collectMeasureItems(ctx, staff, rect);
    buildStemGroups(ctx);
    attachHeadsToStems(ctx, staff);
    alignStemsToBeam(ctx);
    countBeamsAtStems(ctx, rect);
    attachFlags(ctx);
    addStemlessHeads(ctx, staff);
    addRestsOrRestBar(ctx, staff, rect);
    FinishGroups(ctx);
    addMeasureSymbols(ctx, system, place, staff, left, right);
    AppendMeasureGroups(ctx, system, place);
}

void AssembleScore(RecognitionContext& ctx) {
    AttachAccidentals(ctx);
    AttachDots(ctx);
    AttachHeadMarks(ctx);
    std::int32_t systems = 0;
    for (const StaffRecord& s : ctx.StaffTable) systems = std::max(systems, s.SystemNumber + 1);
    for (std::int32_t system = 0; system < systems; ++system) {
        bool present = false;
        for (const StaffRecord& s : ctx.StaffTable) present = present || s.SystemNumber == system;
        if (!present) continue;
        CollectStaffBars(ctx, system);
        BuildSystemBars(ctx, system);
        std::int32_t mean = 0;
        const bool closing = NeedsClosingBar(ctx, system, mean);
        const std::int32_t count = SystemStaffCount(ctx, system);
        for (std::int32_t place = 0; place < count; ++place) BuildStaffMeasures(ctx, system, place, closing, mean);
        ctx.assembly.staffBars.clear();
    }
    FreeAssemblyTables(ctx);
}

void FreeAssemblyTables(RecognitionContext& ctx) {
    std::vector<std::uint8_t> taken = std::move(ctx.assembly.headTaken);
    ctx.assembly = AssemblyState{};
    ctx.assembly.headTaken = std::move(taken);
}

}  // namespace recognition
