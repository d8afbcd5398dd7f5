// Runs the stages from the staves to the stem passes (steps 2 to 97, as the stage table orders them) on the
// page already in the context, whose pattern data is set: for the tests and tools that need the other symbols
// of a whole page.
#pragma once

#include "recognition/frame/recognition_context.h"
#include "recognition/graph/other_symbol_recognition.h"
#include "recognition/graph/other_symbol_relations.h"
#include "recognition/graph/stem_passes.h"
#include "recognition/graph/survival.h"
#include "recognition/graph/symbol_connection.h"
#include "recognition/graph/symbol_graph.h"
#include "recognition/graph/trial_pass.h"
#include "recognition/heads/note_heads.h"
#include "recognition/heads/shape_features.h"
#include "recognition/heads/templates.h"
#include "recognition/staff/staff_removal.h"
#include "recognition/tests/stroke_pipeline.h"
#include "recognition/text/text_lines.h"
#include "recognition/text/word_recogniser.h"

namespace recognition::testing {

// Step 0's tables: shape features, the word recogniser, both template tables and the template size table.
inline const char* InitSymbolTables(RecognitionContext& ctx) {
    if (const char* r = InitShapeFeatures(ctx)) return r;
    if (const char* r = InitTextRecogniser(ctx)) return r;
    LoadTemplateTables(ctx);
    return FillTemplateSizeTable(ctx) ? nullptr : "error";
}

// Steps 2 to 41: what the text lines of step 42 are read from (the note heads found, the components listed).
inline const char* RunThroughPageComponents(RecognitionContext& ctx) {
    if (const char* r = RunThroughBarLines(ctx)) return r;
    if (const char* r = FindNoteHeads(ctx, 0)) return r;
    ExtractPageComponents(ctx);
    return nullptr;
}

inline const char* RunThroughStemPasses(RecognitionContext& ctx) {
    if (const char* r = RunThroughPageComponents(ctx)) return r;
    if (const char* r = FindTextLines(ctx, 1, 1)) return r;
    RegisterChordCharacters(ctx);
    if (const char* r = RunStrokeStages(ctx)) return r;
    ConnectSymbols(ctx);
    RelaxSymbolGraph(ctx, 1);
    SavePageImage(ctx);
    RemoveStaffLines(ctx, 0);
    RunTrialPass(ctx);
    FindOtherSymbols(ctx);
    LinkOtherSymbols(ctx);
    ResolveConflicts(ctx, 1);
    DropUnlikelyNodes(ctx);
    RelaxSymbolGraph(ctx, 1);
    FinishStems(ctx);
    return nullptr;
}

}  // namespace recognition::testing
