// The word recogniser on small bitmaps and hand-made tables: segmentation, the result cache, the quote
// penalty, the decoding of hard words, the step-0 checks of the character tables and the result records.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "recognition/frame/recognition_context.h"
#include "recognition/frame/recognition_engine.h"
#include "recognition/tests/character_fixture.h"
#include "recognition/text/classification.h"
#include "recognition/text/segmentation.h"
#include "recognition/text/word_decoding.h"
#include "recognition/text/word_recogniser.h"

namespace recognition::testing {
namespace {

// The table must be adopted before InitBitImage gets the image, and its size is the header plus
// one stride of words for each row. The words start at zero, so the bitmap has no ink until a test
// draws some.
PageImage bitmapOf(std::int32_t width, std::int32_t height) {
    PageImage image;
    const std::size_t words = kBitImageHeaderWords + static_cast<std::size_t>(BitImageStride(width)) * static_cast<std::size_t>(height);
    image.table.adopt(EngineTable<std::uint32_t>::allocateZeroed(words), words);
    InitBitImage(image, width, height);
    return image;
}

// x1 and y1 are exclusive: fillRect(image, 20, 5, 24, 35) blackens columns 20 to 23 and rows 5 to
// 34, a block 4 wide and 30 high. An empty or reversed range draws nothing. Coordinates are not
// checked against the bitmap here, so a caller must stay inside it.
void fillRect(PageImage& image, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    for (std::int32_t y = y0; y < y1; ++y)
        for (std::int32_t x = x0; x < x1; ++x) image.setBlack(x, y);
}

// Feature tables for the tests: a direction table that gives every gradient to its axis bin, costs equal to
// the difference (capped at 255) in every weight class.
ShapeFeatureTables testShapeTables() {
    ShapeFeatureTables t;
    BuildCompressionTable(t.compression);
    t.direction.adopt(EngineTable<std::uint8_t>::allocateZeroed(kDirectionTableBytes), kDirectionTableBytes);
    // The sum reaches 510 at a = b = 255, so it is capped before the cast; without the cap a sum
    // of 300 would wrap to 44.
    for (std::int32_t a = 0; a < 256; ++a)
        for (std::int32_t b = 0; b < 256; ++b) t.direction[DirectionEntry(a, b)] = static_cast<std::uint8_t>(std::min(255, a + b));
    t.cost.adopt(EngineTable<std::uint8_t>::allocateZeroed(kCostTableBytes), kCostTableBytes);
    // Each weight class gets the same row, so a test can work out a distance by hand as the plain
    // sum of differences, whatever classes the templates carry.
    for (std::size_t k = 0; k < kCostClasses; ++k)
        for (std::size_t d = 0; d < 256; ++d) t.cost[k * 256 + d] = static_cast<std::uint8_t>(d);
    return t;
}

// The shape is a filled disc of radius 18 about (30, 25), covering columns 12 to 48. The path
// lists piece boundaries and not pieces, so a single piece gives the two entries 0 and 1.
TEST(Segmentation, OneGlyphWithoutANeckIsOnePiece) {
    PageImage line = bitmapOf(60, 50);
    for (std::int32_t y = 5; y < 45; ++y)
        for (std::int32_t x = 10; x < 50; ++x)
            if ((x - 30) * (x - 30) + (y - 25) * (y - 25) <= 18 * 18) line.setBlack(x, y);
    RecogniserWork w;
    CollectBitmapRuns(line, w);
    ASSERT_TRUE(SegmentLine(w));
    EXPECT_EQ(w.pieces.size(), 1u);
    EXPECT_EQ(w.path, (std::vector<std::int32_t>{0, 1}));
}

TEST(Segmentation, AOnePixelBridgeIsCut) {
    // Two blocks joined at their foot by a bridge one pixel high (its overlap is below the threshold).
    PageImage line = bitmapOf(70, 50);
    fillRect(line, 10, 10, 30, 40);
    fillRect(line, 36, 10, 56, 40);
    fillRect(line, 30, 39, 36, 40);
    // This work object goes through the stages one by one, in order, and stops at the cut
    // candidates, so that they are checked apart from the complete segmentation, which runs on a
    // work object of its own below.
    RecogniserWork w;
    CollectBitmapRuns(line, w);
    MeasureColumns(w);
    SmoothColumnProfile(w);
    FindCutCandidates(w);
    ASSERT_GE(w.cutThreshold, 1);
    // The bridge fills row 39 in columns 30 to 35. Column 36, the first of the right block, is
    // accepted too, so a cut reported at either end of the bridge counts; the top of 39 ties the
    // cut to the bridge and not to the blocks, which start at row 10.
    const bool atBridge = std::any_of(w.cuts.begin(), w.cuts.end(), [](const CutCandidate& c) { return c.x >= 30 && c.x <= 36 && c.top == 39; });
    EXPECT_TRUE(atBridge);
    RecogniserWork full;
    CollectBitmapRuns(line, full);
    ASSERT_TRUE(SegmentLine(full));
    EXPECT_GE(full.pieces.size(), 2u) << "the blocks are separate pieces, linked through the cut";
}

TEST(Segmentation, LabelsAFloodOfManyRunsAsOnePiece) {
    // Five bars of 600 columns joined by a spine: 3000 runs in one piece, more than the fixed queue held.
    PageImage line = bitmapOf(620, 40);
    fillRect(line, 5, 5, 7, 31);
    // The bars start at rows 5, 11, 17, 23 and 29 and are two rows high, so four white rows part
    // them and only the spine in columns 5 and 6 joins them.
    for (std::int32_t bar = 0; bar < 5; ++bar) fillRect(line, 7, 5 + 6 * bar, 607, 7 + 6 * bar);
    RecogniserWork w;
    CollectBitmapRuns(line, w);
    // This guards the test's own premise: with fewer runs, a single piece would say nothing about
    // a large flood.
    ASSERT_GT(w.runs.size(), 2900u);
    LabelPieces(w);
    EXPECT_EQ(w.pieces.size(), 1u);
    // One piece in the list is not enough: a run that the flood missed would show up here with a
    // label other than 0.
    EXPECT_TRUE(std::all_of(w.runs.begin(), w.runs.end(), [](const TextRun& r) { return r.label == 0; }));
}

TEST(Segmentation, DetachedSideMarks) {
    // A stem 4 x 30 at x 20..24, y 5..35, and one more block; the span of both pieces.
    struct Case {
        const char* what;
        std::int32_t x0, y0, x1, y1;
        bool sideMark;
    };
    // Each false case breaks one condition. The dot shares the stem's columns, so it is not beside
    // it. The comma starts at row 30, near the foot. The tall mark reaches row 25, which is 5 +
    // 2/3 of 30, where the apostrophes end at row 14.
    for (const Case c : {Case{"apostrophe left of the stem", 12, 5, 15, 14, true},
                         Case{"apostrophe right of the stem", 29, 5, 32, 14, true},
                         Case{"dot over the stem", 20, 0, 24, 3, false},
                         Case{"comma at the foot", 29, 30, 32, 38, false},
                         Case{"mark as tall as the stem's upper two thirds", 12, 5, 15, 25, false}}) {
        PageImage line = bitmapOf(60, 45);
        fillRect(line, 20, 5, 24, 35);
        fillRect(line, c.x0, c.y0, c.x1, c.y1);
        RecogniserWork w;
        CollectBitmapRuns(line, w);
        ASSERT_TRUE(SegmentLine(w)) << c.what;
        // The mark has to be a piece of its own, since the span from 0 to 2 asked about next needs
        // two pieces.
        ASSERT_EQ(w.pieces.size(), 2u) << c.what;
        EXPECT_EQ(HasDetachedSideMark(w, 0, 2), c.sideMark) << c.what;
        // A span over a single piece has nothing detached in it, so the answer is false even in
        // the cases where the full span has a side mark.
        EXPECT_FALSE(HasDetachedSideMark(w, 0, 1)) << c.what;
    }
}

// Fixture with tables for five characters and an empty work area. Tests change work_ directly and
// then call through reader_, which works on that same object; a result classified through reader_
// shows up in work_.results.
class SmallTables : public ::testing::Test {
protected:
    void SetUp() override {
        CharacterTableSet set = SmallCharacterTables({'\'', 'x', 'r', 'n', 'm'});
        InstallCharacterTables(std::move(set), tables_);
    }
    TextRecogniserTables tables_;
    ShapeFeatureTables shape_ = testShapeTables();
    RecogniserWork work_;
    // Declared last because its initialiser names the three members above, and members are
    // initialised in the order of their declaration.
    TextReader reader_{tables_, shape_, work_};
};

// The k best paths as a plain search gives them: every offer into a position, stably sorted by cost, the
// first k kept.
std::vector<BestPath> referenceBestPaths(std::int32_t n, std::int32_t maxSpan, std::int32_t k, std::int32_t maxSteps,
                                         const std::vector<std::vector<std::int64_t>>& cost) {
    // A kept path is stored as a link to the entry it extends: the position it came from and the
    // index in that position's kept list. The value -1 marks the start, which has no predecessor.
    struct Entry {
        std::int64_t cost;
        std::int32_t steps, previousPosition, previousEntry;
    };
    std::vector<std::vector<Entry>> kept(static_cast<std::size_t>(n) + 1);
    kept[0].push_back(Entry{0, 0, -1, -1});
    for (std::int32_t j = 1; j <= n; ++j) {
        std::vector<Entry> offers;
        // Lengths are offered from 1 upwards, so among offers of equal cost the shorter last span
        // comes first and the stable sort leaves it there. Changing this loop's direction would
        // change which path wins a tie.
        for (std::int32_t length = 1; length <= maxSpan && length <= j; ++length) {
            const std::int32_t a = j - length;
            const std::int64_t c = cost[static_cast<std::size_t>(a)][static_cast<std::size_t>(j)];
            if (c >= kUnreachableCost) continue;
            for (std::size_t e = 0; e < kept[static_cast<std::size_t>(a)].size(); ++e) {
                const Entry& from = kept[static_cast<std::size_t>(a)][e];
                // A path already at maxSteps cannot be extended, and a sum that reaches
                // kUnreachableCost is dropped just like an unreachable span.
                if (from.steps >= maxSteps || from.cost + c >= kUnreachableCost) continue;
                offers.push_back(Entry{from.cost + c, from.steps + 1, a, static_cast<std::int32_t>(e)});
            }
        }
        // An unstable sort would leave the order of equal costs open, and the comparison of
        // boundaries in the test depends on it.
        std::stable_sort(offers.begin(), offers.end(), [](const Entry& x, const Entry& y) { return x.cost < y.cost; });
        if (offers.size() > static_cast<std::size_t>(k)) offers.resize(static_cast<std::size_t>(k));
        // The list for j is final from here on. Later positions store indices into it, so it must
        // not be sorted or cut again.
        kept[static_cast<std::size_t>(j)] = offers;
    }
    std::vector<BestPath> paths;
    for (std::size_t e = 0; e < kept[static_cast<std::size_t>(n)].size(); ++e) {
        BestPath path;
        path.cost = kept[static_cast<std::size_t>(n)][e].cost;
        // Walks the links back from the end; inserting at the front gives ascending boundaries.
        // The start entry contributes 0 and its previousPosition of -1 ends the loop, so its
        // previousEntry is not used as an index.
        for (std::int32_t position = n, entry = static_cast<std::int32_t>(e); position >= 0;) {
            path.boundaries.insert(path.boundaries.begin(), position);
            const Entry& at = kept[static_cast<std::size_t>(position)][static_cast<std::size_t>(entry)];
            position = at.previousPosition;
            entry = at.previousEntry;
        }
        paths.push_back(path);
    }
    return paths;
}

TEST(BestPaths, EqualTheStableSortOfAllOffers) {
    struct Case {
        std::int32_t n, maxSpan, k, maxSteps;
        std::int64_t costRange;  // costs 0..range-1: small ranges give many ties
        std::int32_t unreachablePercent;
    };
    // The rows reach different limits: a span limit longer than the line (n 1, span 14), a single
    // kept path (k 1), and a step limit that rules out any path. In the last row four steps of at
    // most two positions reach 8, short of 9, so both searches must return nothing.
    const Case cases[] = {
        {1, 14, 10, 31, 5, 0},    {12, 3, 1, 100, 4, 10},  {20, 14, 10, 31, 3, 0},   {30, 14, 80, 31, 6, 20},
        {40, 14, 80, 31, 1000, 5}, {25, 5, 400, 8, 2, 0},   {18, 14, 7, 3, 10, 30},   {9, 2, 3, 4, 1, 50},
    };
    // A fixed seed makes each run draw the same costs, so a failure can be repeated. The unsigned
    // arithmetic wraps by definition, and the shift drops the low eight bits, which are the least
    // random in a generator of this kind.
    std::uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xffffff;
    };
    for (const Case& c : cases)
        for (std::int32_t round = 0; round < 20; ++round) {
            SCOPED_TRACE(::testing::Message() << "n " << c.n << " k " << c.k << " round " << round);
            std::vector<std::vector<std::int64_t>> cost(static_cast<std::size_t>(c.n) + 1, std::vector<std::int64_t>(static_cast<std::size_t>(c.n) + 1));
            // The first draw decides whether the span is reachable, and a cost is drawn only if it
            // is. With a percentage of 0 no span is made unreachable here.
            for (auto& row : cost)
                for (std::int64_t& v : row)
                    v = static_cast<std::int32_t>(next() % 100) < c.unreachablePercent ? kUnreachableCost : static_cast<std::int64_t>(next() % c.costRange);
            cost[0][static_cast<std::size_t>(c.n)] = kUnreachableCost - 1;  // a path whose sum reaches the limit
            const auto expected = referenceBestPaths(c.n, c.maxSpan, c.k, c.maxSteps, cost);
            const auto found = FindBestPaths(c.n, c.maxSpan, c.k, c.maxSteps, [&](std::int32_t a, std::int32_t b) {
                return cost[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)];
            });
            // A fatal check, because the loop below indexes both lists by the size of one.
            ASSERT_EQ(found.size(), expected.size());
            for (std::size_t i = 0; i < found.size(); ++i) {
                EXPECT_EQ(found[i].cost, expected[i].cost);
                // Equal costs alone would hide two tied paths in swapped order; the boundaries
                // reveal it.
                EXPECT_EQ(found[i].boundaries, expected[i].boundaries);
            }
        }
}

TEST(BestPaths, TiesGoToTheShorterLastSpanAndNoPathIsEmpty) {
    // 0..2 in one span or in two, all costing 2 in total: the two-span path (last span shorter) first.
    const auto paths = FindBestPaths(2, 2, 5, 10, [](std::int32_t a, std::int32_t b) { return std::int64_t{b - a == 2 ? 2 : 1}; });
    // Five paths were asked for but only two exist, so the list may be shorter than k.
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0].boundaries, (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(paths[1].boundaries, (std::vector<std::int32_t>{0, 2}));
    // Three positions with spans of at most two need two steps, and only one is allowed.
    EXPECT_TRUE(FindBestPaths(3, 2, 5, 1, [](std::int32_t, std::int32_t) { return std::int64_t{1}; }).empty());
    EXPECT_TRUE(FindBestPaths(2, 1, 5, 10, [](std::int32_t, std::int32_t) { return kUnreachableCost; }).empty());
}

TEST_F(SmallTables, ASpanIsClassifiedOncePerLine) {
    PageImage line = bitmapOf(80, 40);
    fillRect(line, 10, 10, 25, 30);
    fillRect(line, 45, 10, 60, 30);
    CollectBitmapRuns(line, work_);
    ASSERT_TRUE(SegmentLine(work_));
    ASSERT_EQ(work_.pieces.size(), 2u);
    // ClassifySpan returns 1 when it had to classify the span and 0 when the stored result served,
    // which is how the test sees the cache at work.
    EXPECT_EQ(ClassifySpan(reader_, 0, 1), 1);
    EXPECT_EQ(ClassifySpan(reader_, 0, 1), 0);
    EXPECT_EQ(ClassifySpan(reader_, 1, 2), 1);
    EXPECT_EQ(work_.results.size(), 2u);
    ASSERT_NE(FindCandidateResult(work_, 0, 1), nullptr);
    EXPECT_EQ(FindCandidateResult(work_, 0, 1)->left, 10);
    // A lookup does not classify: the span over both pieces was not asked for, so there is no
    // result for it.
    EXPECT_EQ(FindCandidateResult(work_, 0, 2), nullptr);
}

TEST_F(SmallTables, AQuoteMustBeFourHundredBetter) {
    // All vectors 0; the quote's template matches exactly, the x template is off by v in every value.
    const std::array<std::uint8_t, kCharacterVectorBytes> vector{};
    const std::array<std::uint8_t, kShapeSecondBytes> second{};
    const std::array<std::uint8_t, kShapeThirdBytes> third{};
    struct Case {
        std::uint8_t offset;  // distance of x: 96 * offset
        std::uint8_t winner;
    };
    for (const Case c : {Case{4, 'x'}, Case{5, '\''}}) {  // 384 < 400 < 480
        // Built anew for each case, since installing moves the set away. The order of the codes
        // matters: templates[1] below is the x because it is listed second.
        CharacterTableSet set = SmallCharacterTables({'\'', 'x', 'r', 'n', 'm'});
        CharacterTemplate& x = set.templates[1];
        // Features are pairs of value and weight class, so the step of 2 touches the values alone.
        // The 96 values at offset 4 give 96 * 4 = 384, and at offset 5 they give 480.
        for (std::size_t k = 0; k < x.feature.size(); k += 2) x.feature[k] = c.offset;
        // The remaining templates are moved 200 away in each value, 96 * 200 = 19200 in total, so
        // the contest is between the quote and the x.
        for (std::size_t i = 2; i < set.templates.size(); ++i)
            for (std::size_t k = 0; k < set.templates[i].feature.size(); k += 2) set.templates[i].feature[k] = 200;
        TextRecogniserTables tables;
        InstallCharacterTables(std::move(set), tables);
        CandidateResult r;
        ClassifyVectors(tables, shape_, vector.data(), second.data(), third.data(), r);
        ASSERT_GE(r.count, 1);
        // The quote's distance is 0 in both cases. At 384 the x still wins, because the quote's
        // lead is under 400; at 480 the lead is large enough and the quote stands.
        EXPECT_EQ(r.candidates[0].code, c.winner) << "offset " << int(c.offset);
    }
}

// A word of two pieces whose results are cached by hand: "r" and "n" apart, "m" over both.
class HandMadeWord : public SmallTables {
protected:
    // The base SetUp has to be called explicitly, as this override replaces it and the tables
    // would otherwise stay empty. The span table is built only after the pieces are in place, and
    // cache() needs it to look up a span's box.
    void SetUp() override {
        SmallTables::SetUp();
        for (std::int32_t i = 0; i < 2; ++i) {
            Piece p;
            p.label = i;
            p.left = 10 * i;
            p.right = 10 * i + 10;
            p.top = 0;
            p.bottom = 20;
            work_.pieces.push_back(p);
        }
        work_.characterSize = 20;
        BuildSpanTable(work_);
        SpanCosts(work_, false);
        // The path keeps the boundary between the pieces, so decoding along it reads two
        // characters; the m over both pieces is open only to a search that may leave the path.
        work_.path = {0, 1, 2};
        work_.measures.widthValue = 20;
        work_.measures.sizeValue = 20;
        work_.measures.records = {LineRecord{5, {20, 10, 0}, {0, 0, 0}}, LineRecord{15, {20, 10, 0}, {0, 0, 0}}};
    }
    // Stores a result as if the span had been classified, with its box taken from the span table.
    // Candidates keep the order given. An empty list is still a stored result, with a count of 0,
    // which differs from having no result at all.
    void cache(std::int32_t first, std::int32_t end, std::vector<Candidate> candidates) {
        CandidateResult r;
        r.first = first;
        r.end = end;
        r.key = first * kResultKeyFactor + end;
        const Span& s = SpanOf(work_, first, end);
        r.top = s.top;
        r.bottom = s.bottom;
        r.left = s.left;
        r.right = s.right;
        for (const Candidate& c : candidates) r.candidates[static_cast<std::size_t>(r.count++)] = c;
        StoreCandidateResult(work_, r);
    }
};

TEST_F(HandMadeWord, BadlyScoringWordsAreSearchedAgain) {
    cache(0, 1, {Candidate{2000, 0, 0, 'r', 1}});
    cache(1, 2, {Candidate{2000, 0, 0, 'n', 1}});
    cache(0, 2, {Candidate{300, 0, 0, 'm', 1}});
    // The m at distance 300 is far better than r and n at 2000 each, yet the reading is "rn",
    // because this decoding keeps to the boundaries of the path it is given.
    DecodedWord word = DecodeString(reader_, work_.path, kLineBeam, 1);
    EXPECT_EQ(word.text, "rn");
    EXPECT_GT(word.score, kHardWordScore);
    EXPECT_EQ(ConfusableSpans(word), (std::vector<std::pair<std::int32_t, std::int32_t>>{{0, 1}, {1, 2}}));
    // The hard search may merge pieces, so it takes the m over both and drops the boundary at 1.
    // It rewrites the word in place.
    DecodeWordHard(reader_, word, HardWordPenalty(work_), 1);
    EXPECT_EQ(word.text, "m");
    EXPECT_EQ(word.boundaries, (std::vector<std::int32_t>{0, 2}));
}

// The word's first decoding stays beside the hard search's reading when that reads it otherwise (chord names
// fall back to it), and only then.
TEST_F(HandMadeWord, AWordTheHardSearchRereadsKeepsItsFirstDecoding) {
    struct Case {
        std::int32_t whole;  // distance of the m over both pieces
        const char* text;
        const char* firstText;
    };
    for (const Case c : {Case{300, "m", "rn"}, Case{2000, "rn", ""}}) {
        SCOPED_TRACE(c.whole);
        // Records and buckets are reset together, so that the m at 300 from the first case cannot
        // answer a lookup in the second.
        work_.results.clear();
        work_.buckets.fill(0);
        cache(0, 1, {Candidate{2000, 0, 0, 'r', 1}});
        cache(1, 2, {Candidate{2000, 0, 0, 'n', 1}});
        cache(0, 2, {Candidate{c.whole, 0, 0, 'm', 1}});
        work_.wordBoundaries = {0, 2};
        // Set after the results are cached, because the penalty is worked out from their
        // distances.
        work_.hardPenalty = HardWordPenalty(work_);
        EXPECT_EQ(DecodeWords(reader_, 1), 1);
        ASSERT_EQ(work_.words.size(), 1u);
        EXPECT_EQ(work_.words[0].text, c.text);
        // In the second case the m costs 2000 as well and the hard search reads "rn" again, so
        // there is no differing first reading to keep and firstText stays empty.
        EXPECT_EQ(work_.words[0].firstText, c.firstText);
        const WordResult r = BuildWordResult(reader_, work_.words[0]);
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.firstText, c.firstText);
    }
}

TEST_F(HandMadeWord, SpansWithoutCandidatesReadAsTilde) {
    // The span is stored as classified with no candidates, so the decoder finds a result without a
    // character in it and puts a tilde in its place.
    cache(0, 1, {});
    cache(1, 2, {Candidate{100, 0, 0, 'n', 1}});
    const DecodedWord word = DecodeString(reader_, work_.path, kLineBeam, 1);
    EXPECT_EQ(word.text, "~n");
    // The sum is 10240 + 61440 = 71680; the score expected below is a fifth of that.
    EXPECT_EQ(word.languageCost, 5120 * 2 + 61440);
    EXPECT_EQ(word.score, 14336);
}

TEST_F(HandMadeWord, HardWordPenaltyLeavesOutSpansAtTheirBias) {
    struct Case {
        std::int32_t distance;
        std::int32_t bias;
        std::int32_t penalty;
    };
    // m = 100000 / ((333 + sum of 100000 / (distance - bias)) / (1 + spans)); spans at or below their bias
    // do not count (they would divide by zero or by a negative number).
    for (const Case c : {Case{500, 500, 9 * 300}, Case{400, 500, 9 * 300}, Case{600, 500, 9 * 150}}) {
        work_.results.clear();
        work_.buckets.fill(0);
        cache(0, 1, {Candidate{c.distance, 0, c.bias, 'r', 1}});
        // The second span has no candidates, so it enters neither the sum nor the number of spans.
        cache(1, 2, {});
        // With distance 600 and bias 500 the sum is 100000 / 100 = 1000, then (333 + 1000) / 2 =
        // 666 and 100000 / 666 = 150 in whole numbers, times 9. When the span is left out, 333 / 1
        // gives 100000 / 333 = 300.
        EXPECT_EQ(HardWordPenalty(work_), c.penalty) << c.distance << " " << c.bias;
    }
}

TEST_F(HandMadeWord, ResultRecordKeepsThirtyOneCharacters) {
    cache(0, 1, {Candidate{100, 0, 0, 'r', 1}});
    cache(1, 2, {Candidate{100, 0, 0, 'n', 1}});
    DecodedWord word;
    // The word's box comes from these boundaries: left 0 from the first piece and right 20 from
    // the second, whatever the length of the text.
    word.boundaries = work_.path;
    word.text = std::string(40, 'x');
    word.languageCost = 5100;
    word.visualCost = 900;
    const WordResult r = BuildWordResult(reader_, word);
    EXPECT_EQ(r.text, std::string(31, 'x'));
    // 6000 / 20 = 300; the forty characters of the text do not enter the divisor.
    EXPECT_EQ(r.meanCost, (5100 + 900) / (10 * 2));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 20);
    EXPECT_EQ(r.lineValue, 20);
}

TEST_F(SmallTables, AnInklessLineHasNoWords) {
    const PageImage blank = bitmapOf(50, 30);
    const WordLine read = ReadWordLine(reader_, blank, 1);
    EXPECT_TRUE(read.words.empty());
    // An image without any table, unlike the blank one above, which has a size but no ink. Both
    // must come back as a line without words.
    const PageImage none;
    EXPECT_TRUE(ReadWordLine(reader_, none, 1).words.empty());
}

// ---- step 0 ----

class CharacterTablesAtStepZero : public ::testing::Test {
protected:
    // Runs step 0 on a fresh context and returns its result: null on success, otherwise the error
    // text. The reset lets a test call this in a loop, since a context whose tables are still
    // loaded refuses a second step 0.
    const char* init(const std::vector<std::uint8_t>& pattern) {
        pattern_ = pattern;
        ctx_.reset();
        ctx_.PatternBuffer = pattern_;
        return InitTextRecogniser(ctx_);
    }
    // A member, not a local, so that the bytes outlive the call to init; declared before ctx_, it
    // is also destroyed after it.
    std::vector<std::uint8_t> pattern_;
    RecognitionContext ctx_;
};

TEST_F(CharacterTablesAtStepZero, ReadsTheTablesBack) {
    CharacterTableSet set = SmallCharacterTables({'a', 'b', 200});
    // The two changed values sit in later records and one is negative, so reading them back checks
    // the record positions and the sign.
    set.stats[1].sizeRatio = 777;
    set.templates[2].bias = -12;
    ASSERT_EQ(init(PatternWithCharacters(set)), nullptr);
    const TextRecogniserTables& t = ctx_.text.tables;
    ASSERT_EQ(t.stats.size(), 3u);
    EXPECT_EQ(t.stats[1].sizeRatio, 777);
    EXPECT_EQ(t.templates[2].bias, -12);
    EXPECT_EQ(t.statsIndex['b'], 1);
    // A code without statistics gets index 0, the same as the first record, so the index alone
    // does not tell whether a character is known.
    EXPECT_EQ(t.statsIndex['z'], 0);
    EXPECT_EQ(t.statsIndex[0], 255);
    // Only templates of accepted characters are visited (200 is not in the accepted set).
    EXPECT_EQ(t.templateUsable, (std::vector<std::uint8_t>{1, 1, 0}));
    EXPECT_EQ(t.gaussian[0], 255);
    // Still loaded: a second step 0 is refused.
    EXPECT_STREQ(InitTextRecogniser(ctx_), kError);
    // Freeing clears the loaded state but the context keeps its pattern buffer, so step 0 can run
    // again without a new one.
    FreeTextRecogniser(ctx_);
    EXPECT_EQ(InitTextRecogniser(ctx_), nullptr);
}

TEST_F(CharacterTablesAtStepZero, RefusesUnusableTables) {
    using Mutation = void (*)(CharacterTableSet&);
    struct Case {
        const char* name;
        Mutation mutate;
    };
    const Case cases[] = {
        {"group range leaves a sub-group out", [](CharacterTableSet& s) { s.groups[0].end = 0; }},
        {"sub-group range past the templates", [](CharacterTableSet& s) { s.subGroups[0].end = 9; }},
        {"template of a character without statistics", [](CharacterTableSet& s) { s.templates[0].code = 'q'; }},
        {"template code outside a byte", [](CharacterTableSet& s) { s.templates[0].code = 300; }},
        {"two statistics of one code", [](CharacterTableSet& s) { s.stats[1].code = s.stats[0].code; }},
        {"spread of zero", [](CharacterTableSet& s) { s.stats[0].contextSpread[2] = 0; }},
        {"weight class beyond the cost table", [](CharacterTableSet& s) { s.templates[1].feature[5] = 40; }},
        {"group weight class beyond the cost table", [](CharacterTableSet& s) { s.groups[0].feature[1] = 255; }},
        {"model table outside section 3", [](CharacterTableSet& s) { s.model.tableOffset[2] = 21000; }},
        {"model class outside the alphabet", [](CharacterTableSet& s) { s.model.classOf['a'] = 27; }},
    };
    // Each case starts from a valid set and spoils one thing, so a refusal can be traced to that
    // one change.
    for (const Case& c : cases) {
        CharacterTableSet set = SmallCharacterTables({'a', 'b'});
        c.mutate(set);
        EXPECT_STREQ(init(PatternWithCharacters(set)), kError) << c.name;
    }
}

TEST_F(CharacterTablesAtStepZero, RefusesBadCountsAndMarkers) {
    const CharacterTableSet set = SmallCharacterTables({'a', 'b'});
    const std::vector<std::uint8_t> model = WriteCharacterModelBlock(set.model);
    struct Case {
        const char* name;
        std::size_t offset;  // byte of section 0 overwritten
        std::uint8_t value;
    };
    // Offsets follow the section's layout: header, one statistics record for each of the two
    // characters, then groups, sub-groups and templates. The group marker lies 16 + 24 = 40 bytes
    // into the first group record.
    const std::size_t groupMarker = kCharacterHeaderBytes + 2 * kCharacterStatsBytes + 16 + 24;
    const std::size_t templateMarker = kCharacterHeaderBytes + 2 * kCharacterStatsBytes + kCharacterGroupBytes + kCharacterSubGroupBytes +
                                       12 + 2 * kCharacterVectorBytes;
    // Counts are stored with the low byte first. A 1 at offset 20 turns the template count from 2
    // into 1, while a 1 at offset 23 adds 16777216 to it. The magic case flips all bits of the
    // byte 0x54, so the value is sure to differ.
    const Case cases[] = {
        {"layout magic", 0, 0x54 ^ 0xff},
        {"layout version", 4, 9},
        {"statistics count beyond the section", 11, 0x40},
        {"template count beyond the section", 23, 0x01},
        {"template count one short of the records' end", 20, 1},
        {"group marker", groupMarker, 0},
        {"template marker", templateMarker + 1, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> section = WriteCharacterSection(set);
        section[c.offset] = c.value;
        // The damaged section is paired with an intact model block, so the refusal can only come
        // from the overwritten byte.
        EXPECT_STREQ(init(PatternWithCharacters(section, model)), kError) << c.name;
    }
}

TEST_F(CharacterTablesAtStepZero, AWrongAlphabetIsAnInternalFailure) {
    CharacterTableSet set = SmallCharacterTables({'a'});
    set.model.alphabet = 26;
    // Unlike the damaged tables above, which are reported through the returned text, this mismatch
    // leaves step 0 as an exception, so a caller that checks only the return value will not see
    // it.
    EXPECT_THROW(init(PatternWithCharacters(set)), RecognitionFailure);
}

TEST_F(CharacterTablesAtStepZero, AShortPatternBufferIsAnError) {
    std::vector<std::uint8_t> pattern = PatternWithCharacters(SmallCharacterTables({'a'}));
    // One byte short is the smallest shortfall, which pins the limit exactly at
    // kPatternBufferBytes.
    pattern.resize(kPatternBufferBytes - 1);
    EXPECT_STREQ(init(pattern), kError);
}

}  // namespace
}  // namespace recognition::testing
