/*
 * Carries out GDI-style drawing with Qt through two backends that a CDC owns: one paints into the
 * pixels of a GdiBitmap for display and memory contexts, the other onto a paged device. A shape
 * goes from draw to paintShape, which turns pen, brush and background into painter state, and on
 * to ShapePainter, which has an overload for each kind of shape. The image backend keeps its
 * painter open between calls and mixes other raster operations in through a temporary layer. For
 * printers, StartPage, EndPage and EndDoc step through the document, and after EndDoc drawing
 * calls do nothing. Both backends hold the font engine by reference, so it must outlive them.
 */
#include "platform/gdi/qt_device.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QGlyphRun>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QVector>

#include "platform/gdi/raster.h"

namespace platform::gdi {
namespace {

QColor qcolor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Dash patterns of styled pens, in pen widths: cosmetic pens in pixels, geometric pens in
// multiples of their width.
QVector<qreal> dashes(int style, bool cosmetic) {
    // A geometric dashed pen 5 wide gets dashes of 3 x 5 = 15 and gaps of 5. Styles not listed
    // give an empty pattern, which qpen takes as a solid line.
    switch (style) {
    case PS_DASH: return cosmetic ? QVector<qreal>{18, 6} : QVector<qreal>{3, 1};
    case PS_DOT: return cosmetic ? QVector<qreal>{3, 3} : QVector<qreal>{1, 1};
    case PS_DASHDOT: return cosmetic ? QVector<qreal>{9, 6, 3, 6} : QVector<qreal>{3, 1, 1, 1};
    case PS_DASHDOTDOT: return cosmetic ? QVector<qreal>{9, 3, 3, 3, 3, 3} : QVector<qreal>{3, 1, 1, 1, 1, 1};
    default: return {};
    }
}

QPen qpen(const DevicePen& d) {
    if (d.drawsNothing()) return QPen(Qt::NoPen);
    QPen pen(qcolor(d.color));
    if (d.cosmetic) {
        // Width 0 is Qt's own cosmetic pen, one pixel wide under any transform.
        pen.setWidth(0);
        pen.setCapStyle(Qt::FlatCap);  // a line leaves out its last pixel, as in GDI
        pen.setJoinStyle(Qt::MiterJoin);
    } else {
        pen.setWidth(d.width);
        switch (d.endCap) {
        case PS_ENDCAP_SQUARE: pen.setCapStyle(Qt::SquareCap); break;
        case PS_ENDCAP_FLAT: pen.setCapStyle(Qt::FlatCap); break;
        // PS_ENDCAP_ROUND is 0, so a pen that names no cap gets round ones; the joins below work
        // the same way.
        default: pen.setCapStyle(Qt::RoundCap); break;
        }
        switch (d.join) {
        case PS_JOIN_BEVEL: pen.setJoinStyle(Qt::BevelJoin); break;
        case PS_JOIN_MITER: pen.setJoinStyle(Qt::MiterJoin); break;
        default: pen.setJoinStyle(Qt::RoundJoin); break;
        }
    }
    if (d.style == PS_USERSTYLE) {
        // Qt counts dashes in pen widths; a zero dash with round caps is a round dot.
        QVector<qreal> pattern;
        // Lengths are divided by the pen width: 10 and 5 with a pen 5 wide become 2 and 1. The
        // lower limit of 1 prevents a division by zero and lets the lengths of a pen of width 0
        // through as pixels.
        const qreal width = std::max(d.width, 1);
        // Qt wants positive entries: a zero length becomes a tiny one (a dot, or no visible gap).
        constexpr qreal kTiny = 1e-3;
        for (int length : d.dashes) pattern.push_back(std::max<qreal>(length / width, kTiny));
        if (!pattern.isEmpty()) pen.setDashPattern(pattern);
        return pen;
    }
    const QVector<qreal> pattern = dashes(d.style, d.cosmetic);
    if (!pattern.isEmpty()) pen.setDashPattern(pattern);
    return pen;
}

QBrush qbrush(const DeviceBrush& b) { return b.hollow ? QBrush(Qt::NoBrush) : QBrush(qcolor(b.color)); }

// The box GDI outlines for a rectangle (left .. right - 1): a QRectF whose stroke with a
// one-pixel pen covers exactly those pixels.
QRectF outlineBox(const RECT& r) {
    // A box from left 10 to right 20 gets width 9, so its outline runs over pixels 10 to 19.
    // Converting to qreal before subtracting avoids integer overflow, and an empty or reversed box
    // collapses to size 0 below.
    const qreal w = static_cast<qreal>(r.right) - r.left - 1;
    const qreal h = static_cast<qreal>(r.bottom) - r.top - 1;
    return QRectF(r.left, r.top, std::max<qreal>(w, 0), std::max<qreal>(h, 0));
}

QPolygon qpolygon(const std::vector<POINT>& points) {
    QPolygon poly(static_cast<int>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i) poly.setPoint(static_cast<int>(i), points[i].x, points[i].y);
    return poly;
}

// Angle of point p on the ellipse of box, in the ellipse's own (parametric) degrees,
// counter-clockwise from three o'clock on the device.
qreal ellipseAngle(const QRectF& box, POINT p) {
    // Dividing by the radii turns the ellipse into a unit circle, and y is negated because it
    // grows downwards on the device. In a box 100 x 50 at the origin, the point (50, 0) gives
    // atan2(1, 0), which is 90 degrees. The radii are at least 0.5, so a flat box causes no
    // division by zero.
    const QPointF c = box.center();
    const qreal rx = std::max(box.width() / 2, 0.5);
    const qreal ry = std::max(box.height() / 2, 0.5);
    return std::atan2(-(p.y - c.y()) / ry, (p.x - c.x()) / rx) * 180.0 / std::numbers::pi;
}

// Visitor that draws one shape with the pen, brush and background already set on p. It must
// therefore be called through paintShape, which sets them.
struct ShapePainter {
    QPainter& p;
    const Paint& paint;

    void operator()(const PolylineShape& s) const {
        // A geometric pen with caps leaves a dot for a line of no length, as GDI does; Qt draws nothing.
        const DevicePen& pen = paint.pen;
        const bool oneSpot = !s.points.empty() &&
                             std::all_of(s.points.begin(), s.points.end(), [&](POINT q) {
                                 return q.x == s.points[0].x && q.y == s.points[0].y;
                             });
        if (oneSpot && !pen.cosmetic && !pen.drawsNothing() && pen.endCap != PS_ENDCAP_FLAT) {
            // The spot is centred on the point: a pen 10 wide at (50, 50) covers 45 to 55 both
            // ways.
            const qreal half = pen.width / 2.0;
            const QRectF spot(s.points[0].x - half, s.points[0].y - half, pen.width, pen.width);
            // The changed pen and brush need not be put back, since paintShape sets both again
            // before the next shape.
            p.setPen(Qt::NoPen);
            p.setBrush(QBrush(qcolor(pen.color)));
            if (pen.endCap == PS_ENDCAP_SQUARE) p.drawRect(spot);
            else p.drawEllipse(spot);
            return;
        }
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(qpolygon(s.points));
    }
    void operator()(const PolygonShape& s) const {
        p.drawPolygon(qpolygon(s.points), paint.fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    }
    void operator()(const RectShape& s) const { p.drawRect(outlineBox(s.rect)); }
    void operator()(const RoundRectShape& s) const {
        // The shape holds the full width and height of the corner ellipse, while Qt wants radii: a
        // corner width of 20 becomes a radius of 10.
        p.drawRoundedRect(outlineBox(s.rect), s.cornerWidth / 2.0, s.cornerHeight / 2.0);
    }
    void operator()(const EllipseShape& s) const { p.drawEllipse(outlineBox(s.rect)); }
    void operator()(const ArcShape& s) const {
        const QRectF box = outlineBox(s.rect);
        const qreal start = ellipseAngle(box, s.start);
        // The arc runs counter-clockwise, so the sweep must be positive: from 90 to 0 degrees
        // gives -90, which becomes 270. Equal angles give 360, the whole ellipse.
        qreal sweep = ellipseAngle(box, s.end) - start;
        while (sweep <= 0) sweep += 360.0;
        QPainterPath path;
        // Without this move, arcTo would first draw a line from the path's default position at (0,
        // 0) to the start of the arc.
        path.arcMoveTo(box, start);
        path.arcTo(box, start, sweep);
        p.strokePath(path, p.pen());
    }
    void operator()(const FillRectShape& s) const {
        if (paint.brush.hollow) return;
        if (s.rect.right <= s.rect.left || s.rect.bottom <= s.rect.top) return;
        // A QRect made from two corners includes both, while the right and bottom edges of a RECT
        // lie outside it. Taking 1 off each makes 0 to 10 fill pixels 0 to 9.
        p.fillRect(QRect(QPoint(s.rect.left, s.rect.top), QPoint(s.rect.right - 1, s.rect.bottom - 1)),
                   qcolor(paint.brush.color));
    }
    void operator()(const PathShape& s) const {
        QPainterPath path;
        path.setFillRule(paint.fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
        // All figures go into one path, so the fill rule sees them together and an inner figure
        // can cut a hole in an outer one.
        for (const PathFigure& f : s.figures) {
            path.moveTo(f.start.x, f.start.y);
            for (const PathSegment& seg : f.segments) {
                if (seg.bezier)
                    path.cubicTo(seg.c1.x, seg.c1.y, seg.c2.x, seg.c2.y, seg.to.x, seg.to.y);
                else
                    path.lineTo(seg.to.x, seg.to.y);
            }
            // Closing adds the line back to the start and joins the ends there, where an open
            // figure would get two caps.
            if (f.closed) path.closeSubpath();
        }
        // The fill comes first so that the outline lies on top of it. fillPath draws no outline
        // and strokePath no interior, which keeps the two flags independent.
        if (s.fill && !paint.brush.hollow) p.fillPath(path, qbrush(paint.brush));
        if (s.stroke && !paint.pen.drawsNothing()) p.strokePath(path, p.pen());
    }
};

void paintShape(QPainter& p, const Shape& shape, const Paint& paint) {
    // Without antialiasing a pixel is either fully painted or untouched. The mixing loop in
    // QtImageBackend::draw depends on this, as it takes opaque pixels only.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(qpen(paint.pen));
    p.setBrush(qbrush(paint.brush));
    // In opaque mode Qt also paints the gaps of a dashed line, in the background colour set next.
    p.setBackgroundMode(paint.bkMode == OPAQUE ? Qt::OpaqueMode : Qt::TransparentMode);
    p.setBackground(QBrush(qcolor(paint.bkColor)));
    std::visit(ShapePainter{p, paint}, shape);
}

// Image surfaces draw the cached glyphs of an upright run at its origin; printers shape the text again,
// so that a PDF keeps the characters behind its glyphs.
void paintGlyphs(QPainter& p, const QtFontEngine::Glyphs& glyphs, const TextRun& run) {
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, run.font.antialias);
    if (run.bkMode == OPAQUE) {
        // In 64 bits and held inside the paint engine's range: the origin may lie anywhere.
        auto c = [](std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, -(1 << 29), 1 << 29)); };
        const std::int64_t left = run.origin.x;
        // The origin lies on the baseline, so the box starts one ascent above it: with y 100,
        // ascent 12 and height 15 it covers rows 88 to 102.
        const std::int64_t top = std::int64_t{run.origin.y} - run.ascent;
        p.fillRect(QRect(QPoint(c(left), c(top)), QPoint(c(left + run.extent.cx - 1), c(top + run.extent.cy - 1))),
                   qcolor(run.bkColor));
    }
    p.setPen(qcolor(run.color));
    for (const QGlyphRun& g : glyphs.runs) p.drawGlyphRun(QPointF(run.origin.x, run.origin.y), g);
}

void paintText(QPainter& p, QtFontEngine& fonts, const TextRun& run) {
    const QFont font = fonts.qfont(run.font);
    // The translation and rotation below must not reach later drawing through the same painter,
    // hence the save and the matching restore.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, run.font.antialias);
    p.translate(run.origin.x, run.origin.y);
    // escapement counts tenths of a degree counter-clockwise, while Qt turns clockwise for
    // positive angles: 900 becomes a rotation by -90.
    if (run.escapement % 3600 != 0) p.rotate(-run.escapement / 10.0);
    // Filled after the rotation, so the background box turns with the text.
    if (run.bkMode == OPAQUE) p.fillRect(QRect(0, -run.ascent, run.extent.cx, run.extent.cy), qcolor(run.bkColor));
    p.setFont(font);
    p.setPen(qcolor(run.color));
    p.drawText(QPointF(0, 0), QString::fromUtf16(run.text.data(), static_cast<qsizetype>(run.text.size())));
    p.restore();
}

// Device pixels a shape may touch: its points' box grown by the pen.
QRect shapeBounds(const Shape& shape, const Paint& paint) {
    // The limits start out reversed, and the first point sets all four. If they are still reversed
    // after the visit, the shape had no points and the result is an empty rectangle.
    int l = INT32_MAX, t = INT32_MAX, r = INT32_MIN, b = INT32_MIN;
    auto add = [&](POINT q) {
        l = std::min(l, q.x);
        t = std::min(t, q.y);
        r = std::max(r, q.x);
        b = std::max(b, q.y);
    };
    auto addRect = [&](const RECT& rc) {
        add(POINT{rc.left, rc.top});
        add(POINT{rc.right, rc.bottom});
    };
    std::visit(
        [&](const auto& s) {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, PolylineShape> || std::is_same_v<T, PolygonShape>) {
                for (POINT q : s.points) add(q);
            } else if constexpr (std::is_same_v<T, PathShape>) {
                for (const PathFigure& f : s.figures) {
                    add(f.start);
                    for (const PathSegment& seg : f.segments) {
                        add(seg.to);
                        // A Bezier curve stays within the hull of its end and control points, so
                        // adding the control points is enough to enclose it.
                        if (seg.bezier) {
                            add(seg.c1);
                            add(seg.c2);
                        }
                    }
                }
            } else {
                // The remaining shapes all carry a rect. For an arc this is the box of its whole
                // ellipse, which may be far larger than the part drawn.
                addRect(s.rect);
            }
        },
        shape);
    if (l > r) return {};
    // A pen 5 wide grows the box by 7 on each side. The sums are done in 64 bits, since a point
    // may lie near the end of the int range, and are then clamped so that the box's width and
    // height still fit an int.
    const std::int64_t grow = std::int64_t{paint.pen.width} + 2;
    auto c = [](std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, -(1 << 29), 1 << 29)); };
    return QRect(QPoint(c(l - grow), c(t - grow)), QPoint(c(r + grow), c(b + grow)));
}

// Screen and memory DCs: pixels in a GdiBitmap.
class QtImageBackend : public DeviceBackend {
public:
    // Only a Memory backend lets its bitmap be exchanged. A Display backend keeps the one it was
    // built with, which may be null.
    enum class Kind { Display, Memory };

    QtImageBackend(QtFontEngine& fonts, Kind kind, HBITMAP bitmap, int dpiX, int dpiY, int width, int height)
        : fonts_(fonts), kind_(kind), bitmap_(std::move(bitmap)), dpiX_(dpiX), dpiY_(dpiY), width_(width),
          height_(height) {}

    int deviceCaps(int index) const override {
        switch (index) {
        case TECHNOLOGY: return DT_RASDISPLAY;
        // Follows the selected bitmap, so the answer changes with selectBitmap; the stored size
        // counts only when there is no bitmap.
        case HORZRES: return bitmap_ ? bitmap_->width() : width_;
        case VERTRES: return bitmap_ ? bitmap_->height() : height_;
        case BITSPIXEL: return bitmap_ ? bitmap_->bitsPixel() : 32;
        case PLANES: return 1;
        case LOGPIXELSX: return dpiX_;
        case LOGPIXELSY: return dpiY_;
        default: return 0;
        }
    }
    FontEngine& fonts() override { return fonts_; }
    std::unique_ptr<DeviceBackend> createCompatible() override {
        // As in GDI, a new memory context starts with a monochrome bitmap of one pixel, and the
        // caller selects a real one before drawing.
        HBITMAP initial = CreateBitmap(1, 1, 1, 1, nullptr);
        if (!initial) return nullptr;
        return std::make_unique<QtImageBackend>(fonts_, Kind::Memory, std::move(initial), dpiX_, dpiY_, 1, 1);
    }
    HBITMAP selectBitmap(const HBITMAP& bitmap) override {
        if (kind_ != Kind::Memory || !bitmap) return nullptr;
        HBITMAP previous = bitmap_;
        // The open painter works on the pixels of the old bitmap, so it has to end before the
        // handle is replaced. previous keeps that bitmap alive meanwhile and goes back to the
        // caller for reselection.
        closePainter();
        bitmap_ = bitmap;
        return previous;
    }
    HBITMAP selectedBitmap() const override { return kind_ == Kind::Memory ? bitmap_ : nullptr; }
    GdiBitmap* surface() override { return bitmap_.get(); }

    void draw(const Shape& shape, const Paint& paint) override {
        if (!bitmap_ || paint.rop2 == R2_NOP) return;
        // A FillRectShape ignores the mix mode and simply overwrites, as FillRect does in GDI.
        if (paint.rop2 == R2_COPYPEN || std::holds_alternative<FillRectShape>(shape)) {
            paintShape(painter(), shape, paint);
            return;
        }
        // Other mix modes: draw the shape alone on a clear layer, then mix its pixels in.
        const QRect box = shapeBounds(shape, paint) & QRect(0, 0, bitmap_->width(), bitmap_->height());
        if (box.isEmpty()) return;
        // The layer covers only the part of the shape's box that lies on the bitmap, which also
        // keeps the row pointers below within bounds.
        QImage layer(box.size(), QImage::Format_ARGB32);
        layer.fill(Qt::transparent);
        {
            // The inner block ends this painter before the layer's pixels are read.
            QPainter p(&layer);
            // Shifts device coordinates so that the top left corner of box falls on the layer's
            // pixel (0, 0).
            p.translate(-box.left(), -box.top());
            paintShape(p, shape, paint);
        }
        for (int y = 0; y < box.height(); ++y) {
            // Pixels the shape did not touch still have alpha 0 and are skipped, so the mix
            // applies only where the shape was drawn.
            const auto* in = reinterpret_cast<const std::uint32_t*>(layer.constScanLine(y));
            std::uint32_t* out = bitmap_->row(box.top() + y) + box.left();
            for (int x = 0; x < box.width(); ++x)
                if ((in[x] >> 24) == 0xFF) out[x] = applyRop2(paint.rop2, in[x], out[x]);
        }
    }

    void drawText(const TextRun& run) override {
        if (!bitmap_) return;
        // Glyphs are asked for only when the text is upright, meaning an escapement of whole
        // turns. A null result, here or from the font engine, leads to the shaping path below.
        const std::shared_ptr<const QtFontEngine::Glyphs> glyphs =
            run.escapement % 3600 == 0 ? fonts_.glyphs(run.font, run.text) : nullptr;
        if (glyphs) {
            paintGlyphs(painter(), *glyphs, run);
            return;
        }
        // Shaped text moves the painter's transform, which spoils the glyphs later drawn through the open
        // painter: it gets a painter of its own.
        QImage image = imageOf(*bitmap_);
        // image refers to the bitmap's own pixels, so this draws straight into it. p is declared
        // after image and so ends before it is destroyed.
        QPainter p(&image);
        paintText(p, fonts_, run);
    }

    void putImage(const RECT& dest, const GdiBitmap& image, const std::vector<bool>& mask) override {
        (void)dest;
        (void)image;
        (void)mask;  // a bitmap surface takes transfers directly (bltToBitmap)
    }

private:
    // One painter stays open on the selected bitmap between calls: opening one per call cost more than
    // most shapes. Every call sets the state it draws with; the raster engine writes the pixels at once,
    // so other writers of the bitmap see them between calls.
    QPainter& painter() {
        // Reopens only when another bitmap has been selected since the last call. image_ may be
        // replaced only after closePainter, because an active painter still refers to it.
        if (painted_ != bitmap_.get()) {
            closePainter();
            image_ = imageOf(*bitmap_);
            painter_.begin(&image_);
            painted_ = bitmap_.get();
        }
        return painter_;
    }
    void closePainter() {
        if (painter_.isActive()) painter_.end();
        painted_ = nullptr;
    }

    QtFontEngine& fonts_;
    Kind kind_;
    HBITMAP bitmap_;
    int dpiX_;
    int dpiY_;
    int width_;
    int height_;
    QImage image_;  // wraps the pixels of painted_
    // Declared after bitmap_ and image_, so it is destroyed before them and ends while its pixels
    // still exist.
    QPainter painter_;
    // Used only for comparison, never to reach the bitmap.
    const GdiBitmap* painted_ = nullptr;
};

// Paints onto a paged device through one painter that stays open from construction until end or
// the destructor. endPage only sets a mark, and the page feed waits for the next newPage, so no
// blank page follows the last one. The device is held by reference and must outlive this object.
class QtPrinterBackend : public DeviceBackend {
public:
    QtPrinterBackend(QtFontEngine& fonts, QPagedPaintDevice& device) : fonts_(fonts), device_(device) {
        // Starting the painter also starts the first page. On failure open_ stays false, and
        // makePrinterDC then returns null.
        open_ = painter_.begin(&device_);
    }
    ~QtPrinterBackend() override { end(); }

    bool open() const { return open_; }
    bool newPage() {
        if (!open_) return false;
        // The first call finds no ended page and feeds nothing, since page one already exists.
        // Start, end, start, end thus feeds once and gives two pages; two starts in a row stay on
        // the same page.
        if (pageEnded_) {
            pageEnded_ = false;
            return device_.newPage();
        }
        return true;
    }
    bool endPage() {
        if (!open_) return false;
        pageEnded_ = true;
        return true;
    }
    bool end() {
        if (!open_) return false;
        // Cleared first, so a second call returns false and the destructor does nothing after an
        // explicit EndDoc.
        open_ = false;
        return painter_.end();
    }

    int deviceCaps(int index) const override {
        const int dpiX = device_.logicalDpiX();
        const int dpiY = device_.logicalDpiY();
        const QPageLayout layout = device_.pageLayout();
        const QRect full = layout.fullRectPixels(dpiX);
        const QRect paint = layout.paintRectPixels(dpiX);
        switch (index) {
        case TECHNOLOGY: return DT_RASPRINTER;
        case HORZRES: return device_.width();
        case VERTRES: return device_.height();
        case BITSPIXEL: return 32;
        case PLANES: return 1;
        case LOGPIXELSX: return dpiX;
        case LOGPIXELSY: return dpiY;
        case PHYSICALWIDTH: return full.width();
        case PHYSICALHEIGHT: return full.height();
        case PHYSICALOFFSETX: return paint.left();
        case PHYSICALOFFSETY: return paint.top();
        default: return 0;
        }
    }
    FontEngine& fonts() override { return fonts_; }
    std::unique_ptr<DeviceBackend> createCompatible() override {
        HBITMAP initial = CreateBitmap(1, 1, 1, 1, nullptr);
        if (!initial) return nullptr;
        // Memory contexts made for a printer are ordinary image surfaces that report the printer's
        // resolution, so sizes derived from it agree on both.
        return std::make_unique<QtImageBackend>(fonts_, QtImageBackend::Kind::Memory, std::move(initial),
                                                device_.logicalDpiX(), device_.logicalDpiY(), 1, 1);
    }
    void draw(const Shape& shape, const Paint& paint) override {
        // Apart from R2_NOP, every mix mode is painted here as a plain copy.
        if (!open_ || paint.rop2 == R2_NOP) return;
        painter_.save();
        paintShape(painter_, shape, paint);
        painter_.restore();
    }
    void drawText(const TextRun& run) override {
        if (open_) paintText(painter_, fonts_, run);
    }
    void putImage(const RECT& dest, const GdiBitmap& image, const std::vector<bool>& mask) override {
        if (!open_) return;
        QImage out(image.width(), image.height(), QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(out.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width()) + static_cast<std::size_t>(x);
                // mask holds one flag per pixel, row by row: in an image 10 wide, pixel (3, 2) has
                // index 23. Pixels whose flag is false or absent become fully transparent and
                // leave the page as it was.
                row[x] = (i < mask.size() && mask[i]) ? image.row(y)[x] : 0u;
            }
        }
        // Only the top left corner of dest is used; the image is drawn at its own size.
        painter_.drawImage(QPoint(dest.left, dest.top), out);
    }

private:
    QtFontEngine& fonts_;
    QPagedPaintDevice& device_;
    QPainter painter_;
    bool open_ = false;
    bool pageEnded_ = false;
};

// Gives null for a context with an image backend, which makes the page functions below return 0
// for it.
QtPrinterBackend* printerOf(CDC& dc) { return dynamic_cast<QtPrinterBackend*>(dc.backend()); }

}  // namespace

// Wraps the bitmap's pixels without copying them, so the bitmap must outlive the image and drawing
// on the image changes the bitmap. Format_RGB32 matches the 0xFFRRGGBB layout, and rows follow
// each other without padding. Writing to a second copy of the QImage would detach it, and the
// drawing would miss the bitmap.
QImage imageOf(GdiBitmap& bitmap) {
    return QImage(reinterpret_cast<uchar*>(bitmap.data()), bitmap.width(), bitmap.height(),
                  static_cast<qsizetype>(bitmap.width()) * 4, QImage::Format_RGB32);
}

std::unique_ptr<CDC> makeImageDC(QtFontEngine& fonts, HBITMAP target, int dpiX, int dpiY) {
    if (!target || target->monochrome()) return nullptr;
    // Read before the call below, where target is moved from and the order of evaluating arguments
    // is not fixed.
    const int w = target->width();
    const int h = target->height();
    return std::make_unique<CDC>(
        std::make_unique<QtImageBackend>(fonts, QtImageBackend::Kind::Display, std::move(target), dpiX, dpiY, w, h));
}

// With no bitmap the drawing calls return at once, and selectBitmap refuses to add one to a
// Display backend. Such a context serves to answer deviceCaps and to supply fonts and compatible
// memory contexts.
std::unique_ptr<CDC> makeScreenDC(QtFontEngine& fonts, int width, int height, int dpiX, int dpiY) {
    return std::make_unique<CDC>(
        std::make_unique<QtImageBackend>(fonts, QtImageBackend::Kind::Display, nullptr, dpiX, dpiY, width, height));
}

std::unique_ptr<CDC> makePrinterDC(QtFontEngine& fonts, QPagedPaintDevice& device) {
    auto backend = std::make_unique<QtPrinterBackend>(fonts, device);
    if (!backend->open()) return nullptr;
    return std::make_unique<CDC>(std::move(backend));
}

int StartPage(CDC& dc) {
    QtPrinterBackend* p = printerOf(dc);
    return p && p->newPage() ? 1 : 0;
}

int EndPage(CDC& dc) {
    QtPrinterBackend* p = printerOf(dc);
    return p && p->endPage() ? 1 : 0;
}

// Finishes the document, after which StartPage, EndPage and a second EndDoc all return 0.
int EndDoc(CDC& dc) {
    QtPrinterBackend* p = printerOf(dc);
    return p && p->end() ? 1 : 0;
}

}  // namespace platform::gdi
