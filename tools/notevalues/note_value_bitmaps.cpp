// Draws the seven note-value pictures of the recording settings (half note to 128th note, bitmaps 12029 to
// 12035) from the music font: 28 x 24 pixels, black on white, each glyph scaled to fit and centred.
//   note_value_bitmaps <TessarinC.ttf> <output folder>
// The pictures are committed under resources/bitmaps; run again only when the font changes.
#include <cmath>
#include <cstdio>

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

namespace {

constexpr int kWidth = 28;
constexpr int kHeight = 24;
constexpr int kMargin = 1;              // pixels kept free on every side
constexpr unsigned kFirstBitmap = 12029;
// Font codes of the metronome note glyphs: half, quarter, eighth, 16th, 32nd, 64th, 128th; the font holds
// code c at character c + 256.
constexpr char16_t kGlyphs[7] = {0xC4 + 256, 0x89 + 256, 0x92 + 256, 0x93 + 256, 0x94 + 256, 0x95 + 256, 0x96 + 256};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <font> <output folder>\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int id = QFontDatabase::addApplicationFont(QString::fromLocal8Bit(argv[1]));
    if (id < 0) {
        std::fprintf(stderr, "cannot load the font %s\n", argv[1]);
        return 1;
    }
    const QString family = QFontDatabase::applicationFontFamilies(id).value(0);
    QFont font(family);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::NoAntialias));
    // One size for all, so the note heads agree: the largest at which every glyph fits inside the margins.
    for (int size = 64; size > 4; --size) {
        font.setPixelSize(size);
        bool fits = true;
        for (char16_t glyph : kGlyphs) {
            const QRectF box = QFontMetricsF(font).tightBoundingRect(QString(QChar(glyph)));
            fits = fits && box.width() <= kWidth - 2 * kMargin && box.height() <= kHeight - 2 * kMargin;
        }
        if (fits) break;
    }
    for (int k = 0; k < 7; ++k) {
        const QString text{QChar(kGlyphs[k])};
        const QRectF box = QFontMetricsF(font).tightBoundingRect(text);
        QImage image(kWidth, kHeight, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        const double x = (kWidth - box.width()) / 2 - box.left();
        const double y = (kHeight - box.height()) / 2 - box.top();
        painter.drawText(QPointF(std::round(x), std::round(y)), text);
        painter.end();
        const QString path = QString::fromLocal8Bit(argv[2]) + "/" + QString::number(kFirstBitmap + unsigned(k)) + ".png";
        if (!image.save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
