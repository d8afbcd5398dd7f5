// CDravelView: the score view of a document. It draws the document's current page through the engine's
// renderer into an off-screen image at 100 % and shows it centred on a grey desk. Zoom, scrolling, printing,
// the caret and input build on it.
#pragma once

#include <QImage>
#include <QWidget>

#include "app/shell/command_target.h"

namespace partivona {

class CDravelDoc;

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

    QSize sizeHint() const override { return {800, 600}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void renderPage();

    CDravelDoc* doc_;  // not owned
    QImage page_;
    bool pageStale_ = true;
};

}  // namespace partivona
