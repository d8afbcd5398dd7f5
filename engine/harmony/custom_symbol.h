// User-drawn custom symbols: the drawing objects of one symbol and the record that a symbol of kind 80 keeps
// in its head bytes, the symbol's only lasting form. An operation reads the record into a CCustomSymbol,
// works on its objects, writes the record back when the geometry changed and frees the objects.
//
// Coordinates are integers in the document's logical units, relative to the symbol's top-left corner inside
// a record. Records store them as doubles; reading truncates toward zero (and saturates to 32 bits).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/model/picture_bitmap.h"
#include "platform/core/logfont.h"
#include "platform/core/rect.h"

// Kinds of a drawing object.
namespace CustomObjectKind {
inline constexpr std::int32_t Freehand = 1;
inline constexpr std::int32_t Line = 2;
inline constexpr std::int32_t Rectangle = 3;
inline constexpr std::int32_t Ellipse = 4;
inline constexpr std::int32_t Polyline = 5;
inline constexpr std::int32_t Bezier = 6;
inline constexpr std::int32_t Band = 7;
inline constexpr std::int32_t Bracket = 8;
inline constexpr std::int32_t Bitmaps = 9;
inline constexpr std::int32_t Texts = 10;
}  // namespace CustomObjectKind

// One text item of a text object (kind 10): laid out in one row with the other items of its object.
class CCustomSymbolTextObject {
public:
    CCustomSymbolTextObject() = default;
    CCustomSymbolTextObject(const CCustomSymbolTextObject&) = default;
    CCustomSymbolTextObject& operator=(const CCustomSymbolTextObject&) = default;
    virtual ~CCustomSymbolTextObject() = default;

    LOGFONTA font_{};        // the height member holds the size in points
    std::u16string text_;    // UTF-16, without terminator
    double x_ = 0, y_ = 0;   // position of the item
    double width_ = 0, height_ = 0;
    double boxOffsetX_ = 0, boxOffsetY_ = 0;  // offsets of the box from the position
};

// One drawing object. Owns its points, text items and bitmaps.
class CCustomSymbolObject {
public:
    CCustomSymbolObject() = default;
    CCustomSymbolObject(int penWidth, std::uint32_t value, int kind, int fill, int closed, int lineStyle, int endStyle,
                        int bracketStyle, int arrowHead, int arrowEnd);
    CCustomSymbolObject(const CCustomSymbolObject& src);
    // Deep copy: points and text items copied, the bitmaps replaced by copies of the source bitmaps that
    // hold an image.
    CCustomSymbolObject& operator=(const CCustomSymbolObject& src);
    virtual ~CCustomSymbolObject();

    // The bounding rectangle as FinishStroke left it; the argument is not used.
    CRect GetBoundingRect(int) const { return bound_; }
    // Recomputes the bounding rectangle: texts from their row, bitmaps from their boxes, other kinds from
    // their points (a line of two points is first put in left-to-right order).
    void FinishStroke();
    // Moves every point, text item and bitmap by d, then FinishStroke.
    void OffsetStroke(POINT d);
    // Moves the text items only; the rectangle stays.
    void OffsetText(POINT d);
    // Scales the geometry by num / den per axis (multiply-divide rounding), then FinishStroke. Texts keep
    // their one-row layout and sizes; bitmaps scale their position and displayed size. A text object
    // without items throws quorbel::InvalidArgument. The first argument is not used.
    void ResizeObject(int, CPoint num, CPoint den);

    CRect bound_;                   // normalised by FinishStroke
    std::int32_t kind_ = 0;         // CustomObjectKind; other values are strokes
    std::int32_t handlesActive_ = 0;  // editing state, never stored
    std::vector<CPoint> points_;
    std::vector<CCustomSymbolTextObject> texts_;
    std::vector<std::unique_ptr<CKvBitmapObject>> bitmaps_;
    std::int32_t selected_ = 0;     // editing state, never stored
    std::int32_t bracketStyle_ = 0;
    std::int32_t arrowHead_ = 0;
    std::int32_t arrowEnd_ = 0;
    std::int32_t penWidth_ = 1;     // logical units
    std::int32_t lineStyle_ = 0;
    std::int32_t endStyle_ = 0;
    std::int32_t closed_ = 0;
    std::int32_t fill_ = 0;
    std::uint32_t value_ = 0;       // carried through records; no drawing uses it
};

// The text form of a record's text items: UTF-16 code units, or (files of version 8209 and older) bytes in
// the system's code page.
enum class CustomTextForm { Utf16, CodePage };

// The largest record a symbol's head can hold (its length is a signed 16-bit count).
inline constexpr std::size_t kMaxCustomRecordBytes = 32767;

// A drawing: its objects in drawing order (owned).
class CCustomSymbol {
public:
    CCustomSymbol() = default;
    CCustomSymbol(const CCustomSymbol&) = delete;
    ~CCustomSymbol() = default;
    // Frees the objects of this drawing, then copies every object of src and the two words.
    void operator=(const CCustomSymbol& src);

    // Reads a record. Strokes come first, then one text object per text entry, then one bitmap object per
    // bitmap. Counts and indexes are checked against the bytes: a record that does not parse gives
    // nullopt. A record that ends before its bitmap count has no bitmaps. The text entries are read as
    // running end indexes or, for records of the other form, as item counts (the form that fits the item
    // count; where both fit they group the items alike).
    static std::optional<CCustomSymbol> FromRecord(std::span<const std::uint8_t> record,
                                                   CustomTextForm form = CustomTextForm::Utf16);
    // The record of this drawing in the current form, zero-filled to the size the layout reserves; nullopt
    // when it would exceed kMaxCustomRecordBytes. Text entries are written as running end indexes.
    std::optional<std::vector<std::uint8_t>> ToRecord() const;

    // The union of the objects' bounding rectangles (an empty one adds nothing).
    CRect boundingRect() const;

    CCustomSymbol(CCustomSymbol&&) = default;
    CCustomSymbol& operator=(CCustomSymbol&&) = default;

    std::vector<std::unique_ptr<CCustomSymbolObject>> objects_;
    std::uint32_t value_ = 0;      // first field of the record, carried unchanged
    // The 16-bit word at record offset 12, carried unchanged through a rewrite (an attribute word in the
    // insertion's description of the record, the object count in the drawing classes' own).
    std::uint16_t attribute_ = 0;
};
