// A staff drawn with the glyphs of the project's music font, for tests that run whole pages of music through
// the recognition stages.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRawFont>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "recognition/frame/recognition_context.h"
#include "recognition/page/page_image.h"
#include "recognition/tests/rendered_text.h"
#include "recognition/tests/symbol_pipeline.h"

namespace recognition::testing {

inline constexpr double kSpacing = 20;
inline constexpr double kStaffTop = 150;
inline constexpr int kWidth = 1400, kHeight = 420;

// The row of a staff position (half spaces, -4 top line) on the staff whose top line is at `top`.
inline double rowIn(double top, int position) { return top + 2 * kSpacing + position * kSpacing / 2; }
inline double rowOf(int position) { return rowIn(kStaffTop, position); }

// Draws glyphs of TessarinC (a staff space is 50 pixels of the 200-pixel raw font) placed by their ink box.
class MusicPage {
public:
    explicit MusicPage(int height = kHeight, int width = kWidth) : image_(width, height, QImage::Format_Grayscale8) {
        EnsureGuiApplication();
        font_ = QRawFont(fontPath(), 200, QFont::PreferNoHinting);
        image_.fill(255);
        staff(kStaffTop);
    }
    // Five staff lines with the top one at `top`.
    void staff(double top) {
        for (int k = 0; k < 5; ++k) rect(40, top + k * kSpacing - 1, image_.width() - 80, 2);
    }
    bool valid() const { return font_.isValid(); }

    void rect(double x, double y, double w, double h) {
        QPainter p(&image_);
        p.fillRect(QRectF(x, y, w, h), Qt::black);
    }
    // A straight stroke of the given width from a to b (a grace note's slash).
    void line(QPointF a, QPointF b, double width) {
        QPainter p(&image_);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(Qt::black, width, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(a, b);
    }
    // A tie from x0 to x1 at the height of a head at `row`, under it (side 1) or over it (side -1): an arc bowing
    // away from the head, thin at its ends and `bulge` pixels thicker at its middle, 0.15 of its length high and at
    // most 0.9 spacings. outline thickens its ink by that many pixels on each side.
    void tie(double x0, double x1, double row, int side, double outline = 0, double bulge = 3) {
        const double y0 = row + side * 0.5 * kSpacing, height = std::min(0.9 * kSpacing, 0.15 * (x1 - x0));
        for (int i = 0; i <= 400; ++i) {
            const double t = i / 400.0, x = x0 + t * (x1 - x0), bow = 4 * t * (1 - t);
            const double thick = 1.5 + bulge * bow;
            rect(x - outline, (side > 0 ? y0 + height * bow - 1 : y0 - height * bow - thick + 1) - outline,
                 1.5 + 2 * outline, thick + 2 * outline);
        }
    }
    // Paper over the rectangle (a break in the ink).
    void erase(double x, double y, double w, double h) {
        QPainter p(&image_);
        p.fillRect(QRectF(x, y, w, h), Qt::white);
    }
    enum Anchor { Top, Centre, Bottom, Origin };
    // The glyph's box placed with its left edge at x and its top, centre or bottom at y, or with the font's
    // origin of the glyph (its baseline) at y; returns the box.
    // size scales the glyph (a clef change is printed smaller); outline thickens its ink by that many pixels
    // (as a blurred scan's); stretch scales its height alone (as another music font draws the symbol taller).
    QRectF glyph(char32_t code, double x, double y, Anchor anchor = Top, double size = 1, double outline = 0,
                 double stretch = 1) {
        const QList<quint32> index = font_.glyphIndexesForString(QString::fromUcs4(&code, 1));
        QPainterPath path = font_.pathForGlyph(index.value(0));
        QTransform t;
        t.scale(size * kSpacing / 50, stretch * size * kSpacing / 50);
        path = t.map(path);
        const QRectF box = path.boundingRect();
        const double top = anchor == Centre   ? y - box.height() / 2
                           : anchor == Bottom ? y - box.height()
                           : anchor == Origin ? y + box.top()
                                              : y;
        path.translate(x - box.left(), top - box.top());
        QPainter p(&image_);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.fillPath(path, Qt::black);
        if (outline > 0) p.strokePath(path, QPen(Qt::black, outline));
        return path.boundingRect();
    }
    // A filled head from column x at the position; a stem of 3.5 spacings up from its right edge or down from
    // its left edge. Returns the stem's outer end (x of its outer side, y of its end); head receives the head's box.
    QPointF note(double x, int position, int stem, QRectF* headBox = nullptr) {
        const QRectF head = glyph(0x1D9, x, rowOf(position), Centre);
        if (headBox != nullptr) *headBox = head;
        if (stem > 0) {
            rect(head.right() - 2, rowOf(position) - 3.5 * kSpacing, 2, 3.5 * kSpacing);
            return {head.right(), rowOf(position) - 3.5 * kSpacing};
        }
        rect(head.left(), rowOf(position), 2, 3.5 * kSpacing);
        return {head.left(), rowOf(position) + 3.5 * kSpacing};
    }

    // Text pieces in the font at emPixels to the em, the first starting at x on the base line; a music glyph
    // (a sharp or flat of a chord symbol) is drawn as high as a capital and centred on the capitals' middle, as
    // TextPieceOutline draws it for RenderTextLine too. outline thickens the ink. Returns the ink box.
    QRectF text(const std::vector<TextPiece>& pieces, const std::string& fontFile, double emPixels, double x,
                double baseline, double outline = 0) {
        const QRawFont font(QString::fromStdString(fontFile), emPixels, QFont::PreferNoHinting);
        const double capHeight = CapitalHeight(font, emPixels);
        QPainterPath path;
        for (const TextPiece& piece : pieces)
            path.addPath(TextPieceOutline(piece, font, font_, emPixels, capHeight, baseline, x));
        QPainter p(&image_);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.fillPath(path, Qt::black);
        if (outline > 0) p.strokePath(path, QPen(Qt::black, outline));
        return path.boundingRect();
    }

    // The page as a scan shows it: blurred over a (2 radius + 1) pixel square, then every pixel's grey moved
    // by up to +-noise levels at random (a fixed seed), so that edges come out ragged and specks appear.
    void roughen(int radius, int noise, unsigned seed) {
        const QImage source = image_;
        const int w = image_.width(), h = image_.height();
        std::uint32_t state = seed * 2654435761u + 1;
        for (int y = 0; y < h; ++y) {
            uchar* out = image_.scanLine(y);
            for (int x = 0; x < w; ++x) {
                int sum = 0, count = 0;
                for (int dy = -radius; dy <= radius; ++dy)
                    for (int dx = -radius; dx <= radius; ++dx) {
                        const int yy = y + dy, xx = x + dx;
                        if (yy < 0 || yy >= h || xx < 0 || xx >= w) continue;
                        sum += source.constScanLine(yy)[xx];
                        ++count;
                    }
                state = state * 1664525u + 1013904223u;
                const int shift = static_cast<int>((state >> 8) % static_cast<std::uint32_t>(2 * noise + 1)) - noise;
                out[x] = static_cast<uchar>(std::clamp(sum / count + shift, 0, 255));
            }
        }
    }

    // The page turned by `degrees` about its centre (clockwise for positive), as a scan lies on the glass.
    void rotate(double degrees) {
        QImage turned(image_.size(), QImage::Format_Grayscale8);
        turned.fill(255);
        QPainter p(&turned);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.translate(image_.width() / 2.0, image_.height() / 2.0);
        p.rotate(degrees);
        p.translate(-image_.width() / 2.0, -image_.height() / 2.0);
        p.drawImage(0, 0, image_);
        p.end();
        image_ = turned;
    }

    // The whole page resampled smoothly to `factor` times its size, as a scan at another resolution: the
    // staff spacing becomes factor * kSpacing.
    void rescale(double factor) {
        image_ = image_.scaled(qRound(image_.width() * factor), qRound(image_.height() * factor), Qt::IgnoreAspectRatio,
                               Qt::SmoothTransformation);
    }
    void save(const QString& path) const { image_.save(path); }
    // The page's pixels darker than inkBelow become ink (the program splits a page a little above its Otsu
    // level, and higher where thin lines print faintly, so its ink comes out darker than at 128).
    void loadInto(RecognitionContext& ctx, int inkBelow = 128) const {
        ctx.page = PageImage{};
        ASSERT_TRUE(AllocBitImage(ctx, ctx.page, image_.width(), image_.height()));
        for (int y = 0; y < image_.height(); ++y) {
            const uchar* row = image_.constScanLine(y);
            for (int x = 0; x < image_.width(); ++x)
                if (row[x] < inkBelow) ctx.page.setBlack(x, y);
        }
        ClearPageBorder(ctx.page);
    }

    // Readies `ctx` with the pattern data and this page (split at inkBelow) and runs it through the stem passes:
    // the first stage's failure, or nullptr.
    const char* readThroughStems(RecognitionContext& ctx, const std::vector<std::uint8_t>& pattern,
                                 int inkBelow = 128) const {
        ctx.PatternBuffer = pattern;
        ctx.AllocFailureHandler = EngineFailureHandler;
        ctx.GrowFailureHandler = EngineFailureHandler;
        loadInto(ctx, inkBelow);
        if (const char* failed = InitSymbolTables(ctx)) return failed;
        return RunThroughStemPasses(ctx);
    }

private:
    static QString fontPath() { return QString::fromStdString(std::string(PARTIVONA_SOURCE_DIR) + "/resources/fonts/TessarinC.ttf"); }
    QImage image_;
    QRawFont font_;
};

}  // namespace recognition::testing
