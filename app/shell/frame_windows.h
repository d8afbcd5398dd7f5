// The frame windows: CMainFrame, the program's one top-level window (a multiple-document frame over a
// QMdiArea with the menus and accelerators of resource 125), and CChildFrame, the content of one document's
// sub-window, which holds its score view. The bars, panels and tool commands of the frame build on these.
#pragma once

#include <map>
#include <memory>
#include <string>

#include <QKeyCombination>
#include <QMainWindow>
#include <QWidget>

#include "app/shell/command_target.h"
#include "app/shell/view_services.h"

class QMdiArea;
class QSplitter;
class QMdiSubWindow;
class QKeyEvent;

namespace platform::ui {
struct MenuEntry;
struct MenuResource;
}  // namespace platform::ui

namespace partivona {

class CDravelApp;
class CDravelDoc;
class CDravelView;

// Command ids of the child frame.
inline constexpr std::uint32_t ID_VIEW_RULERS = 25012;
inline constexpr std::uint32_t ID_RULER_UNIT = 62345;
// The unit button's images: unit mode 1 and unit mode 2 (normal, pressed).
inline constexpr int kUnitImagesMode1[2] = {398, 400};
inline constexpr int kUnitImagesMode2[2] = {452, 454};
// The smallest child frame, and the smallest score row of its splitter.
inline constexpr int kChildMinWidth = 400;
inline constexpr int kChildMinHeight = 250;
inline constexpr int kScoreRowMinHeight = 100;

// The content of one document's sub-window: a splitter of two rows (the score view, and the page image
// view once it exists), with the thumbnail bar on the left, the rulers along the score and the unit button
// in their corner, each made through its seam (view_services.h) and absent until then.
class CChildFrame : public QWidget, public CCmdTarget {
public:
    // Makes the frame with one score view of doc.
    CChildFrame(CDravelDoc* doc, QWidget* parent = nullptr);
    ~CChildFrame() override;

    // The frame's score view (row 0 of the splitter); null when it has none.
    CDravelView* GetScoreView() const { return view_; }
    CDravelDoc* GetDocument() const { return doc_; }
    void DetachDocument();

    QSplitter* splitter() const { return splitter_; }
    ViewRuler* topRuler() const { return topRuler_.get(); }
    ViewRuler* leftRuler() const { return leftRuler_.get(); }
    UnitButton* unitButton() const { return unitButton_.get(); }
    QWidget* thumbnailBar() const { return thumbBar_; }

    // Rulers on or off: the top ruler decides.
    void OnViewRulers();
    // Switches both rulers' unit (2 <-> 1) with the button's images.
    void OnRulerUnit();
    // Lays out the bars around the splitter.
    void RecalcLayout();

protected:
    // The document may refuse to close (its changes not saved yet, the prompt cancelled).
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void registerCommands();

    CDravelDoc* doc_;     // not owned
    CDravelView* view_ = nullptr;   // a child widget (in the splitter)
    QSplitter* splitter_ = nullptr;
    QWidget* thumbBar_ = nullptr;   // a child widget; null when absent
    std::unique_ptr<ViewRuler> topRuler_;
    std::unique_ptr<ViewRuler> leftRuler_;
    std::unique_ptr<UnitButton> unitButton_;
};

class CMainFrame : public QMainWindow, public CCmdTarget {
public:
    explicit CMainFrame(CDravelApp& app);
    ~CMainFrame() override;

    // Builds the menus and accelerators of the menu resource and sets the title. False when the bundle has
    // no such resource.
    bool LoadFrame(std::uint32_t resourceId);

    QMdiArea* mdiArea() const { return mdi_; }
    // The active child frame; null when none.
    CChildFrame* MDIGetActive() const;
    // Shows a document's child frame as a maximised sub-window and activates it.
    QMdiSubWindow* AddChildFrame(CChildFrame* frame);

    // Brings the sub-window of a document to the front.
    void ActivateDocument(CDravelDoc* doc);
    // Closes the sub-window of a document (the document is asked first); false when it stays.
    bool CloseDocument(CDravelDoc* doc);
    // A document's title changed: its sub-window and the caption follow.
    void OnDocumentTitleChanged(CDravelDoc* doc);

    // The document being played and whether its run records (not owned).
    CDravelDoc* playingDocument = nullptr;
    int recordingRun = 0;
    // Set when this frame started playback or recording.
    int m_bPlayActive = 0;
    // Set by a child frame as it is destroyed (before its bars go).
    int m_bChildDestroyed = 0;
    // The page shown in the status pane; printing sets the page being printed.
    int m_nStatusPage = 1;

    // The accelerator table's command for a key; 0 when the key has none.
    CommandId AcceleratorCommand(const QKeyEvent& key) const;
    // Dispatches the key's accelerator command when it is enabled; true when one was dispatched.
    bool TranslateAccelerator(const QKeyEvent& key);

    // The caption: the program's title, and the active document's title after a dash.
    void OnUpdateFrameTitle();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void addMenuEntries(QWidget* menu, const platform::ui::MenuEntry& popup);

    CDravelApp& app_;
    QMdiArea* mdi_;
    std::map<int, CommandId> accelerators_;  // QKeyCombination::toCombined() -> command
};

}  // namespace partivona
