// Step 42 on hand-made component lists: clustering distances, what each pass reads, the entry checks, the
// accessors and the chord-symbol groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "recognition/frame/recognition_context.h"
#include "recognition/tests/character_fixture.h"
#include "recognition/text/text_lines.h"
#include "recognition/text/word_recogniser.h"

namespace recognition::testing {
namespace {

constexpr std::int32_t kSpacing = 20;  // pixels

// Distances run from 0 to 1024, where 1024 stands for a gap of two spacings or its equal in row
// shift; 1025 marks a pair that cannot be joined.
TEST(ClusterDistance, BySpacingAndOverlap) {
    // Spacings carry ten fraction bits, so 20 pixels are 20480.
    const std::int32_t s = kSpacing << 10;
    const TextBox a{100, 50, 130, 80};
    struct Case {
        const char* name;
        TextBox b;
        std::int32_t distance;
    };
    // Boxes are left, top, right, bottom with exclusive ends. A gap of 20 pixels is half of two
    // spacings, hence 512, and a shift of 15 rows in a height of 30 also gives 512. The last pair
    // spans 81 rows, one more than the four spacings allowed.
    const Case cases[] = {
        {"touching", {130, 50, 160, 80}, 0},
        {"one spacing apart", {150, 50, 180, 80}, 512},
        {"two spacings apart", {170, 50, 200, 80}, 1024},
        {"half the height shifted", {130, 65, 160, 95}, 512},
        {"starts left of a", {99, 50, 120, 80}, 1025},
        {"no rows in common", {130, 80, 160, 110}, 1025},
        {"together more than four spacings high", {130, 0, 160, 81}, 1025},
    };
    for (const Case& c : cases) EXPECT_EQ(ClusterDistance(a, c.b, s), c.distance) << c.name;
}

// A context with the step-0 tables of the recogniser (small tables that read every shape as some character)
// and a page of the given size whose components the tests set.
class TextStage : public ::testing::Test {
protected:
    // The order matters: the failure handlers and the shape tables have to be in place before
    // InitTextRecogniser, and its result is checked before any component is read. The direction
    // and cost tables are left zeroed, so the tests look at grouping and bookkeeping and not at
    // which character was read.
    void SetUp() override {
        pattern_ = PatternWithCharacters(SmallCharacterTables({'a', 'b', 'c', 'x', '-'}));
        ctx_.PatternBuffer = pattern_;
        ctx_.AllocFailureHandler = EngineFailureHandler;
        ctx_.GrowFailureHandler = EngineFailureHandler;
        ctx_.shapeTables.direction.adopt(EngineTable<std::uint8_t>::allocateZeroed(kDirectionTableBytes), kDirectionTableBytes);
        ctx_.shapeTables.cost.adopt(EngineTable<std::uint8_t>::allocateZeroed(kCostTableBytes), kCostTableBytes);
        BuildCompressionTable(ctx_.shapeTables.compression);
        ASSERT_EQ(InitTextRecogniser(ctx_), nullptr);
        ctx_.PageSpacing = kSpacing << 10;
        // Nothing is drawn on this page; addBlock() only extends the component list.
        ASSERT_TRUE(AllocBitImage(ctx_, ctx_.page, 1000, 600));
    }
    // A filled rectangle as a component.
    std::int32_t addBlock(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
        PageComponent c;
        c.left = left;
        c.top = top;
        c.width = width;
        c.height = height;
        // Pixels are packed row after row without padding, lowest bit first: a 14 x 20 block has
        // 280 bits and takes 9 words, with pixel 33 in bit 1 of word 1.
        c.bits.assign((static_cast<std::size_t>(width) * static_cast<std::size_t>(height) + 31) / 32, 0);
        for (std::int64_t i = 0; i < std::int64_t{width} * height; ++i) c.bits[static_cast<std::size_t>(i >> 5)] |= 1u << (i & 31);
        ctx_.components.items.push_back(std::move(c));
        // The index returned is the number by which the member lists name the component.
        return static_cast<std::int32_t>(ctx_.components.items.size()) - 1;
    }
    bool listHolds(TextList list, std::int32_t component) const {
        for (const auto& m : ctx_.text.lists[static_cast<std::size_t>(list)].members)
            if (std::find(m.begin(), m.end(), component) != m.end()) return true;
        return false;
    }

    // Declared before ctx_, so it is destroyed after it and the pattern bytes outlast the context
    // that was given them.
    std::vector<std::uint8_t> pattern_;
    RecognitionContext ctx_;
};

TEST_F(TextStage, BothSwitchesOffDoNothing) {
    addBlock(100, 100, 14, 20);
    EXPECT_EQ(FindTextLines(ctx_, 0, 0), nullptr);
    EXPECT_FALSE(ctx_.text.listsSet);
    // The first switch has no effect without the second, and listsSet staying false shows that not
    // even empty lists were set up.
    EXPECT_EQ(FindTextLines(ctx_, 1, 0), nullptr);
    EXPECT_FALSE(ctx_.text.listsSet);
}

TEST_F(TextStage, WhatEachPassReads) {
    // A word of three letter-sized blocks, a rule (a horizontal bar) on its own row, and a mark taller than
    // four spacings.
    const std::int32_t a = addBlock(100, 100, 14, 20);
    // The blocks stand 4 pixels apart, far inside the two-spacing limit, so the three form one
    // cluster.
    const std::int32_t b = addBlock(118, 100, 14, 20);
    const std::int32_t c = addBlock(136, 100, 14, 20);
    const std::int32_t rule = addBlock(300, 300, 120, 3);
    // 90 rows against a limit of 4 * 20 = 80 keeps this block out of the clusters.
    const std::int32_t tall = addBlock(600, 100, 14, 90);
    ASSERT_EQ(FindTextLines(ctx_, 1, 1), nullptr);
    EXPECT_TRUE(ctx_.text.listsSet);
    ASSERT_EQ(GetLineCount(ctx_, TextList::Clusters), 1);
    EXPECT_EQ(ctx_.text.lists[0].members[0], (std::vector<std::int32_t>{a, b, c}));
    EXPECT_FALSE(listHolds(TextList::Clusters, rule));
    EXPECT_FALSE(listHolds(TextList::Components, rule)) << "a cluster of bars renders nothing";
    EXPECT_FALSE(listHolds(TextList::Clusters, tall));
    EXPECT_TRUE(listHolds(TextList::Components, tall)) << "read alone in pass 2";
    // Counts every component on the page, including the rule that ended up in neither list.
    EXPECT_EQ(ctx_.text.counts.components, 5);
    // The line's words lie on the page where the blocks are.
    const TextBox box = GetLineWordBox(ctx_, TextList::Clusters, 0);
    EXPECT_EQ(box.left, 100);
    EXPECT_EQ(box.top, 100);
    EXPECT_EQ(box.bottom, 120);
    EXPECT_EQ(GetTextItemValue(ctx_, TextList::Clusters, 0), ctx_.text.lists[0].lines[0].sizeValue);
    EXPECT_LE(GetTextItemScore(ctx_, TextList::Clusters, 0), 1024);
    // A second run needs the first one's lists to be freed; it throws instead of replacing them.
    EXPECT_THROW(FindTextLines(ctx_, 1, 1), RecognitionFailure) << "lists still set";
}

TEST_F(TextStage, ANarrowClusterIsReadOnATextRow) {
    // A word of three blocks at x 100..150, y 100..120 and blocks 6 x 20, too narrow to be read alone, each
    // set apart from everything else by more than the clustering's gap.
    struct Case {
        const char* what;
        std::int32_t left, top;
        bool read;
    };
    // The word spans columns 100 to 150. The blocks at 34 and 210 are each 60 pixels away, over
    // the 40-pixel clustering limit, yet the text row takes them in; the one at 300 is 150 pixels
    // away and stays out. Top row 101 shows that the row need not match exactly.
    const Case cases[] = {{"on the row, left of the word", 34, 100, true},
                          {"on the row, right of the word", 210, 101, true},
                          {"on the row, beyond the reach", 300, 100, false},
                          {"below the row", 34, 200, false}};
    addBlock(100, 100, 14, 20);
    addBlock(118, 100, 14, 20);
    addBlock(136, 100, 14, 20);
    std::vector<std::int32_t> narrow;
    for (const Case& c : cases) narrow.push_back(addBlock(c.left, c.top, 6, 20));
    ASSERT_EQ(FindTextLines(ctx_, 1, 1), nullptr);
    for (std::size_t i = 0; i < narrow.size(); ++i) {
        EXPECT_EQ(listHolds(TextList::Clusters, narrow[i]), cases[i].read) << cases[i].what;
        // Pass 2 reads each narrow block whether or not a text row took it.
        EXPECT_TRUE(listHolds(TextList::Components, narrow[i])) << cases[i].what;
    }
}

TEST_F(TextStage, ImpossibleItemsAreInternalFailures) {
    addBlock(100, 100, 14, 20);
    ASSERT_EQ(FindTextLines(ctx_, 1, 1), nullptr);
    // The page has a single line, so its word count is also the first invalid word id for the
    // whole list.
    const std::int32_t words = GetLineWordCount(ctx_, TextList::Clusters, 0);
    EXPECT_NO_THROW(CheckLineWordId(ctx_, TextList::Clusters, words - 1));
    EXPECT_THROW(CheckLineWordId(ctx_, TextList::Clusters, words), RecognitionFailure);
    EXPECT_THROW(CheckLineWordId(ctx_, TextList::Clusters, -1), RecognitionFailure);
    EXPECT_THROW(CheckLineWordId(ctx_, TextList::Clusters, 1000), RecognitionFailure);
    EXPECT_THROW(GetLineWordCount(ctx_, TextList::Clusters, 1), RecognitionFailure);
    // The third list stays empty: every line of it is impossible.
    EXPECT_EQ(GetLineCount(ctx_, TextList::Graph), 0);
    EXPECT_THROW(GetLine2WordCount(ctx_, 0), RecognitionFailure);
    EXPECT_THROW(GetLine2WordBox(ctx_, 0), RecognitionFailure);
    EXPECT_THROW(ClearLine2Word(ctx_, 0), RecognitionFailure);
}

TEST_F(TextStage, ChordGroupsTakeTheSingleReadingsInOrder) {
    // Added out of reading order, as 136, 100, 118, so the sorted result below cannot come from
    // the component order.
    const std::int32_t a = addBlock(136, 100, 14, 20);
    const std::int32_t b = addBlock(100, 100, 14, 20);
    const std::int32_t c = addBlock(118, 100, 14, 20);
    ASSERT_EQ(FindTextLines(ctx_, 1, 1), nullptr);
    const std::vector<ChordGroup> groups = BuildChordGroups(ctx_);
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups[0].characters.size(), 3u);
    std::vector<std::int32_t> lefts;
    for (const ChordCharacter& ch : groups[0].characters) {
        // A chord character's item indexes the second list, while its coveringWord indexes the
        // first.
        lefts.push_back(GetLineWord(ctx_, TextList::Components, ch.item).left);
        EXPECT_TRUE(ChordCharacterInUse(ctx_, ch));
    }
    EXPECT_EQ(lefts, (std::vector<std::int32_t>{100, 118, 136}));
    (void)a, (void)b, (void)c;
    // Dropping the pass-1 word over them takes them out of use.
    ClearTextItemKept(ctx_, TextList::Clusters, groups[0].characters[0].coveringWord);
    // Whether a character is in use is looked up at the time of the call, so a group built earlier
    // sees the change.
    EXPECT_FALSE(ChordCharacterInUse(ctx_, groups[0].characters[0]));
}

TEST_F(TextStage, FreeingKeepsTheMemberLists) {
    addBlock(100, 100, 14, 20);
    ASSERT_EQ(FindTextLines(ctx_, 1, 1), nullptr);
    FreeTextLines(ctx_);
    EXPECT_EQ(GetLineCount(ctx_, TextList::Clusters), 0);
    // Freeing drops the lines but leaves the record of which components made up the cluster;
    // reset() below clears that too.
    EXPECT_EQ(ctx_.text.lists[0].members.size(), 1u);
    ctx_.reset();
    EXPECT_TRUE(ctx_.text.lists[0].members.empty());
    // The recogniser's tables go with the reset, so the context would need InitTextRecogniser
    // again before reading text.
    EXPECT_FALSE(ctx_.text.tables.loaded);
}

}  // namespace
}  // namespace recognition::testing
