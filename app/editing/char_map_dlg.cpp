/*
 * Lets the user pick a character from a 16 by 16 grid and insert it, in the chosen face, into a
 * rich edit. The grid stores no characters: a cell's bytes and text are worked out anew from the
 * character set, mode, scroll position, face and cell number that the dialog and its controls
 * hold. Mouse and keys on the grid change that state through the dialog, which then renews the
 * chosen character, its code and the preview. SelectCharSet settles the set, font list and mode
 * with signals blocked before it decodes anything.
 */
#include "app/editing/char_map_dlg.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/editing/dialogs/dialog_support.h"
#include "app/editing/text/rich_edit.h"
#include "app/editing/text/text_format_rules.h"
#include "app/shell/controls/control_paint.h"
#include "app/shell/font_combos.h"
#include "engine/model/text_helpers.h"
#include "platform/core/rounding.h"
#include "platform/ui/message_box.h"

namespace partivona {

namespace {

constexpr int kCharMapColumns = 16;
constexpr int kFaceMax = 31;
constexpr std::uint32_t kBeepOk = 0;
constexpr QRgb kGrey = 0xC0C0C0;
constexpr QRgb kDarkBlue = 0x000080;  // COLORREF 0x800000

struct CharSetEntry {
    const char* name;
    std::uint8_t charSet;
};
// The position in this array is also the row in the character-set list and the entry passed to
// SelectCharSet. The constructor relies on it too when it picks row 1 for the symbol set, so a new
// entry belongs at the end.
constexpr std::array<CharSetEntry, 3> kSets = {{{"ANSI_CHARSET", 0}, {"SYMBOL_CHARSET", 2}, {"SHIFTJIS_CHARSET", 128}}};

// The bytes decoded by iconv from a code page; none when the code page does not take all of them.
std::optional<std::u16string> decode(const char* codePage, const std::string& bytes) {
    iconv_t cd = iconv_open("UTF-16LE", codePage);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string in = bytes;
    std::array<char, 16> out{};
    char* inPtr = in.data();
    char* outPtr = out.data();
    std::size_t inLeft = in.size();
    std::size_t outLeft = out.size();
    const std::size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    // A lead byte with no trail byte makes iconv fail, and so does an invalid pair. Either way the
    // cell has no text, which is what turns it grey.
    if (done == static_cast<std::size_t>(-1) || inLeft != 0) return std::nullopt;
    std::u16string text;
    for (char* p = out.data(); p + 1 < outPtr; p += 2)
        text += static_cast<char16_t>(static_cast<std::uint8_t>(p[0]) | static_cast<std::uint8_t>(p[1]) << 8);
    if (text.empty() || text.find(u'\uFFFD') != std::u16string::npos) return std::nullopt;
    return text;
}

bool isMusicFace(const std::string& face) { return QString::fromStdString(face).compare(QLatin1String("TessarinC"), Qt::CaseInsensitive) == 0; }

}  // namespace

// In double-byte mode the grid is a window onto a long list of rows, with 16 codes to a row and 16
// rows to a lead byte. With scroll 20 and cell 35, c is 3 and r is 2, so d is 22: the trail byte
// is 6 * 16 + 3 = 0x63 and the lead byte is 1 + 128 = 0x81, giving 0x8163.
std::string CellBytes(std::int32_t mode, int scroll, int cell) {
    const int c = cell % kCharMapColumns;
    const int r = cell / kCharMapColumns;
    if (mode != kDoubleByteMode) return std::string(1, static_cast<char>(cell & 0xFF));
    const int d = std::clamp(scroll, 0, kCharMapScrollMax) + r;
    const auto trail = static_cast<char>((d % 16) * 16 + c);
    if (d < 16) return std::string(1, trail);
    return std::string{static_cast<char>(d / 16 + 128), trail};
}

// The casts to an unsigned byte matter: a plain char may be signed, and 0x81 would then print as
// 0xffffff81. An empty string prints as 0x00.
std::string CellCodeText(const std::string& bytes) {
    char text[16];
    if (bytes.size() >= 2)
        std::snprintf(text, sizeof text, "0x%02x%02x", static_cast<std::uint8_t>(bytes[0]), static_cast<std::uint8_t>(bytes[1]));
    else
        std::snprintf(text, sizeof text, "0x%02x", bytes.empty() ? 0u : static_cast<std::uint8_t>(bytes[0]));
    return text;
}

std::optional<std::u16string> DecodeCell(std::uint8_t charSet, const std::string& face, const std::string& bytes) {
    if (bytes.empty()) return std::nullopt;
    switch (charSet) {
    case kSymbolCharSet: {
        if (bytes.size() != 1) return std::nullopt;
        const auto b = static_cast<std::uint8_t>(bytes[0]);
        if (isMusicFace(face)) return std::u16string(1, musicGlyphChar(b));
        return std::u16string(1, static_cast<char16_t>(0xF000 + b));
    }
    case kShiftJisCharSet: return decode("CP932", bytes);
    default: return bytes.size() == 1 ? decode("CP1252", bytes) : std::nullopt;
    }
}

// ---- the grid ---------------------------------------------------------------------------------------------

class CharMapGrid : public QWidget {
public:
    explicit CharMapGrid(CDlgCode& dialog) : QWidget(&dialog), dialog_(dialog) {
        // Frames are drawn with a one-pixel pen, so a cell's right and bottom edges fall on the
        // next cell's left and top edges. The extra pixel keeps them visible in the last column
        // and row: 16 * 20 + 1 = 321.
        setFixedSize(kCharMapColumns * kCharMapCellSize + 1, kCharMapColumns * kCharMapCellSize + 1);
        setFocusPolicy(Qt::StrongFocus);
    }
    void setGridFont(const QFont& font) {
        font_ = font;
        update();
    }
    const QFont& gridFont() const { return font_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        // Each repaint decodes all 256 cells afresh, so a change of set, face or scroll position
        // needs no more than an update of the widget.
        for (int cell = 0; cell < kCharMapCells; ++cell) drawCell(p, cell);
    }
    void mousePressEvent(QMouseEvent* event) override {
        setFocus();
        if (const int cell = cellAt(event->position().toPoint()); cell >= 0) dialog_.SelectCell(cell);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (const int cell = cellAt(event->position().toPoint()); cell >= 0) {
            dialog_.SelectCell(cell);
            dialog_.OnOK();
        }
    }
    void keyPressEvent(QKeyEvent* event) override {
        const bool ctrl = (event->modifiers() & Qt::ControlModifier) != 0;
        // The dialog sees the key first. In double-byte mode some keys scroll the map, and a false
        // result lets the ordinary movement below go ahead.
        if (dialog_.gridKey(event->key(), ctrl)) return;
        int cell = dialog_.selectedCell();
        switch (event->key()) {
        case Qt::Key_Left: cell = std::max(0, cell - 1); break;
        case Qt::Key_Right: cell = std::min(kCharMapCells - 1, cell + 1); break;
        case Qt::Key_Up: cell = cell >= kCharMapColumns ? cell - kCharMapColumns : cell; break;
        case Qt::Key_Down: cell = cell + kCharMapColumns < kCharMapCells ? cell + kCharMapColumns : cell; break;
        case Qt::Key_Home: cell = 0; break;
        case Qt::Key_End: cell = kCharMapCells - 1; break;
        default: QWidget::keyPressEvent(event); return;
        }
        dialog_.SelectCell(cell);
    }

private:
    int cellAt(QPoint at) const {
        const int c = at.x() / kCharMapCellSize;
        const int r = at.y() / kCharMapCellSize;
        return c >= 0 && c < kCharMapColumns && r >= 0 && r < kCharMapColumns ? r * kCharMapColumns + c : -1;
    }
    void drawCell(QPainter& p, int cell) {
        const QRect box((cell % kCharMapColumns) * kCharMapCellSize, (cell / kCharMapColumns) * kCharMapCellSize, kCharMapCellSize,
                        kCharMapCellSize);
        const std::optional<std::u16string> text = dialog_.cellText(cell);
        const bool selected = cell == dialog_.selectedCell();
        QColor fill = Qt::white, frame = Qt::black, ink = Qt::black;
        if (!text) {
            fill = frame = QColor::fromRgb(kGrey);
        } else if (selected) {
            fill = QColor::fromRgb(kDarkBlue);
            ink = Qt::white;
            frame = hasFocus() ? QColor::fromRgb(kDarkBlue) : QColor(Qt::black);
        }
        p.setPen(frame);
        p.setBrush(fill);
        p.drawRect(box);
        if (!text) return;
        // The text centred, made smaller until it fits the cell.
        QFont font = font_;
        const QString s = QString::fromStdU16String(*text);
        // Sizes are tried from the font's own, 13 after applyFont, down to 5, and 5 is used even
        // if it is still too wide. The text may be two characters: CP932 reads 0xB1 as a complete
        // kana, so the pair 0xB1 0x41 decodes to that kana and an A.
        for (int size = font.pixelSize(); size > 4; --size) {
            font.setPixelSize(size);
            if (QFontMetrics(font).horizontalAdvance(s) <= kCharMapCellSize - 2) break;
        }
        p.setFont(font);
        p.setPen(ink);
        p.drawText(box, Qt::AlignCenter, s);
        if (selected && !hasFocus()) {
            p.setPen(QPen(Qt::black, 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(box.adjusted(2, 2, -2, -2));
        }
    }

    CDlgCode& dialog_;
    QFont font_;
};

namespace {

// The preview button: the chosen character large in the grid's face.
class PreviewButton : public QPushButton {
public:
    PreviewButton(const CDlgCode& dialog, const CharMapGrid& grid, QWidget* parent)
        : QPushButton(parent), dialog_(dialog), grid_(grid) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        QPushButton::paintEvent(event);
        QPainter p(this);
        QFont font = grid_.gridFont();
        font.setPixelSize(height() * 2 / 3);
        p.setFont(font);
        p.drawText(rect(), Qt::AlignCenter, QString::fromStdU16String(dialog_.chosen()));
    }

private:
    const CDlgCode& dialog_;
    const CharMapGrid& grid_;
};

}  // namespace

// ---- CDlgCode ---------------------------------------------------------------------------------------------

CDlgCode::CDlgCode(RichEdit* target, QWidget* parent, const FontEnumerator* fonts)
    : QDialog(parent), target_(target), fonts_(fonts) {
    setControlId(*this, IDD);
    setWindowTitle(QStringLiteral("Character Map"));
    grid_ = new CharMapGrid(*this);
    setControlId(*grid_, IDC_GRID);
    scroll_ = new QScrollBar(Qt::Horizontal, this);
    setControlId(*scroll_, IDC_SCROLL);
    scroll_->setRange(0, kCharMapScrollMax);
    scroll_->setSingleStep(1);
    scroll_->setPageStep(16);
    fontBox_ = new CFontComboBox(this);
    setControlId(*fontBox_, IDC_FONT);
    sets_ = new QListWidget(this);
    setControlId(*sets_, IDC_SETS);
    sets_->setFixedHeight(60);
    for (const CharSetEntry& set : kSets) sets_->addItem(QString::fromLatin1(set.name));
    code_ = new QLineEdit(this);
    setControlId(*code_, IDC_CODE);
    code_->setReadOnly(true);
    auto* preview = new PreviewButton(*this, *grid_, this);
    preview_ = preview;
    setControlId(*preview, IDC_PREVIEW);
    preview->setFixedSize(64, 64);
    preview->setFocusPolicy(Qt::NoFocus);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* side = new QVBoxLayout;
    side->addWidget(new QLabel(QStringLiteral("Font:"), this));
    side->addWidget(fontBox_);
    side->addWidget(new QLabel(QStringLiteral("Character set:"), this));
    side->addWidget(sets_);
    side->addWidget(preview, 0, Qt::AlignHCenter);
    side->addWidget(code_);
    side->addStretch();
    side->addWidget(buttons);
    auto* left = new QVBoxLayout;
    left->addWidget(grid_);
    left->addWidget(scroll_);
    auto* row = new QHBoxLayout(this);
    row->addLayout(left);
    row->addLayout(side);

    // OK inserts and stays open; Enter in the grid does the same.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(fontBox_, &QComboBox::currentIndexChanged, this, [this] { applyFont(); });
    connect(sets_, &QListWidget::currentRowChanged, this, [this](int entry) {
        if (entry >= 0) SelectCharSet(entry);
    });
    connect(scroll_, &QScrollBar::valueChanged, this, [this] {
        // cell_ is a place in the grid and not a character, so scrolling changes the chosen
        // character even though the same cell stays selected.
        cellChosen();
        grid_->update();
    });

    // Opening: the symbol set's fonts, cell 33, the scroll bar off, the symbol set chosen.
    charSet_ = kSymbolCharSet;
    // The font box is already connected, so an index change here runs applyFont at once. That
    // works only because the grid, scroll bar, code field and preview exist by now.
    fillFonts();
    scroll_->setEnabled(false);
    {
        const QSignalBlocker block(sets_);
        sets_->setCurrentRow(1);
    }
    applyFont();
    SelectCell(kFirstCell);
}

CDlgCode::~CDlgCode() = default;

QWidget* CDlgCode::grid() const { return grid_; }
int CDlgCode::scroll() const { return scroll_->value(); }
QString CDlgCode::codeText() const { return code_->text(); }

std::string CDlgCode::face() const {
    const FontRecord* record = fontBox_->currentIndex() >= 0 ? fontBox_->record(fontBox_->currentIndex()) : nullptr;
    return record ? record->faceName : std::string();
}

std::string CDlgCode::cellBytes(int cell) const { return CellBytes(mode_, scroll_->value(), cell); }

std::optional<std::u16string> CDlgCode::cellText(int cell) const { return DecodeCell(charSet_, face(), cellBytes(cell)); }

// The current font and any typed text are dropped, then the box is refilled for charSet_ and its
// first font chosen. Callers must therefore set charSet_ beforehand.
void CDlgCode::fillFonts() {
    fontBox_->setCurrentIndex(-1);
    fontBox_->setEditText(QString());
    CFontComboBox::FillFontList(fonts_, *fontBox_, charSet_);
    fontBox_->setCurrentIndex(fontBox_->count() > 0 ? 0 : -1);
}

// The face affects decoding as well as drawing, because a symbol byte maps differently for the
// music font. So the chosen character is worked out again here, and setting the grid font repaints
// the cells.
void CDlgCode::applyFont() {
    QFont font(QString::fromStdString(face()));
    // Half a cell in points at 96 dpi.
    font.setPixelSize(MulDiv(kCharMapCellSize / 2, 96, 72));
    font.setWeight(QFont::Normal);
    grid_->setGridFont(font);
    cellChosen();
    preview_->update();
}

void CDlgCode::SelectCharSet(int entry) {
    if (entry < 0 || entry >= static_cast<int>(kSets.size())) return;
    charSet_ = kSets[static_cast<std::size_t>(entry)].charSet;
    if (sets_->currentRow() != entry) {
        const QSignalBlocker block(sets_);
        sets_->setCurrentRow(entry);
    }
    {
        // Filling the box would otherwise run applyFont while charSet_ is new and mode_ is still
        // the old one.
        const QSignalBlocker block(fontBox_);
        fillFonts();
    }
    // This block lasts to the end of the method, so moving the scroll bar to 0 refreshes nothing
    // by itself; applyFont does it once with the final mode.
    const QSignalBlocker block(scroll_);
    if (charSet_ == kShiftJisCharSet) {
        mode_ = kDoubleByteMode;
        scroll_->setEnabled(true);
        scroll_->setValue(0);
    } else {
        mode_ = kSingleByteMode;
        scroll_->setValue(0);
        scroll_->setEnabled(false);
    }
    applyFont();
}

// A number outside the grid is pulled to the nearest cell, so 300 selects 255. Cells that do not
// decode can be selected too; chosen_ is then empty.
void CDlgCode::SelectCell(int cell) {
    cell_ = std::clamp(cell, 0, kCharMapCells - 1);
    cellChosen();
    grid_->update();
}

void CDlgCode::ScrollTo(int position) { scroll_->setValue(std::clamp(position, 0, kCharMapScrollMax)); }

// Brings chosen_, the code field and the preview in line with cell_. It does not repaint the grid,
// which is left to the callers. The code is shown even for a cell without a character.
void CDlgCode::cellChosen() {
    const std::string bytes = cellBytes(cell_);
    chosen_ = cellText(cell_).value_or(std::u16string());
    code_->setText(QString::fromStdString(CellCodeText(bytes)));
    preview_->update();
}

bool CDlgCode::gridKey(int key, bool ctrl) {
    if (mode_ != kDoubleByteMode) return false;
    const int position = scroll_->value();
    const int column = cell_ % kCharMapColumns;
    switch (key) {
    // Sixteen rows make one lead byte, so a page keeps the trail byte: from scroll 20, Page Down
    // takes cell 35 from 0x8163 to 0x8263. ScrollTo limits positions beyond either end.
    case Qt::Key_PageUp: ScrollTo(position - 16); return true;
    case Qt::Key_PageDown: ScrollTo(position + 16); return true;
    case Qt::Key_Home:
        if (ctrl) ScrollTo(0);
        else SelectCell(0);
        return true;
    case Qt::Key_End:
        if (ctrl) ScrollTo(kCharMapScrollMax);
        else SelectCell(kCharMapCells - 1);
        return true;
    case Qt::Key_Left:
        // In the first column the map scrolls back one row and the selected cell stays in place.
        // In other columns the grid moves the selection itself.
        if (column != 0) return false;
        ScrollTo(position - 1);
        return true;
    case Qt::Key_Right:
        if (column != kCharMapColumns - 1) return false;
        ScrollTo(position + 1);
        return true;
    default: return false;
    }
}

void CDlgCode::OnOK() {
    const std::string name = face();
    // With no font chosen the method ends quietly, while a cell without a character or a missing
    // target beeps.
    if (name.empty()) return;
    const std::optional<std::u16string> text = cellText(cell_);
    if (!text || !target_) {
        platform::ui::messageBeep(kBeepOk);
        return;
    }
    CharFormat format;
    format.dwMask = CFM_FACE | CFM_CHARSET;
    format.szFaceName = CutUtf8(name, kFaceMax);
    format.bCharSet = charSet_;
    if (const FontRecord* record = fontBox_->record(fontBox_->currentIndex())) format.bPitchAndFamily = record->pitchAndFamily;
    // The format goes to the selection before the text replaces it. In the other order it would be
    // applied to whatever is selected after the insertion.
    SetRichSelCharFormat(format, *target_);
    target_->ReplaceSel(*text);
}

}  // namespace partivona
