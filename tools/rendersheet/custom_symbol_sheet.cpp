/*
 * Fills a custom symbol with sample objects of many kinds, laid out in rows from top to bottom at
 * fixed coordinates. The helpers shape, text and checkerboard build the parts;
 * makeCustomSymbolSheet then sets the variant fields, such as fill, end style or selection, and
 * moves each object into the sheet's list, which owns it. The object helpers call FinishStroke
 * themselves, so variant fields set on their results are changed after that call.
 */
#include "tools/rendersheet/custom_symbol_sheet.h"

#include <memory>
#include <utility>
#include <vector>

namespace rendersheet {
namespace {

using Object = std::unique_ptr<CCustomSymbolObject>;

// What the points mean depends on the kind: a path for freehand and polyline, two ends for a line,
// two opposite corners for a rectangle or ellipse, four points for a curve and six for a band.
Object shape(int kind, std::vector<CPoint> points, int pen = 2, int lineStyle = 1) {
    auto o = std::make_unique<CCustomSymbolObject>(pen, 0u, kind, 0, 0, lineStyle, 0, 0, 0, 0);
    o->points_ = std::move(points);
    o->FinishStroke();
    return o;
}

// Makes an object holding a single text. The fill is a parameter so that it is set before
// FinishStroke runs.
Object text(int x, int y, std::u16string words, const char* face, int points, int fill = 0) {
    auto o = std::make_unique<CCustomSymbolObject>();
    o->kind_ = CustomObjectKind::Texts;
    o->fill_ = fill;
    CCustomSymbolTextObject item;
    item.x_ = x;
    item.y_ = y;
    // An estimate of 12 units per UTF-16 unit, whatever the face or size: the 12 characters of
    // "Fine al Coda" give 144. It has to be taken before words is moved from below.
    item.width_ = 12.0 * static_cast<double>(words.size());
    // Points to pixels at 96 per inch, rounded down: 14 gives 18, 12 gives 16.
    item.height_ = points * 4 / 3;
    item.text_ = std::move(words);
    item.font_.lfHeight = points;
    item.font_.setFaceName(face);
    o->texts_.push_back(std::move(item));
    o->FinishStroke();
    return o;
}

// A 16 x 16 one-bit checkerboard of 4-pixel squares.
std::unique_ptr<CKvBitmapObject> checkerboard(int x, int y, int size, std::uint16_t zoom) {
    constexpr int kPixels = 16;
    // Sixteen one-bit pixels need 2 bytes, but bitmap rows are padded to a multiple of 4.
    constexpr int kRowBytes = 4;
    auto b = std::make_unique<CKvBitmapObject>();
    // The position is stored with y first, in element 0, and x in element 1.
    b->position_[1] = x;
    b->position_[0] = y;
    b->displayWidth_ = size;
    b->displayHeight_ = size;
    // The zoom in percent travels in the reserved fields of the file header, one for each
    // direction. With 0 the display size counts; 300 makes the 16 pixels 48 wide.
    b->fileHeader_.bfReserved1 = zoom;
    b->fileHeader_.bfReserved2 = zoom;
    b->infoHeader_.biWidth = kPixels;
    b->infoHeader_.biHeight = kPixels;
    b->infoHeader_.biBitCount = 1;
    b->infoHeader_.biSizeImage = kPixels * kRowBytes;
    // Without an image there is no palette or pixel data to fill, so the object is returned with
    // its headers only.
    if (!b->CreateImage(kPixels, kPixels, 1)) return b;
    std::uint8_t* palette = b->GetPalette();
    // Palette entries are 4 bytes each, so bytes 4 to 6 are the three colour parts of entry 1; its
    // fourth byte is left alone.
    for (int i = 0; i < 3; ++i) palette[4 + i] = 0xFF;  // colour 1 white
    // The highest bit is the leftmost pixel: 0xF0 is four pixels of colour 1, then four of colour
    // 0. Rows 0 to 3 use it, rows 4 to 7 use 0x0F, and so on. The two padding bytes of a row are
    // not written.
    std::uint8_t* bits = b->GetBits();
    for (int row = 0; row < kPixels; ++row)
        for (int byte = 0; byte < 2; ++byte) bits[row * kRowBytes + byte] = (row / 4) % 2 ? 0x0F : 0xF0;
    return b;
}

}  // namespace

// Clears the list first, so a second call replaces the samples instead of adding to them.
void makeCustomSymbolSheet(CCustomSymbol& sheet) {
    auto& list = sheet.objects_;
    list.clear();
    // Strokes: freehand, a dot, a closed filled stroke, polylines open and closed.
    list.push_back(shape(CustomObjectKind::Freehand, {{20, 60}, {40, 20}, {60, 60}, {80, 20}, {100, 60}}, 3));
    // A single point makes the dot; the pen of 9 gives it its size.
    list.push_back(shape(CustomObjectKind::Freehand, {{130, 40}}, 9));
    auto filled = shape(CustomObjectKind::Freehand, {{160, 60}, {190, 20}, {220, 60}}, 2);
    filled->closed_ = 1;
    filled->fill_ = 1;
    list.push_back(std::move(filled));
    list.push_back(shape(CustomObjectKind::Polyline, {{250, 60}, {280, 20}, {310, 60}, {340, 20}}, 2));
    auto closed = shape(CustomObjectKind::Polyline, {{370, 60}, {400, 20}, {430, 60}}, 2);
    closed->closed_ = 1;
    list.push_back(std::move(closed));

    // Lines in the six styles, then square ends and the plain pen of style 7 on a diagonal.
    for (int style = 1; style <= 6; ++style)
        list.push_back(shape(CustomObjectKind::Line, {{20, 90 + 20 * style}, {380, 90 + 20 * style}}, 3, style));
    auto square = shape(CustomObjectKind::Line, {{420, 110}, {780, 110}}, 6, 3);
    square->endStyle_ = 2;
    list.push_back(std::move(square));
    // The same line as the one above it but without the square ends, for comparison.
    list.push_back(shape(CustomObjectKind::Line, {{420, 130}, {780, 130}}, 6, 3));

    // Arrow heads, the filled bar and waves.
    auto open = shape(CustomObjectKind::Line, {{60, 250}, {300, 250}}, 2);
    open->arrowHead_ = 1;
    list.push_back(std::move(open));
    auto solid = shape(CustomObjectKind::Line, {{340, 250}, {580, 250}}, 2);
    solid->arrowHead_ = 2;
    solid->arrowEnd_ = 1;
    list.push_back(std::move(solid));
    // Rises to the right, so the arrow head has to be turned to an angle that is not along an
    // axis.
    auto diagonal = shape(CustomObjectKind::Line, {{620, 290}, {760, 220}}, 2);
    diagonal->arrowHead_ = 2;
    diagonal->arrowEnd_ = 1;
    list.push_back(std::move(diagonal));
    auto bar = shape(CustomObjectKind::Line, {{20, 300}, {300, 320}}, 6);
    bar->endStyle_ = 3;
    list.push_back(std::move(bar));
    // Line style 7 is the wave, shown level here and sloping in the next line.
    list.push_back(shape(CustomObjectKind::Line, {{340, 310}, {580, 310}}, 2, 7));
    list.push_back(shape(CustomObjectKind::Line, {{20, 350}, {300, 380}}, 3, 7));

    // Shapes: rectangle, rounded, ellipse, their filled forms, a curve and a band, plain and filled.
    list.push_back(shape(CustomObjectKind::Rectangle, {{20, 420}, {100, 480}}));
    auto round = shape(CustomObjectKind::Rectangle, {{120, 420}, {200, 480}});
    round->endStyle_ = 1;
    list.push_back(std::move(round));
    list.push_back(shape(CustomObjectKind::Ellipse, {{220, 420}, {320, 480}}));
    auto solidRect = shape(CustomObjectKind::Rectangle, {{340, 420}, {400, 480}});
    solidRect->fill_ = 1;
    list.push_back(std::move(solidRect));
    auto solidEllipse = shape(CustomObjectKind::Ellipse, {{420, 420}, {500, 480}});
    solidEllipse->fill_ = 1;
    list.push_back(std::move(solidEllipse));
    list.push_back(shape(CustomObjectKind::Bezier, {{520, 480}, {640, 480}, {540, 400}, {620, 400}}));
    auto solidCurve = shape(CustomObjectKind::Bezier, {{660, 480}, {800, 480}, {680, 400}, {780, 400}});
    solidCurve->fill_ = 1;
    list.push_back(std::move(solidCurve));
    list.push_back(shape(CustomObjectKind::Band, {{20, 560}, {300, 560}, {80, 500}, {240, 500}, {80, 530}, {240, 530}}));
    // The same six points as the plain band, moved 320 to the right.
    auto solidBand = shape(CustomObjectKind::Band, {{340, 560}, {620, 560}, {400, 500}, {560, 500}, {400, 530}, {560, 530}});
    solidBand->fill_ = 1;
    list.push_back(std::move(solidBand));

    // Brackets: brace, square bracket and bar, each also mirrored; a filled brace.
    const struct {
        int style;
        int endStyle;
        int fill;
        int x;
    } bows[] = {{1, 0, 0, 20}, {1, 16, 0, 110}, {1, 0, 1, 200}, {2, 0, 0, 290}, {2, 16, 0, 380}, {3, 0, 0, 470}};
    // Each bracket is 60 wide and 180 high, and the x values are 90 apart, which leaves 30 between
    // neighbours.
    for (const auto& b : bows) {
        auto bow = shape(CustomObjectKind::Bracket, {{b.x, 590}, {b.x + 60, 770}});
        bow->bracketStyle_ = b.style;
        bow->endStyle_ = b.endStyle;
        bow->fill_ = b.fill;
        list.push_back(std::move(bow));
    }
    // The mirrored form of style 3 is made by swapping the two y values rather than by end style
    // 16. Its x of 560 continues the spacing of 90.
    auto upside = shape(CustomObjectKind::Bracket, {{560, 770}, {620, 590}});
    upside->bracketStyle_ = 3;
    list.push_back(std::move(upside));

    // Texts in both fonts, white text on a black box.
    list.push_back(text(20, 800, u"Fine al Coda", "Liberation Serif", 14));
    // The characters are given by code; four of them make the estimated width 48.
    list.push_back(text(220, 790, {65, 66, 67, 0x6B}, "TessarinC", 20));
    auto box = shape(CustomObjectKind::Rectangle, {{380, 795}, {480, 825}});
    box->fill_ = 1;
    // The box goes into the list before the text that lies on it. That text starts at 390, 800 and
    // is estimated at 60 by 16, so it stays inside the box.
    list.push_back(std::move(box));
    list.push_back(text(390, 800, u"tutti", "Liberation Sans", 12, 16));

    // A picture at its display size and one at 300 % of its pixels.
    auto pictures = std::make_unique<CCustomSymbolObject>();
    // One object carries both pictures, and its kind is set by hand because the default
    // constructor is used.
    pictures->kind_ = CustomObjectKind::Bitmaps;
    pictures->bitmaps_.push_back(checkerboard(20, 860, 96, 0));
    pictures->bitmaps_.push_back(checkerboard(140, 860, 96, 300));
    pictures->FinishStroke();
    list.push_back(std::move(pictures));

    // Selected objects: in the selection colour on screen.
    auto chosen = shape(CustomObjectKind::Ellipse, {{240, 860}, {340, 940}}, 3);
    // Selection is a flag on the object itself, so a filled ellipse, a line and a text would all
    // be marked the same way.
    chosen->selected_ = 1;
    list.push_back(std::move(chosen));
    auto chosenLine = shape(CustomObjectKind::Line, {{360, 900}, {560, 900}}, 3, 2);
    chosenLine->selected_ = 1;
    chosenLine->arrowHead_ = 2;
    chosenLine->arrowEnd_ = 1;
    list.push_back(std::move(chosenLine));
    auto chosenText = text(600, 890, u"selected", "Liberation Serif", 12);
    chosenText->selected_ = 1;
    list.push_back(std::move(chosenText));
}

}  // namespace rendersheet
