// The score view towards the user and playback: the scroll path, the caret, keys, mouse and wheel,
// following the playing position, auto-save and the view's commands.
#include <algorithm>
#include <string>

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>

#include "app/shell/app_context.h"
#include "app/shell/doc_services.h"
#include "app/shell/dravel_app.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/image_view.h"
#include "app/shell/dravel_view.h"
#include "app/shell/engine_seams.h"
#include "app/shell/frame_windows.h"
#include "app/shell/view_services.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_system.h"
#include "platform/gdi/dc.h"
#include "platform/ui/resource_bundle.h"

namespace partivona {
namespace {

constexpr int kWheelStep = 120;          // wheel units per line step
constexpr int kCaretTopGap = 15;         // pixels between the view's top and a caret scrolled into view
// Added to the pointer's y before it goes to the left ruler's marker in mouseMoveEvent; the top
// ruler's marker takes x unshifted.
constexpr int kLeftRulerMarkerShift = 22;
constexpr int kImageRowShift = 18;
constexpr int kFooterCommandBase = 208;  // Shift + '0'..'8' send 256..264 to the footer
constexpr int kOctaveMin = -1;
constexpr int kOctaveMax = 7;
// Blink period while the caret follows playback; a caret created anew starts again at
// kCaretBlinkMs.
constexpr int kFollowBlinkMs = 1000;
constexpr int kNoteEntryGroup = 2;
constexpr int kFirstRestButton = 9;  // note entry buttons 0..8 place notes, 9..17 rests
constexpr int kLastRestButton = 17;
constexpr int kSymbolEntryMode = 2;
constexpr int kFirstAccidentalButton = 18;  // note entry buttons 18..22 place accidentals 0..4
constexpr int kLastAccidentalButton = 22;
constexpr std::int16_t kAccidentalSecondForStatus = 6;  // the accidental preview's second value with status bit 2
constexpr int kZoomToolMode = 3;
constexpr std::uint32_t kCursorZoomOut = 341;
constexpr std::uint32_t kCursorZoomLimit = 202;
constexpr std::uint32_t kCursorZoomIn = 204;
constexpr CommandId ID_PLAY_STOP = 25028;
constexpr CommandId kHideStaves = 25011;
constexpr CommandId kShowStaves = 25026;
constexpr CommandId kMeasureLengthCheck = 26266;
// The index in this array is the mode handed to ScoreOrder by the handlers in registerCommands, so
// the order of the ids matters.
constexpr CommandId kPageLayoutCommands[] = {26047, 25015, 25014, 30825};  // layout modes 0..3
// The in-place editors and marks the controller places on the view; they move with the page.
constexpr CPoint kGhostOffPage{-100, -500};

// The letter keys that take the note entry previews off the page: A-H, J, M, N and Q-Z.
bool hidesNotePreviews(int key) {
    // Qt numbers the letter keys in alphabetical order, so a range test is enough to leave out
    // every key that is not a letter.
    if (key < Qt::Key_A || key > Qt::Key_Z) return false;
    return key != Qt::Key_I && key != Qt::Key_K && key != Qt::Key_L && key != Qt::Key_O && key != Qt::Key_P;
}

// Object names of direct children. ScrollChildWindows looks each one up on every scroll and skips
// a name with no widget at that moment.
constexpr const char* kScrolledChildren[] = {"25252", "25250", "25251", "467"};

// Null while there is no application object, so callers test the result before using it.
CMainFrame* mainFrame() { return appContext().app ? appContext().app->mainFrame() : nullptr; }

// Shift with a digit key: the digit, on a keypad or as the shifted symbols of a US layout; -1 otherwise.
int shiftedDigit(int key) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return key - Qt::Key_0;
    // The position in the table is the digit: ')' is 0, '!' is 1, '*' is 8. '(' for 9 is left out,
    // since the caller takes only 0 to 8; a plain 9 returns 9 and is turned away there.
    static constexpr int kShifted[] = {Qt::Key_ParenRight, Qt::Key_Exclam,   Qt::Key_At,
                                       Qt::Key_NumberSign, Qt::Key_Dollar,   Qt::Key_Percent,
                                       Qt::Key_AsciiCircum, Qt::Key_Ampersand, Qt::Key_Asterisk};
    for (int i = 0; i < 9; ++i)
        if (key == kShifted[i]) return i;
    return -1;
}

// A path auto-save may write: a native file, or any name whose last four characters hold a dot after
// their first (a short extension other than the older ones).
bool autoSavePath(const std::string& path) {
    // Keeps the subtraction in the next line from wrapping below zero, which would make substr
    // throw for a path shorter than four characters.
    if (path.size() < 4) return false;
    const std::string tail = path.substr(path.size() - 4);
    std::string lower = tail;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == ".zmf") return true;
    // Searching from index 1 passes over a dot that opens the tail. "song.mid" has the tail ".mid"
    // and is refused, "song.xy" has "g.xy" and is accepted, and a name with no dot in its last
    // four characters is refused.
    return tail.find('.', 1) != std::string::npos;
}


}  // namespace

// Maps a client pixel to page units and clamps it, so a pointer beside the page still yields a
// point on it for the editing controller.
CPoint CDravelView::pagePoint(QPoint client) const { return ClampToPage(ClientToDocPoint(CPoint(client.x(), client.y()))); }

namespace {

// The offset that takes an engine point to a page point: the page rectangle's corner less the
// corner of its screen slot. With m_rcPage.left 100 and a slot at 2200 it is -2100, so engine x
// 2450 becomes page x 350. Without a current page it is zero and both conversions change nothing.
CPoint engineOrigin(CKvDoc& engine) {
    CKvPage* page = engine.m_pCurPage;
    if (!page) return CPoint(0, 0);
    const CRect screen = engine.GetPageScreenPos(page);
    return CPoint(page->m_rcPage.left - screen.left, page->m_rcPage.top - screen.top);
}

}  // namespace

// Undone exactly by pageToEngine as long as the current page stays the same; a point converted
// before a page change must not be converted back after it.
CPoint CDravelView::engineToPage(CPoint engine) const {
    if (!doc_) return engine;
    const CPoint origin = engineOrigin(doc_->engine());
    return CPoint(engine.x + origin.x, engine.y + origin.y);
}

CPoint CDravelView::pageToEngine(CPoint page) const {
    if (!doc_) return page;
    const CPoint origin = engineOrigin(doc_->engine());
    return CPoint(page.x - origin.x, page.y - origin.y);
}

// ---- the scroll path -----------------------------------------------------------------------------------

bool CDravelView::OnScroll(Qt::Orientation axis, ScrollCode code, int track) {
    // Every scroll of the view ends here. The code gives a wanted position, the bar takes it
    // clamped, and only when it differs from the mapping's offset do the children, the caret, the
    // ruler and the page image follow. Nothing moves until the view is ready.
    QScrollBar* bar = scrollBar(axis);
    if (!bar || !ready_) return false;
    if (doc_) engineOps().ClearScrollFlag(doc_->engine());
    const int page = bar->pageStep();
    int position = bar->value();
    switch (code) {
    // Whole-number division: a page step of 800 moves 100 pixels per line, and a page step below 8
    // does not move at all.
    case ScrollCode::LineUp: position -= page / 8; break;
    case ScrollCode::LineDown: position += page / 8; break;
    case ScrollCode::PageUp: position -= page; break;
    case ScrollCode::PageDown: position += page; break;
    case ScrollCode::ThumbTrack: position = track; break;
    case ScrollCode::Top: position = bar->minimum(); break;
    case ScrollCode::Bottom: position = bar->maximum(); break;
    case ScrollCode::EndScroll: break;
    }
    position = std::clamp(position, bar->minimum(), bar->maximum());
    {
        // With its signals blocked the bar tells no connected slot about the new value, so this
        // path is not entered a second time from inside itself.
        const QSignalBlocker hold(bar);
        bar->setValue(position);
    }
    // A reference to the mapping's own offset, so assigning it below is what really scrolls the
    // page.
    int& current = axis == Qt::Horizontal ? map_.scrollX : map_.scrollY;
    // The comparison is with the mapping, not with the bar's former value. ScrollTo depends on
    // this: it sets the bar first, and the difference is still found here.
    if (position == current) return false;
    const int old = current;
    HideCaret();
    InvalidateAll();
    ShowCaret();
    ScrollChildWindows(old, axis, position);
    // Set only after ScrollChildWindows has shifted the children and the caret from the old offset
    // to the new one. Whatever converts page points to client points from here on uses the new
    // offset.
    current = position;
    if (ViewRuler* ruler = axis == Qt::Horizontal ? topRuler_ : leftRuler_) ruler->SetScrollPos(position);
    syncImageView(axis, position);
    return true;
}

// Puts the position into the bar, which limits it to its range, and then runs OnScroll with
// EndScroll, the code that keeps the bar's value. The result is false when the mapping was already
// at that place or the view is not ready.
bool CDravelView::ScrollTo(Qt::Orientation axis, int position) {
    QScrollBar* bar = scrollBar(axis);
    {
        const QSignalBlocker hold(bar);
        bar->setValue(position);
    }
    return OnScroll(axis, ScrollCode::EndScroll);
}

void CDravelView::syncImageView(Qt::Orientation axis, int position) {
    // Each flag suppresses one synchronisation and is then spent, whichever axis moved. The first
    // flag is looked at before the second, so FollowImageView settles the first one before it sets
    // the second.
    if (skipImageSync_[0]) skipImageSync_[0] = false;
    else if (skipImageSync_[1]) skipImageSync_[1] = false;
    else if (doc_) {
        const int row = position - map_.originY;
        // The row is counted from the page's top edge. With originY 40, position 500 gives 460,
        // while position 10 gives -30 and is raised to -1. A horizontal move sends -2 instead of a
        // row, so -1 and -2 must stay distinct from real rows.
        doc_->SyncImageToScore(axis == Qt::Horizontal ? -2 : std::max(row, -1));
    }
}

// The opposite direction of syncImageView: here the score goes where the page image is. The flags
// keep these scrolls from being reported back to the image, which would make the two views chase
// each other.
void CDravelView::FollowImageView() {
    const CImageView* image = doc_ ? doc_->imageView() : nullptr;
    if (!image || !ready_) return;
    const int current = doc_->currentImage();
    if (current >= 0 && current < doc_->imageCount()) {
        const PageImageEntry& entry = doc_->pageImages()[static_cast<std::size_t>(current)];
        // An image whose rotation differs from the one it was recognised with is not followed at
        // all, neither across nor down.
        if (entry.rotated != entry.rotatedAtRecognition) return;
    }
    // Must be set before the scroll, because OnScroll calls syncImageView before it returns. If
    // the view did not move, nothing has spent the flag and it is taken back at once.
    skipImageSync_[0] = true;
    if (!ScrollTo(Qt::Horizontal, image->scrollX())) skipImageSync_[0] = false;
    const int target = doc_->m_nScoreTargetY;
    int position = 0;
    if (target == -1) {
        const int imageLimit = image->scrollBar(Qt::Vertical)->maximum();
        // Keeps the same proportion down the page: an image at 250 of 1000 puts a score bar with
        // maximum 3000 at 750. The 64-bit product cannot overflow, and an image that has nothing
        // to scroll gives 0 instead of a division by zero.
        position = imageLimit > 0 ? static_cast<int>(std::int64_t{vbar_->maximum()} * image->scrollY() / imageLimit) : 0;
    } else if (target >= 0) {
        position = target;
    } else {
        // A target below -1 leaves the vertical position alone; the horizontal one has already
        // followed.
        return;
    }
    skipImageSync_[1] = true;
    // A follow that does not move leaves no flag behind.
    if (!ScrollTo(Qt::Vertical, position)) skipImageSync_[1] = false;
}

void CDravelView::ScrollChildWindows(int oldPos, Qt::Orientation axis, int newPos) {
    HideCaret();
    // Children move against the scroll: going from 100 to 160 gives -60, so they shift left or up
    // by 60 pixels along with the page beneath them.
    const int moved = oldPos - newPos;
    for (const char* name : kScrolledChildren)
        if (QWidget* child = findChild<QWidget*>(QLatin1String(name), Qt::FindDirectChildrenOnly))
            child->move(child->pos() + (axis == Qt::Horizontal ? QPoint(moved, 0) : QPoint(0, moved)));
    if (hasFocus() && caretCreated_) {
        const int delta = oldPos - newPos;
        // The caret's place is kept in client pixels, so it has to shift with the page. The hide
        // before and the show after ask for a repaint of the old and the new place if the caret
        // was visible.
        caretPos_ += axis == Qt::Horizontal ? QPoint(delta, 0) : QPoint(0, delta);
    }
    ShowCaret();
}

// Modes 1 to 4 go to a fixed place: the top, the current block, the left end, the right end. Any
// other mode scrolls only as far as needed to bring the caret into view. The key handlers pick the
// mode from the engine's step result.
void CDravelView::ScrollToCaret(int mode) {
    if (!doc_ || !ready_) return;
    CKvDoc& engine = doc_->engine();
    if (engine.m_arrSystem.empty() || !engine.mainSystem() || engine.mainSystem()->GetStaffNum() == 0) return;
    int h = 0;
    const CPoint caret = DocToClientPoint(engineToPage(engine.GetCaretPos(h)));
    const CRect view = viewRect();
    switch (mode) {
    case 1:
        ScrollTo(Qt::Vertical, vbar_->minimum());
        return;
    case 2: {
        const int top = engine.m_pCurBlock ? engine.m_pCurBlock->m_rcBlock.top : 0;
        const int pageTop = engine.m_pCurPage ? engine.m_pCurPage->m_rcPage.top : 0;
        // The block's top is measured from its page, so the page's top is added before the sum is
        // zoomed into scroll pixels: 400 in a page at 100 makes 500 page units.
        ScrollTo(Qt::Vertical, ZoomedLength(top + pageTop, map_.zoom));
        return;
    }
    case 3:
        ScrollTo(Qt::Horizontal, hbar_->minimum());
        return;
    case 4:
        ScrollTo(Qt::Horizontal, hbar_->maximum());
        return;
    default:
        break;
    }
    const PlayPosition* play = docServices().view.playPosition;
    const bool following = play && play->IsOutputOpen() && play->IsPlaying();
    // The point tested is the foot of the caret. During playback the engine's editing caret stays
    // elsewhere, so the foot of the caret as placed on the view is used; FollowPlayPosition has to
    // run first, as UpdateCaret does.
    const CPoint at = following ? CPoint(caretPos_.x(), caretPos_.y() + caretSize_.height()) : caret;
    const int caretHeight = caretSize_.height();
    if (at.y < view.top + caretHeight || at.y > view.bottom - kScrollBand) {
        if (following) skipImageSync_[0] = true;
        // Leaves the caret's top kCaretTopGap below the view's top. With view top 0, caret height
        // 40, foot at 700 and offset 200 the new offset is 845, so the foot lands at 55 and the
        // top at 15. The bar's range may stop it earlier.
        ScrollTo(Qt::Vertical, map_.scrollY + at.y - (view.top + caretHeight + kCaretTopGap));
    }
    // The caret point was taken before the vertical scroll, but that scroll changes no x, so it
    // still serves here.
    if (at.x < view.left) {
        if (following) skipImageSync_[0] = true;
        ScrollTo(Qt::Horizontal, map_.scrollX - (view.left - at.x));
    } else if (at.x > view.right - caretSize_.width() - kScrollBand) {
        if (following) skipImageSync_[0] = true;
        // Brings the caret's right edge one band short of the view's right. With a band of 17,
        // right 800, width 2, x 900 and offset 100 the new offset is 219, which puts the caret at
        // 781 to 783.
        ScrollTo(Qt::Horizontal, map_.scrollX + at.x + caretSize_.width() + kScrollBand - view.right);
    }
    if (following) doc_->SyncImageToScore(caretPos_.y() + map_.scrollY - map_.originY - 18);
}

// ---- the caret -----------------------------------------------------------------------------------------

void CDravelView::updateCaretArea() {
    const QRect area(caretPos_, caretSize_);
    // Areas are joined until the next paint, because a caret hidden at one place and shown at
    // another before that paint leaves two places to redraw.
    caretDirty_ = caretDirty_.united(area);
    update(area);
}

void CDravelView::HideCaret() {
    const bool was = caretVisible();
    // Hides are counted: the caret shows only at zero, so a nested hide and show, such as
    // ScrollChildWindows inside other work, does not reveal a caret that an outer caller still
    // hides.
    ++caretHides_;
    if (was) updateCaretArea();
}

void CDravelView::ShowCaret() {
    const bool was = caretVisible();
    // The count stops at zero, so a surplus show is harmless and cannot cancel a later hide.
    if (caretHides_ > 0) --caretHides_;
    if (caretVisible() != was) updateCaretArea();
}

void CDravelView::placeCaret(CPoint client, int height, bool force) {
    // The caret reaches 3 percent of the zoom beyond the staff height at both ends. At zoom 200
    // and height 32, f is 6, the width 4 and the height 76; for a foot at y 500 it spans 430 to
    // 506. The width stays at least 1 below zoom 50.
    const int f = map_.zoom * 3 / 100;
    const QSize size(std::max(1, map_.zoom / 50), map_.zoom * height / 100 + 2 * f);
    const QPoint position(client.x, f + client.y - size.height());
    if (force || !caretCreated_ || size.height() != caretSize_.height()) {
        // A new caret starts hidden, as the system's does; one of the same size and place looks the same.
        if (caretCreated_ && size == caretSize_ && position == caretPos_ && caretHides_ == 0) return;
        // The old area has to be asked for while caretSize_ and caretPos_ still describe it; after
        // the assignments below it could not be found again.
        if (caretVisible()) updateCaretArea();
        caretSize_ = size;
        caretCreated_ = true;
        // One hide is outstanding, which makes the next condition true even at an unchanged place,
        // and the ShowCaret there brings the new caret into view.
        caretHides_ = 1;
        caretBlinkOn_ = true;
        caretBlink_.start(kCaretBlinkMs);
    }
    if (force || position != caretPos_ || caretHides_ > 0) {
        if (caretVisible()) updateCaretArea();
        caretPos_ = position;
        ShowCaret();
        // The footer is redrawn with each new caret place, but not while it holds the focus
        // itself.
        if (footer_ && ready_ && !footer_->HasFocus()) footer_->Refresh();
    }
}

// Puts the caret at its place. While this document plays and following is on, the playing position
// decides and the view scrolls after it; otherwise the engine's editing position does, without
// scrolling. Only a focused, ready view has a caret to place.
void CDravelView::UpdateCaret(bool force) {
    if (!doc_ || !ready_ || !hasFocus()) return;
    CKvDoc& engine = doc_->engine();
    if (!engineOps().caretOption(engine)) return;
    const PlayPosition* play = docServices().view.playPosition;
    CMainFrame* frame = mainFrame();
    if (play && play->IsPlaying() && CKvCtrlTool::m_fIsPlayFollowing && frame && frame->playingDocument == doc_) {
        FollowPlayPosition(true);
        if (footer_) footer_->Refresh();
        ScrollToCaret(0);
        return;
    }
    int h = 0;
    const CPoint caret = engine.GetCaretPos(h);
    // A point of (0, 0) means there is no place to show. The early return also leaves forceCaret_
    // set, so the caret is built anew when a real place comes.
    if (caret.x == 0 && caret.y == 0) return;
    placeCaret(DocToClientPoint(engineToPage(caret)), h, force || forceCaret_);
    forceCaret_ = false;
}

// Places the caret at the measure and beat now sounding and, during a recording, prepares each
// measure as it is reached. It does not scroll; UpdateCaret calls ScrollToCaret afterwards.
void CDravelView::FollowPlayPosition(bool force) {
    if (!CKvCtrlTool::m_fIsPlayFollowing || !doc_) return;
    if (forceCaret_) {
        forceCaret_ = false;
        force = true;
    }
    CMainFrame* frame = mainFrame();
    const PlayPosition* play = docServices().view.playPosition;
    ScoreSequencer* sequencer = doc_->sequencer();
    if (!play || !sequencer || !doc_->sequencerRunning() || !frame || frame->playingDocument != doc_ || !frame->m_bPlayActive)
        return;
    const long measure = sequencer->PlayedMeasure(play->PlayingMeasureIndex());
    if (measure < 0) return;
    CKvDoc& engine = doc_->engine();
    // lastRecordedMeasure_ limits this to once per measure, though the caret is updated many times
    // within one; clearing again would remove what has been recorded since.
    if (frame->recordingRun && measure != lastRecordedMeasure_) {
        const auto m = static_cast<std::int32_t>(measure);
        // Measures already inside the recorded range are kept. With a range of 3 to 5, reaching 6
        // clears measure 6, while returning to 4 clears nothing. A first measure of -1 means that
        // no range exists yet.
        if (const auto& clear = docServices().clearRecordedMeasures;
            clear && (doc_->m_nRecordFirstMeas == -1 || m < doc_->m_nRecordFirstMeas || m > doc_->m_nRecordLastMeas))
            clear(*doc_, m, m);
        lastRecordedMeasure_ = measure;
        InvalidateAll();
    }
    short beats = 4;
    short unit = 4;
    engine.GetMeasPak(measure, &beats, &unit);
    int h = 0;
    const CPoint caret = engineOps().GetPlayCaretPos(engine, measure, beats, play->PlayingBeat(), h);
    if (caret.x == 0 && caret.y == 0) return;
    placeCaret(DocToClientPoint(engineToPage(caret)), h, force);
    // Comes after placeCaret, which restarts the timer at the ordinary period whenever it creates
    // the caret.
    caretBlink_.setInterval(kFollowBlinkMs);
}

// ---- timers, colour, activation ------------------------------------------------------------------------

void CDravelView::syncAutoSaveTimer() {
    if (CKvCtrlTool::m_fAutoSave) {
        const int minutes = std::max<int>(CKvCtrlTool::m_nAutoSaveTime, 1);
        // Starting a running timer resets its countdown, so it is restarted only when the interval
        // really changed; otherwise repeated calls could put off the save again and again. Five
        // minutes give 300000 ms, and settings below 1 count as 1.
        if (!autoSave_.isActive() || autoSave_.interval() != minutes * 60000) autoSave_.start(minutes * 60000);
    } else {
        autoSave_.stop();
    }
}

void CDravelView::OnAutoSaveTimer() {
    if (!ready_ || !doc_ || !CKvCtrlTool::m_fAutoSave) return;
    const std::string path = doc_->GetPathName();
    if (path.empty() || !autoSavePath(path)) return;
    // The modified flag is cleared only after a successful save, so a failed one leaves the
    // document marked as changed.
    if (doc_->OnSaveDocument(path)) doc_->SetModifiedFlag(false);
}

void CDravelView::SetCurrentColor(std::uint32_t colour) {
    if (!doc_) return;
    CKvCtrlTool& options = doc_->engine().m_CtrlTool;
    if (doc_->engine().m_nEditMode == kSymbolEntryMode && CKvCtrlTool::m_wEditCtrlGroupID == kNoteEntryGroup) {
        // Voices run from 1 to 8 and anything else falls back to voice 1, which also keeps the
        // index within the voices' colours. Outside note entry the voices keep their colours and
        // only the current colour changes.
        const int voice = options.currentVoice_ > 0 && options.currentVoice_ <= 8 ? options.currentVoice_ : 1;
        options.voiceColors_[voice] = colour;
    }
    options.currentColor_ = colour;
    if (edit_) edit_->SetCurrentColor(colour);
}

void CDravelView::OnActivateView(bool activate) {
    // Never wait for "ChangingPage" here: while pages change, activation only skips the scroll sizes.
    if (!activate || !doc_) return;
    const PlayPosition* play = docServices().view.playPosition;
    CMainFrame* frame = mainFrame();
    // Program changes are held back while something is playing, and also while the program's
    // playing flag is set for a document other than this one.
    if (!(play && play->IsPlaying()) &&
        (!CKvCtrlTool::m_fPlaying || (frame && frame->playingDocument == doc_)))
        if (ScoreSequencer* sequencer = doc_->sequencer()) sequencer->SendProgramChanges(true);
    if (PartPanel* panel = docServices().partPanel; panel && panel->IsVisible()) panel->RefreshPartList(*doc_);
    const auto& busy = docServices().view.recognitionBusy;
    const ManualResetEvent* changing = appContext().changingPage.get();
    // Both guards are optional: without a recognition callback or a page change event the scroll
    // sizes are simply updated. The event is only tested, never waited for.
    if (!(busy && busy()) && (!changing || changing->isSet())) UpdateScrollSizes(true, true);
}

// ---- mouse and wheel -----------------------------------------------------------------------------------

void CDravelView::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    // A delta of 240 makes two line steps, each an eighth of the page step, and a delta below 120
    // makes none. A negative delta scrolls down.
    for (int steps = std::abs(delta) / kWheelStep; steps > 0; --steps)
        OnScroll(Qt::Vertical, delta < 0 ? ScrollCode::LineDown : ScrollCode::LineUp);
    event->accept();
}

void CDravelView::mousePressEvent(QMouseEvent* event) {
    if (!ready_) return;
    // Exactly Ctrl with the left button pans.
    if (event->button() == Qt::LeftButton && event->buttons() == Qt::LeftButton &&
        event->modifiers() == Qt::ControlModifier) {
        grabMouse();
        panLast_ = event->position().toPoint();
        panning_ = true;
        handShown_ = true;
        refreshCursor();
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    setFocus();
    // The bits are those of the Windows mouse messages: 1 for the left button, 4 for Shift and, in
    // mouseMoveEvent, 8 for Control.
    const unsigned flags = 0x0001 | ((event->modifiers() & Qt::ShiftModifier) ? 0x0004u : 0u);
    if (edit_) edit_->OnLButtonPress(flags, pagePoint(event->position().toPoint()));
    update();
    UpdateCaret(true);
}

void CDravelView::mouseMoveEvent(QMouseEvent* event) {
    if (!ready_) return;
    const QPoint at = event->position().toPoint();
    if (panning_) {
        if (doc_ && doc_->engine().m_nEditMode == 0) {
            // The page moves with the pointer: dragging left from 300 to 280 adds 20 to the bar's
            // value.
            ScrollTo(Qt::Horizontal, hbar_->value() + panLast_.x() - at.x());
            ScrollTo(Qt::Vertical, vbar_->value() + panLast_.y() - at.y());
        }
        // Updated even when the edit mode prevented scrolling, so the page does not jump by the
        // whole missed distance if scrolling becomes possible during the same drag.
        panLast_ = at;
        return;
    }
    lastMousePage_ = pagePoint(at);
    unsigned flags = 0;
    if (event->buttons() & Qt::LeftButton) flags |= 0x0001;
    if (event->modifiers() & Qt::ShiftModifier) flags |= 0x0004;
    if (event->modifiers() & Qt::ControlModifier) flags |= 0x0008;
    if (edit_) edit_->OnMouseMove(flags, lastMousePage_);
    if (leftRuler_ && leftRuler_->IsVisible() && at.y() > 0) leftRuler_->MoveMarker(at.y() + kLeftRulerMarkerShift);
    if (topRuler_ && topRuler_->IsVisible()) topRuler_->MoveMarker(at.x());
    refreshCursor();
}

void CDravelView::mouseReleaseEvent(QMouseEvent* event) {
    if (!ready_) return;
    if (panning_) {
        panning_ = false;
        releaseMouse();
        refreshCursor();
    }
    // A grab that outlived the button would make keyPressEvent pass every key to the base class,
    // so any grab this view still holds ends here.
    if (QWidget::mouseGrabber() == this) releaseMouse();
    mouseCaptured_ = false;
    if (event->button() == Qt::LeftButton && doc_) {
        CKvDoc& engine = doc_->engine();
        CPoint page = pageToEngine(pagePoint(event->position().toPoint()));
        if (engine.m_pCurPage) {
            const CRect screen = engine.GetPageScreenPos(engine.m_pCurPage);
            // pageToEngine has added the slot's corner, and this takes it off again, leaving a
            // point measured from the page rectangle's own corner: page x 350 with m_rcPage.left
            // 100 gives 250. The controller below gets the unconverted page point instead.
            page.x -= screen.left;
            page.y -= screen.top;
        }
        engine.SetEditStatus(page);
        if (edit_) edit_->OnLButtonUp(pagePoint(event->position().toPoint()));
    }
    update();
    UpdateCaret(true);
}

void CDravelView::mouseDoubleClickEvent(QMouseEvent*) { update(); }

void CDravelView::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

void CDravelView::OnPlayStopMessage() {
    // The command is queued, so it runs from the event loop once the caller has returned, not in
    // the middle of the stop message.
    if (CDravelApp* app = appContext().app)
        QMetaObject::invokeMethod(QCoreApplication::instance(), [app] { app->DispatchCommand(ID_PLAY_STOP); }, Qt::QueuedConnection);
    // UpdateCaret returns early without the focus; the flag then stays set, and the caret is built
    // anew at the next update that can place it.
    forceCaret_ = true;
    UpdateCaret(true);
}

// Chooses in order of rank: the zoom tool's cursor, then the panning hand, then the inherited
// cursor. It is called on keys as well as on mouse moves, since pressing or releasing Ctrl changes
// the answer while the pointer rests.
void CDravelView::refreshCursor() {
    // Asks for the keyboard's present state; the modifiers stored with the last event can lag
    // behind when Ctrl itself is pressed or released.
    const bool ctrl = QApplication::queryKeyboardModifiers() & Qt::ControlModifier;
    const platform::ui::ResourceBundle* bundle = appContext().resources.get();
    if (ready_ && doc_ && doc_->engine().m_nEditMode == kZoomToolMode) {
        // Ctrl turns the tool to zooming out. The limit cursor replaces it where the zoom can go
        // no further: at 50 or less going out, at 500 or more going in.
        const std::uint32_t id = ctrl ? (map_.zoom <= 50 ? kCursorZoomLimit : kCursorZoomOut)
                                      : (map_.zoom >= 500 ? kCursorZoomLimit : kCursorZoomIn);
        if (auto cursor = bundle ? bundle->cursor(id) : std::nullopt) setCursor(*cursor);
        return;
    }
    if (ready_ && hasFocus() && (ctrl || panning_) && doc_ && doc_->engine().m_nEditMode == 0 &&
        rect().contains(mapFromGlobal(QCursor::pos()))) {
        handShown_ = true;
        if (auto cursor = bundle ? bundle->cursor(panning_ ? kCursorHandGrab : kCursorHand) : std::nullopt)
            setCursor(*cursor);
        else
            setCursor(panning_ ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
        return;
    }
    // A drag whose pointer has left the view keeps the grabbing hand until the button is released.
    if (panning_) return;
    handShown_ = false;
    unsetCursor();
}

// ---- keys ----------------------------------------------------------------------------------------------

void CDravelView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    if (!ready_) return;
    // Makes placeCaret create the caret again, which also restarts the blink timer that
    // focusOutEvent stopped.
    caretCreated_ = false;
    UpdateCaret(true);
}

void CDravelView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // The caret belongs to the focus window.
    if (caretVisible()) updateCaretArea();
    // Only after the repaint request above, as caretVisible() is false from here on and the
    // caret's pixels would stay on the page.
    caretCreated_ = false;
    caretBlink_.stop();
}

// With false as the answer Qt passes Tab on to keyPressEvent as an ordinary key.
bool CDravelView::focusNextPrevChild(bool) { return false; }

void CDravelView::removeSelectionForKey() {
    // Uses doc_ unchecked; keyPressEvent has made sure of it before any key reaches this point.
    CKvDoc& engine = doc_->engine();
    if (!engine.IsSelected()) return;
    engine.RemoveAllSelRect(1, 0);
    if (edit_) edit_->ClearSelection();
    doc_->UpdateScoreView(true);
}

void CDravelView::keyPressEvent(QKeyEvent* event) {
    refreshCursor();
    // While any widget of the program holds the mouse, keys do not reach the editing code, so the
    // caret cannot move in the middle of a drag.
    if (!ready_ || !doc_ || QWidget::mouseGrabber()) {
        QWidget::keyPressEvent(event);
        return;
    }
    // The key is handled first and its text second. ',' and '.' therefore pass through the default
    // branch of onKeyDown and do their own work in onChar.
    onKeyDown(event);
    onChar(event);
}

void CDravelView::onKeyDown(QKeyEvent* event) {
    CKvDoc& engine = doc_->engine();
    const int key = event->key();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    // Navigation keys drop the selection before the caret moves. Shift+Left and Shift+Right do so
    // too, although they do not move the caret afterwards.
    switch (key) {
    case Qt::Key_Tab: case Qt::Key_Backtab: case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_End:
    case Qt::Key_Home: case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
        removeSelectionForKey();
        break;
    default:
        break;
    }
    const auto repaint = [this] { doc_->UpdateScoreView(true); };
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        // Qt reports Shift+Tab as Key_Backtab, so either sign means one measure back.
        const bool back = shift || key == Qt::Key_Backtab;
        const int result = engine.OneStepMeas(back ? 1 : 2);
        if (result == 2) repaint();
        else if (result == -1) ScrollToCaret(back ? 3 : 4);
        else ScrollToCaret(0);
        break;
    }
    case Qt::Key_Left:
    case Qt::Key_Right: {
        if (shift) break;
        const int result = engine.OneStep(key == Qt::Key_Left ? 3 : 4);
        if (result == 2) {
            ScrollToCaret(0);
            repaint();
        } else {
            ScrollToCaret(result == -1 ? (key == Qt::Key_Left ? 3 : 4) : 0);
        }
        break;
    }
    case Qt::Key_Up: {
        // From the page's first staff Up shows the top of the page first; the caret leaves the
        // page only on a further press, once the offset is 0.
        if (engine.m_nCurBlock == 0 && engine.m_nCurStaff == 0 && map_.scrollY > 0) {
            ScrollTo(Qt::Vertical, 0);
            break;
        }
        const int result = engine.OneStep(1);
        if (result == 2) {
            repaint();
            ScrollTo(Qt::Vertical, map_.scrollY);
        } else {
            ScrollToCaret(result == -1 ? 1 : 0);
        }
        break;
    }
    case Qt::Key_Down: {
        CKvPage* page = engine.m_pCurPage;
        // Indices start at 0, so with 5 blocks the last is 4. On the score's last staff Down does
        // nothing; on the last staff of an earlier page it first scrolls to the bottom, and the
        // next press steps onward.
        const bool lastBlock = page && engine.m_nCurBlock == page->GetBlockNum() - 1;
        const bool lastStaff = engine.m_pCurBlock && engine.m_nCurStaff == engine.m_pCurBlock->GetStaffNum() - 1;
        if (lastBlock && lastStaff && engine.m_nCurPage == engine.GetPageNum() - 1) break;
        if (lastBlock && lastStaff && map_.scrollY < vbar_->maximum()) {
            ScrollTo(Qt::Vertical, vbar_->maximum());
            break;
        }
        const int result = engine.OneStep(2);
        if (result == 2) repaint();
        ScrollToCaret(result == -1 ? 2 : 0);
        break;
    }
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Ctrl turns the score's page through the footer and brings the caret into view; without
        // Ctrl only the view scrolls and the caret keeps its place in the score.
        if (ctrl) {
            if (footer_) footer_->GoToPage(key == Qt::Key_PageUp ? -1 : 1);
            ScrollToCaret(0);
        } else {
            OnScroll(Qt::Vertical, key == Qt::Key_PageUp ? ScrollCode::PageUp : ScrollCode::PageDown);
        }
        break;
    case Qt::Key_Home:
    case Qt::Key_End: {
        // The measure index from 0 (the footer's numbering; a block holds m_nFirstMeas .. + m_nMeasNum - 1).
        long measure = -1;
        CKvPage* page = engine.m_pCurPage;
        if (ctrl) {
            // The last index is one less than the count: 120 measures give 119. A count of 0 gives
            // -1, which the test below drops.
            measure = key == Qt::Key_Home ? 0 : engine.GetMeasCount(-1, 0) - 1;
        } else if (page && page->GetBlockNum() > 0) {
            const CKvBlock* block = page->GetBlock(key == Qt::Key_Home ? 0 : static_cast<short>(page->GetBlockNum() - 1));
            // Without Ctrl the page's own limits apply: a last block starting at 40 with 5
            // measures sends End to 44.
            measure = key == Qt::Key_Home ? block->m_nFirstMeas : block->m_nFirstMeas + block->m_nMeasNum - 1;
        }
        if (measure < 0) break;
        if (footer_) {
            footer_->GoToMeasure(measure);
        } else {
            // Without the footer the caret goes there itself (the engine counts measures from 1).
            engine.JumpToMeas(static_cast<int>(measure + 1));
            repaint();
            ScrollToCaret(0);
        }
        break;
    }
    case Qt::Key_Escape:
        // Escape drops the selection: its rectangles and the whole-score mark.
        if (engine.IsSelected() || engine.IsSelectAllPages()) {
            if (edit_) edit_->ClearSelection();
            engine.RemoveAllSelRect(1, 0);
            InvalidateAll();
        }
        break;
    case Qt::Key_BracketLeft:
        // The lowest octave is -1: from 0 one more step down is taken, from -1 none.
        if (octave_ >= 0) --octave_;
        break;
    case Qt::Key_BracketRight:
        if (octave_ < kOctaveMax) ++octave_;
        break;
    default:
        // Digit 3 becomes 3 + 48 + 208 = 259 for the footer. Digit 9 is not sent.
        if (shift && footer_)
            if (const int digit = shiftedDigit(key); digit >= 0 && digit <= 8) footer_->OnCommand(digit + '0' + kFooterCommandBase);
        // A letter in note entry: the note and accidental previews leave the page until the pointer moves.
        if (hidesNotePreviews(key) && engine.m_nEditMode == kSymbolEntryMode &&
            CKvCtrlTool::m_wEditCtrlGroupID == kNoteEntryGroup) {
            DragTemplates* templates = docServices().frame.dragTemplates;
            // Without templates, or before the first draw, there is no device context and nothing
            // to move.
            if (const std::unique_ptr<CDC> dc = templates ? GetZoomedDC() : nullptr) {
                for (DragTemplate which : {DragTemplate::Note, DragTemplate::Accidental})
                    templates->OnMouseMove(which, kGhostOffPage, *dc, engine, zoom());
                // The templates worked on the off-screen image itself, so showing it is enough and
                // the page need not be rendered again.
                ShowWindowImage(viewRect());
            }
        }
        break;
    }
    // The '[' case writes its lower bound as a plain 0; this stops the build if the constant is
    // changed without it.
    static_assert(kOctaveMin == -1);
    UpdateCaret(false);
}

void CDravelView::onChar(QKeyEvent* event) {
    const QString text = event->text();
    // Compares the typed text, not the key, so the characters work wherever the keyboard layout
    // puts them.
    if (text != QLatin1String(",") && text != QLatin1String(".")) return;
    CMainFrame* frame = mainFrame();
    if (CKvCtrlTool::m_fPlaying && CKvCtrlTool::m_fIsPlayFollowing && frame && frame->playingDocument == doc_) return;
    CKvDoc& engine = doc_->engine();
    // A reference to the program's edit state: the dot bits changed here are the ones
    // InsertNoteAtCaret reads for the next note.
    std::uint32_t& status = CKvCtrlTool::m_dwEditStatus;
    if (text == QLatin1String(",")) {
        PlaceNoteAtCaret();
    } else {
        // Bit 1 stands for one dot and bit 2 for two. The key turns 0 into 1, and 1 or 3 into 0; 2
        // becomes 3, which InsertNoteAtCaret reads as one dot.
        if (status & 1u) status &= ~3u;
        else status |= 1u;
        if (engine.m_bSelected) {
            // Selected notes take the dots: their value stays, the dot bits are the new state's.
            const int voice = engine.m_CtrlTool.currentVoice_;
            engine.ChangeDurationSelNote(voice, CKvCtrlTool::m_wEditPushButtonID, 0, status & 3u, -1, 0);
            doc_->SetModifiedFlag(true);
            doc_->UpdateScoreView(true);
        } else {
            // With nothing selected the dot is meant for the next note, so note entry is switched
            // on.
            engine.SetEditMode(kSymbolEntryMode);
            CKvCtrlTool::m_wEditCtrlGroupID = kNoteEntryGroup;
        }
    }
    engineOps().SetLayoutChanged(engine);
    // The previews were drawn for the old state: they go, and the accidental preview is built again.
    HideSymbolGhosts(this);
    appContext().nCursorInViewTicks = 1;
    if (DragTemplates* templates = docServices().frame.dragTemplates) {
        TemplatePrime accidental;
        if (status & 4u) accidental.second = kAccidentalSecondForStatus;
        const int button = CKvCtrlTool::m_wEditPushButtonID;
        // Buttons 18 to 22 become accidentals 0 to 4, so button 20 gives 2. Any other button
        // leaves the template's default value.
        if (button >= kFirstAccidentalButton && button <= kLastAccidentalButton)
            accidental.value = static_cast<std::int16_t>(button - kFirstAccidentalButton);
        templates->Prime(DragTemplate::Accidental, accidental);
        if (button >= kFirstAccidentalButton && button <= kLastAccidentalButton) InvalidateAll();
    }
}

void CDravelView::PlaceNoteAtCaret() {
    int result = 0;
    CKvMsg* inserted = nullptr;
    // When nothing was inserted, nothing is sounded, scrolled or redrawn.
    if (!doc_ || !InsertNoteAtCaret(result, &inserted)) return;
    if (CMainFrame* frame = mainFrame(); frame && inserted && inserted->m_nKind == MsgKind::Note)
        frame->SoundEditedNote(*inserted);
    if (result == 2) doc_->UpdateScoreView(true);
    else ScrollToCaret(result == -1 ? 3 : 0);
    UpdateCaret(true);
    doc_->UpdateScoreView(true);
}

bool CDravelView::InsertNoteAtCaret(int& result, CKvMsg** inserted) {
    result = 0;
    CKvDoc& engine = doc_->engine();
    EngineOps::NoteAtCaret note;
    const int button = CKvCtrlTool::m_wEditPushButtonID;
    if (engine.m_nEditMode == 0) {
        // In edit mode 0 there is no chosen note button, so the engine is asked to work on the
        // rest at the caret and kind and rest keep their defaults.
        note.toRest = true;
    } else if (engine.m_nEditMode == kSymbolEntryMode && CKvCtrlTool::m_wEditCtrlGroupID == kNoteEntryGroup) {
        if (button < 1 || button > kLastRestButton) return false;
        // Notes and rests share one numbering of kinds: button 3 is the note of kind 3, button 12
        // the rest of kind 3.
        note.kind = button % kFirstRestButton;
        note.rest = button >= kFirstRestButton;
    }
    const std::uint32_t status = CKvCtrlTool::m_dwEditStatus;
    // The single dot wins when both bits are set.
    note.dots = (status & 1u) ? 1 : (status & 2u) ? 2 : 0;
    note.tuplet = (status & 8u) ? CKvCtrlTool::m_wTuplet : 0;
    const int voice = engine.m_CtrlTool.currentVoice_;
    note.voice = voice > 0 ? voice : 1;
    const bool made = engineOps().InsertNoteAtCaret(engine, note, result, inserted);
    if (made) doc_->UpdateScoreView(false);
    return made;
}

void CDravelView::keyReleaseEvent(QKeyEvent* event) {
    refreshCursor();
    if (!ready_ || QWidget::mouseGrabber()) return;
    // Key releases do not reach the controller while the pan hand is still shown after the refresh
    // above.
    if (!handShown_ && edit_) edit_->OnKeyUp(event->key());
    // The zoom tool's cursor comes after the controller's arrow.
    if (doc_ && doc_->engine().m_nEditMode == kZoomToolMode) refreshCursor();
}

// ---- commands ------------------------------------------------------------------------------------------

void CDravelView::registerCommands() {
    onCommand(ID_FILE_PRINT, [this](CommandId) { OnFilePrint(); });
    onCommand(ID_FILE_PRINT_DIRECT, [this](CommandId) { OnFilePrint(); });
    onCommand(ID_FILE_PRINT_PREVIEW, [this](CommandId) { OnFilePrintPreview(); });
    // One handler covers all three printing commands, because their ids follow one another.
    onUpdateRange(ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW, [](CCmdUI& ui) { ui.Enable(true); });
    onCommand(ID_EDIT_SELECT_ALL, [this](CommandId) {
        const PlayPosition* play = docServices().view.playPosition;
        if (!doc_ || (play && play->IsPlaying())) return;
        if (edit_) {
            // An open in-place edit and the old selection are finished before the whole score is
            // marked, so that neither acts on the new selection.
            edit_->EndInPlaceEdit();
            edit_->ClearSelection();
        }
        CKvDoc& engine = doc_->engine();
        engine.SelectAllPages();
        engine.SetEditMode(0);
        InvalidateAll();
    });
    onUpdate(ID_EDIT_SELECT_ALL, [this](CCmdUI& ui) { ui.Enable(doc_ && !doc_->engine().IsSelectAllPages()); });
    // Display toggles: control points (25025), page lines (26265), and a flag shown as a check (26049).
    onCommand(25025, [this](CommandId) {
        CKvCtrlTool::m_fControlVisible = !CKvCtrlTool::m_fControlVisible;
        if (doc_) engineOps().SetLayoutChanged(doc_->engine());
        InvalidateAll();
    });
    onUpdate(25025, [](CCmdUI& ui) { ui.SetCheck(CKvCtrlTool::m_fControlVisible ? 1 : 0); });
    onCommand(26265, [this](CommandId) {
        CKvCtrlTool::m_fPageLineVisible = !CKvCtrlTool::m_fPageLineVisible;
        InvalidateAll();
    });
    onUpdate(26265, [](CCmdUI& ui) { ui.SetCheck(CKvCtrlTool::m_fPageLineVisible ? 1 : 0); });
    onUpdate(25013, [](CCmdUI& ui) { ui.SetCheck(CKvCtrlTool::m_fGuitarVisible ? 1 : 0); });
    // View > Measure Length Check: the options flag with which the renderer draws the notes of every measure
    // whose length differs from its time signature in red (pickup and empty measures excepted), so a person
    // correcting a score sees where a note is missing, too long or too short. The flag is the program's, not
    // the score's: it is not saved, and the options of a score that is opened or made start with it clear.
    onCommand(kMeasureLengthCheck, [this](CommandId) {
        CKvCtrlTool::m_bIsMeasErrorCheck = CKvCtrlTool::m_bIsMeasErrorCheck ? 0 : 1;
        InvalidateAll();
    });
    onUpdate(kMeasureLengthCheck, [](CCmdUI& ui) { ui.SetCheck(CKvCtrlTool::m_bIsMeasErrorCheck ? 1 : 0); });
    // Hiding the chosen staves (the selected rows, else the caret's) and showing every hidden staff again.
    const auto staffCommand = [this](bool show) {
        if (!doc_ || PlayingOrRecording()) return;
        if (edit_) edit_->EndInPlaceEdit();
        CKvDoc& engine = doc_->engine();
        // The backup is taken before the staves change, so it holds the state from before the
        // command.
        engine.ResetBackup();
        engine.ObjectBackup(1);
        if (show) engine.StaffVisible(0, 0, {});
        else engine.StaffHide(0, 0, {});
        if (show) UpdateScrollSizes(false, false);
        UpdateCaret(true);
        if (edit_) edit_->ClearSelection();
        doc_->SetModifiedFlag(true);
        doc_->UpdateScoreView(true);
    };
    // The handlers run long after registerCommands has returned, so each keeps its own copy of the
    // local staffCommand.
    onCommand(kHideStaves, [staffCommand](CommandId) { staffCommand(false); });
    onUpdate(kHideStaves, [this](CCmdUI& ui) {
        CKvDoc* engine = doc_ ? &doc_->engine() : nullptr;
        const bool blocks = engine && engine->m_pCurPage && engine->m_pCurPage->GetBlockNum() > 0;
        // blocks is tested before engine is used and is false for a null engine. Without a
        // selection the current block needs more than one staff, so its only staff cannot be
        // hidden this way.
        ui.Enable(!PlayingOrRecording() && blocks &&
                  (engine->IsSelected() || (engine->m_pCurBlock && engine->m_pCurBlock->GetStaffNum() > 1)));
    });
    onCommand(kShowStaves, [staffCommand](CommandId) { staffCommand(true); });
    onUpdate(kShowStaves, [this](CCmdUI& ui) { ui.Enable(!PlayingOrRecording() && doc_ && doc_->engine().IsStaffVisible()); });
    // The page layout commands: the current page's lines to the left edge, the lines spaced evenly, the staves
    // spaced evenly, the measures of each line made even.
    for (int mode = 0; mode < 4; ++mode) {
        const CommandId id = kPageLayoutCommands[mode];
        // mode is captured by value, so each handler keeps its own number after the loop has moved
        // on.
        onCommand(id, [this, mode](CommandId) {
            if (!doc_ || PlayingOrRecording()) return;
            if (edit_ && mode != 3) edit_->EndInPlaceEdit();
            // Only a result of 1 counts as a change; any other leaves the document unmodified and
            // the view as it is.
            if (doc_->engine().ScoreOrder(static_cast<short>(mode)) != 1) return;
            doc_->SetModifiedFlag(true);
            doc_->UpdateScoreView(true);
        });
        onUpdate(id, [this](CCmdUI& ui) {
            const CKvDoc* engine = doc_ ? &doc_->engine() : nullptr;
            ui.Enable(!PlayingOrRecording() && engine && engine->m_pCurPage && engine->m_pCurPage->GetBlockNum() > 0);
        });
    }
    onCommand(26049, [this](CommandId) { viewFlag_ = !viewFlag_; });
    onUpdate(26049, [this](CCmdUI& ui) { ui.SetCheck(viewFlag_ ? 1 : 0); });
}

}  // namespace partivona
