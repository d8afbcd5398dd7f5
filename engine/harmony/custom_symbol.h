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
#include <string_view>
#include <string>
#include <vector>

#include "engine/model/picture_bitmap.h"
#include "platform/core/logfont.h"
#include "platform/core/rect.h"
#include "platform/core/rounding.h"

// v held inside the 32-bit range.
inline std::int32_t clamp32(std::int64_t v) { return platform::clampTo<std::int32_t>(v); }

class CDC;
class CCustomSymbolObject;

// The run-time class record of the drawing-object class: objects can be made by class name while
// custom symbols are read.
struct CustomRuntimeClass {
    const char* m_lpszClassName;
    int m_nObjectSize;
    unsigned int m_wSchema;
    CCustomSymbolObject* (*m_pfnCreateObject)();  // the caller owns the new object
};
// The class registered under name, null when there is none.
const CustomRuntimeClass* findCustomRuntimeClass(std::string_view name);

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
    // The largest ascent of the text items' fonts (their stored point size taken as the logical height);
    // 0 without items or when a font cannot be made.
    short GetTextBaseLine(CDC* pDC);
    // Exported; does nothing.
    void DeleteTextObject() {}
    static const CustomRuntimeClass* GetThisClass();
    static CCustomSymbolObject* CreateObject();  // the caller owns the new object

    // Drawing (custom_symbol_draw.cpp). Every routine puts back the pens, brushes, fonts and text
    // attributes it changes. A point index beyond the points throws quorbel::InvalidArgument.
    // Draws the object in its pen: 1, or 0 when the pen cannot be made (nothing drawn).
    int DrawStroke(CDC* pDC, int bDotted, int bErase, int bNoSelColor);
    // Draws the object with one plain black pen of its width, for a pixel hit test.
    void DrawToMemoryDcForPoint(CDC* pDC);
    void DrawArrow(CDC* pDC);       // the arrow head of a straight line
    void DrawWaterLine(CDC* pDC);   // a straight line as a wave; a pen width below 1 becomes 1
    void DrawBow(CDC* pDC, CRect box, CPoint origin, int bErase);  // a bracket in box (not normalised)
    // One text item; rc, nWidth, nHeight and nBaseLine are not used.
    void DrawTextA(CDC* pDC, int x, int y, int nLength, const char16_t* pText, LOGFONTA lf, CRect rc, int nWidth,
                   int nHeight, short nBaseLine, int bNoSelColor);

    // Editing geometry (custom_symbol_edit.cpp). Handles 0 to 7 run clockwise from the top-left corner of
    // the bounding rectangle.
    void DrawControlRect(CDC* pDC, int bErase);
    // 1 when pt lies on a handle (its number in nHandle), else 0 with nHandle -1.
    int IsControlPoint(CPoint pt, int& nHandle);
    // A straight line: pt is the dragged end's new place. Other kinds: pt is the handle's displacement;
    // the points and bitmaps are mapped into the changed box.
    void Modification(CPoint& pt, int nHandle);
    // Moves a curve's end or control point to pt (kinds 6 and 7); rc is not used.
    void Modification(CPoint& pt, int nHandle, CRect rc);
    // Scales the points of curves (kinds 6 and 7) by fx, fy.
    void Modification(float fx, float fy);
    // pt mapped from the box (topLeft, bottomRight) into the box whose handle nHandle moved to handle.
    CPoint ReCalcPoint(CPoint pt, CPoint handle, CPoint topLeft, CPoint bottomRight, int nHandle);
    // Moves the edges of the bitmaps' box with handle nHandle to pt; always 0.
    int ModifyBmpObject(int nHandle, CPoint pt);
    void SymmetricalObject(CPoint centre, int bMirrorX, int bMirrorY);
    void GetTopBottomPoint(CPoint& smallest, CPoint& largest);
    void Zoom(CPoint centre, unsigned int nPercent);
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

private:
    // The point at index; throws quorbel::InvalidArgument beyond the points.
    CPoint& pointAt(std::size_t index);
    // The position of a handle of the bounding rectangle (far corner: right and bottom).
    CPoint handlePosition(int handle) const;
    void drawShape(CDC* pDC, bool fillPath, bool erase);
    void drawPolyline(CDC* pDC, bool fillPath);
    void drawBitmaps(CDC* pDC);
};

// A stored double (a text item's place, size or offset) as the integer the drawing uses: truncated toward
// zero; 0 when it is not finite or its truncation does not fit 32 bits.
std::int32_t customTruncToInt(double v);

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
    // Reads what can be read of a record into drawing (emptied first): the objects read whole, in the
    // order of FromRecord. False when the record is damaged (drawing then holds the objects before the
    // damage, for drawing only; a damaged record is never written back).
    static bool ReadObjects(std::span<const std::uint8_t> record, CustomTextForm form, CCustomSymbol& drawing);
    // The record of this drawing in the current form, zero-filled to the size the layout reserves; nullopt
    // when it would exceed kMaxCustomRecordBytes. Text entries are written as running end indexes.
    std::optional<std::vector<std::uint8_t>> ToRecord() const;

    // The union of the objects' bounding rectangles (an empty one adds nothing).
    CRect boundingRect() const;

    CCustomSymbol(CCustomSymbol&&) = default;
    CCustomSymbol& operator=(CCustomSymbol&&) = default;

    std::vector<std::unique_ptr<CCustomSymbolObject>> objects_;
    std::uint32_t value_ = 0;      // first field of the record, carried unchanged
    // The 16-bit word at record offset 12, carried unchanged through reading and rewriting (an attribute
    // word in the insertion's description of the record, the object count in the drawing classes' own).
    // Decision: a newly drawn symbol (CKvDoc::CreateCustomSymbolMsg) writes its object count.
    std::uint16_t attribute_ = 0;
};

// Draws a drawing placed at offset (objects are moved there and back): for each object the text items
// are moved up by their box offsets, the text alignment is left and top, the object takes the selection
// mark and is drawn by DrawStroke(dc, 0, 0, bNoSelColor). An object that throws quorbel::InvalidArgument
// (too few points) is skipped and the others are drawn. Used by the renderer and the drag preview.
void drawCustomSymbol(CCustomSymbol& drawing, CDC* dc, POINT offset, int selected, int bNoSelColor);
