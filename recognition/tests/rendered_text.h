// Text lines drawn with Qt (offscreen) for the word recogniser's tests: the 1-bit line and the ink box of
// every word.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recognition/page/page_image.h"

#include <QPainterPath>

class QRawFont;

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

// The height of the font's capital H (0.7 em without one).
double CapitalHeight(const QRawFont& font, double emPixels);

// The outline of one piece drawn from x on the base line, x moved on past it: text in font, or a glyph of music
// as high as a capital (capHeight) and centred on the capitals' middle. Empty for a music glyph music lacks.
QPainterPath TextPieceOutline(const TextPiece& piece, const QRawFont& font, const QRawFont& music, double emPixels,
                              double capHeight, double baseline, double& x);

// Draws the pieces in fontFile at emPixels to the em, thresholded at half grey, with a margin around them.
RenderedLine RenderTextLine(const std::vector<TextPiece>& pieces, const std::string& fontFile, double emPixels,
                            const std::string& musicFile = {});

}  // namespace recognition::testing
