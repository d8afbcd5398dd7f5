// Pictures for the custom-symbol tests.
#pragma once

#include <memory>

#include "engine/model/picture_bitmap.h"

namespace custom_symbol_test {

// A 2 x 2 one-bit image at (x, y) shown at w x h: information header, two colours, two rows of four bytes,
// the top-left pixel set.
inline std::unique_ptr<CKvBitmapObject> bitmap(int x, int y, int w, int h) {
    auto b = std::make_unique<CKvBitmapObject>();
    b->position_[1] = x;
    b->position_[0] = y;
    b->displayWidth_ = w;
    b->displayHeight_ = h;
    b->infoHeader_.biWidth = 2;
    b->infoHeader_.biHeight = 2;
    b->infoHeader_.biBitCount = 1;
    b->infoHeader_.biSizeImage = 8;
    b->CreateImage(2, 2, 1);
    b->GetBits()[0] = 0x80;
    return b;
}

}  // namespace custom_symbol_test
