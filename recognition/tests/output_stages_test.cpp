/*
 * Runs the last four recognition stages, from starting the output to dropping explained leftover
 * regions, over a page filled by hand instead of read from an image. The fixture links notes, a
 * slur, a rest and dynamics, and lays leftover regions over some of them, so a test can check both
 * what reaches the output and which regions survive. Later tests add text lists and chord groups
 * to the same page before running the stages. Where one context serves two pages, the order is
 * reset, restore the staff, fill, run, because results must not leak from one page into the next.
 */
#include "recognition/output/output_stages.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "recognition/tests/output_builder.h"

namespace recognition {
namespace {

using testing::OutputBuilder;

// Needs ctx.extras to exist already, since it is dereferenced without a check; fillPage creates
// it. The bitmap gets a single inked pixel in its corner, so it is not blank, while the box has
// the full width and height given.
void addRegion(RecognitionContext& ctx, std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    LeftoverRegion r;
    r.left = left;
    r.top = top;
    r.bitmap.create(width, height);
    r.bitmap.setInk(0, 0);
    ctx.extras->regions.push_back(std::move(r));
}

// Matches on the top-left corner only, so the regions of a test need distinct corners for the
// answer to be clear.
bool hasRegionAt(const RecognitionContext& ctx, std::int32_t left, std::int32_t top) {
    for (const LeftoverRegion& r : ctx.extras->regions)
        if (r.left == left && r.top == top) return true;
    return false;
}

// One staff (rows 200..280) with a bar at x 600: a stemmed note and a slur to a second head in the first
// measure, a rest, a p and a hairpin in the second; leftover regions over the rest, the stem and the slur, and
// one far from everything.
void fillPage(OutputBuilder& b, std::int32_t restX) {
    // The extras are made anew on each call because a reset leaves the pointer null, and the
    // regions added at the end live in them.
    b.start();
    b.ctx.extras = std::make_unique<RecognitionExtras>();
    b.ctx.extras->connections.push_back(StaffConnection{-1, 0, 0, 0, 0});
    b.bar(0, 599, 601);
    const std::int32_t stem = b.stemAt(322, 195, 248);
    // The head spans columns 300 to 322 and the stem stands at 322, its right edge, which is why
    // attach's default code for a stem on the right fits. The stem is made first because attach
    // needs its id.
    b.attach(b.headOn(0, 300, 250, 1), stem);
    b.headOn(0, 420, 250, 1, kHeadWhole);
    Slur s;
    s.StartX = 302;
    s.StartY = 236;
    s.EndX = 440;
    s.EndY = 236;
    s.Above = 1;
    s.Radius = 100;
    b.ctx.slurs.slurs.push_back(s);
    // The closing 0 in both endpoints is the index of the slur just pushed, so the slur list has
    // to be empty when the page is filled.
    AddEndpoint(b.ctx, s.StartX, s.StartY, kEndpointSlurStart, 0);
    AddEndpoint(b.ctx, s.EndX, s.EndY, kEndpointSlurEnd, 0);
    b.symbol(55, restX, 230, restX + 12, 250);
    b.symbol(302, 700, 300, 710, 312);
    b.ctx.hairpins.push_back(Hairpin{0, 300, 750, 900});
    // Follows restX, so the region encloses the rest wherever it is put: with restX 800 it spans
    // columns 795 to 820 around a rest at 800 to 812.
    addRegion(b.ctx, restX - 5, 225, 25, 30);  // over the rest
    addRegion(b.ctx, 316, 190, 12, 64);       // over the stem
    addRegion(b.ctx, 298, 226, 150, 20);      // over the slur
    addRegion(b.ctx, 1000, 600, 30, 30);      // explained by nothing
}

// The stages run in page order, each building on what the one before left in ctx. The gtest ASSERT
// macros return from this helper only, so after a failure here the calling test still goes on to
// its own checks.
void runOutputSteps(RecognitionContext& ctx) {
    const RecognitionStages& stages = DefaultRecognitionStages();
    for (Stage s : {Stage::OutputStart, Stage::ScoreAssembly, Stage::OutputFinish, Stage::LeftoverRegions}) {
        ASSERT_NE(stages[s].run, nullptr);
        ASSERT_EQ(stages[s].run(ctx, 0), nullptr);
    }
}

// Every word of the output, in order.
std::vector<std::int32_t> digest(const RecognitionOutput& out) {
    std::vector<std::int32_t> d{out.pageCount};
    for (const RecognizedPage& p : out.pages)
        for (const RecognizedSystem& s : p.systems) {
            // The slur count goes in ahead of the slurs, so a slur gained or lost changes the
            // digest even before its values are compared.
            d.insert(d.end(), {s.top, s.left, s.width, s.height, static_cast<std::int32_t>(s.slurs.size())});
            for (const RecognizedSlur& sl : s.slurs) d.insert(d.end(), {sl.startPosition, sl.startX, sl.endX, sl.radius});
            for (const RecognizedStaff& st : s.staves) {
                for (const RecognizedMeasure& m : st.measures)
                    for (const MeasureItem& it : m.items) {
                        d.push_back(static_cast<std::int32_t>(it.type));
                        d.insert(d.end(), it.words.begin(), it.words.end());
                    }
                for (const RecognizedDynamic& dy : st.dynamics) d.insert(d.end(), {dy.kind, dy.position, dy.x, dy.startX, dy.endX});
                // Lyric lines and chord names enter as one combined count, without their texts.
                d.push_back(static_cast<std::int32_t>(st.lyricLines.size() + st.chordNames.size()));
            }
        }
    return d;
}

TEST(OutputStages, StepsNinetyEightAndNinetyNineOnAHandMadePage) {
    OutputBuilder b;
    fillPage(b, 800);
    runOutputSteps(b.ctx);
    const RecognitionOutput& out = b.ctx.output;
    EXPECT_EQ(out.pageCount, 1);
    const RecognizedStaff& staff = b.staff(0, 0);
    ASSERT_EQ(staff.measures.size(), 2u);
    EXPECT_EQ(staff.measures[0].items.size(), 3u) << "the stemmed note, the whole note and the bar";
    EXPECT_EQ(staff.measures[1].items.size(), 2u) << "the rest and the closing bar";
    EXPECT_EQ(out.pages[0].systems[0].slurs.size(), 1u);
    ASSERT_EQ(staff.dynamics.size(), 2u);
    EXPECT_EQ(staff.dynamics[0].kind, kDynamicP);
    EXPECT_EQ(staff.dynamics[1].kind, kDynamicHairpinClosing);
    EXPECT_FALSE(hasRegionAt(b.ctx, 795, 225)) << "the rest explains its region";
    EXPECT_FALSE(hasRegionAt(b.ctx, 316, 190)) << "the stem explains its region";
    EXPECT_FALSE(hasRegionAt(b.ctx, 298, 226)) << "the slur explains its region";
    EXPECT_TRUE(hasRegionAt(b.ctx, 1000, 600));
    // Four regions went in, so a count of one also shows that nothing else was added to the list.
    EXPECT_EQ(b.ctx.extras->regions.size(), 1u);

    ResetRecognizer(b.ctx);
    EXPECT_EQ(b.ctx.output.pageCount, 0);
    EXPECT_TRUE(b.ctx.output.pages.empty());
    EXPECT_TRUE(b.ctx.keyChanges.empty());
    EXPECT_TRUE(b.ctx.assembly.headTaken.empty());
    EXPECT_TRUE(b.ctx.chordNames.usedCharacters.empty());
    EXPECT_EQ(b.ctx.extras, nullptr);
}

TEST(OutputStages, TwoPagesInARowGiveTheOutputOfEachAlone) {
    OutputBuilder alone;
    fillPage(alone, 800);
    runOutputSteps(alone.ctx);
    const std::vector<std::int32_t> expected = digest(alone.ctx.output);

    OutputBuilder b;
    fillPage(b, 900);
    // Together with the rest at 900 this makes the first page differ from the expected one. The
    // inequality below proves that, so the later equality cannot hold merely because both pages
    // were alike.
    b.symbol(47, 540, 225, 550, 255);  // a key change the second page must not see
    runOutputSteps(b.ctx);
    EXPECT_NE(digest(b.ctx.output), expected);
    EXPECT_EQ(b.ctx.keyChanges.size(), 1u);
    ResetRecognizer(b.ctx);
    // Has to come between the reset and fillPage, which puts its symbols on a staff but does not
    // add one.
    b.restoreStaff();
    fillPage(b, 800);
    runOutputSteps(b.ctx);
    EXPECT_EQ(digest(b.ctx.output), expected);
    EXPECT_TRUE(b.ctx.keyChanges.empty());
}

TEST(OutputStages, AFailedPageLeavesNothingForTheNext) {
    OutputBuilder b;
    fillPage(b, 800);
    const RecognitionStages& stages = DefaultRecognitionStages();
    ASSERT_EQ(stages[Stage::OutputStart].run(b.ctx, 0), nullptr);
    // A second start without a reset stands in for a page that breaks off midway: the output
    // already holds a page, so the stage throws. The run after the reset must then end with one
    // page, not two.
    EXPECT_THROW(stages[Stage::OutputStart].run(b.ctx, 0), RecognitionFailure) << "a page already added";
    ResetRecognizer(b.ctx);
    b.restoreStaff();
    fillPage(b, 800);
    runOutputSteps(b.ctx);
    EXPECT_EQ(b.ctx.output.pageCount, 1);
}

// A chord name kept at step 52 over staff 0: characters C, M and 7 at rows 170..184 under one pass-1 word.
TEST(OutputStages, ChordNamesAndTheirRegions) {
    for (const bool inUse : {true, false}) {
        SCOPED_TRACE(inUse ? "characters in use" : "the covering word dropped");
        OutputBuilder b;
        fillPage(b, 800);
        auto& singles = b.ctx.text.lists[static_cast<std::size_t>(TextList::Components)];
        auto& clusters = b.ctx.text.lists[static_cast<std::size_t>(TextList::Clusters)];
        TextLine single;
        single.sizeValue = 900;
        ChordGroup group;
        for (std::int32_t k = 0; k < 3; ++k) {
            TextWord w;
            w.left = 300 + 10 * k;
            w.right = w.left + 8;
            w.top = 170;
            w.bottom = 184;
            w.text = std::string(1, "CM7"[k]);
            single.words.push_back(w);
            // k is the character's index among the words of the single Components line filled
            // here.
            group.characters.push_back(ChordCharacter{k, 0});
        }
        singles.lines.push_back(single);
        TextLine cluster;
        // The word's box, 298 to 330 by 168 to 186, encloses all three characters, which span 300
        // to 328 by 170 to 184. Its kept flag is the only thing that differs between the two
        // passes.
        TextWord word;
        word.left = 298;
        word.right = 330;
        word.top = 168;
        word.bottom = 186;
        word.text = "CM7";
        word.kept = inUse;
        cluster.words.push_back(word);
        clusters.lines.push_back(cluster);
        b.ctx.text.listsSet = true;
        b.ctx.chordNames.keptGroups.push_back(group);
        b.ctx.chordNames.kept = true;
        addRegion(b.ctx, 297, 167, 34, 20);
        runOutputSteps(b.ctx);
        const std::vector<ChordNameText>& names = b.staff(0, 0).chordNames;
        // With the covering word dropped no name is written, so nothing explains the ink and its
        // region stays.
        EXPECT_EQ(hasRegionAt(b.ctx, 297, 167), !inUse);
        EXPECT_TRUE(b.ctx.chordNames.keptGroups.empty()) << "freed after the names";
        if (!inUse) {
            EXPECT_TRUE(names.empty());
            continue;
        }
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(std::string(names[0].text.data()), "Cmaj7");
        EXPECT_EQ(names[0].position, -18);
        // Output columns count from the staff's first x in sixteenths of a spacing: (300 - 50) *
        // 16 / 20 = 200.
        EXPECT_EQ(names[0].x, 200);
        EXPECT_EQ(names[0].textSize, 19);
        // The size set on the Components line; the cluster line was given none.
        EXPECT_EQ(names[0].value, 900);
        // Lyrics read the same pass-1 line; only the chord name drops its regions.
        ASSERT_EQ(b.staff(0, 0).lyricLines.size(), 0u) << "the line lies above every staff";
    }
}

// A one-letter chord name read at step 52 drops the leftover region under it only where it is placed: a capital
// centred over a bar line (a title's last word "F" over the page's first system) or past the staff's end stays
// a picture.
TEST(OutputStages, OnlyAPlacedChordNameDropsItsRegion) {
    struct Case {
        const char* what;
        std::int32_t left, top;
        bool placed;
    };
    // The boxes are 12 wide, so left 594 centres the letter on column 600, the middle of the bar
    // at 599 to 601. The staff ends at 1150, which leaves 1160 wholly beyond it.
    const Case cases[] = {
        {"over the staff", 300, 170, true},
        {"centred over the bar line", 594, 170, false},
        {"past the staff's end", 1160, 170, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OutputBuilder b;
        fillPage(b, 800);
        auto& singles = b.ctx.text.lists[static_cast<std::size_t>(TextList::Components)];
        auto& clusters = b.ctx.text.lists[static_cast<std::size_t>(TextList::Clusters)];
        TextWord w;
        w.left = c.left;
        w.right = c.left + 12;
        w.top = c.top;
        w.bottom = c.top + 14;
        w.text = "F";
        TextLine single;
        single.sizeValue = 900;
        single.words.push_back(w);
        singles.lines.push_back(single);
        // The covering word shares the character's box and is kept in every case, so only the
        // position decides whether the name is placed.
        TextWord word = w;
        word.kept = true;
        TextLine cluster;
        cluster.words.push_back(word);
        clusters.lines.push_back(cluster);
        ChordGroup group;
        group.characters.push_back(ChordCharacter{0, 0});
        b.ctx.text.listsSet = true;
        b.ctx.chordNames.keptGroups.push_back(group);
        b.ctx.chordNames.kept = true;
        addRegion(b.ctx, c.left - 1, c.top - 1, 14, 16);
        runOutputSteps(b.ctx);
        EXPECT_EQ(b.staff(0, 0).chordNames.size(), c.placed ? 1u : 0u);
        // The region has a one-pixel margin around the letter, and must vanish exactly when the
        // name was placed.
        EXPECT_EQ(hasRegionAt(b.ctx, c.left - 1, c.top - 1), !c.placed);
    }
}

}  // namespace
}  // namespace recognition
