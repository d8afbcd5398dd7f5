// The rulers of a score window: CRulerTopBar above the score view and CRulerLeftBar to its left. Each shows
// the paper of the current page at the view's zoom and scroll position, the margin area in white, a scale in
// millimetres or tenths of an inch, and a red guide that follows the mouse; dragging a margin marker moves
// the page's margins (with Alt, those of every page from the current one on), with an undo point.
//
// Coordinates: a position "along" the ruler is in the view's client pixels (x for the top ruler, y for the
// left one); the ruler draws it shifted by where the view's client area starts in the ruler. "Across" is
// the ruler's thickness, 0 at its outer edge.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <QWidget>

#include "app/shell/view_services.h"
#include "platform/core/rect.h"
#include "platform/core/logfont.h"

class CDC;
class CKvDoc;

namespace partivona {

class CChildFrame;
class CDravelView;

inline constexpr int kRulerThickness = 21;
// Cursors of the margin markers (resource bundle).
inline constexpr std::uint32_t kCursorTopMarker = 412;
inline constexpr std::uint32_t kCursorLeftMarker = 329;
// The view reports its pointer to the left ruler this far down (the left ruler starts at the frame's top).
inline constexpr int kLeftRulerPointerShift = 22;
// Unit modes.
inline constexpr int kRulerMillimetres = 1;
inline constexpr int kRulerTenthInches = 2;

// What a ruler shows, in pixels along it: the paper's first edge (view client pixels; negative when
// scrolled out), the two margins and the paper length measured from that edge at the zoom.
struct RulerGeometry {
    int origin = 0;
    int firstMargin = 0;
    int secondMargin = 0;
    int paperLength = 0;
    bool operator==(const RulerGeometry&) const = default;
};

// The values a ruler's geometry comes from.
struct RulerInputs {
    bool top = true;
    int pageOrigin = 0;    // the view's page origin on the axis (client pixels before scrolling)
    int scroll = 0;        // the view's scroll position on the axis
    int zoom = 100;        // percent
    int clientHeight = 0;  // the view's client height (the left ruler's clamp)
};
// Origin, margins and length of the current page of doc (or the document's defaults without one).
RulerGeometry ComputeRulerGeometry(CKvDoc& doc, const RulerInputs& in);

// The scale: pixels per unit (millimetre or tenth of an inch), doubled with the step multiplier until a
// unit is at least 2.8 pixels.
struct RulerScale {
    double pixelsPerUnit = 0;
    int multiplier = 1;
};
RulerScale ComputeRulerScale(int unitMode, int zoom, int dpiAlong, int dpiVertical);

// The margin marker whose hot zone holds a point of the ruler (ruler client pixels): 0 the first, 1 the
// second, -1 none. shift: where the view's client area starts along the ruler.
int RulerMarkerAt(bool top, const RulerGeometry& geometry, int shift, CPoint point);

// Whether a marker dropped after moving delta pixels lands inside the limits: within the paper, and at
// least 200 logical units (at the zoom) from the other margin.
bool MarginDropAllowed(int marker, const RulerGeometry& geometry, int delta, int zoom);

// Moves a margin of the current page by delta pixels at the zoom (delta x 100 / zoom logical units), with an
// undo point: allPages moves the margin of every page from the current one to the last to the current
// page's margin + the move in one document snapshot; otherwise the current page's live copy moves. False
// (nothing changed) without a current page.
bool MoveRulerMargin(CKvDoc& doc, bool top, int marker, int delta, int zoom, bool allPages);

// The drawing of a ruler, apart from its widget (tests draw it on a recording DC).
struct RulerPaint {
    bool top = true;
    RulerGeometry geometry;
    RulerScale scale;
    int shift = 0;         // where the view's client area starts along the ruler
    int across = 0;        // the drawing offset across the ruler
    int scroll = 0;        // the left ruler's scroll offset
    bool hasView = true;   // without a view (or, for the left ruler, a top ruler) only the background
    int extent = 1 << 30;  // the ruler's length along its axis
};
// Body, scale and the edge line (when the origin is negative).
void DrawRuler(CDC& dc, const RulerPaint& paint, const LOGFONTA& font);
// The guide at a position along the ruler in the inverting red pen; nothing outside the paper.
void DrawRulerGuide(CDC& dc, const RulerPaint& paint, int position);
// Whether a guide position lies on the paper ([origin + 1, origin + length + 1]).
bool GuideOnPaper(const RulerGeometry& geometry, int position);

// A ruler bar of the child frame.
class CRulerBar : public QWidget, public ViewRuler {
public:
    CRulerBar(bool top, CChildFrame& frame);
    ~CRulerBar() override;

    // ViewRuler.
    QWidget* widget() override { return this; }
    bool IsVisible() const override { return !isHidden(); }
    void SetVisible(bool visible) override { setVisible(visible); }
    int UnitMode() const override { return unitMode_; }
    void SetUnitMode(int mode) override { unitMode_ = mode; }
    void SetZoom(int zoom) override { zoom_ = static_cast<std::uint16_t>(zoom); }
    void SetScrollPos(int position) override;
    void MoveMarker(int position) override;
    void Repaint() override;
    void OnIdleUpdate() override;

    QSize sizeHint() const override;
    bool isTop() const { return top_; }
    const RulerGeometry& geometry() const { return geometry_; }
    int guide() const { return guide_; }
    int zoom() const { return zoom_; }
    int scrollOffset() const { return scrollOffset_; }
    bool markerHot() const { return markerHot_; }
    int marker() const { return marker_; }
    bool dragging() const { return dragging_; }
    // Where the view's client area starts along the ruler (the drawing offset's shift).
    int shift() const { return shift_; }
    // Full repaints asked for (a guide move is none).
    int repaintRequests() const { return repaintRequests_; }
    // What a paint would draw now.
    RulerPaint paintState() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    CDravelView* view() const;
    // Takes the view's geometry; true when anything the ruler shows changed.
    bool refreshGeometry();
    void fullRepaint();
    // The column (top) or row (left) of a guide position, in ruler pixels.
    QRect guideBand(int position) const;
    int along(QPoint point) const { return top_ ? point.x() : point.y(); }

    bool top_;
    CChildFrame& frame_;
    int unitMode_ = kRulerMillimetres;
    CRect drawOffset_;             // top ruler: (shift, across, right + 5, bottom); left ruler: shift only
    int shift_ = 0;
    int scrollOffset_ = 0;
    LOGFONTA font_{};
    int dragStartX_ = 0;
    int dragStartY_ = 0;
    bool dragging_ = false;
    bool markerHot_ = false;
    int marker_ = 0;
    RulerGeometry geometry_;
    int mouseX_ = 0;
    int mouseY_ = 0;
    int guide_ = -1;               // position along the ruler (view pixels); -1 none
    std::uint16_t zoom_ = 100;
    QRegion guideRegion_;          // columns asked to repaint for the guide alone
    int repaintRequests_ = 0;
};

class CRulerTopBar : public CRulerBar {
public:
    explicit CRulerTopBar(CChildFrame& frame) : CRulerBar(true, frame) {}
};

class CRulerLeftBar : public CRulerBar {
public:
    explicit CRulerLeftBar(CChildFrame& frame) : CRulerBar(false, frame) {}
};

// The rulers' factory of the view services.
std::unique_ptr<ViewRuler> makeRulerBar(CChildFrame& frame, bool top);

}  // namespace partivona
