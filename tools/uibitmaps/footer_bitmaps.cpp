// The view footer's and the font bar's bitmaps: the step buttons (first, previous, next, last; normal,
// pressed and disabled), the rulers button (normal, pressed) and the font list's two marks (device font at
// x 0, TrueType at x 16, 16 x 15 each, white where the cell shows through the AND).
#include <functional>

#include <QPainter>
#include <QPolygon>

#include "bar_bitmaps.h"

namespace {

constexpr int kStep = 15;  // the step buttons are square
const QColor kFace(0xE4, 0xE4, 0xE8);
const QColor kPressedFace(0xC4, 0xC8, 0xD4);
const QColor kLight(0xFF, 0xFF, 0xFF);
const QColor kShadow(0x80, 0x80, 0x88);
const QColor kInk(0x10, 0x20, 0x60);
const QColor kGreyInk(0xA0, 0xA0, 0xA8);

enum class Look { Normal, Pressed, Disabled };

QImage face(int w, int h, Look look) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(look == Look::Pressed ? kPressedFace : kFace);
    QPainter p(&image);
    const bool pressed = look == Look::Pressed;
    p.setPen(pressed ? kShadow : kLight);
    p.drawLine(0, 0, w - 1, 0);
    p.drawLine(0, 0, 0, h - 1);
    p.setPen(pressed ? kLight : kShadow);
    p.drawLine(w - 1, 0, w - 1, h - 1);
    p.drawLine(0, h - 1, w - 1, h - 1);
    return image;
}

// A triangle pointing left or right with an optional bar at its tip.
QImage step(Look look, bool right, bool bar) {
    QImage image = face(kStep, kStep, look);
    QPainter p(&image);
    const int shift = look == Look::Pressed ? 1 : 0;
    const QColor ink = look == Look::Disabled ? kGreyInk : kInk;
    p.setPen(ink);
    p.setBrush(ink);
    const int cy = 7 + shift;
    const int left = (bar ? 5 : 4) + shift;
    QPolygon tri;
    if (right) tri << QPoint(left, cy - 4) << QPoint(left + 4, cy) << QPoint(left, cy + 4);
    else tri << QPoint(left + 4, cy - 4) << QPoint(left, cy) << QPoint(left + 4, cy + 4);
    p.drawPolygon(tri);
    if (bar) {
        const int x = right ? left + 5 : left - 2;
        p.drawRect(x, cy - 4, 1, 8);
    }
    return image;
}

// A small ruler with ticks.
QImage rulers(Look look) {
    QImage image = face(16, kStep, look);
    QPainter p(&image);
    const int shift = look == Look::Pressed ? 1 : 0;
    p.setPen(kInk);
    p.setBrush(QColor(0xF8, 0xE8, 0xA0));
    p.drawRect(2 + shift, 4 + shift, 11, 6);
    for (int x = 4; x < 13; x += 2) p.drawLine(x + shift, 4 + shift, x + shift, 4 + shift + (x % 4 == 0 ? 3 : 2));
    return image;
}

QImage marks() {
    QImage image(32, 15, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    // Device font: a small printer.
    p.setPen(Qt::black);
    p.setBrush(QColor(0x60, 0x60, 0x60));
    p.drawRect(2, 6, 11, 5);
    p.setBrush(Qt::white);
    p.drawRect(4, 2, 7, 4);
    // TrueType: two overlapping T letters.
    p.setPen(QPen(QColor(0x60, 0x60, 0x60), 2));
    p.drawLine(17, 3, 24, 3);
    p.drawLine(20, 3, 20, 11);
    p.setPen(QPen(QColor(0x00, 0x00, 0x00), 2));
    p.drawLine(22, 6, 30, 6);
    p.drawLine(26, 6, 26, 13);
    return image;
}

}  // namespace

std::vector<NamedBitmap> footerBitmaps() {
    std::vector<NamedBitmap> out;
    // Normal and pressed of next (20273, 20272), previous (20275, 20274), last (20277, 20276), first (20279, 20278).
    struct Button {
        unsigned normal, pressed, disabled;
        bool right, bar;
    };
    for (const Button& b : {Button{20273, 20272, 396, true, false}, Button{20275, 20274, 397, false, false},
                            Button{20277, 20276, 395, true, true}, Button{20279, 20278, 394, false, true}}) {
        out.push_back({b.normal, step(Look::Normal, b.right, b.bar)});
        out.push_back({b.pressed, step(Look::Pressed, b.right, b.bar)});
        out.push_back({b.disabled, step(Look::Disabled, b.right, b.bar)});
    }
    out.push_back({20204, rulers(Look::Normal)});
    out.push_back({20212, rulers(Look::Pressed)});
    out.push_back({20201, marks()});
    return out;
}
