// Development tool: shows how the word recogniser reads the text lines of one page.
//
//   omr_word PATTERN.bin IMAGE [WORD_FILTER]
//
// Prepares the page as the program does, runs the stages before step 42 and step 42 on it, then reads every
// pass-1 line again whose words contain WORD_FILTER (all lines without one) and prints its pieces, its
// character path with every span's candidates (code, distance, context penalty, bias, cost), the word
// split and each word's first decoding, word score and final text.
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "recognition/frame/recognition_context.h"
#include "recognition/frame/fixed_math.h"
#include "recognition/heads/shape_features.h"
#include "recognition/text/character_tables.h"
#include "recognition/page/components.h"
#include "recognition/tests/omr_pages.h"
#include "recognition/tests/symbol_pipeline.h"
#include "recognition/text/classification.h"
#include "recognition/text/segmentation.h"
#include "recognition/text/text_lines.h"
#include "recognition/text/word_decoding.h"
#include "recognition/text/word_recogniser.h"
#include "tools/omr/page_pipeline.h"

namespace {

using namespace recognition;
using namespace recognition::testing;

// Codes 32 to 126 print as the character itself; the rest print as a decimal number in angle
// brackets, so code 233 becomes "<233>" and control codes cannot break up a trace line.
std::string shown(std::uint8_t code) {
    if (code >= 32 && code < 127) return std::string(1, static_cast<char>(code));
    return "<" + std::to_string(code) + ">";
}

// A null result prints a note, while a result with no candidates prints nothing, so the trace
// tells a span that was not classified from one for which nothing was found.
void printCandidates(const CandidateResult* r) {
    if (r == nullptr) {
        std::printf(" (not classified)");
        return;
    }
    for (std::int32_t c = 0; c < r->count; ++c) {
        const Candidate& k = r->candidates[static_cast<std::size_t>(c)];
        // The total after "=" comes from CandidateCostOf instead of being added up here, so the
        // trace stays in step with the costing function when its formula changes.
        std::printf("  %s d%d c%d b%d =%d", shown(k.code).c_str(), k.distance, k.context, k.bias, CandidateCostOf(k));
    }
}

// With OMR_WORD_ALL set: the nearest templates of every code over the whole table (no group gating), as
// distance - bias, for the span's bitmap.
void printNearestCodes(const TextReader& reader, const Span& span) {
    std::vector<std::uint8_t> bitmap;
    // A span for which no bitmap can be drawn gets no "nearest" line; the printed candidates of
    // the span still stand.
    if (!DrawSpanBitmap(reader.work, span, bitmap)) return;
    std::array<std::uint8_t, kCharacterVectorBytes> vector{};
    std::array<std::uint8_t, kShapeSecondBytes> second{};
    std::array<std::uint8_t, kShapeThirdBytes> third{};
    CharacterVectors(reader.shape, bitmap.data(), span.right - span.left, span.bottom - span.top, vector.data(), second.data(), third.data());
    std::array<std::int32_t, 256> best;
    // The value 1 << 30 marks a code without a template in the table, and the loop that builds the
    // order drops such codes by the same value.
    best.fill(1 << 30);
    std::array<std::int32_t, 256> bestDistance{};
    for (const CharacterTemplate& t : reader.tables.templates) {
        const std::int32_t d = ShapeDistance(reader.shape.cost.data(), kCharacterVectorBytes, vector.data(), t.feature.data());
        const auto code = static_cast<std::size_t>(t.code & 255);
        // Templates compete on distance minus bias, and the raw distance of the winner is kept for
        // display. Distance 900 with bias 100 scores 800 and beats distance 850 with bias 0, and
        // then prints as 800(900).
        if (d - t.bias < best[code]) {
            best[code] = d - t.bias;
            bestDistance[code] = d;
        }
    }
    std::vector<std::pair<std::int32_t, std::int32_t>> order;
    for (std::int32_t c = 0; c < 256; ++c)
        if (best[static_cast<std::size_t>(c)] < (1 << 30)) order.push_back({best[static_cast<std::size_t>(c)], c});
    // Pairs sort by score first and by code second, so codes with equal scores come out in a fixed
    // order.
    std::sort(order.begin(), order.end());
    std::printf("      nearest:");
    for (std::size_t i = 0; i < order.size() && i < 12; ++i)
        std::printf(" %s %d(%d)", shown(static_cast<std::uint8_t>(order[i].second)).c_str(), order[i].first,
                    bestDistance[static_cast<std::size_t>(order[i].second)]);
    std::printf("\n");
}

// The five context measures of a candidate: measured, expected mean and spread, confidence.
void printContext(const TextReader& reader, const CandidateResult& r) {
    const RecogniserWork& w = reader.work;
    // The line records are looked up just when the measures are marked as lined; without that
    // there is nothing to compare a candidate with.
    if (!w.measures.lined) return;
    // The record is taken at the horizontal middle of the box, so on a line whose reference lines
    // shift, the candidate is judged by the values at its own place.
    const LineRecord& rec = LineRecordAt(w, (r.left + r.right) / 2);
    const std::int32_t h = r.bottom - r.top;
    // Box height against the bottom's distance from the first line, against the top's distance
    // from the second and third, against the line's size value, and last box width against its
    // width value. The order must match that of contextMean, contextSpread and q, which the print
    // loop reads with the same index.
    const std::int32_t measured[5] = {FixedAngle(h, r.bottom - rec.line[0]), FixedAngle(h, r.top - rec.line[1]), FixedAngle(h, r.top - rec.line[2]),
                                      FixedAngle(h, w.measures.sizeValue), FixedAngle(r.right - r.left, w.measures.widthValue)};
    const std::int32_t q[5] = {rec.confidence[0], rec.confidence[1], rec.confidence[2], w.measures.sizeConfidence, w.measures.widthConfidence};
    for (std::int32_t c = 0; c < r.count && c < 4; ++c) {
        const std::uint8_t code = r.candidates[static_cast<std::size_t>(c)].code;
        const CharacterStats& s = reader.tables.stats[reader.tables.statsIndex[code]];
        std::printf("      context %s:", shown(code).c_str());
        for (int k = 0; k < 5; ++k) std::printf(" [%d vs %d~%d q%d]", measured[k], s.contextMean[static_cast<std::size_t>(k)], s.contextSpread[static_cast<std::size_t>(k)], q[k]);
        std::printf("\n");
    }
}

// Reads the line once with ReadWordLine and then prints the state found in reader.work: pieces,
// path, word boundaries and final words. Left and top serve the heading alone, because the image
// has coordinates of its own that start at its corner.
void traceLine(TextReader& reader, const PageImage& image, std::int32_t left, std::int32_t top) {
    // Has to come before the prints below, since the pieces, path and words they show are taken
    // from the work state after this call.
    const WordLine line = ReadWordLine(reader, image, 1);
    const RecogniserWork& w = reader.work;
    std::printf("line at (%d, %d) %dx%d: c %d, T %d, pieces %zu, size %d width %d, G %d S %d, G' %d S' %d, p %d\n", left, top, image.width,
                image.height, w.characterSize, w.cutThreshold, w.pieces.size(), w.measures.sizeValue, w.measures.widthValue, w.gapScale,
                w.cutScale, w.decodeGapScale, w.decodeCutScale, w.hardPenalty);
    if (!w.measures.records.empty()) {
        const LineRecord& r = w.measures.records.front();
        std::printf("  lines at first character: %d %d %d (q %d %d %d), size q %d, width q %d\n", r.line[0], r.line[1], r.line[2], r.confidence[0],
                    r.confidence[1], r.confidence[2], w.measures.sizeConfidence, w.measures.widthConfidence);
    }
    for (std::size_t i = 0; i < w.pieces.size(); ++i) {
        const Piece& p = w.pieces[i];
        std::printf("  piece %2zu x %d..%d y %d..%d cross %d gap %d links", i, p.left, p.right, p.top, p.bottom, p.crossingWeight,
                    p.gapMeasure);
        for (std::int32_t l = 0; l < p.linkCount; ++l)
            std::printf(" %d:%d", p.links[static_cast<std::size_t>(l)].piece, p.links[static_cast<std::size_t>(l)].weight);
        std::printf("\n");
    }
    // Neighbouring path entries bound one span of pieces, so a path 0, 2, 3 gives the spans 0..2
    // and 2..3. The test with i + 1 also copes with an empty path, where size() - 1 would wrap
    // round.
    for (std::size_t i = 0; i + 1 < w.path.size(); ++i) {
        const Span& s = SpanOf(w, w.path[i], w.path[i + 1]);
        std::printf("  span %d..%d box x %d..%d y %d..%d gap %lld width %lld:", w.path[i], w.path[i + 1], s.left, s.right, s.top, s.bottom,
                    static_cast<long long>(s.gapCost), static_cast<long long>(s.widthCost));
        printCandidates(FindCandidateResult(w, w.path[i], w.path[i + 1]));
        std::printf("\n");
        if (std::getenv("OMR_WORD_ALL")) printNearestCodes(reader, s);
    }
    for (std::size_t k = 0; k + 1 < w.wordBoundaries.size(); ++k) {
        // Word boundaries are positions in the path, not piece numbers, and neighbouring words
        // share the boundary between them; the + 1 takes in the closing one. With path 0, 2, 3, 5
        // and word boundaries 0, 2, 3 the words get 0, 2, 3 and 3, 5.
        const std::vector<std::int32_t> b(w.path.begin() + w.wordBoundaries[k], w.path.begin() + w.wordBoundaries[k + 1] + 1);
        // Decodes the word again along the unchanged path, so that the first reading can be
        // printed beside the final one, which may have other piece boundaries.
        const DecodedWord first = DecodeString(reader, b, kLineBeam, 1);
        const DecodedWord& final = w.words[k];
        std::printf("  word %zu: first \"%s\" score %d lang %lld vis %lld -> \"%s\" score %d lang %lld vis %lld pieces", k, first.text.c_str(),
                    first.score, static_cast<long long>(first.languageCost), static_cast<long long>(first.visualCost), final.text.c_str(),
                    final.score, static_cast<long long>(final.languageCost), static_cast<long long>(final.visualCost));
        for (std::int32_t x : final.boundaries) std::printf(" %d", x);
        std::printf("\n");
        // If the final boundaries equal those of the path, the candidates of these spans have been
        // printed above already.
        if (final.boundaries != b)
            for (std::size_t i = 0; i + 1 < final.boundaries.size(); ++i) {
                std::printf("    span %d..%d:", final.boundaries[i], final.boundaries[i + 1]);
                printCandidates(FindCandidateResult(w, final.boundaries[i], final.boundaries[i + 1]));
                std::printf("\n");
                if (std::getenv("OMR_WORD_ALL")) printNearestCodes(reader, SpanOf(w, final.boundaries[i], final.boundaries[i + 1]));
            }
    }
    // OMR_WORD_SPANS="a-b,c-d": the candidates of further spans of pieces.
    if (const char* spans = std::getenv("OMR_WORD_SPANS")) {
        for (const char* p = spans; *p;) {
            char* end = nullptr;
            const long a = std::strtol(p, &end, 10);
            // An item that does not start with a number and a dash ends the parsing; the spans
            // before it have been printed by then.
            if (end == p || *end != '-') break;
            const long b = std::strtol(end + 1, &end, 10);
            // Checked before the classification because the numbers come from the user: the start
            // must not be negative, the end must lie after it and may equal the piece count, and
            // the length is capped at kMaxSpanPieces. A span outside these limits is passed over
            // and parsing goes on.
            if (a >= 0 && b > a && b - a <= kMaxSpanPieces && b <= static_cast<long>(w.pieces.size())) {
                // The span may lie off the path and so have no result yet. Classifying it first
                // provides the one that printContext dereferences below.
                ClassifySpan(reader, static_cast<std::int32_t>(a), static_cast<std::int32_t>(b));
                std::printf("  extra span %ld..%ld:", a, b);
                printCandidates(FindCandidateResult(w, static_cast<std::int32_t>(a), static_cast<std::int32_t>(b)));
                std::printf("\n");
                printContext(reader, *FindCandidateResult(w, static_cast<std::int32_t>(a), static_cast<std::int32_t>(b)));
                std::vector<std::uint8_t> bitmap;
                const Span& sp = SpanOf(w, static_cast<std::int32_t>(a), static_cast<std::int32_t>(b));
                // The bitmap holds one byte per pixel, row by row, with the width of the span's
                // box as its stride.
                if (std::getenv("OMR_WORD_BITMAP") && DrawSpanBitmap(w, sp, bitmap))
                    for (std::int32_t y = 0; y < sp.bottom - sp.top; ++y) {
                        std::printf("      ");
                        for (std::int32_t x = 0; x < sp.right - sp.left; ++x)
                            std::printf("%c", bitmap[static_cast<std::size_t>(y * (sp.right - sp.left) + x)] ? '#' : '.');
                        std::printf("\n");
                    }
                if (std::getenv("OMR_WORD_ALL")) printNearestCodes(reader, SpanOf(w, static_cast<std::int32_t>(a), static_cast<std::int32_t>(b)));
            }
            // In "0-2,3-5" the first item ends at the comma, so p moves on to "3-5"; the second
            // ends at the terminator, which stops the loop.
            p = *end == ',' ? end + 1 : end;
        }
    }
    std::printf("  read:");
    for (const WordResult& r : line.words) std::printf(" [%s]", r.text.c_str());
    std::printf("\n\n");
}

}  // namespace

// Returns 2 for missing arguments, 1 when the page cannot be loaded, the tables or earlier steps
// fail or the engine throws, and 0 otherwise, even if no line matched the filter.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: omr_word PATTERN.bin IMAGE [WORD_FILTER]\n");
        return 2;
    }
    // Qt chooses its platform plugin while the application object is constructed, so this has to
    // be set before it; offscreen lets the tool run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> pattern((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string filter = argc > 3 ? argv[3] : "";
    RecognitionContext ctx;
    ctx.PatternBuffer = pattern;
    ctx.AllocFailureHandler = EngineFailureHandler;
    ctx.GrowFailureHandler = EngineFailureHandler;
    std::unique_ptr<partivona::PreparedImage> prepared;
    if (!partivona::tools::LoadPreparedPage(argv[2], ctx, prepared)) return 1;
    try {
        // The symbol tables must be ready before the page steps run, and both calls report success
        // with a null pointer.
        if (InitSymbolTables(ctx) != nullptr || RunThroughPageComponents(ctx) != nullptr) return 1;
        FindTextLines(ctx, 1, 1);
        const TextLineList& list = ctx.text.lists[static_cast<std::size_t>(TextList::Clusters)];
        for (std::size_t j = 0; j < list.lines.size(); ++j) {
            // One word containing the filter selects the whole line. The match is case-sensitive,
            // and a line without words is skipped as soon as a filter is given.
            bool wanted = filter.empty();
            for (const TextWord& word : list.lines[j].words) wanted = wanted || word.text.find(filter) != std::string::npos;
            if (!wanted) continue;
            // The members in the deskewed frame, as the text stage renders them.
            auto deskew = [&](std::int32_t x) {
                // The slope counts 1/1024 pixels per column, and 512 rounds before the shift. For
                // a positive slope the page width is added in, which keeps the offset from going
                // negative: slope 8 on a page 2048 wide moves column 0 down by 16 and column 1024
                // by 8.
                const std::int64_t s = ctx.PageSlope;
                return static_cast<std::int32_t>(((s > 0 ? s * ctx.page.width : 0) - s * x + 512) >> 10);
            };
            std::int32_t left = 1 << 30, top = 1 << 30, right = 0, bottom = 0;
            for (std::int32_t m : list.members[j]) {
                const PageComponent& c = ctx.components.items[static_cast<std::size_t>(m)];
                left = std::min(left, c.left);
                // A component moves as a whole by the offset at its left edge. The drawing loop
                // below must use the same offset, or pixels would fall outside the box measured
                // here.
                top = std::min(top, c.top + deskew(c.left));
                right = std::max(right, c.left + c.width);
                bottom = std::max(bottom, c.top + deskew(c.left) + c.height);
            }
            PageImage image;
            if (!AllocBitImage(ctx, image, right - left, bottom - top)) continue;
            for (std::int32_t m : list.members[j]) {
                const PageComponent& c = ctx.components.items[static_cast<std::size_t>(m)];
                for (std::int32_t r = 0; r < c.height; ++r)
                    for (std::int32_t col = 0; col < c.width; ++col)
                        if (c.ink(r, col)) image.setBlack(c.left - left + col, c.top + deskew(c.left) - top + r);
            }
            TextReader reader{ctx.text.tables, ctx.shapeTables, ctx.text.work, &ctx.text.memo};
            traceLine(reader, image, left, top);
            // Done after traceLine has finished, as its trace reads from this work state through
            // references; the next line then starts afresh.
            FreeRecogniserWork(ctx);
        }
    } catch (const RecognitionFailure& e) {
        std::printf("internal failure: %s\n", e.what());
        return 1;
    }
    return 0;
}
