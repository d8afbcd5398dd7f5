// CDravelView: the score view of a document. It shows the document's current page, zoomed and centred,
// with its own scroll bars (50056, 50057), size box (107) and the footer's slot in the 17-pixel band at
// the right and bottom; it draws the page through the engine's renderer into an off-screen image, prints
// one score page per sheet scaled to the paper, previews the print, and takes the keys, the mouse, the
// wheel and the caret.
//
// Implementation by concern: dravel_view.cpp (life, layout, zoom, drawing, the idle repaint),
// dravel_view_input.cpp (scrolling, keys, mouse, caret, following playback, auto-save, commands),
// dravel_view_print.cpp (printing and the preview); the arithmetic is view_mapping.h.
//
// Decision (high resolution screens): the mapping, the 17-pixel band, the caret and every client
// coordinate are in device-independent pixels; the off-screen image has the widget's device pixel ratio
// (rounded to a whole number), and the renderer draws into it with its viewport extents multiplied by that
// ratio, so that a one-pixel pen stays one device pixel.
#pragma once

#include <memory>

#include <QImage>
#include <QTimer>
#include <QWidget>

#include "app/shell/command_target.h"
#include "app/shell/view_mapping.h"
#include "platform/core/rect.h"

class CDC;
class CKvDoc;
class CKvMsg;
class QPrinter;
class QScrollBar;

namespace platform::gdi {
class GdiBitmap;
}

namespace partivona {

class CDravelDoc;
class ScoreEditController;
class ViewFooter;
class ViewRuler;
class CChildFrame;

// Child ids of the view.
inline constexpr int kHorzScrollBarId = 50056;
inline constexpr int kVertScrollBarId = 50057;
inline constexpr int kSizeBoxId = 107;
inline constexpr int kFooterId = 20103;
inline constexpr int kCaretBlinkMs = 700;  // the caret blinks at this period
// Update hints: 1283 follows the page image view; 1280 and 1282 are no full update.
inline constexpr int kHintFollowImage = 1283;
// Printing commands and their failure message.
inline constexpr std::uint32_t ID_FILE_PRINT = 57607;
inline constexpr std::uint32_t ID_FILE_PRINT_DIRECT = 57608;
inline constexpr std::uint32_t ID_FILE_PRINT_PREVIEW = 57609;
inline constexpr std::uint32_t ID_EDIT_SELECT_ALL = 57642;
inline constexpr std::uint32_t kMsgPreviewFailed = 61705;
// Cursors of panning (hand ready, hand grabbing).
inline constexpr std::uint32_t kCursorHand = 198;
inline constexpr std::uint32_t kCursorHandGrab = 205;

// The scroll codes of the scroll path.
enum class ScrollCode { LineUp, LineDown, PageUp, PageDown, ThumbTrack, Top, Bottom, EndScroll };

// The framework's print job information, as the printing hooks use it.
struct CPrintInfo {
    int minPage = 1;
    int maxPage = 0xFFFF;
    int currentPage = 1;   // 1-based
    bool preview = false;
};

class CDravelView : public QWidget, public CCmdTarget {
public:
    CDravelView(CDravelDoc* doc, QWidget* parent);
    ~CDravelView() override;

    CDravelDoc* GetDocument() const { return doc_; }
    // The document goes before the view (its window closes later): the view then draws nothing.
    void DetachDocument() { doc_ = nullptr; }

    // The view draws and takes input only while it is ready (a score was created or opened).
    void SetReady(bool ready);
    bool IsReady() const { return ready_; }

    // The editing controller of this view; null when the program has none.
    ScoreEditController* editController() const { return edit_.get(); }
    ViewFooter* footer() const { return footer_.get(); }
    // The rulers of the child frame (null when absent).
    void BindRulers(ViewRuler* top, ViewRuler* left) { topRuler_ = top; leftRuler_ = left; }
    // The visible rulers take the view's geometry and repaint (a document update).
    void RefreshRulers();

    // Mapping ---------------------------------------------------------------------------------------------
    const ViewMapping& mapping() const { return map_; }
    CPoint DocToClientPoint(CPoint page) const { return map_.DocToClientPoint(page); }
    CRect DocToClientRect(const CRect& rect) const { return map_.DocToClientRect(rect); }
    CPoint ClientToDocPoint(CPoint client) const { return map_.ClientToDocPoint(client); }
    CRect ClientToDocRect(const CRect& rect) const { return map_.ClientToDocRect(rect); }
    CPoint ClampToPage(CPoint page) const;
    // A device context on the off-screen image in the view's zoom (MM_ANISOTROPIC, 100 x 100 to zoom x zoom,
    // viewport origin = page origin - scroll); null before the first draw.
    std::unique_ptr<CDC> GetZoomedDC();
    int zoom() const { return map_.zoom; }
    // A device context on the off-screen image in client pixels (the window's own); null before the first draw.
    std::unique_ptr<CDC> GetWindowDC();
    // Shows what was drawn into the off-screen image inside client rectangle, without rendering anew.
    void ShowWindowImage(const CRect& client);
    // The press captured the mouse for the editing controller; the release frees it.
    void CaptureMouse() { mouseCaptured_ = true; }
    bool mouseCaptured() const { return mouseCaptured_; }
    void SetStaffSelected(bool selected) { staffSelected_ = selected; }
    // The editing controller's own commands of the view (command and update handler).
    void AddEditCommand(CommandId id, Handler handler, UpdateHandler update) {
        onCommand(id, std::move(handler));
        if (update) onUpdate(id, std::move(update));
    }
    bool staffSelected() const { return staffSelected_; }
    int pageWidth() const { return pageWidth_; }
    int pageHeight() const { return pageHeight_; }
    // The client rectangle less the band at the right and bottom.
    CRect viewRect() const;

    // Layout, scroll sizes, zoom ------------------------------------------------------------------------
    void LayoutChildControls();
    // The split between footer and horizontal bar (WM_USER+4 with a client x).
    void SetSplitPosition(int x);
    int splitPosition() const { return split_; }
    void UpdateScrollSizes(bool forceRepaint, bool repaint);
    void SetScrollRanges(int extentX, int extentY);
    int extentX() const { return extentX_; }
    int extentY() const { return extentY_; }
    QScrollBar* scrollBar(Qt::Orientation orientation) const;
    void SetZoom(int value);
    void UpdateZoomCommand(CCmdUI& ui) const;
    const ZoomOptions& zoomOptions() const { return zoomOptions_; }
    // Zoom in, zoom out, the zoom toggle (the document's commands, routed here).
    void OnZoomStep(CommandId id);

    // Drawing ---------------------------------------------------------------------------------------------
    // Draws the visible area into the off-screen image (not while printing, nor without a score).
    void OnDraw();
    // The full update of a document change (any hint but 1280, 1282 and 1283) or the image following (1283).
    void OnUpdate(int hint);
    // The idle step: draws once more when a paint left the idle repaint pending.
    void IdleRepaint();
    // Asks for a new drawing at the next paint.
    void InvalidatePage() { update(); }
    void InvalidateAll();
    void InvalidateClientRect(const CRect& rect);
    // The page as last drawn into the view rectangle (null before the first draw).
    const QImage& pageImage() const { return image_; }
    int repaintRequests() const { return repaintRequests_; }
    int drawCount() const { return drawCount_; }
    bool idleRepaintPending() const { return idlePending_; }

    // Scrolling, caret, input (dravel_view_input.cpp) ------------------------------------------------------
    // The scroll path of one axis; a code other than the line, page, track, top and bottom ones keeps the
    // bar's position. Returns whether the view scrolled.
    bool OnScroll(Qt::Orientation axis, ScrollCode code, int track = 0);
    // Sets the bar's position and runs the scroll path.
    bool ScrollTo(Qt::Orientation axis, int position);
    void ScrollChildWindows(int oldPos, Qt::Orientation axis, int newPos);
    void ScrollToCaret(int mode = 0);
    void UpdateCaret(bool force = false);
    void HideCaret();
    void ShowCaret();
    bool caretVisible() const { return caretCreated_ && caretHides_ == 0; }
    QRect caretRect() const { return QRect(caretPos_, caretSize_); }
    void FollowPlayPosition(bool force);
    // Hint 1283: scrolls to the page image view's place (the document's score target).
    void FollowImageView();
    // A recording starts: no measure of it handled yet.
    void ResetFollowedMeasure() { lastRecordedMeasure_ = -1; }
    // The play control's stop message: the main frame's stop command is posted, the caret forced.
    void OnPlayStopMessage();
    // Timer 1: saves a named native document to its own path.
    void OnAutoSaveTimer();
    bool autoSaveRunning() const { return autoSave_.isActive(); }
    void SetCurrentColor(std::uint32_t colour);
    void OnActivateView(bool activate);
    // Moves the drag templates' ghosts off the page of view (null: the active child frame's score view).
    static void HideSymbolGhosts(CDravelView* view);
    // Inserts a note at the caret (',' key); whether one was inserted and the engine's result code.
    bool InsertNoteAtCaret(int& result, CKvMsg** inserted = nullptr);
    // The ',' key: a note at the caret, the view following it.
    void PlaceNoteAtCaret();
    int keyboardOctave() const { return octave_; }
    bool panning() const { return panning_; }
    void LeaveMultiPage() {}

    // Printing (dravel_view_print.cpp) ---------------------------------------------------------------------
    bool OnPreparePrinting(CPrintInfo& info);
    void OnBeginPrinting(CDC& dc, CPrintInfo& info);
    void OnPrint(CDC& dc, CPrintInfo& info);
    void OnEndPrinting();
    bool printing() const { return printing_; }
    int paperWidth() const { return paperWidth_; }
    int paperHeight() const { return paperHeight_; }
    // Prints pages first..last (1-based) onto a printer or PDF writer; false when painting cannot begin.
    bool PrintPages(QPrinter& printer, int first, int last, bool preview);
    void OnFilePrint();
    void OnFilePrintPreview();

    QSize sizeHint() const override { return {800, 600}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Tab and Shift+Tab move the caret; they never move the focus.
    bool focusNextPrevChild(bool next) override;

private:
    void registerCommands();
    // The paint's drawing pass: layout, the pages arranged, OnDraw, the idle repaint made pending.
    void drawPage();
    bool hasScore() const;
    void refreshPageSize();
    void setBarPositions();
    void applyZoom(int newZoom);
    int deviceScale() const;
    void onKeyDown(QKeyEvent* event);
    void onChar(QKeyEvent* event);
    void removeSelectionForKey();
    void refreshCursor();
    void syncImageView(Qt::Orientation axis, int position);
    void placeCaret(CPoint client, int height, bool force);
    // Repaints the caret's pixels only (such a paint draws no new page image).
    void updateCaretArea();
    void syncAutoSaveTimer();
    CPoint pagePoint(QPoint client) const;
    // Where the engine's point of the current page lies in page units: the engine measures from the page's
    // content corner in its screen slot, the renderer draws that corner at the page rectangle's corner.
    CPoint engineToPage(CPoint engine) const;
    CPoint pageToEngine(CPoint page) const;

    CDravelDoc* doc_;  // not owned
    std::unique_ptr<ScoreEditController> edit_;
    std::unique_ptr<ViewFooter> footer_;
    ViewRuler* topRuler_ = nullptr;   // the child frame's; not owned
    ViewRuler* leftRuler_ = nullptr;
    QScrollBar* hbar_ = nullptr;
    QScrollBar* vbar_ = nullptr;
    QWidget* sizeBox_ = nullptr;

    // Drawing state.
    ViewMapping map_;
    ZoomOptions zoomOptions_;
    bool zoomUpward_ = true;  // the toggle's direction
    int pageWidth_ = 0;       // page units
    int pageHeight_ = 0;
    int extentX_ = 0;
    int extentY_ = 0;
    int split_ = 0;           // no footer: the horizontal bar spans the width
    int rememberedSplit_ = 0;
    std::shared_ptr<platform::gdi::GdiBitmap> bitmap_;
    QImage image_;
    bool ready_ = false;
    bool printing_ = false;
    bool firstPaintDone_ = false;
    bool firstUpdate_ = true;
    bool drawingFromIdle_ = false;
    bool idlePending_ = false;
    bool waitingForPages_ = false;
    int repaintRequests_ = 0;
    int drawCount_ = 0;
    // Printing.
    int paperWidth_ = 21000;  // 0.01 mm
    int paperHeight_ = 29700;
    POINT savedResolution_{96, 96};

    // Input state.
    bool panning_ = false;
    QPoint panLast_;
    bool handShown_ = false;
    bool skipImageSync_[2] = {false, false};
    CPoint lastMousePage_;
    int octave_ = 4;
    bool viewFlag_ = false;  // command 26049's check mark
    long lastRecordedMeasure_ = -1;
    // The caret (a system caret: created, hidden and shown with nesting, blinking).
    bool caretCreated_ = false;
    int caretHides_ = 1;
    bool caretBlinkOn_ = true;
    bool forceCaret_ = true;
    QPoint caretPos_;
    QSize caretSize_{2, 32};
    QRect caretDirty_;  // client pixels asked to repaint for the caret alone since the last paint
    QRect overlayDirty_;  // client pixels drawn into the off-screen image by the editing controller
    // A redraw of the page was asked (InvalidateAll, InvalidateClientRect) and not yet drawn: the next paint
    // draws the page even where it only covers pixels asked for the caret or the overlay.
    bool pageAsked_ = false;
    bool mouseCaptured_ = false;
    bool staffSelected_ = false;
    QTimer caretBlink_;
    QTimer autoSave_;
    QTimer pageWait_;
};

}  // namespace partivona
