/*
 * Keeps a drawing as a list of stroke, text and bitmap objects and converts it to and from a byte
 * record. An object's kind_ decides which of its points, texts or bitmaps make up its shape, and
 * FinishStroke derives the bounding rectangle from them; reading, moving and resizing end with
 * that call. Writing groups the objects by kind, so a drawing read back has its strokes first,
 * then its texts, then its bitmaps. Counts in a record are checked against the bytes left before
 * storage is sized by them.
 */
#include "engine/harmony/custom_symbol.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "engine/model/engine_error.h"
#include "engine/model/picture_bitmap.h"
#include "platform/core/byte_stream.h"
#include "platform/core/codepage.h"
#include "platform/core/rounding.h"

namespace {

constexpr std::uint32_t kRecordMarker = 8;
constexpr std::uint8_t kRecordTag[4] = {0x30, 0x53, 0x32, 0x00};  // "0S2" and a zero byte
// Two 16-bit words, 4 skipped bytes, a double, seven 16-bit words, 2 skipped bytes, a 32-bit value
// and 4 skipped bytes: 4 + 4 + 8 + 14 + 2 + 4 + 4 = 40. The header reader and writer must both
// keep to this sum.
constexpr std::size_t kStrokeHeaderBytes = 40;
constexpr std::size_t kPointBytes = 16;
constexpr std::size_t kTextEntryBytes = 4;
// Size of a text item without its characters: six doubles (48), the font record (60) and the
// character count (4).
constexpr std::size_t kTextItemFixedBytes = 112;
// Size of a bitmap without its image: position and display size (16), file header (14), info
// header (40) and image length (4).
constexpr std::size_t kBitmapFixedBytes = 74;
// Room the writer reserves besides the parts: header (20), the point count and the two text counts.
constexpr std::uint64_t kReservedFixedBytes = 32;
// Room per bitmap: its record and four bytes (which cover the bitmap count); without bitmaps the count
// alone.
constexpr std::uint64_t kReservedBitmapExtra = 4;

// Callers compute in 64 bits and clamp here, so coordinates near the 32-bit limits stick at the
// limit instead of overflowing.
std::int32_t saturate(std::int64_t v) { return platform::clampTo<std::int32_t>(v); }

// The conversion of a damaged record's value would be undefined: such values are 0.
std::int32_t truncToInt(double v) {
    // Infinities and not-a-number values have no integer form and become 0.
    if (!std::isfinite(v)) return 0;
    // Cutting the fraction before the range test accepts 2147483647.5 as 2147483647, while
    // 2147483648.0 is out of range and gives 0. Negative values move towards zero: -2.7 becomes
    // -2.
    const double t = std::trunc(v);
    if (t > static_cast<double>(std::numeric_limits<std::int32_t>::max()) ||
        t < static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return 0;
    return static_cast<std::int32_t>(t);
}

// position_ holds y at index 0 and x at index 1; these two helpers keep that order out of the
// arithmetic.
std::int32_t bitmapX(const CKvBitmapObject& b) { return b.position_[1]; }
std::int32_t bitmapY(const CKvBitmapObject& b) { return b.position_[0]; }

std::unique_ptr<CKvBitmapObject> copyBitmap(const CKvBitmapObject& src) {
    auto copy = std::make_unique<CKvBitmapObject>();
    *copy = src;
    return copy;
}

constexpr std::uint32_t kBiRgb = 0;  // uncompressed pixels

// Size of the packed image a bitmap writes: header size + 4 x colours used + image size. An uncompressed
// picture may give an image size of 0: its pixel rows (padded to 32 bits) are counted instead, so that
// they are not lost.
std::uint64_t packedImageBytes(const CKvBitmapObject& b) {
    const BitmapInfoHeader& h = b.infoHeader_;
    std::uint64_t image = h.biSizeImage;
    if (image == 0 && h.biCompression == kBiRgb) {
        const std::uint64_t width = static_cast<std::uint32_t>(std::max(h.biWidth, 0));
        const std::int64_t height = h.biHeight;
        image = (width * h.biBitCount + 31) / 32 * 4 * static_cast<std::uint64_t>(height < 0 ? -height : height);
    }
    return std::uint64_t{h.biSize} + 4 * std::uint64_t{h.biClrUsed} + image;
}

// One stroke header as stored: the 16-bit fields are the low halves of the object's fields.
struct StrokeHeader {
    // Index just past the stroke's last point in the point list shared by the strokes; the start
    // is the previous stroke's end.
    std::uint16_t end = 0;
    std::int16_t kind = 0;
    double penWidth = 0;
    std::int16_t lineStyle = 0, closed = 0, endStyle = 0, fill = 0, bracketStyle = 0, arrowHead = 0, arrowEnd = 0;
    std::uint32_t value = 0;
};

// Does no check of its own: ReadObjects has already made sure that 40 bytes per header are left.
StrokeHeader readStrokeHeader(platform::ByteReader& in) {
    StrokeHeader h;
    h.end = in.u16();
    h.kind = in.i16();
    in.skip(4);
    h.penWidth = in.f64();
    h.lineStyle = in.i16();
    h.closed = in.i16();
    h.endStyle = in.i16();
    h.fill = in.i16();
    h.bracketStyle = in.i16();
    h.arrowHead = in.i16();
    h.arrowEnd = in.i16();
    in.skip(2);
    h.value = in.u32();
    in.skip(4);
    return h;
}

void writeStrokeHeader(platform::ByteWriter& out, std::size_t end, const CCustomSymbolObject& o) {
    out.u16(platform::wrapU16(static_cast<std::int64_t>(end)));
    out.u16(platform::wrapU16(o.kind_));
    out.zeros(4);
    out.f64(o.penWidth_);
    // The order must match the reads in readStrokeHeader, where the same seven words are taken one
    // by one.
    for (std::int32_t v : {o.lineStyle_, o.closed_, o.endStyle_, o.fill_, o.bracketStyle_, o.arrowHead_, o.arrowEnd_})
        out.u16(platform::wrapU16(v));
    out.zeros(2);
    out.u32(o.value_);
    out.zeros(4);
}

// Reads one item, or gives nullopt when the data ends early. The count means UTF-16 units in one
// form and code-page bytes in the other; in memory the text is UTF-16 in both cases.
std::optional<CCustomSymbolTextObject> readTextItem(platform::ByteReader& in, CustomTextForm form) {
    CCustomSymbolTextObject item;
    item.x_ = in.f64();
    item.y_ = in.f64();
    const std::optional<LOGFONTA> font = platform::readLogFont(in);
    if (!font) return std::nullopt;
    item.font_ = *font;
    item.width_ = in.f64();
    item.height_ = in.f64();
    item.boxOffsetX_ = in.f64();
    item.boxOffsetY_ = in.f64();
    const std::uint32_t n = in.u32();
    if (in.failed()) return std::nullopt;
    if (form == CustomTextForm::Utf16) {
        // Dividing the remaining bytes avoids the overflow that doubling a large n could cause,
        // and the test comes before the text is resized.
        if (n > in.remaining() / 2) return std::nullopt;
        item.text_.resize(n);
        for (char16_t& ch : item.text_) ch = static_cast<char16_t>(in.u16());
    } else {
        if (n > in.remaining()) return std::nullopt;
        std::string bytes(n, '\0');
        if (!in.bytes(bytes.data(), n)) return std::nullopt;
        item.text_ = platform::codePageToUtf16(bytes);
    }
    if (in.failed()) return std::nullopt;
    return item;
}

void writeTextItem(platform::ByteWriter& out, const CCustomSymbolTextObject& t) {
    out.f64(t.x_);
    out.f64(t.y_);
    platform::writeLogFont(out, t.font_);
    out.f64(t.width_);
    out.f64(t.height_);
    out.f64(t.boxOffsetX_);
    out.f64(t.boxOffsetY_);
    // The count is in UTF-16 units and the text goes out in that form, so an item read from
    // code-page bytes is written as UTF-16 and must be read with CustomTextForm::Utf16.
    out.u32(static_cast<std::uint32_t>(t.text_.size()));
    for (char16_t ch : t.text_) out.u16(static_cast<std::uint16_t>(ch));
}

std::unique_ptr<CKvBitmapObject> readBitmap(platform::ByteReader& in) {
    auto b = std::make_unique<CKvBitmapObject>();
    // The record has x before y, the reverse of position_. The headers are read field by field
    // because the record has no padding between them.
    b->position_[1] = in.i32();
    b->position_[0] = in.i32();
    b->displayWidth_ = in.i32();
    b->displayHeight_ = in.i32();
    b->fileHeader_.bfType = in.u16();
    b->fileHeader_.bfSize = in.u32();
    b->fileHeader_.bfReserved1 = in.u16();
    b->fileHeader_.bfReserved2 = in.u16();
    b->fileHeader_.bfOffBits = in.u32();
    b->infoHeader_ = readBitmapInfoHeader(in);
    const std::uint32_t s = in.u32();
    // The length is checked before the view is taken. An image that setPackedImage refuses makes
    // the bitmap, and with it the whole record, fail.
    if (in.failed() || s > in.remaining()) return nullptr;
    const std::span<const std::uint8_t> image = in.view(s);
    if (in.failed() || !b->setPackedImage(image)) return nullptr;
    return b;
}

void writeBitmap(platform::ByteWriter& out, const CKvBitmapObject& b) {
    out.i32(bitmapX(b));
    out.i32(bitmapY(b));
    out.i32(b.displayWidth_);
    out.i32(b.displayHeight_);
    out.u16(b.fileHeader_.bfType);
    out.u32(b.fileHeader_.bfSize);
    out.u16(b.fileHeader_.bfReserved1);
    out.u16(b.fileHeader_.bfReserved2);
    out.u32(b.fileHeader_.bfOffBits);
    writeBitmapInfoHeader(out, b.infoHeader_);
    const auto s = static_cast<std::size_t>(packedImageBytes(b));
    out.u32(static_cast<std::uint32_t>(s));
    const std::span<const std::uint8_t> image = b.packedImage();
    // The stored length is s whatever the image holds: a longer image is cut and a shorter one is
    // filled with zeros, so the next bitmap starts where the length says.
    const std::size_t have = std::min(image.size(), s);
    out.bytes(image.first(have));
    out.zeros(s - have);
}

// The item ranges of the text entries: running end indexes when they rise to the item count, else item
// counts when they add up to it; nullopt when neither fits.
std::optional<std::vector<std::uint32_t>> textEnds(const std::vector<std::uint16_t>& words, std::uint32_t items) {
    std::vector<std::uint32_t> ends;
    bool rising = true;
    std::uint32_t previous = 0;
    for (std::uint16_t w : words) {
        rising = rising && w >= previous;
        previous = w;
    }
    if (rising && (words.empty() ? items == 0 : words.back() == items)) {
        ends.assign(words.begin(), words.end());
        return ends;
    }
    std::uint32_t sum = 0;
    for (std::uint16_t w : words) {
        sum += w;
        ends.push_back(sum);
    }
    if (sum == items) return ends;
    return std::nullopt;
}

}  // namespace

// ---- objects -----------------------------------------------------------------------------------------------

std::int32_t customTruncToInt(double v) { return truncToInt(v); }

namespace {

constexpr unsigned int kCustomObjectSchema = 1;

// Hands out a plain new object; the caller must delete it or put it in an owner.
CCustomSymbolObject* createCustomObject() { return new CCustomSymbolObject(); }

// The run-time classes that custom symbols create by name.
constexpr std::array<CustomRuntimeClass, 1> kCustomRuntimeClasses = {
    CustomRuntimeClass{"CCustomSymbolObject", static_cast<int>(sizeof(CCustomSymbolObject)), kCustomObjectSchema,
                       &createCustomObject},
};

}  // namespace

// Matches the exact class name and gives null for an unknown one. The result points into a
// constant table and must not be deleted.
const CustomRuntimeClass* findCustomRuntimeClass(std::string_view name) {
    for (const CustomRuntimeClass& c : kCustomRuntimeClasses)
        if (name == c.m_lpszClassName) return &c;
    return nullptr;
}

const CustomRuntimeClass* CCustomSymbolObject::GetThisClass() { return &kCustomRuntimeClasses[0]; }

CCustomSymbolObject* CCustomSymbolObject::CreateObject() { return createCustomObject(); }

// Sets the stroke attributes only. Points are added afterwards, and FinishStroke must then be
// called to get the bounding rectangle.
CCustomSymbolObject::CCustomSymbolObject(int penWidth, std::uint32_t value, int kind, int fill, int closed,
                                         int lineStyle, int endStyle, int bracketStyle, int arrowHead, int arrowEnd)
    : kind_(kind),
      bracketStyle_(bracketStyle),
      arrowHead_(arrowHead),
      arrowEnd_(arrowEnd),
      penWidth_(penWidth),
      lineStyle_(lineStyle),
      endStyle_(endStyle),
      closed_(closed),
      fill_(fill),
      value_(value) {}

CCustomSymbolObject::CCustomSymbolObject(const CCustomSymbolObject& src) { *this = src; }

CCustomSymbolObject::~CCustomSymbolObject() = default;

CCustomSymbolObject& CCustomSymbolObject::operator=(const CCustomSymbolObject& src) {
    // Needed because the bitmap list is cleared below: assigning an object to itself would lose
    // its bitmaps.
    if (this == &src) return *this;
    bound_ = src.bound_;
    kind_ = src.kind_;
    handlesActive_ = src.handlesActive_;
    points_ = src.points_;
    texts_ = src.texts_;
    selected_ = src.selected_;
    bracketStyle_ = src.bracketStyle_;
    arrowHead_ = src.arrowHead_;
    arrowEnd_ = src.arrowEnd_;
    penWidth_ = src.penWidth_;
    lineStyle_ = src.lineStyle_;
    endStyle_ = src.endStyle_;
    closed_ = src.closed_;
    fill_ = src.fill_;
    value_ = src.value_;
    // Bitmaps are owned one by one, so they are copied as new objects. Entries without an image
    // are left out, so the copy can have fewer bitmaps than the source.
    bitmaps_.clear();
    for (const auto& b : src.bitmaps_)
        if (b && b->hasImage()) bitmaps_.push_back(copyBitmap(*b));
    return *this;
}

// Must run after a change to points, texts or bitmaps, because bound_ is stored and not worked out
// on demand. An empty text object keeps its former rectangle, while a stroke without points gets
// an empty one.
void CCustomSymbolObject::FinishStroke() {
    switch (kind_) {
    case CustomObjectKind::Texts: {
        if (texts_.empty()) return;
        // The items count as one line starting at the first item: widths add up, and the greatest
        // height counts. With x 100, widths 30 and 20 and a smallest box offset of -2, the
        // rectangle runs from 98 to 148.
        const std::int64_t x0 = truncToInt(texts_.front().x_);
        const std::int64_t y0 = truncToInt(texts_.front().y_);
        std::int64_t width = 0;
        std::int64_t height = 0;
        // Starting values at the far ends of the range let the first item replace them; there is
        // at least one item here.
        std::int64_t offsetX = std::numeric_limits<std::int64_t>::max();
        std::int64_t offsetY = std::numeric_limits<std::int64_t>::min();
        for (const CCustomSymbolTextObject& t : texts_) {
            width += truncToInt(t.width_);
            height = std::max<std::int64_t>(height, truncToInt(t.height_));
            offsetX = std::min<std::int64_t>(offsetX, truncToInt(t.boxOffsetX_));
            offsetY = std::max<std::int64_t>(offsetY, truncToInt(t.boxOffsetY_));
        }
        bound_ = CRect(saturate(x0 + offsetX), saturate(y0 + offsetY), saturate(x0 + width + offsetX),
                       saturate(y0 + height + offsetY));
        return;
    }
    case CustomObjectKind::Bitmaps: {
        CRect all;
        for (const auto& b : bitmaps_) {
            if (!b || !b->hasImage()) continue;
            const std::int64_t x = bitmapX(*b);
            const std::int64_t y = bitmapY(*b);
            const CRect box(saturate(x), saturate(y), saturate(x + b->displayWidth_), saturate(y + b->displayHeight_));
            all.UnionRect(all, box);
        }
        all.NormalizeRect();
        bound_ = all;
        return;
    }
    default:
        break;
    }
    if (points_.empty()) {
        bound_ = CRect();
        return;
    }
    // A stroke of two points is put in order from left to right, and from top to bottom when x is
    // equal: (10, 5), (3, 8) becomes (3, 8), (10, 5). This changes points_ itself, so the order in
    // which the points were added does not last.
    if (points_.size() == 2 &&
        (points_[1].x < points_[0].x || (points_[1].x == points_[0].x && points_[1].y < points_[0].y)))
        std::swap(points_[0], points_[1]);
    // A single freehand point has no extent, so it gets a square as wide as the pen: point (50,
    // 50) with pen width 6 gives 47 to 53 both ways.
    if (kind_ == CustomObjectKind::Freehand && points_.size() == 1) {
        const std::int64_t left = std::int64_t{points_[0].x} - penWidth_ / 2;
        const std::int64_t top = std::int64_t{points_[0].y} - penWidth_ / 2;
        bound_ = CRect(saturate(left), saturate(top), saturate(left + penWidth_), saturate(top + penWidth_));
        return;
    }
    // Starts at the first point rather than at zero, so the origin is not drawn into the
    // rectangle. The pen width isn't added.
    CRect box(points_[0].x, points_[0].y, points_[0].x, points_[0].y);
    for (const CPoint& p : points_) {
        box.left = std::min(box.left, p.x);
        box.top = std::min(box.top, p.y);
        box.right = std::max(box.right, p.x);
        box.bottom = std::max(box.bottom, p.y);
    }
    bound_ = box;
}

// Moves points, texts and bitmaps alike without looking at the kind, then refreshes the rectangle.
void CCustomSymbolObject::OffsetStroke(POINT d) {
    for (CPoint& p : points_) {
        p.x = saturate(std::int64_t{p.x} + d.x);
        p.y = saturate(std::int64_t{p.y} + d.y);
    }
    OffsetText(d);
    for (auto& b : bitmaps_) {
        if (!b) continue;
        b->position_[1] = saturate(std::int64_t{bitmapX(*b)} + d.x);
        b->position_[0] = saturate(std::int64_t{bitmapY(*b)} + d.y);
    }
    FinishStroke();
}

// Leaves bound_ as it was; a caller other than OffsetStroke has to call FinishStroke itself.
void CCustomSymbolObject::OffsetText(POINT d) {
    for (CCustomSymbolTextObject& t : texts_) {
        t.x_ += d.x;
        t.y_ += d.y;
    }
}

// Decision: a bitmap's displayed size follows the ratio through its display width and height, and through
// its zoom percentages when both are set (such a bitmap is drawn at its pixel size times them).
void CCustomSymbolObject::ResizeObject(int, CPoint num, CPoint den) {
    switch (kind_) {
    case CustomObjectKind::Bitmaps:
        for (auto& b : bitmaps_) {
            if (!b) continue;
            b->position_[1] = MulDiv(bitmapX(*b), num.x, den.x);
            b->position_[0] = MulDiv(bitmapY(*b), num.y, den.y);
            b->displayWidth_ = MulDiv(b->displayWidth_, num.x, den.x);
            b->displayHeight_ = MulDiv(b->displayHeight_, num.y, den.y);
            BitmapFileHeader& f = b->fileHeader_;
            // Zero in either word means that no zoom is set, so a scaled percentage must not fall
            // to 0: 1 scaled by 1/4 rounds to 0 and is lifted to 1.
            if (f.bfReserved1 != 0 && f.bfReserved2 != 0) {
                f.bfReserved1 = std::clamp<std::uint16_t>(
                    platform::clampTo<std::uint16_t>(MulDiv(f.bfReserved1, num.x, den.x)), 1, 0xFFFF);
                f.bfReserved2 = std::clamp<std::uint16_t>(
                    platform::clampTo<std::uint16_t>(MulDiv(f.bfReserved2, num.y, den.y)), 1, 0xFFFF);
            }
        }
        break;
    case CustomObjectKind::Texts: {
        // Unlike FinishStroke, which returns quietly, resizing needs a first item to take the
        // position from.
        if (texts_.empty())
            throw quorbel::InvalidArgument("CCustomSymbolObject::ResizeObject: text object without items");
        // Scales the position of the first item; the others are set end to end after it with their
        // widths unchanged. Doubling items at x 100 that are 30 wide puts them at 200 and 230.
        // They share the first item's y, and the fonts keep their size.
        std::int64_t x = MulDiv(truncToInt(texts_.front().x_), num.x, den.x);
        const std::int32_t y = MulDiv(truncToInt(texts_.front().y_), num.y, den.y);
        for (CCustomSymbolTextObject& t : texts_) {
            t.x_ = static_cast<double>(x);
            t.y_ = y;
            x += truncToInt(t.width_);
        }
        break;
    }
    default:
        // Every other kind is a stroke shape given by its points.
        for (CPoint& p : points_) {
            // Scales the points and leaves the pen width as it is.
            p.x = MulDiv(p.x, num.x, den.x);
            p.y = MulDiv(p.y, num.y, den.y);
        }
        break;
    }
    FinishStroke();
}

// ---- the drawing and its record ----------------------------------------------------------------------------

void CCustomSymbol::operator=(const CCustomSymbol& src) {
    // Clearing the list first would destroy the source when a drawing is assigned to itself.
    if (this == &src) return;
    objects_.clear();
    for (const auto& o : src.objects_)
        if (o) objects_.push_back(std::make_unique<CCustomSymbolObject>(*o));
    value_ = src.value_;
    attribute_ = src.attribute_;
}

CRect CCustomSymbol::boundingRect() const {
    CRect all;
    for (const auto& o : objects_)
        if (o) all.UnionRect(all, o->GetBoundingRect(0));
    return all;
}

// Reads into a local drawing, so the caller gets either a complete one or nullopt.
std::optional<CCustomSymbol> CCustomSymbol::FromRecord(std::span<const std::uint8_t> record, CustomTextForm form) {
    CCustomSymbol symbol;
    if (!ReadObjects(record, form, symbol)) return std::nullopt;
    return symbol;
}

// Fills the caller's drawing as it goes. After a false result it can hold part of the objects, so
// the caller must discard it, as FromRecord does.
bool CCustomSymbol::ReadObjects(std::span<const std::uint8_t> record, CustomTextForm form, CCustomSymbol& symbol) {
    symbol.objects_.clear();
    try {
        platform::ByteReader in(record);
        symbol.value_ = in.u32();
        in.skip(8);  // the marker 8 and the tag
        symbol.attribute_ = in.u16();
        in.skip(2);  // total point count: the stroke headers say it again
        const std::uint32_t strokes = in.u32();
        // The count is compared by division before the vector is sized: with 100 bytes left, at
        // most 2 headers of 40 bytes are accepted.
        if (in.failed() || strokes > in.remaining() / kStrokeHeaderBytes) return false;
        std::vector<StrokeHeader> headers(strokes);
        for (StrokeHeader& h : headers) h = readStrokeHeader(in);

        std::vector<CPoint> points;
        // The point count exists only when there is a stroke. Reading it regardless would take the
        // text count for it.
        if (strokes >= 1) {
            const std::uint32_t count = in.u32();
            if (in.failed() || count > in.remaining() / kPointBytes) return false;
            points.resize(count);
            for (CPoint& p : points) {
                p.x = truncToInt(in.f64());
                p.y = truncToInt(in.f64());
            }
        }
        std::size_t first = 0;
        for (const StrokeHeader& h : headers) {
            // Ends may not fall or pass the point list. Ends 3 and 7 give the first stroke points
            // 0 to 2 and the second 3 to 6; an end equal to the previous one gives a stroke
            // without points.
            if (h.end < first || h.end > points.size()) return false;
            auto o = std::make_unique<CCustomSymbolObject>(truncToInt(h.penWidth), h.value, h.kind, h.fill, h.closed,
                                                           h.lineStyle, h.endStyle, h.bracketStyle, h.arrowHead,
                                                           h.arrowEnd);
            o->points_.assign(points.begin() + static_cast<std::ptrdiff_t>(first),
                              points.begin() + static_cast<std::ptrdiff_t>(h.end));
            o->FinishStroke();
            symbol.objects_.push_back(std::move(o));
            first = h.end;
        }

        const std::uint32_t entries = in.u32();
        if (in.failed() || entries > in.remaining() / kTextEntryBytes) return false;
        std::vector<std::int16_t> entryKinds(entries);
        std::vector<std::uint16_t> entryWords(entries);
        for (std::uint32_t i = 0; i < entries; ++i) {
            // The low half is the object's kind and the high half its item word: 0x00050003 gives
            // kind 3 and word 5. What the item word means is settled by textEnds once the items
            // have been read.
            const std::uint32_t word = in.u32();
            entryKinds[i] = static_cast<std::int16_t>(word & 0xFFFF);
            entryWords[i] = static_cast<std::uint16_t>(word >> 16);
        }
        std::vector<CCustomSymbolTextObject> items;
        // As with the points, the item count is present only when there are entries.
        if (entries >= 1) {
            const std::uint32_t count = in.u32();
            if (in.failed() || count > in.remaining() / kTextItemFixedBytes) return false;
            items.reserve(count);
            for (std::uint32_t i = 0; i < count; ++i) {
                std::optional<CCustomSymbolTextObject> item = readTextItem(in, form);
                if (!item) return false;
                items.push_back(std::move(*item));
            }
        }
        const std::optional<std::vector<std::uint32_t>> ends =
            textEnds(entryWords, static_cast<std::uint32_t>(items.size()));
        // Entries without a matching set of items make the record fail before a text object is
        // built.
        if (in.failed() || !ends) return false;
        std::size_t from = 0;
        for (std::uint32_t i = 0; i < entries; ++i) {
            auto o = std::make_unique<CCustomSymbolObject>();
            o->kind_ = entryKinds[i];
            const std::size_t to = (*ends)[i];
            o->texts_.assign(items.begin() + static_cast<std::ptrdiff_t>(from),
                             items.begin() + static_cast<std::ptrdiff_t>(to));
            o->FinishStroke();
            symbol.objects_.push_back(std::move(o));
            from = to;
        }

        // Records of stored documents may end before the bitmap count.
        if (in.remaining() >= 4) {
            const std::uint32_t bitmaps = in.u32();
            // Bounds the count by the fixed part of a bitmap; readBitmap checks the image length
            // by itself.
            if (bitmaps > in.remaining() / kBitmapFixedBytes) return false;
            for (std::uint32_t i = 0; i < bitmaps; ++i) {
                std::unique_ptr<CKvBitmapObject> b = readBitmap(in);
                if (!b) return false;
                auto o = std::make_unique<CCustomSymbolObject>();
                // Each stored bitmap becomes an object of its own, so an object that held several
                // comes back as several objects.
                o->kind_ = CustomObjectKind::Bitmaps;
                o->bitmaps_.push_back(std::move(b));
                o->FinishStroke();
                symbol.objects_.push_back(std::move(o));
            }
        }
        return true;
    } catch (const std::bad_alloc&) {
        // Sizes within the record's limits can still be too much for memory; that is reported and
        // handled like a damaged record.
        ReportEngineError(kEngineErrorOutOfMemory);
        return false;
    }
}

// Works in two passes: the first sorts the objects by kind and adds up the size, the second writes
// them group by group. nullopt means that the size is over the limit, and it is returned before a
// byte is written.
std::optional<std::vector<std::uint8_t>> CCustomSymbol::ToRecord() const {
    std::vector<const CCustomSymbolObject*> strokes;
    std::vector<const CCustomSymbolObject*> texts;
    std::vector<const CKvBitmapObject*> bitmaps;
    std::uint64_t points = 0;
    std::uint64_t itemBytes = 0;
    std::uint64_t bitmapBytes = 0;
    for (const auto& o : objects_) {
        if (!o) continue;
        switch (o->kind_) {
        case CustomObjectKind::Texts:
            texts.push_back(o.get());
            for (const CCustomSymbolTextObject& t : o->texts_) itemBytes += kTextItemFixedBytes + 2 * t.text_.size();
            break;
        case CustomObjectKind::Bitmaps:
            for (const auto& b : o->bitmaps_) {
                if (!b) continue;
                bitmaps.push_back(b.get());
                bitmapBytes += kBitmapFixedBytes + kReservedBitmapExtra + packedImageBytes(*b);
            }
            break;
        default:
            strokes.push_back(o.get());
            points += o->points_.size();
            break;
        }
    }
    // One stroke of 3 points without texts or bitmaps comes to 32 + 40 + 48 + 4 = 124 bytes.
    const std::uint64_t size = kReservedFixedBytes + kStrokeHeaderBytes * strokes.size() + kPointBytes * points +
                               kTextEntryBytes * texts.size() + itemBytes + bitmapBytes +
                               (bitmaps.empty() ? kReservedBitmapExtra : 0);
    if (size > kMaxCustomRecordBytes) return std::nullopt;

    platform::ByteWriter out;
    out.u32(value_);
    out.u32(kRecordMarker);
    out.bytes(kRecordTag, sizeof kRecordTag);
    out.u16(attribute_);
    out.u16(platform::wrapU16(static_cast<std::int64_t>(points)));
    out.u32(static_cast<std::uint32_t>(strokes.size()));
    std::size_t end = 0;
    for (const CCustomSymbolObject* o : strokes) {
        // Adds up the points in the same stroke order as the loop that writes them, since the
        // stored ends index that list.
        end += o->points_.size();
        writeStrokeHeader(out, end, *o);
    }
    if (!strokes.empty()) {
        out.u32(static_cast<std::uint32_t>(points));
        for (const CCustomSymbolObject* o : strokes) {
            for (const CPoint& p : o->points_) {
                out.f64(p.x);
                out.f64(p.y);
            }
        }
    }
    out.u32(static_cast<std::uint32_t>(texts.size()));
    std::size_t items = 0;
    for (const CCustomSymbolObject* o : texts) {
        items += o->texts_.size();
        // Stores the running item total, so the words are end indexes, the form that textEnds
        // tries first.
        out.u32(static_cast<std::uint32_t>(CustomObjectKind::Texts) | (static_cast<std::uint32_t>(items) << 16));
    }
    if (!texts.empty()) {
        out.u32(static_cast<std::uint32_t>(items));
        for (const CCustomSymbolObject* o : texts)
            for (const CCustomSymbolTextObject& t : o->texts_) writeTextItem(out, t);
    }
    out.u32(static_cast<std::uint32_t>(bitmaps.size()));
    for (const CKvBitmapObject* b : bitmaps) writeBitmap(out, *b);
    std::vector<std::uint8_t> record = out.take();
    // Fills the record with zeros up to the reserved size. The stroke of 3 points above writes 120
    // bytes, as there is no text item count, and gets 4 more; ReadObjects leaves such a tail
    // unread.
    record.resize(static_cast<std::size_t>(size), 0);
    return record;
}
