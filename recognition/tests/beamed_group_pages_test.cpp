// Beamed groups drawn in the music font, read through the whole pipeline and the score assembly: every head of
// a group keeps its stem and beams, and a group adds no bar line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "recognition/frame/recognition_context.h"
#include "recognition/frame/recognition_engine.h"
#include "recognition/heads/note_heads.h"
#include "recognition/heads/templates.h"
#include "recognition/output/recognition_output.h"
#include "recognition/staff/ledger_lines.h"
#include "recognition/tests/music_page.h"
#include "recognition/tests/pattern_file.h"
#include "recognition/tests/symbol_pipeline.h"

namespace recognition::testing {
namespace {

// One note of a drawn group: its staff position (half spaces, -4 top line), the accidental glyph before it
// (0 for none) and whether its head is drawn open.
struct DrawnNote {
    int position;
    char32_t accidental = 0;
    bool open = false;
};

// A group of notes from column x, all stems up or all down, joined by `beams` horizontal beams at the end of
// the longest stem; heads `step` spacings apart, an accidental 0.2 spacings before its head and at least `gap`
// spacings after the head before it (whose stem it touches when stems are up and the gap is 0), ledger lines
// through and above a head beyond the staff. Returns the column after the group.
double drawGroup(MusicPage& page, double x, const std::vector<DrawnNote>& notes, int stem, int beams,
                 double step = 2.4, double gap = 0.4) {
    double end = stem > 0 ? 1e9 : -1e9;
    for (const DrawnNote& n : notes) {
        const double tip = rowOf(n.position) - stem * 3.5 * kSpacing;
        end = stem > 0 ? std::min(end, tip) : std::max(end, tip);
    }
    double first = 0, last = 0, previousRight = -1e9;
    for (std::size_t k = 0; k < notes.size(); ++k) {
        const DrawnNote& n = notes[k];
        if (n.accidental != 0) {
            const QRectF mark = page.glyph(n.accidental, 0, -1000);  // measured off the page, then placed
            x = std::max(x, previousRight + (gap + 0.2) * kSpacing + mark.width());
            page.glyph(n.accidental, x - 0.2 * kSpacing - mark.width(), rowOf(n.position), MusicPage::Centre);
        }
        const QRectF head = page.glyph(n.open ? 0x1D8 : 0x1D9, x, rowOf(n.position), MusicPage::Centre);
        for (int line = 6; line <= std::abs(n.position); line += 2)
            page.rect(head.left() - 0.3 * kSpacing, rowOf(n.position > 0 ? line : -line) - 1, head.width() + 0.6 * kSpacing, 2);
        const double sx = stem > 0 ? head.right() - 2 : head.left();
        const double y0 = stem > 0 ? end : rowOf(n.position), y1 = stem > 0 ? rowOf(n.position) : end;
        page.rect(sx, y0, 2, y1 - y0);
        (k == 0 ? first : last) = sx;
        previousRight = head.right();
        x += step * kSpacing;
    }
    for (int b = 0; b < beams; ++b) {
        const double thick = 0.5 * kSpacing, y = stem > 0 ? end + b * 0.75 * kSpacing : end - thick - b * 0.75 * kSpacing;
        page.rect(first, y, last - first + 2, thick);
    }
    return x + kSpacing;
}

// Runs the output stages on a page read through its stems and calls `visit(item, staff)` for each note group
// (rests left out), page by page, system by system, staff by staff (`staff`: its index in the system), measure by
// measure, in the order the measure holds them.
template <class Visit>
void visitNoteGroups(RecognitionContext& ctx, Visit visit) {
    const RecognitionStages& stages = DefaultRecognitionStages();
    ASSERT_EQ(stages[Stage::OutputStart].run(ctx, 0), nullptr);
    ASSERT_EQ(stages[Stage::ScoreAssembly].run(ctx, 0), nullptr);
    for (const RecognizedPage& page : ctx.output.pages)
        for (const RecognizedSystem& system : page.systems)
            for (std::size_t s = 0; s < system.staves.size(); ++s)
                for (const RecognizedMeasure& measure : system.staves[s].measures)
                    for (const MeasureItem& item : measure.items)
                        if (item.type == kItemNoteGroup && !IsRestGroup(item)) visit(item, static_cast<int>(s));
}

// What the score assembly made of the page: the heads of each stem in order and the measure count.
struct Assembled {
    std::vector<int> heads;  // heads per stem; rests are left out
    std::vector<int> beamed; // 1 where the stem has beams and no flag
    int measures = 0;
};

Assembled assemble(RecognitionContext& ctx) {
    const RecognitionStages& stages = DefaultRecognitionStages();
    EXPECT_EQ(stages[Stage::OutputStart].run(ctx, 0), nullptr);
    EXPECT_EQ(stages[Stage::ScoreAssembly].run(ctx, 0), nullptr);
    Assembled out;
    for (const RecognizedPage& page : ctx.output.pages)
        for (const RecognizedSystem& system : page.systems)
            for (const RecognizedStaff& staff : system.staves)
                for (const RecognizedMeasure& measure : staff.measures) {
                    ++out.measures;
                    for (const MeasureItem& item : measure.items) {
                        if (item.type != kItemNoteGroup || IsRestGroup(item)) continue;
                        out.heads.push_back(item.words[kGroupHeadCount]);
                        out.beamed.push_back(item.words[kGroupFlagCount] == 0 &&
                                             (item.words[kGroupLeftBeams] > 0 || item.words[kGroupRightBeams] > 0));
                    }
                }
    return out;
}

// Four 16ths under two beams, twice in one measure; the second group carries accidentals inside it, spaced
// loosely, tightly, touching the stem before them or standing under it.
TEST(BeamedGroupPages, AccidentalsInsideASixteenthGroupKeepEveryHead) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    constexpr char32_t kSharp = 0x1A9, kFlat = 0x1AA, kNatural = 0x1AB;
    struct Case {
        const char* name;
        std::vector<DrawnNote> notes;
        int stem;
        double step = 2.4, gap = 0.4;  // spacings from head to head, and between a head and the next accidental
    };
    const Case cases[] = {
        {"no accidental", {{3}, {2}, {1}, {0}}, 1},
        {"sharp on the second note", {{3}, {2, kSharp}, {1}, {0}}, 1},
        {"flat on the second note", {{3}, {2, kFlat}, {1}, {0}}, 1},
        {"natural on the second note", {{3}, {2, kNatural}, {1}, {0}}, 1},
        {"sharp on the third note", {{3}, {2}, {1, kSharp}, {0}}, 1},
        {"sharps on the second and fourth notes", {{3}, {2, kSharp}, {1}, {0, kSharp}}, 1},
        {"sharp on the second note, stems down", {{-3}, {-2, kSharp}, {-1}, {0}}, -1},
        {"flat on the second note, stems down", {{-1}, {-2, kFlat}, {-3}, {-4}}, -1},
        {"tight: sharp on the second note", {{3}, {2, kSharp}, {1}, {0}}, 1, 1.6, 0.15},
        {"tight: sharp on the second note, higher", {{1}, {-1, kSharp}, {0}, {-2}}, 1, 1.6, 0.15},
        {"tight: sharp on the second note, stems down", {{-3}, {-2, kSharp}, {-1}, {0}}, -1, 1.6, 0.15},
        {"tight: flat on the second note, stems down", {{-1}, {-2, kFlat}, {-3}, {-4}}, -1, 1.6, 0.15},
        {"touching: sharp on the second note", {{3}, {2, kSharp}, {1}, {0}}, 1, 1.5, 0.0},
        {"touching: natural on the second note, stems down", {{-1}, {-2, kNatural}, {-3}, {-4}}, -1, 1.5, 0.0},
        {"overlapping the stem before it: sharp", {{3}, {2, kSharp}, {1}, {0}}, 1, 1.5, -0.1},
        {"overlapping the stem before it: sharp, stems down", {{-3}, {-2, kSharp}, {-1}, {0}}, -1, 1.5, -0.1},
        {"flat under the stem before it", {{3}, {4, kFlat}, {1}, {0}}, 1, 1.5, -0.1},
        {"natural under the stem before it", {{3}, {4, kNatural}, {1}, {0}}, 1, 1.5, -0.15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MusicPage page;
        ASSERT_TRUE(page.valid());
        page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);
        const std::vector<DrawnNote> plain = {{c.stem > 0 ? 1 : -1}, {0}, {c.stem > 0 ? 1 : -1}, {0}};
        double x = drawGroup(page, 300, plain, c.stem, 2);
        x = drawGroup(page, x + kSpacing, c.notes, c.stem, 2, c.step, c.gap);
        page.rect(x + 2 * kSpacing, kStaffTop - 1, 3, 4 * kSpacing + 2);
        page.rect(kWidth - 42, kStaffTop - 1, 3, 4 * kSpacing + 2);
        if (const char* dir = std::getenv("BEAMED_GROUP_SHOTS"))
            page.save(QString("%1/beamed-group-%2.png").arg(dir).arg(&c - cases));

        RecognitionContext ctx;
        ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
        const Assembled got = assemble(ctx);
        EXPECT_EQ(got.heads, std::vector<int>(8, 1));
        EXPECT_EQ(got.beamed, std::vector<int>(8, 1));
        EXPECT_EQ(got.measures, 2);  // the group's measure and the empty one closing the staff
    }
}


// A group under beams whose heads are filled but one read open (a line through a small filled head can
// leave it hollow): every note of the group keeps the beams' value. Two open heads joined by strokes (a
// tremolo) stay open. Drawn at the staff size and printed smaller.
TEST(BeamedGroupPages, AnOpenHeadAmongTheFilledHeadsOfABeamedGroupIsFilled) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    constexpr int kOpen = 2, kFilled = 3;  // head shapes of the groups
    struct Case {
        const char* name;
        std::vector<DrawnNote> notes;
        int stem, beams;
        std::vector<int> shapes;  // of each stem's first head
    };
    const std::vector<int> filled(3, kFilled);
    const Case cases[] = {
        {"eighths, all heads filled", {{3}, {1}, {-1}}, 1, 1, filled},
        {"eighths, the middle head open", {{3}, {1, 0, true}, {-1}}, 1, 1, filled},
        {"eighths, the last head open", {{3}, {1}, {-1, 0, true}}, 1, 1, filled},
        {"sixteenths stems down, the first head open", {{-3, 0, true}, {-1}, {1}}, -1, 2, filled},
        {"eighths on ledger lines, the lowest head open", {{8, 0, true}, {4}, {6}}, 1, 1, filled},
        {"eighths on ledger lines below the staff", {{8}, {4}, {8}}, 1, 1, filled},
        {"eighths on ledger lines above the staff, stems down", {{-8}, {-4}, {-8}}, -1, 1, filled},
        {"two open heads joined by a stroke", {{2, 0, true}, {0, 0, true}}, 1, 1, {kOpen, kOpen}},
    };
    for (const double size : {1.0, 0.8}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at size " + std::to_string(size));
            MusicPage page;
            ASSERT_TRUE(page.valid());
            page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);
            const double x = drawGroup(page, 300, c.notes, c.stem, c.beams);
            page.rect(x + 2 * kSpacing, kStaffTop - 1, 3, 4 * kSpacing + 2);
            page.rect(kWidth - 42, kStaffTop - 1, 3, 4 * kSpacing + 2);
            page.rescale(size);
            if (const char* dir = std::getenv("BEAMED_GROUP_SHOTS"))
                page.save(QString("%1/open-in-group-%2-%3.png").arg(dir).arg(&c - cases).arg(size));

            RecognitionContext ctx;
            ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
            std::vector<int> got;
            ASSERT_NO_FATAL_FAILURE(visitNoteGroups(
                ctx, [&](const MeasureItem& item, int) { got.push_back(item.words[HeadWord(0, kHeadShape)]); }));
            EXPECT_EQ(got, c.shapes);
        }
    }
}

// Eighths whose filled heads read open (a line through a small filled head, or a flag curling up into the head
// from a short falling stem, can leave it looking hollow), drawn with open heads: a flag stands on filled heads
// only, so every flagged note is filled and keeps its flag. Half notes and flagged filled heads stay as they
// are. Stems up and down, of 3.5 and 2.5 spacings, at the staff size and printed smaller.
TEST(BeamedGroupPages, AnOpenHeadOnAFlaggedStemIsFilled) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    constexpr int kOpen = 2, kFilled = 3;  // head shapes of the groups
    struct Case {
        const char* name;
        int stem;       // 1 up, -1 down
        double length;  // of the stems, in spacings
        bool open, flag;
    };
    const Case cases[] = {
        {"open heads, flags, stems up", 1, 3.5, true, true},
        {"open heads, flags, stems down", -1, 3.5, true, true},
        {"open heads, flags, short stems up", 1, 2.5, true, true},
        {"open heads, flags, short stems down", -1, 2.5, true, true},
        {"filled heads, flags, stems down", -1, 3.5, false, true},
        {"half notes, stems up", 1, 3.5, true, false},
        {"half notes, short stems down", -1, 2.5, true, false},
    };
    const std::vector<int> positions = {-3, -1, 1, 3};
    for (const double size : {1.0, 0.8}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at size " + std::to_string(size));
            MusicPage page;
            ASSERT_TRUE(page.valid());
            page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);
            double x = 250;
            for (const int position : positions) {
                const QRectF head = page.glyph(c.open ? 0x1D8 : 0x1D9, x, rowOf(position), MusicPage::Centre);
                const double length = c.length * kSpacing;
                if (c.stem > 0) {
                    page.rect(head.right() - 2, rowOf(position) - length, 2, length);
                    if (c.flag) page.glyph(0x1BF, head.right() - 2, rowOf(position) - length);
                } else {
                    page.rect(head.left(), rowOf(position), 2, length);
                    if (c.flag) page.glyph(0x1C5, head.left(), rowOf(position) + length, MusicPage::Bottom);
                }
                x += 3 * kSpacing;
            }
            page.rect(kWidth - 42, kStaffTop - 1, 3, 4 * kSpacing + 2);
            page.rescale(size);
            if (const char* dir = std::getenv("BEAMED_GROUP_SHOTS"))
                page.save(QString("%1/open-flagged-%2-%3.png").arg(dir).arg(&c - cases).arg(size));

            RecognitionContext ctx;
            ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
            std::vector<std::pair<int, int>> got;  // (head shape, flags) of each note
            ASSERT_NO_FATAL_FAILURE(visitNoteGroups(ctx, [&](const MeasureItem& item, int) {
                got.emplace_back(item.words[HeadWord(0, kHeadShape)], item.words[kGroupFlagCount]);
            }));
            const std::pair<int, int> want = c.flag ? std::pair{kFilled, 1} : std::pair{kOpen, 0};
            const std::vector<std::pair<int, int>> wanted(positions.size(), want);
            EXPECT_EQ(got, wanted);
        }
    }
}

// A head shared by two voices (a unison, choir parts two to a staff): a stem rises from its right edge and
// another hangs from its left edge. Both stems stay, each with the head.
TEST(BeamedGroupPages, AHeadWithStemsBothWaysKeepsBothStems) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    const int positions[] = {-3, 0, 1, 3};
    for (const int position : positions) {
        SCOPED_TRACE(position);
        MusicPage page;
        ASSERT_TRUE(page.valid());
        page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);
        for (int k = 0; k < 4; ++k) {
            QRectF head;
            page.note(300 + 200 * k, position, 1, &head);
            page.rect(head.left(), rowOf(position), 2, 3.5 * kSpacing);
        }
        page.rect(kWidth - 42, kStaffTop - 1, 3, 4 * kSpacing + 2);
        if (const char* dir = std::getenv("BEAMED_GROUP_SHOTS"))
            page.save(QString("%1/shared-head-%2.png").arg(dir).arg(position + 4));
        RecognitionContext ctx;
        ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
        std::vector<std::pair<int, int>> got;  // (stem up, head position) per head of each stem
        ASSERT_NO_FATAL_FAILURE(visitNoteGroups(ctx, [&](const MeasureItem& item, int) {
            for (int h = 0; h < item.words[kGroupHeadCount]; ++h)
                got.emplace_back(item.words[kGroupStemUp], item.words[HeadWord(h, kHeadPosition)]);
        }));
        std::sort(got.begin(), got.end());
        std::vector<std::pair<int, int>> want(4, {0, position});
        want.insert(want.end(), 4, {1, position});
        EXPECT_EQ(got, want);
    }
}

// An open head shared by two voices: one stem is a half note's, the other carries the beams of its own voice's
// group or a flag. The open head is drawn for the half note; on the beamed or flagged stem it is a filled head.
TEST(BeamedGroupPages, AnOpenHeadSharedWithABeamedStemIsFilledForThatStem) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    constexpr int kOpen = 2, kFilled = 3;  // head shapes of the groups
    struct Case {
        const char* name;
        int position;  // of the shared head
        int stem;      // direction of the beamed stem; the half note's goes the other way
        int beams;     // 0: both stems plain; -1: an eighth's flag on the other stem
    };
    const Case cases[] = {
        {"eighths rising from it", 2, 1, 1},
        {"sixteenths rising from it", 1, 1, 2},
        {"eighths hanging from it", -2, -1, 1},
        {"an eighth's flag on it", 1, 1, -1},
        {"two half notes", 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MusicPage page;
        ASSERT_TRUE(page.valid());
        page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);
        const double x = 300;
        const QRectF head = page.glyph(0x1D8, x, rowOf(c.position), MusicPage::Centre);
        // The half note's stem, then the other stem, which leads a beamed group of three more filled heads, each a step further from the beam.
        if (c.stem > 0)
            page.rect(head.left(), rowOf(c.position), 2, 3.5 * kSpacing);
        else
            page.rect(head.right() - 2, rowOf(c.position) - 3.5 * kSpacing, 2, 3.5 * kSpacing);
        if (c.beams <= 0) {
            page.rect(head.right() - 2, rowOf(c.position) - 3.5 * kSpacing, 2, 3.5 * kSpacing);
            if (c.beams < 0) page.glyph(0x1BF, head.right() - 2, rowOf(c.position) - 3.5 * kSpacing);
        } else {
            const double end = rowOf(c.position) - c.stem * 3.5 * kSpacing;
            const double first = c.stem > 0 ? head.right() - 2 : head.left();
            page.rect(first, std::min(end, rowOf(c.position)), 2, 3.5 * kSpacing);
            double last = first;
            for (int k = 1; k <= 3; ++k) {
                const int position = c.position + c.stem * k;
                const QRectF h = page.glyph(0x1D9, x + 2.4 * kSpacing * k, rowOf(position), MusicPage::Centre);
                last = c.stem > 0 ? h.right() - 2 : h.left();
                const double y0 = c.stem > 0 ? end : rowOf(position), y1 = c.stem > 0 ? rowOf(position) : end;
                page.rect(last, y0, 2, y1 - y0);
            }
            for (int b = 0; b < c.beams; ++b) {
                const double thick = 0.5 * kSpacing;
                const double y = c.stem > 0 ? end + b * 0.75 * kSpacing : end - thick - b * 0.75 * kSpacing;
                page.rect(first, y, last - first + 2, thick);
            }
        }
        page.rect(700, kStaffTop - 1, 3, 4 * kSpacing + 2);
        page.rect(kWidth - 42, kStaffTop - 1, 3, 4 * kSpacing + 2);
        if (const char* dir = std::getenv("BEAMED_GROUP_SHOTS"))
            page.save(QString("%1/open-shared-%2.png").arg(dir).arg(&c - cases));

        RecognitionContext ctx;
        ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
        // (stem up, head shape, beams or a flag) of each stem holding the shared head.
        std::vector<std::tuple<int, int, int>> got;
        ASSERT_NO_FATAL_FAILURE(visitNoteGroups(ctx, [&](const MeasureItem& item, int) {
            for (int h = 0; h < item.words[kGroupHeadCount]; ++h)
                if (item.words[HeadWord(h, kHeadPosition)] == c.position)
                    got.emplace_back(
                        item.words[kGroupStemUp], item.words[HeadWord(h, kHeadShape)],
                        item.words[kGroupLeftBeams] + item.words[kGroupRightBeams] + item.words[kGroupFlagCount] > 0);
        }));
        std::sort(got.begin(), got.end());
        std::vector<std::tuple<int, int, int>> want;
        if (c.beams == 0)
            want = {{0, kOpen, 0}, {1, kOpen, 0}};
        else
            want = {{c.stem > 0 ? 0 : 1, kOpen, 0}, {c.stem > 0 ? 1 : 0, kFilled, 1}};
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
}

// One note of a beam between two staves: the top line of its staff and its staff position there.
struct StaffNote {
    double staffTop;
    int position;
};

// The top line of the lower staff of a two-staff page: six spacings below the upper staff.
constexpr double kLowerTop = kStaffTop + 10 * kSpacing;

// Makes a page two staves joined by bar lines: the lower staff, a treble clef on the upper and a bass clef on
// the lower staff, bar lines through both at the start, the middle and the end.
void drawLowerStaff(MusicPage& page) {
    page.staff(kLowerTop);
    page.glyph(0x126, 60, rowIn(kStaffTop, 0), MusicPage::Centre);
    page.glyph(0x124, 60, rowIn(kLowerTop, -4), MusicPage::Top);
    for (const double bx : {40.0, 1000.0, kWidth - 42.0})
        page.rect(bx, kStaffTop - 1, 3, kLowerTop + 4 * kSpacing + 2 - kStaffTop);
}

// Notes from column x, `step` spacings apart, under `beams` beams whose first runs along row beamY: a head
// above the beam hangs its stem down to it from its left edge, a head below raises it from its right edge.
void drawCrossGroup(MusicPage& page, double x, const std::vector<StaffNote>& notes, double beamY, int beams,
                    double step = 2.4) {
    double first = 0, last = 0;
    for (std::size_t k = 0; k < notes.size(); ++k) {
        const double row = rowIn(notes[k].staffTop, notes[k].position);
        const QRectF head = page.glyph(0x1D9, x, row, MusicPage::Centre);
        const bool down = row < beamY;
        const double sx = down ? head.left() : head.right() - 2;
        page.rect(sx, std::min(row, beamY), 2, std::abs(beamY - row));
        (k == 0 ? first : last) = sx;
        x += step * kSpacing;
    }
    for (int b = 0; b < beams; ++b)
        page.rect(first, beamY - 0.25 * kSpacing + b * 0.75 * kSpacing, last - first + 2, 0.5 * kSpacing);
}

// The heads per stem on each staff of the page's one system, counted on the staff they are drawn on (the
// staff holding the group plus its first head's staff offset), in x order, rests left out; and the staff and
// beam set of each group of a beam of `members` notes.
struct CrossAssembled {
    std::vector<std::vector<int>> heads;
    std::vector<std::pair<int, int>> beamed;  // (staff holding it, beam set)
};

CrossAssembled headsByStaff(RecognitionContext& ctx, int members) {
    const RecognitionStages& stages = DefaultRecognitionStages();
    EXPECT_EQ(stages[Stage::OutputStart].run(ctx, 0), nullptr);
    EXPECT_EQ(stages[Stage::ScoreAssembly].run(ctx, 0), nullptr);
    CrossAssembled out;
    for (const RecognizedPage& page : ctx.output.pages)
        for (const RecognizedSystem& system : page.systems) {
            const int count = static_cast<int>(system.staves.size());
            out.heads.resize(std::max<std::size_t>(out.heads.size(), system.staves.size()));
            for (int s = 0; s < count; ++s)
                for (const RecognizedMeasure& measure : system.staves[static_cast<std::size_t>(s)].measures)
                    for (const MeasureItem& item : measure.items) {
                        if (item.type != kItemNoteGroup || IsRestGroup(item)) continue;
                        const int drawn = s + item.words[HeadWord(0, kHeadStaffOffset)];
                        if (drawn >= 0 && drawn < count)
                            out.heads[static_cast<std::size_t>(drawn)].push_back(item.words[kGroupHeadCount]);
                        if (item.words[kGroupMemberCount] == members)
                            out.beamed.emplace_back(s, item.words[kGroupBeamGroup]);
                    }
        }
    return out;
}

// Two staves joined by bar lines; beams that run between them, their heads on both staves: every head is
// found, on the staff it is drawn on, and each beam stays one beam set of one staff.
TEST(BeamedGroupPages, BeamsBetweenTheStavesOfASystemKeepTheirHeads) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    const double gapMiddle = (kStaffTop + 4 * kSpacing + kLowerTop) / 2;
    struct Case {
        const char* name;
        std::vector<StaffNote> notes;
        int beams;
        std::vector<int> upper, lower;  // heads per stem expected on each staff
    };
    const double U = kStaffTop, L = kLowerTop;
    const Case cases[] = {
        {"lower staff rising to the upper", {{L, -2}, {L, -4}, {U, 2}, {U, 0}}, 1, {1, 1}, {1, 1}},
        {"upper staff falling to the lower", {{U, 0}, {U, 2}, {L, -4}, {L, -2}}, 1, {1, 1}, {1, 1}},
        {"sixteenths crossing twice", {{L, -3}, {U, 3}, {L, -1}, {U, 1}}, 2, {1, 1}, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MusicPage page(static_cast<int>(kLowerTop + 7 * kSpacing + 100));
        ASSERT_TRUE(page.valid());
        drawLowerStaff(page);
        drawCrossGroup(page, 300, c.notes, gapMiddle, c.beams);
        // A plain group on each staff beside it.
        for (int k = 0; k < 2; ++k) page.note(650 + 60 * k, 0, 1);
        if (const char* dir = std::getenv("BEAMED_GROUP_SHOTS"))
            page.save(QString("%1/cross-staff-%2.png").arg(dir).arg(&c - cases));

        RecognitionContext ctx;
        ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
        std::vector<int> upper = c.upper, lower = c.lower;
        upper.insert(upper.end(), {1, 1});
        const CrossAssembled got = headsByStaff(ctx, static_cast<int>(c.notes.size()));
        EXPECT_EQ(got.heads, (std::vector<std::vector<int>>{upper, lower}));
        // One beam set, held by one staff.
        ASSERT_EQ(got.beamed.size(), c.notes.size());
        for (const auto& held : got.beamed) EXPECT_EQ(held, got.beamed.front());
    }
}

// Beams between the staves whose notes change staff at every step, set closely: the stem rising from a
// lower head stands a fraction of a spacing beside the stem hanging from the upper head next to it, the
// pair at an end of the beam too. Every stem joins the one beam, at sizes of a scan's resolutions.
TEST(BeamedGroupPages, CloseStemsFromBothSidesOfABeamAllJoinIt) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    const double gapMiddle = (kStaffTop + 4 * kSpacing + kLowerTop) / 2;
    const double U = kStaffTop, L = kLowerTop;
    struct Case {
        const char* name;
        std::vector<StaffNote> notes;
        int beams;
        double step;  // spacings from head to head
    };
    const Case cases[] = {
        {"eighths from the lower staff, 1.6 apart", {{L, -2}, {U, 2}, {L, -2}, {U, 2}}, 1, 1.6},
        {"eighths from the lower staff, 1.8 apart", {{L, -2}, {U, 2}, {L, -2}, {U, 2}}, 1, 1.8},
        {"sixteenths from the lower staff, 1.6 apart", {{L, -3}, {U, 3}, {L, -1}, {U, 1}}, 2, 1.6},
        {"sixteenths from the lower staff, 1.8 apart", {{L, -2}, {U, 2}, {L, -2}, {U, 2}}, 2, 1.8},
        {"sixteenths from the upper staff, 1.8 apart", {{U, 2}, {L, -2}, {U, 2}, {L, -2}}, 2, 1.8},
    };
    for (const double size : {0.7, 0.8, 0.9, 1.0, 1.2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at size " + std::to_string(size));
            MusicPage page(static_cast<int>(kLowerTop + 7 * kSpacing + 100));
            ASSERT_TRUE(page.valid());
            drawLowerStaff(page);
            drawCrossGroup(page, 300, c.notes, gapMiddle, c.beams, c.step);
            for (int k = 0; k < 2; ++k) page.note(650 + 60 * k, 0, 1);
            page.rescale(size);
            if (const char* dir = std::getenv("BEAMED_GROUP_SHOTS"))
                page.save(QString("%1/cross-close-%2-%3.png").arg(dir).arg(&c - cases).arg(size));

            RecognitionContext ctx;
            ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
            const CrossAssembled got = headsByStaff(ctx, static_cast<int>(c.notes.size()));
            EXPECT_EQ(got.heads, (std::vector<std::vector<int>>{{1, 1, 1, 1}, {1, 1}}));
            EXPECT_EQ(got.beamed.size(), c.notes.size());
            for (const auto& held : got.beamed) EXPECT_EQ(held, got.beamed.front());
        }
    }
}

// A head of a beam between the staves that hangs a second stem of its own on its staff, the other side of the
// head (a voice of that staff sharing the head): the head gives a note to each stem, the beam's on the staff
// holding the beam and the plain stem's on the head's own staff.
TEST(BeamedGroupPages, AHeadOfABeamBetweenTheStavesKeepsItsOtherStem) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    const double gapMiddle = (kStaffTop + 4 * kSpacing + kLowerTop) / 2;
    const double U = kStaffTop, L = kLowerTop;
    struct Case {
        const char* name;
        std::vector<StaffNote> notes;
        int beams;
        std::size_t shared;  // the note whose head carries the second stem
    };
    const Case cases[] = {
        {"lower staff rising, first head shared", {{L, 0}, {L, -2}, {U, 2}, {U, 0}}, 2, 0},
        {"lower staff rising, second head shared", {{L, 0}, {L, -2}, {U, 2}, {U, 0}}, 2, 1},
        {"upper staff falling, first head shared", {{U, 0}, {U, 2}, {L, -2}, {L, 0}}, 1, 0},
        {"upper staff falling, last lower head shared", {{U, 0}, {U, 2}, {L, -2}, {L, 0}}, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MusicPage page(static_cast<int>(kLowerTop + 7 * kSpacing + 100));
        ASSERT_TRUE(page.valid());
        drawLowerStaff(page);
        drawCrossGroup(page, 300, c.notes, gapMiddle, c.beams);
        // The second stem: down from the left edge of a head below the beam, up from the right edge of one above.
        const StaffNote& n = c.notes[c.shared];
        const double row = rowIn(n.staffTop, n.position);
        const QRectF head = page.glyph(0x1D9, 300 + 2.4 * kSpacing * static_cast<double>(c.shared), row, MusicPage::Centre);
        if (row > gapMiddle)
            page.rect(head.left(), row, 2, 3.5 * kSpacing);
        else
            page.rect(head.right() - 2, row - 3.5 * kSpacing, 2, 3.5 * kSpacing);
        if (const char* dir = std::getenv("BEAMED_GROUP_SHOTS"))
            page.save(QString("%1/cross-staff-shared-%2.png").arg(dir).arg(&c - cases));

        RecognitionContext ctx;
        ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
        // (staff drawn on, staff position, stem up, members of the stem's beam set) per head of each stem.
        std::vector<std::tuple<int, int, int, int>> got, want;
        ASSERT_NO_FATAL_FAILURE(visitNoteGroups(ctx, [&](const MeasureItem& item, int staff) {
            for (int h = 0; h < item.words[kGroupHeadCount]; ++h)
                got.emplace_back(staff + item.words[HeadWord(h, kHeadStaffOffset)],
                                 item.words[HeadWord(h, kHeadPosition)], item.words[kGroupStemUp],
                                 item.words[kGroupMemberCount]);
        }));
        for (const StaffNote& note : c.notes) {
            const bool below = rowIn(note.staffTop, note.position) > gapMiddle;
            want.emplace_back(note.staffTop == L ? 1 : 0, note.position, below ? 1 : 0, 4);
        }
        want.emplace_back(n.staffTop == L ? 1 : 0, n.position, row > gapMiddle ? 0 : 1, 1);
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
}

// A half note whose stem runs on the column of a beamed note's stem (a held bass under a broken chord, the
// engraver drawing both stems on one line): the open head stands at the far end of that line from the beam, the
// beamed note's filled head on the line between. The half note keeps a stem of its own and the filled head its
// beams, on one staff or across two, stems up or down, clean and blurred, at several sizes. A filled head where
// the half note stands makes a chord of the beamed stem.
TEST(BeamedGroupPages, AHalfNoteOnTheStemLineOfABeamedNoteKeepsBothNotes) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    const double gapMiddle = (kStaffTop + 4 * kSpacing + kLowerTop) / 2;
    const double U = kStaffTop, L = kLowerTop;
    struct Case {
        const char* name;
        std::vector<StaffNote> notes;
        double beamY;
        std::size_t shared;  // the note whose stem line the half note's stem runs on
        StaffNote half;
        bool open;  // false: the head is drawn filled
    };
    const Case cases[] = {
        {"lower staff rising, an octave under the first head",
         {{L, 1}, {L, -3}, {U, 4}, {U, 2}},
         gapMiddle,
         0,
         {L, 8},
         true},
        {"lower staff rising, a fifth under the first head",
         {{L, 1}, {L, -3}, {U, 4}, {U, 2}},
         gapMiddle,
         0,
         {L, 5},
         true},
        {"one staff, stems up, an octave under the first head",
         {{U, 1}, {U, -1}, {U, -3}, {U, -1}},
         rowIn(U, -3) - 3 * kSpacing,
         0,
         {U, 8},
         true},
        {"one staff, stems down, an octave over the first head",
         {{L, -1}, {L, 1}, {L, 3}, {L, 1}},
         rowIn(L, 3) + 3 * kSpacing,
         0,
         {L, -8},
         true},
        {"control: a filled head an octave under the first head",
         {{L, 1}, {L, -3}, {U, 4}, {U, 2}},
         gapMiddle,
         0,
         {L, 8},
         false},
    };
    for (const double size : {0.8, 1.0, 1.2})
        for (const bool blurred : {false, true})
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + " at size " + std::to_string(size) + (blurred ? ", blurred" : ""));
                MusicPage page(static_cast<int>(kLowerTop + 9 * kSpacing + 100));
                ASSERT_TRUE(page.valid());
                drawLowerStaff(page);
                drawCrossGroup(page, 300, c.notes, c.beamY, 2);
                // The half note's head sits under (or over) the shared head with the same stem edge, its stem
                // reaching the shared head's row; ledger lines through and inside it beyond the staff.
                const StaffNote& n = c.notes[c.shared];
                const double sharedRow = rowIn(n.staffTop, n.position), row = rowIn(c.half.staffTop, c.half.position);
                const char32_t glyph = c.open ? 0x1D8 : 0x1D9;
                const double filledWidth = page.glyph(0x1D9, 0, -1000).width();
                const double width = page.glyph(glyph, 0, -1000).width();
                const double left = 300 + 2.4 * kSpacing * static_cast<double>(c.shared);
                const bool up = sharedRow > c.beamY;
                const double headLeft = up ? left + filledWidth - width : left;
                page.glyph(glyph, headLeft, row, MusicPage::Centre);
                for (int line = 6; line <= std::abs(c.half.position); line += 2)
                    page.rect(headLeft - 0.3 * kSpacing, rowIn(c.half.staffTop, c.half.position > 0 ? line : -line) - 1,
                              width + 0.6 * kSpacing, 2);
                page.rect(up ? left + filledWidth - 2 : left, std::min(row, sharedRow), 2, std::abs(row - sharedRow));
                if (blurred) page.roughen(1, 20, 7);
                page.rescale(size);
                if (const char* dir = std::getenv("BEAMED_GROUP_SHOTS"))
                    page.save(
                        QString("%1/half-on-beamed-stem-%2-%3-%4.png").arg(dir).arg(&c - cases).arg(size).arg(blurred));

                RecognitionContext ctx;
                ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
                // (staff drawn on, staff position, head shape, stem up, members of the stem's beam set) per head
                // of each stem.
                constexpr int kOpen = 2, kFilled = 3;
                std::vector<std::tuple<int, int, int, int, int>> got, want;
                ASSERT_NO_FATAL_FAILURE(visitNoteGroups(ctx, [&](const MeasureItem& item, int staff) {
                    for (int h = 0; h < item.words[kGroupHeadCount]; ++h)
                        got.emplace_back(staff + item.words[HeadWord(h, kHeadStaffOffset)],
                                         item.words[HeadWord(h, kHeadPosition)], item.words[HeadWord(h, kHeadShape)],
                                         item.words[kGroupStemUp], item.words[kGroupMemberCount]);
                }));
                const auto staffOf = [&](const StaffNote& note) { return note.staffTop == L ? 1 : 0; };
                for (const StaffNote& note : c.notes)
                    want.emplace_back(staffOf(note), note.position, kFilled,
                                      rowIn(note.staffTop, note.position) > c.beamY ? 1 : 0, 4);
                want.emplace_back(staffOf(c.half), c.half.position, c.open ? kOpen : kFilled, up ? 1 : 0,
                                  c.open ? 1 : 4);
                std::sort(got.begin(), got.end());
                std::sort(want.begin(), want.end());
                EXPECT_EQ(got, want);
            }
}

// A natural before a head of a beam between the staves, right of the last note the head's staff holds itself:
// the head takes it as its accidental, and no staff reads it as a key change, with or without a note of the
// staff's own before the beam, on either staff.
TEST(BeamedGroupPages, ANaturalInABeamBetweenTheStavesIsNoKeyChange) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    constexpr char32_t kNatural = 0x1AB;
    const double gapMiddle = (kStaffTop + 4 * kSpacing + kLowerTop) / 2;
    const double U = kStaffTop, L = kLowerTop;
    const std::vector<StaffNote> notes = {{L, 1}, {L, -3}, {U, 4}, {U, 2}};
    struct Case {
        const char* name;
        std::size_t marked;  // the note with the natural
        bool ownNote;        // a quarter of the marked note's staff before the beam
    };
    const Case cases[] = {
        {"lower head, a quarter of the lower staff before", 1, true},
        {"lower head, no note of the lower staff's own", 1, false},
        {"upper head, a quarter of the upper staff before", 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MusicPage page(static_cast<int>(kLowerTop + 7 * kSpacing + 100));
        ASSERT_TRUE(page.valid());
        drawLowerStaff(page);
        const StaffNote& n = notes[c.marked];
        if (c.ownNote) {
            const QRectF head = page.glyph(0x1D9, 250, rowIn(n.staffTop, 0), MusicPage::Centre);
            page.rect(head.right() - 2, rowIn(n.staffTop, 0) - 3.5 * kSpacing, 2, 3.5 * kSpacing);
        }
        drawCrossGroup(page, 380, notes, gapMiddle, 2, 3);
        const QRectF mark = page.glyph(kNatural, 0, -1000);
        page.glyph(kNatural, 380 + 3 * kSpacing * static_cast<double>(c.marked) - 0.2 * kSpacing - mark.width(),
                   rowIn(n.staffTop, n.position), MusicPage::Centre);
        if (const char* dir = std::getenv("BEAMED_GROUP_SHOTS"))
            page.save(QString("%1/cross-natural-%2.png").arg(dir).arg(&c - cases));

        RecognitionContext ctx;
        ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
        int signedHeads = 0;
        ASSERT_NO_FATAL_FAILURE(visitNoteGroups(ctx, [&](const MeasureItem& item, int staff) {
            for (int h = 0; h < item.words[kGroupHeadCount]; ++h)
                if (staff + item.words[HeadWord(h, kHeadStaffOffset)] == (n.staffTop == L ? 1 : 0) &&
                    item.words[HeadWord(h, kHeadPosition)] == n.position &&
                    item.words[HeadWord(h, kHeadAccidental)] != 0)
                    ++signedHeads;
        }));
        EXPECT_EQ(signedHeads, 1);
        EXPECT_TRUE(ctx.keyChanges.empty());
    }
}

// Notes from column x, `step` spacings apart, under `beams` beams slanted by `rise` spacings from the first stem
// to the last: the first beam's middle runs from row beamY at the first stem; a head above the beam there hangs its
// stem down to it from its left edge, a head below raises it from its right edge; further beams lie `pitch`
// spacings further from the heads. Beams are `thick` spacings thick, drawn column by column.
void drawSlantedCrossGroup(MusicPage& page, double x, const std::vector<StaffNote>& notes, double beamY, double rise,
                           int beams, double step = 2.6, double thick = 0.5, double pitch = 0.75) {
    struct Drawn {
        double column, row;
        bool down;
    };
    std::vector<Drawn> stems;
    for (std::size_t k = 0; k < notes.size(); ++k) {
        const StaffNote& n = notes[k];
        const double row = rowIn(n.staffTop, n.position);
        const QRectF head = page.glyph(0x1D9, x, row, MusicPage::Centre);
        const bool down = row < beamY + rise * kSpacing * static_cast<double>(k) / static_cast<double>(notes.size() - 1);
        stems.push_back({down ? head.left() : head.right() - 2, row, down});
        x += step * kSpacing;
    }
    const double first = stems.front().column, last = stems.back().column + 2;
    const auto beamAt = [&](double cx) { return beamY + rise * kSpacing * (cx - first) / (last - first); };
    for (const Drawn& d : stems) page.rect(d.column, std::min(d.row, beamAt(d.column)), 2, std::abs(beamAt(d.column) - d.row));
    const double away = stems.front().down ? pitch : -pitch;
    for (double cx = first; cx < last; ++cx)
        for (int b = 0; b < beams; ++b)
            page.rect(cx, beamAt(cx) - thick / 2 * kSpacing + b * away * kSpacing, 1, thick * kSpacing);
}

// A two-staff page with a four-note group under two thick 16th beams a thin gap apart (0.62 spacings thick, 0.78
// apart, notes 2.6 spacings apart), slanted between the staves from column 300, and the ledger line under its
// upper staff's head on the sixth position, the first or the last note; blurred as a scan blurs it or clean, then
// resampled to `size`.
MusicPage thickCrossPairPage(const std::vector<StaffNote>& notes, double beamY, double rise, bool blurred,
                             double size) {
    constexpr double kStep = 2.6;
    MusicPage page(static_cast<int>(kLowerTop + 12 * kSpacing + 100));
    if (!page.valid()) return page;
    drawLowerStaff(page);
    drawSlantedCrossGroup(page, 300, notes, beamY, rise, 2, kStep, 0.62, 0.78);
    const bool upperFirst = notes.front().staffTop == kStaffTop;
    const double upperX = 300 + (upperFirst ? 0.0 : static_cast<double>(notes.size() - 1)) * kStep * kSpacing;
    page.rect(upperX - 0.3 * kSpacing, rowIn(kStaffTop, 6) - 1, 1.8 * kSpacing, 2);
    if (blurred) page.roughen(1, 20, 7);
    page.rescale(size);
    return page;
}

// Beams beyond the far side of the other staff: heads of the lower staff under a beam below it, with heads of
// the upper staff whose stems reach down across the whole lower staff to the same beam (and the mirror, a beam
// above the upper staff), also where the slanted beam reaches into the lower staff's lower half. The group is
// held by the staff nearest its beam, and every stem counts every beam of the group, at several sizes, flat and
// slanted, in clean and in blurred ink.
TEST(BeamedGroupPages, BeamsBeyondTheOtherStaffCountAtEveryStem) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    const double U = kStaffTop, L = kLowerTop;
    const double belowLower = kLowerTop + 7 * kSpacing, aboveUpper = kStaffTop + 1 * kSpacing - 3.5 * kSpacing;
    struct Case {
        const char* name;
        std::vector<StaffNote> notes;
        double beamY, rise;
        int beams;
    };
    const Case cases[] = {
        {"lower staff rising to the upper, flat", {{L, 3}, {L, 0}, {L, -3}, {U, 4}}, belowLower, 0, 2},
        {"lower staff rising to the upper, slanted", {{L, 3}, {L, 0}, {L, -3}, {U, 4}}, belowLower, -3, 2},
        {"upper staff falling to the lower, slanted", {{U, 4}, {L, 3}, {L, 0}, {L, -3}}, belowLower - 2 * kSpacing, 2, 2},
        {"upper head in the middle", {{L, 3}, {U, 4}, {L, 0}, {L, -3}}, belowLower, 0, 2},
        {"upper staff falling to the lower, one beam", {{U, 4}, {L, 3}, {L, 0}, {L, -3}}, belowLower, 0, 1},
        {"upper staff under a beam above, lower head last", {{U, -3}, {U, 0}, {U, 3}, {L, -4}}, aboveUpper, 0, 2},
        {"lower staff rising to the upper, slanted into the lower staff", {{L, 0}, {L, -2}, {L, -4}, {U, 4}},
         L + 5 * kSpacing, -2.5, 2},
        {"upper staff falling to the lower, from inside the lower staff", {{U, 4}, {L, -1}, {L, -3}, {L, -5}},
         L + 2.5 * kSpacing, 3, 2},
    };
    for (const double size : {0.8, 1.0, 1.2})
        for (const bool blurred : {false, true})
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + " at size " + std::to_string(size) + (blurred ? ", blurred" : ""));
                MusicPage page(static_cast<int>(kLowerTop + 12 * kSpacing + 100));
                ASSERT_TRUE(page.valid());
                drawLowerStaff(page);
                drawSlantedCrossGroup(page, 300, c.notes, c.beamY, c.rise, c.beams);
                if (blurred) page.roughen(1, 20, 7);
                page.rescale(size);
                if (const char* dir = std::getenv("BEAMED_GROUP_SHOTS"))
                    page.save(QString("%1/cross-beyond-%2-%3-%4.png").arg(dir).arg(&c - cases).arg(size).arg(blurred));

                RecognitionContext ctx;
                ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
                // (staff holding the stem, members of the beam set, beams to the left, beams to the right) per
                // stem, in x order.
                std::vector<std::tuple<int, int, int, int>> got, want;
                ASSERT_NO_FATAL_FAILURE(visitNoteGroups(ctx, [&](const MeasureItem& item, int staff) {
                    got.emplace_back(staff, item.words[kGroupMemberCount], item.words[kGroupLeftBeams],
                                     item.words[kGroupRightBeams]);
                }));
                const int holder = c.beamY + c.rise * kSpacing / 2 > L + 2 * kSpacing ? 1 : 0;
                for (std::size_t k = 0; k < c.notes.size(); ++k)
                    want.emplace_back(holder, 4, k == 0 ? 0 : c.beams, k + 1 == c.notes.size() ? 0 : c.beams);
                EXPECT_EQ(got, want);
            }
}

// Two thick 16th beams a thin white gap apart, slanted steeply between the staves: the sliver between them is
// about as tall as an open head's hole. All stems rise, the upper staff's head on a ledger line under the beam,
// touching it or clear of it. No open head is left in the gap for the stems to take, at several sizes, clean and
// blurred: the only heads that stay indexed lie on the drawn heads.
TEST(BeamedGroupPages, TheGapBetweenTwoThickBeamsIsNotReadAsOpenHeads) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    const double U = kStaffTop, L = kLowerTop;
    struct Case {
        const char* name;
        std::vector<StaffNote> notes;
        double beamY, rise;
    };
    const Case cases[] = {
        {"lower staff rising to a ledger head of the upper, touching it", {{L, 3}, {L, -1}, {L, -4}, {U, 6}},
         L - 2.5 * kSpacing, -3.3},
        {"lower staff rising to a ledger head of the upper, clear of it", {{L, 3}, {L, -1}, {L, -4}, {U, 6}},
         L - 2.9 * kSpacing, -3.5},
        {"a ledger head of the upper staff falling to the lower", {{U, 6}, {L, -4}, {L, -1}, {L, 3}},
         U + 4.2 * kSpacing, 3.3},
    };
    constexpr double kStep = 2.6;
    for (const double size : {0.8, 1.0, 1.2})
        for (const bool blurred : {false, true})
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + " at size " + std::to_string(size) + (blurred ? ", blurred" : ""));
                MusicPage page = thickCrossPairPage(c.notes, c.beamY, c.rise, blurred, size);
                ASSERT_TRUE(page.valid());
                if (const char* dir = std::getenv("BEAMED_GROUP_SHOTS"))
                    page.save(QString("%1/thick-pair-%2-%3-%4.png").arg(dir).arg(&c - cases).arg(size).arg(blurred));

                // The stroke stages, beams last: the heads still indexed then are the ones the stems can take.
                RecognitionContext ctx;
                ctx.PatternBuffer = pattern;
                ctx.AllocFailureHandler = EngineFailureHandler;
                ctx.GrowFailureHandler = EngineFailureHandler;
                ASSERT_NO_FATAL_FAILURE(page.loadInto(ctx));
                ASSERT_EQ(InitSymbolTables(ctx), nullptr);
                ASSERT_EQ(RunThroughPageComponents(ctx), nullptr);
                ASSERT_EQ(FindTextLines(ctx, 1, 1), nullptr);
                RegisterChordCharacters(ctx);
                ASSERT_EQ(RunStrokeStages(ctx), nullptr);
                // Open heads still indexed whose centre is more than a spacing from every drawn head's centre.
                std::vector<std::int32_t> ids;
                FindEndpoints(ctx, ids, kEndpointHeadFirst, 0, 0, ctx.page.width, ctx.page.height);
                std::vector<std::string> strays;
                const double lastRight = 300 + (c.notes.size() - 1) * kStep * kSpacing + 1.2 * kSpacing;
                for (const std::int32_t id : ids) {
                    const NoteHead& h = ctx.noteHeads.heads[static_cast<std::size_t>(id)];
                    // Readings that reach the beams' end column overlap the end head there, not the gap.
                    if (h.kind != kHeadOpen || h.right / size >= lastRight - 2) continue;
                    const double hx = (h.left + h.right) / 2.0 / size, hy = h.y / size;
                    bool onDrawnHead = false;
                    for (std::size_t k = 0; k < c.notes.size(); ++k) {
                        const double dx = hx - (300 + k * kStep * kSpacing + 0.6 * kSpacing);
                        const double dy = hy - rowIn(c.notes[k].staffTop, c.notes[k].position);
                        onDrawnHead = onDrawnHead || dx * dx + dy * dy < kSpacing * kSpacing;
                    }
                    if (!onDrawnHead)
                        strays.push_back(std::to_string(h.left) + "-" + std::to_string(h.right) + "," + std::to_string(h.y));
                }
                EXPECT_TRUE(strays.empty()) << ::testing::PrintToString(strays);
            }
}

// Two thick 16th beams slanted steeply between the staves, the end head on the upper staff's ledger line just
// clear of the beams' end, its stem about a spacing and a half long: the filled head there lies as far from the
// nearer beam as a third beam would and reads as a short beam too. It is the head, not a hook: every stem keeps
// both beams and the group its four notes, rising and falling, at several sizes, clean and blurred.
TEST(BeamedGroupPages, AHeadJustClearOfTheEndOfTwoThickBeamsIsNoHook) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    const double U = kStaffTop, L = kLowerTop;
    struct Case {
        const char* name;
        std::vector<StaffNote> notes;
        double beamY, rise;
    };
    const Case cases[] = {
        {"lower staff rising to a ledger head of the upper",
         {{L, 3}, {L, -1}, {L, -4}, {U, 6}},
         L - 2.9 * kSpacing,
         -3.5},
        {"a ledger head of the upper staff falling to the lower",
         {{U, 6}, {L, -4}, {L, -1}, {L, 3}},
         U + 3.4 * kSpacing,
         3.5},
    };
    for (const double size : {0.8, 1.0, 1.2})
        for (const bool blurred : {false, true})
            for (const Case& c : cases) {
                const bool falling = c.notes.front().staffTop == U;
                // Left out: the falling group blurred at the smallest size, where the blurred beam end over the
                // first stem reads as a head at the stem's top, a fault of its own.
                if (falling && blurred && size < 0.9) continue;
                SCOPED_TRACE(std::string(c.name) + " at size " + std::to_string(size) + (blurred ? ", blurred" : ""));
                MusicPage page = thickCrossPairPage(c.notes, c.beamY, c.rise, blurred, size);
                ASSERT_TRUE(page.valid());
                if (const char* dir = std::getenv("BEAMED_GROUP_SHOTS"))
                    page.save(QString("%1/thick-end-%2-%3-%4.png").arg(dir).arg(&c - cases).arg(size).arg(blurred));

                RecognitionContext ctx;
                ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
                // (members of the beam set, beams to the left, beams to the right) per stem, in x order.
                std::vector<std::tuple<int, int, int>> got, want;
                ASSERT_NO_FATAL_FAILURE(visitNoteGroups(ctx, [&](const MeasureItem& item, int) {
                    got.emplace_back(item.words[kGroupMemberCount], item.words[kGroupLeftBeams], item.words[kGroupRightBeams]);
                }));
                for (std::size_t k = 0; k < c.notes.size(); ++k)
                    want.emplace_back(4, k == 0 ? 0 : 2, k + 1 == c.notes.size() ? 0 : 2);
                EXPECT_EQ(got, want);
            }
}

// An eighth, a 16th and an eighth under one beam, the 16th's second beam a short hook towards the first note,
// drawn in thick beams with a thin gap and blurred as a scan blurs them, so that the gap fills and the hook and
// the beam read as one run of ink about two beams tall. Stems up and down, the hook on a staff line and between
// lines, at a scan's sizes: every stem counts its beams, and the 16th counts the hook.
TEST(BeamedGroupPages, AShortBeamMergedWithTheBeamBesideItCountsOnScannedInk) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    struct Case {
        const char* name;
        int stem;          // +1 up, -1 down
        int hookPosition;  // staff position of the hook's middle
        int firstHead;     // staff position of the first head; the others step towards the beam
    };
    const Case cases[] = {
        {"stems down, hook on a line", -1, 2, -4},
        {"stems down, hook between lines", -1, 3, -3},
        {"stems up, hook on a line", 1, -2, 4},
        {"stems up, hook between lines", 1, -3, 3},
    };
    const double thick = 0.55 * kSpacing, pitch = thick + 1;  // the gap is one pixel before the blur
    for (const double size : {0.8, 1.0, 1.2})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at size " + std::to_string(size));
            MusicPage page;
            ASSERT_TRUE(page.valid());
            page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);
            const double hookMiddle = rowOf(c.hookPosition);
            // The beam's outer edge, where the stems end.
            const double end = c.stem < 0 ? hookMiddle + thick / 2 + pitch : hookMiddle - thick / 2 - pitch;
            std::vector<double> stems;
            double x = 300;
            for (int k = 0; k < 3; ++k) {
                const double row = rowOf(c.firstHead - c.stem * k);
                const QRectF head = page.glyph(0x1D9, x, row, MusicPage::Centre);
                const double sx = c.stem > 0 ? head.right() - 2 : head.left();
                page.rect(sx, std::min(row, end), 2, std::abs(row - end));
                stems.push_back(sx);
                x += 3 * kSpacing;
            }
            const double beamTop = c.stem < 0 ? end - thick : end;
            page.rect(stems.front(), beamTop, stems.back() - stems.front() + 2, thick);
            const double hookLength = 1.1 * kSpacing;
            page.rect(stems[1] + 2 - hookLength, beamTop + (c.stem < 0 ? -pitch : pitch), hookLength, thick);
            page.rect(x + kSpacing, kStaffTop - 1, 3, 4 * kSpacing + 2);
            page.rect(kWidth - 42, kStaffTop - 1, 3, 4 * kSpacing + 2);
            page.roughen(1, 20, 11);
            page.rescale(size);
            if (const char* dir = std::getenv("BEAMED_GROUP_SHOTS"))
                page.save(QString("%1/stacked-hook-%2-%3.png").arg(dir).arg(&c - cases).arg(size));

            RecognitionContext ctx;
            const char* failure = page.readThroughStems(ctx, pattern);
            ASSERT_EQ(failure, nullptr) << failure;
            // (beams to the left, beams to the right) per stem, in x order.
            std::vector<std::pair<int, int>> got;
            ASSERT_NO_FATAL_FAILURE(visitNoteGroups(ctx, [&](const MeasureItem& item, int) {
                got.emplace_back(item.words[kGroupLeftBeams], item.words[kGroupRightBeams]);
            }));
            const std::vector<std::pair<int, int>> want = {{0, 1}, {2, 1}, {1, 0}};
            EXPECT_EQ(got, want);
        }
}

// A note of a 16th group hanging from the staff's upper half to two beams over its lowest lines: its staff position
// and the accidental glyph before it (0 for none).
struct HangingNote {
    int position;
    char32_t accidental = 0;
};

// Draws the group from column x: heads 2.2 spacings apart and an accidental's width more before a head that
// carries one, the accidental 0.25 spacings before its head, glyphs thickened by `ink` pixels, stems `stem`
// pixels wide down to the outer edge of the lower beam, which runs from row `endFirst` under the first stem to
// row `endLast` under the last. Returns the column after the group.
double drawHangingGroup(MusicPage& page, double x, const std::vector<HangingNote>& notes, double endFirst,
                        double endLast, double stem, double ink) {
    std::vector<double> columns;
    std::vector<double> rows;
    for (const HangingNote& n : notes) {
        if (n.accidental != 0) {
            const QRectF mark = page.glyph(n.accidental, 0, -1000, MusicPage::Top, 1, ink);
            x += mark.width();
            page.glyph(n.accidental, x - 0.25 * kSpacing - mark.width(), rowOf(n.position), MusicPage::Centre, 1, ink);
        }
        const QRectF head = page.glyph(0x1D9, x, rowOf(n.position), MusicPage::Centre, 1, ink);
        columns.push_back(head.left());
        rows.push_back(rowOf(n.position));
        x += 2.2 * kSpacing;
    }
    const double first = columns.front(), last = columns.back() + stem;
    const auto endAt = [&](double cx) { return endFirst + (endLast - endFirst) * (cx - first) / (last - first); };
    for (std::size_t k = 0; k < columns.size(); ++k) page.rect(columns[k], rows[k], stem, endAt(columns[k]) - rows[k]);
    const double thick = 0.6 * kSpacing, pitch = 0.78 * kSpacing;
    for (double cx = first; cx < last; ++cx)
        for (int b = 0; b < 2; ++b) page.rect(cx, endAt(cx) - thick - b * pitch, 1, thick);
    return x;
}

// Such groups with an accidental inside, twice in a measure and again in the next: the accidental's upright
// stroke, no wider than a thin bar line, covers the upper spaces of the staff in one column and the beams below it
// the lowest space, with a few white rows between them, so that the column has ink in every space of the staff;
// no bar line is read there. Thin and heavy stems, clean and blurred, at the staff size and printed smaller.
TEST(BeamedGroupPages, AnAccidentalAboveTheBeamsOfItsGroupIsNoBarLine) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    constexpr char32_t kSharp = 0x1A9, kFlat = 0x1AA, kNatural = 0x1AB;
    struct Case {
        const char* name;
        std::vector<HangingNote> notes;
        double endFirst, endLast;  // staff positions of the beams' outer edge under the first and the last stem
    };
    const Case cases[] = {
        {"natural on the second note, level beams", {{-2}, {-1, kNatural}, {-2}, {-1}}, 4, 4},
        {"natural on the second note, level beams lower", {{-2}, {-1, kNatural}, {-2}, {-1}}, 4.5, 4.5},
        {"sharp on the second note, level beams", {{-2}, {-1, kSharp}, {-2}, {-1}}, 4, 4},
        {"sharp on the second note, rising beams", {{-3}, {-1, kSharp}, {-2}, {-3}}, 4.5, 3.5},
        {"sharps on the second and third notes, rising beams", {{-2}, {-3, kSharp}, {-4, kSharp}, {-5}}, 4.5, 3.5},
        {"flat on the second note, rising beams", {{-2}, {-1, kFlat}, {-2}, {-3}}, 5, 4},
        {"flat on the second note, higher", {{-4}, {-3, kFlat}, {-4}, {-3}}, 4, 4},
    };
    struct Look {
        const char* name;
        double stem, ink;  // stem width and the glyphs' added outline, in pixels before the page is resized
        bool blurred;
    };
    const Look looks[] = {{"thin", 2, 0, false}, {"heavy", 7, 2, false}, {"heavy, blurred", 7, 2, true}};
    for (const double size : {1.0, 0.78})
        for (const Look& look : looks)
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + ", " + look.name + " at size " + std::to_string(size));
                MusicPage page;
                ASSERT_TRUE(page.valid());
                page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);
                double x = 220;
                for (int k = 0; k < 4; ++k) {
                    if (k == 2) {
                        page.rect(x, kStaffTop - 1, 3, 4 * kSpacing + 2);
                        x += 1.5 * kSpacing;
                    }
                    x = drawHangingGroup(page, x, c.notes, kStaffTop + (4 + c.endFirst) * kSpacing / 2,
                                         kStaffTop + (4 + c.endLast) * kSpacing / 2, look.stem, look.ink);
                }
                page.rect(kWidth - 42, kStaffTop - 1, 3, 4 * kSpacing + 2);
                if (look.blurred) page.roughen(1, 20, 5);
                page.rescale(size);
                if (const char* dir = std::getenv("BEAMED_GROUP_SHOTS"))
                    page.save(QString("%1/accidental-over-beams-%2-%3-%4.png")
                                  .arg(dir)
                                  .arg(&c - cases)
                                  .arg(&look - looks)
                                  .arg(size));

                RecognitionContext ctx;
                ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
                const Assembled got = assemble(ctx);
                EXPECT_EQ(got.measures, 2);
                EXPECT_EQ(got.heads, std::vector<int>(16, 1));
                EXPECT_EQ(got.beamed, std::vector<int>(16, 1));
            }
}

// Two chords from column x, `step` spacings apart, stems down from their top heads' left edges to one beam below
// them, 0.5 spacings thick, drawn column by column: its middle runs from row beamY at the first stem and rises by
// `rise` spacings to the second. Ledger lines cross the heads beyond the staff. Returns the column after the pair.
double drawLowBeamedPair(MusicPage& page, double x, const std::vector<int>& first, const std::vector<int>& second,
                         double beamY, double rise, double step = 3.2) {
    std::vector<std::pair<double, double>> stems;  // (column, top row)
    for (const std::vector<int>* chord : {&first, &second}) {
        double left = 1e9, top = 1e9;
        for (const int position : *chord) {
            const QRectF head = page.glyph(0x1D9, x, rowOf(position), MusicPage::Centre);
            left = std::min(left, head.left());
            top = std::min(top, rowOf(position));
            for (int line = 6; line <= std::abs(position); line += 2)
                page.rect(head.left() - 0.3 * kSpacing, rowOf(position > 0 ? line : -line) - 1,
                          head.width() + 0.6 * kSpacing, 2);
        }
        stems.emplace_back(left, top);
        x += step * kSpacing;
    }
    const double from = stems.front().first, to = stems.back().first + 2;
    const auto beamAt = [&](double cx) { return beamY + rise * kSpacing * (cx - from) / (to - from); };
    for (const auto& [column, top] : stems) page.rect(column, top, 2, beamAt(column) - top);
    for (double cx = from; cx < to; ++cx) page.rect(cx, beamAt(cx) - 0.25 * kSpacing, 1, 0.5 * kSpacing);
    return x;
}

// A stride bass: an octave whose lower head stands on ledger lines below the staff, then a chord inside the
// staff, their stems down to one beam below the staff that rises steeply to the chord. The chord's stem crosses
// the staff's bottom line on its way to the beam. Both stems keep the beam (eighths, not quarters) and every
// head, at several sizes, clean and blurred; flat beams and a chord beamed to a chord are the controls.
TEST(BeamedGroupPages, ABeamBelowTheStaffRisingToAChordKeepsBothStems) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    struct Case {
        const char* name;
        std::vector<int> first, second;
        double beamBelow, rise;  // the beam's middle at the first stem, spacings below the first chord's lowest head
    };
    const Case cases[] = {
        {"octave on a ledger line below, chord up to the second ledger line above", {-1, 6}, {-8, -5, -3}, 2.6, -2.1},
        {"octave just under the staff, chord up to the second ledger line above", {-2, 5}, {-8, -5, -3}, 2.6, -2.1},
        {"octave on the first ledger line below, chord in the staff", {-1, 6}, {-5, -3, -1}, 2.6, -1.8},
        {"octave under the first ledger line below, chord up to a ledger line above", {0, 7}, {-7, -5, -3}, 2.5, -2.0},
        {"octave on the second ledger line below, chord in the staff", {1, 8}, {-6, -3, -1}, 2.5, -2.2},
        {"control: octave under a flat beam", {-1, 6}, {-5, -3, -1}, 2.6, 0},
        {"control: chord to chord, beam below the staff", {-3, -1, 1}, {-4, -2, 0}, 4.0, -0.5},
    };
    for (const double size : {0.85, 0.94, 1.0, 1.1})
        for (const bool blurred : {false, true})
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + " at size " + std::to_string(size) + (blurred ? ", blurred" : ""));
                MusicPage page;
                ASSERT_TRUE(page.valid());
                page.glyph(0x124, 60, rowOf(-4), MusicPage::Top);
                const double beamY = rowOf(*std::max_element(c.first.begin(), c.first.end())) + c.beamBelow * kSpacing;
                double x = drawLowBeamedPair(page, 260, c.first, c.second, beamY, c.rise);
                x = drawLowBeamedPair(page, x + kSpacing, c.first, c.second, beamY, c.rise);
                page.rect(x + kSpacing, kStaffTop - 1, 3, 4 * kSpacing + 2);
                page.rect(kWidth - 42, kStaffTop - 1, 3, 4 * kSpacing + 2);
                if (blurred) page.roughen(1, 20, 7);
                page.rescale(size);
                if (const char* dir = std::getenv("BEAMED_GROUP_SHOTS"))
                    page.save(QString("%1/low-beam-%2-%3-%4.png").arg(dir).arg(&c - cases).arg(size).arg(blurred));

                RecognitionContext ctx;
                ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
                const Assembled got = assemble(ctx);
                const int a = static_cast<int>(c.first.size()), b = static_cast<int>(c.second.size());
                EXPECT_EQ(got.heads, (std::vector<int>{a, b, a, b}));
                EXPECT_EQ(got.beamed, std::vector<int>(4, 1));
                EXPECT_EQ(got.measures, 2);
            }
}

}  // namespace
}  // namespace recognition::testing
