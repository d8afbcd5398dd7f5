// Pages drawn in the inks of different printers, from the music font's own to a heavier house style's, clean
// or blurred and speckled as a scan shows them: the staff lines, the two measures of quarters a signature
// opens, and the print, shared by the drawn-page tables of signatures.
#pragma once

#include "recognition/tests/music_page.h"

namespace partivona::tools::testing {

struct PageInk {
    const char* name;
    double line;      // pixels of staff-line thickness
    double outline;   // pixels of thickening of the glyphs
    double stem;      // pixels of stem and bar-line width
    int blur, noise;  // roughen radius (0 none) and grey levels
};

// The five lines of the staff at the page's staff top across a page `width` pixels wide, in the ink.
inline void drawInkedStaff(::recognition::testing::MusicPage& page, const PageInk& ink, int width) {
    using ::recognition::testing::kSpacing;
    using ::recognition::testing::kStaffTop;
    for (int k = 0; k < 5; ++k) page.rect(40, kStaffTop + k * kSpacing - ink.line / 2, width - 80, ink.line);
}

// Two measures of four quarters, the first note at x = `first` and the closing bar line 43 pixels from the
// page's right edge: heads in the top space with stems down and in the bottom space with stems up, by turns.
inline void drawQuarterMeasures(::recognition::testing::MusicPage& page, const PageInk& ink, double first, int width) {
    using ::recognition::testing::kSpacing;
    using ::recognition::testing::kStaffTop;
    using ::recognition::testing::MusicPage;
    using ::recognition::testing::rowOf;
    constexpr char32_t kFilledHead = 0x1D9;
    const double step = (width - 43 - first) / 8;
    for (int k = 0; k < 8; ++k) {
        const double x = first + k * step;
        const int position = k % 2 == 0 ? -1 : 3;
        const QRectF head = page.glyph(kFilledHead, x, rowOf(position), MusicPage::Centre, 1, ink.outline);
        if (position > 0)
            page.rect(head.right() - ink.stem, rowOf(position) - 3.5 * kSpacing, ink.stem, 3.5 * kSpacing);
        else
            page.rect(head.left(), rowOf(position), ink.stem, 3.5 * kSpacing);
    }
    for (const double x : {first + 4 * step - 2 * kSpacing, width - 43.0})
        page.rect(x, kStaffTop - ink.line / 2, ink.stem + 1, 4 * kSpacing + ink.line);
}

// The page as the ink prints it: roughened with the seed where the ink is a scan's, then scaled by `size`.
inline void printInInk(::recognition::testing::MusicPage& page, const PageInk& ink, unsigned seed, double size) {
    if (ink.blur > 0) page.roughen(ink.blur, ink.noise, seed);
    page.rescale(size);
}

}  // namespace partivona::tools::testing
