// Draws the part list's pictures:
//   ui_bitmaps <output folder>
// - the sixteen instrument-group pictures of the instrument menu (bitmaps 346, 20374 to 20388), 32 x 28
//   pixels on pure blue, which the list recolours to the menu's background (normal) and its highlight
//   colour (selected); nothing in the drawing itself is pure blue;
// - the volume slider's thumb IDB_TREELIST_VOLUME_THUMB, 9 x 15 pixels;
// - the bars' buttons, masks and background tiles (bar_bitmaps.cpp);
// - the view footer's buttons and the font list's marks (footer_bitmaps.cpp);
// - the symbol palette's buttons, tab strip and key staff (palette_bitmaps.cpp).
// Shapes only, no anti-aliasing, so that every background pixel stays exactly blue. The pictures are
// committed under resources/bitmaps; run again only to change them.
#include <array>
#include <cstdio>
#include <functional>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include "bar_bitmaps.h"

namespace {

constexpr int kWidth = 32;
constexpr int kHeight = 28;
const QColor kBlue(0, 0, 255);  // the background the list recolours
const QColor kInk(0x20, 0x20, 0x20);
const QColor kWood(0xA0, 0x5A, 0x1E);
const QColor kLightWood(0xD8, 0x9A, 0x50);
const QColor kBrass(0xE0, 0xB0, 0x20);
const QColor kSilver(0xC8, 0xC8, 0xD0);
const QColor kWhite(0xFF, 0xFF, 0xFF);
const QColor kRed(0xC0, 0x20, 0x20);
const QColor kGreen(0x20, 0xA0, 0x40);
const QColor kWave(0xFF, 0x80, 0x00);

using Draw = std::function<void(QPainter&)>;

void keys(QPainter& p, int top, int height, const QColor& white, const QColor& black) {
    p.setPen(kInk);
    p.setBrush(white);
    for (int k = 0; k < 7; ++k) p.drawRect(2 + k * 4, top, 4, height);
    p.setBrush(black);
    for (int k : {0, 1, 3, 4, 5}) p.drawRect(5 + k * 4, top, 2, height * 3 / 5);
}

void violin(QPainter& p, int dx, int dy, int scale) {
    // Body: two rounded bouts, neck and scroll, strings.
    p.setPen(kInk);
    p.setBrush(kWood);
    p.drawEllipse(dx + 2 * scale, dy + 8 * scale, 8 * scale, 7 * scale);
    p.drawEllipse(dx + 1 * scale, dy + 14 * scale, 10 * scale, 8 * scale);
    p.setBrush(kInk);
    p.drawRect(dx + 5 * scale, dy + 1 * scale, 2 * scale, 9 * scale);
    p.drawEllipse(dx + 4 * scale, dy, 3 * scale, 3 * scale);
    p.setPen(kSilver);
    p.drawLine(dx + 6 * scale, dy + 3 * scale, dx + 6 * scale, dy + 20 * scale);
}

void drum(QPainter& p) {
    p.setPen(kInk);
    p.setBrush(kRed);
    p.drawRect(5, 12, 22, 10);
    p.setBrush(kWhite);
    p.drawEllipse(5, 8, 22, 8);
    p.setPen(kSilver);
    for (int x = 8; x < 27; x += 5) p.drawLine(x, 16, x + 3, 22);
    p.setPen(kInk);
    p.drawLine(2, 2, 13, 11);
    p.drawLine(29, 2, 19, 11);
}

void wave(QPainter& p, int y) {
    p.setPen(kWave);
    QPolygon saw;
    for (int x = 2, k = 0; x <= 30; x += 4, ++k) saw << QPoint(x, y + (k % 2 ? -3 : 3));
    p.drawPolyline(saw);
}

void brass(QPainter& p) {
    // Mouthpiece, pipe, valves and bell.
    p.setPen(kInk);
    p.setBrush(kBrass);
    p.drawRect(2, 13, 18, 3);
    p.drawRect(9, 8, 2, 5);
    p.drawRect(13, 8, 2, 5);
    p.drawRect(17, 8, 2, 5);
    QPolygon bell;
    bell << QPoint(20, 13) << QPoint(29, 7) << QPoint(29, 22) << QPoint(20, 16);
    p.drawPolygon(bell);
    p.drawRect(8, 17, 12, 3);
}

const std::array<std::pair<unsigned, Draw>, 16> kGroups = {{
    {346, [](QPainter& p) {  // grand piano: lid, body and keys
         p.setPen(kInk);
         p.setBrush(kInk);
         QPolygon lid;
         lid << QPoint(3, 12) << QPoint(20, 2) << QPoint(29, 12);
         p.drawPolygon(lid);
         keys(p, 14, 11, kWhite, kInk);
     }},
    {20374, [](QPainter& p) {  // harpsichord: dark keys, wooden case
         p.setPen(kInk);
         p.setBrush(kLightWood);
         p.drawRect(1, 4, 30, 8);
         keys(p, 14, 11, kInk, kWhite);
     }},
    {20381, [](QPainter& p) {  // vibraphone: bars of falling length over a frame
         p.setPen(kInk);
         p.setBrush(kSilver);
         for (int k = 0; k < 6; ++k) p.drawRect(3 + k * 5, 3 + k * 2, 3, 20 - k * 3);
         p.drawLine(2, 25, 30, 25);
     }},
    {20382, [](QPainter& p) {  // rock organ: two manuals and drawbars
         p.setPen(kInk);
         p.setBrush(kWood);
         p.drawRect(1, 2, 30, 8);
         p.setBrush(kWhite);
         for (int k = 0; k < 6; ++k) p.drawRect(4 + k * 4, 3, 2, 3 + k % 3 * 2);
         keys(p, 11, 6, kWhite, kInk);
         keys(p, 19, 6, kWhite, kInk);
     }},
    {20383, [](QPainter& p) {  // accordion: bellows between two boxes
         p.setPen(kInk);
         p.setBrush(kRed);
         p.drawRect(1, 4, 8, 20);
         p.drawRect(23, 4, 8, 20);
         p.setBrush(kWhite);
         for (int k = 0; k < 7; ++k) p.drawRect(10 + k * 2, 5, 1, 18);
         p.setBrush(kWhite);
         for (int y = 6; y < 22; y += 4) p.drawRect(2, y, 3, 2);
     }},
    {20384, [](QPainter& p) {  // harmonica: a metal bar with holes
         p.setPen(kInk);
         p.setBrush(kSilver);
         p.drawRect(2, 9, 28, 10);
         p.setBrush(kInk);
         for (int k = 0; k < 7; ++k) p.drawRect(4 + k * 4, 13, 2, 3);
     }},
    {20385, [](QPainter& p) {  // acoustic steel guitar: body with a sound hole and a long neck
         p.setPen(kInk);
         p.setBrush(kLightWood);
         p.drawEllipse(1, 12, 11, 10);
         p.drawEllipse(8, 9, 10, 12);
         p.setBrush(kInk);
         p.drawEllipse(8, 14, 4, 4);
         p.drawRect(16, 13, 12, 2);
         p.drawRect(27, 11, 4, 6);
     }},
    {20386, [](QPainter& p) {  // acoustic bass: a large upright body
         violin(p, 9, 1, 1);
         p.setPen(kInk);
         p.drawLine(15, 23, 15, 27);
     }},
    {20387, [](QPainter& p) {  // violin with its bow
         violin(p, 4, 3, 1);
         p.setPen(kInk);
         p.drawLine(16, 24, 30, 4);
     }},
    {20388, [](QPainter& p) {  // string ensemble: three violins
         violin(p, 0, 3, 1);
         violin(p, 10, 2, 1);
         violin(p, 20, 3, 1);
     }},
    {20375, [](QPainter& p) {  // synth strings: a violin over a wave
         violin(p, 10, 0, 1);
         wave(p, 24);
     }},
    {20376, [](QPainter& p) { brass(p); }},  // trumpet
    {20377, [](QPainter& p) {  // synth brass: a trumpet over a wave
         brass(p);
         wave(p, 25);
     }},
    {20378, [](QPainter& p) {  // alto saxophone: a curved body with keys
         p.setPen(kInk);
         p.setBrush(kBrass);
         p.drawRect(8, 3, 4, 16);
         p.drawEllipse(7, 15, 12, 9);
         QPolygon bell;
         bell << QPoint(15, 18) << QPoint(24, 8) << QPoint(29, 10) << QPoint(19, 21);
         p.drawPolygon(bell);
         p.drawLine(4, 1, 9, 4);
         p.setBrush(kInk);
         for (int y = 6; y < 16; y += 3) p.drawRect(10, y, 1, 1);
     }},
    {20379, [](QPainter& p) {  // piccolo flute: a thin silver tube with holes
         p.setPen(kInk);
         p.setBrush(kSilver);
         QPolygon tube;
         tube << QPoint(1, 20) << QPoint(29, 6) << QPoint(31, 9) << QPoint(3, 23);
         p.drawPolygon(tube);
         p.setBrush(kInk);
         for (int k = 0; k < 5; ++k) p.drawRect(10 + k * 4, 16 - k * 2, 1, 1);
     }},
    {20380, [](QPainter& p) {  // synth drum
         drum(p);
         p.setPen(kGreen);
         p.drawLine(2, 26, 30, 26);
     }},
}};

// The thumb: a raised knob with a dark edge and a groove line.
QImage thumb() {
    QImage image(9, 15, QImage::Format_RGB32);
    image.fill(QColor(0xD4, 0xD0, 0xC8));
    QPainter p(&image);
    p.setPen(kWhite);
    p.drawLine(0, 0, 7, 0);
    p.drawLine(0, 0, 0, 13);
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawLine(7, 1, 7, 13);
    p.drawLine(1, 13, 7, 13);
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.drawLine(8, 0, 8, 14);
    p.drawLine(0, 14, 8, 14);
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawLine(4, 3, 4, 11);
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    int failed = 0;
    for (const auto& [id, draw] : kGroups) {
        QImage image(kWidth, kHeight, QImage::Format_RGB32);
        image.fill(kBlue);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing, false);
            draw(painter);
        }
        const QString path = QStringLiteral("%1/%2.png").arg(folder).arg(id);
        if (!image.save(path)) ++failed;
    }
    if (!thumb().save(folder + "/IDB_TREELIST_VOLUME_THUMB.png")) ++failed;
    std::vector<NamedBitmap> all = barBitmaps();
    for (NamedBitmap& bitmap : footerBitmaps()) all.push_back(std::move(bitmap));
    for (NamedBitmap& bitmap : thumbListBitmaps()) all.push_back(std::move(bitmap));
    for (NamedBitmap& bitmap : paletteBitmaps()) all.push_back(std::move(bitmap));
    for (const NamedBitmap& bitmap : all)
        if (!bitmap.image.save(QStringLiteral("%1/%2.png").arg(folder).arg(bitmap.id))) ++failed;
    if (failed) std::fprintf(stderr, "%d pictures could not be written to %s\n", failed, argv[1]);
    return failed ? 1 : 0;
}
