#include "engine/editing/outline_guides.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <optional>

#include "engine/editing/kv_doc.h"
#include "engine/harmony/custom_symbol.h"
#include "engine/model/engine_context.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_system.h"
#include "engine/model/text_helpers_dc.h"
#include "platform/core/rounding.h"
#include "platform/gdi/dc.h"

namespace {

constexpr int kMinPen = 5;               // no guide pen is thinner than 5 device pixels
constexpr int kSlurScale = 4;            // the free slur's guide is drawn at four times the scale
constexpr int kSlurMiddleHalfWidth = 25; // the middle handle's band reaches 25 units either side
constexpr int kSlurMiddleMinHeight = 4;
constexpr int kMarginEighths = 3;        // tenths of a millimetre to logical units: 3 / 8
constexpr int kMaxArcSegments = 65536;

struct Pt {
    double x = 0;
    double y = 0;
};

// Distance from the origin to the segment a-b.
double segmentDistance(Pt a, Pt b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? -(a.x * dx + a.y * dy) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(a.x + t * dx, a.y + t * dy);
}

double polylineDistance(std::initializer_list<Pt> points) {
    double best = INFINITY;
    const Pt* previous = nullptr;
    for (const Pt& p : points) {
        best = std::min(best, previous ? segmentDistance(*previous, p) : std::hypot(p.x, p.y));
        previous = &p;
    }
    return best;
}

// Distance from the origin to the quarter of the axis-parallel ellipse of centre c and radii rx, ry that
// runs from its point on the horizontal axis (on the side sx) to its point on the vertical axis (side sy).
// The arc is followed in segments shorter than a unit.
double quarterArcDistance(Pt c, double rx, double ry, double sx, double sy) {
    const int segments = std::clamp(static_cast<int>(std::ceil(rx + ry)) + 8, 8, kMaxArcSegments);
    double best = INFINITY;
    Pt previous{c.x + sx * rx, c.y};
    for (int i = 1; i <= segments; ++i) {
        const double t = (std::numbers::pi / 2) * i / segments;
        const Pt p{c.x + sx * rx * std::cos(t), c.y + sy * ry * std::sin(t)};
        best = std::min(best, segmentDistance(previous, p));
        previous = p;
    }
    return best;
}

bool within(double distance, double penWidth) { return 2 * distance <= penWidth; }

double sign(double v) { return v < 0 ? -1.0 : 1.0; }

// The first and second drawn points of a graphic symbol relative to q.
struct DrawnPoints {
    Pt p1;
    Pt p2;
};

DrawnPoints drawnPoints(const CKvMsg& m, POINT q) {
    const auto word = [](std::uint16_t w) { return static_cast<double>(static_cast<std::int16_t>(w)); };
    return {{word(m.m_wLayoutD) - q.x, word(m.m_wLayoutA) - q.y}, {word(m.m_wLayoutC) - q.x, word(m.m_wLayoutB) - q.y}};
}

// The box of the shapes 38 to 40: nullopt when it is thinner than twice the thickness or q lies outside.
std::optional<CRect> shapeBox(const CKvMsg& m, POINT q) {
    const auto word = [](std::uint16_t w) { return static_cast<std::int16_t>(w); };
    CRect box(word(m.m_wLayoutD), word(m.m_wLayoutA), word(m.m_wLayoutC), word(m.m_wLayoutB));
    box.NormalizeRect();
    const std::int64_t twice = 2 * std::int64_t{m.m_nStem};
    if (box.Width() < twice || box.Height() < twice || !box.PtInRect(q)) return std::nullopt;
    return box;
}

double ellipseDistance(const CRect& box, POINT q) {
    const double rx = box.Width() / 2.0;
    const double ry = box.Height() / 2.0;
    const double cx = box.left + rx - q.x;
    const double cy = box.top + ry - q.y;
    // The ellipse is symmetric: the origin's nearest point lies in its own quadrant.
    return quarterArcDistance(Pt{-std::abs(cx), -std::abs(cy)}, rx, ry, 1, 1);
}

double roundRectDistance(const CRect& box, POINT q) {
    const double l = box.left - q.x;
    const double t = box.top - q.y;
    const double r = box.right - q.x;
    const double b = box.bottom - q.y;
    const double radius = std::min(box.Width(), box.Height()) / 4 / 2.0;
    double best = std::min(
        {segmentDistance({l + radius, t}, {r - radius, t}), segmentDistance({r, t + radius}, {r, b - radius}),
         segmentDistance({l + radius, b}, {r - radius, b}), segmentDistance({l, t + radius}, {l, b - radius})});
    best = std::min(best, quarterArcDistance({l + radius, t + radius}, radius, radius, -1, -1));
    best = std::min(best, quarterArcDistance({r - radius, t + radius}, radius, radius, 1, -1));
    best = std::min(best, quarterArcDistance({l + radius, b - radius}, radius, radius, -1, 1));
    best = std::min(best, quarterArcDistance({r - radius, b - radius}, radius, radius, 1, 1));
    return best;
}

// The free slur: two quarter ellipses through its middle point, redrawn while the middle rises by one
// scaled unit at a time, at four times the scale around the pointer.
quorbel::GuideResult freeSlurGuide(const CKvMsg& m, POINT q, int dpiX, int dpiY) {
    const auto word = [](std::uint16_t w) { return static_cast<std::int16_t>(w); };
    const POINT s{word(m.m_wLayoutD), word(m.m_wLayoutA)};
    const POINT e{s.x + m.m_nX2, s.y + m.m_nY2};
    const POINT mid{s.x + static_cast<std::int16_t>(m.m_wValue),
                    s.y + static_cast<std::int16_t>(m.m_dwLinkID & 0xFFFF)};
    CRect first(s.x, s.y, mid.x, mid.y);
    CRect second(mid.x, mid.y, e.x, e.y);
    first.NormalizeRect();
    second.NormalizeRect();
    if (!first.PtInRect(q) && !second.PtInRect(q)) return {};
    const int thickness = m.m_wType;
    const int pen = MulDiv(std::max(kMinPen, thickness), dpiY, kPointsPerInch);
    const int width = kSlurScale * pen / 2;
    const auto scaled = [&](POINT p) { return Pt{double(kSlurScale) * (p.x - q.x), double(kSlurScale) * (p.y - q.y)}; };
    const Pt ss = scaled(s);
    const Pt se = scaled(e);
    const Pt sm = scaled(mid);
    double middleY = sm.y + (thickness != 0 ? width : 0);
    bool painted = false;
    const auto half = [&](Pt from, Pt centre, double toY, bool fromOnAxis) {
        // fromOnAxis: `from` lies on the horizontal axis of the centre, the middle on its vertical axis.
        const Pt middle{sm.x, toY};
        const double rx = std::abs(from.x - centre.x);
        const double ry = std::abs(middle.y - centre.y);
        if (rx == 0 || ry == 0) return segmentDistance(fromOnAxis ? from : middle, fromOnAxis ? middle : from);
        return quarterArcDistance(centre, rx, ry, sign(from.x - centre.x), sign(middle.y - centre.y));
    };
    for (int i = 0; i < width && !painted; ++i) {
        middleY -= 1;
        const double d1 = half(ss, Pt{sm.x, ss.y}, middleY, true);
        const double d2 = half(se, Pt{sm.x, se.y}, middleY, false);
        painted = within(std::min(d1, d2), width);
    }
    const int bandHeight = std::max(kSlurMiddleMinHeight, MulDiv(thickness, dpiX, kPointsPerInch));
    const bool atMiddle = q.x >= mid.x - kSlurMiddleHalfWidth && q.x < mid.x + kSlurMiddleHalfWidth && q.y >= mid.y &&
                          q.y < mid.y + bandHeight;
    return {atMiddle ? 2 : 3, painted};
}

quorbel::GuideResult customSymbolGuide(const CKvMsg& m, POINT q) {
    const auto head = m.head();
    if (head.empty()) return {};
    // A damaged record still shows the objects read whole before the damage.
    CCustomSymbol drawing;
    CCustomSymbol::ReadObjects(head, CustomTextForm::Utf16, drawing);
    const CKvDoc* doc = m.m_pPage ? m.m_pPage->m_pDoc : nullptr;
    const int left = doc ? doc->m_CtrlTool.margins_[0] : 0;
    const int top = doc ? doc->m_CtrlTool.margins_[1] : 0;
    const POINT offset{kMarginEighths * left / 8 + m.m_nX - q.x, kMarginEighths * top / 8 + m.m_nY - q.y};
    quorbel::GuideResult result;
    for (auto& object : drawing.objects_) {
        object->OffsetStroke(offset);
        const std::optional<bool> drawn = quorbel::customObjectOnProbe(*object);
        if (!drawn) continue;
        result.index = 0;
        result.painted = result.painted || *drawn;
    }
    return result;
}

}  // namespace

namespace quorbel {

bool hasOutlineGuide(std::uint8_t kind) {
    switch (kind) {
    case MsgKind::Hairpin:
    case MsgKind::Line:
    case MsgKind::Ellipse:
    case MsgKind::Rectangle:
    case MsgKind::RoundRect:
    case MsgKind::ShapeN:
    case MsgKind::ShapeInvertedM:
    case MsgKind::FreeSlur:
    case MsgKind::CurvedLine:
    case MsgKind::FourPointShape:
    case MsgKind::CustomSymbol:
        return true;
    default:
        return false;
    }
}

// The probe is one monochrome pixel in a memory context compatible with the screen, white before the object
// is drawn; without a screen device nothing is drawn.
std::optional<bool> customObjectOnProbe(const CCustomSymbolObject& object) {
    const auto& makeScreen = engineContext().makeScreenDC;
    if (!makeScreen) return std::nullopt;
    const std::unique_ptr<CDC> screen = makeScreen();
    CDC probe;
    if (!screen || !probe.CreateCompatibleDC(screen.get())) return std::nullopt;
    CBitmap pixel;
    if (!pixel.CreateBitmap(1, 1, 1, 1, nullptr)) return std::nullopt;
    probe.SelectObject(&pixel);
    probe.SetPixel(0, 0, RGB(255, 255, 255));
    CCustomSymbolObject copy(object);
    try {
        if (!copy.DrawStroke(&probe, 0, 0, 0)) return std::nullopt;
    } catch (const InvalidArgument&) {
        return std::nullopt;  // too few points: this object draws nothing
    }
    return (probe.GetPixel(0, 0) & 0x00FFFFFF) == 0;
}

int thicknessPenWidth(int points, int dpi) { return std::max(kMinPen, MulDiv(points, dpi, kPointsPerInch)); }

int thinPenWidth(int dpi) { return std::max(kMinPen, MulDiv(1, dpi, 2 * kPointsPerInch)); }

GuideResult outlineGuide(CKvMsg& msg, POINT q, int dpiX, int dpiY) {
    const DrawnPoints d = drawnPoints(msg, q);
    const double thick = thicknessPenWidth(msg.m_nStem, dpiY);
    const double thin = thinPenWidth(dpiY);
    const double h = msg.m_wValue;
    switch (msg.m_nKind) {
    case MsgKind::Hairpin: {
        const Pt tip{d.p1.x, double(msg.m_nX2) - q.y};
        return {3, within(polylineDistance({{d.p2.x, d.p1.y}, tip, d.p2}), thin)};
    }
    case MsgKind::Line:
        return {2, within(polylineDistance({d.p1, d.p2}), thick)};
    case MsgKind::Ellipse:
    case MsgKind::Rectangle:
    case MsgKind::RoundRect: {
        const std::optional<CRect> box = shapeBox(msg, q);
        if (!box) return {};
        double distance = 0;
        if (msg.m_nKind == MsgKind::Ellipse) distance = ellipseDistance(*box, q);
        else if (msg.m_nKind == MsgKind::RoundRect) distance = roundRectDistance(*box, q);
        else {
            const double l = box->left - q.x, t = box->top - q.y, r = box->right - q.x, b = box->bottom - q.y;
            distance = polylineDistance({{l, t}, {r, t}, {r, b}, {l, b}, {l, t}});
        }
        return {4, within(distance, thick)};
    }
    case MsgKind::ShapeN:
        return {2, within(polylineDistance({{d.p1.x, d.p1.y - h}, d.p1, d.p2, {d.p2.x, d.p2.y + h}}), thin)};
    case MsgKind::ShapeInvertedM: {
        const double a = static_cast<std::int16_t>(msg.m_wLayoutD);
        const double b = static_cast<std::int16_t>(msg.m_wLayoutB);
        const double left = std::min(a, b) - q.x;
        const double right = std::max(a, b) - q.x;
        const double c = static_cast<std::int16_t>(msg.m_wLayoutC) - q.x;
        const double base = static_cast<std::int16_t>(msg.m_wLayoutA) - q.y;
        if (right - left < 2 || h == 0) return {};
        return {0, within(polylineDistance({{left, base - h}, {left, base}, {c - h, base}, {c, base - h}, {c + h, base},
                                            {right, base}, {right, base - h}}),
                          thin)};
    }
    case MsgKind::FreeSlur:
        return freeSlurGuide(msg, q, dpiX, dpiY);
    case MsgKind::CurvedLine:
        return {0, within(polylineDistance({d.p1, {d.p2.x, d.p1.y}, d.p2}), thick)};
    case MsgKind::CustomSymbol:
        return customSymbolGuide(msg, q);
    case MsgKind::FourPointShape:
    default:
        return {};
    }
}

}  // namespace quorbel
