// What the score view and its child frame use of parts that others build: the rulers and their unit
// button, the thumbnail bar, the view footer, the page image row, the play control's playing position and
// the recognition busy flag. Each comes through one factory or call here; an empty one means the part is
// absent, and the view and frame then do what its absence means (no ruler: nothing to scroll or mark; no
// footer: the horizontal bar spans the width; no play control: never following; no flag: never busy).
#pragma once

#include <functional>
#include <memory>

class QWidget;

namespace partivona {

class CChildFrame;
class CDravelDoc;
class CDravelView;

// A ruler of the child frame, along the top or the left edge of the score.
class ViewRuler {
public:
    virtual ~ViewRuler() = default;
    virtual QWidget* widget() = 0;
    virtual bool IsVisible() const = 0;
    virtual void SetVisible(bool visible) = 0;
    // Unit mode 1 or 2.
    virtual int UnitMode() const = 0;
    virtual void SetUnitMode(int mode) = 0;
    virtual void SetZoom(int zoom) = 0;
    // The view scrolled its axis to position (pixels); the ruler follows and repaints.
    virtual void SetScrollPos(int position) = 0;
    // The pointer's position along the ruler (client pixels of the view).
    virtual void MoveMarker(int position) = 0;
    virtual void Repaint() = 0;
    // The idle pass: the ruler takes the view's geometry and repaints when it changed.
    virtual void OnIdleUpdate() {}
};

// The corner button that switches the rulers' unit.
class UnitButton {
public:
    virtual ~UnitButton() = default;
    virtual QWidget* widget() = 0;
    // Bitmap ids of the normal and the pressed image.
    virtual void SetImages(int normal, int pressed) = 0;
    virtual int NormalImage() const = 0;
};

// The view footer in the scroll band (page and measure boxes, page list).
class ViewFooter {
public:
    virtual ~ViewFooter() = default;
    virtual QWidget* widget() = 0;
    // Right edge of its page list (child 50019), in view client pixels.
    virtual int PageListRight() const = 0;
    // Refreshes the page and measure boxes from the document.
    virtual void Refresh() = 0;
    virtual bool HasFocus() const = 0;
    // Page Up / Page Down with Ctrl, Home and End: the page or measure the footer goes to.
    virtual void GoToPage(int delta) = 0;
    virtual void GoToMeasure(long measure) = 0;
    // Commands 256..264 (Shift + '0'..'8').
    virtual void OnCommand(int id) = 0;
    // The step buttons off while the frame plays, on again (and brought up to date) when it stops.
    virtual void EnableNavigation(bool /*enable*/) {}
    // Goes to page n (0-based); false when the view is not ready.
    virtual bool JumpToPage(int /*n*/) { return false; }
};

// The play control as the view follows it.
class PlayPosition {
public:
    virtual ~PlayPosition() = default;
    virtual bool IsPlaying() const = 0;
    virtual bool IsOutputOpen() const = 0;
    virtual int PlayingMeasureIndex() const = 0;  // into the sequencer's list of played measures
    virtual int PlayingBeat() const = 0;
};

struct ViewServices {
    std::function<std::unique_ptr<ViewRuler>(CChildFrame&, bool top)> makeRuler;
    std::function<std::unique_ptr<UnitButton>(CChildFrame&)> makeUnitButton;
    std::function<QWidget*(CChildFrame&)> makeThumbnailBar;  // a child of the frame
    std::function<QWidget*(CChildFrame&)> makeImageView;     // the splitter's second row
    std::function<std::unique_ptr<ViewFooter>(CDravelView&)> makeFooter;
    PlayPosition* playPosition = nullptr;  // not owned
    std::function<bool()> recognitionBusy;
    // The footer went to score page n: the document's page image of that page is made current and its
    // thumbnail selected (nothing when the document ties no images to pages).
    std::function<void(CDravelDoc&, int page)> showPageImage;
};

}  // namespace partivona
