/*
 * Edits lyrics in place in the score: a frame widget covers the lyric lines of one staff within
 * one block, and a small rich edit sits over the syllable of the current note. FillNoteList
 * gathers the notes and the line offsets, SelectEntry loads a syllable into the edit and empties
 * its record in the score, and CommitSyllable encodes it back. Keys reach the frame through
 * OnLyricMessage, which moves between notes, blocks and lines. Because the record is empty while
 * it is edited, a commit must come before the current note, line or block changes. The eight line
 * offsets are held in one table, which is copied into the measures after each change of layout.
 */
#include "app/editing/text/lyrics_edit_ctrl.h"

#include <algorithm>
#include <cstdlib>

#include <QFontMetrics>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include "app/editing/text/text_format_rules.h"
#include "app/shell/font_combos.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/text_run_codec.h"
#include "platform/core/codepage.h"
#include "platform/core/rounding.h"
#include "platform/ui/message_box.h"

namespace partivona {

namespace {

constexpr int kLines = 8;
// Eight offsets of two bytes each, at the start of a measure's head.
constexpr std::size_t kTableBytes = 16;
constexpr int kRowHeightAt100 = 9;     // pixels of a line's row at 100 %
constexpr int kFrameAbove = 32;        // page units between the frame's top and the staff (or highest line)
constexpr int kFrameBelow = 40;        // page units below the lowest line
constexpr int kMinBelow = 32;
constexpr int kRightMargin = 10;       // page units right of a syllable
constexpr int kStripPixels = 2;        // the left strip and the bottom strip
constexpr int kTopStripSlack = 4;      // a line dropped this far under the top strip's half row is deleted
constexpr int kLineLimitSlack = 5;     // a line never goes above half a row plus this
constexpr int kTwipsPerInch = 1440;
const QColor kHandleFill(192, 192, 192);
const QColor kHandleEdge(128, 128, 128);

// Two different marker values both mean that a line is absent, so presence has to be tested here
// and not by comparing with one of them.
bool exists(std::int16_t offset) { return offset != kNoLyricLine && offset != kNoLyricLineToo; }

// Offsets are signed and stored low byte first: the bytes 2C 01 give 300, and F6 FF gives -10. A
// head shorter than 16 bytes counts as a measure without lyric lines.
std::array<std::int16_t, kLines> readTable(const CKvMeas& meas) {
    std::array<std::int16_t, kLines> t;
    t.fill(kNoLyricLine);
    const auto head = meas.head();
    if (head.size() < kTableBytes) return t;
    for (int i = 0; i < kLines; ++i)
        t[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(head[2 * static_cast<std::size_t>(i)] |
                                                                   (head[2 * static_cast<std::size_t>(i) + 1] << 8));
    return t;
}

// Replaces only the first 16 bytes, so whatever follows the table in a longer head is kept. A head
// that is too short is replaced by a fresh one of exactly 16 bytes.
void storeTable(CKvMeas& meas, const std::array<std::int16_t, kLines>& t) {
    std::vector<std::uint8_t> head(meas.head().begin(), meas.head().end());
    if (head.size() < kTableBytes) head.assign(kTableBytes, 0);
    for (int i = 0; i < kLines; ++i) {
        const auto v = static_cast<std::uint16_t>(t[static_cast<std::size_t>(i)]);
        head[2 * static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v & 0xFF);
        head[2 * static_cast<std::size_t>(i) + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    meas.SetHead(static_cast<short>(head.size()), head.data());
}

// A text message attached to a note keeps its line index (0 to 7) in m_nY, not a position. The
// first match wins if a note has several texts on one line.
CKvMsg* lyricOn(CKvMsg& note, int line) {
    for (short i = 0; i < note.GetMsgNum(); ++i)
        if (CKvMsg* c = note.GetMsg(i); c && c->m_nKind == MsgKind::Text && c->m_nY == line) return c;
    return nullptr;
}

bool hasLyric(CKvMsg& note) {
    for (short i = 0; i < note.GetMsgNum(); ++i)
        if (CKvMsg* c = note.GetMsg(i); c && c->m_nKind == MsgKind::Text) return true;
    return false;
}

// The entries of a block on a staff, in measure and engine order, for a voice (0: all).
std::vector<LyricEntry> collectEntries(CKvBlock& block, CKvStaff& staff, int voice) {
    std::vector<LyricEntry> out;
    for (int k = 0; k < block.m_nMeasNum; ++k) {
        const long index = block.m_nFirstMeas + k;
        CKvMeas* meas = staff.GetMeas(index);
        if (!meas) continue;
        meas->ResetGetNextMsg(1, 1, 0, 0);
        short at = 0;
        while (CKvMsg* m = meas->GetNextMsg(at)) {
            // Voice 0 lets all voices through; with another value the messages of other voices
            // give no entry.
            if (voice != 0 && m->m_nVoice != voice) continue;
            if (m->m_nKind == MsgKind::Note || m->m_nKind == MsgKind::Rest) {
                out.push_back({static_cast<std::int16_t>(index), m});
            } else if (m->m_nKind == MsgKind::Chord) {
                // A chord gives a single entry. The member that already has a lyric, on whichever
                // line, is preferred over the first member, so that the existing syllable is
                // edited instead of a second one being added beside it. With a lyric on the second
                // of three notes, the entry points to the second.
                CKvMsg* first = nullptr;
                CKvMsg* withLyric = nullptr;
                for (short i = 0; i < m->GetMsgNum(); ++i) {
                    CKvMsg* member = m->GetMsg(i);
                    if (!member || (member->m_nKind != MsgKind::Note && member->m_nKind != MsgKind::Rest)) continue;
                    if (!first) first = member;
                    if (!withLyric && hasLyric(*member)) withLyric = member;
                }
                if (CKvMsg* chosen = withLyric ? withLyric : first) out.push_back({static_cast<std::int16_t>(index), chosen});
            }
        }
    }
    return out;
}

}  // namespace

// ---- the syllable's rich edit ---------------------------------------------------------------------------

CLyricsEditWnd::CLyricsEditWnd(CLyricsEditCtrl* owner, LyricEditorView& view)
    : RichEdit(view.widget()), owner_(owner), view_(view) {
    setObjectName(QString::number(kLyricsEditWndId));
    // A placeholder size; Fit gives the edit its real place once an anchor and a text are known.
    setGeometry(0, 0, 1, 1);
}

// Space, Tab and Enter move to another note and never reach the base class, because a separator
// inside the text would break the rule of one syllable per note. Shift with Space does nothing.
// Backtab is handled separately because Qt reports Shift+Tab under that key code.
void CLyricsEditWnd::keyPressEvent(QKeyEvent* event) {
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    switch (event->key()) {
    case Qt::Key_Space:
        if (!shift) owner_->OnLyricMessage(WM_LYRIC_NEXT_NOTE, 0);
        return;
    case Qt::Key_Tab: owner_->OnLyricMessage(shift ? WM_LYRIC_PREV_NOTE : WM_LYRIC_NEXT_NOTE, 0); return;
    case Qt::Key_Backtab: owner_->OnLyricMessage(WM_LYRIC_PREV_NOTE, 0); return;
    case Qt::Key_Return:
    case Qt::Key_Enter: owner_->OnLyricMessage(WM_LYRIC_NEXT_NOTE, 0); return;
    case Qt::Key_Backspace:
        // Only an empty syllable hands Backspace on to the previous note; otherwise it deletes
        // text as usual.
        if (textLength() == 0) {
            owner_->OnLyricMessage(WM_LYRIC_PREV_NOTE, 1);
            return;
        }
        break;
    // Plain Up and Down change to another lyric line, while with Ctrl they shift the current line
    // by one page unit. Ctrl is also passed as the last argument, so a shift from the keyboard is
    // written to the whole staff.
    case Qt::Key_Up: owner_->OnLyricMessage(WM_LYRIC_PREV_LINE, ctrl ? 1 : 0, ctrl); return;
    case Qt::Key_Down: owner_->OnLyricMessage(WM_LYRIC_NEXT_LINE, ctrl ? 1 : 0, ctrl); return;
    default: break;
    }
    const QString typed = event->text();
    if (!typed.isEmpty() && (typed == " " || typed == "\t")) return;
    if (!typed.isEmpty() && typed.at(0).isPrint()) {
        const int selected = selectionEnd() - selectionStart();
        // Selected characters are about to be replaced, so they don't count: in a full syllable
        // with three characters selected, one more can still be typed. Control characters from
        // shortcuts aren't printable and skip this test.
        if (textLength() - selected + typed.size() > static_cast<int>(quorbel::kMaxLyricChars)) {
            view_.Beep();
            return;
        }
    }
    RichEdit::keyPressEvent(event);
    Fit();
}

// Strips separators so that the pasted text stays one syllable: "la la" arrives as "lala". Text
// beyond the limit is cut off, and the beep sounds only when there is no room at all.
void CLyricsEditWnd::insertFromMimeData(const QMimeData* source) {
    if (!source || !source->hasText()) return;
    std::u16string text;
    for (QChar c : source->text())
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') text.push_back(c.unicode());
    const int room = static_cast<int>(quorbel::kMaxLyricChars) - (textLength() - (selectionEnd() - selectionStart()));
    if (room <= 0) {
        view_.Beep();
        return;
    }
    if (text.size() > static_cast<std::size_t>(room)) text.resize(static_cast<std::size_t>(room));
    ReplaceSel(text);
    Fit();
}

void CLyricsEditWnd::inputMethodEvent(QInputMethodEvent* event) {
    const QString commit = event->commitString();
    // Must be computed before the base class inserts the commit text, since both the cut and the
    // range marked further down depend on the length before insertion.
    const int room = static_cast<int>(quorbel::kMaxLyricChars) - (textLength() - (selectionEnd() - selectionStart()));
    if (commit.size() > room) {
        view_.Beep();
        // The event can't be shortened in place, so a copy with the same preedit text and
        // attributes carries only the characters that fit.
        QInputMethodEvent cut(event->preeditString(), event->attributes());
        cut.setCommitString(commit.left(std::max(room, 0)));
        RichEdit::inputMethodEvent(&cut);
    } else {
        RichEdit::inputMethodEvent(event);
    }
    if (!commit.isEmpty()) {
        // Text the code page holds came from a Japanese input method: it takes that character set.
        const std::u16string wide(reinterpret_cast<const char16_t*>(commit.utf16()), static_cast<std::size_t>(commit.size()));
        const std::string bytes = platform::utf16ToCodePage(wide);
        const bool beyondAscii = std::any_of(wide.begin(), wide.end(), [](char16_t c) { return c > 0x7F; });
        if (beyondAscii && platform::codePageToUtf16(bytes) == wide) {
            const int end = selectionEnd();
            // The caret stands behind the inserted text, so the range is counted back from it by
            // what was really inserted. A commit of 3 characters with room for 2 that ends at 7
            // gives the range 5 to 7.
            const int start = std::max(0, end - static_cast<int>(std::min<qsizetype>(commit.size(), room)));
            SetSel(start, end);
            CharFormat f = charFormatAt(start);
            // Narrowing the mask to the character set leaves font, size and effects of the
            // inserted text as they are.
            f.dwMask = CFM_CHARSET;
            f.bCharSet = kShiftJisCharSet;
            SetSelectionCharFormat(f);
            // Collapses the selection, otherwise the next key typed would replace the text just
            // committed.
            SetSel(end, end);
        }
    }
    Fit();
}

// An effect bit in the returned mask means that the selection is uniform, so the state is flipped.
// A mixed selection first gets the effect everywhere, and a second call then removes it. The mask
// is narrowed to this one effect so that the other attributes aren't overwritten.
void CLyricsEditWnd::ToggleCharEffect(std::uint32_t effect, std::uint32_t bit) {
    CharFormat format;
    const std::uint32_t mask = GetRichSelCharFormat(*this, format);
    if (mask & effect)
        format.dwEffects ^= bit;
    else
        format.dwEffects |= bit;
    format.dwMask = effect;
    SetRichSelCharFormat(format, *this);
    Fit();
}

// Returns 0 for off, 1 for on and 2 when the selection is mixed.
int CLyricsEditWnd::OnUpdateCharEffect(std::uint32_t effect, std::uint32_t bit) {
    CharFormat format;
    const std::uint32_t mask = GetRichSelCharFormat(*this, format);
    if (!(mask & effect)) return 2;
    return (format.dwEffects & bit) ? 1 : 0;
}

// The edit holds character heights scaled by the zoom; this takes the zoom out again. At twice
// kFullZoom a height of 400 is returned as 200. The product is formed in 64 bits so that it can't
// overflow.
CharFormat CLyricsEditWnd::GetLyricCharFormat() {
    CharFormat format;
    GetRichSelCharFormat(*this, format);
    format.dwMask &= kEditorReadMask;
    format.yHeight = static_cast<std::int32_t>(static_cast<std::int64_t>(format.yHeight) * kFullZoom / std::max(zoom, 1));
    return format;
}

// Formats the whole syllable whatever is selected, then restores the selection. The default format
// is set as well, because an empty syllable has no characters to carry the format to the text
// typed next.
void CLyricsEditWnd::SetLyricCharFormat(const CharFormat& format) {
    const int start = selectionStart();
    const int end = selectionEnd();
    CharFormat scaled = format;
    scaled.yHeight = MulDiv(format.yHeight, zoom, kFullZoom);
    SetSel(0, -1);
    SetRichSelCharFormat(scaled, *this);
    SetRichDefaultCharFormat(scaled, *this);
    SetSel(start, end);
    setFocus();
    Fit();
}

// Recolours the whole syllable and leaves its other attributes alone. No Fit is needed, as colour
// doesn't change the size.
void CLyricsEditWnd::SetLyricColor(COLORREF c) {
    const int start = selectionStart();
    const int end = selectionEnd();
    CharFormat f;
    f.dwMask = CFM_COLOR;
    f.crTextColor = c;
    SetSel(0, -1);
    SetRichSelCharFormat(f, *this);
    SetSel(start, end);
    colour = c;
}

// Sizes the edit around its anchor, measuring the text in the format of its first character. An
// empty syllable is measured as "1" in the caret's format, so the box never shrinks to nothing. It
// has to run after each change to the text, the font, the zoom or the anchor.
void CLyricsEditWnd::Fit() {
    const std::u16string text = text16();
    const CharFormat f = text.empty() ? fromQtFormat(textCursor().charFormat()) : charFormatAt(0);
    QFont font(QString::fromStdString(f.szFaceName));
    // Twips to pixels, rounded to nearest: at 96 dpi a height of 240 gives (23040 + 720) / 1440 =
    // 16. The height already includes the zoom, so the measured pixels do too.
    font.setPixelSize(std::max(1, (view_.verticalDpi() * f.yHeight + kTwipsPerInch / 2) / kTwipsPerInch));
    font.setBold(f.dwEffects & CFE_BOLD);
    font.setItalic(f.dwEffects & CFE_ITALIC);
    font.setUnderline(f.dwEffects & CFE_UNDERLINE);
    const QFontMetrics metrics(font);
    const QString shown = text.empty() ? QStringLiteral("1")
                                       : QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
    textHeight = metrics.height();
    const int widthPx = metrics.horizontalAdvance(shown) + 2 * metrics.averageCharWidth();
    const int z = std::max(zoom, 1);
    // Takes the zoom out because the rectangle is built in page units, and DocToClientRect applies
    // it again. At twice kFullZoom a width of 60 pixels becomes 30 units, so half is 15 to either
    // side of the anchor.
    const int half = widthPx * kFullZoom / z / 2;
    const CRect page(anchor.x - half, anchor.y, anchor.x + half + kRightMargin, anchor.y + textHeight * kFullZoom / z + 1);
    const CRect client = view_.DocToClientRect(page);
    setGeometry(client.left, client.top, std::max(client.Width(), 1), std::max(client.Height(), 1));
}

// ---- the frame ------------------------------------------------------------------------------------------

CLyricsEditCtrl::CLyricsEditCtrl(CKvDoc& doc, LyricEditorView& view) : QWidget(view.widget()), doc_(doc), view_(view) {
    setObjectName(QString::number(kLyricsEditCtrlId));
    // Without tracking, move events come only while a button is held, and the cursor couldn't
    // change shape over the strips.
    setMouseTracking(true);
    table_.fill(kNoLyricLine);
}

CLyricsEditCtrl::~CLyricsEditCtrl() {
    // The score's record is empty while its syllable is edited, so destroying the editor without
    // this commit would lose the text. When closing_ is set, the caller has already committed.
    // This must run while rich_ and entries_ still exist.
    if (!closing_) CommitSyllable();
    rich_.reset();
    entries_.clear();
}

// The order matters: FillNoteList needs staff_, and SelectEntry uses rich_ without checking it.
// The edit is a sibling of the frame, and being created later it is stacked above it. Returns
// false without a current block or staff, or when the block has no notes for the current voice.
bool CLyricsEditCtrl::Create() {
    if (!doc_.m_pCurBlock || !doc_.m_pCurStaff) return false;
    staff_ = doc_.m_pCurStaff;
    page_ = doc_.m_pCurPage;
    rich_ = std::make_unique<CLyricsEditWnd>(this, view_);
    rich_->zoom = zoom_;
    if (!FillNoteList(*doc_.m_pCurBlock)) return false;
    show();
    SelectEntry(0);
    return true;
}

// Returns 1 when the zoom changed and 0 when it was already set, in which case nothing is laid out
// again.
int CLyricsEditCtrl::SetZoom(int zoom) {
    if (zoom == zoom_) return 0;
    zoom_ = zoom;
    rowHeight_ = zoom * kRowHeightAt100 / kFullZoom;
    if (rich_) rich_->zoom = zoom;
    placeFrame();
    if (rich_) rich_->Fit();
    return 1;
}

CKvMeas* CLyricsEditCtrl::measOf(const LyricEntry& entry) const { return staff_ ? staff_->GetMeas(entry.meas) : nullptr; }

// The page's top, the block's top and the row's y add up to the staff's position in page units.
// Line offsets are measured from here and grow downwards: with the staff at 500, an offset of 60
// puts the line at 560.
int CLyricsEditCtrl::staffY() const {
    if (!block_) return 0;
    const int pageTop = block_->m_pPage ? block_->m_pPage->m_rcPage.top : 0;
    return pageTop + block_->m_rcBlock.top + block_->rowY(row_);
}

int CLyricsEditCtrl::lineY(int line) const { return staffY() + table_[static_cast<std::size_t>(line)]; }

bool CLyricsEditCtrl::lineExists(int line) const { return line >= 0 && line < kLines && exists(table_[static_cast<std::size_t>(line)]); }

int CLyricsEditCtrl::firstExistingLine() const {
    for (int l = 0; l < kLines; ++l)
        if (lineExists(l)) return l;
    return -1;
}

// Gives a y inside the frame widget in pixels, so frameClient_ must match the frame's present
// position.
int CLyricsEditCtrl::frameY(int pageY) const { return view_.DocToClientPoint(CPoint(0, pageY)).y - frameClient_.top; }

bool CLyricsEditCtrl::FillNoteList(CKvBlock& block) {
    if (!staff_) return false;
    const short row = block.GetStaffIndex(staff_);
    if (row < 0) return false;
    // Collected into a local list first, so that a block without usable notes returns false and
    // leaves the editor's state untouched. The moves between blocks rely on this when they try one
    // block after another.
    std::vector<LyricEntry> entries = collectEntries(block, *staff_, doc_.m_CtrlTool.currentVoice_);
    if (entries.empty()) return false;
    entries_ = std::move(entries);
    // The old index has no meaning in the new list; -1 makes CommitSyllable do nothing until
    // SelectEntry has chosen an entry.
    current_ = -1;
    block_ = &block;
    page_ = block.m_pPage;
    row_ = row;
    table_.fill(kNoLyricLine);
    for (int k = 0; k < block.m_nMeasNum; ++k) {
        CKvMeas* meas = staff_->GetMeas(block.m_nFirstMeas + k);
        if (!meas) continue;
        const auto t = readTable(*meas);
        for (std::size_t l = 0; l < t.size(); ++l)
            if (!exists(table_[l]) && exists(t[l])) table_[l] = t[l];
    }
    if (firstExistingLine() < 0) {
        table_[0] = kFirstLineOffset;
        line_ = 0;
    }
    writeTable(false);
    placeFrame();
    return true;
}

// With wholeStaff set, every measure of the staff takes over this table, including those in other
// blocks; otherwise only the measures of the current block do.
void CLyricsEditCtrl::writeTable(bool wholeStaff) {
    if (!staff_ || !block_) return;
    if (wholeStaff) {
        for (long i = 0; i < staff_->GetMeasNum(); ++i)
            if (CKvMeas* m = staff_->GetMeas(i)) storeTable(*m, table_);
    } else {
        for (int k = 0; k < block_->m_nMeasNum; ++k)
            if (CKvMeas* m = staff_->GetMeas(block_->m_nFirstMeas + k)) storeTable(*m, table_);
    }
    doc_.m_bChanged = 1;
}

void CLyricsEditCtrl::placeFrame() {
    // Offsets grow downwards, so "lowest" is the topmost line. The starting values keep a minimum
    // frame around the staff: offsets 60 and 90 give a top of staffY - 32 and a bottom of staffY +
    // 130.
    int lowest = 0;
    int highest = kMinBelow;
    for (int l = 0; l < kLines; ++l)
        if (lineExists(l)) {
            lowest = std::min<int>(lowest, table_[static_cast<std::size_t>(l)]);
            highest = std::max<int>(highest, table_[static_cast<std::size_t>(l)]);
        }
    framePage_.top = staffY() + lowest - kFrameAbove;
    framePage_.bottom = staffY() + highest + kFrameBelow;
    frameClient_ = view_.DocToClientRect(framePage_);
    setGeometry(frameClient_.left, frameClient_.top, std::max(frameClient_.Width(), 1), std::max(frameClient_.Height(), 1));
    update();
}

void CLyricsEditCtrl::SelectEntry(int index) {
    if (index < 0 || index >= static_cast<int>(entries_.size()) || !staff_ || !block_) return;
    doc_.ResetBackup();
    // Backs up the whole block's measures before the syllable's record is touched. The note
    // pointers are refreshed right after it, and only then may a lyric be looked up through them.
    for (int k = 0; k < block_->m_nMeasNum; ++k)
        if (CKvMeas* m = staff_->GetMeas(block_->m_nFirstMeas + k)) m->ObjectBackup(1, 0);
    for (LyricEntry& e : entries_) e.note = CKvMeas::GetNewPtr2(e.note);
    current_ = index;
    LyricEntry& entry = entries_[static_cast<std::size_t>(index)];
    CKvMsg* lyric = lyricOn(*entry.note, line_);
    doc_.JumpToMeas(entry.meas + 1);
    CKvMeas* meas = measOf(entry);
    const int pageLeft = page_ ? page_->m_rcPage.left : 0;
    const int noteX = meas ? meas->m_rcMeas.left + meas->MeasXToAbsX(entry.note->m_nX, entry.note->m_nKind) : 0;
    // The anchor is the horizontal centre of the syllable: the note's position plus half a head
    // width plus the lyric's own shift. With page 0, block 100, note 40, head width 12 and shift
    // -3 it lies at 143.
    rich_->anchor = CPoint(pageLeft + block_->m_rcBlock.left + noteX + doc_.GetHeadWidth(3) / 2 + (lyric ? lyric->m_nX : 0),
                           lineY(line_));
    rich_->lyric = lyric;
    rich_->zoom = zoom_;
    LyricDefaults defaults;
    defaults.font = doc_.m_CtrlTool.lyricFont_;
    defaults.colour = doc_.m_CtrlTool.currentColor_;
    // A note without a lyric on this line passes an empty record along with the tool's current
    // font and colour as defaults.
    const std::vector<std::uint8_t> record = lyric ? std::vector<std::uint8_t>(lyric->head().begin(), lyric->head().end())
                                                   : std::vector<std::uint8_t>{};
    rich_->colour = DecodeLyricRecord(record, *rich_, doc_.m_FontDatas, zoom_, defaults);
    if (lyric) lyric->SetHead(0, nullptr);  // not drawn twice while edited
    rich_->setSelectionAlignment(Qt::AlignHCenter);
    view_.HideCaret();
    rich_->Fit();
    view_.ScrollToCaret();
    rich_->show();
    rich_->setFocus();
}

void CLyricsEditCtrl::CommitSyllable() {
    if (current_ < 0 || current_ >= static_cast<int>(entries_.size()) || !rich_) return;
    std::optional<std::vector<std::uint8_t>> record = EncodeLyricRecord(*rich_, doc_.m_FontDatas, zoom_);
    if (!record) return;  // typing and pasting keep a syllable within its limit
    CKvMsg* note = entries_[static_cast<std::size_t>(current_)].note;
    // A reference into the edit, so a newly added message is remembered there and a later commit
    // updates it instead of adding another.
    CKvMsg*& lyric = rich_->lyric;
    // Clearing the text removes the lyric message itself; if the note had none, nothing is added.
    if (record->empty()) {
        if (lyric) doc_.DeleteMsg(lyric, CKvCtrlTool::m_fIsAutoPos);
        lyric = nullptr;
    } else {
        if (!lyric) {
            CKvMsg proto;
            proto.m_nKind = MsgKind::Text;
            proto.m_nX = 0;
            // m_nY of a text message takes the line index, which is what lyricOn searches for.
            proto.m_nY = static_cast<std::int16_t>(line_);
            proto.m_nVoice = note->m_nVoice;
            lyric = doc_.AddMsg(note, &proto, 1, 0);
            if (!lyric) {
                platform::ui::showMessage(kLyricMemoryMessage, platform::ui::MB_OK | platform::ui::MB_ICONSTOP);
                return;
            }
            lyric->MakeMsgCtrlPoint();
        }
        lyric->SetHead(static_cast<short>(record->size()), record->data());
    }
    doc_.m_bChanged = 1;
    doc_.GetReDrawRect();
    view_.Repaint();
}

// Lists the blocks in page order and then block order, so that the neighbours in the list are the
// previous and next blocks of the score.
std::vector<std::pair<CKvPage*, CKvBlock*>> CLyricsEditCtrl::blocks() const {
    std::vector<std::pair<CKvPage*, CKvBlock*>> out;
    for (short p = 0; p < doc_.GetPageNum(); ++p)
        if (CKvPage* page = doc_.GetPage(p))
            for (short b = 0; b < page->GetBlockNum(); ++b)
                if (CKvBlock* block = page->GetBlock(b)) out.emplace_back(page, block);
    return out;
}

void CLyricsEditCtrl::moveToNextNote() {
    CommitSyllable();
    if (current_ + 1 < static_cast<int>(entries_.size())) {
        SelectEntry(current_ + 1);
        return;
    }
    const auto all = blocks();
    auto at = std::find_if(all.begin(), all.end(), [&](const auto& pb) { return pb.second == block_; });
    if (at != all.end()) {
        for (++at; at != all.end(); ++at) {
            // Blocks where this staff is absent or has no notes for the voice are skipped.
            if (!FillNoteList(*at->second)) continue;
            // The new block may lack the current line. FillNoteList guarantees at least one line,
            // so the fallback index is valid.
            if (!lineExists(line_)) line_ = firstExistingLine();
            SelectEntry(0);
            return;
        }
    }
    view_.Beep();
    // Set before the view ends editing, since the syllable was committed at the top and the
    // destructor needn't do it again.
    closing_ = true;
    view_.EndInPlaceEditing();
}

void CLyricsEditCtrl::moveToPrevNote(bool) {
    CommitSyllable();
    if (current_ > 0) {
        SelectEntry(current_ - 1);
        return;
    }
    const auto all = blocks();
    auto at = std::find_if(all.begin(), all.end(), [&](const auto& pb) { return pb.second == block_; });
    if (at != all.end()) {
        // A reverse iterator refers to the element before its base, so the search starts with the
        // block before the current one: from index 2 it looks at 1, then 0.
        for (auto back = std::make_reverse_iterator(at); back != all.rend(); ++back) {
            if (!FillNoteList(*back->second)) continue;
            if (!lineExists(line_)) line_ = firstExistingLine();
            SelectEntry(static_cast<int>(entries_.size()) - 1);
            return;
        }
    }
    view_.Beep();
    // Stepping back from the first note of the score keeps the editor open and starts again at the
    // block's first entry. Editing ends only if the block can no longer be filled.
    if (!block_ || !FillNoteList(*block_)) {
        closing_ = true;
        view_.EndInPlaceEditing();
        return;
    }
    line_ = 0;
    SelectEntry(0);
}

void CLyricsEditCtrl::moveLine(int delta, bool wholeStaff) {
    if (!lineExists(line_)) return;
    const int offset = table_[static_cast<std::size_t>(line_)] + delta;
    // Keeps the line from rising too near the staff: with a row height of 9 the limit is 4 + 5, so
    // an offset of 9 is accepted and 8 is refused.
    if (offset < rowHeight_ / 2 + kLineLimitSlack) return;
    table_[static_cast<std::size_t>(line_)] = static_cast<std::int16_t>(offset);
    rich_->anchor.y += delta;
    rich_->Fit();
    writeTable(wholeStaff);
    placeFrame();
    view_.Repaint();
}

void CLyricsEditCtrl::changeLine(int direction) {
    if (!lineExists(line_)) return;
    int target = -1;
    for (int l = line_ + direction; l >= 0 && l < kLines; l += direction)
        if (lineExists(l)) {
            target = l;
            break;
        }
    if (target < 0) return;
    // Has to come before line_ changes, because a new lyric message is created on the line that
    // line_ names.
    CommitSyllable();
    line_ = target;
    SelectEntry(current_);
}

void CLyricsEditCtrl::OnLyricMessage(int message, int wParam, bool ctrl) {
    switch (message) {
    case WM_LYRIC_NEXT_NOTE: moveToNextNote(); break;
    case WM_LYRIC_PREV_NOTE: moveToPrevNote(wParam != 0); break;
    case WM_LYRIC_PREV_LINE:
        if (wParam)
            moveLine(-1, ctrl);
        else
            changeLine(-1);
        break;
    case WM_LYRIC_NEXT_LINE:
        if (wParam)
            moveLine(1, ctrl);
        else
            changeLine(1);
        break;
    default: break;
    }
}

void CLyricsEditCtrl::deleteLine(int line) {
    for (const LyricEntry& e : entries_)
        while (CKvMsg* lyric = lyricOn(*e.note, line)) {
            const short before = e.note->GetMsgNum();
            doc_.DeleteMsg(lyric, CKvCtrlTool::m_fIsAutoPos);
            // Stops the loop when a deletion didn't reduce the note's messages, which would
            // otherwise find the same lyric for ever.
            if (e.note->GetMsgNum() == before) break;
        }
    table_[static_cast<std::size_t>(line)] = kNoLyricLine;
    if (line == line_) {
        line_ = firstExistingLine();
        if (line_ < 0) {
            table_[0] = kFirstLineOffset;
            line_ = 0;
        }
    }
}

void CLyricsEditCtrl::drawMarker(int pageY) {
    QImage* image = view_.windowImage();
    if (!image) return;
    QPainter painter(image);
    // With exclusive or, drawing the same line a second time restores the pixels. Each marker must
    // therefore be drawn once more at the same y before it is forgotten.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
    const int y = view_.DocToClientPoint(CPoint(0, pageY)).y;
    painter.drawLine(0, y, image->width(), y);
}

void CLyricsEditCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int w = width();
    const int h = height();
    const int r = rowHeight_;
    painter.fillRect(rect(), Qt::white);
    painter.setPen(Qt::black);
    // The outline leaves out a square of one row at the top right; a press there starts a new
    // line.
    const QPoint outline[] = {{0, 0}, {w - r - 1, 0}, {w - r - 1, r}, {w - 1, r}, {w - 1, h - 1}, {0, h - 1}};
    painter.drawPolygon(outline, 6);
    const auto handle = [&](int y) {
        const int half = std::max(r / 2, 2);
        const QPoint hex[] = {{w - 1, y}, {w - 3, y - half}, {w - 6, y - half}, {w - 8, y}, {w - 6, y + half}, {w - 3, y + half}};
        painter.setBrush(kHandleFill);
        painter.setPen(kHandleEdge);
        painter.drawPolygon(hex, 6);
    };
    for (int l = 0; l < kLines; ++l)
        if (lineExists(l)) handle(frameY(lineY(l)));
    // A new line isn't in the table until it is dropped, so its handle is drawn separately.
    if (drag_ == NewLine) handle(frameY(staffY() + newLineOffset_));
}

// The zones are tested in this order: bottom strip, top right corner, top strip, line rows, left
// strip. With a row height of 9, the corner covers y below 9 and the top strip y below 5. The
// syllable is committed first, so that the score shows it during the drag.
void CLyricsEditCtrl::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    const int w = width();
    const int h = height();
    const int r = rowHeight_;
    rich_->hide();
    CommitSyllable();
    drag_ = None;
    if (p.y() > h - 3) {
        drag_ = BottomEdge;
    } else if (p.y() < r && p.x() >= w - r - 1) {
        // The new line takes the first free number. When all eight are in use, drag_ stays None
        // and the press has no effect.
        for (int l = 0; l < kLines; ++l)
            if (!lineExists(l)) {
                drag_ = NewLine;
                dragLine_ = l;
                newLineOffset_ = -(r / 2);
                break;
            }
    } else if (p.y() < r / 2 + 1) {
        drag_ = TopEdge;
    } else if (p.x() > kStripPixels) {
        for (int l = 0; l < kLines; ++l)
            if (lineExists(l) && std::abs(p.y() - frameY(lineY(l))) <= r / 2) {
                drag_ = OneLine;
                dragLine_ = l;
                newLineOffset_ = table_[static_cast<std::size_t>(l)];  // put back when the deletion is declined
                break;
            }
    } else {
        drag_ = AllLines;
    }
    // Kept in the parent's coordinates, because the frame itself moves during the drag and its
    // local coordinates shift with it.
    press_ = last_ = mapToParent(p);
    grabMouse();
}

void CLyricsEditCtrl::mouseMoveEvent(QMouseEvent* event) {
    const QPoint local = event->position().toPoint();
    if (drag_ == None) {
        const int r = rowHeight_;
        if ((local.y() < r / 2 + 1 && local.x() < width() - r - 1) || local.y() > height() - 3)
            setCursor(Qt::SizeVerCursor);
        else if (local.x() <= kStripPixels)
            setCursor(Qt::SizeAllCursor);
        else
            setCursor(Qt::ArrowCursor);
        return;
    }
    const QPoint p = mapToParent(local);
    const int pageY = view_.ClientToDocPoint(CPoint(p.x(), p.y())).y;
    const int dy = pageY - view_.ClientToDocPoint(CPoint(last_.x(), last_.y())).y;
    // Old markers are erased at their old positions before the table or the frame changes.
    for (int y : markers_) drawMarker(y);
    markers_.clear();
    // Converts half a row from pixels back to page units: at twice kFullZoom a row of 18 pixels
    // gives 9 units, so half is 4.
    const int halfRow = rowHeight_ * kFullZoom / std::max(zoom_, 1) / 2;
    switch (drag_) {
    case TopEdge: {
        // The top edge can't pass below a line's row: with the mouse at 540, a line at 530 and
        // half a row of 4, the top stays at 526. The bottom edge mirrors this.
        int limit = pageY;
        for (int l = 0; l < kLines; ++l)
            if (lineExists(l)) limit = std::min(limit, lineY(l) - halfRow);
        framePage_.top = std::min(pageY, limit);
        break;
    }
    case BottomEdge: {
        int limit = pageY;
        for (int l = 0; l < kLines; ++l)
            if (lineExists(l)) limit = std::max(limit, lineY(l) + halfRow);
        framePage_.bottom = std::max(pageY, limit);
        break;
    }
    case AllLines:
        framePage_.OffsetRect(0, dy);
        for (int l = 0; l < kLines; ++l)
            if (lineExists(l)) {
                table_[static_cast<std::size_t>(l)] = static_cast<std::int16_t>(table_[static_cast<std::size_t>(l)] + dy);
                markers_.push_back(lineY(l));
            }
        break;
    case OneLine:
        // The line goes to the mouse position itself instead of being shifted by dy, and the
        // frame's bottom grows when the line is pulled past it.
        table_[static_cast<std::size_t>(dragLine_)] = static_cast<std::int16_t>(pageY - staffY());
        framePage_.bottom = std::max<int>(framePage_.bottom, pageY + halfRow);
        markers_.push_back(pageY);
        break;
    case NewLine:
        newLineOffset_ = pageY - staffY();
        markers_.push_back(pageY);
        break;
    case None: break;
    }
    for (int y : markers_) drawMarker(y);
    last_ = p;
    frameClient_ = view_.DocToClientRect(framePage_);
    setGeometry(frameClient_.left, frameClient_.top, std::max(frameClient_.Width(), 1), std::max(frameClient_.Height(), 1));
    update();
}

void CLyricsEditCtrl::mouseReleaseEvent(QMouseEvent* event) {
    releaseMouse();
    for (int y : markers_) drawMarker(y);
    markers_.clear();
    const int y = event->position().toPoint().y();
    // With a row height of 9, a drop at y up to 8 counts as being on the top strip.
    const bool onTopStrip = y <= rowHeight_ / 2 + kTopStripSlack;
    const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    // Copied so that drag_ can be reset before the question box opens; a repaint behind the box
    // then sees no drag in progress.
    const DragKind kind = drag_;
    drag_ = None;
    if (kind == OneLine && onTopStrip) {
        // Any answer but yes puts back the offset saved when the line was pressed.
        if (platform::ui::showMessage(kDeleteLineQuestion, platform::ui::MB_YESNO | platform::ui::MB_ICONQUESTION) ==
            platform::ui::IDYES)
            deleteLine(dragLine_);
        else
            table_[static_cast<std::size_t>(dragLine_)] = static_cast<std::int16_t>(newLineOffset_);
    } else if (kind == OneLine) {
        line_ = dragLine_;
    } else if (kind == NewLine && !onTopStrip) {
        table_[static_cast<std::size_t>(dragLine_)] = static_cast<std::int16_t>(newLineOffset_);
        line_ = dragLine_;
    }
    // Ctrl held at the release applies the layout to the whole staff instead of the current block.
    writeTable(ctrl);
    placeFrame();
    // The press hid the edit and committed its text, so the entry is loaded again, now on the line
    // that was chosen or created.
    SelectEntry(current_);
    view_.Repaint();
}

// Returns null when editing can't start. The caller owns the editor although the view's widget is
// its Qt parent, so it must be released before that widget is destroyed, or it would be deleted
// twice.
std::unique_ptr<CLyricsEditCtrl> CreateLyricEditor(CKvDoc& doc, LyricEditorView& view) {
    auto editor = std::make_unique<CLyricsEditCtrl>(doc, view);
    if (!editor->Create()) {
        editor->setParent(nullptr);
        return nullptr;
    }
    return editor;
}

}  // namespace partivona
