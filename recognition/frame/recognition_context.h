// The recognition context: every module-level table, count and value of the recognition engine, plus the
// interface values the caller writes before a run.
//
// One context serves one page at a time. `reset()` puts every engine value back to its state at program
// start and keeps the interface values (source image, progress target, stop flag, pattern data). Members of
// `RecognitionState` must be default-constructible and movable; large tables are heap allocations
// (EngineTable, std::vector), never big inline arrays, since a reset builds a fresh state.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "recognition/frame/engine_table.h"
#include "recognition/page/nearest_merge.h"
#include "recognition/page/page_image.h"
#include "recognition/page/symbol_features.h"
#include "recognition/staff/staff_records.h"
// staff and bar-line stages
#include "recognition/page/components.h"
#include "recognition/staff/bar_lines.h"
#include "recognition/staff/ledger_lines.h"
#include "recognition/staff/staff_connections.h"
#include "recognition/staff/staff_lines.h"
// shape features, templates, note heads
#include "recognition/heads/note_heads.h"
#include "recognition/heads/shape_features.h"
#include "recognition/heads/templates.h"
// hairpins, beams, stems, slurs
#include "recognition/strokes/beams.h"
#include "recognition/strokes/hairpins.h"
#include "recognition/strokes/octave_lines.h"
#include "recognition/strokes/slurs.h"
#include "recognition/strokes/stems.h"
// text lines and the word recogniser
#include "recognition/text/text_lines.h"
// symbol graph and other symbols
#include "recognition/graph/other_symbols.h"
#include "recognition/graph/symbol_graph.h"
#include "recognition/graph/symbol_regions.h"
#include "recognition/graph/trial_pass.h"
// recognition output, score assembly, chord names
#include "recognition/output/output_texts.h"
#include "recognition/output/recognition_output.h"
#include "recognition/output/score_assembly.h"

namespace recognition {

// Receives the progress posts of a run (stands in for PostMessage). Called on the engine's thread; must
// not block.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void PostProgress(std::uintptr_t window, std::uint32_t message, std::uintptr_t wParam,
                              std::intptr_t lParam) = 0;
};

inline constexpr std::uint32_t kProgressMessageBatch = 1284;   // WM_USER + 260, the batch dialog
inline constexpr std::uint32_t kProgressMessageWizard = 1536;  // the wizard worker

using FailureHandler = void (*)(const char* what);

// Throws RecognitionFailure: every internal failure ends the page.
[[noreturn]] void EngineFailureHandler(const char* what);

// Engine values that ResetRecognizer clears.
struct RecognitionState {
    // Recognition switches, set by RecognizeImage before every run.
    std::int32_t ChordSymbolSwitchA = 0;
    std::int32_t ChordSymbolSwitchB = 0;
    std::int32_t HeadTemplateSet1Switch = 0;
    std::int32_t HeadTemplateSet2Switch = 0;
    std::int32_t SmallHeadSwitch = 0;
    std::int32_t BeamRunHeightSwitch = 0;

    // Failure handler slots, set by InitRecognition.
    FailureHandler AllocFailureHandler = nullptr;
    FailureHandler GrowFailureHandler = nullptr;

    // The page (PageWidth, PageHeight, PageStride, PageBits are page.width, .height, .stride, .bits()).
    PageImage page;

    // Staves in top-to-bottom order once staff detection has finished (StaffCount is its size).
    std::vector<StaffRecord> StaffTable;
    std::int32_t PageSpacing = 0;  // 22.10, the page's typical staff-line spacing
    std::int32_t PageSlope = 0;    // 1/1024 pixel of y per pixel of x

    // The nearest-pair merger while one runs (StartMergeItems .. FreeMerge); null otherwise.
    std::unique_ptr<MergeState> merge;

    // Size ranges of the symbol templates by kind, filled from the pattern data.
    std::vector<TemplateSizeEntry> TemplateSizeTable;

    // --- staff and bar-line stages (components, probes, staff lines, staves, removal, ledgers, bar lines) ---
    std::vector<VerticalRun> VerticalRuns;     // step 2: by column, then row
    std::vector<std::int32_t> RunColumnStart;  // first run of each column, plus the end
    ComponentList components;                  // steps 40 to 54, and again from step 89
    PageImage pageBackup;                      // between SavePageImage and RestorePageImage
    std::int32_t LineThickness = 0;            // 22.10, page-wide staff-line thickness (steps 5 and 8)
    std::int32_t ThicknessSpread = 0;          // 22.10, its spread
    std::array<std::int32_t, kSpacingBins> SpacingHistogram{};  // five-line patterns by spacing in pixels
    std::vector<FiveLineCandidate> FiveLineCandidates;
    std::vector<StaffPiece> StaffPieces;
    std::vector<StaffGroup> StaffGroups;       // staves joined at step 13, read by step 15
    std::int32_t StaffRightEdge = 0;           // the largest EndX
    std::vector<LedgerLine> LedgerLines;
    EndpointRegistry endpoints;
    std::vector<BarLine> BarLines;
    std::unique_ptr<RecognitionExtras> extras;  // step 22 to the free-all step
    // --- end of staff and bar-line stages ---

    // --- shape features, template tables, note heads ---
    ShapeFeatureTables shapeTables;  // step 0 to the free-all
    TemplateTables templates;        // TemplateHeader, TemplateTableA, TemplateTableB
    NoteHeadState noteHeads;         // steps 32 to 39, read by the later stages
    // --- end of shape features, template tables, note heads ---

    // --- hairpins, beams, stems, slurs (steps 53 to 73, read by the later stages) ---
    std::vector<Hairpin> hairpins;  // grows by 100
    std::vector<OctaveLine> octaveLines;
    BeamState beams;
    StemState stems;
    SlurState slurs;
    // --- end of hairpins, beams, stems, slurs ---

    TextState text;  // word recogniser (step 0 to the free-all) and text lines (step 42)

    SymbolGraphState graph;          // steps 52 to 98; the final-mode flag is cleared here
    OtherSymbolState otherSymbols;   // step 89 to the free-all
    TrialPassState trial;            // step 85 to the free-all
    SymbolRegionState regions;       // steps 83 and 89 to the free-all

    // --- recognition output (steps 98 and 99 to the reset) ---
    RecognitionOutput output;
    std::vector<KeyChangeNode> keyChanges;  // the builder may take them
    AssemblyState assembly;                 // step 98; the heads' taken marks stay
    ChordNameState chordNames;              // step 99
    // --- end of recognition output ---
};

struct RecognitionContext : RecognitionState {
    // Interface values: written by the caller, read by the engine, kept by reset().
    const SourceImage* RecognitionSourceImage = nullptr;
    std::uintptr_t ProgressWindow = 0;
    std::uint32_t ProgressMessage = 0;
    ProgressSink* progressSink = nullptr;          // not owned; null posts nothing
    std::atomic<std::int32_t> RecognitionStopFlag{0};  // written by the user-interface thread
    std::span<const std::uint8_t> PatternBuffer;   // the deciphered pattern data; not owned

    RecognitionContext() = default;
    RecognitionContext(const RecognitionContext&) = delete;
    RecognitionContext& operator=(const RecognitionContext&) = delete;

    // Every engine table freed, every engine value back to zero; the interface values stay.
    void reset() { static_cast<RecognitionState&>(*this) = RecognitionState{}; }

    bool stopRequested() const { return RecognitionStopFlag.load(std::memory_order_relaxed) != 0; }
    // Posts a progress step (the step number as second parameter).
    void postStep(std::int32_t step) {
        if (progressSink) progressSink->PostProgress(ProgressWindow, ProgressMessage, 0, step);
    }
};

// Allocates count zeroed records into an empty slot (a filled slot is an internal failure). On a failed
// allocation calls AllocFailureHandler (which ends the page once InitRecognition has run) and returns false.
template <typename T>
bool AllocEngineTable(RecognitionContext& ctx, std::size_t count, EngineTable<T>& slot) {
    EngineCheck(!slot.allocated(), "engine table allocated twice");
    auto data = EngineTable<T>::allocateZeroed(count);
    if (!data) {
        if (ctx.AllocFailureHandler) ctx.AllocFailureHandler("engine table allocation failed");
        return false;
    }
    slot.adopt(std::move(data), count);
    return true;
}

// Same as AllocEngineTable: engine tables are always zeroed.
template <typename T>
bool AllocEngineTableZeroed(RecognitionContext& ctx, std::size_t count, EngineTable<T>& slot) {
    return AllocEngineTable(ctx, count, slot);
}

// Resizes a filled slot to newCount records, keeping the first min(old, new) and zeroing the rest. Returns
// false (the old table kept) when the allocation failed.
template <typename T>
bool ResizeEngineTable(RecognitionContext& ctx, std::size_t newCount, EngineTable<T>& slot) {
    EngineCheck(slot.allocated(), "resize of a missing engine table");
    auto data = EngineTable<T>::allocateZeroed(newCount);
    if (!data) {
        if (ctx.AllocFailureHandler) ctx.AllocFailureHandler("engine table allocation failed");
        return false;
    }
    const std::size_t keep = slot.size() < newCount ? slot.size() : newCount;
    for (std::size_t i = 0; i < keep; ++i) data[i] = slot[i];
    slot.adopt(std::move(data), newCount);
    return true;
}

// Growth steps of growing tables.
inline constexpr std::size_t kGrowRecords = 1000;
inline constexpr std::size_t kGrowEndpoints = 2000;
inline constexpr std::size_t kGrowMergeItems = 5000;
inline constexpr std::size_t kGrowGridEntries = 10000;

// Appends to a growing list whose capacity grows by at least step (by half once it is large, so that long
// lists are not copied over and over); a failed growth calls GrowFailureHandler (and is an internal failure
// in any case).
template <typename T, typename U>
void AppendGrowing(RecognitionContext& ctx, std::vector<T>& list, U&& item, std::size_t step) {
    if (list.size() == list.capacity()) {
        try {
            list.reserve(list.capacity() + std::max(step, list.capacity() / 2));
        } catch (const std::bad_alloc&) {
            if (ctx.GrowFailureHandler) ctx.GrowFailureHandler("growing table allocation failed");
            InternalFailure("growing table allocation failed");
        }
    }
    list.push_back(std::forward<U>(item));
}

}  // namespace recognition
