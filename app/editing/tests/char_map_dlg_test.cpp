// The character map: cell codes in both modes, decoding by the set's code page, the keys and scrolling of
// the double-byte mode, and inserting into a real rich edit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QListWidget>
#include <QScrollBar>

#include "app/editing/char_map_dlg.h"
#include "app/editing/tests/dialog_look.h"
#include "app/editing/text/rich_edit.h"
#include "app/shell/font_combos.h"

namespace partivona {
namespace {

using namespace std::string_literals;

// Exercises the character map in two ways: tables of cases for the free functions that turn a cell
// into bytes, a code text and a character, and a real dialog driven through its controls. Each
// dialog reads its fonts from a fixed list and inserts into the fixture's rich edit, so results
// don't depend on the fonts of the machine. A choice in the set list decides the mode; scroll
// position and selected cell then give the bytes, which OnOK decodes and inserts. Beeps land in
// the presenter that the base fixture installs.
class ListedFonts : public FontEnumerator {
public:
    std::vector<EnumeratedFont> fonts;
    std::vector<EnumeratedFont> Families() const override { return fonts; }
    std::vector<EnumeratedFont> FontsOf(const std::string&) const override { return {}; }
};

EnumeratedFont font(const char* face, std::uint8_t set) {
    EnumeratedFont f;
    f.faceName = face;
    f.charSet = set;
    f.trueType = true;
    f.pitchAndFamily = 2;
    return f;
}

class CharMapTest : public testing_dialogs::DialogTest {
protected:
    void SetUp() override {
        // The base set-up installs the recording presenter; without this call the beeps counted
        // below would not reach it.
        DialogTest::SetUp();
        fonts.fonts = {font("DejaVu Sans", 0), font("TessarinC", 2), font("Noto Sans CJK JP", 128)};
    }
    // The dialogs get pointers to these two members, and as locals of a test they are gone before
    // the fixture is.
    ListedFonts fonts;
    RichEdit rich;
};

// In double-byte mode the row is scroll + cell / 16. Rows 0 to 15 hold single bytes; from row 16
// on, sixteen rows share a lead byte. Scroll 2031 with cell 255 is row 2046, 2030 rows past the
// first lead: 2030 / 16 = 126 gives lead 0x81 + 126 = 0xFF, and the remainder 14 with column 15
// gives trail 0xEF.
TEST(CharMapCells, CodesInBothModes) {
    const struct {
        std::int32_t mode;
        // The codes are built with the s suffix because a plain literal would end at its zero
        // byte: "\x81\x00"s has length 2.
        int scroll, cell;
        std::string bytes, code;
    } cases[] = {
        {kSingleByteMode, 0, 0, "\x00"s, "0x00"},
        {kSingleByteMode, 500, 255, "\xff"s, "0xff"},  // the scroll position does not count
        {kSingleByteMode, 0, 65, "A"s, "0x41"},
        {kDoubleByteMode, 0, 0, "\x00"s, "0x00"},
        {kDoubleByteMode, 0, 255, "\xff"s, "0xff"},       // sixteen rows of single bytes
        {kDoubleByteMode, 1, 240, "\x81\x00"s, "0x8100"},  // then lead 0x81
        {kDoubleByteMode, 16, 0, "\x81\x00"s, "0x8100"},
        {kDoubleByteMode, 16, 17, "\x81\x11"s, "0x8111"},
        {kDoubleByteMode, 2031, 255, "\xff\xef"s, "0xffef"},  // the last row shown
        {kDoubleByteMode, 9999, 255, "\xff\xef"s, "0xffef"},  // held at the end
    };
    for (const auto& c : cases) {
        const std::string& bytes = c.bytes;
        EXPECT_EQ(CellBytes(c.mode, c.scroll, c.cell), bytes) << c.mode << " " << c.scroll << " " << c.cell;
        EXPECT_EQ(CellCodeText(bytes), c.code);
    }
}

// A cell the set's code page does not decode has no character (drawn grey, OK beeps), never U+FFFD.
TEST(CharMapCells, DecodingBySet) {
    // The face matters as well as the set: for set 2, TessarinC adds 256 to the code (169 becomes
    // 425, U+01A9) except in 241-249, while another symbol face adds 0xF000, so 0x41 becomes
    // U+F041.
    const struct {
        std::uint8_t set;
        const char* face;
        std::string bytes;
        std::optional<std::u16string> text;
    } cases[] = {
        {0, "DejaVu Sans", "A"s, u"A"},
        {0, "DejaVu Sans", "\x80"s, u"\u20AC"},  // CP1252's euro
        {0, "DejaVu Sans", "\x81"s, std::nullopt},  // a gap of CP1252
        {0, "DejaVu Sans", "\x8D"s, std::nullopt},
        {0, "DejaVu Sans", "\xE9"s, u"\u00E9"},
        {128, "Noto Sans CJK JP", "\x82\xA0"s, u"\u3042"},  // hiragana a
        {128, "Noto Sans CJK JP", "\x81\x40"s, u"\u3000"},
        {128, "Noto Sans CJK JP", "\x81"s, std::nullopt},      // a lone lead byte
        {128, "Noto Sans CJK JP", "\x81\x00"s, std::nullopt},  // a bad trail byte
        {128, "Noto Sans CJK JP", "\xB1"s, u"\uFF71"},         // half-width katakana
        {2, "TessarinC", "\xA9"s, u"\u01A9"},                  // glyph 169: code + 256
        {2, "TessarinC", "\xF1"s, u"\u00F1"},                  // 241-249 as they are
        {2, "Some Symbols", "\x41"s, u"\uF041"},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeCell(c.set, c.face, c.bytes), c.text) << int(c.set) << " " << c.bytes;
}

TEST_F(CharMapTest, OpensOnTheSymbolSet) {
    CDlgCode dialog(&rich, nullptr, &fonts);
    // The symbol set wins although the list of fonts begins with one of set 0.
    EXPECT_EQ(dialog.setList()->currentItem()->text(), "SYMBOL_CHARSET");
    EXPECT_EQ(dialog.fontBox()->currentText(), "TessarinC");
    EXPECT_EQ(dialog.selectedCell(), CDlgCode::kFirstCell);
    EXPECT_FALSE(dialog.scrollBar()->isEnabled());
    EXPECT_EQ(dialog.mode(), kSingleByteMode);
    // In single-byte mode the cell is the code, so kFirstCell is 33.
    EXPECT_EQ(dialog.codeText(), "0x21");
}

TEST_F(CharMapTest, ShiftJisScrollsAndKeys) {
    CDlgCode dialog(&rich, nullptr, &fonts);
    dialog.setList()->setCurrentRow(2);
    EXPECT_EQ(dialog.mode(), kDoubleByteMode);
    EXPECT_TRUE(dialog.scrollBar()->isEnabled());
    EXPECT_EQ(dialog.scrollBar()->maximum(), 2031);
    EXPECT_EQ(dialog.fontBox()->currentText(), "Noto Sans CJK JP");
    // Built with a count, since comparing with "" would expect an empty string instead of one zero
    // byte.
    EXPECT_EQ(dialog.cellBytes(0), std::string(1, '\0'));
    EXPECT_EQ(dialog.cellBytes(255), "\xff");
    dialog.ScrollTo(16);
    EXPECT_EQ(dialog.cellBytes(0), std::string("\x81\x00", 2));
    // A page is 16 rows, held within 0 to 2031. Home and End move the cell, but with Ctrl they
    // move the scroll and leave the cell. Left in column 0 and Right in column 15 scroll by one
    // row and keep the cell: cell 31 at scroll 100 stays 31 at 101.
    const struct {
        int startScroll, startCell, key;
        bool ctrl;
        int scroll, cell;
    } keys[] = {
        {100, 5, Qt::Key_PageDown, false, 116, 5},
        {2030, 5, Qt::Key_PageDown, false, 2031, 5},
        {10, 5, Qt::Key_PageUp, false, 0, 5},
        {100, 5, Qt::Key_End, false, 100, 255},
        {100, 5, Qt::Key_Home, false, 100, 0},
        {100, 5, Qt::Key_End, true, 2031, 5},
        {100, 5, Qt::Key_Home, true, 0, 5},
        {100, 16, Qt::Key_Left, false, 99, 16},
        {100, 31, Qt::Key_Right, false, 101, 31},
        {100, 17, Qt::Key_Left, false, 100, 16},
        {0, 0, Qt::Key_Left, false, 0, 0},
    };
    for (const auto& k : keys) {
        // Both positions are set anew for each case, so no case depends on where the one before it
        // ended.
        dialog.ScrollTo(k.startScroll);
        dialog.SelectCell(k.startCell);
        QKeyEvent press(QEvent::KeyPress, k.key, k.ctrl ? Qt::ControlModifier : Qt::NoModifier);
        QApplication::sendEvent(dialog.grid(), &press);
        EXPECT_EQ(dialog.scroll(), k.scroll) << k.key << " " << k.startScroll;
        EXPECT_EQ(dialog.selectedCell(), k.cell) << k.key << " " << k.startScroll;
    }
    // Back to a single-byte set: the scroll bar off, the codes 0x00-0xFF.
    dialog.setList()->setCurrentRow(0);
    EXPECT_FALSE(dialog.scrollBar()->isEnabled());
    EXPECT_EQ(dialog.cellBytes(255), "\xff");
}

TEST_F(CharMapTest, InsertingKeepsTheDialogOpen) {
    CDlgCode dialog(&rich, nullptr, &fonts);
    dialog.show();
    dialog.setList()->setCurrentRow(2);
    // Scroll 30 plus row 2 is row 32, which is 16 rows past the first lead, hence lead 0x82.
    dialog.ScrollTo(32 - 2);  // lead 0x82 in row 2
    dialog.SelectCell(2 * 16);  // row 2, column 0: lead 0x82, trail 0x00 is no character
    EXPECT_FALSE(dialog.cellText(2 * 16));
    dialog.OnOK();
    EXPECT_EQ(rich.textLength(), 0);
    ASSERT_EQ(presenter.beeps.size(), 1u);
    // 0x82A0: hiragana a, twice, in the chosen face and set.
    dialog.ScrollTo(32 + 10 - 2);
    // Scroll 40 plus row 2 is row 42: 26 rows past the first lead, so lead 0x82 and trail row 10,
    // which is 0xA0.
    dialog.SelectCell(2 * 16);
    ASSERT_EQ(CellCodeText(dialog.cellBytes(dialog.selectedCell())), "0x82a0");
    dialog.OnOK();
    dialog.OnOK();
    EXPECT_EQ(rich.text16(), u"\u3042\u3042");
    EXPECT_TRUE(dialog.isVisible());
    // Taken at the second character, so the repeated insertion is shown to carry the face and set
    // too.
    const CharFormat format = rich.charFormatAt(1);
    EXPECT_EQ(format.bCharSet, 128);
    EXPECT_EQ(format.szFaceName, "Noto Sans CJK JP");
}

TEST_F(CharMapTest, NothingWithoutAFont) {
    // Emptied before the dialog is built, so that its font box is filled from nothing.
    fonts.fonts.clear();
    CDlgCode dialog(&rich, nullptr, &fonts);
    EXPECT_EQ(dialog.fontBox()->count(), 0);
    dialog.OnOK();
    EXPECT_EQ(rich.textLength(), 0);
    // Without a font OnOK does nothing at all, unlike a cell without a character, which beeps.
    EXPECT_TRUE(presenter.beeps.empty());
}

TEST_F(CharMapTest, Look) {
    // Registers the program's own font with Qt, so that the picture can show its glyphs without it
    // being installed.
    QFontDatabase::addApplicationFont(PARTIVONA_PROGRAM_DIR "/fonts/TessarinC.ttf");
    ListedFonts screen;
    screen.fonts = {font("DejaVu Sans", 0), font("Noto Sans CJK JP", 128), font("TessarinC", 2)};
    CDlgCode dialog(&rich, nullptr, &screen);
    dialog.setList()->setCurrentRow(2);
    dialog.ScrollTo(24);
    dialog.SelectCell(2 * 16 + 2);
    testing_dialogs::look(dialog, "char_map_shiftjis");
    dialog.setList()->setCurrentRow(1);
    dialog.SelectCell(169);
    testing_dialogs::look(dialog, "char_map_symbol");
}

}  // namespace
}  // namespace partivona
