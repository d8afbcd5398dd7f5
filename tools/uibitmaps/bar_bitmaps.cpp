// The bars' bitmaps: the shaped buttons of the dialog status and tool bars with their masks, the zoom
// control, the hover button, the rulers' unit button and the bars' background tiles. Every button image
// has a mask of its size that is black exactly where the image shows (the same shape, no anti-aliasing);
// the pictures inside the shape are plain shapes in a few colours.
#include "bar_bitmaps.h"

#include <functional>
#include <vector>

#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

namespace {

const QColor kOutside(0x40, 0x40, 0x48);  // pixels outside a shape (never shown)
const QColor kFaceTop(0xF4, 0xF4, 0xF8);
const QColor kFaceBottom(0xC8, 0xCC, 0xD8);
const QColor kPressedTop(0xA8, 0xB0, 0xC4);
const QColor kPressedBottom(0xD0, 0xD6, 0xE4);
const QColor kRim(0x50, 0x58, 0x70);
const QColor kInk(0x20, 0x28, 0x40);
const QColor kGreyInk(0x98, 0x98, 0xA0);
const QColor kOnTop(0xFF, 0xE8, 0xA0);
const QColor kOnBottom(0xF0, 0xB8, 0x40);
const QColor kPlay(0x20, 0x90, 0x30);
const QColor kStop(0xB0, 0x20, 0x20);

// Pressed changes the face and moves the glyph, On changes the face alone, and Disabled and Off
// change just the ink. Disabled and Off therefore draw identically for the same glyph.
enum class Look { Normal, Pressed, Disabled, On, Off };
using Glyph = std::function<void(QPainter&, const QRect& box, const QColor& ink)>;

// buttonImage and maskImage both fill this path, which keeps a button and its mask in step; change
// the outline here and not in one of them. The radius is a quarter of the shorter side in whole
// pixels: 5 for 27 x 20, 7 for 30 x 30.
QPainterPath shapeOf(int w, int h) {
    QPainterPath path;
    const int radius = std::min(w, h) / 4;
    path.addRoundedRect(QRectF(0, 0, w, h), radius, radius);
    return path;
}

// Paints from back to front: the outside colour, the shaped face, the rim, then the glyph. The
// glyph comes last, so it may leave pen, brush and font changed without a restore. It is not
// clipped to the shape, so it has to keep clear of the rounded corners itself.
QImage buttonImage(int w, int h, Look look, const Glyph& glyph) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(kOutside);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    QLinearGradient face(0, 0, 0, h);
    const bool pressed = look == Look::Pressed;
    const bool on = look == Look::On;
    face.setColorAt(0, pressed ? kPressedTop : on ? kOnTop : kFaceTop);
    face.setColorAt(1, pressed ? kPressedBottom : on ? kOnBottom : kFaceBottom);
    // A pen would widen the filled shape beyond the one maskImage fills, which also has no pen.
    p.setPen(Qt::NoPen);
    p.setBrush(face);
    p.drawPath(shapeOf(w, h));
    p.setBrush(Qt::NoBrush);
    p.setPen(kRim);
    QPainterPath rim;
    const int radius = std::min(w, h) / 4;
    // Inset so that the one-pixel outline stays inside the image: for 27 x 20 it runs from 0.5 to
    // 25.5 across and from 0.5 to 18.5 down.
    rim.addRoundedRect(QRectF(0.5, 0.5, w - 2, h - 2), radius, radius);
    p.drawPath(rim);
    // The box keeps its size and moves one pixel right and down, so glyphs placed from its centre
    // and glyphs placed from its corner both follow. For 27 x 20 the centre goes from (13, 9) to
    // (14, 10).
    const int shift = pressed ? 1 : 0;
    // play and stop compare the ink with kGreyInk to recognise a greyed button, so kInk must stay
    // a different colour.
    const QColor ink = look == Look::Disabled || look == Look::Off ? kGreyInk : kInk;
    glyph(p, QRect(shift, shift, w, h), ink);
    return image;
}

// Depends on the size alone, so buttons of equal size can do with one mask. Without pen and
// anti-aliasing every pixel is either pure black or pure white.
QImage maskImage(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPath(shapeOf(w, h));
    return image;
}

// Glyphs, drawn inside box (the button's rectangle, shifted when pressed).
void arrow(QPainter& p, const QRect& b, const QColor& ink, bool up) {
    const QPoint c = b.center();
    // In a 27 x 20 button s is 5 and the centre (13, 9), so the upward triangle has its base from
    // (8, 11) to (18, 11) and its tip at (13, 4).
    const int s = std::min(b.width(), b.height()) / 4;
    QPolygon tri;
    if (up) tri << QPoint(c.x() - s, c.y() + s / 2) << QPoint(c.x() + s, c.y() + s / 2) << QPoint(c.x(), c.y() - s);
    else tri << QPoint(c.x() - s, c.y() - s / 2) << QPoint(c.x() + s, c.y() - s / 2) << QPoint(c.x(), c.y() + s);
    p.setPen(ink);
    p.setBrush(ink);
    p.drawPolygon(tri);
}

void cross(QPainter& p, const QRect& b, const QColor& ink) {
    const QPoint c = b.center();
    const int s = std::min(b.width(), b.height()) / 4;
    p.setPen(QPen(ink, 2));
    p.drawLine(c.x() - s, c.y() - s, c.x() + s, c.y() + s);
    p.drawLine(c.x() - s, c.y() + s, c.x() + s, c.y() - s);
}

void rotate(QPainter& p, const QRect& b, const QColor& ink) {
    const QPoint c = b.center();
    const int s = std::min(b.width(), b.height()) / 3;
    p.setPen(QPen(ink, 2));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
    // runs from 30 to 300 degrees and leaves a quarter open at the lower right; the head sits at
    // its 30 degree end.
    p.drawArc(QRect(c.x() - s, c.y() - s, 2 * s, 2 * s), 30 * 16, 270 * 16);
    p.setBrush(ink);
    QPolygon head;
    head << QPoint(c.x() + s, c.y() - s) << QPoint(c.x() + s, c.y() + 1) << QPoint(c.x() + 2, c.y() - 2);
    p.drawPolygon(head);
}

// The offsets are fixed pixels and do not scale with the box: around the centre x 13 of a 27 pixel
// button the arrow spans 7 to 20.
void handOver(QPainter& p, const QRect& b, const QColor& ink) {
    const QPoint c = b.center();
    p.setPen(QPen(ink, 2));
    p.drawLine(c.x() - 6, c.y(), c.x() + 3, c.y());
    p.setBrush(ink);
    QPolygon head;
    head << QPoint(c.x() + 2, c.y() - 4) << QPoint(c.x() + 7, c.y()) << QPoint(c.x() + 2, c.y() + 4);
    p.drawPolygon(head);
}

// x and y are offsets from the box's corner. With 10 and 7 the outlined sheet covers columns 10 to
// 24 and rows 7 to 25, since drawRect with a pen reaches one pixel past the given size.
void page(QPainter& p, const QRect& b, const QColor& ink, int x, int y) {
    p.setPen(ink);
    p.setBrush(Qt::white);
    p.drawRect(b.left() + x, b.top() + y, 14, 18);
    // With y = 7 the text lines fall on rows 11, 14, 17 and 20.
    for (int k = 0; k < 4; ++k) p.drawLine(b.left() + x + 3, b.top() + y + 4 + k * 3, b.left() + x + 11, b.top() + y + 4 + k * 3);
}

// The offsets are laid out for the 52 x 32 buttons. The star is drawn after the stick to cover its
// upper end at (40, 10), and it keeps its own colours whatever the ink.
void wizard(QPainter& p, const QRect& b, const QColor& ink) {
    page(p, b, ink, 10, 7);
    p.setPen(QPen(ink, 2));
    p.drawLine(b.left() + 30, b.top() + 25, b.left() + 40, b.top() + 10);
    p.setPen(QColor(0xE0, 0xA0, 0x00));
    p.setBrush(QColor(0xF8, 0xD0, 0x30));
    QPolygon star;
    star << QPoint(b.left() + 40, b.top() + 4) << QPoint(b.left() + 42, b.top() + 9) << QPoint(b.left() + 47, b.top() + 9)
         << QPoint(b.left() + 43, b.top() + 12) << QPoint(b.left() + 45, b.top() + 17) << QPoint(b.left() + 40, b.top() + 14)
         << QPoint(b.left() + 35, b.top() + 17) << QPoint(b.left() + 37, b.top() + 12) << QPoint(b.left() + 33, b.top() + 9)
         << QPoint(b.left() + 38, b.top() + 9);
    p.drawPolygon(star);
}

void pictures(QPainter& p, const QRect& b, const QColor& ink) {
    p.setPen(ink);
    p.setBrush(QColor(0xB0, 0xD8, 0xF0));
    p.drawRect(b.left() + 12, b.top() + 7, 26, 18);
    p.setBrush(QColor(0x40, 0xA0, 0x40));
    QPolygon hill;
    hill << QPoint(b.left() + 13, b.top() + 24) << QPoint(b.left() + 22, b.top() + 14) << QPoint(b.left() + 30, b.top() + 24);
    p.drawPolygon(hill);
    p.setBrush(QColor(0xF8, 0xD0, 0x30));
    p.drawEllipse(b.left() + 30, b.top() + 9, 5, 5);
}

void scanner(QPainter& p, const QRect& b, const QColor& ink) {
    p.setPen(ink);
    p.setBrush(QColor(0xD8, 0xD8, 0xE0));
    p.drawRect(b.left() + 9, b.top() + 14, 34, 10);
    p.setBrush(QColor(0x60, 0x68, 0x80));
    // The lid's lower edge, 11 + 3, falls on row 14, the body's upper edge, so the two share one
    // line.
    p.drawRect(b.left() + 9, b.top() + 11, 34, 3);
    p.setPen(QColor(0x30, 0xC0, 0x30));
    p.drawLine(b.left() + 12, b.top() + 19, b.left() + 40, b.top() + 19);
}

void again(QPainter& p, const QRect& b, const QColor& ink) {
    page(p, b, ink, 10, 7);
    // A narrower box moves the arrow's centre to x 33 of the button, over the right part of the
    // page. Its 28 pixel width is the shorter side, which makes the arc's radius 9.
    rotate(p, QRect(b.left() + 20, b.top(), 28, b.height()), ink);
}

void play(QPainter& p, const QRect& b, const QColor& ink) {
    const QPoint c = b.center();
    // The symbol has its own colour unless buttonImage passes the grey ink; then outline and fill
    // both turn grey.
    p.setPen(ink == kGreyInk ? ink : kPlay.darker());
    p.setBrush(ink == kGreyInk ? ink : kPlay);
    QPolygon tri;
    tri << QPoint(c.x() - 5, c.y() - 7) << QPoint(c.x() + 7, c.y()) << QPoint(c.x() - 5, c.y() + 7);
    p.drawPolygon(tri);
}

void stop(QPainter& p, const QRect& b, const QColor& ink) {
    const QPoint c = b.center();
    p.setPen(ink == kGreyInk ? ink : kStop.darker());
    p.setBrush(ink == kGreyInk ? ink : kStop);
    p.drawRect(c.x() - 6, c.y() - 6, 12, 12);
}

void transport(QPainter& p, const QRect& b, const QColor& ink) {
    // Sliders of a mixer.
    p.setPen(ink);
    for (int k = 0; k < 3; ++k) {
        const int x = b.left() + 9 + k * 6;
        p.drawLine(x, b.top() + 7, x, b.top() + 22);
        p.setBrush(ink);
        // The remainder staggers the knobs: their tops are at 9, 14 and 19 for k = 0, 1 and 2. The
        // last one ends on row 22, the foot of its line.
        p.drawRect(x - 2, b.top() + 9 + (k * 5) % 11, 4, 3);
    }
}

void unitText(QPainter& p, const QRect& b, const QColor& ink, const char* text) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(8);
    // The painter's Antialiasing hint does not govern text, so smoothing is turned off in the font
    // itself.
    font.setStyleStrategy(QFont::NoAntialias);
    p.setFont(font);
    p.setPen(ink);
    p.drawText(b, Qt::AlignCenter, QString::fromLatin1(text));
}

// The field sits at fixed columns 24 to 60, while the divider and the arrow are measured from the
// right end: columns 63 and 68 to 74 at width 80. Another width would move the drop part but not
// the field. The field's frame and the divider keep the rim colour when disabled; arrow and
// magnifier take the ink.
void zoomFace(QPainter& p, const QRect& b, const QColor& ink) {
    // The text field (the control draws the zoom on it) and the drop part at the right end.
    p.setPen(kRim);
    p.setBrush(Qt::white);
    p.drawRect(b.left() + 24, b.top() + 2, 36, 14);
    p.drawLine(b.left() + b.width() - 17, b.top() + 3, b.left() + b.width() - 17, b.top() + b.height() - 4);
    p.setPen(ink);
    p.setBrush(ink);
    const int x = b.left() + b.width() - 12, y = b.top() + 8;
    QPolygon tri;
    tri << QPoint(x, y) << QPoint(x + 6, y) << QPoint(x + 3, y + 3);
    p.drawPolygon(tri);
    // A magnifier at the left.
    p.setBrush(Qt::NoBrush);
    // The brush is cleared before this, or the ink left from the triangle would fill the lens.
    p.drawEllipse(b.left() + 5, b.top() + 4, 9, 9);
    p.drawLine(b.left() + 13, b.top() + 12, b.left() + 17, b.top() + 16);
}

// One button in all its looks. Where mask is 0, another set of the same size in the table supplies
// an id for the identical mask picture.
struct ButtonSet {
    int width, height;
    unsigned mask;  // 0: none
    std::vector<std::pair<unsigned, Look>> images;
    Glyph glyph;
};

// Without the end piece each row has a single colour, so copies laid side by side show no seam.
QImage tile(int w, int h, QColor top, QColor bottom, bool endPiece) {
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    // A new QImage has undefined pixels; this fill covers them all.
    p.fillRect(image.rect(), g);
    p.setPen(top.lighter(110));
    p.drawLine(0, 0, w - 1, 0);
    p.setPen(bottom.darker(130));
    p.drawLine(0, h - 1, w - 1, h - 1);
    if (endPiece) {
        // A grip of dots at the right end.
        p.setPen(bottom.darker(160));
        // At 16 x 28 the dots stand in column 11 on rows 6, 10, 14, 18 and 22.
        for (int y = 6; y < h - 5; y += 4) p.drawPoint(w - 5, y);
    }
    return image;
}

}  // namespace

// Expands the table of sets into masks and button images and adds the tiles. The program's main
// saves each entry as a PNG named by its id, so an id used twice would overwrite the earlier
// picture, while the order of the entries does not matter.
std::vector<NamedBitmap> barBitmaps() {
    using L = Look;
    // A Glyph takes just painter, box and ink, so these lambdas fix the extra argument: the
    // direction or the unit's text.
    const Glyph up = [](QPainter& p, const QRect& b, const QColor& c) { arrow(p, b, c, true); };
    const Glyph down = [](QPainter& p, const QRect& b, const QColor& c) { arrow(p, b, c, false); };
    const Glyph unitMm = [](QPainter& p, const QRect& b, const QColor& c) { unitText(p, b, c, "mm"); };
    const Glyph unitIn = [](QPainter& p, const QRect& b, const QColor& c) { unitText(p, b, c, "in"); };
    const std::vector<ButtonSet> sets = {
        // The dialog status bar, 27 x 20.
        {27, 20, 185, {{201, L::Normal}, {184, L::Pressed}, {183, L::Disabled}}, up},
        {27, 20, 0, {{194, L::Normal}, {196, L::Pressed}, {195, L::Disabled}}, down},
        {27, 20, 0, {{228, L::Normal}, {20446, L::Pressed}, {231, L::Disabled}}, cross},
        {27, 20, 498, {{495, L::Normal}, {497, L::Pressed}, {496, L::Disabled}}, rotate},
        {27, 20, 489, {{487, L::Normal}, {488, L::Pressed}, {62360, L::Disabled}}, handOver},
        // The zoom control, 80 x 20.
        {80, 20, 62356, {{62357, L::Normal}, {62355, L::Pressed}, {62354, L::Disabled}}, zoomFace},
        // The dialog tool bar, 52 x 32.
        {52, 32, 168, {{461, L::Normal}, {459, L::Pressed}}, wizard},
        {52, 32, 425, {{233, L::Normal}, {428, L::Pressed}}, pictures},
        {52, 32, 462, {{408, L::Normal}, {458, L::Pressed}}, scanner},
        {52, 32, 20443, {{422, L::Normal}, {451, L::Pressed}, {423, L::Disabled}}, again},
        // Play, stop and the hover button, 30 x 30.
        {30, 30, 441, {{20444, L::Normal}, {443, L::Pressed}, {380, L::Disabled}}, play},
        {30, 30, 0, {{384, L::Normal}, {383, L::Pressed}, {385, L::Disabled}}, stop},
        {30, 30, 0, {{381, L::Normal}, {463, L::On}, {382, L::Pressed}, {62358, L::Off}}, transport},
        // The rulers' unit button, 17 x 16: millimetres, then tenths of an inch.
        {17, 16, 399, {{398, L::Normal}, {400, L::Pressed}}, unitMm},
        {17, 16, 0, {{452, L::Normal}, {454, L::Pressed}}, unitIn},
    };
    std::vector<NamedBitmap> out;
    for (const ButtonSet& set : sets) {
        if (set.mask) out.push_back({set.mask, maskImage(set.width, set.height)});
        // The first set, for example, gives four entries: mask 185, then images 201, 184 and 183.
        for (const auto& [id, look] : set.images) out.push_back({id, buttonImage(set.width, set.height, look, set.glyph)});
    }
    out.push_back({253, tile(8, 28, QColor(0xE4, 0xE6, 0xEE), QColor(0xB8, 0xBC, 0xCC), false)});
    // Same height and colours as tile 253, so the two join without a step; this one adds the grip.
    out.push_back({440, tile(16, 28, QColor(0xE4, 0xE6, 0xEE), QColor(0xB8, 0xBC, 0xCC), true)});
    out.push_back({251, tile(8, 45, QColor(0xEC, 0xEE, 0xF4), QColor(0xB0, 0xB6, 0xC8), false)});
    return out;
}
