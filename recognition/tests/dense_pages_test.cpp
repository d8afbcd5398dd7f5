// Dense music drawn in the music font at several sizes, read through the whole pipeline and the score
// assembly: runs of 16ths and 32nds stepping by seconds with accidentals on their members, chords with seconds
// and stacked accidentals. Every head keeps its stem, staff position and accidental.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "recognition/frame/recognition_context.h"
#include "recognition/frame/recognition_engine.h"
#include "recognition/output/recognition_output.h"
#include "recognition/tests/assembled_groups.h"
#include "recognition/tests/music_page.h"
#include "recognition/tests/pattern_file.h"
#include "recognition/tests/symbol_pipeline.h"

namespace recognition::testing {
namespace {

constexpr char32_t kSharp = 0x1A9, kFlat = 0x1AA, kNatural = 0x1AB, kDoubleSharp = 0x1AC;
constexpr char32_t kBlackHead = 0x1D9;

// The accidental code of the output tables for a glyph.
int accidentalCode(char32_t glyph) {
    switch (glyph) {
    case kSharp: return 1;
    case kFlat: return 2;
    case kNatural: return 3;
    case kDoubleSharp: return 4;
    default: return 0;
    }
}

// One head: its staff position (half spaces, -4 top line) and the accidental glyph before it (0 for none).
struct DenseHead {
    int position;
    char32_t accidental = 0;
};

// Ledger lines through and towards a head beyond the staff, `half` wide either side of its centre.
void ledgerLines(MusicPage& page, double centre, int position, double half) {
    for (int line = 6; line <= std::abs(position); line += 2)
        page.rect(centre - half, rowOf(position > 0 ? line : -line) - 1, 2 * half, 2);
}

// A run of notes from column x, `step` spacings apart, stems up or down to one horizontal beam line, `beams`
// beams; an accidental 0.2 spacings before its head and at least 0.3 spacings after the head before it.
// Returns the column after the run.
double drawRun(MusicPage& page, double x, const std::vector<DenseHead>& notes, int stem, int beams, double step) {
    double end = stem > 0 ? 1e9 : -1e9;
    for (const DenseHead& n : notes) {
        const double tip = rowOf(n.position) - stem * (3.5 + 0.75 * (beams - 2)) * kSpacing;
        end = stem > 0 ? std::min(end, tip) : std::max(end, tip);
    }
    double first = 0, last = 0, previousRight = -1e9;
    for (std::size_t k = 0; k < notes.size(); ++k) {
        const DenseHead& n = notes[k];
        if (n.accidental != 0) {
            const QRectF mark = page.glyph(n.accidental, 0, -1000);
            x = std::max(x, previousRight + 0.5 * kSpacing + mark.width());
            page.glyph(n.accidental, x - 0.2 * kSpacing - mark.width(), rowOf(n.position), MusicPage::Origin);
        }
        const QRectF head = page.glyph(kBlackHead, x, rowOf(n.position), MusicPage::Centre);
        ledgerLines(page, head.center().x(), n.position, head.width() / 2 + 0.3 * kSpacing);
        const double sx = stem > 0 ? head.right() - 2 : head.left();
        const double y0 = stem > 0 ? end : rowOf(n.position), y1 = stem > 0 ? rowOf(n.position) : end;
        page.rect(sx, y0, 2, y1 - y0);
        (k == 0 ? first : last) = sx;
        previousRight = head.right();
        x += step * kSpacing;
    }
    for (int b = 0; b < beams; ++b) {
        const double thick = 0.5 * kSpacing,
                     y = stem > 0 ? end + b * 0.75 * kSpacing : end - thick - b * 0.75 * kSpacing;
        page.rect(first, y, last - first + 2, thick);
    }
    return x + kSpacing;
}

// A chord at column x with its stem up from the main column's right edge or down from its left edge; the
// upper head of a second stands right of an up stem, the lower head of a second left of a down stem. The
// accidentals stand in columns before the heads, the highest nearest; one goes into the first column holding
// no accidental fewer than `apart` positions from it. Returns the column after the chord.
double drawDenseChord(MusicPage& page, double x, std::vector<DenseHead> heads, int stem, int apart) {
    std::sort(heads.begin(), heads.end(),
              [](const DenseHead& a, const DenseHead& b) { return a.position < b.position; });
    const QRectF probe = page.glyph(kBlackHead, 0, -1000);
    const double w = probe.width();
    // Which heads go to the other side of the stem: walk from the stem's far end, alternating through seconds.
    std::vector<bool> other(heads.size(), false);
    if (stem > 0) {
        for (int k = static_cast<int>(heads.size()) - 2; k >= 0; --k)
            if (heads[k + 1].position - heads[k].position == 1 && !other[k + 1]) other[k] = true;
    } else {
        for (std::size_t k = 1; k < heads.size(); ++k)
            if (heads[k].position - heads[k - 1].position == 1 && !other[k - 1]) other[k] = true;
    }
    const bool anyOther = std::find(other.begin(), other.end(), true) != other.end();
    // Accidental columns.
    std::vector<std::vector<int>> columns;
    double accWidth = 0;
    for (const DenseHead& h : heads)
        if (h.accidental != 0) accWidth = std::max(accWidth, page.glyph(h.accidental, 0, -1000).width());
    std::vector<std::pair<int, std::size_t>> placed;  // column, head
    for (std::size_t k = 0; k < heads.size(); ++k) {
        if (heads[k].accidental == 0) continue;
        std::size_t c = 0;
        for (; c < columns.size(); ++c)
            if (std::none_of(columns[c].begin(), columns[c].end(),
                             [&](int p) { return std::abs(p - heads[k].position) < apart; }))
                break;
        if (c == columns.size()) columns.emplace_back();
        columns[c].push_back(heads[k].position);
        placed.emplace_back(static_cast<int>(c), k);
    }
    const double headsLeft = x + static_cast<double>(columns.size()) * (accWidth + 0.15 * kSpacing) + 0.1 * kSpacing +
                             (stem < 0 && anyOther ? w - 2 : 0);
    for (const auto& [c, k] : placed) {
        const QRectF mark = page.glyph(heads[k].accidental, 0, -1000);
        const double right =
            headsLeft - (stem < 0 && anyOther ? w - 2 : 0) - 0.2 * kSpacing - c * (accWidth + 0.15 * kSpacing);
        page.glyph(heads[k].accidental, right - mark.width(), rowOf(heads[k].position), MusicPage::Origin);
    }
    const double stemX = stem > 0 ? headsLeft + w - 2 : headsLeft;
    for (std::size_t k = 0; k < heads.size(); ++k) {
        double hx = headsLeft;
        if (other[k]) hx = stem > 0 ? stemX : headsLeft - w + 2;
        page.glyph(kBlackHead, hx, rowOf(heads[k].position), MusicPage::Centre);
        ledgerLines(page, hx + w / 2, heads[k].position, w / 2 + 0.3 * kSpacing);
    }
    const double low = rowOf(heads.front().position), high = rowOf(heads.back().position);
    if (stem > 0)
        page.rect(stemX, low - 3.5 * kSpacing, 2, high - low + 3.5 * kSpacing);
    else
        page.rect(stemX, low, 2, high - low + 3.5 * kSpacing);
    return headsLeft + 2 * w + 1.5 * kSpacing;
}

// (stem up, positions with accidental codes) of each stemmed note group of the page, in reading order.
using Read = std::vector<std::pair<int, std::vector<std::pair<int, int>>>>;
Read readPage(RecognitionContext& ctx) {
    Read out;
    VisitAssembledNoteGroups(ctx, [&out](const MeasureItem& item, int) {
        std::vector<std::pair<int, int>> heads;
        for (int h = 0; h < item.words[kGroupHeadCount]; ++h)
            heads.emplace_back(item.words[HeadWord(h, kHeadPosition)], item.words[HeadWord(h, kHeadAccidental)]);
        std::sort(heads.begin(), heads.end());
        out.emplace_back(item.words[kGroupStemUp], heads);
    });
    return out;
}

// The groups as text: "[u 2 3#1]" for a stem up with heads at 2 and 3, the one at 3 with a sharp.
std::string show(const Read& r) {
    std::string s;
    for (const auto& [up, heads] : r) {
        s += up ? "[u" : "[d";
        for (const auto& [p, a] : heads) s += " " + std::to_string(p) + (a ? "#" + std::to_string(a) : "");
        s += "]";
    }
    return s;
}

// Runs under beams (one stem per note) or chords (one stem).
struct DenseCase {
    const char* name;
    std::vector<DenseHead> heads;  // a run's notes in order, or a chord's heads
    int stem;
    int beams;      // 0 for a chord
    int apart = 7;  // a chord's accidentals fewer positions apart stand in separate columns
};

Read expectedRead(const DenseCase& c) {
    Read want;
    if (c.beams == 0) {
        std::vector<std::pair<int, int>> heads;
        for (const DenseHead& h : c.heads) heads.emplace_back(h.position, accidentalCode(h.accidental));
        std::sort(heads.begin(), heads.end());
        want.emplace_back(c.stem > 0, heads);
    } else {
        for (const DenseHead& h : c.heads) want.push_back({c.stem > 0, {{h.position, accidentalCode(h.accidental)}}});
    }
    return want;
}

// Each case drawn at the test's staff size and resampled smaller and larger (scans at other resolutions).
void readCases(const std::vector<DenseCase>& cases, const char* shots) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    for (const double size : {0.7, 0.8, 0.9, 1.0, 1.2}) {
        for (const DenseCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at size " + std::to_string(size));
            MusicPage page;
            ASSERT_TRUE(page.valid());
            page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);
            double x = 200;
            x = c.beams == 0 ? drawDenseChord(page, x, c.heads, c.stem, c.apart)
                             : drawRun(page, x, c.heads, c.stem, c.beams, 1.8);
            page.rect(x + 2 * kSpacing, kStaffTop - 1, 3, 4 * kSpacing + 2);
            page.rect(kWidth - 42, kStaffTop - 1, 3, 4 * kSpacing + 2);
            page.rescale(size);
            if (const char* dir = std::getenv("DENSE_SHOTS"))
                page.save(QString("%1/%2-%3-%4.png").arg(dir).arg(shots).arg(&c - cases.data()).arg(size));
            RecognitionContext ctx;
            ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
            EXPECT_EQ(show(readPage(ctx)), show(expectedRead(c)));
        }
    }
}

// Runs of 16ths and 32nds stepping by seconds over lines and spaces, accidentals of every kind on any member,
// set 0.2 spacings before their heads and half a spacing after the head before: every note keeps its own
// stem, staff position and accidental.
TEST(DensePages, RunsBySecondsKeepEveryAccidentalOnItsHead) {
    const std::vector<DenseCase> cases = {
        {"16ths up, falling, sharp on the 2nd", {{3}, {2, kSharp}, {1}, {0}}, 1, 2},
        {"16ths up, falling, flat on the 2nd", {{3}, {2, kFlat}, {1}, {0}}, 1, 2},
        {"16ths up, falling, natural on the 2nd", {{3}, {2, kNatural}, {1}, {0}}, 1, 2},
        {"16ths up, falling, double sharp on the 2nd", {{3}, {2, kDoubleSharp}, {1}, {0}}, 1, 2},
        {"16ths up, rising, sharp on the 2nd", {{2}, {1, kSharp}, {0}, {-1}}, 1, 2},
        {"16ths up, rising, flat on the 3rd", {{2}, {1}, {0, kFlat}, {-1}}, 1, 2},
        {"16ths up, rising, a sharp on each", {{3, kSharp}, {2, kSharp}, {1, kSharp}, {0, kSharp}}, 1, 2},
        {"16ths up, rising, four kinds", {{4, kNatural}, {3, kFlat}, {2, kSharp}, {1, kDoubleSharp}}, 1, 2},
        {"16ths down, falling, sharp on the 2nd", {{-3}, {-2, kSharp}, {-1}, {0}}, -1, 2},
        {"16ths down, rising, flat on the 2nd", {{-1}, {-2, kFlat}, {-3}, {-4}}, -1, 2},
        {"16ths down, rising, natural on the 2nd", {{-2}, {-3, kNatural}, {-4}, {-5}}, -1, 2},
        {"16ths down, rising, double sharp on the 2nd", {{-2}, {-3, kDoubleSharp}, {-4}, {-5}}, -1, 2},
        {"16ths down, rising, three kinds", {{-1, kSharp}, {-2, kFlat}, {-3, kNatural}, {-4, kSharp}}, -1, 2},
        {"32nds up, falling, sharp on the 2nd", {{3}, {2, kSharp}, {1}, {0}}, 1, 3},
        {"32nds up, eight rising", {{4}, {3}, {2, kSharp}, {1}, {0}, {-1, kFlat}, {-2}, {-3}}, 1, 3},
        {"32nds down, eight falling", {{-5}, {-4}, {-3, kNatural}, {-2}, {-1}, {0, kSharp}, {1}, {2}}, -1, 3},
        {"16ths up on ledger lines below", {{8}, {7, kSharp}, {6}, {5}}, 1, 2},
        {"16ths down on ledger lines above", {{-8}, {-7, kFlat}, {-6}, {-5}}, -1, 2},
    };
    readCases(cases, "run");
}

// Chords of three to five heads with seconds (heads either side of the stem) and chords whose accidentals
// stand in two to four columns before them: every head stays on the stem with its accidental, the column
// furthest from the heads too.
TEST(DensePages, ChordsKeepSecondsAndStackedAccidentals) {
    const std::vector<DenseCase> cases = {
        {"three heads, a second below, stem up", {{3}, {2}, {0}}, 1, 0},
        {"three heads, a second above, stem down", {{-3}, {-2}, {0}}, -1, 0},
        {"three heads, a second on top, stem up", {{2}, {0}, {-1}}, 1, 0},
        {"four heads by seconds, stem up", {{3}, {2}, {1}, {0}}, 1, 0},
        {"four heads by seconds, stem down", {{-3}, {-2}, {-1}, {0}}, -1, 0},
        {"five heads, stem up", {{4}, {2}, {1}, {-1}, {-3}}, 1, 0},
        {"five heads, stem down", {{3}, {1}, {0}, {-2}, {-4}}, -1, 0},
        {"sharps in two columns", {{2, kSharp}, {0, kSharp}, {-2}}, 1, 0},
        {"flats in three columns", {{3, kFlat}, {1, kFlat}, {-1, kFlat}}, 1, 0},
        {"sharps in four columns", {{4, kSharp}, {2, kSharp}, {0, kSharp}, {-2, kSharp}}, 1, 0},
        {"three kinds in three columns, stem down", {{2, kNatural}, {0, kSharp}, {-3, kFlat}}, -1, 0},
        {"a second with accidentals", {{2, kSharp}, {1, kFlat}, {-1}}, 1, 0},
    };
    readCases(cases, "chord");
}

// Accidentals far enough apart share a column before the chord, as engravers set them: a flat over a flat a
// fifth lower, whose bowl the lower one's upright meets, and the signs of an octave, end to end. Each sign stays
// on its own head.
TEST(DensePages, AccidentalsSharingAColumnKeepTheirHeads) {
    const std::vector<DenseCase> cases = {
        {"flats a fifth apart, stem up", {{3, kFlat}, {1}, {-1, kFlat}}, 1, 0, 4},
        {"flats a fifth apart, stem down", {{3, kFlat}, {1}, {-1, kFlat}}, -1, 0, 4},
        {"naturals an octave apart, stem up", {{2, kNatural}, {-5, kNatural}}, 1, 0},
        {"flats an octave apart, stem down", {{3, kFlat}, {-4, kFlat}}, -1, 0},
        {"a flat over a sharp a sixth lower", {{3, kSharp}, {1}, {-2, kFlat}}, 1, 0, 5},
    };
    readCases(cases, "column");
}

// Chords reaching beyond the staff, whose ledger lines run through or past their inner heads: a head in a
// space between the staff's outer line and a ledger line, or between two ledger lines, stands between two
// lines as a head in a space of the staff does, and stays on the stem with the heads beyond it.
TEST(DensePages, ChordsBeyondTheStaffKeepTheirHeadsBetweenLines) {
    const std::vector<DenseCase> cases = {
        {"fifth above the staff, stem down", {{-9}, {-5}}, -1, 0},
        {"fifth above the staff, stem up", {{-9}, {-5}}, 1, 0},
        {"fifth below the staff, stem up", {{9}, {5}}, 1, 0},
        {"fifth below the staff, stem down", {{9}, {5}}, -1, 0},
        {"sixth above the staff, stem down", {{-10}, {-5}}, -1, 0},
        {"sixth below the staff, stem up", {{10}, {5}}, 1, 0},
        {"fifth between ledger lines above, stem down", {{-11}, {-7}}, -1, 0},
        {"fifth between ledger lines below, stem up", {{11}, {7}}, 1, 0},
        {"octave above the staff, stem down", {{-12}, {-5}}, -1, 0},
        {"three heads above the staff, stem down", {{-11}, {-7}, {-5}}, -1, 0},
    };
    readCases(cases, "beyond");
}

}  // namespace
}  // namespace recognition::testing
