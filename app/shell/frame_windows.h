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

class QMdiArea;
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

class CChildFrame : public QWidget, public CCmdTarget {
public:
    // Makes the frame with one score view of doc.
    CChildFrame(CDravelDoc* doc, QWidget* parent = nullptr);
    ~CChildFrame() override;

    // The frame's score view; null when it has none.
    CDravelView* GetScoreView() const { return view_; }
    CDravelDoc* GetDocument() const { return doc_; }
    void DetachDocument();

protected:
    // The document may refuse to close (its changes not saved yet, the prompt cancelled).
    void closeEvent(QCloseEvent* event) override;

private:
    CDravelDoc* doc_;     // not owned
    CDravelView* view_;   // a child widget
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
