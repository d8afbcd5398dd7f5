// The main frame's creation, bars, panels, status panes, placement and closing.
#include <QCloseEvent>
#include <QDockWidget>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>

#include "app/shell/app_context.h"
#include "app/shell/controls/colour_controls.h"
#include "app/shell/controls/dialog_bars.h"
#include "app/shell/custom_splitter.h"
#include "app/shell/doc_services.h"
#include "app/shell/dravel_app.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/dravel_view.h"
#include "app/shell/frame_windows.h"
#include "app/shell/main_frame_placement.h"
#include "app/shell/main_frame_status.h"
#include "app/shell/main_frame_tools.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/render/drag_seams.h"
#include "platform/core/ini_profile.h"
#include "platform/ui/command_ids.h"
#include "platform/ui/message_box.h"

namespace partivona {

namespace {

constexpr const char* kBarStateSection = "ControlBars\\State";
constexpr const char* kBarStateKey = "State";
constexpr int kPaneMinWidth = 60;  // pixels of a plain status pane

// The commands that are handled and do nothing (they stay enabled).
constexpr CommandId kIgnoredCommands[] = {59392, 59393, 25097, 25249, 26315, 26316, 26317, 30827, 62350};

QLabel* makePane(QWidget* parent, CommandId id) {
    auto* pane = new QLabel(parent);
    pane->setObjectName(QStringLiteral("pane%1").arg(id));
    pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pane->setMinimumWidth(kPaneMinWidth);
    pane->setContentsMargins(4, 0, 4, 0);
    return pane;
}

// A bar of the frame that holds one bitmap-drawn dialog bar across its width.
QToolBar* makeDialogBarHolder(QMainWindow& frame, const QString& name, CommandId id, QWidget& bar) {
    auto* holder = new QToolBar(&frame);
    holder->setObjectName(name);
    holder->setMovable(false);
    holder->setFloatable(false);
    holder->setProperty("controlId", id);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->setStyleSheet(QStringLiteral("QToolBar { border: 0px; padding: 0px; spacing: 0px; }"));
    if (holder->layout()) holder->layout()->setContentsMargins(0, 0, 0, 0);
    holder->addWidget(&bar);
    return holder;
}

// A panel made through its seam; null when the seam is empty or made nothing.
QWidget* makePanel(const std::function<QWidget*(QWidget&)>& factory, QWidget& frame) {
    return factory ? factory(frame) : nullptr;
}

}  // namespace

// Steps after the framework's creation. A failure of a required bar ends creation; a missing panel of a
// later part is left out.
bool CMainFrame::createBars() {
    const FrameServices& services = docServices().frame;

    // The dialog tool bar at the top and the dialog status bar at the bottom with the plain panes; their
    // buttons send their commands through the route and follow their commands' state.
    toolBarControls_ = new CDialogToolBar;
    statusBarControls_ = new CDialogStatusBar;
    for (CCustomDialogBar* bar : {static_cast<CCustomDialogBar*>(toolBarControls_), static_cast<CCustomDialogBar*>(statusBarControls_)}) {
        bar->sendCommand = [this](CommandId id) { app_.DispatchCommand(id); };
        bar->commandEnabled = [this](CommandId id) { return app_.UpdateCommand(id).enabled(); };
    }
    statusBarControls_->zoomControl()->activeZoom = [this]() -> std::optional<int> {
        const CDravelView* view = ActiveScoreView();
        return view ? std::optional<int>(view->zoom()) : std::nullopt;
    };
    dialogToolBar_ = makeDialogBarHolder(*this, QStringLiteral("DialogToolBar"), AFX_IDW_DIALOGBAR, *toolBarControls_);
    addToolBar(Qt::TopToolBarArea, static_cast<QToolBar*>(dialogToolBar_));
    for (CommandId id : {ID_PANE_OCTAVE, ID_PANE_STAFF, ID_PANE_POSITION, ID_PANE_SPARE, ID_PANE_FLAG}) {
        QLabel* pane = makePane(statusBarControls_, id);
        panes_[id] = pane;
    }
    panes_[ID_PANE_POSITION]->setMinimumWidth(3 * kPaneMinWidth);
    for (CommandId id : {ID_PANE_OCTAVE, ID_PANE_STAFF, ID_PANE_POSITION, ID_PANE_SPARE, ID_PANE_FLAG})
        statusBarControls_->AddPane(panes_[id]);
    toolPrompt_ = new QLabel(statusBarControls_);
    toolPrompt_->setObjectName(QStringLiteral("ToolPrompt"));
    toolPrompt_->setContentsMargins(4, 0, 4, 0);
    statusBarControls_->AddPane(toolPrompt_);
    dialogStatusBar_ = makeDialogBarHolder(*this, QStringLiteral("DialogStatusBar"), AFX_IDW_STATUS_BAR, *statusBarControls_);
    addToolBar(Qt::BottomToolBarArea, static_cast<QToolBar*>(dialogStatusBar_));
    enableStatusControls(false);

    // The standard status bar with the page pane; hidden (the print preview shows it).
    statusBar_ = new QStatusBar(this);
    statusBar_->setObjectName(QStringLiteral("StatusBar"));
    QLabel* pagePane = makePane(statusBar_, ID_PANE_PAGE);
    statusBar_->addPermanentWidget(pagePane);
    panes_[ID_PANE_PAGE] = pagePane;
    setStatusBar(statusBar_);
    statusBar_->hide();

    // The font bar and the colour bar.
    if (QWidget* bar = makePanel(services.makeFontBar, *this)) {
        if (auto* fontBar = qobject_cast<QToolBar*>(bar)) {
            fontBar->setObjectName(QStringLiteral("FontBar"));
            addToolBarBreak(Qt::TopToolBarArea);
            addToolBar(Qt::TopToolBarArea, fontBar);
        }
        fontBar_ = bar;
    }
    if (QWidget* bar = makePanel(services.makeColourBar, *this)) {
        auto* dock = new QDockWidget(this);
        dock->setObjectName(QStringLiteral("ColourBar"));
        dock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
        dock->setWidget(bar);
        addDockWidget(Qt::RightDockWidgetArea, dock);
        dock->hide();
        colourBar_ = dock;
    }

    // The part settings panel.
    if (services.makePartPanel) partPanel_ = services.makePartPanel(*this);
    appContext().services.partPanel = partPanel_.get();

    // Palette settings, then the palette clamped onto the screen.
    const AppSettings& settings = app_.settings;
    m_nPaletteLeft = settings.paletteLeft;
    m_nPaletteTop = settings.paletteTop;
    m_nPaletteDirection = settings.paletteDirection;
    m_bThumbBarShown = settings.thumbnailsShown;
    m_bPaletteShown = 0;
    palette_ = makePanel(services.makePalette, *this);
    // The palette stays hidden until it floats (60004 or 25042).
    if (palette_) palette_->hide();
    const QSize paletteSize = palette_ ? palette_->size() : QSize(0, 0);
    const CPoint clamped = ClampPalettePosition(CPoint(m_nPaletteLeft, m_nPaletteTop),
                                                CSize{paletteSize.width(), paletteSize.height()}, PresentScreens());
    m_nPaletteLeft = clamped.x;
    m_nPaletteTop = clamped.y;

    chordPicker_ = makePanel(services.makeChordPicker, *this);
    rhythmPicker_ = makePanel(services.makeRhythmPicker, *this);
    transportPanel_ = makePanel(services.makeTransportPanel, *this);

    // The engine's scratch surface for inverted text: a 1-bit bitmap of the screen's size.
    quorbel::EngineContext& engine = quorbel::engineContext();
    if (engine.makeScreenDC) {
        const std::unique_ptr<CDC> screen = engine.makeScreenDC();
        const QScreen* primary = QGuiApplication::primaryScreen();
        const QSize size = primary ? primary->size() : QSize(1, 1);
        if (screen && engine.globals.memTextDC->CreateCompatibleDC(screen.get()) &&
            engine.globals.bmpText.CreateBitmap(size.width(), size.height(), 1, 1, nullptr))
            engine.globals.memTextDC->SelectObject(engine.globals.bmpText.handle());
    }

    // Timer 1, the cursor counter and the templates parked.
    timerId_ = startTimer(kFrameTimerMs);
    appContext().nCursorInViewTicks = 0;
    if (DragTemplates* templates = services.dragTemplates) {
        templates->Park(DragTemplate::ChordSymbol, kParkedTemplate);
        templates->Park(DragTemplate::RhythmPattern, kParkedTemplate);
        templates->Prime(DragTemplate::Note, TemplatePrime{{}, {}, std::int16_t{4}, {}});
    }
    appContext().pCurScoreView = nullptr;

    // The melody dialog with the play control, which learns the frame's window; the output port opened.
    createMelodyDialog();
    return true;
}

void CMainFrame::destroyPanels() {
    quorbel::EngineContext& engine = quorbel::engineContext();
    engine.globals.bmpText.DeleteObject();
    engine.globals.memTextDC->DeleteDC();
    for (QWidget** panel : {&chordPicker_, &rhythmPicker_, &transportPanel_}) {
        delete *panel;
        *panel = nullptr;
    }
    app_.settings.m_nMidiPort = m_nMidiOutPort;
    app_.settings.m_nMidiInPort = m_nMidiInPort;
    // The melody dialog closes the devices the ports name.
    if (melody_) {
        DocServices& shared = appContext().services;
        if (shared.playControl == melody_->playControl()) shared.playControl = nullptr;
        if (shared.view.playPosition == melody_->playPosition()) shared.view.playPosition = nullptr;
        if (shared.frame.playOutput == melody_.get()) shared.frame.playOutput = nullptr;
        melody_->SetPorts(m_nMidiOutPort, inputOpened_ ? m_nMidiInPort : -1);
        m_pPlayCtrl = nullptr;
        melody_.reset();
    }
    if (appContext().services.partPanel == partPanel_.get()) appContext().services.partPanel = nullptr;
    partPanel_.reset();
    noteEvents_->Clear();
    if (timerId_) killTimer(timerId_);
    timerId_ = 0;
}

CColourBar* CMainFrame::colourBarControls() const {
    auto* dock = qobject_cast<QDockWidget*>(colourBar_);
    return dock ? dynamic_cast<CColourBar*>(dock->widget()) : nullptr;
}

QLabel* CMainFrame::statusPane(CommandId id) const {
    const auto it = panes_.find(id);
    return it == panes_.end() ? nullptr : it->second;
}

void CMainFrame::UpdateStatusPanes() {
    const StatusValues values = ReadStatusValues(ActiveScoreView(), m_nStatusPage);
    for (const auto& [id, pane] : panes_) {
        const QString text = QString::fromStdString(StatusPaneText(id, values));
        if (pane->text() != text) pane->setText(text);
        // The flag pane: the engine document keeps no flag for it (no operation would set one), so it
        // shows its text disabled.
        if (id == ID_PANE_FLAG) pane->setEnabled(false);
    }
    // The tool prompt is shown after the panes while the tool it was loaded with stays the one placed with;
    // a tool chosen from a menu, a key or the view loads none, so the pane then shows nothing.
    const AppContext& context = appContext();
    CDravelView* view = ActiveScoreView();
    CDravelDoc* doc = view ? view->GetDocument() : nullptr;
    const bool promptsTool = doc && doc->engine().m_nEditMode == kPlaceMode &&
                             CKvCtrlTool::m_wEditCtrlGroupID == context.toolPromptGroup &&
                             CKvCtrlTool::m_wEditPushButtonID == context.toolPromptButton;
    const QString prompt = promptsTool ? QString::fromStdString(context.toolPrompt) : QString();
    if (toolPrompt_ && toolPrompt_->text() != prompt) {
        toolPrompt_->setText(prompt);
        statusBarControls_->PlacePanes();
    }
}

// ---- frame commands -------------------------------------------------------------------------------------------

void CMainFrame::registerFrameCommands() {
    for (CommandId id : kIgnoredCommands) onCommand(id, [](CommandId) {});
    onCommand(ID_WINDOW_CLOSE_ALL, [this](CommandId) { mdi_->closeAllSubWindows(); });

    // The colour bar.
    auto toggleColourBar = [this](CommandId) {
        if (colourBar_) colourBar_->setVisible(!colourBar_->isVisible());
    };
    onCommand(ID_VIEW_COLORBAR, toggleColourBar);
    onCommand(ID_VIEW_COLORBAR_TOGGLE, toggleColourBar);
    onUpdate(ID_VIEW_COLORBAR, [this](CCmdUI& ui) {
        ui.Enable(colourBar_ != nullptr);
        ui.SetCheck(colourBar_ && colourBar_->isVisible() ? 1 : 0);
    });
    onUpdate(ID_VIEW_COLORBAR_TOGGLE, [this](CCmdUI& ui) {
        CChildFrame* child = MDIGetActive();
        ui.Enable(colourBar_ != nullptr && child != nullptr);
        ui.SetCheck(colourBar_ && colourBar_->isVisible() ? 1 : 0);
        // The colour bar follows the active document: its current colour, its palette, the templates' colour.
        CColourBar* bar = colourBarControls();
        CDravelDoc* doc = child ? child->GetDocument() : nullptr;
        if (!bar || !doc || !colourBar_->isVisible()) return;
        CKvDoc& engine = doc->engine();
        const COLORREF colour = engine.m_CtrlTool.currentColor_;
        // The templates are primed when the colour or the document changed (a priming rebuilds their previews).
        const bool changed = bar->currentColour()->color() != colour || bar->panel()->document() != &engine;
        if (bar->currentColour()->color() != colour) bar->currentColour()->SetColor(colour);
        bar->panel()->RefreshFromDocument(&engine);
        DragTemplates* templates = docServices().frame.dragTemplates;
        if (changed && templates) {
            TemplatePrime prime;
            prime.colour = colour;
            for (DragTemplate which : {DragTemplate::ChordSymbol, DragTemplate::RhythmPattern, DragTemplate::Note})
                templates->Prime(which, prime);
        }
    });
    // The pen-width sample under the colour panel: the active document's current line width.
    onUpdate(ID_PEN_WIDTH_SAMPLE, [this](CCmdUI& ui) {
        CColourBar* bar = colourBarControls();
        CChildFrame* child = MDIGetActive();
        CDravelDoc* doc = child ? child->GetDocument() : nullptr;
        ui.Enable(doc != nullptr);
        if (!bar) return;
        if (doc) bar->penWidth()->SetState(quorbel::seams::optionsCurrentLineWidth(doc->engine().m_CtrlTool), true);
        else bar->penWidth()->SetState(CWndPenWidth::kNoRow, false);
    });

    // The font bar.
    onCommand(ID_VIEW_FONTBAR, [this](CommandId) {
        if (fontBar_) fontBar_->setVisible(!fontBar_->isVisible());
    });
    onUpdate(ID_VIEW_FONTBAR, [this](CCmdUI& ui) {
        ui.Enable(fontBar_ != nullptr);
        ui.SetCheck(fontBar_ && fontBar_->isVisible() ? 1 : 0);
    });

    // The part settings panel.
    onCommand(ID_VIEW_PARTPANEL, [this](CommandId) {
        if (!partPanel_ || !partPanel_->widget()) return;
        QWidget* panel = partPanel_->widget();
        panel->setVisible(!panel->isVisible());
        if (panel->isVisible()) partPanel_->BindView(ActiveScoreView());
    });
    onUpdate(ID_VIEW_PARTPANEL, [this](CCmdUI& ui) {
        QWidget* panel = partPanel_ ? partPanel_->widget() : nullptr;
        if (!panel || !MDIGetActive()) {
            ui.Enable(false);
            if (panel) panel->hide();
            return;
        }
        partPanel_->BindView(ActiveScoreView());
        ui.SetCheck(panel->isVisible() ? 1 : 0);
    });

    // The transport panel.
    onCommand(ID_VIEW_TRANSPORT, [this](CommandId) {
        if (transportPanel_) transportPanel_->setVisible(!transportPanel_->isVisible());
    });
    onUpdate(ID_VIEW_TRANSPORT, [this](CCmdUI& ui) {
        CHoverButton* hover = toolBarControls_ ? toolBarControls_->hoverButton() : nullptr;
        if (!transportPanel_ || !MDIGetActive()) {
            ui.Enable(false);
            if (transportPanel_) transportPanel_->hide();
            if (hover) hover->SetState(CHoverButton::kOff);
            return;
        }
        ui.SetCheck(transportPanel_->isVisible() ? 1 : 0);
        if (hover) hover->SetState(transportPanel_->isVisible() ? CHoverButton::kOn : CHoverButton::kNormal);
    });

    // The active child frame's image row and thumbnail bar.
    onCommand(ID_VIEW_IMAGEROW, [this](CommandId) {
        CChildFrame* child = MDIGetActive();
        if (!child) return;
        CCustomSplitterWnd* splitter = child->splitter();
        if (splitter->hiddenRow() < 0) splitter->HideRow(1);
        else splitter->ShowRow();
        splitter->topMinimum = kScoreRowMinHeight;
    });
    onUpdate(ID_VIEW_IMAGEROW, [this](CCmdUI& ui) {
        CChildFrame* child = MDIGetActive();
        ui.Enable(child != nullptr);
        ui.SetCheck(child && child->splitter()->hiddenRow() != 1 ? 1 : 0);
    });
    onCommand(ID_VIEW_THUMBBAR, [this](CommandId) {
        CChildFrame* child = MDIGetActive();
        if (!child || !child->thumbnailBar()) return;
        child->thumbnailBar()->setHidden(!child->thumbnailBar()->isHidden());
        m_bThumbBarShown = child->thumbnailBar()->isHidden() ? 0 : 1;
        child->RecalcLayout();
    });
    onUpdate(ID_VIEW_THUMBBAR, [this](CCmdUI& ui) {
        CChildFrame* child = MDIGetActive();
        ui.Enable(child != nullptr && child->thumbnailBar() != nullptr);
        ui.SetCheck(child && child->thumbnailBar() && !child->thumbnailBar()->isHidden() ? 1 : 0);
    });

    // The symbol palette.
    onCommand(ID_VIEW_PALETTE, [this](CommandId) { OnViewPalette(); });
    onUpdate(ID_VIEW_PALETTE, [this](CCmdUI& ui) {
        ui.Enable(palette_ != nullptr);
        ui.SetCheck(paletteFrame_ && paletteFrame_->isVisible() ? 1 : 0);
    });
    onCommand(ID_WINDOW_ARRANGE_PALETTE, [this](CommandId) {
        showMaximized();
        if (!palette_) return;
        if (!m_bPaletteFloated) FloatPalette();
        paletteFrame_->move(1, 75);
        if (!paletteFrame_->isVisible()) OnViewPalette();
    });

    // The status panes.
    for (CommandId id : kStatusPanes)
        onUpdate(id, [this](CCmdUI& ui) {
            const StatusValues values = ReadStatusValues(ActiveScoreView(), m_nStatusPage);
            ui.SetText(StatusPaneText(ui.m_nID, values));
            if (ui.m_nID == ID_PANE_FLAG) ui.Enable(false);
        });
}

// ---- scanning ---------------------------------------------------------------------------------------------

void CMainFrame::OnImageReceived(const QImage& image) {
    if (!MDIGetActive()) {
        app_.newScoreFlag = 1;
        app_.DispatchCommand(platform::ui::ID_FILE_NEW);
    }
    CChildFrame* child = MDIGetActive();
    CDravelDoc* doc = child ? child->GetDocument() : nullptr;
    const auto& add = docServices().frame.addScannedPageImage;
    if (doc && !image.isNull() && add) add(*doc, image);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QMainWindow::eventFilter(watched, event);
    const ScannerSource* scanner = docServices().frame.scanner;
    auto* widget = qobject_cast<QWidget*>(watched);
    return scanner && scanner->IsEnabled() && widget && widget->window() == this;
}

// ---- palette ------------------------------------------------------------------------------------------------

void CMainFrame::FloatPalette() {
    if (!palette_ || m_bPaletteFloated) return;
    m_bPaletteFloated = 1;
    auto* mini = new QWidget(this, Qt::Tool);
    mini->setObjectName(QStringLiteral("PaletteFrame"));
    mini->setWindowTitle(palette_->windowTitle());
    palette_->setParent(mini);
    palette_->move(0, 0);
    palette_->show();
    mini->resize(palette_->size());
    mini->move(m_nPaletteLeft, m_nPaletteTop);
    mini->setAttribute(Qt::WA_ShowWithoutActivating);
    paletteFrame_ = mini;
    mini->setVisible(m_bPaletteShown != 0);
    if (CDravelView* view = ActiveScoreView()) view->setFocus();
}

void CMainFrame::OnViewPalette() {
    if (!palette_) return;
    if (!m_bPaletteFloated) FloatPalette();
    if (paletteFrame_->isVisible()) {
        paletteFrame_->hide();
        m_bPaletteShown = 0;
        return;
    }
    paletteFrame_->show();
    m_bPaletteShown = 1;
    if (CDravelView* view = ActiveScoreView()) view->setFocus();
}

// ---- placement and closing ------------------------------------------------------------------------------------

void CMainFrame::RestorePlacementAndShow() {
    WINDOWPLACEMENT placement;
    const platform::IniProfile profile(app_.profilePath());
    const bool read = ReadWindowPlacement(profile, placement);
    RestoreBarState();
    if (!read || ShowsMaximized(placement)) {
        // Without a window manager a maximised window keeps its own size: give it the screen's.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->availableGeometry());
        showMaximized();
        return;
    }
    SetWindowPlacement(*this, placement);
    show();
}

void CMainFrame::RestoreBarState() {
    const platform::IniProfile profile(app_.profilePath());
    const std::string hex = profile.getString(kBarStateSection, kBarStateKey);
    if (hex.empty()) return;
    // A state that does not restore is ignored.
    restoreState(QByteArray::fromHex(QByteArray::fromStdString(hex)));
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // 1. A printing view lets the framework close at once.
    if (CDravelView* view = ActiveScoreView(); view && view->printing()) {
        event->accept();
        return;
    }
    // The palette placement (before the documents go).
    app_.settings.paletteShown = 0;
    app_.settings.thumbnailsShown = m_bThumbBarShown;
    if (m_bPaletteFloated && paletteFrame_) {
        app_.settings.paletteLeft = paletteFrame_->x();
        app_.settings.paletteTop = paletteFrame_->y();
        app_.settings.paletteDirection = m_nPaletteDirection;
    }
    // 2. Every document closes in turn; a cancelled one stops the closing.
    const QList<QMdiSubWindow*> windows = mdi_->subWindowList(QMdiArea::ActivationHistoryOrder);
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        QPointer<QMdiSubWindow> window(*it);
        mdi_->setActiveSubWindow(window);
        window->close();
        if (window && window->isVisible()) {
            event->ignore();
            return;
        }
    }
    // 3-4. The placement and the bar state.
    platform::IniProfile profile(app_.profilePath());
    WINDOWPLACEMENT placement = GetWindowPlacement(*this);
    if (isMaximized()) placement.flags |= WPF_RESTORETOMAXIMIZED;
    WriteWindowPlacement(profile, placement);
    profile.writeString(kBarStateSection, kBarStateKey, saveState().toHex().toStdString());
    event->accept();
    destroyPanels();
}

bool CMainFrame::event(QEvent* event) {
    // 1025 (WM_USER+1) is answered without reaching the framework; nothing else happens.
    if (event->type() == static_cast<QEvent::Type>(QEvent::User + 1)) return true;
    const bool handled = QMainWindow::event(event);
    // Another title (a maximised sub-window's "title - [document]") gives way to the frame's own.
    if (event->type() == QEvent::WindowTitleChange && !frameTitle_.isNull() && windowTitle() != frameTitle_)
        setWindowTitle(frameTitle_);
    // The frame taking the focus repaints the active score's rulers.
    if (event->type() == QEvent::WindowActivate)
        if (CChildFrame* child = MDIGetActive())
            for (ViewRuler* ruler : {child->leftRuler(), child->topRuler()})
                if (ruler) ruler->Repaint();
    return handled;
}

}  // namespace partivona
