/*
 * Fills, reads and draws the editable combo boxes for font faces, point sizes and paragraph gaps.
 * An enumerator reports fonts; the font box keeps one record per face it lists, and the size box
 * turns the fonts of one face into a list of points. Sizes travel as twips (a twentieth of a
 * point) and are converted to and from the visible text by one pair of functions, which the boxes'
 * setters and list filling share. Items of the font box carry an index into the record array, so
 * its items and records must be cleared together. Changes leave through callbacks the owner sets,
 * each of which may be empty.
 */
#include "app/shell/font_combos.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include <QAbstractItemView>
#include <QApplication>
#include <QCollator>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include "app/shell/controls/control_paint.h"
#include "platform/core/codepage.h"
#include "platform/core/logfont.h"
#include "platform/core/rounding.h"
#include "platform/ui/message_box.h"

namespace partivona {

namespace {

constexpr std::uint32_t kMarksBitmap = 20201;
constexpr int kMarkWidth = 16;
constexpr int kMarkHeight = 15;
// The face name starts 6 pixels after the 16-pixel mark, and keeps that indent on rows without a
// mark so that the names line up.
constexpr int kFaceLeft = 22;
constexpr std::uint32_t kMsgBadSize = 61216;
constexpr int kStandardSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
constexpr int kTwipsPerPoint = 20;
constexpr int kMinTypedPoints = 8;
constexpr int kMaxTypedPoints = 72;
constexpr int kMinGap = 1;
constexpr int kMaxGap = 50;
constexpr quintptr kNoRecord = ~quintptr{0};

// Borrowed, not owned: an enumerator set here must stay alive until it is replaced or reset to
// null.
const FontEnumerator* screenOverride = nullptr;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// ---- fonts -------------------------------------------------------------------------------------------------

std::vector<EnumeratedFont> QtFontEnumerator::Families() const {
    // A family yields up to three entries, in the order Western, Japanese, symbol. The order
    // matters to FillFontList, which keeps the first entry of a face that passes its character set
    // filter: with the default set, a face covering both Latin and Japanese is listed with its
    // Western record.
    std::vector<EnumeratedFont> out;
    for (const QString& family : QFontDatabase::families()) {
        const bool scalable = QFontDatabase::isSmoothlyScalable(family);
        bool japanese = false;
        bool other = false;
        bool symbol = family.compare(QLatin1String("TessarinC"), Qt::CaseInsensitive) == 0;
        for (QFontDatabase::WritingSystem ws : QFontDatabase::writingSystems(family)) {
            if (ws == QFontDatabase::Japanese) japanese = true;
            else other = true;
            if (ws == QFontDatabase::Symbol) symbol = true;
        }
        // A family for which Qt reports no writing system still gets a Western entry, so no family
        // drops out of the list.
        if (!japanese) other = true;
        EnumeratedFont font;
        font.faceName = family.toStdString();
        font.trueType = scalable;
        font.raster = !scalable;
        font.pitchAndFamily = QFontDatabase::isFixedPitch(family) ? 1 : 2;
        // The one font object is reused for the entries; only the character set and script name
        // change between the pushes.
        if (other) {
            font.charSet = kAnsiCharSet;
            font.scriptName = "Western";
            out.push_back(font);
        }
        if (japanese) {
            font.charSet = kShiftJisCharSet;
            font.scriptName = QFontDatabase::writingSystemName(QFontDatabase::Japanese).toStdString();
            out.push_back(font);
        }
        if (symbol) {
            font.charSet = kSymbolCharSet;
            font.scriptName = "Symbol";
            out.push_back(font);
        }
    }
    return out;
}

std::vector<EnumeratedFont> QtFontEnumerator::FontsOf(const std::string& face) const {
    const QString family = QString::fromStdString(face);
    std::vector<EnumeratedFont> out;
    // An unknown face gives an empty result, which leaves the size box without items.
    if (!QFontDatabase::hasFamily(family)) return out;
    EnumeratedFont font;
    font.faceName = face;
    const bool japanese = QFontDatabase::writingSystems(family).contains(QFontDatabase::Japanese);
    font.charSet = japanese ? kShiftJisCharSet : kAnsiCharSet;
    if (QFontDatabase::isSmoothlyScalable(family)) {
        font.trueType = true;
        out.push_back(font);
        return out;
    }
    font.raster = true;
    for (int points : QFontDatabase::pointSizes(family)) {
        // Points become pixels at the enumerator's resolution: 12 points at 96 per inch is 16
        // pixels, and 10 points is 13.33, rounded to 13. The internal leading stays 0, so
        // FillSizeList converts the whole height back.
        font.height = static_cast<int>(std::lround(points * LogPixelsY() / 72.0));
        out.push_back(font);
    }
    return out;
}

const FontEnumerator& ScreenFonts() {
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid when no override is set.
    static const QtFontEnumerator qtFonts;
    return screenOverride ? *screenOverride : qtFonts;
}

void SetScreenFonts(const FontEnumerator* fonts) { screenOverride = fonts; }

// ---- size texts --------------------------------------------------------------------------------------------

int SizeTextToTwips(std::string_view text) {
    // The number is scanned by hand first, so that strtod sees only plain decimal text and forms
    // it would also take, such as hexadecimal or "inf", are refused.
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    if (i == text.size()) return kSizeEmpty;
    // A decimal number: sign, digits, fraction, exponent.
    std::size_t j = i;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    const std::size_t digitsFrom = j;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
    std::size_t digits = j - digitsFrom;
    if (j < text.size() && text[j] == '.') {
        ++j;
        const std::size_t fractionFrom = j;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
        // Digits on both sides of the point are counted together: "5." and ".5" are numbers, while
        // "." or a lone sign is not.
        digits += j - fractionFrom;
    }
    if (digits == 0) return kSizeNotNumber;
    if (j < text.size() && (text[j] == 'e' || text[j] == 'E')) {
        // The exponent is taken only when digits follow it. In "12e" the scan stops after 12, and
        // the left-over "e" then makes the text not a number.
        std::size_t k = j + 1;
        if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
        const std::size_t expFrom = k;
        while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) ++k;
        if (k > expFrom) j = k;
    }
    const double value = std::strtod(std::string(text.substr(i, j - i)).c_str(), nullptr);
    // The tail is checked before the sign, so "-5x" gives kSizeNotNumber while "-5" gives 0.
    for (std::size_t k = j; k < text.size(); ++k)
        if (!isBlank(text[k])) return kSizeNotNumber;
    if (value < 0) return 0;
    // The fraction of a twip is dropped: 12.34 points is 246.8 and gives 246. An infinite value,
    // as from "1e999", fails the comparison below and gives INT_MAX.
    const double twips = value * kTwipsPerPoint;
    // Sizes beyond 32 bits are refused as every size above the largest is.
    if (!(twips < static_cast<double>(INT_MAX))) return INT_MAX;
    return static_cast<int>(twips);
}

std::string TwipsToSizeText(int twips) {
    if (twips < 0) return {};
    long points = twips / kTwipsPerPoint;
    // An odd count of half points means the remainder is at least 10 twips, so the size rounds up:
    // 210 / 10 = 21 is odd and gives 11, while 209 / 10 = 20 is even and gives 10.
    if ((twips / 10) % 2 == 1) ++points;
    return std::to_string(points);
}

long long WholeNumber(const QString& text) {
    // Reading stops at the first character that is not a digit, and what follows is ignored:
    // "10.5" gives 10 and "12pt" gives 12.
    const std::string s = text.toStdString();
    std::size_t i = 0;
    while (i < s.size() && (isBlank(s[i]) || s[i] == '\n' || s[i] == '\r')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    long long value = 0;
    // The value saturates at INT_MAX + 1, so a long run of digits cannot overflow. The extra 1
    // lets "-2147483648" come out as INT_MIN; the clamp below brings the positive case back to
    // INT_MAX.
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i)
        value = std::min<long long>(value * 10 + (s[i] - '0'), static_cast<long long>(INT_MAX) + 1);
    return std::clamp<long long>(negative ? -value : value, INT_MIN, INT_MAX);
}

std::string CutFaceName(const std::string& face) {
    // The limit counts bytes of the code page, not of UTF-8, so the cut is made after the
    // conversion. The 1 taken off LF_FACESIZE leaves room for the terminating null of a LOGFONT
    // face name.
    const std::string bytes = platform::utf8ToCodePage(face);
    return platform::codePageToUtf8(platform::cutCodePage(bytes, LF_FACESIZE - 1));
}

// ---- the base box ------------------------------------------------------------------------------------------

CLocalComboBox::CLocalComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    // Without this, Qt would add typed text to the list when Enter is pressed.
    setInsertPolicy(QComboBox::NoInsert);
    setFont(QApplication::font());
}

CLocalComboBox::~CLocalComboBox() = default;

const FontRecord* CLocalComboBox::record(int index) const {
    if (index < 0 || index >= count()) return nullptr;
    // The item holds its record's position in the array, not its row, because sorted insertion
    // shifts the rows. The bounds check makes a box without records answer null.
    const quintptr at = itemData(index).value<quintptr>();
    return at < m_arrayFontDesc.size() ? m_arrayFontDesc[at].get() : nullptr;
}

// Call this together with clearing the items: items left behind would pick up the wrong records
// once the array is filled again.
void CLocalComboBox::FreeRecords() { m_arrayFontDesc.clear(); }

void CLocalComboBox::keyPressEvent(QKeyEvent* event) {
    // Up and Down open the closed list.
    if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) &&
        !(event->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) && !view()->isVisible()) {
        // The base class would instead step to the neighbouring item and change the selection with
        // the list still closed.
        showPopup();
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void CLocalComboBox::showPopup() {
    // Runs before the list appears, so the handler can still refill it.
    if (onDropDown) onDropDown();
    QComboBox::showPopup();
}

void CLocalComboBox::hidePopup() {
    // Visibility is read before the base call closes the list, so that onCloseUp runs only when a
    // list was really open.
    const bool open = view()->isVisible();
    QComboBox::hidePopup();
    if (open && onCloseUp) onCloseUp();
}

int CLocalComboBox::GetSizeInTwips(const CLocalComboBox& box) { return SizeTextToTwips(box.boxText().toStdString()); }

void CLocalComboBox::SetSizeInTwips(CLocalComboBox& box, int twips) {
    // Compares sizes, not texts, so a typed "10.5" survives an update to 210 twips instead of
    // being rewritten as "11".
    if (twips != GetSizeInTwips(box)) {
        const QString text = QString::fromStdString(TwipsToSizeText(twips));
        const int index = box.findText(text, Qt::MatchExactly);
        if (index >= 0) box.setCurrentIndex(index);
        else {
            box.setCurrentIndex(-1);
            box.setEditText(text);
        }
    }
    // Keeps the exact size, which the text may have lost in rounding to whole points.
    box.m_nTwipsLast = twips;
}

void CLocalComboBox::SetComboText(CLocalComboBox& box, const QString& text, bool exact) {
    const int index = box.findText(text, exact ? Qt::MatchFixedString : Qt::MatchStartsWith);
    if (index >= 0) {
        if (box.currentIndex() != index) box.setCurrentIndex(index);
    } else {
        box.setCurrentIndex(-1);
        box.setEditText(text);
    }
}

// ---- the font box ------------------------------------------------------------------------------------------

CFontComboBox::CFontComboBox(QWidget* parent) : CLocalComboBox(parent), m_bmFontType(LoadBundleBitmap(kMarksBitmap)) {
    // setItemDelegate does not take ownership; the delegate is freed as a child of the box, which
    // its constructor makes its parent.
    setItemDelegate(new FontItemDelegate(*this));
}

int CFontComboBox::CompareItem(const QString& a, const QString& b) {
    static const QCollator collator;
    return collator.compare(a, b);
}

int CFontComboBox::FindExact(const QString& text) const { return findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive); }

int CFontComboBox::AddFace(std::unique_ptr<FontRecord> record) {
    const QString name = QString::fromStdString(record->faceName);
    // Relies on the list being in collation order already. Adding "Bell" to "Arial" and "Courier"
    // puts it in row 1 while its record goes to index 2; a name that collates equal goes after the
    // existing one.
    int at = 0;
    while (at < count() && CompareItem(itemText(at), name) <= 0) ++at;
    const quintptr index = m_arrayFontDesc.size();
    m_arrayFontDesc.push_back(std::move(record));
    insertItem(at, name, QVariant::fromValue(index));
    return at;
}

void CFontComboBox::FillFontList(const FontEnumerator* context, CFontComboBox& box, std::uint8_t charSet) {
    // Saved first because clearing the box also clears its text.
    const QString kept = box.boxText();
    box.clear();
    box.FreeRecords();
    const FontEnumerator& fonts = context ? *context : ScreenFonts();
    for (const EnumeratedFont& font : fonts.Families()) {
        if (charSet != kDefaultCharSet && font.charSet != charSet) continue;
        if (font.charSet == kMacCharSet) continue;
        std::uint32_t type = 0;
        if (context) {
            type = font.trueType ? kFontOnDevice | kFontTrueType : font.device ? kFontOnDevice | kFontDevice : kFontOnDevice;
        } else {
            // Raster faces are left out of the screen's list only; a device's list keeps them.
            if (font.raster) continue;
            type = font.trueType ? kFontTrueType : 0;
        }
        // One item per face: later entries of the same face, for other character sets, are
        // skipped.
        if (box.FindExact(QString::fromStdString(font.faceName)) >= 0) continue;
        auto record = std::make_unique<FontRecord>();
        record->faceName = font.faceName;
        record->scriptName = font.scriptName;
        record->charSet = font.charSet;
        record->pitchAndFamily = font.pitchAndFamily;
        record->type = type;
        box.AddFace(std::move(record));
    }
    // An empty text would match every item as a prefix and select the first one. The index is then
    // set in either case, since Qt selects the first item added to an empty box by itself.
    const int index = kept.isEmpty() ? -1 : box.findText(kept, Qt::MatchStartsWith);
    box.setCurrentIndex(index);
    if (index < 0) box.setEditText(kept);
}

FontItemDelegate::FontItemDelegate(CFontComboBox& box) : QStyledItemDelegate(&box), box_(box) {}

void FontItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    painter->fillRect(option.rect, selected ? palette.highlight() : palette.base());
    const FontRecord* record = box_.record(index.row());
    if (record && (record->type & (kFontTrueType | kFontDevice)) && box_.marks()) {
        const QImage marks = ImageOfBitmap(box_.marks());
        // A face with both flags gets the TrueType mark.
        const int x = (record->type & kFontTrueType) ? kMarkWidth : 0;
        const QPainter::CompositionMode old = painter->compositionMode();
        // Combining by AND leaves the row's background under the white parts of the mark,
        // highlighted or not. The old mode must come back before the name is drawn.
        painter->setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        painter->drawImage(option.rect.topLeft(), marks, QRect(x, 0, kMarkWidth, kMarkHeight));
        painter->setCompositionMode(old);
    }
    painter->setPen(selected ? palette.highlightedText().color() : palette.text().color());
    const QRect text = option.rect.adjusted(kFaceLeft, 0, 0, 0);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignTop, index.data(Qt::DisplayRole).toString());
}

QSize FontItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // The row is at least as high as the mark, so a small font does not cut it off.
    const int h = std::max(QFontMetrics(QApplication::font()).height(), kMarkHeight);
    return QSize(option.rect.width() > 0 ? option.rect.width() : box_.width(), h);
}

// ---- the size box ------------------------------------------------------------------------------------------

CSizeComboBox::CSizeComboBox(QWidget* parent) : CLocalComboBox(parent) {}

void CSizeComboBox::InsertSize(CSizeComboBox& box, int twips) {
    const QString text = QString::fromStdString(TwipsToSizeText(twips));
    // Duplicates are judged by the visible text, so sizes that round to the same point share one
    // item: after 240 twips, 235 also reads "12" and is dropped. The item data keeps the unrounded
    // twips, by which the list is sorted.
    if (box.findText(text, Qt::MatchExactly) >= 0) return;
    int at = 0;
    while (at < box.count() && box.itemData(at).toUInt() <= static_cast<unsigned>(twips)) ++at;
    box.insertItem(at, text, QVariant(static_cast<unsigned>(twips)));
}

void CSizeComboBox::FillSizeList(const FontEnumerator& context, CSizeComboBox& box, const std::string& face) {
    box.clear();
    // The box is emptied even without a face, and unlike FillFontList this does not put the
    // earlier text back.
    if (face.empty()) return;
    box.m_nLogVert = context.LogPixelsY();
    box.m_bSJisRaster = 0;
    for (const EnumeratedFont& font : context.FontsOf(face)) {
        // One scalable font settles the list: any sizes gathered so far are replaced by the
        // standard ones.
        if (font.trueType || !font.raster) {
            box.clear();
            for (int points : kStandardSizes)
                box.addItem(QString::number(points), QVariant(static_cast<unsigned>(points * kTwipsPerPoint)));
            return;
        }
        // Once a Shift-JIS raster font has been added, the first font of another character set
        // ends the list.
        if (box.m_bSJisRaster && font.charSet != kShiftJisCharSet) return;
        // Character height without the leading, in twips: 16 pixels at 96 per inch is 16 * 1440 /
        // 96 = 240, listed as 12.
        InsertSize(box, MulDiv(font.height - font.internalLeading, 1440, box.m_nLogVert));
        if (font.charSet == kShiftJisCharSet) box.m_bSJisRaster = 1;
    }
}

void CSizeComboBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The check sees whole points only, so "7.9" reads as 7 and is refused. Text without
        // digits reads as 0 and is refused too.
        const long long points = WholeNumber(boxText());
        if (points < kMinTypedPoints || points > kMaxTypedPoints) {
            platform::ui::showMessage(kMsgBadSize);
            setCurrentIndex(-1);
        } else if (onSelChange) {
            onSelChange();
        }
        // Accepted in both cases, so Enter does not travel on to the parent widget.
        event->accept();
        return;
    }
    CLocalComboBox::keyPressEvent(event);
}

// ---- the gaps box ------------------------------------------------------------------------------------------

CGapsComboBox::CGapsComboBox(QWidget* parent) : CLocalComboBox(parent) {}

void CGapsComboBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // A held key sends the gap once; its repeats are still accepted below.
        if (!event->isAutoRepeat()) {
            // Out-of-range input is corrected without a message: "80" becomes 50, and "0" or text
            // without digits becomes 1.
            const int gaps = static_cast<int>(std::clamp<long long>(WholeNumber(boxText()), kMinGap, kMaxGap));
            // Deselecting clears the edit field, so it must come after the text is read and before
            // the corrected number is written.
            setCurrentIndex(-1);
            setEditText(QString::number(gaps));
            if (lineEdit()) lineEdit()->selectAll();
            if (onGaps) onGaps(gaps);
        }
        event->accept();
        return;
    }
    CLocalComboBox::keyPressEvent(event);
}

}  // namespace partivona
