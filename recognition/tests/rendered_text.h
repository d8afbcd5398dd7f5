// Text lines drawn with Qt (offscreen) for the word recogniser's tests: the 1-bit line and the ink box of
// every word.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recognition/page/page_image.h"

namespace recognition::testing {

// A piece of a line: text in the text font, or (musicGlyph set) one glyph of the music font drawn as high
// as a capital letter. A piece " " ends a word.
struct TextPiece {
    std::u32string text;
    char32_t musicGlyph = 0;
};

struct RenderedWordBox {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;  // ink, right and bottom exclusive
};

struct RenderedLine {
    PageImage image;
    std::vector<RenderedWordBox> words;
};

// Fonts need a GUI application; the tests run without a display (offscreen platform).
void EnsureGuiApplication();

// Draws the pieces in fontFile at emPixels to the em, thresholded at half grey, with a margin around them.
RenderedLine RenderTextLine(const std::vector<TextPiece>& pieces, const std::string& fontFile, double emPixels,
                            const std::string& musicFile = {});

}  // namespace recognition::testing
