#include "app/shell/frame_windows.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

#include "app/shell/app_context.h"
#include "app/shell/command_actions.h"
#include "app/shell/dravel_app.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/dravel_view.h"
#include "platform/ui/menu_resource.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resource_bundle.h"

namespace partivona {

// ---- child frame -------------------------------------------------------------------------------------------

CChildFrame::CChildFrame(CDravelDoc* doc, QWidget* parent) : QWidget(parent), doc_(doc), view_(new CDravelView(doc, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    if (doc_) setWindowTitle(QString::fromStdString(doc_->GetTitle()));
}

CChildFrame::~CChildFrame() {
    // The document lives as long as its frame.
    if (doc_ && appContext().app) appContext().app->OnChildFrameDestroyed(this);
}

void CChildFrame::closeEvent(QCloseEvent* event) {
    if (doc_ && !doc_->SaveModified()) event->ignore();
    else event->accept();
}

void CChildFrame::DetachDocument() {
    doc_ = nullptr;
    if (view_) view_->DetachDocument();
}

// ---- main frame --------------------------------------------------------------------------------------------

CMainFrame::CMainFrame(CDravelApp& app) : app_(app), mdi_(new QMdiArea(this)) {
    setCentralWidget(mdi_);
    mdi_->setBackground(QColor(0x80, 0x80, 0x80));
    QObject::connect(mdi_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow*) { OnUpdateFrameTitle(); });
    setAcceptDrops(true);
}

CMainFrame::~CMainFrame() {
    // The area and its sub-windows go with the base: they must not call back into this frame then.
    QObject::disconnect(mdi_, nullptr, this, nullptr);
}

void CMainFrame::addMenuEntries(QWidget* menu, const platform::ui::MenuEntry& popup) {
    auto* target = static_cast<QMenu*>(menu);
    for (const platform::ui::MenuEntry& entry : popup.items) {
        switch (entry.kind) {
        case platform::ui::MenuEntry::Kind::Separator:
            target->addSeparator();
            break;
        case platform::ui::MenuEntry::Kind::Popup: {
            QMenu* sub = target->addMenu(QString::fromStdString(entry.text));
            addMenuEntries(sub, entry);
            break;
        }
        case platform::ui::MenuEntry::Kind::Item: {
            QAction* action = app_.actions().action(entry.id);
            if (action->text().isEmpty()) action->setText(QString::fromStdString(entry.text));
            target->addAction(action);
            break;
        }
        }
    }
    // A menu about to open shows the states of the moment.
    QObject::connect(target, &QMenu::aboutToShow, this, [this] { app_.actions().updateAll(); });
}

bool CMainFrame::LoadFrame(std::uint32_t resourceId) {
    const platform::ui::ResourceBundle* bundle = appContext().resources.get();
    const std::optional<platform::ui::MenuResource> resource = bundle ? bundle->menu(resourceId) : std::nullopt;
    if (!resource) return false;
    for (const platform::ui::MenuEntry& popup : resource->menus) {
        QMenu* menu = menuBar()->addMenu(QString::fromStdString(popup.text));
        addMenuEntries(menu, popup);
    }
    for (const platform::ui::Accelerator& accelerator : resource->accelerators) {
        const QKeySequence key(QString::fromStdString(accelerator.key), QKeySequence::PortableText);
        if (key.count() == 1) accelerators_.emplace(key[0].toCombined(), accelerator.id);
    }
    OnUpdateFrameTitle();
    return true;
}

CChildFrame* CMainFrame::MDIGetActive() const {
    QMdiSubWindow* active = mdi_->activeSubWindow();
    if (!active) {
        // Without focus (a modal box, an inactive window) the frame still has a current sub-window.
        const auto list = mdi_->subWindowList(QMdiArea::ActivationHistoryOrder);
        if (!list.isEmpty()) active = list.back();
    }
    return active ? dynamic_cast<CChildFrame*>(active->widget()) : nullptr;
}

QMdiSubWindow* CMainFrame::AddChildFrame(CChildFrame* frame) {
    QMdiSubWindow* window = mdi_->addSubWindow(frame);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(frame->windowTitle());
    window->showMaximized();
    mdi_->setActiveSubWindow(window);
    OnUpdateFrameTitle();
    return window;
}

void CMainFrame::ActivateDocument(CDravelDoc* doc) {
    for (QMdiSubWindow* window : mdi_->subWindowList())
        if (auto* frame = dynamic_cast<CChildFrame*>(window->widget()); frame && frame->GetDocument() == doc)
            mdi_->setActiveSubWindow(window);
}

bool CMainFrame::CloseDocument(CDravelDoc* doc) {
    for (QMdiSubWindow* window : mdi_->subWindowList())
        if (auto* frame = dynamic_cast<CChildFrame*>(window->widget()); frame && frame->GetDocument() == doc)
            return window->close();
    return false;
}

void CMainFrame::OnDocumentTitleChanged(CDravelDoc* doc) {
    for (QMdiSubWindow* window : mdi_->subWindowList())
        if (auto* frame = dynamic_cast<CChildFrame*>(window->widget()); frame && frame->GetDocument() == doc) {
            frame->setWindowTitle(QString::fromStdString(doc->GetTitle()));
            window->setWindowTitle(frame->windowTitle());
        }
    OnUpdateFrameTitle();
}

CommandId CMainFrame::AcceleratorCommand(const QKeyEvent& key) const {
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    const auto it = accelerators_.find(QKeyCombination(modifiers, static_cast<Qt::Key>(key.key())).toCombined());
    return it == accelerators_.end() ? 0 : it->second;
}

bool CMainFrame::TranslateAccelerator(const QKeyEvent& key) {
    const CommandId id = AcceleratorCommand(key);
    return id != 0 && app_.DispatchCommand(id);
}

void CMainFrame::OnUpdateFrameTitle() {
    QString title = QString::fromStdString(platform::ui::uiContext().applicationTitle);
    if (CChildFrame* child = MDIGetActive())
        if (CDravelDoc* doc = child->GetDocument())
            title += QStringLiteral(" - ") + QString::fromStdString(doc->GetTitle());
    setWindowTitle(title);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Every document closes with its frame; the program ends when the main window has gone.
    mdi_->closeAllSubWindows();
    // A document that refused to close keeps its window, and the frame stays.
    for (const QMdiSubWindow* window : mdi_->subWindowList())
        if (window->isVisible()) {
            event->ignore();
            return;
        }
    event->accept();
}

}  // namespace partivona
