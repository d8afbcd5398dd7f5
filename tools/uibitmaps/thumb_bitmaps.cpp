// The page thumbnail list's background picture (bitmap 264): a faint stack of score pages on the list's
// grey RGB(210, 210, 210), so that an empty list shows what it is for.
#include <QPainter>

#include "bar_bitmaps.h"

std::vector<NamedBitmap> thumbListBitmaps() {
    constexpr int kSize = 96;
    const QColor grey(210, 210, 210);
    const QColor page(218, 218, 218);
    const QColor line(192, 192, 192);
    QImage image(kSize, kSize, QImage::Format_RGB32);
    image.fill(grey);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    // Two pages behind, one in front.
    for (int k = 2; k >= 0; --k) {
        const QRect sheet(14 + 8 * k, 8 + 6 * k, 54, 72);
        p.setPen(line);
        p.setBrush(page);
        p.drawRect(sheet);
    }
    // Three staves of five lines with a few note heads on the front page.
    p.setPen(line);
    p.setBrush(line);
    for (int staff = 0; staff < 3; ++staff) {
        const int top = 18 + staff * 20;
        for (int l = 0; l < 5; ++l) p.drawLine(18, top + 3 * l, 64, top + 3 * l);
        for (int n = 0; n < 4; ++n) {
            const int x = 26 + n * 10;
            const int y = top + ((n * 5 + staff * 3) % 9) + 1;
            p.drawEllipse(x, y, 4, 3);
            p.drawLine(x + 4, y + 1, x + 4, y - 8);
        }
    }
    p.end();
    return {{264, image}};
}
