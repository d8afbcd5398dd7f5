// CDravelView: the score view of a document. It draws the document's current page through the engine's
// renderer into an off-screen image at 100 % and shows it centred on a grey desk. Zoom, scrolling, printing,
// the caret and input build on it.
#pragma once

#include <memory>

#include <QImage>
#include <QWidget>

#include "app/shell/command_target.h"
#include "platform/core/rect.h"

namespace partivona {

class CDravelDoc;
class ScoreEditController;

class CDravelView : public QWidget, public CCmdTarget {
public:
    CDravelView(CDravelDoc* doc, QWidget* parent);
    ~CDravelView() override;

    CDravelDoc* GetDocument() const { return doc_; }
    // The document goes before the view (its window closes later): the view then draws nothing.
    void DetachDocument() { doc_ = nullptr; }

    // The idle step: repaints when a repaint was asked for and not yet done.
    void IdleRepaint();
    // Asks for the page image to be drawn again at the next idle step.
    void InvalidatePage() { pageStale_ = true; }

    // The page as last drawn (null before the first paint).
    const QImage& pageImage() const { return page_; }
    // How often a repaint was asked for (the whole view or a rectangle).
    int repaintRequests() const { return repaintRequests_; }

    // The view draws the score only while it is ready (not while a file is read).
    void SetReady(bool ready);
    bool IsReady() const { return ready_; }

    // The editing controller of this view; null when the program has none.
    ScoreEditController* editController() const { return edit_.get(); }

    // Page units (the page's top-left corner at 0, 0) to client pixels.
    CRect DocToClientRect(const CRect& rect) const;
    // The repaint of an edit: the whole view, or one client rectangle.
    void InvalidateAll();
    void InvalidateClientRect(const CRect& rect);
    // Caret, rulers, footer, ghosts and the multi-page display come with the view's input and its bars:
    // until then these keep nothing to update.
    void HideCaret() {}
    void ShowCaret() {}
    void UpdateCaret() {}
    void ScrollToCaret() {}
    void LeaveMultiPage() {}

    QSize sizeHint() const override { return {800, 600}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void renderPage();

    // Where the page is drawn in the client area.
    QPoint pageOrigin() const;

    CDravelDoc* doc_;  // not owned
    std::unique_ptr<ScoreEditController> edit_;
    QImage page_;
    bool pageStale_ = true;
    bool ready_ = true;
    int repaintRequests_ = 0;
};

}  // namespace partivona
