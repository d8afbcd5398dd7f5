/*
 * Converts character formats between the system's record form and Qt's, and gives a text widget an
 * interface that reads, applies and replaces by character index. Applying builds a Qt format with
 * just the masked fields and merges it, so other properties in the document stay as they were.
 * Reading yields a full format, whose mask is then narrowed to the fields that agree over the
 * selection. Positions and text share one index, in which a paragraph break counts as one
 * character.
 */
#include "app/editing/text/rich_edit.h"

#include <algorithm>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "platform/core/codepage.h"

namespace partivona {

namespace {

constexpr int kCharSetProperty = QTextFormat::UserProperty + 1;
constexpr int kPitchProperty = QTextFormat::UserProperty + 2;
constexpr int kTwipsProperty = QTextFormat::UserProperty + 3;
constexpr int kAutoColourProperty = QTextFormat::UserProperty + 4;
constexpr int kSpaceAfterProperty = QTextFormat::UserProperty + 5;
constexpr double kTwipsPerPointReal = 20.0;
constexpr double kTwipsPerPixel = 15.0;  // at 96 dots per inch
constexpr char16_t kParagraphBreak = 13;

// Stores the lowest byte first by shifting, whatever the machine's byte order: 0x08000000 becomes
// 0, 0, 0, 8. at + 3 must stay inside the record.
void put32(std::array<std::uint8_t, kCharFormatBytes>& r, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) r[at + i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}
std::uint32_t get32(const std::array<std::uint8_t, kCharFormatBytes>& r, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(r[at + i]) << (8 * i);
    return v;
}

QColor fromColorRef(std::uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }
std::uint32_t toColorRef(const QColor& c) {
    return static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
           (static_cast<std::uint32_t>(c.blue()) << 16);
}

}  // namespace

std::array<std::uint8_t, kCharFormatBytes> toRecord(const CharFormat& f) {
    std::array<std::uint8_t, kCharFormatBytes> r{};
    put32(r, 0, f.cbSize);
    put32(r, 4, f.dwMask);
    put32(r, 8, f.dwEffects);
    put32(r, 12, static_cast<std::uint32_t>(f.yHeight));
    put32(r, 16, static_cast<std::uint32_t>(f.yOffset));
    put32(r, 20, f.crTextColor);
    r[24] = f.bCharSet;
    r[25] = f.bPitchAndFamily;
    const std::string face = platform::utf16ToCodePage(platform::utf8ToUtf16(f.szFaceName));
    // Copies at most 31 bytes, so byte 57 keeps its zero from r{} and ends the name; a longer face
    // is cut.
    for (std::size_t i = 0; i < face.size() && i + 1 < kFaceNameBytes; ++i) r[26 + i] = static_cast<std::uint8_t>(face[i]);
    return r;
}

CharFormat fromRecord(const std::array<std::uint8_t, kCharFormatBytes>& r) {
    CharFormat f;
    f.cbSize = get32(r, 0);
    f.dwMask = get32(r, 4);
    f.dwEffects = get32(r, 8);
    f.yHeight = static_cast<std::int32_t>(get32(r, 12));
    f.yOffset = static_cast<std::int32_t>(get32(r, 16));
    f.crTextColor = get32(r, 20);
    f.bCharSet = r[24];
    f.bPitchAndFamily = r[25];
    std::string face;
    for (std::size_t i = 0; i + 1 < kFaceNameBytes && r[26 + i] != 0; ++i) face.push_back(static_cast<char>(r[26 + i]));
    f.szFaceName = platform::utf16ToUtf8(platform::codePageToUtf16(face));
    return f;
}

QTextCharFormat toQtFormat(const CharFormat& f) {
    QTextCharFormat q;
    // A masked effect is written even when it is off: a merged Normal weight removes bold, while
    // an unset property would leave it.
    if (f.dwMask & CFM_BOLD) q.setFontWeight((f.dwEffects & CFE_BOLD) ? QFont::Bold : QFont::Normal);
    if (f.dwMask & CFM_ITALIC) q.setFontItalic((f.dwEffects & CFE_ITALIC) != 0);
    if (f.dwMask & CFM_UNDERLINE) q.setFontUnderline((f.dwEffects & CFE_UNDERLINE) != 0);
    if (f.dwMask & CFM_STRIKEOUT) q.setFontStrikeOut((f.dwEffects & 8) != 0);
    // A height of 0 or less sets neither property, so a merge keeps the size already there. 210
    // twips becomes 10.5 points.
    if ((f.dwMask & CFM_SIZE) && f.yHeight > 0) {
        q.setFontPointSize(f.yHeight / kTwipsPerPointReal);
        q.setProperty(kTwipsProperty, f.yHeight);
    }
    if (f.dwMask & CFM_FACE) q.setFontFamilies(QStringList{QString::fromStdString(f.szFaceName)});
    if (f.dwMask & CFM_COLOR) {
        const bool automatic = (f.dwEffects & CFE_AUTOCOLOR) != 0;
        // Written also when false, so that merging an explicit colour cancels an automatic flag
        // left by an earlier merge.
        q.setProperty(kAutoColourProperty, automatic);
        q.setForeground(automatic ? QColor(Qt::black) : fromColorRef(f.crTextColor));
    }
    if (f.dwMask & CFM_CHARSET) {
        q.setProperty(kCharSetProperty, int(f.bCharSet));
        q.setProperty(kPitchProperty, int(f.bPitchAndFamily));
    }
    return q;
}

CharFormat fromQtFormat(const QTextCharFormat& q) {
    CharFormat f;
    f.dwMask = CFM_ALL;
    if (q.fontWeight() >= QFont::Bold) f.dwEffects |= CFE_BOLD;
    if (q.fontItalic()) f.dwEffects |= CFE_ITALIC;
    if (q.fontUnderline()) f.dwEffects |= CFE_UNDERLINE;
    if (q.fontStrikeOut()) f.dwEffects |= 8;
    // The stored twips win over the point size, so code that changes the size must change this
    // property as well. Without it, 12 points gives 240.
    if (q.hasProperty(kTwipsProperty))
        f.yHeight = q.intProperty(kTwipsProperty);
    else
        f.yHeight = static_cast<std::int32_t>(q.fontPointSize() * kTwipsPerPointReal + 0.5);
    const QStringList families = q.fontFamilies().toStringList();
    f.szFaceName = (families.isEmpty() ? q.font().family() : families.front()).toStdString();
    if (q.boolProperty(kAutoColourProperty) || !q.hasProperty(QTextFormat::ForegroundBrush))
        f.dwEffects |= CFE_AUTOCOLOR;
    else
        f.crTextColor = toColorRef(q.foreground().color());
    f.bCharSet = static_cast<std::uint8_t>(q.intProperty(kCharSetProperty));
    f.bPitchAndFamily = static_cast<std::uint8_t>(q.intProperty(kPitchProperty));
    return f;
}

RichEdit::RichEdit(QWidget* parent) : QTextEdit(parent) {
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    document()->setDocumentMargin(0);
}

// Qt reports the format of the character before the cursor's position, so the cursor ends at index
// + 1. index must name an existing character.
CharFormat RichEdit::charFormatAt(int index) const {
    QTextCursor c(document());
    c.setPosition(index);
    c.setPosition(index + 1, QTextCursor::KeepAnchor);
    return fromQtFormat(c.charFormat());
}

std::uint32_t RichEdit::GetSelectionCharFormat(CharFormat& format) const {
    const QTextCursor cursor = textCursor();
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    if (start == end) {
        format = fromQtFormat(cursor.charFormat());
        return format.dwMask;
    }
    CharFormat first = charFormatAt(start);
    std::uint32_t mask = CFM_ALL;
    constexpr std::uint32_t kEffectBits[] = {CFM_BOLD, CFM_ITALIC, CFM_UNDERLINE, CFM_STRIKEOUT};
    for (int i = start + 1; i < end; ++i) {
        const CharFormat f = charFormatAt(i);
        // Effect and mask bits have the same values here, so one constant tests the effect and
        // clears the mask: one bold and one plain character drop CFM_BOLD.
        for (std::uint32_t bit : kEffectBits)
            if ((f.dwEffects & bit) != (first.dwEffects & bit)) mask &= ~bit;
        if (f.yHeight != first.yHeight) mask &= ~CFM_SIZE;
        if (f.szFaceName != first.szFaceName) mask &= ~CFM_FACE;
        // Automatic colour reads as crTextColor 0, the same as explicit black, so the flag is
        // needed to tell them apart.
        if (f.crTextColor != first.crTextColor || (f.dwEffects & CFE_AUTOCOLOR) != (first.dwEffects & CFE_AUTOCOLOR))
            mask &= ~CFM_COLOR;
        if (f.bCharSet != first.bCharSet) mask &= ~CFM_CHARSET;
    }
    // Fields whose bit is cleared still hold the first character's values, so callers must check
    // the mask. Passed to SetSelectionCharFormat, it leaves mixed fields alone.
    first.dwMask = mask;
    format = first;
    return mask;
}

void RichEdit::SetSelectionCharFormat(const CharFormat& format) {
    QTextCursor cursor = textCursor();
    const QTextCharFormat q = toQtFormat(format);
    // textCursor() is a copy, but its merge edits the shared document. With no selection the
    // widget itself must hold the format for what is typed next.
    if (cursor.hasSelection())
        cursor.mergeCharFormat(q);
    else
        mergeCurrentCharFormat(q);
}

void RichEdit::SetDefaultCharFormat(const CharFormat& format) {
    default_ = format;
    const QTextCharFormat q = toQtFormat(format);
    document()->setDefaultFont(q.font());
    // An empty document has no characters to carry the format, so it goes on the paragraph's own
    // character format.
    if (document()->isEmpty()) {
        QTextCursor c(document());
        c.select(QTextCursor::Document);
        c.mergeBlockCharFormat(q);
    }
    mergeCurrentCharFormat(q);
}

void RichEdit::setSelectionAlignment(Qt::Alignment alignment) {
    QTextBlockFormat block;
    block.setAlignment(alignment);
    textCursor().mergeBlockFormat(block);
}

Qt::Alignment RichEdit::alignmentAt(int index) const {
    return document()->findBlock(index).blockFormat().alignment();
}

void RichEdit::setSelectionSpaceAfter(std::int32_t twips) {
    QTextBlockFormat block;
    block.setBottomMargin(twips / kTwipsPerPixel);
    // The margin is in pixels, so the exact twips are kept beside it for spaceAfterAt: 100 twips
    // is about 6.67 pixels, yet 100 is read back.
    block.setProperty(kSpaceAfterProperty, twips);
    textCursor().mergeBlockFormat(block);
}

std::int32_t RichEdit::spaceAfterAt(int index) const {
    const QTextBlockFormat block = document()->findBlock(index).blockFormat();
    if (block.hasProperty(kSpaceAfterProperty)) return block.intProperty(kSpaceAfterProperty);
    return static_cast<std::int32_t>(block.bottomMargin() * kTwipsPerPixel + 0.5);
}

std::u16string RichEdit::text16() const {
    std::u16string out;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        if (b != document()->begin()) out.push_back(kParagraphBreak);
        const QString t = b.text();
        out.append(reinterpret_cast<const char16_t*>(t.utf16()), static_cast<std::size_t>(t.size()));
    }
    return out;
}

// Qt counts a final paragraph separator that text16 leaves out. Paragraphs ab and c count 5 in Qt
// and give 4 here, the size of text16.
int RichEdit::textLength() const { return document()->characterCount() - 1; }

void RichEdit::ReplaceSel(const std::u16string& text) {
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    std::u16string part;
    // Taken after the removal and used for each piece, so the new text has one format across its
    // paragraphs.
    const QTextCharFormat format = cursor.charFormat();
    const auto flush = [&] {
        if (!part.empty()) cursor.insertText(QString::fromUtf16(part.data(), static_cast<qsizetype>(part.size())), format);
        part.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i];
        if (ch == u'\r' || ch == u'\n' || ch == u'\u2029') {
            // Skips the LF of a CR LF pair, so a, CR, LF, b makes one break, while LF, LF makes
            // two.
            if (ch == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            // The pending characters belong before the break, so they are inserted first.
            flush();
            cursor.insertBlock(cursor.blockFormat(), format);
        } else {
            part.push_back(ch);
        }
    }
    flush();
    cursor.endEditBlock();
    setTextCursor(cursor);
}

// start becomes the anchor and end the caret, both limited to the text. With 5 characters, (3, 99)
// selects 3 to 5, and (-1, -1) selects everything, because a negative start becomes 0 and a
// negative end the text's end.
void RichEdit::SetSel(int start, int end) {
    const int last = textLength();
    QTextCursor c(document());
    c.setPosition(std::clamp(start, 0, last));
    c.setPosition(std::clamp(end < 0 ? last : end, 0, last), QTextCursor::KeepAnchor);
    setTextCursor(c);
}

int RichEdit::selectionStart() const { return textCursor().selectionStart(); }
int RichEdit::selectionEnd() const { return textCursor().selectionEnd(); }

// An index equal to textLength() gives the end of the text. cursorRect answers in viewport
// coordinates, hence the mapping to the widget's own.
CPoint RichEdit::PosFromChar(int index) const {
    QTextCursor c(document());
    c.setPosition(std::clamp(index, 0, textLength()));
    const QRect r = cursorRect(c);
    const QPoint p = viewport()->mapTo(this, r.topLeft());
    return CPoint(p.x(), p.y());
}

}  // namespace partivona
