// The other symbols of a page drawn in the music font, through the whole pipeline with the generated table A:
// a clef and a rest are recognised, flags relate to their stems and a staccato dot to its head.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "recognition/frame/recognition_context.h"
#include "recognition/frame/recognition_engine.h"
#include "recognition/graph/other_symbol_codes.h"
#include "recognition/graph/other_symbols.h"
#include "recognition/output/recognition_output.h"
#include "recognition/page/page_image.h"
#include "recognition/tests/assembled_groups.h"
#include "recognition/tests/pattern_file.h"
#include "recognition/tests/music_page.h"
#include "recognition/tests/rendered_text.h"
#include "recognition/tests/symbol_pipeline.h"

namespace recognition::testing {
namespace {

struct Found {
    std::int32_t index, code;
    OtherSymbol symbol;
};

// The live symbols whose box centre lies within the columns.
std::vector<Found> liveSymbols(RecognitionContext& ctx, double x0, double x1) {
    std::vector<Found> out;
    for (std::int32_t i = 0; i < OtherSymbolCount(ctx); ++i) {
        const OtherSymbol& s = OtherSymbolAt(ctx, i);
        if (s.dropped) continue;
        const std::int32_t node = LookupSymbolNode(ctx, s.code, i);
        if (node < 0 || SymbolNodeAt(ctx, node).dropped) continue;
        const double cx = (s.x0 + s.x1) / 2.0;
        if (cx >= x0 && cx <= x1) out.push_back({i, s.code, s});
    }
    return out;
}

// Whether the symbol's node has a support edge to a node of the type.
bool supports(RecognitionContext& ctx, const Found& f, std::int32_t type) {
    const std::int32_t node = LookupSymbolNode(ctx, f.code, f.index);
    for (const SymbolEdge& e : SymbolNodeAt(ctx, node).edges)
        if (e.weight > 0 && SymbolNodeAt(ctx, e.target).type == type) return true;
    return false;
}

TEST(OtherSymbolPages, FlagsAndMarksRelateOnADrawnPage) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    MusicPage page;
    ASSERT_TRUE(page.valid());
    page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);  // G clef
    // Eighth and 16th notes with the stem up, an eighth with the stem down: the flag meets the stem's end.
    const QPointF up8 = page.note(260, 2, 1);
    page.glyph(0x1BF, up8.x() - 2, up8.y());
    const QPointF up16 = page.note(400, 3, 1);
    page.glyph(0x1C0, up16.x() - 2, up16.y());
    const QPointF down8 = page.note(540, -3, -1);
    page.glyph(0x1C5, down8.x(), down8.y(), MusicPage::Bottom);
    // A quarter note with a staccato dot a spacing below its head, then a quarter rest.
    QRectF head;
    page.note(700, 1, 1, &head);
    page.glyph(0x14E, head.center().x() - 0.15 * kSpacing, rowOf(1) + kSpacing, MusicPage::Centre);
    page.glyph(0x1B6, 880, rowOf(0), MusicPage::Centre);
    for (int x : {1000, 1100, 1200}) page.note(x, 0, 1);

    RecognitionContext ctx;
    ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);

    struct Case {
        const char* name;
        double x0, x1;
        std::vector<std::int32_t> codes;  // any of them
        std::int32_t related;             // node type it supports, 0 for none asked
    };
    const Case cases[] = {
        {"G clef", 40, 120, {kCodeTrebleClef}, 0},
        {"eighth flag, stem up", 270, 320, {41}, kNodeStem},
        {"16th flag, stem up", 410, 460, {42}, kNodeStem},
        {"eighth flag, stem down", 540, 590, {43}, kNodeStem},
        {"staccato dot", 680, 720, {kCodeDot, 50}, kNodeHead},
        {"quarter rest", 860, 920, {55}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool seen = false;
        for (const Found& f : liveSymbols(ctx, c.x0, c.x1)) {
            if (std::find(c.codes.begin(), c.codes.end(), f.code) == c.codes.end()) continue;
            seen = true;
            if (c.related != 0) {
                EXPECT_TRUE(supports(ctx, f, c.related)) << "code " << f.code;
            }
        }
        EXPECT_TRUE(seen);
    }
}

// The clef items the whole score assembly gives a drawn page.
std::vector<std::int32_t> assembledClefKinds(RecognitionContext& ctx) {
    const RecognitionStages& stages = DefaultRecognitionStages();
    EXPECT_EQ(stages[Stage::OutputStart].run(ctx, 0), nullptr);
    EXPECT_EQ(stages[Stage::ScoreAssembly].run(ctx, 0), nullptr);
    std::vector<std::int32_t> kinds;
    for (const RecognizedPage& page : ctx.output.pages)
        for (const RecognizedSystem& system : page.systems)
            for (const RecognizedStaff& staff : system.staves)
                for (const RecognizedMeasure& measure : staff.measures)
                    for (const MeasureItem& item : measure.items)
                        if (item.type == kItemClef) kinds.push_back(item.words[kClefKind]);
    return kinds;
}

// A treble clef with the music font's small 8 under it (as the score view draws the octave-lower treble clef)
// is read as that clef, also where the 8 touches the clef's tail or runs into it (the clef is then cut from
// the one image above the 8, and the top of the 8 can stay in the clef's box), and where a line running on
// below the staff (a system's opening line, a bar line joining the next staff) stands close beside the clef;
// without the 8, or with other ink under it, it stays the plain treble clef. Each page is read as drawn and
// resampled to 0.8 and 1.2 times its size (smaller staves; a scan at a higher resolution, where the last row of
// the tail's ink can fall under the clef's box); on thickened ink the end of the tail joins the 8 and widens its
// top.
TEST(OtherSymbolPages, TheSmallEightUnderATrebleClefMakesItTheOctaveClef) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    enum Under { Nothing, Eight, Head, Word };
    struct Case {
        const char* name;
        Under under;
        double gap, shift;  // spacings under the clef's box and to the right of its centre
        std::int32_t kind;
        double outline = 0;  // pixels of thickening of the clef and the 8 (a blurred scan's ink)
        // A stroke this many spacings beside the clef's box (negative: left of it), running from the staff
        // down past the 8 as a system's opening line or a bar line joining the next staff does; 0: none.
        double line = 0;
    };
    const Case cases[] = {
        {"plain treble clef", Nothing, 0, 0, 0},
        {"8 close under the clef", Eight, 0.2, 0, 4},
        {"8 further down and aside", Eight, 0.6, 0.25, 4},
        {"8 touching the end of the tail", Eight, -0.05, 0, 4},
        {"8 a twentieth of a spacing under the clef", Eight, 0.05, 0, 4},
        {"8 touching the tail aside", Eight, -0.05, 0.2, 4},
        {"8 sunk into the tail, thickened ink", Eight, -0.15, 0, 4, 2},
        {"8 sunk into the tail aside, thickened ink", Eight, -0.15, 0.2, 4, 2},
        {"8 touching the tail aside, thickened ink", Eight, -0.1, 0.2, 4, 2},
        {"8 run into the end of the tail", Eight, -0.3, 0, 4},
        {"a filled head under the clef", Head, 0.4, 0, 0},
        {"a word starting under the clef", Word, 0.3, 0.5, 0},
        {"8 under a clef close after the system's line", Eight, 0.2, 0, 4, 0, -0.15},
        {"8 under a clef close after the system's line, thickened ink", Eight, 0.2, 0, 4, 2, -0.15},
        {"8 under a clef touching the system's line", Eight, 0.2, 0, 4, 0, -0.02},
        {"8 under a clef close before a bar line", Eight, 0.2, 0, 4, 0, 0.15},
        {"plain treble clef close after the system's line", Nothing, 0, 0, 0, 0, -0.15},
    };
    for (const double size : {1.0, 0.8, 1.2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(size);
            MusicPage page;
            ASSERT_TRUE(page.valid());
            const QRectF clef = page.glyph(0x126, 60, rowOf(0), MusicPage::Centre, 1, c.outline);
            const double x = clef.center().x() + c.shift * kSpacing, y = clef.bottom() + c.gap * kSpacing;
            if (c.under == Eight) {
                const QRectF eight = page.glyph(0x187, 0, -1000);  // measured off the page, then placed
                page.glyph(0x187, x - eight.width() / 2, y, MusicPage::Top, 1, c.outline);
            } else if (c.under == Head) {
                page.glyph(0x1D9, x - 0.6 * kSpacing, y);
            } else if (c.under == Word) {
                page.rect(x - 0.4 * kSpacing, y, 4 * kSpacing, 0.9 * kSpacing);
            }
            if (c.line < 0) page.rect(clef.left() + c.line * kSpacing - 3, kStaffTop - 1, 3, kHeight - 20 - kStaffTop);
            if (c.line > 0) page.rect(clef.right() + c.line * kSpacing, kStaffTop - 1, 3, kHeight - 20 - kStaffTop);
            for (int nx : {300, 500, 700, 900, 1100}) page.note(nx, 1, 1);
            page.rect(kWidth - 42, kStaffTop - 1, 3, 4 * kSpacing + 2);
            if (std::getenv("OCTAVE_CLEF_SHOTS")) page.save(QString("%1/octave-clef-%2.png").arg(std::getenv("OCTAVE_CLEF_SHOTS")).arg(&c - cases));

            page.rescale(size);
            RecognitionContext ctx;
            ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
            EXPECT_EQ(assembledClefKinds(ctx), std::vector<std::int32_t>{c.kind});
        }
    }
}

// A clef change inside a staff, printed smaller than the staff's opening clef, between notes. On thickened
// ink (a blurred scan's) its template distance passes the clef threshold and pieces of its ink pass as other
// symbols; where it stands at its kind's height it is still read, and lower down it is not a clef. Broken
// by the staff lines and by breaks in its ink, it falls into more pieces, all of which are weighed together.
TEST(OtherSymbolPages, ASmallClefChangeAtItsKindsHeightIsReadOnThickenedInk) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    constexpr std::int32_t kTreble = 0, kBass = 1;  // clef kinds of the assembled items
    struct Case {
        const char* name;
        bool toTreble;   // a bass staff changing to treble, else a treble staff changing to bass
        double outline;  // pixels of thickening
        double low;      // spacings below the kind's height
        int breaks;      // rows of paper across the clef, in the staff's spaces and above it
        std::vector<std::int32_t> kinds;
    };
    const Case cases[] = {
        {"treble clef change", true, 0, 0, 0, {kBass, kTreble}},
        {"treble clef change on thickened ink", true, 2, 0, 0, {kBass, kTreble}},
        {"bass clef change on thickened ink", false, 2.5, 0, 0, {kTreble, kBass}},
        {"bass clef change", false, 0, 0, 0, {kTreble, kBass}},
        {"thickened treble clef a spacing and a half low", true, 2.5, 1.5, 0, {kBass}},
        {"treble clef change broken across four spaces", true, 0, 0, 4, {kBass, kTreble}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MusicPage page;
        ASSERT_TRUE(page.valid());
        if (c.toTreble)
            page.glyph(0x124, 60, rowOf(-4), MusicPage::Top);
        else
            page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);
        for (int nx : {250, 400}) page.note(nx, 1, 1);
        if (c.toTreble)
            page.glyph(0x126, 560, rowOf(0) + c.low * kSpacing, MusicPage::Centre, 0.8, c.outline);
        else
            page.glyph(0x124, 560, rowOf(-4) + c.low * kSpacing, MusicPage::Top, 0.8, c.outline);
        for (int k = 0; k < c.breaks; ++k) page.erase(555, rowOf(-5 + 2 * k) + 1, 0.8 * 3 * kSpacing, 2);
        for (int nx : {700, 850, 1000, 1150}) page.note(nx, 1, 1);
        page.rect(kWidth - 42, kStaffTop - 1, 3, 4 * kSpacing + 2);
        if (std::getenv("CLEF_CHANGE_SHOTS")) page.save(QString("%1/clef-change-%2.png").arg(std::getenv("CLEF_CHANGE_SHOTS")).arg(&c - cases));

        RecognitionContext ctx;
        ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
        EXPECT_EQ(assembledClefKinds(ctx), c.kinds);
    }
}

// A clef change of each kind at cue size (three quarters of the opening clef, as engravers print it), between
// notes or right before a bar line, on pages resampled to 0.8, 1.0 and 1.2 times their size and on ink
// thickened as a blurred scan shows it. Smaller than the opening clef, it is farther from the clef templates
// in its proportions than in its shape.
TEST(OtherSymbolPages, ACueSizeClefChangeOfEachKindIsRead) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    constexpr std::int32_t kTreble = 0, kBass = 1, kAlto = 2;  // clef kinds of the assembled items
    struct Kind {
        const char* name;
        std::int32_t opening, change;
    };
    const Kind kinds[] = {{"treble clef change", kBass, kTreble}, {"bass clef change", kTreble, kBass},
                          {"alto clef change", kTreble, kAlto}};
    // Draws a clef of the kind in the staff from column x, scaled by size and thickened by outline.
    auto drawClef = [](MusicPage& page, std::int32_t kind, double x, double size, double outline) {
        if (kind == kTreble)
            page.glyph(0x126, x, rowOf(0), MusicPage::Centre, size, outline);
        else if (kind == kBass)
            page.glyph(0x124, x, rowOf(-4), MusicPage::Top, size, outline);
        else
            page.glyph(0x125, x, rowOf(0), MusicPage::Centre, size, outline);
    };
    for (const Kind& k : kinds)
        for (const bool beforeBar : {false, true})
            for (const double outline : {0.0, 2.0})
                for (const double size : {1.0, 0.8, 1.2}) {
                    SCOPED_TRACE(k.name);
                    SCOPED_TRACE(beforeBar ? "before a bar line" : "between notes");
                    SCOPED_TRACE(outline > 0 ? "thickened ink" : "clean ink");
                    SCOPED_TRACE(size);
                    MusicPage page;
                    ASSERT_TRUE(page.valid());
                    drawClef(page, k.opening, 60, 1, 0);
                    for (int nx : {250, 400}) page.note(nx, 1, 1);
                    drawClef(page, k.change, 560, 0.75, outline);
                    if (beforeBar) page.rect(560 + 2.4 * kSpacing, kStaffTop - 1, 3, 4 * kSpacing + 2);
                    for (int nx : {700, 850, 1000, 1150}) page.note(nx, 1, 1);
                    page.rect(kWidth - 42, kStaffTop - 1, 3, 4 * kSpacing + 2);
                    if (std::getenv("CUE_CLEF_SHOTS"))
                        page.save(QString("%1/cue-clef-%2-%3-%4-%5.png").arg(std::getenv("CUE_CLEF_SHOTS")).arg(k.change).arg(beforeBar).arg(outline).arg(size));
                    page.rescale(size);
                    RecognitionContext ctx;
                    ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
                    EXPECT_EQ(assembledClefKinds(ctx), (std::vector<std::int32_t>{k.opening, k.change}));
                }
}

// A cue-size bass clef change on a treble staff as a scan shows it: turned a little on the glass, its thin
// strokes broken by rows of paper (breaks, each `gap` pixels high, across the staff spaces from the top one
// down), on thickened ink or blurred and speckled, on pages resampled to 0.8, 1.0 and 1.2 times their size.
// Its pieces can fit a flag with no stem beside it, or junk, more closely than the whole fits the clef; the
// whole stands at the bass clef's height and is read as that clef. Between notes, a change after notes and one
// right after a bar line; at the end of a line, a courtesy clef before the closing bar line, where the loop of
// its upper curl is no whole head: the page keeps its nine notes.
TEST(OtherSymbolPages, ABrokenCueBassClefChangeOnAScanIsReadWhole) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    constexpr std::int32_t kTreble = 0, kBass = 1;  // clef kinds of the assembled items
    struct Case {
        const char* name;
        bool lineEnd;    // a courtesy clef before the closing bar line, else two changes inside the line
        double size;     // of the clef change against the opening clef
        double outline;  // pixels of thickening
        int breaks;
        double gap;
        int blur;  // radius of the scan's blur (with speckle), 0: none
    };
    const Case cases[] = {
        {"three-quarter size, thickened, broken once", false, 0.75, 1.5, 1, 1.5, 0},
        {"three-quarter size, thickened, broken once, blurred", false, 0.75, 1.5, 1, 2.5, 1},
        {"larger, broken twice by wider gaps, blurred", false, 0.85, 0, 2, 2.5, 1},
        {"larger, broken three times by wider gaps", false, 0.85, 0, 3, 2.5, 0},
        {"larger, thickened, broken twice", false, 0.85, 1.5, 2, 1.5, 0},
        {"courtesy clef, three-quarter size, broken twice", true, 0.75, 0, 2, 1.5, 0},
        {"courtesy clef, larger, thickened, broken twice, blurred", true, 0.85, 1.5, 2, 1.5, 1},
        {"courtesy clef, larger, thickened, broken twice", true, 0.85, 1.5, 2, 1.5, 0},
        {"courtesy clef, larger, heavy ink, blurred", true, 0.85, 3, 0, 0, 1},
    };
    for (const Case& c : cases)
        for (const double scale : {0.8, 1.0, 1.2}) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(scale);
            MusicPage page;
            ASSERT_TRUE(page.valid());
            page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);
            // Columns of the clef changes; each is broken across the staff spaces from its column on.
            std::vector<double> clefs;
            std::vector<std::int32_t> expected;
            if (c.lineEnd) {
                for (int nx : {200, 300, 400, 500, 600}) page.note(nx, 1, 1);
                page.rect(700, kStaffTop - 1, 3, 4 * kSpacing + 2);
                for (int nx : {760, 860, 960, 1060}) page.note(nx, 1, 1);
                clefs = {kWidth - 42 - 0.4 * kSpacing - c.size * 2.2 * kSpacing};
                expected = {kTreble, kBass};
            } else {
                for (int nx : {200, 300}) page.note(nx, 1, 1);
                for (int nx : {520, 620}) page.note(nx, 1, 1);
                page.rect(700, kStaffTop - 1, 3, 4 * kSpacing + 2);
                page.note(760, 1, 1);
                for (int nx : {960, 1060}) page.note(nx, 1, 1);
                clefs = {420, 860};
                expected = {kTreble, kBass, kBass};
            }
            for (const double x : clefs) {
                // Its top at the top line, or a little higher, as engravers place a change inside the line.
                if (c.lineEnd)
                    page.glyph(0x124, x, rowOf(-4), MusicPage::Top, c.size, c.outline);
                else
                    page.glyph(0x124, x, rowOf(0) - 0.65 * kSpacing, MusicPage::Centre, c.size, c.outline);
                for (int k = 0; k < c.breaks; ++k) page.erase(x - 5, rowOf(-3 + 2 * k) + 2, 3 * kSpacing, c.gap);
            }
            page.rect(kWidth - 42, kStaffTop - 1, 3, 4 * kSpacing + 2);
            page.rotate(0.6);
            if (c.blur > 0) page.roughen(c.blur, 40, 5);
            page.rescale(scale);
            if (const char* dir = std::getenv("BROKEN_CLEF_SHOTS"))
                page.save(QString("%1/broken-clef-%2-%3.png").arg(dir).arg(&c - cases).arg(scale));
            RecognitionContext ctx;
            ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
            EXPECT_EQ(assembledClefKinds(ctx), expected);
            std::int32_t groups = 0;
            for (const RecognizedPage& p : ctx.output.pages)
                for (const RecognizedSystem& system : p.systems)
                    for (const RecognizedStaff& staff : system.staves)
                        for (const RecognizedMeasure& measure : staff.measures)
                            for (const MeasureItem& item : measure.items) groups += item.type == kItemNoteGroup ? 1 : 0;
            EXPECT_EQ(groups, c.lineEnd ? 9 : 7);
        }
}

// A staff's opening bass clef hangs from the top line. Music fonts draw it from about three spacings tall (its box
// centred half a spacing above the middle line) to about three and a half (centred a fifth of a spacing above
// it); on a scan its pieces (the head apart from the curve, the dots) can fit other symbols more closely than the
// whole fits the clef, and the staff must still keep it. Clean, thickened and blurred ink, on pages turned a
// little and resampled to 0.8, 1.0 and 1.2 times their size.
TEST(OtherSymbolPages, AnOpeningBassClefOfATallerFontIsRead) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    constexpr std::int32_t kBass = 1;  // clef kind of the assembled items
    struct Case {
        const char* name;
        double stretch;  // height against the music font's own clef
        double outline;  // pixels of thickening
        int blur;        // radius of the scan's blur (with speckle), 0: none
    };
    const Case cases[] = {
        {"the font's own clef", 1.0, 0, 0},         {"the font's own clef, blurred", 1.0, 1.5, 1},
        {"a clef a sixth taller", 1.17, 0, 0},      {"a clef a sixth taller, thickened", 1.17, 1.5, 0},
        {"a clef a sixth taller, blurred", 1.17, 1.5, 1}, {"a clef a fifth taller, blurred", 1.2, 1, 1},
    };
    for (const Case& c : cases)
        for (const double scale : {0.8, 1.0, 1.2}) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(scale);
            MusicPage page;
            ASSERT_TRUE(page.valid());
            page.glyph(0x124, 60, rowOf(-4), MusicPage::Top, 1, c.outline, c.stretch);
            for (int nx : {250, 400, 550}) page.note(nx, 1, 1);
            page.rect(700, kStaffTop - 1, 3, 4 * kSpacing + 2);
            for (int nx : {760, 910, 1060}) page.note(nx, 1, 1);
            page.rect(kWidth - 42, kStaffTop - 1, 3, 4 * kSpacing + 2);
            page.rotate(0.6);
            if (c.blur > 0) page.roughen(c.blur, 40, 5);
            page.rescale(scale);
            if (const char* dir = std::getenv("TALL_BASS_CLEF_SHOTS"))
                page.save(QString("%1/tall-bass-clef-%2-%3.png").arg(dir).arg(&c - cases).arg(scale));
            RecognitionContext ctx;
            ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
            EXPECT_EQ(assembledClefKinds(ctx), std::vector<std::int32_t>{kBass});
        }
}

// A double bar line with a time signature right after it, inside a staff: two bar strokes the height of the
// staff, then the digits, which on a scan run into each other. The digits' curves are near an alto clef's
// C-shaped halves and the whole stands at the middle line, where an alto clef stands; it is no clef, and the
// staff keeps its opening clef. A staff that opens with an alto clef keeps it. Each page is read as drawn and
// blurred as a scan, at 1.0, 0.8 and 0.7 times its size.
TEST(OtherSymbolPages, ADoubleBarLineBeforeATimeSignatureIsNoAltoClef) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    constexpr std::int32_t kTreble = 0, kAlto = 2;  // clef kinds of the assembled items
    struct Case {
        const char* name;
        std::int32_t opening;  // the staff's opening clef
        double second;         // width in pixels of the second stroke (the first is a thin bar line's)
        double apart;          // spacings between the strokes' left edges
        double toDigits;       // spacings between the second stroke and the digits
    };
    const Case cases[] = {
        {"two thin strokes, digits close", kTreble, 3, 0.45, 0.25},
        {"two thin strokes, digits a spacing away", kTreble, 3, 0.45, 0.9},
        {"two thin strokes wider apart", kTreble, 3, 0.6, 0.5},
        {"a thin and a thick stroke, digits close", kTreble, 8, 0.45, 0.25},
        {"a thin and a thick stroke, digits a spacing away", kTreble, 8, 0.45, 0.9},
        {"two thin strokes, digits close, alto staff", kAlto, 3, 0.45, 0.25},
    };
    for (const Case& c : cases)
        for (const bool blurred : {false, true})
            for (const double size : {1.0, 0.8, 0.7}) {
                SCOPED_TRACE(c.name);
                SCOPED_TRACE(blurred ? "blurred ink" : "clean ink");
                SCOPED_TRACE(size);
                MusicPage page;
                ASSERT_TRUE(page.valid());
                page.glyph(c.opening == kAlto ? 0x125 : 0x126, 60, rowOf(0), MusicPage::Centre);
                for (int nx : {250, 400}) page.note(nx, 1, 1);
                const double bar = 540, second = bar + c.apart * kSpacing;
                page.rect(bar, kStaffTop - 1, 3, 4 * kSpacing + 2);
                page.rect(second, kStaffTop - 1, c.second, 4 * kSpacing + 2);
                // The upper digit sits a little low, so that it meets the lower one.
                const double digits = second + c.second + c.toDigits * kSpacing;
                page.glyph(U'3', digits, kStaffTop + 0.15 * kSpacing);
                page.glyph(U'4', digits, kStaffTop + 2 * kSpacing);
                for (int nx : {700, 850, 1000, 1150}) page.note(nx, 1, 1);
                page.rect(kWidth - 42, kStaffTop - 1, 3, 4 * kSpacing + 2);
                if (blurred) page.roughen(1, 20, 7);
                if (const char* dir = std::getenv("DOUBLE_BAR_SHOTS"))
                    page.save(QString("%1/double-bar-%2-%3-%4.png").arg(dir).arg(&c - cases).arg(blurred).arg(size));
                page.rescale(size);
                RecognitionContext ctx;
                ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
                EXPECT_EQ(assembledClefKinds(ctx), std::vector<std::int32_t>{c.opening});
            }
}

// The time signatures the whole score assembly gives a drawn page, as beats/unit.
std::vector<std::string> assembledTimes(RecognitionContext& ctx) {
    const RecognitionStages& stages = DefaultRecognitionStages();
    EXPECT_EQ(stages[Stage::OutputStart].run(ctx, 0), nullptr);
    EXPECT_EQ(stages[Stage::ScoreAssembly].run(ctx, 0), nullptr);
    std::vector<std::string> times;
    for (const RecognizedPage& page : ctx.output.pages)
        for (const RecognizedSystem& system : page.systems)
            for (const RecognizedStaff& staff : system.staves)
                for (const RecognizedMeasure& measure : staff.measures)
                    for (const MeasureItem& item : measure.items)
                        if (item.type == kItemTimeSignature)
                            times.push_back(std::to_string(item.words[kTimeBeats]) + "/" + std::to_string(item.words[kTimeUnit]));
    return times;
}

// A stacked time signature after the clef, its digits in the music font filling the staff's upper and lower
// halves, is read as that signature and takes no note head from its digits' loops.
TEST(OtherSymbolPages, StackedTimeSignaturesAfterTheClef) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    struct Case {
        const char* upper;
        const char* lower;
    };
    const Case cases[] = {{"2", "4"}, {"3", "4"}, {"6", "8"}, {"9", "8"}, {"12", "8"}, {"3", "2"}, {"5", "4"}, {"6", "4"}};
    for (const Case& c : cases) {
        const std::string expected = std::string(c.upper) + "/" + c.lower;
        SCOPED_TRACE(expected);
        MusicPage page;
        ASSERT_TRUE(page.valid());
        page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);
        auto digits = [&](const char* text, double top) {
            double x = 150;
            for (const char* d = text; *d; ++d) x = page.glyph(static_cast<char32_t>(*d), x, top).right() + 1;
        };
        digits(c.upper, kStaffTop);
        digits(c.lower, kStaffTop + 2 * kSpacing);
        for (int nx : {300, 500, 700, 900, 1100}) page.note(nx, 1, 1);
        page.rect(kWidth - 42, kStaffTop - 1, 3, 4 * kSpacing + 2);
        if (std::getenv("TIME_SHOTS")) page.save(QString("%1/time-%2.png").arg(std::getenv("TIME_SHOTS")).arg(&c - cases));

        RecognitionContext ctx;
        ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
        EXPECT_EQ(assembledTimes(ctx), std::vector<std::string>{expected});
    }
}

// In a heavy house style the staff lines are thick and the digits' ink is fat: the inside of a 3 fills up
// until its templates come near a 9's, yet the 3 still opens to the left above its waist, which a 9's closed
// bowl does not. Both upper digits keep their reading over 4 whatever the lines' and the ink's thickness.
TEST(OtherSymbolPages, UpperDigitsInHeavyInk) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    for (const char32_t upper : {U'3', U'9'})
        for (const double line : {2.0, 3.0, 4.0})
            for (const double outline : {0.0, 1.0, 2.0}) {
                const std::string expected = std::string(1, static_cast<char>(upper)) + "/4";
                SCOPED_TRACE(expected);
                SCOPED_TRACE("staff lines " + std::to_string(line) + " pixels, ink thickened by " +
                             std::to_string(outline));
                MusicPage page;
                ASSERT_TRUE(page.valid());
                for (int k = 0; k < 5; ++k) page.rect(40, kStaffTop + k * kSpacing - line / 2, kWidth - 80, line);
                page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);
                page.glyph(upper, 150, kStaffTop, MusicPage::Top, 1, outline);
                page.glyph(U'4', 150, kStaffTop + 2 * kSpacing, MusicPage::Top, 1, outline);
                for (int nx : {300, 500, 700, 900, 1100}) page.note(nx, 1, 1);
                page.rect(kWidth - 42, kStaffTop - 1, 3, 4 * kSpacing + 2);
                RecognitionContext ctx;
                ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
                EXPECT_EQ(assembledTimes(ctx), std::vector<std::string>{expected});
            }
}

// The key signatures the whole score assembly gives a drawn page, as their counts (sharps positive).
std::vector<std::int32_t> assembledKeys(RecognitionContext& ctx) {
    const RecognitionStages& stages = DefaultRecognitionStages();
    EXPECT_EQ(stages[Stage::OutputStart].run(ctx, 0), nullptr);
    EXPECT_EQ(stages[Stage::ScoreAssembly].run(ctx, 0), nullptr);
    std::vector<std::int32_t> keys;
    for (const RecognizedPage& page : ctx.output.pages)
        for (const RecognizedSystem& system : page.systems)
            for (const RecognizedStaff& staff : system.staves)
                for (const RecognizedMeasure& measure : staff.measures)
                    for (const MeasureItem& item : measure.items)
                        if (item.type == kItemKeySignature) keys.push_back(item.words[kKeyCount]);
    return keys;
}

// The members of a key signature stand close, a sharp's box reaching into the next one's columns; on a
// blurred scan neighbours touch and come as one piece of ink that no single template fits. Each member is
// still read, also on thickened ink, and the key keeps its count.
TEST(OtherSymbolPages, KeySignatureMembersThatTouchAreReadOneByOne) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    constexpr char32_t kSharp = 0x1A9, kFlat = 0x1AA;
    struct Case {
        const char* name;
        char32_t sign;
        std::vector<int> positions;  // of the members, in order
        double gap;                  // spacings between one member's box and the next one's
        double outline;              // pixels of thickening
    };
    const Case cases[] = {
        {"three sharps apart", kSharp, {-4, -1, -5}, 0.15, 0},
        {"three sharps touching on thickened ink", kSharp, {-4, -1, -5}, -0.1, 1.5},
        {"three sharps touching on thicker ink", kSharp, {-4, -1, -5}, -0.1, 2},
        {"two sharps touching on thicker ink", kSharp, {-4, -1}, -0.1, 2},
        {"four sharps touching on thickened ink", kSharp, {-4, -1, -5, -2}, -0.1, 1.5},
        {"two flats close on thicker ink", kFlat, {0, -3}, -0.1, 2},
        {"three flats touching on thickened ink", kFlat, {0, -3, 1}, -0.1, 1.5},
        {"three flats touching on thicker ink", kFlat, {0, -3, 1}, -0.1, 2},
        {"four flats touching on thickened ink", kFlat, {0, -3, 1, -2}, -0.1, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MusicPage page;
        ASSERT_TRUE(page.valid());
        page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);
        double x = 150;
        for (const int position : c.positions) {
            // A flat's bowl sits on its position, its stem rises above.
            const QRectF box = c.sign == kSharp ? page.glyph(c.sign, x, rowOf(position), MusicPage::Centre, 1, c.outline)
                                                : page.glyph(c.sign, x, rowOf(position) + 0.5 * kSpacing,
                                                             MusicPage::Bottom, 1, c.outline);
            x = box.right() + c.gap * kSpacing;
        }
        for (int nx : {400, 600, 800, 1000, 1200}) page.note(nx, 1, 1);
        page.rect(kWidth - 42, kStaffTop - 1, 3, 4 * kSpacing + 2);
        if (std::getenv("KEY_SHOTS")) page.save(QString("%1/key-%2.png").arg(std::getenv("KEY_SHOTS")).arg(&c - cases));

        RecognitionContext ctx;
        ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
        const auto count = static_cast<std::int32_t>(c.positions.size());
        EXPECT_EQ(assembledKeys(ctx), std::vector<std::int32_t>{c.sign == kSharp ? count : -count});
    }
}

// In a heavier print the members of a key signature are set closer and their ink is thick; on a rough scan
// at a small size two neighbours, each still a piece of its own, together fit a flag about as well as each
// fits its sign. A flag beside no stem enters nothing, so the key lost both. Each member is read and the key
// keeps its count; sharps set the same way, and flats set wider, read so too.
TEST(OtherSymbolPages, KeySignatureMembersSetCloseOnHeavyInkAreNoFlag) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    constexpr char32_t kSharp = 0x1A9, kFlat = 0x1AA;
    struct Case {
        const char* name;
        char32_t sign;
        int count;
        double gap;  // spacings between one member's box and the next one's
    };
    const Case cases[] = {
        {"three flats close", kFlat, 3, 0.1},  {"four flats close", kFlat, 4, 0.1},
        {"three flats wider", kFlat, 3, 0.15}, {"three sharps close", kSharp, 3, 0.1},
        {"four sharps close", kSharp, 4, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> positions =
            c.sign == kSharp ? std::vector<int>{-4, -1, -5, -2} : std::vector<int>{0, -3, 1, -2};
        positions.resize(static_cast<std::size_t>(c.count));
        MusicPage page;
        ASSERT_TRUE(page.valid());
        // Staff lines and signs thickened as the heavier print and the scan's blur make them.
        for (int k = 0; k < 5; ++k) page.rect(40, kStaffTop + k * kSpacing - 2, kWidth - 80, 4);
        page.glyph(0x126, 60, rowOf(0), MusicPage::Centre, 1, 2.5);
        double x = 150;
        for (const int position : positions) {
            const QRectF box = c.sign == kSharp
                                   ? page.glyph(c.sign, x, rowOf(position), MusicPage::Centre, 1, 2.5)
                                   : page.glyph(c.sign, x, rowOf(position) + 0.5 * kSpacing, MusicPage::Bottom, 1, 2.5);
            x = box.right() + c.gap * kSpacing;
        }
        for (int nx : {400, 600, 800, 1000, 1200}) page.note(nx, 1, 1);
        page.rect(kWidth - 42, kStaffTop - 1, 3, 4 * kSpacing + 2);
        page.roughen(1, 30, 7);
        page.rescale(0.8);
        if (std::getenv("KEY_SHOTS"))
            page.save(QString("%1/heavy-key-%2.png").arg(std::getenv("KEY_SHOTS")).arg(&c - cases));

        RecognitionContext ctx;
        ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
        EXPECT_EQ(assembledKeys(ctx), std::vector<std::int32_t>{c.sign == kSharp ? c.count : -c.count});
    }
}

// Flats of a key set so close that each one's stem touches the bowl of the one before it, where that bowl
// ends on a staff line (heavy print, thick lines): line removal keeps the piece of line between bowl and stem,
// and once the touching pair is cut apart that piece sits on the later flat's stem top, which then fits no
// sign, so the key lost members. Each row draws a treble clef, the key and notes; the key keeps its count.
TEST(OtherSymbolPages, KeyFlatsTouchingAcrossAStaffLineAreReadOneByOne) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    constexpr char32_t kFlat = 0x1AA;
    struct Case {
        const char* name;
        int count;
        double gap;      // spacings between one flat's box and the next one's; below zero they overlap
        double outline;  // pixels of thickening of the signs
        int line;        // staff line thickness in pixels
        double size;     // the page's scale
        bool rough;
    };
    const Case cases[] = {
        {"three flats overlapping", 3, -0.1, 2.5, 4, 1.0, false},
        {"three flats overlapping, rough", 3, -0.1, 2.5, 4, 1.0, true},
        {"three flats overlapping, thinner ink, small", 3, -0.1, 2.0, 4, 0.9, false},
        {"three flats overlapping, thick lines, small", 3, -0.1, 2.5, 5, 0.8, false},
        {"three flats touching, small and rough", 3, -0.05, 2.5, 4, 0.8, true},
        {"four flats overlapping", 4, -0.1, 2.5, 4, 1.0, false},
        {"four flats touching, small and rough", 4, -0.05, 2.5, 4, 0.8, true},
        {"three flats overlapping, thin ink", 3, -0.1, 2.0, 4, 1.0, false},
        {"three flats just apart", 3, 0.05, 2.0, 4, 1.0, true},
        {"three flats touching, thick lines", 3, 0.0, 2.5, 5, 0.8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> positions{0, -3, 1, -2};
        positions.resize(static_cast<std::size_t>(c.count));
        MusicPage page;
        ASSERT_TRUE(page.valid());
        for (int k = 0; k < 5; ++k) page.rect(40, kStaffTop + k * kSpacing - c.line / 2.0, kWidth - 80, c.line);
        page.glyph(0x126, 60, rowOf(0), MusicPage::Centre, 1, c.outline);
        double x = 150;
        for (const int position : positions) {
            const QRectF box = page.glyph(kFlat, x, rowOf(position) + 0.5 * kSpacing, MusicPage::Bottom, 1, c.outline);
            x = box.right() + c.gap * kSpacing;
        }
        for (int nx : {400, 600, 800, 1000, 1200}) page.note(nx, 1, 1);
        page.rect(kWidth - 42, kStaffTop - 1, 3, 4 * kSpacing + 2);
        if (c.rough) page.roughen(1, 30, 7);
        page.rescale(c.size);

        RecognitionContext ctx;
        ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
        EXPECT_EQ(assembledKeys(ctx), std::vector<std::int32_t>{-c.count});
    }
}

// Keys of five to seven flats or sharps in heavy print, the members set close on thick staff lines and
// roughened as a scan blurs them. A flat on a line whose stem starts on the line above touches the bowl of the
// flat before it; once the pair is cut apart, the piece of staff line the removal kept where the two met is
// the later part's top row, and a lump there made it fit a sharp better than a flat, so the key ended before
// it. Each row draws a clef, the key, optionally a time signature close after it or a natural before the first
// note, and notes; the key keeps its count. Keys of four signs, thin ink and sharps are read so too.
TEST(OtherSymbolPages, KeysOfManySignsInHeavyPrintKeepEveryMember) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    constexpr char32_t kSharp = 0x1A9, kFlat = 0x1AA, kNatural = 0x1AB;
    enum class After { Notes, Time, Natural };
    struct Case {
        const char* name;
        char32_t sign;
        int count;
        bool bass;
        double outline;  // pixels of thickening of the signs; staff lines 4 pixels thick where above zero
        double size;     // the page's scale
        After after;
    };
    const Case cases[] = {
        {"five flats", kFlat, 5, false, 2.5, 1.0, After::Notes},
        {"six flats", kFlat, 6, false, 2.5, 1.0, After::Notes},
        {"seven flats", kFlat, 7, false, 2.5, 1.0, After::Notes},
        {"five flats, small", kFlat, 5, false, 2.5, 0.8, After::Notes},
        {"six flats, small", kFlat, 6, false, 2.5, 0.8, After::Notes},
        {"seven flats, small", kFlat, 7, false, 2.5, 0.8, After::Notes},
        {"six flats and a time signature", kFlat, 6, false, 2.5, 1.0, After::Time},
        {"seven flats and a time signature, small", kFlat, 7, false, 2.5, 0.8, After::Time},
        {"six flats and a natural before the first note", kFlat, 6, false, 2.5, 1.0, After::Natural},
        {"five flats in the bass clef", kFlat, 5, true, 2.5, 1.0, After::Notes},
        {"six flats in the bass clef", kFlat, 6, true, 2.5, 1.0, After::Notes},
        {"seven flats in the bass clef", kFlat, 7, true, 2.5, 1.0, After::Notes},
        {"four flats, small", kFlat, 4, false, 2.5, 0.8, After::Notes},
        {"four flats and a time signature, small", kFlat, 4, false, 2.5, 0.8, After::Time},
        {"six flats, thickened", kFlat, 6, false, 1.5, 1.0, After::Notes},
        {"seven flats, thin ink", kFlat, 7, false, 0, 1.0, After::Notes},
        {"six flats, thin ink, a time signature", kFlat, 6, false, 0, 0.8, After::Time},
        {"five sharps", kSharp, 5, false, 2.5, 1.0, After::Notes},
        {"seven sharps and a time signature", kSharp, 7, false, 2.5, 1.0, After::Time},
        {"six sharps in the bass clef", kSharp, 6, true, 2.5, 1.0, After::Notes},
        {"seven sharps, thin ink, small", kSharp, 7, false, 0, 0.8, After::Notes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Positions in the treble clef; in the bass clef each sign stands two steps lower.
        std::vector<int> positions =
            c.sign == kSharp ? std::vector<int>{-4, -1, -5, -2, 1, -3, 0} : std::vector<int>{0, -3, 1, -2, 2, -1, 3};
        positions.resize(static_cast<std::size_t>(c.count));
        if (c.bass)
            for (int& position : positions) position += 2;
        MusicPage page;
        ASSERT_TRUE(page.valid());
        const int line = c.outline > 0 ? 4 : 2;
        for (int k = 0; k < 5; ++k) page.rect(40, kStaffTop + k * kSpacing - line / 2.0, kWidth - 80, line);
        if (c.bass)
            page.glyph(0x124, 60, rowOf(-4), MusicPage::Top, 1, c.outline);
        else
            page.glyph(0x126, 60, rowOf(0), MusicPage::Centre, 1, c.outline);
        double x = 150;
        for (const int position : positions) {
            const QRectF box = c.sign == kSharp
                                   ? page.glyph(c.sign, x, rowOf(position), MusicPage::Centre, 1, c.outline)
                                   : page.glyph(c.sign, x, rowOf(position) + 0.5 * kSpacing, MusicPage::Bottom, 1,
                                                c.outline);
            x = box.right() + 0.1 * kSpacing;
        }
        if (c.after == After::Time) {
            x += 0.3 * kSpacing;
            page.glyph(U'3', x, kStaffTop, MusicPage::Top, 1, c.outline);
            x = page.glyph(U'4', x, kStaffTop + 2 * kSpacing, MusicPage::Top, 1, c.outline).right();
        }
        double noteX = std::max(x + 1.5 * kSpacing, 420.0);
        if (c.after == After::Natural) {
            page.glyph(kNatural, x + 1.2 * kSpacing, rowOf(positions[1]), MusicPage::Centre, 1, c.outline);
            noteX = x + 2.2 * kSpacing;
        }
        // Notes on the key's steps, the first on the second sign's.
        for (std::size_t k = 0; k < 6; ++k, noteX += 150)
            page.note(noteX, positions[(k + 1) % positions.size()], positions[(k + 1) % positions.size()] > 0 ? 1 : -1);
        page.rect(kWidth - 42, kStaffTop - 1, 3, 4 * kSpacing + 2);
        if (c.outline > 0) page.roughen(1, 30, 7);
        page.rescale(c.size);
        if (std::getenv("KEY_SHOTS"))
            page.save(QString("%1/many-key-%2.png").arg(std::getenv("KEY_SHOTS")).arg(&c - cases));

        RecognitionContext ctx;
        ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
        EXPECT_EQ(assembledKeys(ctx), std::vector<std::int32_t>{c.sign == kSharp ? c.count : -c.count});
    }
}

// A key change after a bar line inside a system: the naturals that cancel the old key's signs, then the new
// key's signs, then the measure's notes, the first of them close to the last sign (which may then read as its
// accidental). The change is recorded at the measure before it, as the key in force from the second measure
// on. From a key without signs nothing is cancelled and the new signs alone make the change; so do they when a
// time signature follows them, whatever the old key (signs before a time signature belong to no note). A
// natural that is the first note's own accidental, a lone flat before the first note, a row of naturals in a
// piece without a key change, and a lone sharp or flat before the first note of a piece without signs record
// nothing.
TEST(OtherSymbolPages, KeyChangeAfterABarLineInsideASystemIsRead) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    constexpr char32_t kSharp = 0x1A9, kFlat = 0x1AA, kNatural = 0x1AB;
    struct Sign {
        char32_t glyph;
        int position;
    };
    struct Case {
        const char* name;
        std::vector<int> opening;  // positions of the opening key's sharps (or flats, when flats is set)
        bool flats;
        std::vector<Sign> change;            // the signs after the bar line, in order
        int firstNote;                       // position of the second measure's first note
        double noteGap;                      // spacings between the last sign and that note
        std::vector<std::int32_t> expected;  // the key changes recorded: count (sharps positive), measure
        std::vector<int> chord = {};         // more heads on the first note's stem
        bool time = false;                   // a time signature 2/4 between the signs and the first note
    };
    const Case cases[] = {
        {"G to F, the flat close to a note on its line", {-4}, false, {{kNatural, -4}, {kFlat, 0}}, 0, 0.6, {-1, 0}},
        {"G to F, the first note away", {-4}, false, {{kNatural, -4}, {kFlat, 0}}, 2, 2.5, {-1, 0}},
        {"D to B flat", {-4, -1}, false, {{kNatural, -4}, {kNatural, -1}, {kFlat, 0}, {kFlat, -3}}, 1, 1.5, {-2, 0}},
        {"G to C", {-4}, false, {{kNatural, -4}}, 1, 1.5, {0, 0}},
        {"E flat to C, the first chord's top head on the middle natural's step",
         {0, -3, 1},
         true,
         {{kNatural, 0}, {kNatural, -3}, {kNatural, 1}},
         -3,
         1.0,
         {0, 0},
         {-5}},
        {"A flat to C, the first head on the second natural's step",
         {0, -3, 1, -2},
         true,
         {{kNatural, 0}, {kNatural, -3}, {kNatural, 1}, {kNatural, -2}},
         -3,
         1.0,
         {0, 0}},
        {"D to G", {-4, -1}, false, {{kNatural, -1}, {kSharp, -4}}, 1, 1.5, {1, 0}},
        {"F to D", {0}, true, {{kNatural, 0}, {kSharp, -4}, {kSharp, -1}}, 1, 1.5, {2, 0}},
        {"G, a natural on the first note", {-4}, false, {{kNatural, -4}}, -4, 0.2, {}},
        {"G, a flat on the first note", {-4}, false, {{kFlat, 0}}, 0, 0.2, {}},
        {"C, a natural before the first note", {}, false, {{kNatural, -4}}, 1, 1.5, {}},
        {"C to D", {}, false, {{kSharp, -4}, {kSharp, -1}}, 1, 1.5, {2, 0}},
        {"C to A", {}, false, {{kSharp, -4}, {kSharp, -1}, {kSharp, -5}}, 1, 1.5, {3, 0}},
        {"C to E", {}, false, {{kSharp, -4}, {kSharp, -1}, {kSharp, -5}, {kSharp, -2}}, 2, 1.5, {4, 0}},
        {"C to B flat", {}, false, {{kFlat, 0}, {kFlat, -3}}, 2, 1.5, {-2, 0}},
        {"C to E flat", {}, false, {{kFlat, 0}, {kFlat, -3}, {kFlat, 1}}, -1, 1.5, {-3, 0}},
        {"C to E flat, the last flat close to a note on its line",
         {},
         false,
         {{kFlat, 0}, {kFlat, -3}, {kFlat, 1}},
         1,
         0.6,
         {-3, 0}},
        {"C, a sharp before the first note", {}, false, {{kSharp, -4}}, 1, 1.5, {}},
        {"C, a flat on the first note", {}, false, {{kFlat, 0}}, 0, 0.2, {}},
        {"C, sharps on both heads of a first chord", {}, false, {{kSharp, -4}, {kSharp, -1}}, -1, 0.2, {}, {-4}},
        {"C, flats on both heads of a first chord", {}, false, {{kFlat, 0}, {kFlat, -3}}, -3, 0.2, {}, {0}},
        {"G to F with a change of time, no natural", {-4}, false, {{kFlat, 0}}, 1, 1.5, {-1, 0}, {}, true},
        {"D to B flat with a change of time, no naturals",
         {-4, -1},
         false,
         {{kFlat, 0}, {kFlat, -3}},
         1,
         1.5,
         {-2, 0},
         {},
         true},
        {"G to D with a change of time", {-4}, false, {{kSharp, -4}, {kSharp, -1}}, 1, 1.5, {2, 0}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MusicPage page;
        ASSERT_TRUE(page.valid());
        page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);
        // A flat's bowl sits on its position, its stem rises above.
        const auto sign = [&](char32_t glyph, double x, int position) {
            return glyph == kFlat ? page.glyph(glyph, x, rowOf(position) + 0.5 * kSpacing, MusicPage::Bottom)
                                  : page.glyph(glyph, x, rowOf(position), MusicPage::Centre);
        };
        double x = 150;
        for (const int p : c.opening) x = sign(c.flats ? kFlat : kSharp, x, p).right() + 0.2 * kSpacing;
        for (int nx : {300, 420, 540}) page.note(nx, 1, 1);
        page.rect(640, kStaffTop - 1, 3, 4 * kSpacing + 2);
        x = 665;
        for (const Sign& g : c.change) x = sign(g.glyph, x, g.position).right() + 0.2 * kSpacing;
        if (c.time) {
            x += 0.5 * kSpacing;
            const double beats = page.glyph(U'2', x, rowOf(-4), MusicPage::Top).right();
            x = std::max(beats, page.glyph(U'4', x, rowOf(0), MusicPage::Top).right()) + 0.2 * kSpacing;
        }
        x += c.noteGap * kSpacing - 0.2 * kSpacing;
        const QPointF stemEnd = page.note(x, c.firstNote, c.chord.empty() && c.firstNote < 0 ? -1 : 1);
        for (const int p : c.chord) {
            page.glyph(0x1D9, x, rowOf(p), MusicPage::Centre);
            page.rect(stemEnd.x() - 2, stemEnd.y(), 2, rowOf(p) - stemEnd.y());
        }
        for (int nx : {900, 1000}) page.note(nx, 1, 1);
        page.rect(1080, kStaffTop - 1, 3, 4 * kSpacing + 2);
        for (int nx : {1150, 1250}) page.note(nx, -4, -1);
        page.rect(kWidth - 42, kStaffTop - 1, 3, 4 * kSpacing + 2);
        if (std::getenv("KEY_SHOTS"))
            page.save(QString("%1/change-%2.png").arg(std::getenv("KEY_SHOTS")).arg(&c - cases));

        RecognitionContext ctx;
        ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
        assembledKeys(ctx);
        std::vector<std::int32_t> got;
        for (const KeyChangeNode& n : ctx.keyChanges) {
            got.push_back(n.kind == kKeyChangeSharps ? n.count : n.kind == kKeyChangeFlats ? -n.count : 0);
            got.push_back(n.measure);
        }
        EXPECT_EQ(got, c.expected);
    }
}

// The key changes recorded for a page run through the stem passes: count (sharps positive), measure.
std::vector<std::int32_t> assembledKeyChanges(RecognitionContext& ctx) {
    assembledKeys(ctx);
    std::vector<std::int32_t> got;
    for (const KeyChangeNode& n : ctx.keyChanges) {
        got.push_back(n.kind == kKeyChangeSharps ? n.count : n.kind == kKeyChangeFlats ? -n.count : 0);
        got.push_back(n.measure);
    }
    return got;
}

// A key change from flats to sharps in a heavier print: the naturals that cancel the flats are set so close
// that the piece of staff line between one natural and the next is left after line removal and joins them.
// Cut apart, the left natural's thick strokes with the pieces of line on its crossbars fit a sharp better than
// a natural, so the naturals were lost and the change was not read. Each row draws a treble clef, the old key,
// a bar line, then the naturals and the new sharps; the change is recorded at the first measure.
TEST(OtherSymbolPages, KeyChangeNaturalsTouchingAcrossAStaffLineAreRead) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    constexpr char32_t kSharp = 0x1A9, kFlat = 0x1AA, kNatural = 0x1AB;
    struct Case {
        const char* name;
        std::vector<int> flats;   // positions of the opening key's flats, each cancelled by a natural
        std::vector<int> sharps;  // positions of the new key's sharps
        double gap;               // spacings between one natural's box and the next one's
        double outline;           // pixels of thickening of the signs
        int line;                 // staff line thickness in pixels
        double size;              // the page's scale
        bool rough;
    };
    const std::vector<int> twoFlats{0, -3};
    const Case cases[] = {
        {"B flat to G", twoFlats, {-4}, 0.1, 2.0, 4, 0.9, true},
        {"B flat to G, thicker ink", twoFlats, {-4}, 0.1, 2.25, 4, 0.9, true},
        {"B flat to G, thinner lines", twoFlats, {-4}, 0.1, 2.25, 3, 0.9, true},
        {"B flat to G, wider", twoFlats, {-4}, 0.15, 2.0, 4, 0.9, true},
        {"B flat to G, large", twoFlats, {-4}, 0.15, 2.5, 4, 1.0, true},
        {"B flat to D", twoFlats, {-4, -1}, 0.125, 2.0, 4, 0.9, true},
        {"B flat to D, thinner lines", twoFlats, {-4, -1}, 0.125, 2.5, 3, 0.9, true},
        {"B flat to D, large", twoFlats, {-4, -1}, 0.1, 2.5, 4, 1.0, true},
        {"B flat to G, naturals apart", twoFlats, {-4}, 0.5, 2.0, 4, 1.0, true},
        {"B flat to G, naturals apart, thinner ink, small", twoFlats, {-4}, 0.5, 1.5, 3, 0.9, true},
        {"B flat to D, naturals apart", twoFlats, {-4, -1}, 0.5, 2.0, 4, 1.0, true},
        {"B flat to G, thin ink", twoFlats, {-4}, 0.1, 0.0, 2, 0.9, true},
        {"B flat to G, thin ink, clean", twoFlats, {-4}, 0.1, 1.0, 2, 1.0, false},
        {"B flat to G, clean", twoFlats, {-4}, 0.1, 2.0, 4, 0.9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MusicPage page;
        ASSERT_TRUE(page.valid());
        for (int k = 0; k < 5; ++k) page.rect(40, kStaffTop + k * kSpacing - c.line / 2.0, kWidth - 80, c.line);
        page.glyph(0x126, 60, rowOf(0), MusicPage::Centre, 1, c.outline);
        double x = 150;
        for (const int p : c.flats)
            x = page.glyph(kFlat, x, rowOf(p) + 0.5 * kSpacing, MusicPage::Bottom, 1, c.outline).right() +
                0.2 * kSpacing;
        for (int nx : {330, 440, 550}) page.note(nx, 1, 1);
        page.rect(640, kStaffTop - 1, 3, 4 * kSpacing + 2);
        x = 665;
        for (const int p : c.flats)
            x = page.glyph(kNatural, x, rowOf(p), MusicPage::Centre, 1, c.outline).right() + c.gap * kSpacing;
        x += (0.3 - c.gap) * kSpacing;
        for (const int p : c.sharps)
            x = page.glyph(kSharp, x, rowOf(p), MusicPage::Centre, 1, c.outline).right() + 0.2 * kSpacing;
        for (int nx : {0, 110, 220}) page.note(x + 1.2 * kSpacing + nx, 1, 1);
        page.rect(1080, kStaffTop - 1, 3, 4 * kSpacing + 2);
        for (int nx : {1150, 1250}) page.note(nx, -4, -1);
        page.rect(kWidth - 42, kStaffTop - 1, 3, 4 * kSpacing + 2);
        if (c.rough) page.roughen(1, 30, 7);
        page.rescale(c.size);
        if (std::getenv("KEY_SHOTS"))
            page.save(QString("%1/naturals-%2.png").arg(std::getenv("KEY_SHOTS")).arg(&c - cases));

        RecognitionContext ctx;
        ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
        EXPECT_EQ(assembledKeyChanges(ctx), (std::vector<std::int32_t>{static_cast<std::int32_t>(c.sharps.size()), 0}));
    }
}

// The accidental code the score assembly gives a head with the sign drawn as the music font's glyph: 1 sharp,
// 2 flat, 3 natural.
int accidentalCode(char32_t glyph) {
    return glyph == 0x1A9 ? 1 : glyph == 0x1AA ? 2 : 3;
}

// The heads of the assembled note group at `index` (in the order the assembly visits them): position and
// accidental code of each.
std::vector<std::pair<int, int>> groupHeads(RecognitionContext& ctx, int index) {
    std::vector<std::pair<int, int>> heads;
    int group = 0;
    VisitAssembledNoteGroups(ctx, [&](const MeasureItem& item, int) {
        if (group++ != index) return;
        for (int h = 0; h < item.words[kGroupHeadCount]; ++h)
            heads.emplace_back(item.words[HeadWord(h, kHeadPosition)], item.words[HeadWord(h, kHeadAccidental)]);
    });
    return heads;
}

// Two heads of a chord with their accidentals in two columns, the upper head's natural nearest, the lower
// head's sign to its left so close that on thick ink and thick staff lines the two touch through a piece of
// line. Cut apart, a natural on the left with the pieces of line on its crossbars fits a sharp better than a
// natural, so the cut was thrown away and both heads lost their naturals; it is read as a natural. A sharp or
// a flat touching the natural keeps its sign. Each row draws a treble clef, notes and the chord; the chord's
// heads keep their accidentals.
TEST(OtherSymbolPages, ChordAccidentalsTouchingANaturalOnTheirRightKeepTheirSigns) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    constexpr char32_t kSharp = 0x1A9, kFlat = 0x1AA, kNatural = 0x1AB;
    struct Case {
        const char* name;
        char32_t low;     // the lower head's accidental
        int lowPosition;  // staff positions of the two heads (half spaces, -4 top line)
        int upPosition;
        double gap;      // spacings between the lower head's accidental and the natural; below zero they overlap
        double outline;  // pixels of thickening of the signs
        int line;        // staff line thickness in pixels
        double size;     // the page's scale
        bool rough;
    };
    const Case cases[] = {
        {"naturals a fourth apart", kNatural, 0, -3, 0.1, 2.0, 4, 0.9, true},
        {"naturals a fifth apart", kNatural, 0, -4, 0.1, 2.5, 4, 0.9, true},
        {"naturals a fourth apart, higher, clean", kNatural, -1, -4, 0.0, 2.5, 3, 0.9, false},
        {"naturals a fourth apart, lower, large", kNatural, 1, -2, 0.15, 2.0, 4, 1.0, true},
        {"naturals a fifth apart, lower", kNatural, 2, -2, 0.1, 2.0, 4, 0.9, true},
        {"naturals a third apart", kNatural, -1, -3, 0.2, 2.5, 4, 1.0, true},
        {"a sharp a sixth below, overlapping", kSharp, 1, -4, -0.1, 1.5, 4, 0.9, true},
        {"a sharp a fourth below", kSharp, 0, -3, 0.15, 2.0, 4, 1.0, false},
        {"a sharp a third below", kSharp, -1, -3, 0.15, 1.5, 3, 0.9, true},
        {"a sharp a fourth below, higher", kSharp, -1, -4, 0.1, 2.0, 4, 0.9, false},
        {"a sharp a fourth below, touching", kSharp, -1, -4, 0.0, 2.0, 4, 1.0, false},
        {"a flat a fourth below, overlapping", kFlat, 0, -3, -0.1, 2.5, 4, 0.9, false},
        {"a flat a third below", kFlat, 0, -2, 0.1, 1.5, 3, 0.9, true},
        {"a flat a third below, higher", kFlat, -1, -3, 0.1, 1.5, 4, 1.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MusicPage page;
        ASSERT_TRUE(page.valid());
        for (int k = 0; k < 5; ++k) page.rect(40, kStaffTop + k * kSpacing - c.line / 2.0, kWidth - 80, c.line);
        page.glyph(0x126, 60, rowOf(0), MusicPage::Centre, 1, c.outline);
        for (int nx : {200, 300}) page.note(nx, 1, 1);
        const double head = 500;
        const double nearLeft = head - 0.2 * kSpacing - page.glyph(kNatural, 0, -1000).width();
        page.glyph(kNatural, nearLeft, rowOf(c.upPosition), MusicPage::Origin, 1, c.outline);
        const double farWidth = page.glyph(c.low, 0, -1000).width();
        page.glyph(c.low, nearLeft - c.gap * kSpacing - farWidth, rowOf(c.lowPosition), MusicPage::Origin, 1,
                   c.outline);
        page.note(head, c.lowPosition, 1);
        page.glyph(0x1D9, head, rowOf(c.upPosition), MusicPage::Centre);
        for (int nx : {700, 800, 900}) page.note(nx, 1, 1);
        page.rect(1080, kStaffTop - 1, 3, 4 * kSpacing + 2);
        for (int nx : {1150, 1250}) page.note(nx, -4, -1);
        page.rect(kWidth - 42, kStaffTop - 1, 3, 4 * kSpacing + 2);
        if (c.rough) page.roughen(1, 30, 7);
        page.rescale(c.size);
        if (std::getenv("KEY_SHOTS"))
            page.save(QString("%1/chord-natural-%2.png").arg(std::getenv("KEY_SHOTS")).arg(&c - cases));

        RecognitionContext ctx;
        ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
        std::vector<std::pair<int, int>> chord = groupHeads(ctx, 2);  // the third note group's heads
        std::sort(chord.begin(), chord.end());
        EXPECT_EQ(chord, (std::vector<std::pair<int, int>>{{c.upPosition, 3}, {c.lowPosition, accidentalCode(c.low)}}));
    }
}

// A cautionary accidental in brackets before a note, one bracket set so close that its serifs reach into the
// sign. Sign and bracket are one region, narrower than two signs side by side, which no template fits, so the sign
// was lost and the note took the key's pitch; the bracket is cut off and the sign read. Each row draws a treble
// clef, notes, the bracketed sign before a head and more notes; the fourth note group's head carries the sign.
TEST(OtherSymbolPages, AnAccidentalInBracketsTouchingItsBracketIsRead) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    constexpr char32_t kSharp = 0x1A9, kFlat = 0x1AA, kNatural = 0x1AB;
    struct Case {
        const char* name;
        char32_t sign;
        int position;    // the head's staff position (half spaces, -4 top line)
        double right;    // spacings between the sign and its right bracket; below zero they overlap
        double left;     // the same for the left bracket
        double outline;  // pixels of thickening of the signs
        double size;     // the page's scale
        bool rough;
    };
    const Case cases[] = {
        {"natural, right bracket's serifs touching", kNatural, 3, 0.05, 0.3, 0.0, 1.0, false},
        {"natural, right bracket's serifs reaching in", kNatural, 3, 0.1, 0.3, 0.0, 1.0, false},
        {"natural below the staff, thicker", kNatural, 5, 0.1, 0.3, 1.0, 1.0, false},
        {"natural, small", kNatural, 1, 0.05, 0.3, 0.0, 0.85, false},
        {"natural, left bracket's serifs touching", kNatural, 2, 0.3, 0.05, 0.0, 1.0, false},
        {"sharp, right bracket's serifs touching", kSharp, 1, 0.05, 0.3, 0.0, 1.0, false},
        {"sharp below the staff, blurred", kSharp, 5, 0.05, 0.3, 1.5, 1.0, true},
        {"flat, right bracket's serifs touching", kFlat, 1, 0.05, 0.3, 0.0, 1.0, false},
    };
    // A bracket: an upright from `top` to `bottom` with short serifs pointing to the sign (`inward` +1 right, -1 left).
    const auto bracket = [](MusicPage& page, double x, double top, double bottom, int inward) {
        const double stroke = 2.5, serif = 0.25 * kSpacing;
        page.rect(x, top, stroke, bottom - top);
        for (const double y : {top, bottom - 2.0}) page.rect(inward > 0 ? x : x + stroke - serif, y, serif, 2.0);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MusicPage page;
        ASSERT_TRUE(page.valid());
        page.glyph(0x126, 60, rowOf(0), MusicPage::Centre, 1, c.outline);
        for (int nx : {200, 320, 440}) page.note(nx, 1, 1);
        const double head = 640;
        const double width = page.glyph(c.sign, 0, -1000).width();
        const double signLeft = head - 0.6 * kSpacing - width;
        const QRectF box = page.glyph(c.sign, signLeft, rowOf(c.position), MusicPage::Origin, 1, c.outline);
        const double top = box.top() - 0.2 * kSpacing, bottom = box.bottom() + 0.2 * kSpacing;
        bracket(page, box.right() + c.right * kSpacing, top, bottom, -1);
        bracket(page, box.left() - c.left * kSpacing - 2.5, top, bottom, 1);
        page.note(head, c.position, 1);
        for (int nx : {780, 900}) page.note(nx, 1, 1);
        page.rect(1040, kStaffTop - 1, 3, 4 * kSpacing + 2);
        for (int nx : {1150, 1250}) page.note(nx, -4, -1);
        page.rect(kWidth - 42, kStaffTop - 1, 3, 4 * kSpacing + 2);
        if (c.rough) page.roughen(1, 30, 7);
        page.rescale(c.size);
        if (std::getenv("KEY_SHOTS"))
            page.save(QString("%1/bracketed-%2.png").arg(std::getenv("KEY_SHOTS")).arg(&c - cases));

        RecognitionContext ctx;
        ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
        EXPECT_EQ(groupHeads(ctx, 3), (std::vector<std::pair<int, int>>{{c.position, accidentalCode(c.sign)}}));
    }
}

// How a drawn page is inked: as printed, thickened by `outline` pixels as a scan blurs it, or thickened and
// roughened; each look at the staff sizes it lists (fractions of the test's size).
struct InkLook {
    const char* name;
    double outline;
    bool rough;
    std::vector<double> sizes;
};

// The three looks of a scan: printed and thickened at `sizes`, thickened and roughened at 1 and 1.2.
std::vector<InkLook> scanLooks(const std::vector<double>& sizes = {0.8, 1.0, 1.2}) {
    return {
        {"printed", 0, false, sizes}, {"thickened", 1.5, false, sizes}, {"thickened and rough", 1.5, true, {1.0, 1.2}}};
}

// Ends the drawn staff with a bar line, resamples the page to `size` and roughens it where `look` says so. With
// the environment variable `shotsVariable` naming a folder, the page is saved there as `name`-SIZE.png.
void finishInkedPage(MusicPage& page, const InkLook& look, double size, const char* shotsVariable,
                     const QString& name) {
    page.rect(kWidth - 42, kStaffTop - 1, 3, 4 * kSpacing + 2);
    page.rescale(size);
    if (look.rough) page.roughen(1, 40, 7);
    if (const char* dir = std::getenv(shotsVariable))
        page.save(QString("%1/%2-%3.png").arg(QString::fromLocal8Bit(dir), name).arg(size));
}

// The dot counts of the note groups the whole score assembly gives a drawn page, rests left out.
std::vector<std::int32_t> assembledDots(RecognitionContext& ctx) {
    const RecognitionStages& stages = DefaultRecognitionStages();
    EXPECT_EQ(stages[Stage::OutputStart].run(ctx, 0), nullptr);
    EXPECT_EQ(stages[Stage::ScoreAssembly].run(ctx, 0), nullptr);
    std::vector<std::int32_t> dots;
    for (const RecognizedPage& page : ctx.output.pages)
        for (const RecognizedSystem& system : page.systems)
            for (const RecognizedStaff& staff : system.staves)
                for (const RecognizedMeasure& measure : staff.measures)
                    for (const MeasureItem& item : measure.items)
                        if (item.type == kItemNoteGroup && !IsRestGroup(item)) dots.push_back(item.words[kGroupDotCount]);
    return dots;
}

// A dot beside a head lengthens its note. On a scan the dot prints rounder and larger, with specks of noise on
// its edge, and is still read as the note's dot.
TEST(OtherSymbolPages, DotsBesideHeadsAreReadOnScannedInk) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    struct Case {
        const char* name;
        double size, outline;
        int bump;  // pixels of a speck on the dot's top and bottom
    };
    const Case cases[] = {
        {"a dot", 1, 0, 0},
        {"a thickened dot", 1.2, 1.5, 0},
        {"a larger dot with specks on its edge", 1.2, 1, 2},
        {"a thickened dot with specks on its edge", 1.1, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MusicPage page;
        ASSERT_TRUE(page.valid());
        page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);
        for (int k = 0; k < 4; ++k) {
            const int position = k % 2 == 0 ? 2 : 1;  // a head on a line takes its dot in the space above
            QRectF head;
            page.note(250 + 260 * k, position, 1, &head);
            const int dotPosition = position % 2 == 0 ? position - 1 : position;
            const QRectF dot = page.glyph(0x14E, head.right() + 0.4 * kSpacing, rowOf(dotPosition), MusicPage::Centre, c.size, c.outline);
            if (c.bump > 0) {
                page.rect(dot.center().x(), dot.top() - c.bump + 0.5, 1, c.bump);
                page.rect(dot.center().x() - 1, dot.bottom() - 0.5, 1, c.bump);
            }
        }
        page.rect(kWidth - 42, kStaffTop - 1, 3, 4 * kSpacing + 2);
        if (std::getenv("DOT_SHOTS")) page.save(QString("%1/dot-%2.png").arg(std::getenv("DOT_SHOTS")).arg(&c - cases));

        RecognitionContext ctx;
        ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
        EXPECT_EQ(assembledDots(ctx), std::vector<std::int32_t>(4, 1));
    }
}

// Two voices in one column: the upper voice's head with its stem up from its right edge, the lower voice's dotted
// head a third or more below with its stem down from its left edge, its dot right of it (in the space below a
// head on a line). The dot stands just right of and below the upper stem's lower end, where that stem's head is;
// it lengthens the lower note and is no staccato of the upper one.
TEST(OtherSymbolPages, ALowerVoicesDotUnderAnUpperVoicesStemIsItsNotesDot) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    constexpr char32_t kFilled = 0x1D9, kOpen = 0x1D8;
    struct Case {
        const char* name;
        int upper, lower;  // positions
        char32_t upperHead, lowerHead;
    };
    const Case cases[] = {
        {"halves a third apart, lower on a line", -2, 0, kOpen, kOpen},
        {"halves a third apart, lower on the fourth line", 0, 2, kOpen, kOpen},
        {"halves a third apart, lower in a space", -3, -1, kOpen, kOpen},
        {"quarter over a half a fourth below", -3, 0, kFilled, kOpen},
        {"quarters a third apart, lower on a line", -2, 0, kFilled, kFilled},
    };
    for (const double size : {1.0, 0.9, 1.2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(size);
            MusicPage page;
            ASSERT_TRUE(page.valid());
            page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);
            for (int k = 0; k < 4; ++k) {
                const double x = 300 + 220 * k;
                const QRectF up = page.glyph(c.upperHead, x, rowOf(c.upper), MusicPage::Centre);
                page.rect(up.right() - 2, rowOf(c.upper) - 3.5 * kSpacing, 2, 3.5 * kSpacing);
                const QRectF down = page.glyph(c.lowerHead, x, rowOf(c.lower), MusicPage::Centre);
                page.rect(down.left(), rowOf(c.lower), 2, 3.5 * kSpacing);
                const int dotPosition = c.lower % 2 == 0 ? c.lower + 1 : c.lower;
                page.glyph(0x14E, down.right() + 0.5 * kSpacing, rowOf(dotPosition), MusicPage::Centre);
            }
            page.rect(kWidth - 42, kStaffTop - 1, 3, 4 * kSpacing + 2);
            page.rescale(size);
            if (std::getenv("DOT_SHOTS"))
                page.save(QString("%1/voices-dot-%2-%3.png").arg(std::getenv("DOT_SHOTS")).arg(&c - cases).arg(size));

            RecognitionContext ctx;
            ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
            std::vector<std::int32_t> dots = assembledDots(ctx);
            std::sort(dots.begin(), dots.end());
            EXPECT_EQ(dots, (std::vector<std::int32_t>{0, 0, 0, 0, 1, 1, 1, 1}));
        }
    }
}

// Chords of a third on lines tied to the next chord. In a heavy print the thick tip of each tie, at a head's right edge
// above the upper head or below the lower, comes apart from the thin arc as a small speck: no dot. A dot
// beside each head of a chord, clear of the heads, or a dot with the tie leaving after it, is still the
// chords' dot.
TEST(OtherSymbolPages, TieTipsAtChordHeadsAreNoDots) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    struct Case {
        const char* name;
        bool dotted;    // each head of the first chord of a pair has a dot in its space
        bool tied;      // the first chord of a pair is tied to the second
        bool tipSpeck;  // the tie's tip is a speck cut off from its arc at the head's right edge
        int dots;       // read of each chord
    };
    const Case cases[] = {
        {"tie tips cut off at the heads", false, true, true, 0},
        {"dotted chords", true, false, false, 1},
        {"dotted chords with ties after the dots", true, true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MusicPage page;
        ASSERT_TRUE(page.valid());
        page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);
        for (int k = 0; k < 4; ++k) {
            QRectF upper, lower;
            const double x = 250 + 260 * k;
            page.note(x, 2, 1, &lower);
            page.note(x, 0, 1, &upper);
            if (k % 2 == 1) continue;
            if (c.dotted)
                for (const int position : {-1, 1})  // heads on lines take their dots in the spaces above
                    page.glyph(0x14E, upper.right() + 0.4 * kSpacing, rowOf(position), MusicPage::Centre);
            if (!c.tied) continue;
            double start = upper.right() + 3;
            if (c.dotted) start = upper.right() + 0.9 * kSpacing;
            // A tie over the upper head and one under the lower, from `start` to the next chord's heads.
            const double end = x + 260 - 2;
            for (const int side : {-1, 1}) {
                const double y = rowOf(side < 0 ? 0 : 2) + side * 0.6 * kSpacing;
                if (c.tipSpeck) {
                    page.glyph(0x14E, start, y, MusicPage::Centre, 0.85);
                    start += 0.3 * kSpacing;
                }
                const QPointF a(start + 3, y), b(start + 0.3 * (end - start), y + side * 0.5 * kSpacing),
                    m(end - 0.3 * (end - start), y + side * 0.5 * kSpacing), e(end, y);
                page.line(a, b, 2);
                page.line(b, m, 3);
                page.line(m, e, 2);
                if (c.tipSpeck) start -= 0.3 * kSpacing;
            }
        }
        page.rect(kWidth - 42, kStaffTop - 1, 3, 4 * kSpacing + 2);
        if (std::getenv("DOT_SHOTS")) page.save(QString("%1/tie-%2.png").arg(std::getenv("DOT_SHOTS")).arg(&c - cases));

        RecognitionContext ctx;
        ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
        const std::vector<std::int32_t> expected = {c.dots, 0, c.dots, 0};
        EXPECT_EQ(assembledDots(ctx), expected);
    }
}

// The two dots of a double-dotted note, printed half a spacing or more apart (left edge to left edge), as
// printed, on thickened ink, where the nearer pair touches and comes as one low, wide image, and on thickened
// ink of a roughened page; at 0.8, 1 and 1.2 of the test's size (the roughened page at 1 and 1.2: at 0.8 its
// notes are lost another way). Closer still at 0.8 of the size, printed or thickened, the touching pair fits
// the end of an erased beam better than anything else. Each note keeps both dots.
TEST(OtherSymbolPages, DoubleDotsAreReadWhenTheyTouch) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    struct Case {
        double apart;  // spacings from the first dot's left edge to the second's
        InkLook look;
    };
    std::vector<Case> cases;
    for (const double apart : {0.5, 0.6})
        for (const InkLook& look : scanLooks()) cases.push_back({apart, look});
    cases.push_back({0.4, {"printed", 0, false, {0.8}}});
    cases.push_back({0.45, {"thickened", 1.5, false, {0.8}}});
    for (const Case& c : cases)
        for (const double size : c.look.sizes) {
            SCOPED_TRACE(std::to_string(c.apart) + " spacings apart, " + c.look.name + ", size " +
                         std::to_string(size));
            MusicPage page;
            ASSERT_TRUE(page.valid());
            page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);
            for (int k = 0; k < 4; ++k) {
                const int position = k % 2 == 0 ? 2 : 1;  // a head on a line takes its dots in the space above
                QRectF head;
                page.note(250 + 260 * k, position, 1, &head);
                const int dotPosition = position % 2 == 0 ? position - 1 : position;
                const QRectF dot = page.glyph(0x14E, head.right() + 0.4 * kSpacing, rowOf(dotPosition),
                                              MusicPage::Centre, 1, c.look.outline);
                page.glyph(0x14E, dot.left() + c.apart * kSpacing, rowOf(dotPosition), MusicPage::Centre, 1,
                           c.look.outline);
            }
            finishInkedPage(page, c.look, size, "DOT_SHOTS",
                            QString("double-%1-%2").arg(c.apart).arg(QString(c.look.name).replace(' ', '-')));

            RecognitionContext ctx;
            ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
            EXPECT_EQ(assembledDots(ctx), std::vector<std::int32_t>(4, 2));
        }
}

// A dot under a tie that starts above its head. On a scan the tie's thin tip may break off into a speck just
// above the dot, and the dot is still read as the note's dot, not taken with the speck for a piece of a slur.
TEST(OtherSymbolPages, DotsUnderATieWithItsTipBrokenOffAreRead) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    struct Case {
        const char* name;
        bool open;      // a half note's head, else a quarter's
        double size, outline;
        int gap;        // pixels of paper between the tie's tip and the rest of it
    };
    const Case cases[] = {
        {"a half note's dot under a whole tie", true, 1, 0, 0},
        {"a half note's dot under a tie with its tip broken off", true, 1, 0, 3},
        {"a thickened half note's dot under a tie with its tip broken off", true, 1.2, 1.5, 3},
        {"a quarter note's dot under a tie with its tip broken off", false, 1, 0, 3},
        {"a thickened quarter note's dot under a tie with its tip broken off", false, 1.2, 1.5, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MusicPage page;
        ASSERT_TRUE(page.valid());
        page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);
        for (int k = 0; k < 4; ++k) {
            const int position = k % 2 == 0 ? 0 : 2;  // heads on lines: the dot stands in the space above
            const QRectF head = page.glyph(c.open ? 0x1D8 : 0x1D9, 250 + 260 * k, rowOf(position), MusicPage::Centre, 1, c.outline > 0 ? 1 : 0);
            page.rect(head.left(), rowOf(position), 2, 3.5 * kSpacing);
            const QRectF dot = page.glyph(0x14E, head.right() + 0.4 * kSpacing, rowOf(position - 1), MusicPage::Centre, c.size, c.outline);
            // The tie: a thin arc from just left of the dot, above it, four spaces long.
            const double x0 = dot.left() - 5, y0 = rowOf(position - 2) - 2, thick = c.outline > 0 ? 1 : 0;
            for (int i = 0; i <= 160; ++i) {
                const double t = i / 160.0, x = x0 + t * 4 * kSpacing, bow = 4 * t * (1 - t);
                page.rect(x, y0 - 0.8 * kSpacing * bow - 1.5, 0.5, 2.5 + 1.5 * bow + thick);
            }
            if (c.gap > 0) page.erase(x0 + 6, y0 - 0.5 * kSpacing, c.gap, 0.5 * kSpacing + 4);
        }
        page.rect(kWidth - 42, kStaffTop - 1, 3, 4 * kSpacing + 2);
        if (std::getenv("DOT_SHOTS")) page.save(QString("%1/tie-dot-%2.png").arg(std::getenv("DOT_SHOTS")).arg(&c - cases));

        RecognitionContext ctx;
        ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
        EXPECT_EQ(assembledDots(ctx), std::vector<std::int32_t>(4, 1));
    }
}

// A tie from a note to the next note of the same pitch whose accidental stands before it (after a bar line the
// sign is printed again) may end in the sign: its thin end joins the sign's ink, and sign and stroke together
// fit no template. Each row draws a treble clef, two notes, the tied note, the tie (across a bar line in some
// rows) running into the sign, and the signed note; at 0.8, 1 and 1.2 of the test's size, as printed and on
// thickened ink. The fourth note group's head keeps its sign.
TEST(OtherSymbolPages, ASignATieRunsIntoIsRead) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    constexpr char32_t kSharp = 0x1A9, kFlat = 0x1AA, kNatural = 0x1AB;
    struct Case {
        const char* name;
        char32_t sign;
        int position;    // the tied heads' staff position (half spaces, -4 top line)
        bool barLine;    // a bar line between the tied notes, crossing the tie
        double reach;    // spacings the tie's end runs into the sign
    };
    const Case cases[] = {
        {"sharp after a bar line", kSharp, 1, true, 0.15}, {"sharp high, after a bar line", kSharp, -2, true, 0.1},
        {"flat after a bar line", kFlat, 2, true, 0.15},   {"flat in a space", kFlat, 1, false, 0.1},
        {"natural in a space", kNatural, 3, false, 0.15},  {"natural after a bar line", kNatural, 1, true, 0.15},
    };
    struct Look {
        const char* name;
        double outline;
    };
    const Look looks[] = {{"printed", 0}, {"thickened", 1.5}};
    for (const Case& c : cases)
        for (const Look& look : looks)
            for (const double size : {0.8, 1.0, 1.2}) {
                SCOPED_TRACE(std::string(c.name) + ", " + look.name + ", size " + std::to_string(size));
                MusicPage page;
                ASSERT_TRUE(page.valid());
                page.glyph(0x126, 60, rowOf(0), MusicPage::Centre, 1, look.outline);
                for (int nx : {200, 320}) page.note(nx, 1, 1);
                QRectF from;
                page.note(460, c.position, 1, &from);
                if (c.barLine) page.rect(580, kStaffTop - 1, 3, 4 * kSpacing + 2);
                const double head = 720;
                const double width = page.glyph(c.sign, 0, -1000).width();
                const double signLeft = head - 0.9 * kSpacing - width;
                page.glyph(c.sign, signLeft, rowOf(c.position), MusicPage::Origin, 1, look.outline);
                page.note(head, c.position, 1);
                // The tie: a thin arc under the heads from the tied head's right side into the sign.
                const double x0 = from.right() - 2, x1 = signLeft + c.reach * kSpacing;
                const double y0 = rowOf(c.position) + 0.4 * kSpacing, thick = look.outline > 0 ? 1 : 0;
                for (int i = 0; i <= 400; ++i) {
                    const double t = i / 400.0, x = x0 + t * (x1 - x0), bow = 4 * t * (1 - t);
                    page.rect(x, y0 + 0.45 * kSpacing * bow - 1, 1.5, 2.5 + 1.5 * bow + thick);
                }
                for (int nx : {860, 980}) page.note(nx, 1, 1);
                page.rect(1080, kStaffTop - 1, 3, 4 * kSpacing + 2);
                for (int nx : {1150, 1250}) page.note(nx, -4, -1);
                page.rect(kWidth - 42, kStaffTop - 1, 3, 4 * kSpacing + 2);
                page.rescale(size);
                if (std::getenv("KEY_SHOTS"))
                    page.save(QString("%1/tie-sign-%2-%3-%4.png")
                                  .arg(std::getenv("KEY_SHOTS"))
                                  .arg(&c - cases)
                                  .arg(look.name)
                                  .arg(size));

                RecognitionContext ctx;
                ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
                EXPECT_EQ(groupHeads(ctx, 3), (std::vector<std::pair<int, int>>{{c.position, accidentalCode(c.sign)}}));
            }
}

// The heads of the stemless head groups the whole score assembly gives a drawn page.
int assembledStemlessHeads(RecognitionContext& ctx) {
    const RecognitionStages& stages = DefaultRecognitionStages();
    EXPECT_EQ(stages[Stage::OutputStart].run(ctx, 0), nullptr);
    EXPECT_EQ(stages[Stage::ScoreAssembly].run(ctx, 0), nullptr);
    int heads = 0;
    for (const RecognizedPage& page : ctx.output.pages)
        for (const RecognizedSystem& system : page.systems)
            for (const RecognizedStaff& staff : system.staves)
                for (const RecognizedMeasure& measure : staff.measures)
                    for (const MeasureItem& item : measure.items)
                        if (item.type == kItemNoteGroup && !IsRestGroup(item) && item.words[kGroupStemless] != 0)
                            heads += static_cast<int>(item.words[kGroupHeadCount]);
    return heads;
}

// Whole notes keep their heads beside the ink that other heads, ledger lines and words put above and below
// them, which is not a stroke running on from the oval.
TEST(OtherSymbolPages, WholeNotesBesideOtherInkKeepTheirHeads) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    struct Case {
        const char* name;
        std::vector<int> positions;  // of one chord's heads
        bool ledger, word;           // a ledger line through the lowest head; a word block under it
    };
    const Case cases[] = {
        {"in a space", {1}, false, false},
        {"a third", {-1, 1}, false, false},
        {"three thirds", {-3, -1, 1}, false, false},
        {"on a ledger line below the staff", {6}, true, false},
        {"a word under the staff", {3}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MusicPage page;
        ASSERT_TRUE(page.valid());
        page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);
        for (const double x : {300.0, 700.0, 1100.0}) {
            for (const int position : c.positions) {
                const QRectF head = page.glyph(0x1D7, x, rowOf(position), MusicPage::Centre);
                if (c.ledger && position == c.positions.back())
                    page.rect(head.left() - 0.3 * kSpacing, rowOf(position) - 1, head.width() + 0.6 * kSpacing, 2);
                if (c.word && position == c.positions.back())
                    page.rect(head.left() - 0.2 * kSpacing, head.bottom() + 0.5 * kSpacing, 3 * kSpacing, 0.9 * kSpacing);
            }
            page.rect(x + 180, kStaffTop - 1, 3, 4 * kSpacing + 2);
        }
        if (std::getenv("WHOLE_SHOTS")) page.save(QString("%1/whole-%2.png").arg(std::getenv("WHOLE_SHOTS")).arg(&c - cases));

        RecognitionContext ctx;
        ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
        EXPECT_EQ(assembledStemlessHeads(ctx), 3 * static_cast<int>(c.positions.size()));
    }
}

// The flag counts the score assembly gives the stemmed notes of a drawn page, in x order.
std::vector<std::int32_t> assembledFlagCounts(RecognitionContext& ctx) {
    const RecognitionStages& stages = DefaultRecognitionStages();
    EXPECT_EQ(stages[Stage::OutputStart].run(ctx, 0), nullptr);
    EXPECT_EQ(stages[Stage::ScoreAssembly].run(ctx, 0), nullptr);
    std::vector<std::int32_t> flags;
    for (const RecognizedPage& page : ctx.output.pages)
        for (const RecognizedSystem& system : page.systems)
            for (const RecognizedStaff& staff : system.staves)
                for (const RecognizedMeasure& measure : staff.measures)
                    for (const MeasureItem& item : measure.items)
                        if (item.type == kItemNoteGroup && !IsRestGroup(item)) flags.push_back(item.words[kGroupFlagCount]);
    return flags;
}

// Eighths and 16ths with rising stems and their flags, on a staff printed small (a song's voice staff, 0.7 of
// the test's spacing) drawn at 0.8, 1.0 and 1.2 of its size, and at the test's own size: a flag is about
// two thirds of a spacing wide, and the page's threshold trims its thin edges to whole pixels, so on such
// staves its image falls a fraction of a pixel short of the flag templates' narrowest width. Every note keeps
// its flags. (Heads in the spaces: on the lines of the smallest staff some flags are still lost another way.)
TEST(OtherSymbolPages, FlagsOnSmallStavesKeepTheirCount) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    const std::vector<int> positions = {-5, -3, -1, 1, 3, 5};
    for (const int flags : {1, 2}) {
        for (const double size : {0.56, 0.7, 0.84, 1.0}) {
            SCOPED_TRACE(std::to_string(flags) + " flags at size " + std::to_string(size));
            MusicPage page;
            ASSERT_TRUE(page.valid());
            page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);
            double x = 200;
            for (const int position : positions) {
                const QPointF end = page.note(x, position, 1);
                page.glyph(flags == 1 ? 0x1BF : 0x1C0, end.x() - 2, end.y());
                x += 150;
            }
            page.rect(kWidth - 42, kStaffTop - 1, 3, 4 * kSpacing + 2);
            page.rescale(size);
            if (const char* dir = std::getenv("FLAG_SHOTS"))
                page.save(QString("%1/flags-%2-%3.png").arg(dir).arg(flags).arg(size));

            RecognitionContext ctx;
            ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
            EXPECT_EQ(assembledFlagCounts(ctx), std::vector<std::int32_t>(positions.size(), flags));
        }
    }
}

// Eighths, 16ths and 32nds whose flags lie across the staff lines, flags as printed and thickened as a scan blurs
// them at 0.8, 1 and 1.2 of the test's size, and thickened on a roughened page at 1 and 1.2. Staff removal cuts a
// thick flag where it crosses a line and a ragged edge notches it, which leaves a second, shallow crest in the
// flag's profile; only crests with paper between them are flags. On short stems the flags curl back to the stem
// and close loops of paper against it, which thickened ink makes look like hollow heads along the stem; they are
// flag ink. Every note keeps its flag count. (Thickened and roughened at 0.8, the page's notes are lost another
// way.)
TEST(OtherSymbolPages, FlagsAcrossTheLinesOfScannedInkKeepTheirCount) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    struct Case {
        const char* name;
        char32_t flag;
        int stem;  // 1 up, -1 down
        int flags;
        double longer;  // spacings the stem is drawn beyond its 3.5, for a 16th's flags to clear the head
        std::vector<int> positions;
    };
    const std::vector<Case> cases = {
        {"eighths, stems down", 0x1C5, -1, 1, 0, {-4, -3, -2, -1, 0, 1}},
        {"eighths, stems up", 0x1BF, 1, 1, 0, {0, 1, 2, 3, 4, 5}},
        {"16ths, stems down", 0x1C6, -1, 2, 0.75, {-5, -4, -3, -2, -1, 0}},
        {"16ths, stems up", 0x1C0, 1, 2, 0.75, {0, 1, 2, 3, 4, 5}},
        {"16ths, short stems down", 0x1C6, -1, 2, 0, {-5, -4, -3, -2, -1, 0}},
        {"16ths, short stems up", 0x1C0, 1, 2, 0, {0, 1, 2, 3, 4, 5}},
        {"32nds, short stems down", 0x1C7, -1, 3, 0.75, {-4, -3, -2, -1, 0, 1}},
    };
    const std::vector<InkLook> looks = scanLooks();
    for (const Case& c : cases)
        for (const InkLook& look : looks)
            for (const double size : look.sizes) {
                SCOPED_TRACE(std::string(c.name) + ", " + look.name + ", size " + std::to_string(size));
                MusicPage page;
                ASSERT_TRUE(page.valid());
                page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);
                double x = 200;
                for (const int position : c.positions) {
                    QPointF end = page.note(x, position, c.stem);
                    const double more = c.longer * kSpacing;
                    page.rect(end.x() - (c.stem > 0 ? 2 : 0), c.stem > 0 ? end.y() - more : end.y(), 2, more);
                    end.ry() -= c.stem * more;
                    if (c.stem > 0)
                        page.glyph(c.flag, end.x() - 2, end.y(), MusicPage::Top, 1, look.outline);
                    else
                        page.glyph(c.flag, end.x(), end.y(), MusicPage::Bottom, 1, look.outline);
                    x += 150;
                }
                finishInkedPage(page, look, size, "FLAG_SHOTS",
                                QString("across-%1-%2").arg(&c - cases.data()).arg(&look - looks.data()));

                RecognitionContext ctx;
                ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
                EXPECT_EQ(assembledFlagCounts(ctx), std::vector<std::int32_t>(c.positions.size(), c.flags));
            }
}

// Eighths whose stems are cut short, as where two voices share a staff: the flag then reaches back to the head
// (a falling stem's flag curls up under it, a rising stem's hangs down beside it), so flag and head touch.
// Stems of 2.25 to 2.75 spacings up and down, printed and thickened as a scan blurs them at 0.8, 1 and 1.2 of
// the test's size, and thickened on a roughened page at 1 and 1.2. A falling stem's flag loses its tip with
// the head or fills in its curl, and fits no flag template: it is read from its rise off the stem's end.
// Every note that is read keeps its flag, and quarters on short falling stems gain none. All six notes are
// read on stems of 2.75 spacings, and of 2.5 in printed ink; on shorter stems and blurred ink some heads are
// lost another way.
TEST(OtherSymbolPages, FlagsOnShortStemsTouchingTheHeadKeepTheirCount) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    struct Case {
        const char* name;
        int stem;       // 1 up, -1 down
        double length;  // the stem's length in spacings
        std::vector<int> positions;
        int flags = 1;  // 0: quarters, whose stems' feet stay without a flag
    };
    const std::vector<Case> cases = {
        {"stems down, 2.75 spacings", -1, 2.75, {-4, -3, -2, -1, 0, 1}},
        {"stems down, 2.5 spacings", -1, 2.5, {-4, -3, -2, -1, 0, 1}},
        {"stems down, 2.25 spacings", -1, 2.25, {-4, -3, -2, -1, 0, 1}},
        {"stems up, 2.75 spacings", 1, 2.75, {-1, 0, 1, 2, 3, 4}},
        {"stems up, 2.5 spacings", 1, 2.5, {-1, 0, 1, 2, 3, 4}},
        {"stems up, 2.25 spacings", 1, 2.25, {-1, 0, 1, 2, 3, 4}},
        {"quarters, stems down, 2.5 spacings", -1, 2.5, {-4, -3, -2, -1, 0, 1}, 0},
        {"quarters, stems down, 2.25 spacings", -1, 2.25, {-4, -3, -2, -1, 0, 1}, 0},
    };
    const std::vector<InkLook> looks = scanLooks();
    for (const Case& c : cases)
        for (const InkLook& look : looks)
            for (const double size : look.sizes) {
                SCOPED_TRACE(std::string(c.name) + ", " + look.name + ", size " + std::to_string(size));
                MusicPage page;
                ASSERT_TRUE(page.valid());
                page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);
                double x = 200;
                for (const int position : c.positions) {
                    const QRectF head = page.glyph(0x1D9, x, rowOf(position), MusicPage::Centre, 1, look.outline);
                    const double length = c.length * kSpacing;
                    if (c.stem > 0) {
                        page.rect(head.right() - 2, rowOf(position) - length, 2, length);
                        page.glyph(0x1BF, head.right() - 2, rowOf(position) - length, MusicPage::Top, 1, look.outline);
                    } else {
                        page.rect(head.left(), rowOf(position), 2, length);
                        if (c.flags > 0)
                            page.glyph(0x1C5, head.left(), rowOf(position) + length, MusicPage::Bottom, 1,
                                       look.outline);
                    }
                    x += 150;
                }
                finishInkedPage(page, look, size, "FLAG_SHOTS",
                                QString("short-%1-%2").arg(&c - cases.data()).arg(&look - looks.data()));

                RecognitionContext ctx;
                ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
                const std::vector<std::int32_t> flags = assembledFlagCounts(ctx);
                EXPECT_FALSE(flags.empty());
                EXPECT_EQ(flags, std::vector<std::int32_t>(flags.size(), c.flags));
                if (c.length > 2.6 || (c.length > 2.4 && look.outline == 0)) {
                    EXPECT_EQ(flags.size(), c.positions.size());
                }
            }
}

// A song's unbeamed voice: dotted eighths each followed by a 16th, every note with its own flags on a stem of the
// usual 3.5 spacings, stems up and down, heads in the spaces, on the lines and on ledger lines (a head on a line
// takes its dot in the space above; a rising stem's dot stands clear right of its flag), printed and thickened
// as a scan blurs them at 0.7, 0.8, 1 and 1.2 of the test's size, and thickened on a roughened page at 1 and
// 1.2. A 16th's two flags on a falling stem curl back towards it: thickened, they close loops of paper that
// read as hollow heads along the stem, and their ink also reads as short beams on it. Each note keeps its
// filled head, its flags and its dot: the dotted eighth and the 16th together fill a quarter.
TEST(OtherSymbolPages, DottedEighthsAndSixteenthsOfAnUnbeamedVoiceKeepTheirValues) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    constexpr int kFilled = 3;  // the head shape of a filled head
    struct Case {
        const char* name;
        int stem;                                // 1 up, -1 down
        std::vector<std::pair<int, int>> pairs;  // positions of the dotted eighth and the 16th
    };
    const std::vector<Case> cases = {
        {"stems up, heads in spaces", 1, {{1, 3}, {3, 1}, {-1, 1}, {1, -1}}},
        {"stems up, heads on lines", 1, {{2, 0}, {0, 2}, {4, 2}, {2, 4}}},
        {"stems up, heads on ledger lines below", 1, {{6, 7}, {7, 6}, {8, 6}, {6, 8}}},
        {"stems down, heads in spaces", -1, {{-3, -1}, {-1, -3}, {-5, -3}, {-3, -5}}},
        {"stems down, heads on lines", -1, {{-2, -4}, {-4, -2}, {0, -2}, {-2, 0}}},
        {"stems down, heads on ledger lines above", -1, {{-6, -7}, {-7, -6}, {-8, -6}, {-6, -8}}},
    };
    const std::vector<InkLook> looks = scanLooks({0.7, 0.8, 1.0, 1.2});
    for (const Case& c : cases)
        for (const InkLook& look : looks)
            for (const double size : look.sizes) {
                SCOPED_TRACE(std::string(c.name) + ", " + look.name + ", size " + std::to_string(size));
                MusicPage page;
                ASSERT_TRUE(page.valid());
                page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);
                // One note: its ledger lines, a filled head, a stem, its flags and, for the dotted eighth, the dot.
                const auto note = [&](double x, int position, int flags, bool dotted) {
                    const QRectF head = page.glyph(0x1D9, x, rowOf(position), MusicPage::Centre, 1, look.outline);
                    for (int line = position < 0 ? -6 : 6; std::abs(line) <= std::abs(position); line += position < 0 ? -2 : 2)
                        page.rect(head.left() - 0.3 * kSpacing, rowOf(line) - 1, head.width() + 0.6 * kSpacing, 2);
                    const double length = 3.5 * kSpacing;
                    double dotX = head.right() + 0.5 * kSpacing;
                    if (c.stem > 0) {
                        page.rect(head.right() - 2, rowOf(position) - length, 2, length);
                        const QRectF flag = page.glyph(flags == 2 ? 0x1C0 : 0x1BF, head.right() - 2,
                                                       rowOf(position) - length, MusicPage::Top, 1, look.outline);
                        dotX = std::max(dotX, flag.right() + 0.3 * kSpacing);
                    } else {
                        page.rect(head.left(), rowOf(position), 2, length);
                        page.glyph(flags == 2 ? 0x1C6 : 0x1C5, head.left(), rowOf(position) + length,
                                   MusicPage::Bottom, 1, look.outline);
                    }
                    if (dotted) {
                        const int dotPosition = position % 2 == 0 ? position - 1 : position;
                        page.glyph(0x14E, dotX, rowOf(dotPosition), MusicPage::Centre, 1, look.outline);
                    }
                };
                double x = 200;
                for (const auto& [eighth, sixteenth] : c.pairs) {
                    note(x, eighth, 1, true);
                    note(x + 4 * kSpacing, sixteenth, 2, false);
                    x += 13 * kSpacing;
                }
                finishInkedPage(page, look, size, "FLAG_SHOTS",
                                QString("dotted-%1-%2").arg(&c - cases.data()).arg(&look - looks.data()));

                RecognitionContext ctx;
                ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
                std::vector<std::array<int, 3>> got;  // (head shape, flags, dots) of each note
                ASSERT_NO_FATAL_FAILURE(VisitAssembledNoteGroups(ctx, [&](const MeasureItem& item, int) {
                    got.push_back({item.words[HeadWord(0, kHeadShape)], item.words[kGroupFlagCount],
                                   item.words[kGroupDotCount]});
                }));
                std::vector<std::array<int, 3>> wanted;
                for (std::size_t k = 0; k < c.pairs.size(); ++k) {
                    wanted.push_back({kFilled, 1, 1});
                    wanted.push_back({kFilled, 2, 0});
                }
                EXPECT_EQ(got, wanted);
            }
}

// Eighths and 16ths of an unbeamed voice with rising stems of 3.5 spacings, heads in the spaces, on the lines and
// on ledger lines below, thickened as a scan blurs them, on staves of 0.7 to 0.8 of the test's size, the page
// split into ink at the grey levels the program uses and darker. Thick ink fills the gap between a 16th's two
// flags, so they fit the flag templates poorly, yet they hang from the stem's end as flags do. Every note keeps
// its flags.
TEST(OtherSymbolPages, FlagsOfRisingStemsOnSmallStavesInThickInkKeepTheirCount) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    struct Case {
        const char* name;
        std::vector<int> positions;
    };
    const std::vector<Case> cases = {
        {"heads in spaces", {3, 1, -1, 1, 3, 1, -1, 1}},
        {"heads on lines", {4, 2, 0, 2, 4, 2, 0, 2}},
        {"heads on ledger lines below", {7, 6, 8, 6, 7, 6, 8, 6}},
    };
    for (const Case& c : cases)
        for (const int inkBelow : {128, 136, 150})
            for (const double size : {0.7, 0.75, 0.8}) {
                SCOPED_TRACE(std::string(c.name) + ", ink below " + std::to_string(inkBelow) + ", size " +
                             std::to_string(size));
                MusicPage page;
                ASSERT_TRUE(page.valid());
                page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);
                std::vector<std::int32_t> wanted;
                double x = 200;
                for (std::size_t k = 0; k < c.positions.size(); ++k) {
                    const int position = c.positions[k];
                    const int flags = k % 2 == 0 ? 1 : 2;
                    const QRectF head = page.glyph(0x1D9, x, rowOf(position), MusicPage::Centre, 1, 1.5);
                    for (int line = 6; line <= position; line += 2)
                        page.rect(head.left() - 0.3 * kSpacing, rowOf(line) - 1, head.width() + 0.6 * kSpacing, 2);
                    page.rect(head.right() - 2, rowOf(position) - 3.5 * kSpacing, 2, 3.5 * kSpacing);
                    page.glyph(flags == 2 ? 0x1C0 : 0x1BF, head.right() - 2, rowOf(position) - 3.5 * kSpacing,
                               MusicPage::Top, 1, 1.5);
                    wanted.push_back(flags);
                    x += 130;
                }
                page.rect(kWidth - 42, kStaffTop - 1, 3, 4 * kSpacing + 2);
                page.rescale(size);
                if (const char* dir = std::getenv("FLAG_SHOTS"))
                    page.save(QString("%1/rising-%2-%3-%4.png").arg(dir).arg(&c - cases.data()).arg(inkBelow).arg(size));

                RecognitionContext ctx;
                ASSERT_EQ(page.readThroughStems(ctx, pattern, inkBelow), nullptr);
                EXPECT_EQ(assembledFlagCounts(ctx), wanted);
            }
}

}  // namespace
}  // namespace recognition::testing
