/*
 * Checks how recognised symbols on a staff become measures made of fixed-size items. The tests
 * draw small pages through OutputBuilder, then either run the whole assembly and read the finished
 * items, or call one stage by hand and read its result or the tables it leaves in the context. The
 * bar stages build on each other: strokes are collected per staff, then merged into bars of the
 * system, and after that the need for a closing bar is judged. Finished items measure lengths in
 * sixteenths of a line spacing, so 20 pixels become 16 units.
 */
#include "recognition/output/score_assembly.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "recognition/graph/other_symbol_codes.h"
#include "recognition/tests/output_builder.h"

namespace recognition {
namespace {

using testing::OutputBuilder;

// Staff 0 of every page here: lines at rows 200..280 (middle 240), first x 50, end x 1150; the mean staff
// length is 1099 pixels, so the closing bar stands at x 1149.
void assemble(OutputBuilder& b) {
    // The three steps share b.ctx and run in this order: start the output, fill in the page,
    // assemble the score from it. A test draws its symbols and links before this call, since the
    // measures are built here.
    StartRecognitionOutput(b.ctx);
    FillRecognizedPage(b.ctx);
    AssembleScore(b.ctx);
}

// Copies the payload into a vector, so that a whole item is compared in one expectation and
// printed in full when it differs.
std::vector<std::int32_t> words(const MeasureItem& item) { return {item.words.begin(), item.words.end()}; }

// A group's expected payload from its parts: head entries (filled up with unused slots) and the tail.
std::vector<std::int32_t> groupWords(std::int32_t marks, std::int32_t dots, std::vector<std::array<std::int32_t, 7>> heads,
                                     std::array<std::int32_t, 10> tail) {
    // Seven leading words, six head slots of seven words, ten tail words and four closing words
    // make 7 + 42 + 10 + 4 = 63. The head count is read here, before the padding below raises
    // heads.size() to 6.
    std::vector<std::int32_t> w{0, 0, 65537, -1, marks, dots, static_cast<std::int32_t>(heads.size())};
    while (heads.size() < 6) heads.push_back({0, 100, 0, 0, 0, 0, 0});
    // An unused slot is recognised by its position 100. With more than six heads the padding adds
    // nothing and the payload grows past an item's length, so callers pass six at most.
    for (const auto& h : heads) w.insert(w.end(), h.begin(), h.end());
    w.insert(w.end(), tail.begin(), tail.end());
    w.insert(w.end(), {-1, 0, 0, 0});
    return w;
}

// Compares whole payloads for a note, a rest and two bars, so a shifted word or a stray value
// shows even in fields that the other tests do not look at.
TEST(ScoreAssembly, HandMadePageWordByWord) {
    OutputBuilder b;
    b.start();
    b.bar(0, 599, 601);
    const std::int32_t head = b.headOn(0, 300, 250, 1);
    // The stem stands right of a head whose left edge is 300 and reaches up to row 195, so the
    // group has its stem up.
    const std::int32_t stem = b.stemAt(322, 195, 248);
    b.attach(head, stem);
    const std::int32_t sharp = b.symbol(kCodeSharp, 280, 240, 290, 260);
    // Drawing a symbol does not tie it to a note. This link gives the head its sharp, as the one
    // after it gives the head its dot.
    b.link(kCodeSharp, sharp, 1, kNodeHead, head, 1);
    const std::int32_t dot = b.symbol(kCodeDot, 330, 243, 334, 247);
    b.link(kCodeDot, dot, 1, kNodeHead, head, 1);
    b.symbol(55, 800, 230, 812, 250);     // quarter rest in the second measure
    b.symbol(503, 100, 225, 130, 255);    // key signature before the note
    b.symbol(47, 540, 225, 550, 255);     // naturals after the note: a key change
    assemble(b);

    const std::vector<RecognizedMeasure>& m = b.staff(0, 0).measures;
    ASSERT_EQ(m.size(), 2u);
    // Key signature, note and bar. The naturals at x 540 yield no item of the measure; they turn
    // up in keyChanges, checked at the end.
    ASSERT_EQ(m[0].items.size(), 3u);
    EXPECT_EQ(m[0].items[0].type, kItemKeySignature);
    EXPECT_EQ(words(m[0].items[0])[kKeyCount], 3);
    EXPECT_EQ(m[0].items[1].type, kItemNoteGroup);
    // Sharp 15 pixels left of the head (-12 units), one dot, filled head (shape 3), stem side 1; x 272 pixels
    // from the staff start (218 units); stem top at row 195 (position -4); head position 1.
    EXPECT_EQ(words(m[0].items[1]), groupWords(0, 1, {{0, 1, 1, -12, 0, 3, 1}}, {0, 0, 1, 0, 0, 218, -4, 1, 0, 1}));
    EXPECT_EQ(m[0].items[2].type, kItemBarLine);
    // Words not set below must be 0. kBarX stays in page pixels, while kBarLeft and kBarRight are
    // units from the staff start: (600 - 50) * 16 / 20 = 440.
    std::vector<std::int32_t> bar(kItemWords, 0);
    bar[kBarMiddleY] = 240;
    bar[kBarX] = 600;
    bar[kBarLeft] = bar[kBarRight] = 440;
    EXPECT_EQ(words(m[0].items[2]), bar);

    ASSERT_EQ(m[1].items.size(), 2u);
    // Quarter rest (kind 8) centred on the middle line, 756 pixels from the staff start.
    EXPECT_EQ(words(m[1].items[0]), groupWords(0, 0, {{0, 0, 0, 0, 0, 8, 1}}, {0, 0, 1, 0, 0, 604, 32, 0, 1, 1}));
    // Reuses the first bar's payload with the changed words replaced. No stroke was drawn here:
    // assembly adds this bar at the mean staff length, and it alone carries kBarEnd.
    bar[kBarX] = 1149;
    bar[kBarLeft] = bar[kBarRight] = 880;
    bar[kBarEnd] = 1;
    EXPECT_EQ(words(m[1].items[1]), bar);

    // Measure and system count from 0. The accidental count is 0 because the naturals cancel the
    // old key without setting another.
    ASSERT_EQ(b.ctx.keyChanges.size(), 1u);
    EXPECT_EQ(b.ctx.keyChanges[0].kind, kKeyChangeNaturals);
    EXPECT_EQ(b.ctx.keyChanges[0].count, 0);
    EXPECT_EQ(b.ctx.keyChanges[0].measure, 0);
    EXPECT_EQ(b.ctx.keyChanges[0].system, 0);
}

// A bar found on one staff of three is dropped, which leaves the bar at x 400 and the closing bar:
// two measures. Found on two of three it stays for the whole system, so staff 1 also gets a third
// measure although no stroke was drawn on it.
TEST(ScoreAssembly, BarsOnMoreThanHalfOfTheStavesStay) {
    struct Case {
        std::vector<std::int32_t> staves;  // staves with a bar at x 700 (all three have one at x 400)
        std::size_t measures;
    };
    const Case cases[] = {{{0}, 2}, {{0, 2}, 3}, {{0, 1, 2}, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.staves.size());
        OutputBuilder b;
        b.addStaff(320, 0);
        b.addStaff(440, 0);
        b.start();
        for (std::int32_t s = 0; s < 3; ++s) b.bar(s, 399, 401);
        for (std::int32_t s : c.staves) b.bar(s, 699, 701);
        assemble(b);
        for (std::int32_t place = 0; place < 3; ++place) {
            const std::vector<RecognizedMeasure>& m = b.staff(0, place).measures;
            ASSERT_EQ(m.size(), c.measures) << "staff " << place;
            // Each measure ends with its bar item, and the last measure's bar is the one marked as
            // the end of the staff.
            for (const RecognizedMeasure& measure : m) EXPECT_EQ(measure.items.back().type, kItemBarLine);
            EXPECT_EQ(m.back().items.back().words[kBarEnd], 1);
        }
    }
}

// The kind follows from the order of thin and thick strokes and from dots beside them. Thin then
// thick is a final bar, the reverse without dots only a double bar, and dots that count take
// precedence over the stroke pattern.
TEST(ScoreAssembly, ClassifyBar) {
    struct Case {
        const char* name;
        std::vector<BarStroke> strokes;
        std::vector<std::array<std::int32_t, 4>> dots;  // boxes
        std::int32_t kind;
    };
    // Both boxes are centred on row 235, in the space between the lines at 220 and 240, and stand
    // nine pixels off the outer strokes: 500 - 491 and 519 - 510.
    const std::array<std::int32_t, 4> left{485, 232, 491, 238}, right{519, 232, 525, 238};
    const Case cases[] = {
        {"single", {{500, 0}}, {}, kBarSingle},
        {"two thin strokes", {{500, 0}, {510, 0}}, {}, kBarDouble},
        {"thin then thick", {{500, 0}, {510, 1}}, {}, kBarFinal},
        {"thick then thin", {{500, 1}, {510, 0}}, {}, kBarDouble},
        {"double with dots on the right", {{500, 0}, {510, 1}}, {right}, kBarDotsRight},
        {"dots on the left", {{500, 1}, {510, 0}}, {left}, kBarDotsLeft},
        {"dots on both sides", {{500, 0}, {505, 1}, {510, 0}}, {left, right}, kBarDotsBoth},
        {"dots above the staff", {{500, 0}, {510, 1}}, {{519, 190, 525, 196}}, kBarFinal},
        {"dots on a line", {{500, 0}, {510, 1}}, {{519, 196, 525, 202}}, kBarFinal},
        {"dots too far right", {{500, 0}}, {{531, 232, 537, 238}}, kBarSingle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutputBuilder b;
        b.start();
        // One dot on a side is enough. It has to lie in a space of the staff and near the bar: a
        // box centred on row 199 sits on the line at 200, and one starting 31 pixels right of its
        // stroke is too far away.
        for (const auto& d : c.dots) b.symbol(118, d[0], d[1], d[2], d[3]);
        StaffBarEntry e;
        // The stroke array has a fixed size and this loop does not check it, so a case must not
        // list more strokes than fit.
        for (const BarStroke& s : c.strokes) e.strokes[static_cast<std::size_t>(e.strokeCount++)] = s;
        EXPECT_EQ(ClassifyBar(b.ctx, 0, e), c.kind);
    }
}

// The strokes are centred on 500, 510, 520, 526 and 532, close enough together to count as one
// bar. Both staves get the same ones, so the bar also passes the rule that more than half of the
// staves must have it.
TEST(ScoreAssembly, StrokesOfOneBarAndTheSystemBarKind) {
    OutputBuilder b;
    b.addStaff(320, 0);
    b.start();
    for (std::int32_t s = 0; s < 2; ++s) {
        b.bar(s, 499, 501);
        // Counting both ends, columns 507 to 513 are 7 wide, above 20 / 3 = 6.67. The other
        // strokes are 3 wide and stay thin.
        b.bar(s, 507, 513);  // thick: at least a third of a spacing
        b.bar(s, 519, 521);
        b.bar(s, 525, 527);
        b.bar(s, 531, 533);  // a fifth stroke is dropped
    }
    // Fills staffBars for both staves. BuildSystemBars merges these lists, so it has to run after
    // this call.
    CollectStaffBars(b.ctx, 0);
    const std::vector<StaffBarEntry>& entries = b.ctx.assembly.staffBars.at(0);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].strokeCount, 4);
    EXPECT_EQ(entries[0].strokes[1].thick, 1);
    EXPECT_EQ(entries[0].strokes[0].thick, 0);
    BuildSystemBars(b.ctx, 0);
    ASSERT_EQ(b.ctx.assembly.systemBars.size(), 1u);
    const SystemBarEntry& bar = b.ctx.assembly.systemBars[0];
    EXPECT_EQ(bar.bar.kind, kBarFinal);
    // (500 + 526) / 2 = 513, which is 463 from the staff start. The dropped stroke at 532 does not
    // widen the bar, and at this stage left and right are still pixels.
    EXPECT_EQ(bar.bar.x, 50 + 463);  // centre of the first and last stroke
    EXPECT_EQ(bar.bar.left, 463 - 13);
    EXPECT_EQ(bar.bar.right, 463 + 13);
    // 80 - 50 = 30 pixels, under the limit of 40. That the count is still 1 after a second
    // collection also shows that collecting replaces a staff's earlier entries and does not append
    // to them.
    b.bar(1, 79, 81);  // closer than twice the spacing to the staff start: skipped
    CollectStaffBars(b.ctx, 0);
    EXPECT_EQ(b.ctx.assembly.staffBars.at(1).size(), 1u);
}

// Staff 0 starts at x 50 (spacing 20). A stroke among or just after the clef, key and time signature that open
// the staff, before its first head or rest, is no bar line unless repeat dots follow it.
TEST(ScoreAssembly, StrokesInAStaffsOpeningAreNoBars) {
    struct Case {
        const char* name;
        bool opening;                          // clef 60..90, key 95..110, time 115..135
        std::int32_t clefLeft, headLeft, restLeft;  // -1: none
        bool dots;                             // repeat dots at 150..156
        std::int32_t barX;
        bool kept;
    };
    // The opening ends at 135, the right edge of the time signature, and covers three spacings
    // more: 135 + 60 = 195, so 194 is dropped and 200 stays. A head or rest at 150 ends that
    // stretch early, so 170 stays. A clef at 200 is too far in to count as an opening. All strokes
    // tried are more than 40 pixels from the staff start, so the rule for strokes near the start
    // is not what drops them.
    const Case cases[] = {
        {"among the opening symbols", true, -1, -1, -1, false, 112, false},
        {"just after them", true, -1, -1, -1, false, 140, false},
        {"three spacings after them", true, -1, -1, -1, false, 194, false},
        {"further on", true, -1, -1, -1, false, 200, true},
        {"after the first head", true, -1, 150, -1, false, 170, true},
        {"after the first rest", true, -1, -1, 150, false, 170, true},
        {"repeat dots follow", true, -1, -1, -1, true, 140, true},
        {"no opening symbols", false, -1, -1, -1, false, 140, true},
        {"a clef far from the staff start", false, 200, -1, -1, false, 150, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutputBuilder b;
        b.start();
        if (c.opening) {
            b.symbol(58, 60, 190, 90, 290);
            b.symbol(501, 95, 200, 110, 260);
            b.symbol(490, 115, 210, 135, 270);
        }
        if (c.clefLeft >= 0) b.symbol(58, c.clefLeft, 190, c.clefLeft + 30, 290);
        if (c.headLeft >= 0) b.headOn(0, c.headLeft, 250, 1);
        if (c.restLeft >= 0) b.symbol(55, c.restLeft, 230, c.restLeft + 10, 250);
        if (c.dots) {
            // The two dots are centred on rows 230 and 250, in the spaces either side of the
            // middle line, and begin ten pixels right of the stroke at 140.
            b.symbol(118, 150, 225, 156, 235);
            b.symbol(118, 150, 245, 156, 255);
        }
        b.bar(0, c.barX - 1, c.barX + 1);
        // A bar well clear of the opening stays in each case, which tells one dropped stroke from
        // a collection that found nothing.
        b.bar(0, 599, 601);
        CollectStaffBars(b.ctx, 0);
        const std::vector<StaffBarEntry>& entries = b.ctx.assembly.staffBars.at(0);
        ASSERT_EQ(entries.size(), c.kept ? 2u : 1u);
        EXPECT_EQ(entries.back().first(), 600);
        if (c.kept) {
            EXPECT_EQ(entries.front().first(), c.barX);
        }
    }
}

TEST(ScoreAssembly, NeedsClosingBar) {
    struct Case {
        std::int32_t barX;  // -1: none
        bool closing;
        std::size_t measures;
    };
    // The mean staff length is 1099: a last bar within two spacings (40 pixels) of it closes the staff.
    const Case cases[] = {{-1, true, 1}, {50 + 1069, false, 1}, {50 + 1058, true, 2}, {50 + 1040, true, 2}};
    // From the staff start, 1069 leaves 30 pixels and closes the staff, while 1058 leaves 41 and
    // does not. The drawn bar and the added one then make two measures; with no drawn bar the
    // added one makes a single measure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.barX);
        OutputBuilder b;
        b.start();
        if (c.barX >= 0) b.bar(0, c.barX - 1, c.barX + 1);
        b.symbol(55, 1130, 230, 1140, 250);  // a rest after the last bar
        // The answer rests on the system's bars, so both stages run first. mean is an output and
        // is filled in whether or not a closing bar is needed.
        CollectStaffBars(b.ctx, 0);
        BuildSystemBars(b.ctx, 0);
        std::int32_t mean = 0;
        EXPECT_EQ(NeedsClosingBar(b.ctx, 0, mean), c.closing);
        EXPECT_EQ(mean, 1099);
        // Runs the full assembly on a context whose bar stages were already called by hand. The
        // measure counts would come out wrong if bars were entered twice.
        assemble(b);
        const std::vector<RecognizedMeasure>& m = b.staff(0, 0).measures;
        ASSERT_EQ(m.size(), c.measures);
        std::size_t rests = 0;
        for (const RecognizedMeasure& measure : m)
            for (const MeasureItem& it : measure.items) rests += IsRestGroup(it) ? 1 : 0;
        EXPECT_EQ(rests, c.closing ? 1u : 0u) << "symbols after a closing last bar are not assembled";
    }
}

// A natural before the measure's first note is a key signature of no accidentals (the key cancelled) unless
// the note's head takes it as its own accidental.
TEST(ScoreAssembly, ANaturalOfTheFirstHeadIsNoKeySignature) {
    // Both passes draw the same page and differ only in the link. Alone, the natural becomes the
    // first item and the head keeps accidental 0; linked, the head takes accidental 3 and no key
    // signature comes first.
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "linked to the head" : "alone");
        OutputBuilder b;
        b.start();
        const std::int32_t head = b.headOn(0, 300, 250, 1);
        const std::int32_t stem = b.stemAt(322, 195, 248);
        b.attach(head, stem);
        const std::int32_t natural = b.symbol(kCodeNatural, 280, 240, 290, 260);
        if (linked) b.link(kCodeNatural, natural, 1, kNodeHead, head, 1);
        assemble(b);
        const std::vector<MeasureItem>& items = b.staff(0, 0).measures.at(0).items;
        ASSERT_FALSE(items.empty());
        EXPECT_EQ(items[0].type == kItemKeySignature, !linked);
        // The group is first or second depending on the key signature, so it is found by type and
        // not by index.
        const auto group =
            std::find_if(items.begin(), items.end(), [](const MeasureItem& i) { return i.type == kItemNoteGroup; });
        ASSERT_NE(group, items.end());
        EXPECT_EQ(group->words[HeadWord(0, kHeadAccidental)], linked ? 3 : 0);
    }
}

TEST(ScoreAssembly, CombineAccidentals) {
    // held is what the head has so far, added the next symbol: 1 sharp, 2 flat, 3 natural. With
    // nothing held the added one is taken, and a pair outside the table, such as a flat added to
    // 4, leaves the held value as it is.
    struct Case {
        std::int32_t held, added, result;
    };
    // Follows the table: sharp and natural 6, flat and natural 7, flat and flat 5.
    const Case cases[] = {{0, 1, 1}, {0, 5, 5}, {1, 3, 6}, {3, 1, 6}, {2, 3, 7}, {3, 2, 7},
                          {2, 2, 5}, {1, 1, 1}, {4, 2, 4}, {6, 3, 6}};
    for (const Case& c : cases) EXPECT_EQ(CombineAccidentals(c.held, c.added), c.result) << c.held << " " << c.added;
    OutputBuilder b;
    b.start();
    const std::int32_t h = b.headOn(0, 300, 250, 1);
    const std::int32_t s = b.symbol(kCodeSharp, 270, 240, 280, 260);
    const std::int32_t n = b.symbol(kCodeNatural, 284, 240, 294, 260);
    // Both symbols belong to one head, so sharp and natural combine to 6. The offset is
    // overwritten by each in turn: the sharp gives 275 - 300 = -25, then the natural leaves -11,
    // still in pixels at this stage.
    b.link(kCodeSharp, s, 1, kNodeHead, h, 1);
    b.link(kCodeNatural, n, 1, kNodeHead, h, 1);
    AttachAccidentals(b.ctx);
    EXPECT_EQ(b.ctx.noteHeads.heads[0].accidental, 6);
    EXPECT_EQ(b.ctx.noteHeads.heads[0].accidentalOffset, 289 - 300) << "the last symbol's offset";
}

// One stem up at x 322 (rows 190..248) on staff 0, with the given heads on its left.
struct StemGroup {
    OutputBuilder b;
    std::int32_t stem = 0;
    // The stem has to exist before the first head, because head() attaches to it.
    StemGroup() {
        b.start();
        stem = b.stemAt(322, 190, 248);
    }
    // position counts steps of ten pixels from the middle line and grows downwards: row 250 is 1,
    // row 230 is -1. The builder takes row and position separately, so callers must keep the two
    // in step.
    std::int32_t head(std::int32_t y, std::int32_t position, std::int32_t kind = kHeadFilled) {
        const std::int32_t h = b.headOn(0, 300, y, position, kind);
        b.attach(h, stem);
        return h;
    }
    // Assembles the page and returns its note group; the second item expected is the closing bar.
    // Add all heads before calling it. The reference points into b, so it is valid only while this
    // StemGroup lives.
    const MeasureItem& only() {
        assemble(b);
        const std::vector<MeasureItem>& items = b.staff(0, 0).measures.at(0).items;
        EXPECT_EQ(items.size(), 2u);
        return items.at(0);
    }
};

// The head at position 0 goes and the lower one at 1 stays, in slot 0 with the second slot
// emptied. The group counts one flag although no flag was drawn.
TEST(ScoreAssembly, TwoSmallHeadsWithoutBeamsKeepOneHeadAndGetAFlag) {
    StemGroup g;
    g.head(240, 0, kHeadSmall);
    g.head(250, 1, kHeadSmall);
    const MeasureItem& item = g.only();
    EXPECT_EQ(item.words[kGroupHeadCount], 1);
    EXPECT_EQ(item.words[HeadWord(0, kHeadShape)], 4);
    EXPECT_EQ(item.words[HeadWord(0, kHeadPosition)], 1);
    EXPECT_EQ(item.words[HeadWord(1, kHeadPosition)], 100);
    EXPECT_EQ(item.words[kGroupFlagCount], 1);
}

// Heads are added out of order, so the rising positions show the sort. Two filled heads outvote
// the open one. With the stem up, the extreme head is the lowest, at position 1, farthest from the
// stem's free end.
TEST(ScoreAssembly, ChordHeadsSortedWithTheirExtremesAndShapes) {
    StemGroup g;
    g.head(250, 1);
    g.head(230, -1);
    g.head(240, 0, kHeadOpen);  // the odd shape goes
    const MeasureItem& item = g.only();
    ASSERT_EQ(item.words[kGroupHeadCount], 2);
    EXPECT_EQ(item.words[HeadWord(0, kHeadPosition)], -1);
    EXPECT_EQ(item.words[HeadWord(1, kHeadPosition)], 1);
    EXPECT_EQ(item.words[kGroupExtremeHead], 1);
    EXPECT_EQ(item.words[kGroupStemUp], 1);
}

// A head left of an up stem and a head right of a down stem both end with side 1, so a reader of
// the item has to take the side together with kGroupStemUp to know where the stem stands.
TEST(ScoreAssembly, StemDownInvertsTheHeadSides) {
    OutputBuilder b;
    b.start();
    const std::int32_t stem = b.stemAt(300, 232, 300);
    const std::int32_t h = b.headOn(0, 300, 230, -1);
    b.attach(h, stem, 4);  // stem on the head's left: side 0
    assemble(b);
    const MeasureItem& item = b.staff(0, 0).measures.at(0).items.at(0);
    EXPECT_EQ(item.words[kGroupStemUp], 0);
    EXPECT_EQ(item.words[HeadWord(0, kHeadStemSide)], 1);
    EXPECT_EQ(item.words[kGroupExtremeHead], -1);
    // Row 300 is 100 pixels below the top line: 100 * 16 / 20 = 80 units, of which the middle line
    // accounts for 32.
    EXPECT_EQ(item.words[kGroupStemEnd], 32 + 48) << "the stem's bottom end at row 300";
}

// Beams are counted on each side of a stem: the first stem has one to its right, the second one to
// its left, and both groups carry the size of their set. A stem outside any set counts itself,
// hence 1.
TEST(ScoreAssembly, BeamsAtStems) {
    struct Case {
        const char* name;
        bool linked;  // the beam links both stems into one set
        std::vector<std::int32_t> left, right, members;
    };
    const Case cases[] = {
        {"two stems of one beam", true, {0, 1}, {1, 0}, {2, 2}},
        {"a beam that links nothing leaves both unbeamed", false, {0, 0}, {0, 0}, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutputBuilder b;
        b.start();
        const std::int32_t s1 = b.stemAt(322, 190, 248), s2 = b.stemAt(402, 190, 248);
        b.attach(b.headOn(0, 300, 250, 1), s1);
        b.attach(b.headOn(0, 380, 250, 1), s2);
        // The beam reaches across both stems in either case, so only the links decide whether they
        // form a set.
        const std::int32_t beam = b.beam(320, 195, 404, 195);
        b.ensureNode(kNodeBeam, beam);
        if (c.linked) {
            b.link(kNodeBeam, beam, 1, kNodeStem, s1, 1);
            b.link(kNodeBeam, beam, 1, kNodeStem, s2, 1);
        }
        // Linked to the first stem where the beam crosses it. The flag must be gone even when the
        // beam links nothing, so clearing it goes by contact and not by links.
        const std::int32_t flag = b.symbol(41, 324, 195, 334, 215);
        b.link(41, flag, 1, kNodeStem, s1, 1);
        assemble(b);
        const std::vector<MeasureItem>& items = b.staff(0, 0).measures.at(0).items;
        ASSERT_EQ(items.size(), 3u);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(items[i].words[kGroupLeftBeams], c.left[i]) << i;
            EXPECT_EQ(items[i].words[kGroupRightBeams], c.right[i]) << i;
            EXPECT_EQ(items[i].words[kGroupMemberCount], c.members[i]) << i;
            EXPECT_EQ(items[i].words[kGroupFlagCount], 0) << "a beam touching the stem clears its flag";
        }
    }
}

TEST(ScoreAssembly, StemlessHeadsAndDottedRests) {
    OutputBuilder b;
    b.start();
    b.headOn(0, 300, 240, 0, kHeadWhole);
    b.headOn(0, 310, 220, -2, kHeadWhole);  // overlaps the first: one group
    b.headOn(0, 400, 240, 0, kHeadWhole);
    // The dot is linked with the rest's own code, 57, as the node kind. After assembly the dotted
    // rest bears the code 701, while its index still finds it.
    const std::int32_t rest = b.symbol(57, 500, 230, 512, 240);
    const std::int32_t dot = b.symbol(kCodeDot, 516, 232, 520, 236);
    b.link(kCodeDot, dot, 1, 57, rest, 1);
    assemble(b);
    EXPECT_EQ(OtherSymbolAt(b.ctx, rest).code, 701);
    const std::vector<MeasureItem>& items = b.staff(0, 0).measures.at(0).items;
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].words[kGroupHeadCount], 2);
    EXPECT_EQ(items[0].words[kGroupStemless], 1);
    // Without a stem, the top head gives the stem end: row 220 is 20 pixels below the top line, 16
    // units.
    EXPECT_EQ(items[0].words[kGroupStemEnd], 32 - 16) << "the top head";
    EXPECT_EQ(items[0].words[HeadWord(0, kHeadShape)], 1);
    EXPECT_EQ(items[1].words[kGroupHeadCount], 1);
    EXPECT_TRUE(IsRestGroup(items[2]));
    EXPECT_EQ(items[2].words[HeadWord(0, kHeadShape)], 6);
    EXPECT_EQ(items[2].words[kGroupDotCount], 1);
    EXPECT_EQ(items[2].words[HeadWord(0, kHeadPosition)], -1) << "a half rest's top edge";
    // Groups without beams still get a number each, rests included, counted from 0 in the order of
    // the items.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(items[i].words[kGroupBeamGroup], static_cast<std::int32_t>(i));
}

}  // namespace
}  // namespace recognition
