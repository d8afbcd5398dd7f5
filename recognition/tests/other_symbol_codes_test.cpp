/*
 * Pins down the symbol code tables and the small lookups built on them: class membership, key
 * against clef, clef reference lines, record access, window cost, dots on rests and time
 * signatures. Most tests run a table of inputs with expected results and print the failing input.
 * Where records are needed, a test fills its own context, so indices start at 0 and those returned
 * by AddOtherSymbol go straight to the accessors. Codes or indices a function does not accept must
 * raise RecognitionFailure.
 */
#include "recognition/graph/other_symbol_codes.h"

#include <gtest/gtest.h>

#include <vector>

#include "recognition/graph/other_symbols.h"
#include "recognition/tests/graph_builder.h"

namespace recognition {
namespace {

using testing::GraphBuilder;

// The rejected codes are mostly direct neighbours of accepted ones, so a range that grows or
// shrinks by one fails: key signatures accept 500, 507, 510 and 517 but refuse 499, 508, 509 and
// 518. Classes may overlap; 47 is in Accidental, KeySignature and ClefKeyOrTime.
TEST(OtherSymbolCodes, ClassesOfTheRelationsPass) {
    struct Case {
        SymbolClass symbolClass;
        std::vector<std::int32_t> in;
        std::vector<std::int32_t> out;
    };
    const Case cases[] = {
        {SymbolClass::Dot, {48}, {47, 49, 118}},
        {SymbolClass::DotPartner, {53, 57, 82, 109, 700, 706, 710, 716, 720, 726}, {52, 58, 81, 83, 108, 707, 717, 727}},
        {SymbolClass::HeadMark, {49, 50, 51, 52, 81}, {48, 53, 80, 82}},
        {SymbolClass::Accidental, {45, 46, 47, 73, 74, 101, 102}, {44, 48, 72, 75, 100, 103}},
        {SymbolClass::BarMark, {118}, {48, 117, 119}},
        // Four flags (69 and 71) take no part in the flag relations.
        {SymbolClass::LinkedFlag, {41, 42, 43, 44, 68, 70}, {40, 45, 69, 71}},
        {SymbolClass::LineCheckedRest, {56, 57, 109}, {53, 54, 55, 82, 702}},
        {SymbolClass::KeySignature, {47, 500, 507, 510, 517}, {45, 46, 499, 508, 509, 518}},
        {SymbolClass::Clef, {58, 59, 60}, {57, 61}},
        {SymbolClass::Dynamics, {300, 307}, {299, 308}},
        {SymbolClass::ChordOverlap, {300, 55, 716, 45, 49, 64, 34}, {48, 58, 118, 500, 1032}},
        {SymbolClass::ClefKeyOrTime, {58, 60, 47, 503, 514, 490, 491, 1001, 1999}, {45, 46, 489, 492, 1000, 2000, 402}},
    };
    for (const Case& c : cases) {
        for (std::int32_t code : c.in) EXPECT_TRUE(CodeInClass(c.symbolClass, code)) << code;
        for (std::int32_t code : c.out) EXPECT_FALSE(CodeInClass(c.symbolClass, code)) << code;
    }
}

// Each row gives one position where the key fits the clef and one where it does not. The refused
// position is the one that fits the other key group (501 up against 511 up) under the same clef
// and line, so mixing up the two groups fails.
TEST(OtherSymbolCodes, KeyFitsClefByReferenceLine) {
    struct Case {
        std::int32_t key, clef, line, fits, missesAt;
    };
    // For clef 59, moving the line by 2 moves the fitting position by 2, less 7 where it would run
    // too low on the staff: key 501 fits at 0, 2, -3, -1 and 1 for lines -4 to 4.
    const Case cases[] = {
        {502, 58, 2, -4, 0},  {512, 58, 2, 0, -4}, {47, 58, 2, 0, -4},  {505, 60, -2, -2, 2}, {511, 60, -2, 2, -2},
        {501, 59, -4, 0, -3}, {511, 59, -4, -3, 0}, {501, 59, -2, 2, -1}, {511, 59, -2, -1, 2}, {501, 59, 0, -3, 1},
        {511, 59, 0, 1, -3},  {501, 59, 2, -1, 3},  {511, 59, 2, 3, -1},  {501, 59, 4, 1, -2},  {511, 59, 4, -2, 1},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(KeyFitsClef(c.key, c.fits, c.clef, c.line)) << c.key << " " << c.clef << " " << c.line;
        EXPECT_FALSE(KeyFitsClef(c.key, c.missesAt, c.clef, c.line)) << c.key << " " << c.clef << " " << c.line;
    }
    // A C clef on an odd line fits no key.
    for (std::int32_t line : {-3, -1, 1, 3})
        for (std::int32_t position = -6; position <= 6; ++position) {
            EXPECT_FALSE(KeyFitsClef(501, position, 59, line));
            EXPECT_FALSE(KeyFitsClef(511, position, 59, line));
        }
    // 46 is no key signature code and 57 no clef code; both throw instead of answering false.
    EXPECT_THROW(KeyFitsClef(46, -4, 58, 2), RecognitionFailure);
    EXPECT_THROW(KeyFitsClef(501, -4, 57, 2), RecognitionFailure);
}

TEST(OtherSymbolCodes, ClefReferenceLineAndPlaceOnTheStaff) {
    // Staff top line at 300, spacing 20: positions are 10 pixels apart, 0 on the middle line (row 340).
    GraphBuilder b(20, 300);
    RecognitionContext& ctx = b.ctx;
    const std::int32_t treble = AddOtherSymbol(ctx, 100, 280, 130, 380, 58, 100, 330);
    const std::int32_t bass = AddOtherSymbol(ctx, 100, 300, 130, 340, 60, 100, 320);
    // C clefs centred on the middle line, on position 1 a little above and below, and on position -3.
    const std::int32_t onMiddle = AddOtherSymbol(ctx, 100, 300, 130, 380, 59, 100, 340);
    const std::int32_t oddAbove = AddOtherSymbol(ctx, 100, 308, 130, 388, 59, 100, 348);
    const std::int32_t oddBelow = AddOtherSymbol(ctx, 100, 312, 130, 392, 59, 100, 352);
    const std::int32_t high = AddOtherSymbol(ctx, 100, 270, 130, 350, 59, 100, 310);
    const std::int32_t dot = AddOtherSymbol(ctx, 100, 345, 104, 349, 48, 100, 347);
    EXPECT_EQ(GetClefReferenceLine(ctx, treble), 2);
    EXPECT_EQ(GetClefReferenceLine(ctx, bass), -2);
    EXPECT_EQ(GetClefReferenceLine(ctx, onMiddle), 0);
    EXPECT_EQ(GetClefReferenceLine(ctx, oddAbove), 0);
    EXPECT_EQ(GetClefReferenceLine(ctx, oddBelow), 2);
    EXPECT_EQ(GetClefReferenceLine(ctx, high), -4);
    EXPECT_THROW(GetClefReferenceLine(ctx, dot), RecognitionFailure);

    // Row 320 is 20 pixels above the middle line, so two positions up: -2.
    const OtherSymbolPlace place = GetOtherSymbolPlace(ctx, bass);
    EXPECT_EQ(place.staff, 0);
    EXPECT_EQ(place.position, -2);

    // Without any staff the place is still answered, with staff -1 and position 10, and nothing is
    // thrown.
    RecognitionContext empty;
    AddOtherSymbol(empty, 0, 0, 4, 4, 48, 0, 2);
    const OtherSymbolPlace none = GetOtherSymbolPlace(empty, 0);
    EXPECT_EQ(none.staff, -1);
    EXPECT_EQ(none.position, 10);
    EXPECT_EQ(none.remainder, 0);
}

// Dropping a record keeps its slot: after record 0 is dropped, the others are still reached as 1
// and 2. The collectors skip the dropped one, while asking for it by index throws.
TEST(OtherSymbolCodes, AccessorsRefuseDroppedAndUnknownRecords) {
    RecognitionContext ctx;
    AddOtherSymbol(ctx, 1, 2, 3, 4, 48, 0, 3);
    AddOtherSymbol(ctx, 5, 6, 7, 8, 55, 0, 7);
    AddOtherSymbol(ctx, 9, 10, 11, 12, 48, 0, 11);
    DropOtherSymbol(ctx, 0);
    EXPECT_EQ(CollectOtherSymbols(ctx, SymbolClass::Dot), (std::vector<std::int32_t>{2}));
    EXPECT_EQ(CollectOtherSymbols(ctx, SymbolClass::DotPartner), (std::vector<std::int32_t>{1}));
    const OtherSymbolBox box = GetOtherSymbolBox(ctx, 1);
    EXPECT_EQ(box.x0, 5);
    EXPECT_EQ(box.y1, 8);
    EXPECT_EQ(GetOtherSymbolCode(ctx, 2), 48);
    EXPECT_THROW(GetOtherSymbolBox(ctx, 0), RecognitionFailure);
    // Three records were added, so 3 is the first index past the end.
    EXPECT_THROW(GetOtherSymbolCode(ctx, 3), RecognitionFailure);
    EXPECT_THROW(GetOtherSymbolCode(ctx, -1), RecognitionFailure);
}

// The m in the rows is (spacing / a) * (1 - |c| / a) * (spacing / b) * (1 - |d| / b), with a
// spacing of 20. The costs agree with 125 / sqrt(m) cut to an integer: m = 0.625 gives 158, and a
// quarter of that m gives twice the cost, 316.
TEST(OtherSymbolCodes, WindowCost) {
    RecognitionContext ctx;
    ctx.PageSpacing = 20 * 1024;
    struct Case {
        double a, b, c, d;
        std::int32_t cost;
    };
    // Usable costs lie between 10 and 1024; 1025, one above the limit, means that the window does
    // not hold the point. m = 0.01 would give 1250 and is limited, m = 400 would give 6.25 and is
    // raised.
    const Case cases[] = {
        {16, 40, 0, 0, 158},      // m = 1.25 * 0.5
        {16, 40, 0, -40, 1025},   // on the window's edge: m = 0
        {16, 40, 16.5, 0, 1025},  // outside
        {16, 40, 8, 20, 316},     // m = 0.625 / 4
        {200, 200, 0, 0, 1024},   // m = 0.01: limited to 1024
        {201, 201, 0, 0, 1025},   // m below 0.01
        {1, 1, 0, 0, 10},         // m = 400: raised to 10
        {0, 40, 0, 0, 1025},      // empty window
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowCost(ctx, c.a, c.b, c.c, c.d), c.cost) << c.a << " " << c.b << " " << c.c << " " << c.d;
}

// A rest's dots are part of its code, so adding one rewrites the record's code in place. The
// second dot adds 10 to the code of the first: 53 becomes 705, then 715.
TEST(OtherSymbolCodes, DotsOnRests) {
    RecognitionContext ctx;
    struct Case {
        std::int32_t plain, oneDot, twoDots;
    };
    const Case cases[] = {{53, 705, 715}, {54, 704, 714}, {55, 703, 713}, {56, 702, 712},
                          {57, 701, 711}, {82, 706, 716}, {109, 700, 710}};
    for (const Case& c : cases) {
        const std::int32_t i = AddOtherSymbol(ctx, 0, 0, 10, 10, c.plain, 0, 5);
        EXPECT_EQ(CountSymbolDots(c.plain), 0);
        AddDotToSymbol(ctx, i);
        EXPECT_EQ(GetOtherSymbolCode(ctx, i), c.oneDot);
        EXPECT_EQ(CountSymbolDots(c.oneDot), 1);
        AddDotToSymbol(ctx, i);
        EXPECT_EQ(GetOtherSymbolCode(ctx, i), c.twoDots);
        EXPECT_EQ(CountSymbolDots(c.twoDots), 2);
        // A third dot changes nothing, although CountSymbolDots does know the codes with three,
        // another 10 higher.
        AddDotToSymbol(ctx, i);
        EXPECT_EQ(GetOtherSymbolCode(ctx, i), c.twoDots);
        EXPECT_EQ(CountSymbolDots(c.twoDots + 10), 3);
    }
    const std::int32_t clef = AddOtherSymbol(ctx, 0, 0, 10, 10, 58, 0, 5);
    EXPECT_THROW(AddDotToSymbol(ctx, clef), RecognitionFailure);
    // 699 lies just below the dotted codes, and 707, 717 and 727 just above the last one of each
    // row of ten.
    for (std::int32_t code : {48, 58, 108, 707, 717, 727, 699})
        EXPECT_THROW(CountSymbolDots(code), RecognitionFailure) << code;
}

// From 1001 to 1999 the code is 1000 + 10 * beats + the power of two of the value: 1063 is 6 beats
// and 2^3, so 6/8, and 1122 is 12/4. Codes 490 and 491 stand for 4/4 and 2/2 with the common flag
// set.
TEST(OtherSymbolCodes, DecodeTimeSignature) {
    struct Case {
        std::int32_t code, beats, value, common;
    };
    const Case cases[] = {{490, 4, 4, 1}, {491, 2, 2, 1}, {1032, 3, 4, 0},
                          {1063, 6, 8, 0}, {1001, 0, 2, 0}, {1122, 12, 4, 0}};
    for (const Case& c : cases) {
        const TimeSignature t = DecodeTimeSignature(c.code);
        EXPECT_EQ(t.beats, c.beats) << c.code;
        EXPECT_EQ(t.value, c.value) << c.code;
        EXPECT_EQ(t.common, c.common) << c.code;
    }
    // The codes just outside both ranges throw, as does 402.
    for (std::int32_t code : {489, 492, 1000, 2000, 402})
        EXPECT_THROW(DecodeTimeSignature(code), RecognitionFailure) << code;
}

}  // namespace
}  // namespace recognition
