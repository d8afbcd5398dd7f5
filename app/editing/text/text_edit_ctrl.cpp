/*
 * Runs an in-place text editor: a frame widget with sizing handles and, inside it, a rich edit
 * that measures new text against the size limit of a stored run before taking it. Create must come
 * before LoadText and the format and clipboard calls, which use the rich edit it makes without a
 * check. The frame's rectangle is held twice: a zoom change derives client pixels from pageRect_,
 * and a drag derives pageRect_ from the client pixels. Character heights in the rich edit are at
 * the current zoom, so heights given at 100 % are scaled by zoom_ on their way in.
 */
#include "app/editing/text/text_edit_ctrl.h"

#include <algorithm>

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include "app/editing/text/text_format_rules.h"
#include "app/shell/font_combos.h"
#include "app/shell/command_target.h"
#include "engine/model/font_datas.h"
#include "engine/model/text_records.h"
#include "engine/model/text_run_codec.h"
#include "platform/core/rounding.h"
#include "platform/ui/message_box.h"

namespace partivona {

namespace {

constexpr int kDefaultWidth = 100;   // a frame made narrower than kMinEditorPixels
constexpr int kDefaultHeight = 25;   // and lower
constexpr int kZoneBand = 10;        // pixels of the border ring that start a sizing drag
constexpr int kMidZone = 5;          // half the width of the edge-middle zones
constexpr std::int32_t kDefaultTwips = 200;  // 10 points
constexpr std::uint8_t kFixedRomanPitch = 17;
constexpr const char* kFallbackFace = "DejaVu Serif";  // when the string table lacks the default face
// Bytes a character can cost in a run: its 13-byte group and every attribute item before it (alignment 3,
// font 3, effects 2, size 3, colour 5, gap 3, position 5, line change 1).
constexpr int kWorstRunBytesPerChar = 38;

}  // namespace

CTextEditWnd::CTextEditWnd(CTextEditCtrl* owner, EditorView& view) : RichEdit(owner), owner_(owner), view_(view) {}

int CTextEditWnd::roomForCharacters() const {
    const int limit = static_cast<int>(quorbel::kMaxHeadBytes);
    // Characters in the selection are about to be replaced, so the estimate below leaves them out.
    const int selected = selectionEnd() - selectionStart();
    // Far from the limit the worst case needs no exact run.
    const int worst = (textLength() - selected) * kWorstRunBytesPerChar;
    // The quick answer needs space for at least 64 more worst-case characters. With the limit at
    // 32,767 bytes and 100 characters kept, 3,800 bytes are assumed used and (32767 - 3800) / 38
    // gives room for 762.
    if (worst + kWorstRunBytesPerChar * 64 <= limit) return (limit - worst) / kWorstRunBytesPerChar;
    // The exact run of the text (a scratch font table numbers the faces in the same pattern).
    CFontDatas scratch;
    // Encoding into a scratch table keeps a mere measurement from touching the document's font
    // table.
    std::vector<std::uint8_t> run;
    std::int16_t length = 0;
    const int result = EncodeTextRun(run, length, *this, scratch, owner_ ? owner_->zoom() : 100);
    // A failed encoding means the text already passes the limit. It counts as full, so any room
    // left comes from the selection: 10 selected characters free 130 bytes, room for 3.
    const int used = result < 0 ? limit : static_cast<int>(run.size());
    // The selection's characters are replaced: count them as freed at their cheapest (13 bytes each).
    const int freed = selected * static_cast<int>(quorbel::kRunCharGroupBytes + 3);
    return std::max(0, (limit - used + freed) / kWorstRunBytesPerChar);
}

void CTextEditWnd::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        event->accept();
        return;
    }
    const QString typed = event->text();
    // Backspace, Delete and Ctrl shortcuts give empty or unprintable text, so they skip the room
    // test and still work when the text is full. Return and Enter give an unprintable character
    // too but do add to the text, hence their own test.
    const bool adds = !typed.isEmpty() && (typed.at(0).isPrint() || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter);
    if (adds && roomForCharacters() < typed.size()) {
        view_.Beep();
        return;
    }
    RichEdit::keyPressEvent(event);
}

void CTextEditWnd::insertFromMimeData(const QMimeData* source) {
    if (!source || !source->hasText()) return;
    QString text = source->text();
    // The room already counts the selection as replaced, which fits the ReplaceSel below. Text
    // that is too long is cut to the room, and with no room left nothing is inserted and the
    // selection stays.
    const int room = roomForCharacters();
    if (text.size() > room) {
        view_.Beep();
        text.truncate(room);
    }
    if (text.isEmpty()) return;
    ReplaceSel(std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}

void CTextEditWnd::inputMethodEvent(QInputMethodEvent* event) {
    const QString commit = event->commitString();
    // Text still being composed is not measured; the room matters once the input method commits
    // characters.
    const int room = commit.isEmpty() ? 0 : roomForCharacters();
    if (commit.size() > room && !commit.isEmpty()) {
        view_.Beep();
        // The event is rebuilt rather than dropped, so the input method's composition state still
        // reaches the base class along with the part of the commit that fits.
        QInputMethodEvent cut(event->preeditString(), event->attributes());
        cut.setCommitString(commit.left(room));
        RichEdit::inputMethodEvent(&cut);
        return;
    }
    RichEdit::inputMethodEvent(event);
}

CTextEditCtrl::CTextEditCtrl(EditorView& view) : QWidget(view.widget()), view_(view) {
    setObjectName(QString::number(kTextEditCtrlId));
    // These are placeholders of one unit per point until Create fills the table for the view's
    // resolution and zoom.
    for (std::size_t i = 0; i < sizes_.size(); ++i) sizes_[i] = static_cast<std::int16_t>(i + 1);
    // Without tracking, Qt sends move events only while a button is down, and the cursor could not
    // follow the zones on hover.
    setMouseTracking(true);
}

CTextEditCtrl::~CTextEditCtrl() { rich_.reset(); }

void CTextEditCtrl::fillSizeTable() {
    // Entry i holds the pixel height of i + 1 points. The 7200 is 72 points per inch times 100
    // percent: 12 points at 96 dpi and 100 % give 12 * 9600 / 7200 = 16 pixels.
    for (std::size_t i = 0; i < sizes_.size(); ++i)
        sizes_[i] = static_cast<std::int16_t>(MulDiv(static_cast<std::int32_t>(i + 1), view_.verticalDpi() * zoom_, 7200));
}

bool CTextEditCtrl::Create(const CRect& clientRect, const CRect& pageRect, const CRect& limits) {
    CRect rect = clientRect;
    // Width and height are judged separately: a 6 x 300 drag becomes 100 x 300.
    if (rect.Width() < kMinEditorPixels) rect.right = rect.left + kDefaultWidth;
    if (rect.Height() < kMinEditorPixels) rect.bottom = rect.top + kDefaultHeight;
    pageRect_ = pageRect;
    // A frame given the default size (a click without a drag) keeps that size in page units too, so
    // that a zoom change or the commit finds the editor as it was opened.
    if (rect != clientRect) {
        const CPoint topLeft = view_.ClientToDocPoint(rect.TopLeft());
        const CPoint bottomRight = view_.ClientToDocPoint(rect.BottomRight());
        pageRect_ = CRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
    }
    limits_ = limits;
    fillSizeTable();
    rich_ = std::make_unique<CTextEditWnd>(this, view_);
    rich_->setObjectName(QString::number(kTextEditWndId));
    // The rich edit has to exist by now, because the layout done in here skips a missing one.
    placeWindow(rect);

    CharFormat format;
    format.dwMask = CFM_ALL;
    format.dwEffects = CFE_AUTOCOLOR;
    // Heights in the rich edit carry the zoom: 200 twips become 300 at 150 %.
    format.yHeight = MulDiv(kDefaultTwips, zoom_, kFullZoom);
    format.bCharSet = kShiftJisCharSet;
    format.bPitchAndFamily = kFixedRomanPitch;
    format.szFaceName = platform::ui::findString(kDefaultFaceStringId).value_or(kFallbackFace);
    SetRichDefaultCharFormat(format, *rich_);
    show();
    rich_->show();
    rich_->setFocus();
    return true;
}

void CTextEditCtrl::placeWindow(const CRect& client) {
    clientRect_ = client;
    setGeometry(client.left, client.top, client.Width(), client.Height());
    // Qt sends no resize event for a pure move and may delay it for a hidden widget, and a zoom
    // change can alter the margins at an unchanged size. The layout is therefore done directly as
    // well.
    layoutRichEdit();
}

void CTextEditCtrl::resizeEvent(QResizeEvent*) { layoutRichEdit(); }

void CTextEditCtrl::layoutRichEdit() {
    // The frame can be resized before Create has made the rich edit.
    if (!rich_) return;
    rich_->setTextHeight(height());
    const int a = MulDiv(5, zoom_, kFullZoom);
    // The margin leaves the ring where the handles are drawn and the mouse reaches the frame. A
    // 100 x 25 frame at 100 % has a margin of 5 and a rich edit of 90 x 15; the floor of 1 keeps
    // the size positive when the margins use up the frame.
    rich_->setGeometry(a, a, std::max(width() - 2 * a, 1), std::max(height() - 2 * a, 1));
    rich_->setInset(a);
}

int CTextEditCtrl::SetZoom(int zoom) {
    if (zoom == zoom_) return 0;
    zoom_ = zoom;
    fillSizeTable();
    // The pixels come from the page rectangle, so repeated zoom changes add up no rounding errors.
    // Character heights are not rescaled here; LoadText sets them when it decodes a run at the new
    // zoom.
    placeWindow(view_.DocToClientRect(pageRect_));
    return 1;
}

void CTextEditCtrl::LoadText(int zoom, std::span<const std::uint8_t> run, int vertical, const CFontDatas& fonts) {
    rich_->clear();
    if (zoom > 0) zoom_ = zoom;
    // Rotation has to be on before decoding, since the face-name rule reads it as each format is
    // applied. Values other than 1 leave the rotation as it is.
    if (vertical == 1) rich_->setPageRotate(true);
    DecodeTextRun(run, *rich_, fonts, zoom_);
}

void CTextEditCtrl::SetSelCharFormat(const CharFormat& format) {
    CharFormat scaled = format;
    // The 64-bit product cannot overflow before the division; 240 twips at 150 % become 360.
    scaled.yHeight = static_cast<std::int32_t>(static_cast<std::int64_t>(format.yHeight) * zoom_ / kFullZoom);
    SetRichSelCharFormat(scaled, *rich_);
}

void CTextEditCtrl::SetParaAlignment(int code) { rich_->setSelectionAlignment(alignmentOfCode(code)); }

void CTextEditCtrl::SetTextColor(COLORREF colour) {
    CharFormat format;
    // With just the colour in the mask, the selection keeps its faces, sizes and effects.
    format.dwMask = CFM_COLOR;
    format.crTextColor = colour;
    SetRichSelCharFormat(format, *rich_);
}

void CTextEditCtrl::ToggleCharEffect(std::uint32_t effect, std::uint32_t bit) {
    CharFormat format;
    // The mask tells which fields are uniform over the selection. A uniform effect is flipped; a
    // mixed one is switched on throughout, so a half-bold selection first turns bold and the next
    // toggle clears it.
    const std::uint32_t mask = GetRichSelCharFormat(*rich_, format);
    // SetSelCharFormat expects a height at 100 % and scales it again, so the zoom is taken out
    // first.
    format.yHeight = static_cast<std::int32_t>(static_cast<std::int64_t>(format.yHeight) * kFullZoom / zoom_);
    if (mask & effect)
        format.dwEffects ^= bit;
    else
        format.dwEffects |= bit;
    // Narrowing the mask to this effect keeps the other fields read above from being written over
    // a mixed selection.
    format.dwMask = effect;
    SetSelCharFormat(format);
}

void CTextEditCtrl::OnUpdateCharEffect(CCmdUI& ui, std::uint32_t effect, std::uint32_t bit) {
    CharFormat format;
    // A field missing from the mask is mixed in the selection and shows as the third check state,
    // 2.
    const std::uint32_t mask = GetRichSelCharFormat(*rich_, format);
    if (!(mask & effect))
        ui.SetCheck(2);
    else
        ui.SetCheck((format.dwEffects & bit) ? 1 : 0);
}

void CTextEditCtrl::Copy() { rich_->copy(); }
void CTextEditCtrl::Cut() { rich_->cut(); }
void CTextEditCtrl::Paste() { rich_->paste(); }
void CTextEditCtrl::Undo() { rich_->undo(); }

CTextEditCtrl::DragMode CTextEditCtrl::zoneAt(int x, int y, int w, int h) {
    // Corners are tested first and win over the edge middles. In a 100 x 25 frame rows 8 to 16
    // form the middle band, yet at x = 97 row 8 is TopRight and row 16 is BottomRight, leaving
    // rows 10 to 15 for Right.
    if (x <= kZoneBand - 1 && y <= kZoneBand - 1) return TopLeft;
    if (w - kZoneBand < x && h - kZoneBand < y) return BottomRight;
    if (x < kZoneBand && h - kZoneBand < y) return BottomLeft;
    if (w - kZoneBand < x && y < kZoneBand) return TopRight;
    if (h / 2 - kMidZone < y && y < h / 2 + kMidZone) return x > kZoneBand - 1 ? Right : Left;
    if (w / 2 - kMidZone < x && x < w / 2 + kMidZone) return y > kZoneBand - 1 ? Bottom : Top;
    return Move;
}

void CTextEditCtrl::UpdateSizingCursor(DragMode mode) {
    switch (mode) {
    case TopLeft:
    case BottomRight: setCursor(Qt::SizeFDiagCursor); break;
    case TopRight:
    case BottomLeft: setCursor(Qt::SizeBDiagCursor); break;
    case Left:
    case Right: setCursor(Qt::SizeHorCursor); break;
    case Top:
    case Bottom: setCursor(Qt::SizeVerCursor); break;
    case Move:
    case None: setCursor(Qt::SizeAllCursor); break;
    }
}

bool CTextEditCtrl::insideLimits(CPoint clientPoint) const {
    // The test is made in page units, so the limits hold at any zoom. A point exactly on a limit
    // counts as outside.
    const CPoint p = view_.ClientToDocPoint(clientPoint);
    return limits_.left < p.x && p.x < limits_.right && limits_.top < p.y && p.y < limits_.bottom;
}

void CTextEditCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const int c = MulDiv(zoom_, 5, kFullZoom);
    const int w = width();
    const int h = height();
    // Handles sit at the start, middle and end of each side: for a width of 100 at 100 % they
    // begin at 0, 48 and 96, and the loop leaves out the centre one.
    const int xs[3] = {0, w / 2 - MulDiv(zoom_, 2, kFullZoom), w - MulDiv(zoom_, 4, kFullZoom)};
    const int ys[3] = {0, h / 2 - MulDiv(zoom_, 2, kFullZoom), h - MulDiv(zoom_, 4, kFullZoom)};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (i != 1 || j != 1) painter.fillRect(xs[i], ys[j], c, c, Qt::black);
    if (m_dwFrame != 0) {
        const int a2 = MulDiv(zoom_, 2, kFullZoom);
        const int a3 = MulDiv(zoom_, 3, kFullZoom);
        QPen pen(Qt::black);
        // At 40 % the scaled width falls to 0, so one pixel is the least.
        pen.setWidth(std::max(MulDiv(zoom_, 1, kFullZoom), 1));
        painter.setPen(pen);
        painter.drawRect(QRect(QPoint(a2, a2), QPoint(w - a3, h - a3)));
    }
}

void CTextEditCtrl::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    dragMode_ = zoneAt(p.x(), p.y(), width(), height());
    // The press is kept in the parent's coordinates because the frame moves under the mouse, which
    // would shift its own coordinates during the drag.
    press_ = mapToParent(p);
    pressRect_ = clientRect_;
    grabMouse();
    UpdateSizingCursor(dragMode_);
}

void CTextEditCtrl::mouseMoveEvent(QMouseEvent* event) {
    const QPoint local = event->position().toPoint();
    if (dragMode_ == None) {
        UpdateSizingCursor(zoneAt(local.x(), local.y(), width(), height()));
        return;
    }
    const QPoint p = mapToParent(local);
    CRect next = clientRect_;
    if (dragMode_ == Move) {
        // A move is always measured from the rectangle at the press, not from the last step, so
        // steps refused at the limits leave no offset between pointer and frame.
        next = pressRect_;
        next.OffsetRect(p.x() - press_.x(), p.y() - press_.y());
        if (!insideLimits(next.TopLeft()) || !insideLimits(next.BottomRight())) return;
    } else {
        if (!insideLimits(CPoint(p.x(), p.y()))) return;
        // The dragged edges jump to the pointer; a corner mode sets one horizontal and one
        // vertical edge.
        if (dragMode_ == TopLeft || dragMode_ == Left || dragMode_ == BottomLeft) next.left = p.x();
        if (dragMode_ == TopRight || dragMode_ == Right || dragMode_ == BottomRight) next.right = p.x();
        if (dragMode_ == TopLeft || dragMode_ == Top || dragMode_ == TopRight) next.top = p.y();
        if (dragMode_ == BottomLeft || dragMode_ == Bottom || dragMode_ == BottomRight) next.bottom = p.y();
        // This also refuses an edge pulled past its opposite, since the width or height then turns
        // negative.
        if (next.Width() < kMinEditorPixels || next.Height() < kMinEditorPixels) return;
    }
    placeWindow(next);
    // The page rectangle follows the drag at once, so a later zoom change or a frameRect call
    // finds the new place.
    const CPoint topLeft = view_.ClientToDocPoint(next.TopLeft());
    const CPoint bottomRight = view_.ClientToDocPoint(next.BottomRight());
    pageRect_ = CRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
    update();
}

void CTextEditCtrl::mouseReleaseEvent(QMouseEvent*) {
    releaseMouse();
    dragMode_ = None;
}

}  // namespace partivona
