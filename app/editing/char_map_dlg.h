// CDlgCode (dialog 100): the character map. A grid of 16 x 16 cells shows the characters of a font of the
// chosen character set with their codes; OK (or a double-click on a cell) puts the chosen character into
// the open text editor in that font and leaves the map open. Single-byte sets show the codes 0x00-0xFF;
// Shift-JIS scrolls through sixteen rows of single bytes and then the lead bytes 0x81 on.
//
// A cell holds bytes of its set's code page: ANSI decodes by CP1252, Shift-JIS by CP932, and the symbol set
// maps a byte of the music font to its glyph character and a byte of another symbol face to U+F000 + byte.
// A cell the code page does not decode is drawn grey and cannot be inserted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <QDialog>
#include <QWidget>

class QLineEdit;
class QListWidget;
class QScrollBar;

namespace partivona {

class CFontComboBox;
class FontEnumerator;
class RichEdit;

// The code-page modes.
inline constexpr std::int32_t kSingleByteMode = 1;
inline constexpr std::int32_t kDoubleByteMode = 128;
inline constexpr int kCharMapCells = 256;
inline constexpr int kCharMapScrollMax = 128 * 16 - 17;  // 2031
inline constexpr int kCharMapCellSize = 20;

// The bytes of a cell: in single-byte mode the cell index; in double-byte mode, for the row d = scroll + r,
// the single byte (d % 16) x 16 + c while d < 16, else the lead byte d / 16 + 128 and that trail byte.
std::string CellBytes(std::int32_t mode, int scroll, int cell);
// "0x%02x" or "0x%02x%02x", lead byte first.
std::string CellCodeText(const std::string& bytes);
// The character of a cell's bytes in a set (0 ANSI, 2 symbol, 128 Shift-JIS) and face; none when the set's
// code page does not decode them (a lone or invalid lead byte, a bad trail byte, a gap of CP1252).
std::optional<std::u16string> DecodeCell(std::uint8_t charSet, const std::string& face, const std::string& bytes);

class CharMapGrid;

class CDlgCode : public QDialog {
public:
    static constexpr int IDD = 100;
    static constexpr int IDC_CODE = 1046;
    static constexpr int IDC_PREVIEW = 1091;
    static constexpr int IDC_SCROLL = 1050;
    static constexpr int IDC_SETS = 1034;
    static constexpr int IDC_GRID = 1011;
    static constexpr int IDC_FONT = 62295;
    static constexpr int kFirstCell = 33;

    // target: the open text editor's rich edit (not owned; null: OK inserts nothing). fonts: the fonts
    // listed (null: the screen's).
    CDlgCode(RichEdit* target, QWidget* parent, const FontEnumerator* fonts = nullptr);
    ~CDlgCode() override;

    // The character-set list's entry: 0 "ANSI_CHARSET", 1 "SYMBOL_CHARSET", 2 "SHIFTJIS_CHARSET".
    void SelectCharSet(int entry);
    void SelectCell(int cell);
    void ScrollTo(int position);
    // Inserts the chosen character (OK and a cell's double-click); the dialog stays open.
    void OnOK();

    std::int32_t mode() const { return mode_; }
    int scroll() const;
    int selectedCell() const { return cell_; }
    std::uint8_t charSet() const { return charSet_; }
    // The chosen character and its code text.
    const std::u16string& chosen() const { return chosen_; }
    QString codeText() const;
    // The bytes and the character of a cell now; enabled when it decodes.
    std::string cellBytes(int cell) const;
    std::optional<std::u16string> cellText(int cell) const;
    CFontComboBox* fontBox() const { return fontBox_; }
    QScrollBar* scrollBar() const { return scroll_; }
    QListWidget* setList() const { return sets_; }
    QWidget* grid() const;
    QWidget* preview() const { return preview_; }

private:
    friend class CharMapGrid;
    void fillFonts();
    void applyFont();
    void cellChosen();
    // The grid's keys in double-byte mode; false when the key is not one of them.
    bool gridKey(int key, bool ctrl);
    std::string face() const;

    RichEdit* target_;
    const FontEnumerator* fonts_;
    QLineEdit* code_ = nullptr;
    QWidget* preview_ = nullptr;
    QScrollBar* scroll_ = nullptr;
    QListWidget* sets_ = nullptr;
    CharMapGrid* grid_ = nullptr;
    CFontComboBox* fontBox_ = nullptr;
    std::int32_t mode_ = kSingleByteMode;
    std::uint8_t charSet_ = 2;
    int cell_ = kFirstCell;
    std::u16string chosen_;
};

}  // namespace partivona
