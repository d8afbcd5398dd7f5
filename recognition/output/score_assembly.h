// Score assembly (step 98): bar lines aligned across the staves of each system, the measures of every staff,
// and in each measure the note groups (stems with their heads, flags and beams), stemless heads, rests,
// clefs, key and time signatures, written into the recognition output.
//
// Reads the staff table, note heads, stems, beams, bar lines, other symbols, the endpoint registry and the
// symbol graph. Marks the heads it takes and changes the codes of dotted rests; drops the leftover regions
// that the appended groups and rests explain.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "recognition/output/recognition_output.h"

namespace recognition {

struct RecognitionContext;

inline constexpr std::size_t kMaxBarStrokes = 4;
inline constexpr std::int32_t kMaxSystemStaves = 50;

struct BarStroke {
    std::int32_t x = 0;      // pixels, where the stroke crosses the staff's middle line
    std::int32_t thick = 0;  // 1 when at least a third of a spacing wide
};

// One bar of a staff: up to four strokes close together.
struct StaffBarEntry {
    std::int32_t strokeCount = 0;
    std::array<BarStroke, kMaxBarStrokes> strokes{};
    std::int32_t first() const { return strokes[0].x; }
    std::int32_t last() const { return strokes[static_cast<std::size_t>(strokeCount - 1)].x; }
};

// A bar found on more than half of a system's staves; strokes are relative to the staff's first x.
struct SystemBarEntry {
    SystemBar bar;
    std::int32_t strokeCount = 0;
    std::array<BarStroke, kMaxBarStrokes> strokes{};
};

// Working record of a note group: 74 words.
inline constexpr std::size_t kWorkWords = 74;
enum WorkWord : std::size_t {
    kWorkTopY = 0,     // pixels: the stem's top end
    kWorkTopX = 1,
    kWorkBottomY = 2,  // the stem's bottom end (top and bottom of a rest's box or a stemless group)
    kWorkBottomX = 3,
    kWorkStem = 4,     // -1 when none
    kWorkHeads = 5,    // numbers of up to six heads
    kWorkPayload = 11, // the note-group payload
};
using WorkRecord = std::array<std::int32_t, kWorkWords>;
// A fresh working record.
WorkRecord NewWorkRecord();
inline std::int32_t& Payload(WorkRecord& r, std::size_t word) { return r[kWorkPayload + word]; }
inline std::int32_t Payload(const WorkRecord& r, std::size_t word) { return r[kWorkPayload + word]; }

inline constexpr std::size_t kMaxMeasureHeads = 600;
inline constexpr std::size_t kMaxMeasureStems = 200;
inline constexpr std::size_t kMaxMeasureBeams = 500;
inline constexpr std::size_t kMaxWorkRecords = 100;

struct AssemblyState {
    std::vector<std::vector<StaffBarEntry>> staffBars;  // per staff of the system being built
    std::vector<SystemBarEntry> systemBars;
    std::vector<std::uint8_t> headTaken;                // per note head, stays after the step
    std::vector<std::uint8_t> stemTaken;                // per stem: it holds a head in a built measure
    // The measure being built.
    std::vector<std::int32_t> heads;
    std::vector<std::int32_t> stems;
    std::vector<std::int32_t> stemSets;
    std::vector<std::int32_t> beams;
    std::vector<WorkRecord> records;
    // Beam sets, stemless groups and rests draw their group numbers from this one counter, so that a rest
    // never shares a number with a beamed set (the measure's close would join them).
    std::int32_t groupCounter = 0;
};

// Step 98, after the page record is filled: pre-passes, then per system the bar lines and per staff the
// measures.
void AssembleScore(RecognitionContext& ctx);

// Pieces of the assembly, for the tests.
void AttachAccidentals(RecognitionContext& ctx);
// A dot linked to a head counts above or below it; one linked to a rest makes it the next dotted rest. Rests
// with two dots keep their code, and three-dot rests and symbol 106 have no dotted form: their dots count
// nothing.
void AttachDots(RecognitionContext& ctx);
void AttachHeadMarks(RecognitionContext& ctx);
// The new accidental of a head holding `held` when a symbol of accidental `added` is linked to it: sharp and
// natural give 6, flat and natural 7, two flats 5, in either order; other pairs keep what the head holds.
std::int32_t CombineAccidentals(std::int32_t held, std::int32_t added);
// Where a staff's music starts: its first head or rest, but no further than a little past the clef, key and
// time signature that open it (such symbols before the first head or rest, each starting near the one
// before, the first near the staff's start); the smallest integer when there are none. A bar stroke before
// it is no bar line unless repeat dots follow it.
std::int32_t StaffOpeningEnd(RecognitionContext& ctx, std::int32_t staff);
void CollectStaffBars(RecognitionContext& ctx, std::int32_t system);
std::int32_t ReferenceStaff(const RecognitionContext& ctx, std::int32_t system);
void BuildSystemBars(RecognitionContext& ctx, std::int32_t system);
// Kind 0..5 of one staff's bar entry.
std::int32_t ClassifyBar(RecognitionContext& ctx, std::int32_t staff, const StaffBarEntry& entry);
// Whether the system needs a closing bar; meanLength receives the mean staff length (pixels).
bool NeedsClosingBar(const RecognitionContext& ctx, std::int32_t system, std::int32_t& meanLength);
void BuildStaffMeasures(RecognitionContext& ctx, std::int32_t system, std::int32_t place, bool closing,
                        std::int32_t meanLength);
// Fills the working records of one measure (steps up to FinishGroups and the measure's symbols) and appends
// the groups to the staff's last measure.
void BuildMeasure(RecognitionContext& ctx, std::int32_t left, std::int32_t right, std::int32_t system,
                  std::int32_t place);
void FinishGroups(RecognitionContext& ctx);
// The working records as note-group items, in order; drops the regions they explain.
void AppendMeasureGroups(RecognitionContext& ctx, std::int32_t system, std::int32_t place);
// Whether a stemmed working record points up.
bool StemPointsUp(const RecognitionContext& ctx, const WorkRecord& r);

void FreeAssemblyTables(RecognitionContext& ctx);

}  // namespace recognition
