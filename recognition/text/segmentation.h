// Character segmentation of a text line: the line bitmap is cut into pieces at likely character boundaries,
// the runs of 1 to 14 consecutive pieces become candidate characters (spans) with geometric costs, and the
// cheapest sequence of spans is the line's character path.
#pragma once

#include <cstdint>
#include <vector>

#include "recognition/page/page_image.h"
#include "recognition/text/recogniser_work.h"

namespace recognition {

// Every maximal vertical black run of the bitmap, by column, then row. Replaces the work's runs.
void CollectBitmapRuns(const PageImage& line, RecogniserWork& w);

// The whole segmentation: pieces, spans, the trial path (which sets the gap and cut scales) and the final
// path. False when the line has no path. A line without an inked column is an internal failure.
bool SegmentLine(RecogniserWork& w);

// The steps of SegmentLine, in order.
void MeasureColumns(RecogniserWork& w);
void SmoothColumnProfile(RecogniserWork& w);
void FindCutCandidates(RecogniserWork& w);
void AdjustCutStrengths(RecogniserWork& w);
void ChainCuts(RecogniserWork& w);
void LimitCuts(RecogniserWork& w);
void LabelPieces(RecogniserWork& w);
void AssignCutsToPieces(RecogniserWork& w);
void MergeSmallPieces(RecogniserWork& w);
void OrderPieces(RecogniserWork& w);
void MergeNarrowPieces(RecogniserWork& w);
void MeasureStrokes(RecogniserWork& w);
void BuildSpanTable(RecogniserWork& w);
// Gap and width costs of every span with the work's gap scale G and cut scale S.
void SpanCosts(RecogniserWork& w, bool trial);
// The best path over the span table (k = 1, at most kLinePathSteps spans); empty when there is none.
std::vector<std::int32_t> BestCharacterPath(const RecogniserWork& w);

// The span of pieces first..end-1 (1 to 14 pieces); an impossible span is an internal failure.
const Span& SpanOf(const RecogniserWork& w, std::int32_t first, std::int32_t end);
Span& SpanOf(RecogniserWork& w, std::int32_t first, std::int32_t end);
// Cost of a span on a path: accumulated gap cost, width cost and extra penalty.
std::int64_t SpanPathCost(const Span& s);

// Width cost of a span width in pixels, from the final or the trial table.
std::int32_t SpanWidthCost(std::int32_t width, std::int32_t characterSize, bool trial);

}  // namespace recognition
