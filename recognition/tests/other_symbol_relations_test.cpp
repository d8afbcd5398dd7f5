#include "recognition/graph/other_symbol_relations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "recognition/graph/other_symbol_codes.h"
#include "recognition/graph/other_symbols.h"
#include "recognition/tests/graph_builder.h"

namespace recognition {
namespace {

using testing::GraphBuilder;

// Staff top line at row 300, spacing 20: position p (half spaces) lies at row 340 + 10 p.
constexpr std::int32_t kSpacing = 20;
std::int32_t rowOf(std::int32_t position) { return 340 + 10 * position; }

std::int32_t addSymbol(GraphBuilder& b, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                       std::int32_t code, std::int32_t referenceY, std::int32_t quality = 100) {
    const std::int32_t i = AddOtherSymbol(b.ctx, x0, y0, x1, y1, code, quality, referenceY);
    AddSymbolNode(b.ctx, code, i);
    return i;
}

std::vector<std::int32_t> liveCodes(const RecognitionContext& ctx, SymbolClass c) {
    std::vector<std::int32_t> out;
    for (std::int32_t i : CollectOtherSymbols(ctx, c)) out.push_back(OtherSymbolAt(ctx, i).code);
    std::sort(out.begin(), out.end());
    return out;
}

TEST(OtherSymbolRelations, DotsLinkToTheHeadOnTheirLeftOnly) {
    struct Case {
        const char* name;
        std::int32_t dotCentreX, dotCentreY;
        bool linked;
    };
    // Head from x 178 to 200 in the space above the middle line. A dot stands in a space; a speck centred on a
    // line beside the head is a piece of a slur or tie that the line's removal cut off.
    const Case cases[] = {{"1.5 spacings right of the head", 200 + 3 * kSpacing / 2, rowOf(-1), true},
                          {"left of the head", 160, rowOf(-1), false},
                          {"on the head", 190, rowOf(-1), false},
                          {"right of the head on the line below it", 200 + 3 * kSpacing / 2, rowOf(0), false},
                          {"right of the head on the line above it", 200 + 3 * kSpacing / 2, rowOf(-2), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphBuilder b(kSpacing);
        b.start();
        const std::int32_t head = b.head(178, 200, rowOf(-1), kHeadFilled, -1);
        ConnectSymbols(b.ctx);
        const std::int32_t dot = addSymbol(b, c.dotCentreX - 3, c.dotCentreY - 3, c.dotCentreX + 3, c.dotCentreY + 3,
                                           kCodeDot, c.dotCentreY);
        LinkDots(b.ctx);
        EXPECT_EQ(b.edge(kCodeDot, dot, kNodeHead, head) != nullptr, c.linked);
    }
    // A dot right of a rest supports it; one left of it does not.
    GraphBuilder b(kSpacing);
    b.start();
    ConnectSymbols(b.ctx);
    const std::int32_t rest = addSymbol(b, 400, 320, 414, 360, 55, 340);
    const std::int32_t right = addSymbol(b, 418, 337, 424, 343, kCodeDot, 340);
    const std::int32_t left = addSymbol(b, 380, 337, 386, 343, kCodeDot, 340);
    LinkDots(b.ctx);
    EXPECT_NE(b.edge(kCodeDot, right, 55, rest), nullptr);
    EXPECT_EQ(b.edge(kCodeDot, left, 55, rest), nullptr);
}

TEST(OtherSymbolRelations, StemMarksLieBeyondTheStemEnd) {
    struct Case {
        const char* name;
        std::int32_t top, topX, bottom, bottomX;  // the stem
        std::int32_t x0, y0, x1, y1;              // the mark's box
        bool linked;
        int head = 0;  // a head at the stem's lower end left of it (1), at its upper end right of it (-1), none (0)
    };
    // Marks 6 px wide, centred 0.75 spacings off the stem on the head's side.
    const Case cases[] = {
        {"below a stem hanging down", 340, 178, 410, 178, 190, 414, 196, 420, true},
        {"above a stem standing up", 260, 200, 340, 200, 182, 250, 188, 256, true},
        {"a dot beside the lower end of a stem standing up", 260, 200, 340, 200, 212, 331, 218, 337, false},
        {"a dot beside the upper end of a stem hanging down", 340, 178, 410, 178, 190, 343, 196, 349, false},
        {"below a stem hanging down from its head", 340, 178, 410, 178, 190, 414, 196, 420, true, -1},
        {"above a stem standing up from its head", 260, 200, 340, 200, 182, 250, 188, 256, true, 1},
        // A lower voice's dot in the space under an upper voice's head, right of that head's stem.
        {"a dot under the head of a stem standing up", 260, 200, 340, 200, 212, 354, 218, 360, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphBuilder b(kSpacing);
        b.start();
        const std::int32_t stem = b.stem(c.top, c.topX, c.bottom, c.bottomX);
        if (c.head > 0) b.head(c.bottomX - 24, c.bottomX + 1, c.bottom - 5);
        if (c.head < 0) b.head(c.topX - 1, c.topX + 24, c.top + 5);
        ConnectSymbols(b.ctx);
        const std::int32_t mark = addSymbol(b, c.x0, c.y0, c.x1, c.y1, 50, (c.y0 + c.y1) / 2);
        LinkHeadMarks(b.ctx);
        EXPECT_EQ(b.edge(50, mark, kNodeStem, stem) != nullptr, c.linked);
    }
}

TEST(OtherSymbolRelations, BarMarksPairOneSpacingApart) {
    struct Case {
        double apart;  // spacings
        bool related;
    };
    for (const Case c : {Case{1.0, true}, Case{0.8, true}, Case{1.3, false}, Case{0.5, false}}) {
        SCOPED_TRACE(c.apart);
        GraphBuilder b(kSpacing);
        b.start();
        ConnectSymbols(b.ctx);
        const auto dy = static_cast<std::int32_t>(std::lround(c.apart * kSpacing));
        const std::int32_t upper = addSymbol(b, 296, 327, 304, 333, kCodeBarMark, 330);
        const std::int32_t lower = addSymbol(b, 296, 327 + dy, 304, 333 + dy, kCodeBarMark, 330 + dy);
        LinkBarMarks(b.ctx);
        EXPECT_EQ(b.edge(kCodeBarMark, lower, kCodeBarMark, upper) != nullptr, c.related);
    }
}

TEST(OtherSymbolRelations, FourFlagsTakeNoPartInTheFlagRelations) {
    for (const std::int32_t code : {41, 69, 71}) {
        SCOPED_TRACE(code);
        GraphBuilder b(kSpacing);
        DrawVerticalStroke(b.page, 200, 2, 300, 400);
        b.page.fillRect(201, 300, 212, 330);
        b.start();
        const std::int32_t stem = b.stem(300, 200, 400, 200);
        const std::int32_t head = b.head(178, 200, 400);
        ConnectSymbols(b.ctx);
        // Flags meeting the stem at its top (41) or bottom (71) of the same box.
        const std::int32_t flag = addSymbol(b, 202, 300, 212, 330, code, 315);
        LinkFlags(b.ctx);
        EXPECT_EQ(b.edge(code, flag, kNodeStem, stem) != nullptr, code == 41);
        (void)head;
    }
}

TEST(OtherSymbolRelations, SharpsInKeyOrderFormOneKeySignature) {
    struct Case {
        const char* name;
        std::int32_t code;
        std::vector<std::int32_t> positions;
        std::vector<std::int32_t> keys;  // codes of the key signatures made
    };
    const Case cases[] = {
        {"three sharps", kCodeSharp, {-4, -1, -5}, {503}},
        {"the chain stops after two", kCodeSharp, {-4, -1, -4}, {501, 502}},
        {"three flats", kCodeFlat, {0, -3, 1}, {513}},
        {"flats out of order", kCodeFlat, {0, 1, 2}, {511, 511, 511}},
        {"outside the staff", kCodeSharp, {-6}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphBuilder b(kSpacing);
        b.start();
        ConnectSymbols(b.ctx);
        std::int32_t x = 100;
        for (std::int32_t position : c.positions) {
            const std::int32_t y = rowOf(position);
            addSymbol(b, x, y - 15, x + 10, y + 15, c.code, y);
            x += 15;
        }
        BuildKeySignatures(b.ctx);
        EXPECT_EQ(liveCodes(b.ctx, SymbolClass::KeySignature), c.keys);
        if (!c.keys.empty()) {
            EXPECT_TRUE(CollectOtherSymbols(b.ctx, SymbolClass::Accidental).empty());
        }
    }
}

// The ink of a key's first flat also reads, less well, as a sharp, and that sharp links to the head after the key:
// the flats make one key and the sharp another. Those two keys are readings of the same ink and compete; a key
// further along the staff does not.
TEST(OtherSymbolRelations, KeySignaturesOfTheSameInkConflict) {
    struct Case {
        const char* name;
        std::int32_t sharpX;  // left of the sharp; the flats stand at 100, 115 and 130
        bool conflict;
    };
    const Case cases[] = {
        {"the sharp read from the first flat's ink", 100, true},
        {"a sharp further along the staff", 400, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphBuilder b(kSpacing);
        b.start();
        const std::int32_t head = b.head(c.sharpX + 45, c.sharpX + 67, rowOf(0), kHeadFilled, -1);
        ConnectSymbols(b.ctx);
        std::vector<std::int32_t> flats;
        std::int32_t x = 100;
        for (std::int32_t position : {0, -3, 1}) {
            const std::int32_t y = rowOf(position);
            flats.push_back(addSymbol(b, x, y - 15, x + 10, y + 15, kCodeFlat, y));
            x += 15;
        }
        const std::int32_t sharp =
            addSymbol(b, c.sharpX, rowOf(0) - 15, c.sharpX + 10, rowOf(0) + 15, kCodeSharp, rowOf(0), 900);
        if (c.sharpX == 100) {
            const std::int32_t flatNode = FindSymbolNode(b.ctx, kCodeFlat, flats[0]);
            const std::int32_t sharpNode = FindSymbolNode(b.ctx, kCodeSharp, sharp);
            AddSymbolEdge(b.ctx, flatNode, kConflictCode, sharpNode, kConflictWeight);
            AddSymbolEdge(b.ctx, sharpNode, kConflictCode, flatNode, kConflictWeight);
        }
        LinkAccidentals(b.ctx);
        ASSERT_NE(b.edge(kCodeSharp, sharp, kNodeHead, head), nullptr);
        BuildKeySignatures(b.ctx);
        ASSERT_EQ(liveCodes(b.ctx, SymbolClass::KeySignature), (std::vector<std::int32_t>{501, 513}));
        const std::vector<std::int32_t> keys = CollectOtherSymbols(b.ctx, SymbolClass::KeySignature);
        const std::int32_t flatKey = OtherSymbolAt(b.ctx, keys[0]).code == 513 ? keys[0] : keys[1];
        const std::int32_t sharpKey = flatKey == keys[0] ? keys[1] : keys[0];
        const SymbolEdge* e = b.edge(513, flatKey, 501, sharpKey);
        EXPECT_EQ(e != nullptr && e->weight == kConflictWeight, c.conflict);
    }
}

TEST(OtherSymbolRelations, KeySignatureBesideAHeadKeepsTheLastAccidental) {
    // Two sharps in key order, the second also standing left of a head: the whole key and the key of the
    // first one compete, and the second sharp competes with the whole key.
    GraphBuilder b(kSpacing);
    b.start();
    const std::int32_t head = b.head(140, 162, rowOf(-1), kHeadFilled, -1);
    ConnectSymbols(b.ctx);
    addSymbol(b, 100, rowOf(-4) - 15, 110, rowOf(-4) + 15, kCodeSharp, rowOf(-4));
    const std::int32_t second = addSymbol(b, 115, rowOf(-1) - 15, 125, rowOf(-1) + 15, kCodeSharp, rowOf(-1));
    LinkAccidentals(b.ctx);
    ASSERT_NE(b.edge(kCodeSharp, second, kNodeHead, head), nullptr);
    BuildKeySignatures(b.ctx);
    EXPECT_EQ(liveCodes(b.ctx, SymbolClass::KeySignature), (std::vector<std::int32_t>{501, 502}));
    EXPECT_EQ(liveCodes(b.ctx, SymbolClass::Accidental), (std::vector<std::int32_t>{kCodeSharp}));
    const std::vector<std::int32_t> keys = CollectOtherSymbols(b.ctx, SymbolClass::KeySignature);
    const std::int32_t whole = OtherSymbolAt(b.ctx, keys[0]).code == 502 ? keys[0] : keys[1];
    const std::int32_t part = whole == keys[0] ? keys[1] : keys[0];
    const SymbolEdge* e = b.edge(502, whole, 501, part);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->weight, kConflictWeight);
    ASSERT_NE(b.edge(kCodeSharp, second, 502, whole), nullptr);
    EXPECT_EQ(b.edge(kCodeSharp, second, 502, whole)->weight, kConflictWeight);
}

TEST(OtherSymbolRelations, SymbolsOverAChordCharacterConflict) {
    struct Case {
        const char* name;
        std::int32_t x0, x1;  // the dynamic mark's columns; the character covers 100..120, rows 200..230
        bool conflict;
    };
    const Case cases[] = {{"covering", 102, 118, true}, {"touching", 120, 140, false}, {"a corner", 117, 140, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GraphBuilder b(kSpacing);
        b.textLine({{100, 200, 120, 230}});
        b.start();
        RegisterChordCharacters(b.ctx);
        ConnectSymbols(b.ctx);
        const std::int32_t mark = addSymbol(b, c.x0, 200, c.x1, 230, 300, 215);
        EXPECT_NO_THROW(AddSymbolCharacterConflicts(b.ctx));
        EXPECT_EQ(b.edge(300, mark, kNodeChordFirst, 0) != nullptr, c.conflict);
    }
}

TEST(OtherSymbolRelations, KeySignatureQuality) {
    GraphBuilder b(kSpacing);
    const std::int32_t q1[] = {100};
    const std::int32_t m1[] = {50};
    EXPECT_EQ(KeySignatureQuality(b.ctx, kCodeSharp, q1, m1, 1), 100);
    // Two sharps 1.2 spacings apart: the regular gap gives 0.7.
    const std::int32_t q2[] = {100, 200};
    const std::int32_t m2[] = {50, 74};
    EXPECT_EQ(KeySignatureQuality(b.ctx, kCodeSharp, q2, m2, 2), 105);
    // Three evenly spaced: 1 / sqrt(3).
    const std::int32_t q3[] = {300, 300, 300};
    const std::int32_t m3[] = {50, 70, 90};
    EXPECT_EQ(KeySignatureQuality(b.ctx, kCodeFlat, q3, m3, 3), 173);
    const std::int32_t m4[] = {50, 40};
    EXPECT_THROW(KeySignatureQuality(b.ctx, kCodeFlat, q2, m4, 2), RecognitionFailure);
}

TEST(OtherSymbolRelations, KeySignaturesRelateToAFittingClef) {
    struct Case {
        std::int32_t clef;
        std::int32_t firstPosition;
        bool related;
    };
    for (const Case c : {Case{58, -4, true}, Case{58, -2, false}, Case{60, -2, true}}) {
        SCOPED_TRACE(c.clef);
        GraphBuilder b(kSpacing);
        b.start();
        ConnectSymbols(b.ctx);
        const std::int32_t clef = addSymbol(b, 60, 280, 90, 400, c.clef, 340);
        const std::int32_t key = addSymbol(b, 100, 290, 140, 350, 503, rowOf(c.firstPosition));
        LinkKeySignatures(b.ctx);
        const SymbolEdge* e = b.edge(503, key, c.clef, clef);
        EXPECT_EQ(e != nullptr, c.related);
        if (e) {
            EXPECT_EQ(e->weight, 400);
        }
    }
}

}  // namespace
}  // namespace recognition
