/*
 * Turns drawing calls into records in a shared log. Shapes, text runs and block transfers each
 * fill a record with the device number, have describe() build its readable line from those fields
 * and then append it. Memory devices share the log and the device counter of the device they were
 * made from, so records stay in call order and numbers stay distinct. Only memory devices hold a
 * bitmap, and of the calls recorded here only solid rectangle fills change its pixels. The font
 * engine answers from plain arithmetic on the LOGFONT, without looking at any glyph.
 */
#include "platform/gdi/recording_device.h"

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "platform/core/codepage.h"

namespace platform::gdi {
namespace {

constexpr int kDefaultFontHeight = 16;  // device pixels of a LOGFONT with height 0

std::string point(POINT p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
std::string rect(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}
std::string color(COLORREF c) {
    // Exactly enough for the number sign, six hex digits and the terminator. RGB(20, 60, 200)
    // prints as #143CC8, red first.
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return buf;
}

std::string penText(const DevicePen& p) {
    static constexpr const char* kStyles[] = {"solid",      "dash", "dot",         "dashdot",
                                              "dashdotdot", "null", "insideframe", "user"};
    std::string s = "pen ";
    // The table is indexed by the PS_ value itself, so its order must follow those constants;
    // values outside it print a question mark.
    s += (p.style >= 0 && p.style <= PS_USERSTYLE) ? kStyles[p.style] : "?";
    if (p.style == PS_USERSTYLE) {
        // Dashes 4 and 2 on a cosmetic black pen of width 1 give "pen user 4,2 1 cosmetic
        // #000000".
        for (std::size_t i = 0; i < p.dashes.size(); ++i) s += (i == 0 ? " " : ",") + std::to_string(p.dashes[i]);
    }
    // A null pen draws nothing, so its width, cap and colour are left out of the line.
    if (p.style == PS_NULL) return s;
    s += " " + std::to_string(p.width);
    if (p.cosmetic) {
        s += " cosmetic";
    } else {
        // Square and flat are tested by value; every other cap value prints as round.
        s += p.endCap == PS_ENDCAP_SQUARE ? " square" : p.endCap == PS_ENDCAP_FLAT ? " flat" : " round";
    }
    return s + " " + color(p.color);
}

std::string brushText(const DeviceBrush& b) { return b.hollow ? "brush hollow" : "brush " + color(b.color); }

// Visitor for the Shape variant. std::visit needs a call operator that accepts each alternative,
// so a new shape does not compile until it is handled here. It only refers to the paint, which
// must live through the visit.
struct ShapeText {
    const Paint& paint;
    std::string operator()(const PolylineShape& s) const {
        std::string out = "polyline";
        for (POINT p : s.points) out += " " + point(p);
        return out + " | " + penText(paint.pen);
    }
    std::string operator()(const PolygonShape& s) const {
        std::string out = "polygon";
        for (POINT p : s.points) out += " " + point(p);
        // Only WINDING is marked; a line without the word means any other fill mode, normally
        // ALTERNATE.
        return out + " | " + penText(paint.pen) + " | " + brushText(paint.brush) +
               (paint.fillMode == WINDING ? " winding" : "");
    }
    std::string operator()(const RectShape& s) const {
        return "rect " + rect(s.rect) + " | " + penText(paint.pen) + " | " + brushText(paint.brush);
    }
    std::string operator()(const RoundRectShape& s) const {
        return "roundrect " + rect(s.rect) + " corner " + std::to_string(s.cornerWidth) + "," +
               std::to_string(s.cornerHeight) + " | " + penText(paint.pen) + " | " + brushText(paint.brush);
    }
    std::string operator()(const EllipseShape& s) const {
        return "ellipse " + rect(s.rect) + " | " + penText(paint.pen) + " | " + brushText(paint.brush);
    }
    std::string operator()(const ArcShape& s) const {
        return "arc " + rect(s.rect) + " from " + point(s.start) + " to " + point(s.end) + " | " + penText(paint.pen);
    }
    std::string operator()(const FillRectShape& s) const { return "fillrect " + rect(s.rect) + " | " + brushText(paint.brush); }
    std::string operator()(const PathShape& s) const {
        std::string out = "path";
        // Figures are written like SVG path data: a closed triangle reads "path M 0,0 L 10,0 L
        // 0,10 Z", and a Bezier segment lists both control points before its end.
        for (const PathFigure& f : s.figures) {
            out += " M " + point(f.start);
            for (const PathSegment& seg : f.segments) {
                out += seg.bezier ? " C " + point(seg.c1) + " " + point(seg.c2) + " " + point(seg.to)
                                  : " L " + point(seg.to);
            }
            if (f.closed) out += " Z";
        }
        // Fill and stroke are independent, so a path can show both, one or neither.
        if (s.fill) out += " | fill " + brushText(paint.brush) + (paint.fillMode == WINDING ? " winding" : "");
        if (s.stroke) out += " | stroke " + penText(paint.pen);
        return out;
    }
};

}  // namespace

FixedFontEngine::FixedFontEngine(std::vector<std::string> families) : families_(std::move(families)) {}

FontMetrics FixedFontEngine::metrics(const DeviceFont& font) {
    // Heights beyond a quarter of the int range (a damaged record's font) are capped so that no sum overflows.
    constexpr std::int64_t kMaxHeight = std::numeric_limits<int>::max() / 4;
    // Widened to 64 bits before taking the absolute value, since the most negative 32-bit height
    // has no positive counterpart in int.
    const int e = font.logFont.lfHeight == 0
                      ? kDefaultFontHeight
                      : static_cast<int>(std::min<std::int64_t>(std::llabs(std::int64_t{font.logFont.lfHeight}), kMaxHeight));
    FontMetrics m;
    // Height -16 gives ascent 64 / 5 = 12, descent 4 and advance 17 / 2 = 8. Taking the descent as
    // the remainder keeps ascent + descent equal to the height whatever the rounding.
    m.ascent = e * 4 / 5;
    m.descent = e - m.ascent;
    m.height = e;
    m.aveCharWidth = font.logFont.lfWidth != 0
                         ? static_cast<int>(std::min<std::int64_t>(std::llabs(std::int64_t{font.logFont.lfWidth}), kMaxHeight))
                         : (e + 1) / 2;
    m.maxCharWidth = m.aveCharWidth;
    m.weight = font.logFont.lfWeight == 0 ? FW_NORMAL : font.logFont.lfWeight;
    return m;
}

SIZE FixedFontEngine::extent(const DeviceFont& font, std::u16string_view text) {
    const FontMetrics m = metrics(font);
    // Counts UTF-16 units, so a surrogate pair is two advances wide. The product is formed in 64
    // bits and then capped to fit SIZE.
    const std::int64_t width = static_cast<std::int64_t>(text.size()) * m.aveCharWidth;
    return SIZE{static_cast<std::int32_t>(std::min<std::int64_t>(width, std::numeric_limits<std::int32_t>::max())),
                m.height};
}

namespace {
std::string familyOfFile(const std::string& path) {
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
    // string. "fonts/My.Font.ttf" becomes "My.Font"; ".ttf" becomes empty, which addFontResource()
    // refuses.
    std::string name = path.substr(path.find_last_of("/\\") + 1);
    const auto dot = name.find_last_of('.');
    if (dot != std::string::npos) name.resize(dot);
    return name;
}
}  // namespace

int FixedFontEngine::addFontResource(const std::string& path) {
    const std::string family = familyOfFile(path);
    if (family.empty()) return 0;
    // Duplicates are kept, and removeFontResource() erases one entry at a time, so a file added
    // twice must be removed twice.
    families_.push_back(family);
    return 1;
}

bool FixedFontEngine::removeFontResource(const std::string& path) {
    const auto it = std::find(families_.begin(), families_.end(), familyOfFile(path));
    if (it == families_.end()) return false;
    families_.erase(it);
    return true;
}

RecordingBackend::RecordingBackend(FontEngine& fonts, RecordingCaps caps, std::shared_ptr<CallLog> log)
    : fonts_(fonts), caps_(caps), log_(std::move(log)), nextDevice_(std::make_shared<int>(1)) {}

int RecordingBackend::deviceCaps(int index) const {
    switch (index) {
    case TECHNOLOGY: return caps_.technology;
    // With a bitmap selected, size and colour depth come from it; resolution and the physical page
    // values still come from the caps.
    case HORZRES: return bitmap_ ? bitmap_->width() : caps_.width;
    case VERTRES: return bitmap_ ? bitmap_->height() : caps_.height;
    case BITSPIXEL: return bitmap_ ? bitmap_->bitsPixel() : 32;
    case PLANES: return 1;
    case LOGPIXELSX: return caps_.dpiX;
    case LOGPIXELSY: return caps_.dpiY;
    case PHYSICALWIDTH: return caps_.physicalWidth;
    case PHYSICALHEIGHT: return caps_.physicalHeight;
    case PHYSICALOFFSETX: return caps_.physicalOffsetX;
    case PHYSICALOFFSETY: return caps_.physicalOffsetY;
    default: return 0;
    }
}

std::unique_ptr<DeviceBackend> RecordingBackend::createCompatible() {
    auto made = std::make_unique<RecordingBackend>(fonts_, caps_, log_);
    // Replaces the counter the constructor made, and must come before the number is taken. The
    // count then runs on through nested devices: the root is 0, its memory device 1, and one made
    // from that 2.
    made->nextDevice_ = nextDevice_;
    made->device_ = (*nextDevice_)++;
    // As in GDI, a new memory DC starts with a 1 x 1 monochrome bitmap. It also marks the device
    // as a memory device, since selectBitmap() refuses when none is held.
    made->bitmap_ = CreateBitmap(1, 1, 1, 1, nullptr);
    return made;
}

HBITMAP RecordingBackend::selectBitmap(const HBITMAP& bitmap) {
    // Refusing null here means that a memory device never loses its bitmap.
    if (!bitmap_ || !bitmap) return nullptr;
    HBITMAP previous = bitmap_;
    bitmap_ = bitmap;
    return previous;
}

void RecordingBackend::draw(const Shape& shape, const Paint& paint) {
    RecordedCall call;
    call.kind = RecordedCall::Kind::Shape;
    call.device = device_;
    call.shape = shape;
    call.paint = paint;
    // Built after the fields it reads are set, and before the record is moved into the log.
    call.line = describe(call);
    log_->push_back(std::move(call));
    // Axis-aligned fills are exact, so a memory DC keeps them in its pixels.
    if (const auto* fill = std::get_if<FillRectShape>(&shape); fill && bitmap_ && !paint.brush.hollow) {
        // The rectangle is cut to the bitmap, with right and bottom exclusive; an inverted one
        // leaves the loops empty. The record above keeps the uncut coordinates.
        for (int y = std::max(fill->rect.top, 0); y < std::min(fill->rect.bottom, bitmap_->height()); ++y)
            for (int x = std::max(fill->rect.left, 0); x < std::min(fill->rect.right, bitmap_->width()); ++x)
                bitmap_->setPixel(x, y, paint.brush.color);
    }
}

void RecordingBackend::drawText(const TextRun& run) {
    RecordedCall call;
    call.kind = RecordedCall::Kind::Text;
    call.device = device_;
    call.text = run;
    call.line = describe(call);
    log_->push_back(std::move(call));
}

void RecordingBackend::putImage(const RECT& dest, const GdiBitmap& image, const std::vector<bool>& mask) {
    // The transfer was recorded by noteBlt.
    (void)dest;
    (void)image;
    (void)mask;
}

void RecordingBackend::noteBlt(const RECT& dest, const RECT& src, DWORD rop, bool stretched) {
    RecordedCall call;
    call.kind = RecordedCall::Kind::Blt;
    call.device = device_;
    call.dest = dest;
    call.src = src;
    call.rop = rop;
    call.stretched = stretched;
    call.line = describe(call);
    log_->push_back(std::move(call));
}

std::unique_ptr<CDC> makeRecordingDC(FontEngine& fonts, std::shared_ptr<CallLog> log, RecordingCaps caps) {
    return std::make_unique<CDC>(std::make_unique<RecordingBackend>(fonts, caps, std::move(log)));
}

std::string describe(const RecordedCall& call) {
    switch (call.kind) {
    case RecordedCall::Kind::Shape: {
        std::string s = std::visit(ShapeText{call.paint}, call.shape);
        // A filled rectangle carries no mix mode in its line: "fillrect 0,0,10,10 | brush
        // #FFFFFF".
        if (!std::holds_alternative<FillRectShape>(call.shape)) s += " | rop " + std::to_string(call.paint.rop2);
        return s;
    }
    case RecordedCall::Kind::Text: {
        const TextRun& t = call.text;
        const LOGFONTA& lf = t.font.logFont;
        // The text is UTF-16 and the face name is in a code page; both are converted so that the
        // whole line is UTF-8.
        return "text \"" + platform::utf16ToUtf8(t.text) + "\" at " + point(t.origin) + " | font \"" +
               platform::codePageToUtf8(lf.faceName()) + "\" " + std::to_string(lf.lfHeight) + " w" +
               std::to_string(lf.lfWidth) + " esc" + std::to_string(t.escapement) + " wt" +
               std::to_string(lf.lfWeight) + " | color " + color(t.color) + " | " +
               (t.bkMode == OPAQUE ? "opaque " + color(t.bkColor) : std::string("transparent")) + " | extent " +
               std::to_string(t.extent.cx) + "," + std::to_string(t.extent.cy);
    }
    case RecordedCall::Kind::Blt: {
        // Eight hex digits and the terminator; SRCCOPY prints as 00CC0020.
        char rop[9];
        std::snprintf(rop, sizeof rop, "%08X", static_cast<unsigned>(call.rop));
        return "blt " + rect(call.dest) + " from " + rect(call.src) + " rop " + rop + (call.stretched ? " stretch" : "");
    }
    }
    return {};
}

// Copies the lines stored at recording time, so a record's fields changed later do not show here.
std::vector<std::string> lines(const CallLog& log) {
    std::vector<std::string> out;
    out.reserve(log.size());
    for (const RecordedCall& c : log) out.push_back(c.line);
    return out;
}

}  // namespace platform::gdi
