// The combo boxes of text formats, shared by the font bar and the text dialogs: CLocalComboBox (their
// base: the font records, the last size, the size texts in twips), CFontComboBox (the faces, each once,
// with a TrueType or device mark, in collation order), CSizeComboBox (the point sizes of a face) and
// CGapsComboBox (paragraph gaps). Fonts come from a FontEnumerator: the screen's from Qt's font database,
// a device's or a test's from their own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QComboBox>
#include <QStyledItemDelegate>

#include "platform/gdi/gdi_objects.h"

namespace partivona {

// Type flags of a font record.
inline constexpr std::uint32_t kFontOnDevice = 0x100;
inline constexpr std::uint32_t kFontTrueType = 0x200;
inline constexpr std::uint32_t kFontDevice = 0x400;
// Character sets.
inline constexpr std::uint8_t kAnsiCharSet = 0;
inline constexpr std::uint8_t kDefaultCharSet = 1;
inline constexpr std::uint8_t kSymbolCharSet = 2;
inline constexpr std::uint8_t kMacCharSet = 77;
inline constexpr std::uint8_t kShiftJisCharSet = 128;
// Sizes in twips the boxes accept.
inline constexpr int kMinSizeTwips = 20;
inline constexpr int kMaxSizeTwips = 32760;
// GetSizeInTwips for an empty text and for a text that is not a number.
inline constexpr int kSizeEmpty = -1;
inline constexpr int kSizeNotNumber = -2;

struct FontRecord {
    std::string faceName;    // UTF-8
    std::string scriptName;
    std::uint8_t charSet = 0;
    std::uint8_t pitchAndFamily = 0;
    std::uint32_t type = 0;  // kFontOnDevice, kFontTrueType, kFontDevice
};

// One font as an enumeration reports it.
struct EnumeratedFont {
    std::string faceName;
    std::string scriptName;
    std::uint8_t charSet = 0;
    std::uint8_t pitchAndFamily = 0;
    bool trueType = false;
    bool raster = false;
    bool device = false;
    int height = 0;           // pixels (raster fonts)
    int internalLeading = 0;
};

class FontEnumerator {
public:
    virtual ~FontEnumerator() = default;
    // Every face once per character set it covers, in enumeration order.
    virtual std::vector<EnumeratedFont> Families() const = 0;
    // The fonts of one face: a scalable face answers one entry, a raster face one per realised size.
    virtual std::vector<EnumeratedFont> FontsOf(const std::string& face) const = 0;
    virtual int LogPixelsY() const { return 96; }
};

// The screen's fonts from Qt's font database: smoothly scalable faces are TrueType, bitmap faces raster
// with their point sizes; character set 128 for the Japanese writing system, 0 for the others, and 2 also
// for the music font and the faces of Qt's symbol writing system (a symbol character map).
class QtFontEnumerator : public FontEnumerator {
public:
    std::vector<EnumeratedFont> Families() const override;
    std::vector<EnumeratedFont> FontsOf(const std::string& face) const override;
};
// The screen's fonts (Qt's unless a test set its own; null restores Qt's).
const FontEnumerator& ScreenFonts();
void SetScreenFonts(const FontEnumerator* fonts);

// A size text in twips: blanks and tabs skipped, -1 for an empty text, the number read as a decimal
// floating-point value, -2 when anything but blanks and tabs follows it (or there is no number), 0 for a
// negative number, else the value x 20 truncated; a value too large for 32 bits gives INT32_MAX.
int SizeTextToTwips(std::string_view text);
// The whole points of a size in twips, halves going up; empty for a negative size.
std::string TwipsToSizeText(int twips);

class CLocalComboBox : public QComboBox {
public:
    explicit CLocalComboBox(QWidget* parent = nullptr);
    ~CLocalComboBox() override;

    // The selected item's text, else the typed text.
    QString boxText() const { return currentText(); }
    // The record of an item (font box); null for none.
    const FontRecord* record(int index) const;
    void FreeRecords();

    static int GetSizeInTwips(const CLocalComboBox& box);
    static void SetSizeInTwips(CLocalComboBox& box, int twips);
    // Selects the item whose text begins with text (exact: equals it, case-insensitive); when none, shows
    // text in the edit field.
    static void SetComboText(CLocalComboBox& box, const QString& text, bool exact);

    // The list opens (CBN_DROPDOWN) and closes (CBN_CLOSEUP).
    std::function<void()> onDropDown;
    std::function<void()> onCloseUp;
    void showPopup() override;
    void hidePopup() override;

    std::vector<std::unique_ptr<FontRecord>> m_arrayFontDesc;
    std::int32_t m_nLimitText = 0;
    std::int32_t m_nLogVert = 96;
    std::int32_t m_nTwipsLast = 0;
    std::int32_t m_bSJisRaster = 0;

protected:
    // Up and Down without Alt and Ctrl open the closed list.
    void keyPressEvent(QKeyEvent* event) override;
};

class CFontComboBox : public CLocalComboBox {
public:
    explicit CFontComboBox(QWidget* parent = nullptr);

    // Refills the list with the faces of context (null: the screen's) of that character set.
    static void FillFontList(const FontEnumerator* context, CFontComboBox& box, std::uint8_t charSet);
    // Adds a face name in collation order, with its record.
    int AddFace(std::unique_ptr<FontRecord> record);
    // The index of the item whose text equals text exactly; -1 for none.
    int FindExact(const QString& text) const;
    // Locale collation of two item texts.
    static int CompareItem(const QString& a, const QString& b);
    // The marks (device font at x 0, TrueType at x 16, 16 x 15).
    const HBITMAP& marks() const { return m_bmFontType; }

private:
    HBITMAP m_bmFontType;
};

// Draws a font list item: the highlight or background, the type's mark combined by AND, the face name
// 22 pixels right of the left edge.
class FontItemDelegate : public QStyledItemDelegate {
public:
    // Owned by the box it draws for.
    explicit FontItemDelegate(CFontComboBox& box);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    CFontComboBox& box_;
};

class CSizeComboBox : public CLocalComboBox {
public:
    explicit CSizeComboBox(QWidget* parent = nullptr);

    static void FillSizeList(const FontEnumerator& context, CSizeComboBox& box, const std::string& face);
    static void InsertSize(CSizeComboBox& box, int twips);
    // Enter: the typed whole number must lie in 8..72 (else string 61216 and the selection cleared), then
    // onSelChange applies it.
    std::function<void()> onSelChange;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class CGapsComboBox : public CLocalComboBox {
public:
    explicit CGapsComboBox(QWidget* parent = nullptr);
    // Enter (not its auto-repeat): the typed whole number clamped to 1..50, written back and sent.
    std::function<void(int gaps)> onGaps;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A typed whole number as the boxes read it (blanks, a sign, digits; 0 without digits; clamped to 32 bits).
long long WholeNumber(const QString& text);
// Cuts a face name to at most 31 bytes of the code page without splitting a character; UTF-8 in and out.
std::string CutFaceName(const std::string& face);

}  // namespace partivona
