/*
 * Runs ReplaceBlueInBitmap over the same eight pixels with several colours and compares the whole
 * pixel array, then tries an image without pixels.
 */
#include "platform/image/bitmap_colours.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::image;

TEST(ReplaceBlueInBitmap, OnlyExactlyPureBlueTakesTheColour) {
    // Pure blue (opaque and half transparent), a blue one step off in each channel, black and white.
    const std::vector<std::uint32_t> source = {0xFF0000FFu, 0x800000FFu, 0xFF0000FEu, 0xFF0100FFu,
                                               0xFF0001FFu, 0xFF000000u, 0xFFFFFFFFu, 0xFF0000FFu};
    struct Case {
        const char* name;
        // A colorRef keeps red in the low byte and blue in the third, the reverse of a pixel:
        // 0x00332211 must come out as 0xFF112233.
        std::uint32_t colorRef;
        std::vector<std::uint32_t> expected;
    };
    // Replaced pixels come out opaque, so 0x800000FF turns into 0xFFFF0000 for red; with pure blue
    // itself the half transparent pixel keeps its 0x80.
    const Case cases[] = {
        {"pure blue changes nothing", kPureBlueColorRef, source},
        {"red", 0x000000FFu,
         {0xFFFF0000u, 0xFFFF0000u, 0xFF0000FEu, 0xFF0100FFu, 0xFF0001FFu, 0xFF000000u, 0xFFFFFFFFu, 0xFFFF0000u}},
        {"grey 210", 0x00D2D2D2u,
         {0xFFD2D2D2u, 0xFFD2D2D2u, 0xFF0000FEu, 0xFF0100FFu, 0xFF0001FFu, 0xFF000000u, 0xFFFFFFFFu, 0xFFD2D2D2u}},
        {"channels in their places", 0x00332211u,
         {0xFF112233u, 0xFF112233u, 0xFF0000FEu, 0xFF0100FFu, 0xFF0001FFu, 0xFF000000u, 0xFFFFFFFFu, 0xFF112233u}},
    };
    for (const Case& c : cases) {
        Image bitmap = makeImage(4, 2);
        bitmap.pixels = source;
        ReplaceBlueInBitmap(bitmap, c.colorRef);
        EXPECT_EQ(bitmap.pixels, c.expected) << c.name;
        EXPECT_EQ(bitmap.width, 4) << c.name;
    }
    Image empty;
    ReplaceBlueInBitmap(empty, 0x000000FFu);
    EXPECT_TRUE(empty.empty());
}

}  // namespace
