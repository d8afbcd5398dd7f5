// Quarter and half notes on ledger lines drawn in the music font, read through the whole pipeline and the score
// assembly, in the default look and in a heavier one (thick ledger lines and stems) at the sizes a page is read
// at: every head keeps its staff position and its kind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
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

constexpr char32_t kFilledHead = 0x1D9, kHalfHead = 0x1D8;
constexpr int kFilledShape = 3, kOpenShape = 2;  // kHeadShape of the output tables

using Heads = std::vector<std::pair<int, int>>;  // (staff position, head shape)

// Every head of the page's note groups, in x order.
Heads headsOf(RecognitionContext& ctx) {
    Heads out;
    VisitAssembledNoteGroups(ctx, [&out](const MeasureItem& item, int) {
        for (int h = 0; h < item.words[kGroupHeadCount]; ++h)
            out.emplace_back(item.words[HeadWord(h, kHeadPosition)], item.words[HeadWord(h, kHeadShape)]);
    });
    return out;
}

// Four notes on ledger lines, most in a heavier look (ledger lines and stems two to three times as thick as the
// default look's), resampled to the size a page is read at. A filled head with its thick stem at its right edge
// and a thick line through it matches the open-head templates better than the filled ones, but it has no hole:
// it stays a quarter. Half notes keep their holes on either side of the line and stay halves.
TEST(LedgerHeadPages, NotesOnLedgerLinesKeepTheirHeadKind) {
    const std::vector<std::uint8_t> pattern = LoadPatternFile();
    ASSERT_EQ(pattern.size(), kPatternBufferBytes) << "the build's pattern data is missing or damaged";
    struct Case {
        const char* name;
        char32_t head;
        int position;      // half spaces, -4 top line
        int stem;          // 1 up from the head's right edge, -1 down from its left edge
        double ledger;     // thickness of the ledger lines, pixels before resampling
        double stemWidth;  // pixels before resampling
        double size;
        bool scan = false;
    };
    const Case cases[] = {
        {"filled, heavy, first line below, stem up", kFilledHead, 6, 1, 5, 7, 0.75},
        {"filled, heavy, second line below, stem up", kFilledHead, 8, 1, 5, 7, 0.75},
        {"filled, heavy, first line above, stem up", kFilledHead, -6, 1, 5, 7, 0.75},
        {"filled, heavy, third line above, stem up", kFilledHead, -10, 1, 5, 7, 0.75},
        {"filled, heavy, first line below, stem up, thinner stem", kFilledHead, 6, 1, 5, 5, 0.75},
        {"filled, heavy, second line above, stem up, thicker lines", kFilledHead, -8, 1, 6, 7, 0.75},
        {"filled, heavy, first line above, stem up, smaller", kFilledHead, -6, 1, 5, 7, 0.7},
        {"filled, heavy, first line below, stem up, scan", kFilledHead, 6, 1, 5, 7, 0.75, true},
        {"filled, heavy, second line above, stem down", kFilledHead, -8, -1, 5, 7, 0.75},
        {"filled, thin ledger lines and stem, first line above", kFilledHead, -6, 1, 2, 2, 1.0},
        {"filled, heavy, a space beyond the lines", kFilledHead, -7, 1, 5, 7, 0.75},
        {"half, heavy, first line below, stem up", kHalfHead, 6, 1, 5, 7, 0.75},
        {"half, heavy, second line above, stem up", kHalfHead, -8, 1, 5, 7, 0.75},
        {"half, heavy, second line below, stem down", kHalfHead, 8, -1, 5, 7, 0.75},
        {"half, heavy, first line above, stem up, full size", kHalfHead, -6, 1, 5, 7, 1.0},
        {"half, heavy, first line below, stem up, scan", kHalfHead, 6, 1, 5, 7, 0.75, true},
        {"half, thin ledger lines and stem, first line above", kHalfHead, -6, 1, 2, 2, 0.75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MusicPage page;
        ASSERT_TRUE(page.valid());
        // The heavier look's staff lines.
        for (int k = 0; k < 5; ++k) page.rect(40, kStaffTop + k * kSpacing - 1.5, kWidth - 80, 3);
        page.glyph(0x126, 60, rowOf(0), MusicPage::Centre);
        for (int k = 0; k < 4; ++k) {
            const QRectF box = page.glyph(c.head, 300 + 220 * k, rowOf(c.position), MusicPage::Centre);
            for (int line = 6; line <= std::abs(c.position); line += 2)
                page.rect(box.left() - 5, rowOf(c.position > 0 ? line : -line) - c.ledger / 2, box.width() + 10,
                          c.ledger);
            if (c.stem > 0)
                page.rect(box.right() - c.stemWidth, rowOf(c.position) - 3.5 * kSpacing, c.stemWidth, 3.5 * kSpacing);
            else
                page.rect(box.left(), rowOf(c.position), c.stemWidth, 3.5 * kSpacing);
        }
        page.rect(1200, kStaffTop - 1, 3, 4 * kSpacing + 2);
        page.rect(kWidth - 42, kStaffTop - 1, 3, 4 * kSpacing + 2);
        page.rescale(c.size);
        if (c.scan) page.roughen(1, 40, 7);
        if (const char* dir = std::getenv("LEDGER_HEAD_SHOTS"))
            page.save(QString("%1/ledger-head-%2.png").arg(dir).arg(&c - cases));

        RecognitionContext ctx;
        ASSERT_EQ(page.readThroughStems(ctx, pattern), nullptr);
        const std::pair<int, int> want{c.position, c.head == kFilledHead ? kFilledShape : kOpenShape};
        EXPECT_EQ(headsOf(ctx), Heads(4, want));
    }
}

}  // namespace
}  // namespace recognition::testing
