/*
 * Draws pieces of text as outlines and turns them into a one-bit image and the ink box of each
 * word. RenderTextLine first lays all pieces out along a running x, which settles the image size,
 * then paints each word alone to measure it and all of them together for the image. Both passes
 * use the same size and the same threshold of 128, so the boxes are in the pixels of the final
 * image.
 */
#include "recognition/tests/rendered_text.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>

#include <algorithm>
#include <cmath>

namespace recognition::testing {

namespace {

// The outline is already at its place in the line, so any subset can be painted without new
// layout.
struct Drawn {
    QPainterPath path;
    bool space = false;
};

}  // namespace

void EnsureGuiApplication() {
    if (QGuiApplication::instance()) return;
    // Qt reads the platform name while the application is constructed, so it must be set before
    // that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication keeps references to argc and argv, which must live as long as it does.
    static int argc = 1;
    static char name[] = "recognition_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

double CapitalHeight(const QRawFont& font, double emPixels) {
    const QList<quint32> capital = font.glyphIndexesForString(QStringLiteral("H"));
    // Qt's y grows downwards, so the top of a glyph above the base line is negative.
    return capital.isEmpty() ? emPixels * 0.7 : -font.pathForGlyph(capital[0]).boundingRect().top();
}

QPainterPath TextPieceOutline(const TextPiece& piece, const QRawFont& font, const QRawFont& music, double emPixels,
                              double capHeight, double baseline, double& x) {
    QPainterPath path;
    if (piece.musicGlyph != 0) {
        const QList<quint32> index = music.glyphIndexesForString(QString::fromUcs4(&piece.musicGlyph, 1));
        const QPainterPath glyph = index.isEmpty() ? QPainterPath() : music.pathForGlyph(index[0]);
        const QRectF box = glyph.boundingRect();
        if (box.isEmpty()) return path;
        // With capitals 28 high, a glyph 77 high is scaled by 0.4 to 30.8. Its centre goes 15.4
        // above the base line, so its box stands on that line.
        const double s = capHeight * 1.1 / box.height();
        QTransform t;
        // Points are scaled first and then moved, hence the box offsets multiplied by s.
        t.translate(x + emPixels * 0.03 - box.left() * s, baseline - capHeight * 0.55 - box.center().y() * s);
        t.scale(s, s);
        x += box.width() * s + emPixels * 0.06;
        return t.map(glyph);
    }
    const QString text = QString::fromUcs4(piece.text.data(), static_cast<qsizetype>(piece.text.size()));
    const QList<quint32> indexes = font.glyphIndexesForString(text);
    const QList<QPointF> advances = font.advancesForGlyphIndexes(indexes, QRawFont::KernedAdvances);
    for (qsizetype i = 0; i < indexes.size(); ++i) {
        path.addPath(QTransform::fromTranslate(x, baseline).map(font.pathForGlyph(indexes[i])));
        x += advances[i].x();
    }
    return path;
}

RenderedLine RenderTextLine(const std::vector<TextPiece>& pieces, const std::string& fontFile, double emPixels,
                            const std::string& musicFile) {
    EnsureGuiApplication();
    RenderedLine line;
    const QRawFont font(QString::fromStdString(fontFile), emPixels, QFont::PreferNoHinting);
    // The loading size of 100 is free to choose, because the outline is rescaled to the capital
    // height.
    const QRawFont music(QString::fromStdString(musicFile.empty() ? fontFile : musicFile), 100, QFont::PreferNoHinting);
    // A font that fails to load gives a result with no words and no image set up.
    if (!font.isValid() || !music.isValid()) return line;
    const double margin = std::ceil(emPixels * 0.5);
    const double baseline = margin + std::ceil(emPixels);
    const double capHeight = CapitalHeight(font, emPixels);
    double x = margin;
    std::vector<Drawn> drawn;
    for (const TextPiece& piece : pieces) {
        Drawn d;
        d.path = TextPieceOutline(piece, font, music, emPixels, capHeight, baseline, x);
        // A missing music glyph neither moves x nor ends the word.
        if (piece.musicGlyph != 0 && d.path.isEmpty()) continue;
        d.space = piece.musicGlyph == 0 && piece.text == U" ";
        drawn.push_back(d);
    }
    const int width = static_cast<int>(std::ceil(x + margin));
    const int height = static_cast<int>(std::ceil(baseline + 0.5 * emPixels + margin));
    auto paint = [&](const std::vector<const Drawn*>& parts) {
        QImage image(width, height, QImage::Format_Grayscale8);
        image.fill(255);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        for (const Drawn* d : parts) p.fillPath(d->path, Qt::black);
        return image;
    };
    auto inkBox = [&](const QImage& image, RenderedWordBox& box) {
        // Starts inverted, so a picture without ink keeps right at 0 and reports false.
        box = RenderedWordBox{width, height, 0, 0};
        for (int yy = 0; yy < height; ++yy)
            for (int xx = 0; xx < width; ++xx)
                if (image.constScanLine(yy)[xx] < 128) {
                    box.left = std::min(box.left, xx);
                    box.top = std::min(box.top, yy);
                    box.right = std::max(box.right, xx + 1);
                    box.bottom = std::max(box.bottom, yy + 1);
                }
        return box.right > box.left;
    };
    std::vector<const Drawn*> all, word;
    for (const Drawn& d : drawn) all.push_back(&d);
    // The extra round past the end closes the last word; the index test must come first. Repeated
    // spaces find an empty word and add no box.
    for (std::size_t i = 0; i <= drawn.size(); ++i) {
        if (i == drawn.size() || drawn[i].space) {
            RenderedWordBox box;
            if (!word.empty() && inkBox(paint(word), box)) line.words.push_back(box);
            word.clear();
        } else {
            word.push_back(&drawn[i]);
        }
    }
    const QImage image = paint(all);
    const std::size_t words = kBitImageHeaderWords + static_cast<std::size_t>(BitImageStride(width)) * static_cast<std::size_t>(height);
    // The table starts zeroed and only dark pixels are set below.
    line.image.table.adopt(EngineTable<std::uint32_t>::allocateZeroed(words), words);
    InitBitImage(line.image, width, height);
    for (int yy = 0; yy < height; ++yy)
        for (int xx = 0; xx < width; ++xx)
            if (image.constScanLine(yy)[xx] < 128) line.image.setBlack(xx, yy);
    return line;
}

}  // namespace recognition::testing
