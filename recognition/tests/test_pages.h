// Small 1-bit source pages for the recognition tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recognition/page/page_image.h"

namespace recognition::testing {

constexpr SourcePaletteEntry kWhite{255, 255, 255};
constexpr SourcePaletteEntry kBlack{0, 0, 0};

// A bottom-up 1-bpp page with palette (white, black); owns its pixel bytes.
struct TestPage {
    std::vector<std::uint8_t> bytes;
    SourceImage image;

    TestPage(std::int32_t width, std::int32_t height) : bytes(SourceRowBytes(width) * static_cast<std::size_t>(height)) {
        image.width = width;
        image.height = height;
        image.palette[0] = kWhite;
        image.palette[1] = kBlack;
        image.pixels = bytes;
    }
    // Sets the source bit of pixel (x, y), y counted from the top of the page.
    void set(std::int32_t x, std::int32_t y) {
        const std::size_t row = static_cast<std::size_t>(image.height - 1 - y);
        bytes[row * SourceRowBytes(image.width) + static_cast<std::size_t>(x / 8)] |=
            static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    // Rows of '#' (black) and '.' (white), top row first.
    static TestPage fromRows(const std::vector<std::string>& rows) {
        TestPage page(static_cast<std::int32_t>(rows.at(0).size()), static_cast<std::int32_t>(rows.size()));
        for (std::size_t y = 0; y < rows.size(); ++y)
            for (std::size_t x = 0; x < rows[y].size(); ++x)
                if (rows[y][x] == '#') page.set(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
        return page;
    }
};

}  // namespace recognition::testing
