// The bars' bitmaps (bar_bitmaps.cpp).
#pragma once

#include <vector>

#include <QImage>

struct NamedBitmap {
    unsigned id;
    QImage image;
};

std::vector<NamedBitmap> barBitmaps();
