// The bars' bitmaps (bar_bitmaps.cpp).
#pragma once

#include <vector>

#include <QImage>

struct NamedBitmap {
    unsigned id;
    QImage image;
};

std::vector<NamedBitmap> barBitmaps();
// The view footer's buttons and the font list's marks (footer_bitmaps.cpp).
std::vector<NamedBitmap> footerBitmaps();
// The page thumbnail list's background picture (thumb_bitmaps.cpp).
std::vector<NamedBitmap> thumbListBitmaps();
// The symbol palette's buttons, tab strip and key staff (palette_bitmaps.cpp).
std::vector<NamedBitmap> paletteBitmaps();
