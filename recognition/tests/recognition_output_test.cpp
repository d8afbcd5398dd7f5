/*
 * Checks the output writers, which turn recognised symbols given in pixels into a page measured in
 * sixteenths of a staff space. The conversions are tested alone first, then an empty page, then
 * the writers that fill it through a shared fixture. The calls build on each other:
 * StartRecognitionOutput, FillRecognizedPage, then AddMeasure, the Append calls and CloseMeasure,
 * with FreeRecognitionOutput before another start. With the 20 pixel spacing of the page tests one
 * pixel is 0.8 units; x counts from the staff's left end at pixel 50, and the middle line is
 * position 32.
 */
#include "recognition/output/recognition_output.h"

#include <gtest/gtest.h>

#include <string>

#include "recognition/tests/output_builder.h"

namespace recognition {
namespace {

using testing::OutputBuilder;

// Reads up to the first zero byte, so the stored field must be terminated; for the longest
// syllable that means 31 characters and the zero.
std::string textOf(const char* field) { return std::string(field); }

// The result is a whole number of two-unit steps: d * 8 / spacing is rounded, then doubled. At 16
// pixels d 3 gives 1.5, rounded to 2 and stored as 4; at 20 pixels d 1 gives 0.4 and so 0, while d
// 2 gives 0.8 and so 2.
TEST(OutputConversions, ToSpacingUnits) {
    struct Case {
        std::int32_t spacingPx;
        std::int32_t d;
        std::int32_t units;
    };
    const Case cases[] = {
        {16, 0, 0},    {16, 1, 2},    {16, -1, -2},  // half a unit rounds away from zero
        {16, 3, 4},    {16, -3, -4},  {16, 16, 16},  {16, 131070, 131070},
        {20, 20, 16},  {20, 10, 8},   {20, 1, 0},    {20, 2, 2}, {20, -2, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.spacingPx) + " px spacing, d " + std::to_string(c.d));
        RecognitionContext ctx;
        // PageSpacing is fixed point with 1024 to the pixel.
        ctx.PageSpacing = c.spacingPx * 1024;
        EXPECT_EQ(ToSpacingUnits(ctx, c.d), c.units);
        EXPECT_EQ(ToSpacingUnits(ctx, c.d) % 2, 0);
    }
    RecognitionContext ctx;
    ctx.PageSpacing = 16 * 1024;
    // At this spacing 131070 is the last distance that converts, as the table shows; one pixel
    // more in either direction must throw rather than wrap or be cut.
    EXPECT_THROW(ToSpacingUnits(ctx, 131071), RecognitionFailure);
    EXPECT_THROW(ToSpacingUnits(ctx, -131071), RecognitionFailure);
}

// Positions run downwards from 0 on the top line, 16 to a space, and are negative above the staff.
// With 20 pixel spacing y 345 is 45 pixels down, and 45 * 16 / 20 is 36.
TEST(OutputConversions, StaffPositionAt) {
    struct Case {
        std::int32_t spacing;  // staff top line at 300
        std::int32_t y;
        std::int32_t position;
    };
    // The rounding applies to the distance from the middle line, not from the top line. At spacing
    // 32 the middle line is row 364, so rows 365 and 363 lie half a unit away and become 33 and
    // 31; 31.5 counted from the top would have given 32.
    const Case cases[] = {
        {20, 300, 0},  {20, 340, 32}, {20, 380, 64}, {20, 310, 8}, {20, 345, 36}, {20, 260, -32},
        {32, 364, 32}, {32, 365, 33}, {32, 363, 31},  // half steps round away from zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("spacing " + std::to_string(c.spacing) + ", y " + std::to_string(c.y));
        testing::GraphBuilder b(c.spacing, 300);
        EXPECT_EQ(StaffPositionAt(b.ctx, 0, c.y, 400), c.position);
        EXPECT_EQ(StaffPositionAt(b.ctx, 0, c.y, 5000), c.position) << "x beyond the staff is clamped";
    }
    testing::GraphBuilder b(20, 300);
    // A spacing of 0 pixels cannot be divided by, so the middle line's 32 comes back whatever y is
    // used here; row 390 at the normal 20 pixels would give 72.
    b.ctx.StaffTable[0].Spacing = 300;  // rounds to 0 pixels
    EXPECT_EQ(StaffPositionAt(b.ctx, 0, 390, 400), 32);
    EXPECT_THROW(StaffPositionAt(b.ctx, 1, 390, 400), RecognitionFailure);
}

// The limit counts bytes of the converted text, not characters read. Thirty letters and a times
// sign need 32 bytes, so with a limit of 31 the whole sign is dropped and no lone first byte is
// left at the end.
TEST(OutputConversions, RecognisedTextInTheCodePage) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t max;
        std::string bytes;
    };
    const Case cases[] = {
        {"ascii", "la", 31, "la"},
        {"times sign", "3\xd7", 31, "3\x81\x7e"},
        {"division sign", "\xf7", 31, "\x81\x80"},
        {"reader quote and hyphen", "\x90s\x98", 31, "'s-"},
        {"cut before a double-byte character", std::string(30, 'a') + "\xd7", 31, std::string(30, 'a')},
        {"cut at the limit", std::string(40, 'a'), 31, std::string(31, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RecognisedTextToCodePage(c.text, c.max), c.bytes);
    }
}

// Besides the empty lists this fixes the geometry and the order of calls. The builder already has
// a staff at row 200, so adding one at 400 to system 0 and one at 700 to system 1 gives systems of
// two staves and one.
TEST(OutputPage, EmptyPageHasZeroCountsAndEmptyLists) {
    OutputBuilder b;
    b.addStaff(400, 0);
    b.addStaff(700, 1);
    b.start();
    StartRecognitionOutput(b.ctx);
    FillRecognizedPage(b.ctx);
    const RecognitionOutput& out = b.ctx.output;
    EXPECT_EQ(out.pageCount, 1);
    EXPECT_EQ(out.header, (std::array<std::int32_t, 3>{1, 120, 64}));
    EXPECT_EQ(out.title[0], 0);
    const RecognizedPage& page = out.pages.at(0);
    EXPECT_EQ(page.imageWidth, 1200);
    EXPECT_EQ(page.imageHeight, 1000);
    EXPECT_EQ(page.width, 960);   // 1200 pixels at 16 units per 20
    EXPECT_EQ(page.height, 800);
    EXPECT_EQ(page.spacing, 20 * 1024);
    ASSERT_EQ(page.systems.size(), 2u);
    const RecognizedSystem& first = page.systems[0];
    // Row 200 times 0.8 is 160, and the left end at pixel 50 becomes 40.
    EXPECT_EQ(first.top, 160);
    EXPECT_EQ(first.left, 40);
    EXPECT_EQ(first.width, 880);
    EXPECT_EQ(first.height, 384 - 160);  // down to the second staff's bottom line, row 480
    ASSERT_EQ(first.staves.size(), 2u);
    EXPECT_EQ(page.systems[1].staves.size(), 1u);
    for (const RecognizedSystem& s : page.systems) {
        EXPECT_TRUE(s.slurs.empty());
        for (const RecognizedStaff& st : s.staves) {
            EXPECT_EQ(st.fixed, (std::array<std::int32_t, 4>{0, 0, -1, 0}));
            EXPECT_EQ(st.staffHeight, 64);
            EXPECT_EQ(st.left, s.left);
            EXPECT_EQ(st.width, s.width);
            EXPECT_TRUE(st.measures.empty());
            EXPECT_TRUE(st.lyricLines.empty());
            EXPECT_TRUE(st.chordNames.empty());
            EXPECT_TRUE(st.dynamics.empty());
        }
    }
    // A staff's top is measured from the page, not from its system: row 400 times 0.8 is 320.
    EXPECT_EQ(first.staves[1].top, 320);
    // The output holds a single page, and its table must be freed before a new start. Both calls
    // have to throw instead of replacing or leaking what is already there.
    EXPECT_THROW(FillRecognizedPage(b.ctx), RecognitionFailure) << "a second page";
    EXPECT_THROW(StartRecognitionOutput(b.ctx), RecognitionFailure) << "page table still allocated";
    // The arguments are system, then staff within that system: there is no system 2, and system 1
    // has just staff 0.
    EXPECT_THROW(AddMeasure(b.ctx, 2, 0), RecognitionFailure);
    EXPECT_THROW(AddMeasure(b.ctx, 1, 1), RecognitionFailure);
    FreeRecognitionOutput(b.ctx);
    EXPECT_EQ(b.ctx.output.pageCount, 0);
    EXPECT_TRUE(b.ctx.output.pages.empty());
    // After freeing, the same context can be started and filled again, which the later tests rely
    // on to get a fresh page.
    StartRecognitionOutput(b.ctx);
    FillRecognizedPage(b.ctx);
    EXPECT_EQ(b.ctx.output.pageCount, 1);
}

// Gives each writer test a started output with its page filled in, because the writers add to
// systems and staves that FillRecognizedPage creates.
class OutputWriters : public ::testing::Test {
protected:
    void SetUp() override {
        b.start();
        StartRecognitionOutput(b.ctx);
        FillRecognizedPage(b.ctx);
    }
    // Looks the staff up on every call, so it stays usable after a test frees and refills the
    // output; a reference kept across that would dangle.
    const std::vector<RecognizedMeasure>& measures() { return b.staff(0, 0).measures; }
    OutputBuilder b;  // staff 0: lines at 200..280
};

// The payload layout depends on the item type: x and position are words 1 and 2 in a clef or key
// signature, but words 3 and 4 in a time signature, whose two numbers come before them. Here x is
// 200 * 0.8 = 160. Words past those listed must be zero.
TEST_F(OutputWriters, SymbolItems) {
    struct Case {
        MeasureItemType type;
        std::int32_t code;
        std::vector<std::int32_t> words;  // leading payload words
    };
    // Centre (250, 240): x 200 pixels from the first x, the middle line.
    const Case cases[] = {
        {kItemClef, 58, {0, 160, 32, 0, 2}},
        {kItemClef, 60, {1, 160, 32, 0, -2}},
        {kItemClef, 59, {2, 160, 32, 0, 0}},
        {kItemKeySignature, 47, {0, 160, 32, 0}},
        {kItemKeySignature, 503, {3, 160, 32, 0}},
        {kItemKeySignature, 512, {-2, 160, 32, 0}},
        {kItemTimeSignature, 490, {1, 4, 4, 160, 32, 0}},
        {kItemTimeSignature, 491, {1, 2, 2, 160, 32, 0}},
        {kItemTimeSignature, 1032, {0, 3, 4, 160, 32, 0}},
        {kItemTimeSignature, 1063, {0, 6, 8, 160, 32, 0}},
    };
    AddMeasure(b.ctx, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Just the clef writer takes this value, and it must arrive unchanged in word 4.
        const std::int32_t reference = c.code == 58 ? 2 : c.code == 60 ? -2 : 0;
        if (c.type == kItemClef) AppendClef(b.ctx, 0, 0, c.code, 250, 240, reference);
        if (c.type == kItemKeySignature) AppendKeySignature(b.ctx, 0, 0, c.code, 250, 240);
        if (c.type == kItemTimeSignature) AppendTimeSignature(b.ctx, 0, 0, c.code, 250, 240);
        const MeasureItem& item = measures().back().items.back();
        EXPECT_EQ(item.type, c.type);
        for (std::size_t w = 0; w < kItemWords; ++w)
            EXPECT_EQ(item.words[w], w < c.words.size() ? c.words[w] : 0) << "word " << w;
    }
    // Codes that a writer cannot map to its symbol are refused, as are a staff the system lacks
    // and an item type unknown to AppendItem.
    EXPECT_THROW(AppendClef(b.ctx, 0, 0, 61, 250, 240, 0), RecognitionFailure);
    EXPECT_THROW(AppendKeySignature(b.ctx, 0, 0, 508, 250, 240), RecognitionFailure);
    EXPECT_THROW(AppendTimeSignature(b.ctx, 0, 0, 1000, 250, 240), RecognitionFailure);
    EXPECT_THROW(AppendClef(b.ctx, 0, 1, 58, 250, 240, 2), RecognitionFailure);
    MeasureItem unknown;
    unknown.type = 5;
    EXPECT_THROW(AppendItem(b.ctx, 0, 0, unknown), RecognitionFailure);
}

// Builds a note group straight from its payload words, so x is already in units here, unlike the
// pixel values passed to the other Append calls. The beam group is an arbitrary label that
// CloseMeasure renumbers.
MeasureItem group(std::int32_t x, std::int32_t beamGroup, bool stemless, bool up, std::int32_t left = 0,
                  std::int32_t right = 0) {
    MeasureItem item = NewNoteGroupItem();
    item.words[kGroupX] = x;
    item.words[kGroupBeamGroup] = beamGroup;
    item.words[kGroupStemless] = stemless ? 1 : 0;
    item.words[kGroupStemUp] = up ? 1 : 0;
    item.words[kGroupLeftBeams] = left;
    item.words[kGroupRightBeams] = right;
    return item;
}

// CloseMeasure drops the key signature only when three things hold together: the measure before
// ended in a single bar, this one has notes, and it has no clef. The first case meets all three,
// and each later case breaks one of them.
TEST_F(OutputWriters, KeySignatureAfterAPlainBarDisappearsFromAMeasureWithNotes) {
    struct Case {
        const char* name;
        std::int32_t earlierBar;  // -1: first measure
        bool notes;
        bool clef;
        bool kept;
    };
    const Case cases[] = {
        {"after a single bar, with notes", kBarSingle, true, false, false},
        {"after a double bar", kBarDouble, true, false, true},
        {"first measure of the staff", -1, true, false, true},
        {"without notes", kBarSingle, false, false, true},
        {"with a clef", kBarSingle, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an empty measure list, since the outcome depends on the measure before.
        FreeRecognitionOutput(b.ctx);
        StartRecognitionOutput(b.ctx);
        FillRecognizedPage(b.ctx);
        if (c.earlierBar >= 0) {
            AddMeasure(b.ctx, 0, 0);
            AppendBarLine(b.ctx, 0, 0, SystemBar{c.earlierBar, 300, 250, 250, 0});
            CloseMeasure(b.ctx, 0, 0);
        }
        AddMeasure(b.ctx, 0, 0);
        AppendKeySignature(b.ctx, 0, 0, 502, 320, 240);
        if (c.notes) AppendItem(b.ctx, 0, 0, group(400, 0, false, true));
        // The clef is appended after the notes although it stands to their left; CloseMeasure puts
        // the items in order.
        if (c.clef) AppendClef(b.ctx, 0, 0, 58, 310, 240, 2);
        AppendBarLine(b.ctx, 0, 0, SystemBar{kBarSingle, 600, 550, 550, 0});
        CloseMeasure(b.ctx, 0, 0);
        bool key = false;
        for (const MeasureItem& it : measures().back().items) key = key || it.type == kItemKeySignature;
        EXPECT_EQ(key, c.kept);
        EXPECT_EQ(measures().back().items.back().type, kItemBarLine);
    }
}

// Items are appended out of order, with the bar line first. CloseMeasure sorts them by a key that
// moves a stem-up group 10 units left and a stem-down group 10 right, and keeps the order of
// appending when keys are equal.
TEST_F(OutputWriters, CloseMeasureSortsAndNumbersBeamGroups) {
    AddMeasure(b.ctx, 0, 0);
    AppendBarLine(b.ctx, 0, 0, SystemBar{kBarSingle, 600, 550, 550, 0});
    AppendItem(b.ctx, 0, 0, group(300, 7, false, false, 0, 0));  // beamed pair, stem down: key 310
    AppendItem(b.ctx, 0, 0, group(250, 7, false, true, 0, 0));   // stem up: key 240
    AppendItem(b.ctx, 0, 0, group(120, 3, false, true, 2, 1));   // alone, touched by a beam: key 110
    AppendItem(b.ctx, 0, 0, group(110, 9, true, true));          // stemless: key 110, after the one above
    AppendKeySignature(b.ctx, 0, 0, 501, 60, 240);
    CloseMeasure(b.ctx, 0, 0);
    const std::vector<MeasureItem>& items = measures().back().items;
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[0].type, kItemKeySignature);
    struct Expect {
        std::int32_t x, beamGroup, left, right;
    };
    // Labels 3, 9 and 7 become 0, 1 and 2 in order of appearance after sorting. The lone group
    // loses its beam counts 2 and 1, having no partner, while the pair that came with none gets
    // one beam on the sides facing each other.
    const Expect expected[] = {{120, 0, 0, 0}, {110, 1, 0, 0}, {250, 2, 0, 1}, {300, 2, 1, 0}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const MeasureItem& it = items[i + 1];
        EXPECT_EQ(it.words[kGroupX], expected[i].x);
        EXPECT_EQ(it.words[kGroupBeamGroup], expected[i].beamGroup);
        EXPECT_EQ(it.words[kGroupLeftBeams], expected[i].left);
        EXPECT_EQ(it.words[kGroupRightBeams], expected[i].right);
    }
    EXPECT_EQ(items[5].type, kItemBarLine);
    // The next measure needs the bar line that closes this one.
    AddMeasure(b.ctx, 0, 0);
    CloseMeasure(b.ctx, 0, 0);
    // Closing measure 1 worked because measure 0 ends in a bar line. Emptying measure 1 takes that
    // condition away for measure 2, and it is CloseMeasure that notices, not AddMeasure.
    b.ctx.output.pages[0].systems[0].staves[0].measures[1].items.clear();
    AddMeasure(b.ctx, 0, 0);
    EXPECT_THROW(CloseMeasure(b.ctx, 0, 0), RecognitionFailure);
}

// No circle through both ends can have a radius below half their distance, so smaller values are
// raised and keep their sign. Radius -10 is 8 units and becomes -84, 200 is 160 units and stays,
// and 0 counts as positive.
TEST_F(OutputWriters, SlurRadiusIsAtLeastHalfItsChord) {
    struct Case {
        std::int32_t radius;  // pixels, negative: bulging upwards
        std::int32_t stored;
    };
    // Ends (100, 240) and (300, 250): 160 units across, 8 down; half the chord rounded up is 84.
    const Case cases[] = {{10, 84}, {-10, -84}, {200, 160}, {-200, -160}, {0, 84}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        AddSlur(b.ctx, 0, 100, 240, 300, 250, c.radius);
        const RecognizedSlur& s = b.ctx.output.pages[0].systems[0].slurs.back();
        EXPECT_EQ(s.radius, c.stored);
        EXPECT_EQ(s.startPosition, 32);
        EXPECT_EQ(s.startX, 40);
        EXPECT_EQ(s.endPosition, 40);
        EXPECT_EQ(s.endX, 200);
        EXPECT_EQ(s.tail, (std::array<std::int32_t, 11>{-1, 0, 0, 0, -1, 0, 0, 0, -1, -1, 0}));
    }
}

TEST_F(OutputWriters, SlurPositionsCountFromTheSystemTop) {
    // The staves of the page are created by FillRecognizedPage, so the output is rebuilt to take
    // in the added staff.
    FreeRecognitionOutput(b.ctx);
    b.addStaff(400, 0);
    StartRecognitionOutput(b.ctx);
    FillRecognizedPage(b.ctx);
    AddSlur(b.ctx, 1, 100, 440, 300, 440, 100);
    const RecognizedSlur& s = b.ctx.output.pages[0].systems[0].slurs.back();
    EXPECT_EQ(s.startPosition, 32 + 160);  // 200 rows below the system's top line
    EXPECT_EQ(s.endPosition, 32 + 160);
}

// The 31 byte limit includes the hyphen. Thirty letters leave room for it; with 31 the hyphen is
// dropped and the letters are kept.
TEST_F(OutputWriters, LyricSyllables) {
    struct Case {
        std::string text;
        bool hyphen;
        std::string stored;
    };
    const Case cases[] = {
        {"la", false, "la"},
        {"la", true, "la-"},
        {std::string(30, 'a'), true, std::string(30, 'a') + "-"},
        {std::string(31, 'a'), true, std::string(31, 'a')},
        {std::string(35, 'a'), false, std::string(31, 'a')},
        {"3\xd7", false, "3\x81\x7e"},
    };
    const std::int32_t line = AddLyricLine(b.ctx, 0, 300, 320, 1000, 3);
    EXPECT_EQ(line, 0);
    for (const Case& c : cases) AddLyricSyllable(b.ctx, line, 0, 300, c.text, c.hyphen);
    const LyricLine& l = b.staff(0, 0).lyricLines.at(0);
    // Row 320 is 120 pixels below the top line, and 120 * 0.8 is 96.
    EXPECT_EQ(l.position, 32 + 64);
    EXPECT_EQ(l.textSize, 1360);  // 16 x 1741 x 1000 / 20480
    EXPECT_EQ(l.styleClass, 3);
    ASSERT_EQ(l.syllables.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const LyricSyllable& s = l.syllables[i];
        EXPECT_EQ(textOf(s.text.data()), cases[i].stored);
        EXPECT_EQ(s.x, 200);
        EXPECT_EQ(s.x2, 200);
        EXPECT_EQ(s.x3, 200);
        EXPECT_EQ(s.reserved, 0);
    }
    EXPECT_THROW(AddLyricSyllable(b.ctx, 1, 0, 300, "x", false), RecognitionFailure);
}

TEST_F(OutputWriters, ChordNamesAndDynamics) {
    // Here y comes before x: row 180 is 20 pixels above the staff and gives -16, while pixel 150
    // is 100 from the left end and gives 80.
    AddChordNameText(b.ctx, 14 * 1741, 0, 180, 150, 77, "Cmaj7\xf7");
    const ChordNameText& c = b.staff(0, 0).chordNames.at(0);
    EXPECT_EQ(c.position, 32 - 48);
    EXPECT_EQ(c.x, 80);
    EXPECT_EQ(c.textSize, 19);  // 16 x 14 x 1741 / 20480
    EXPECT_EQ(c.value, 77);
    EXPECT_EQ(textOf(c.text.data()), "Cmaj7\x81\x80");
    AddDynamic(b.ctx, 0, DynamicMark{kDynamicMF, 300, 300, 0, 0});
    AddDynamic(b.ctx, 0, DynamicMark{kDynamicHairpinOpening, 300, 300, 250, 400});
    AddDynamic(b.ctx, 0, DynamicMark{kOctaveLineUp, 300, 300, 250, 400});
    const std::vector<RecognizedDynamic>& d = b.staff(0, 0).dynamics;
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].kind, kDynamicMF);
    EXPECT_EQ(d[0].position, 32 + 48);
    EXPECT_EQ(d[0].x, 200);
    // A mark without an extent of its own gets one staff space, 16 units, on either side of its x.
    // The hairpin below uses its own ends instead: pixels 250 and 400 become 160 and 280.
    EXPECT_EQ(d[0].startX, 184);
    EXPECT_EQ(d[0].endX, 216);
    EXPECT_EQ(d[1].startX, 160);
    EXPECT_EQ(d[1].endX, 280);
    // An octave line keeps its extent, as a hairpin does.
    EXPECT_EQ(d[2].startX, 160);
    EXPECT_EQ(d[2].endX, 280);
    EXPECT_THROW(AddDynamic(b.ctx, 0, DynamicMark{kOctaveLineDown + 1, 300, 300, 0, 0}), RecognitionFailure);
}

// The sign of the first number selects the kind and its size the count, so -2 is stored as flats
// with count 2, and 0 means naturals. The links are indexes into the list with -1 at both ends, so
// they stay valid when the list is handed over; the context is left with none.
TEST_F(OutputWriters, KeyChangesAreALinkedListTheCallerMayTake) {
    AddKeyChange(b.ctx, 0, 0, 0, 3);
    AddKeyChange(b.ctx, -2, 0, 0, 5);
    AddKeyChange(b.ctx, 4, 0, 0, 6);
    std::vector<KeyChangeNode> list = TakeKeyChanges(b.ctx);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].kind, kKeyChangeNaturals);
    EXPECT_EQ(list[1].kind, kKeyChangeFlats);
    EXPECT_EQ(list[1].count, 2);
    EXPECT_EQ(list[2].kind, kKeyChangeSharps);
    EXPECT_EQ(list[0].previous, -1);
    EXPECT_EQ(list[0].next, 1);
    EXPECT_EQ(list[2].previous, 1);
    EXPECT_EQ(list[2].next, -1);
    EXPECT_EQ(list[1].measure, 5);
    EXPECT_EQ(list[1].page, 0);
    EXPECT_TRUE(b.ctx.keyChanges.empty());
}

}  // namespace
}  // namespace recognition
