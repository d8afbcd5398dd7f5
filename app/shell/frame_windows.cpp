/*
 * Builds the windows that put open scores on screen and connects menus, keys and window events to
 * them. A child frame wraps one document: it puts the score view in a splitter, adds rulers, a
 * unit button and a thumbnail bar where a factory for them is set, and recomputes the geometry
 * when it is resized or the rulers are toggled. The main frame keeps child frames as sub-windows
 * of an MDI area and goes through the active one to reach the view and document behind its title
 * and menu states. Its menus, accelerators, bars and commands come from LoadFrame, not from the
 * constructor. Child frames hold their document as a plain pointer that DetachDocument clears.
 */
#include "app/shell/frame_windows.h"

#include <utility>
#include <vector>

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>

#include "app/shell/app_context.h"
#include "app/shell/command_actions.h"
#include "app/shell/custom_splitter.h"
#include "app/shell/dravel_app.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/dravel_view.h"
#include "app/shell/view_mapping.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_page.h"
#include "platform/ui/menu_resource.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resource_bundle.h"

namespace partivona {

// ---- child frame -------------------------------------------------------------------------------------------

namespace {
constexpr int kCornerButtonLeft = 20;  // the unit button sits this far left of the view's left edge
// Counted from the frame's own top edge, whereas the horizontal position follows the splitter.
constexpr int kCornerButtonTop = 4;
constexpr int kCornerButtonWidth = 17;
constexpr int kCornerButtonHeight = 16;
}  // namespace

// The order matters: the view exists before the rulers are bound to it, and RecalcLayout comes
// last because it reads the size hints and visibility of the bars made here. A factory that is not
// set leaves its member null, which the other methods check for.
CChildFrame::CChildFrame(CDravelDoc* doc, QWidget* parent) : QWidget(parent), doc_(doc) {
    setMinimumSize(kChildMinWidth, kChildMinHeight);
    const ViewServices& services = docServices().view;
    CDravelApp* app = appContext().app;
    splitter_ = new CCustomSplitterWnd(app ? app->profilePath() : std::string(), this);
    splitter_->setObjectName(QStringLiteral("59648"));
    // The factory stores the view in view_ as well as handing it to the splitter. BindRulers below
    // uses view_ without a check, so row 0 must have been created by then.
    splitter_->AddView(0, [this, doc](QWidget* parent) { return view_ = new CDravelView(doc, parent); });
    if (services.makeImageView) splitter_->AddView(1, [this, &services](QWidget*) { return services.makeImageView(*this); });
    splitter_->LoadPaneSizes();
    // A score without page images has nothing to show below it until an image arrives.
    if (doc_ && doc_->imageCount() == 0) splitter_->HideRowForNow(1);
    // Hiding a row takes the row's minimum as the drag limit: the score row's is set after.
    splitter_->topMinimum = kScoreRowMinHeight;
    if (services.makeThumbnailBar) thumbBar_ = services.makeThumbnailBar(*this);
    if (services.makeUnitButton) unitButton_ = services.makeUnitButton(*this);
    if (unitButton_) unitButton_->SetImages(kUnitImagesMode1[0], kUnitImagesMode1[1]);
    if (services.makeRuler) {
        leftRuler_ = services.makeRuler(*this, false);
        topRuler_ = services.makeRuler(*this, true);
    }
    for (ViewRuler* ruler : {leftRuler_.get(), topRuler_.get()})
        if (ruler) {
            // Qt hides a widget when its parent changes, so the ruler is made visible after this
            // step, not before.
            if (ruler->widget()) ruler->widget()->setParent(this);
            ruler->SetVisible(true);
        }
    view_->BindRulers(topRuler_.get(), leftRuler_.get());
    if (doc_) setWindowTitle(QString::fromStdString(doc_->GetTitle()));
    registerCommands();
    RecalcLayout();
}

CChildFrame::~CChildFrame() {
    // The main frame learns first that a child went; the bars go after.
    if (CDravelApp* app = appContext().app)
        if (CMainFrame* frame = app->mainFrame()) frame->m_bChildDestroyed = 1;
    // The document lives as long as its frame.
    if (doc_ && appContext().app) appContext().app->OnChildFrameDestroyed(this);
    // The view is a child widget, deleted by the QWidget base after this body has run, so it
    // outlives the rulers. Its pointers to them are cleared before they are destroyed.
    view_->BindRulers(nullptr, nullptr);
    leftRuler_.reset();
    topRuler_.reset();
    unitButton_.reset();
    // Deleting a child widget takes it off its parent's list, so the base destructor does not
    // delete it a second time.
    delete thumbBar_;
    thumbBar_ = nullptr;
}

void CChildFrame::registerCommands() {
    onCommand(ID_VIEW_RULERS, [this](CommandId) { OnViewRulers(); });
    onUpdate(ID_VIEW_RULERS, [this](CCmdUI& ui) {
        ui.Enable(topRuler_ != nullptr);
        ui.SetCheck(topRuler_ && topRuler_->IsVisible() ? 1 : 0);
    });
    onCommand(ID_RULER_UNIT, [this](CommandId) { OnRulerUnit(); });
    onUpdate(ID_RULER_UNIT, [this](CCmdUI& ui) { ui.Enable(unitButton_ && topRuler_ && leftRuler_); });
    // The zoom commands go to the score view.
    onCommandRange(ID_ZOOM_200, ID_ZOOM_LAST, [this](CommandId id) {
        // The view receives the command id itself as its zoom value, not a percentage or an index
        // into the range.
        if (view_) view_->SetZoom(static_cast<int>(id));
    });
    onUpdateRange(ID_ZOOM_200, ID_ZOOM_LAST, [this](CCmdUI& ui) {
        if (view_) view_->UpdateZoomCommand(ui);
    });
}

// Both rulers get the opposite of the top ruler's state, so a pair that is out of step is aligned:
// with the top one hidden and the left one shown, both end up shown. The layout is redone because
// a hidden ruler takes no space.
void CChildFrame::OnViewRulers() {
    if (!topRuler_) return;
    const bool show = !topRuler_->IsVisible();
    for (ViewRuler* ruler : {leftRuler_.get(), topRuler_.get()})
        if (ruler) ruler->SetVisible(show);
    RecalcLayout();
}

// The top ruler's mode alone picks the next one, and both rulers then receive it: from 2 they go
// to 1, from 1 to 2. The button's images change in the same step so that they match the new mode.
void CChildFrame::OnRulerUnit() {
    if (!topRuler_ || !leftRuler_ || !unitButton_) return;
    const int mode = topRuler_->UnitMode();
    const int* images = nullptr;
    int next = 0;
    if (mode == 2) {
        next = 1;
        images = kUnitImagesMode1;
    } else if (mode == 1) {
        next = 2;
        images = kUnitImagesMode2;
    } else {
        // A mode other than 1 or 2 leaves rulers and button as they are; images is still null here
        // and must not be indexed.
        return;
    }
    // No null checks are needed in this loop or the last one, since the guard at the top has
    // established both rulers.
    for (ViewRuler* ruler : {leftRuler_.get(), topRuler_.get()}) ruler->SetUnitMode(next);
    unitButton_->SetImages(images[0], images[1]);
    if (QWidget* button = unitButton_->widget()) {
        button->hide();
        button->show();
    }
    for (ViewRuler* ruler : {leftRuler_.get(), topRuler_.get()}) ruler->Repaint();
}

// Takes strips off the frame's area from the left and top and gives the rest to the splitter. For
// an 800 x 600 frame with a 120 wide thumbnail bar, a 20 wide left ruler and an 18 high top ruler,
// the splitter gets x 140, y 18, width 660 and height 582, and the unit button lands at x 120.
void CChildFrame::RecalcLayout() {
    QRect area = rect();
    // isHidden() tells whether the bar itself is hidden, not whether it is on screen, so its space
    // is reserved even while the frame has not been shown yet.
    if (thumbBar_ && !thumbBar_->isHidden()) {
        const int w = thumbBar_->sizeHint().width();
        thumbBar_->setGeometry(area.left(), area.top(), w, area.height());
        // Moving the left edge of a QRect keeps the right edge, so the width shrinks by w.
        area.setLeft(area.left() + w);
    }
    QWidget* top = topRuler_ && topRuler_->IsVisible() ? topRuler_->widget() : nullptr;
    QWidget* left = leftRuler_ && leftRuler_->IsVisible() ? leftRuler_->widget() : nullptr;
    const int topHeight = top ? top->sizeHint().height() : 0;
    const int leftWidth = left ? left->sizeHint().width() : 0;
    // The left ruler takes the whole height (its scale starts below the top ruler), the top one the rest.
    if (top) top->setGeometry(area.left() + leftWidth, area.top(), area.width() - leftWidth, topHeight);
    if (left) left->setGeometry(area.left(), area.top(), leftWidth, area.height());
    splitter_->setGeometry(area.left() + leftWidth, area.top() + topHeight, area.width() - leftWidth, area.height() - topHeight);
    // The unit button in the corner, shown exactly while the top ruler is.
    if (unitButton_ && unitButton_->widget()) {
        QWidget* button = unitButton_->widget();
        // Reads the splitter's new x, so it has to follow the splitter's setGeometry.
        button->setGeometry(splitter_->x() - kCornerButtonLeft, kCornerButtonTop, kCornerButtonWidth, kCornerButtonHeight);
        button->setVisible(top != nullptr);
        button->raise();
    }
}

void CChildFrame::OnIdleUpdateCmdUI() {
    for (ViewRuler* ruler : {leftRuler_.get(), topRuler_.get()})
        if (ruler && ruler->IsVisible()) ruler->OnIdleUpdate();
}

void CChildFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    RecalcLayout();
}

void CChildFrame::closeEvent(QCloseEvent* event) {
    // An ignored event keeps the sub-window open too, which is how CloseDocument comes to return
    // false. A frame without a document closes without asking.
    if (doc_ && !doc_->SaveModified()) event->ignore();
    else event->accept();
}

// Afterwards the destructor no longer reports this frame to the application, and closing no longer
// prompts. The view drops its document in the same call, so the two do not disagree.
void CChildFrame::DetachDocument() {
    doc_ = nullptr;
    if (view_) view_->DetachDocument();
}

// ---- main frame --------------------------------------------------------------------------------------------

CMainFrame::CMainFrame(CDravelApp& app) : app_(app), mdi_(new QMdiArea(this)) {
    setCentralWidget(mdi_);
    mdi_->setBackground(QColor(0x80, 0x80, 0x80));
    QObject::connect(mdi_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* window) {
        OnUpdateFrameTitle();
        // The signal passes null when no sub-window is active; then the title is refreshed and no
        // view is activated.
        if (auto* frame = window ? dynamic_cast<CChildFrame*>(window->widget()) : nullptr)
            if (CDravelView* view = frame->GetScoreView()) view->OnActivateView(true);
    });
    setAcceptDrops(true);
    const FrameServices& services = docServices().frame;
    // The frame makes its own clock if the services supply none. ownClock_ is declared before
    // noteEvents_, so it is destroyed after the queue built on it.
    if (!services.clock) ownClock_ = std::make_unique<platform::SteadyClock>();
    noteEvents_ = std::make_unique<NoteEventQueue>(services.clock ? *services.clock : *ownClock_);
    // Tool tips of the frame's widgets pass the frame first (the filter goes with the frame).
    QCoreApplication::instance()->installEventFilter(this);
}

CMainFrame::~CMainFrame() {
    // The area and its sub-windows go with the base: they must not call back into this frame then.
    QObject::disconnect(mdi_, nullptr, this, nullptr);
    destroyPanels();
}

CDravelView* CMainFrame::ActiveScoreView() const {
    CChildFrame* child = MDIGetActive();
    return child ? child->GetScoreView() : nullptr;
}

namespace {

// The note commands whose pop-up entry is greyed while the document's selection-edit flag is clear, and the page
// layout commands whose pop-up entry is greyed while the current page has no blocks.
bool noteCommandPopup(CommandId id) {
    return id == 25050 || id == 25053 || id == 25065 || id == 25900 || id == 26288 || (id >= 25910 && id <= 25917);
}
bool pageLayoutPopup(CommandId id) { return id == 26047 || id == 25015 || id == 25014 || id == 30825; }

}  // namespace

// Works recursively: a sub-menu is filled by the same method and gets its own aboutToShow handler.
// The widget passed in must really be a QMenu, as the cast is unchecked.
void CMainFrame::addMenuEntries(QWidget* menu, const platform::ui::MenuEntry& popup) {
    auto* target = static_cast<QMenu*>(menu);
    // The entries that open a sub-menu, with the command of the sub-menu's first item, which decides their state.
    std::vector<std::pair<QAction*, CommandId>> popups;
    for (const platform::ui::MenuEntry& entry : popup.items) {
        switch (entry.kind) {
        case platform::ui::MenuEntry::Kind::Separator:
            target->addSeparator();
            break;
        case platform::ui::MenuEntry::Kind::Popup: {
            QMenu* sub = target->addMenu(QString::fromStdString(entry.text));
            addMenuEntries(sub, entry);
            // A sub-menu that is empty, or starts with a separator or another sub-menu, has no
            // deciding command and its entry is never greyed here.
            if (!entry.items.empty() && entry.items.front().kind == platform::ui::MenuEntry::Kind::Item)
                popups.emplace_back(sub->menuAction(), entry.items.front().id);
            break;
        }
        case platform::ui::MenuEntry::Kind::Item: {
            QAction* action = app_.actions().action(entry.id);
            // The action belongs to the command, not to this menu, so a text it already has is
            // kept over the resource's.
            if (action->text().isEmpty()) action->setText(QString::fromStdString(entry.text));
            target->addAction(action);
            break;
        }
        }
    }
    // A menu about to open shows the states of the moment; its sub-menu entries follow their first command's
    // pop-up rule, read after the updates (the update of Clear keeps the selection-edit flag).
    QObject::connect(target, &QMenu::aboutToShow, this, [this, popups] {
        app_.actions().updateAll();
        CDravelView* view = ActiveScoreView();
        CDravelDoc* doc = view ? view->GetDocument() : nullptr;
        for (const auto& [entry, first] : popups) {
            // With first command 25912 the entry needs a document whose selection-edit flag is
            // set; with 26047 it needs a current page holding at least one block. Without an
            // active view both are greyed, and entries with other first commands keep their state.
            if (noteCommandPopup(first)) entry->setEnabled(doc && doc->selectionEditFlag() != 0);
            else if (pageLayoutPopup(first))
                entry->setEnabled(doc && doc->engine().m_pCurPage && doc->engine().m_pCurPage->GetBlockNum() > 0);
        }
    });
}

// A missing resource is detected before anything is added. If createBars fails, the menus and
// accelerators are already in place but no commands have been registered, so the frame is not
// usable.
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
        // Only single key combinations are kept: "Ctrl+S" counts 1 and is stored, while a sequence
        // such as "Ctrl+K, Ctrl+C" counts 2 and is skipped. On a duplicate key, emplace keeps the
        // first command.
        if (key.count() == 1) accelerators_.emplace(key[0].toCombined(), accelerator.id);
    }
    if (!createBars()) return false;
    registerFrameCommands();
    registerToolCommands();
    registerPlayCommands();
    setMinimumSize(kFrameMinWidth, kFrameMinHeight);
    OnUpdateFrameTitle();
    return true;
}

CChildFrame* CMainFrame::MDIGetActive() const {
    QMdiSubWindow* active = mdi_->activeSubWindow();
    if (!active) {
        // Without focus (a modal box, an inactive window) the frame still has a current sub-window.
        const auto list = mdi_->subWindowList(QMdiArea::ActivationHistoryOrder);
        // Activation history runs from the oldest to the latest, so the last element is the window
        // used most recently.
        if (!list.isEmpty()) active = list.back();
    }
    return active ? dynamic_cast<CChildFrame*>(active->widget()) : nullptr;
}

QMdiSubWindow* CMainFrame::AddChildFrame(CChildFrame* frame) {
    QMdiSubWindow* window = mdi_->addSubWindow(frame);
    // Closing the sub-window deletes it together with the child frame inside it, so pointers to
    // either must not be kept past a successful close.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(frame->windowTitle());
    window->showMaximized();
    mdi_->setActiveSubWindow(window);
    if (CDravelView* view = frame->GetScoreView()) view->OnUpdate(0);
    OnUpdateFrameTitle();
    return window;
}

void CMainFrame::ActivateDocument(CDravelDoc* doc) {
    for (QMdiSubWindow* window : mdi_->subWindowList())
        if (auto* frame = dynamic_cast<CChildFrame*>(window->widget()); frame && frame->GetDocument() == doc)
            mdi_->setActiveSubWindow(window);
}

// Returns at the first matching sub-window with the result of its close, which is false when the
// document refuses. It is also false when no sub-window shows the document.
bool CMainFrame::CloseDocument(CDravelDoc* doc) {
    for (QMdiSubWindow* window : mdi_->subWindowList())
        if (auto* frame = dynamic_cast<CChildFrame*>(window->widget()); frame && frame->GetDocument() == doc)
            return window->close();
    return false;
}

void CMainFrame::OnDocumentTitleChanged(CDravelDoc* doc) {
    for (QMdiSubWindow* window : mdi_->subWindowList())
        if (auto* frame = dynamic_cast<CChildFrame*>(window->widget()); frame && frame->GetDocument() == doc) {
            // The child frame's title is set first because the sub-window's is copied from it.
            frame->setWindowTitle(QString::fromStdString(doc->GetTitle()));
            window->setWindowTitle(frame->windowTitle());
        }
    OnUpdateFrameTitle();
}

CommandId CMainFrame::AcceleratorCommand(const QKeyEvent& key) const {
    // Keys on the number pad carry an extra modifier that the table's keys lack; dropping it lets
    // keypad 5 find the entry for 5. The lookup key is then combined in the same way as in
    // LoadFrame.
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    const auto it = accelerators_.find(QKeyCombination(modifiers, static_cast<Qt::Key>(key.key())).toCombined());
    return it == accelerators_.end() ? 0 : it->second;
}

bool CMainFrame::TranslateAccelerator(const QKeyEvent& key) {
    const CommandId id = AcceleratorCommand(key);
    // Zero stands for no accelerator and is not dispatched. A false result also covers a command
    // that was found but not carried out.
    return id != 0 && app_.DispatchCommand(id);
}

void CMainFrame::OnUpdateFrameTitle() {
    QString title = QString::fromStdString(platform::ui::uiContext().applicationTitle);
    if (CChildFrame* child = MDIGetActive())
        if (CDravelDoc* doc = child->GetDocument())
            title += QStringLiteral(" - ") + QString::fromStdString(doc->GetTitle());
    // Stored before setWindowTitle, which sends a title-change event at once, so a handler reading
    // frameTitle_ during that event already sees the new text.
    frameTitle_ = title;
    setWindowTitle(title);
}

}  // namespace partivona
