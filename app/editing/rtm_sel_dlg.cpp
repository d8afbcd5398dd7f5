/*
 * Runs a modeless picker that puts a rhythm pattern into the drag template and lets the user hear
 * it. A change of group or pattern stops a running preview, becomes current in the engine's group
 * table and goes through takePattern, which names it for the template, reads its events and plays
 * it or arms a rest timer. The preview has its own document but borrows the frame's play control,
 * so a playing score is stopped first. Frame access goes through the callbacks of
 * RhythmPickerHost, filled in by registerRhythmPicker. The sequencer is given the address of the
 * pattern data, so playback ends before that data changes.
 */
#include "app/editing/rtm_sel_dlg.h"

#include <chrono>
#include <memory>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "app/editing/chord_sel_dlg.h"
#include "app/editing/dialogs/dialog_support.h"
#include "app/editing/picker_keys.h"
#include "app/playback/score_play_control.h"
#include "app/playback/score_sequencer.h"
#include "app/shell/app_context.h"
#include "app/shell/doc_services.h"
#include "app/shell/dravel_app.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/dravel_view.h"
#include "app/shell/frame_windows.h"
#include "app/shell/help_opener.h"
#include "engine/editing/kv_doc.h"
#include "engine/harmony/harmony_files.h"
#include "engine/harmony/rtm_grp_info.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_ctrl_tool.h"
#include "platform/core/clock.h"
#include "platform/gdi/dc.h"
#include "platform/ui/message_box.h"

namespace partivona {

namespace {

// The table lives in the engine's globals, so the current group and pattern belong to the program
// and not to one picker.
CRtmGrpInfoProc& groups() { return quorbel::engineContext().globals.procRtmGrpInfo; }

constexpr int kMidiChannels = 16;

}  // namespace

// ---- timers -----------------------------------------------------------------------------------------------

QtDialogTimer::~QtDialogTimer() {
    // The timers are also children of owner_, so this object has to go before its owner or these
    // pointers would dangle. CDlgRtmSel keeps that order: its members are destroyed before the
    // QObject base frees the children.
    for (auto& [id, timer] : timers_) delete timer;
}

void QtDialogTimer::SetTimer(int id, int ms, std::function<void()> fire) {
    // Killing first keeps at most one entry per id, which is why KillTimer can stop at its first
    // match.
    KillTimer(id);
    auto* timer = new QTimer(owner_);
    timer->setInterval(ms);
    // With owner_ as the connection's context, fire is not called once the owner is gone. The
    // timer repeats, so a one-time use has to kill it from its own callback, as OnTimer does.
    QObject::connect(timer, &QTimer::timeout, owner_, std::move(fire));
    timers_.emplace_back(id, timer);
    timer->start();
}

void QtDialogTimer::KillTimer(int id) {
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->first != id) continue;
        it->second->stop();
        // OnTimer gets here from inside this timer's own timeout signal. Deleting at once would
        // destroy the sender and the running callback, so deletion waits for the event loop.
        it->second->deleteLater();
        timers_.erase(it);
        return;
    }
}

std::string RhythmPreviewPath() {
    const std::string& current = quorbel::engineContext().globals.szCurDirectory;
    // Without a current folder the path is empty, and OnPlayPreview gives up on it. Otherwise
    // "/data" and "/data/" lead to the same path, since the slash is added only where it is
    // lacking.
    if (current.empty()) return {};
    const std::string folder = quorbel::harmonyName(kRhythmGroupFolderStringId, kDefaultRhythmGroupFolder);
    const std::string file = quorbel::harmonyName(CDlgRtmSel::kPreviewFileStringId, "RhythmPreview.kvc");
    std::string path = current;
    if (path.back() != '/') path += '/';
    return path + folder + '/' + file;
}

// ---- CDlgRtmSel -------------------------------------------------------------------------------------------

CDlgRtmSel::CDlgRtmSel(RhythmPickerHost host, QWidget* parent) : QDialog(parent, Qt::Tool), host_(std::move(host)) {
    setControlId(*this, IDD);
    setWindowTitle(QStringLiteral("Rhythm Pattern"));
    timer_ = host_.makeTimer ? host_.makeTimer(*this) : std::make_unique<QtDialogTimer>(*this);

    m_comboGroup = new QComboBox(this);
    setControlId(*m_comboGroup, IDC_GROUPS);
    m_listRtm = new QListWidget(this);
    setControlId(*m_listRtm, IDC_PATTERNS);
    m_checkAuto = new QCheckBox(QStringLiteral("Play on selection"), this);
    setControlId(*m_checkAuto, IDC_AUTO_PREVIEW);
    play_ = new QPushButton(QStringLiteral("Play"), this);
    setControlId(*play_, IDC_PLAY);
    stop_ = new QPushButton(QStringLiteral("Stop"), this);
    setControlId(*stop_, IDC_STOP);
    auto* helpButton = new QPushButton(QStringLiteral("Help"), this);
    setControlId(*helpButton, IDHELP);
    // A QPushButton in a dialog is auto-default and would be clicked by Enter. Turned off, Enter
    // on a focused button passes to keyPressEvent, which swallows it.
    for (QPushButton* button : {play_, stop_, helpButton}) button->setAutoDefault(false);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Group"), this), 0, 0);
    grid->addWidget(m_comboGroup, 0, 1, 1, 2);
    grid->addWidget(m_listRtm, 1, 0, 4, 3);
    grid->addWidget(m_checkAuto, 5, 0, 1, 3);
    grid->addWidget(play_, 6, 0);
    grid->addWidget(stop_, 6, 1);
    grid->addWidget(helpButton, 6, 2);

    // Initialisation: the pattern data and the preview document; the groups read, group 0 and its pattern
    // 0 current.
    m_pRtmData = std::make_unique<CRtmData>();
    // Without a factory the document stays null, and OnPlayPreview then does nothing.
    if (host_.makePreviewDocument) m_pPreviewDoc = host_.makePreviewDocument();
    // The order matters: the groups are read, their names fill the combo, the combo's selection
    // makes a group current, and only then can that group fill the pattern list. Empty lists get
    // selection -1.
    groups().ReadGroupInfos(quorbel::harmonyName(kRhythmGroupFolderStringId, kDefaultRhythmGroupFolder));
    QtChordList groupItems(*m_comboGroup), patternItems(*m_listRtm);
    groups().SetGroupNamesToCombo(groupItems);
    m_comboGroup->setCurrentIndex(m_comboGroup->count() > 0 ? 0 : -1);
    groups().GetCurGrpFromComboSel(groupItems);
    if (CRtmGrpInfo* group = groups().GetCurRtmGrpInfo()) {
        group->SetRtmNamesToList(patternItems);
        m_listRtm->setCurrentRow(m_listRtm->count() > 0 ? 0 : -1);
        group->GetCurRtmFromListSel(patternItems);
    }
    m_checkAuto->setChecked(m_bAutoPreview != 0);
    UpdateData();
    m_strGroupName = groupItems.itemText(m_comboGroup->currentIndex());
    // Null when there is no group or no pattern; the template then takes empty names and no events
    // are read.
    const RHYTHM_INFO* info = groups().GetCurRtmGrpInfo() ? groups().GetCurRtmGrpInfo()->GetCurRtmInfo() : nullptr;
    host_.setTemplate(m_strGroupName, info ? info->m_strRhythmName : std::string{}, info ? info->m_strFileName : std::string{});
    if (info) m_pRtmData->ReadRtmData(m_strGroupName, *info);

    // Connected after the lists are filled, so the selections made above do not run the handlers
    // and start a preview while the dialog is being built.
    connect(m_listRtm, &QListWidget::currentRowChanged, this, [this] { OnSelchangeRtmList(); });
    connect(m_comboGroup, &QComboBox::currentIndexChanged, this, [this] { OnSelchangeGroupCombo(); });
    connect(m_checkAuto, &QCheckBox::toggled, this, [this] { UpdateData(); });
    connect(play_, &QPushButton::clicked, this, [this] { OnPlayPreview(); });
    connect(stop_, &QPushButton::clicked, this, [this] { OnStopPreview(); });
    connect(helpButton, &QPushButton::clicked, this, [this] { host_.help(); });
    ready_ = true;
}

CDlgRtmSel::~CDlgRtmSel() {
    // Playback ends while the pattern data and the document still exist: the sequencer was given
    // the data's address, and OnStopPreview calls into the document.
    OnStopPreview();
    if (timer_) timer_->KillTimer(kPreviewTimer);
    m_pRtmData.reset();
    m_pPreviewDoc.reset();
}

std::uint32_t CDlgRtmSel::GetTickCount() const {
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    const platform::ClockTime now = host_.clock ? host_.clock->now() : platform::SteadyClock().now();
    // The count wraps after 2^32 ms, about 49.7 days. Callers should compare by unsigned
    // subtraction, which survives the wrap: from 4294967000 to 1704 gives 2000.
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(now).count());
}

// Copies one way, from the controls to the members. No selected row gives an empty pattern name.
void CDlgRtmSel::UpdateData() {
    m_bAutoPreview = m_checkAuto->isChecked() ? 1 : 0;
    const int row = m_listRtm->currentRow();
    m_strRtmName = row >= 0 ? QtChordList(*m_listRtm).itemText(row) : std::string{};
}

void CDlgRtmSel::OnSelchangeRtmList() {
    if (!ready_) return;
    // Stopped before takePattern deletes the events that the preview is playing from.
    OnStopPreview();
    UpdateData();
    QtChordList patternItems(*m_listRtm);
    groups().GetCurRtmFromListSel(patternItems);
    takePattern();
}

void CDlgRtmSel::OnSelchangeGroupCombo() {
    if (!ready_) return;
    OnStopPreview();
    UpdateData();
    QtChordList groupItems(*m_comboGroup), patternItems(*m_listRtm);
    // Set before takePattern, which uses the name both for the template and to find the pattern's
    // file.
    m_strGroupName = groupItems.itemText(m_comboGroup->currentIndex());
    groups().GetCurGrpFromComboSel(groupItems);
    {
        // The list is refilled quietly; the pattern is taken once below.
        const QSignalBlocker block(m_listRtm);
        m_listRtm->clear();
        if (CRtmGrpInfo* group = groups().GetCurRtmGrpInfo()) {
            group->SetRtmNamesToList(patternItems);
            m_listRtm->setCurrentRow(m_listRtm->count() > 0 ? 0 : -1);
            group->GetCurRtmFromListSel(patternItems);
        }
    }
    // The earlier call read the row of the old list; this one brings m_strRtmName in line with the
    // refilled list.
    UpdateData();
    takePattern();
}

// The template takes the group and the current pattern; the pattern's events are read; the preview plays
// at once after a pause, else once the selection has rested.
void CDlgRtmSel::takePattern() {
    // The ghost is hidden before the template changes and drawn again after it, but only if there
    // was a view to hide it in.
    const bool view = host_.hideGhost();
    const CRtmGrpInfo* group = groups().GetCurRtmGrpInfo();
    const RHYTHM_INFO* info = group ? group->GetCurRtmInfo() : nullptr;
    // Emptied even when no pattern follows, so that the events of the previous choice cannot be
    // played under the new one.
    m_pRtmData->DeleteAllEvents();
    m_pRtmData->m_bLoaded = 0;
    if (info) {
        host_.setTemplate(m_strGroupName, info->m_strRhythmName, info->m_strFileName);
        if (!m_pRtmData->ReadRtmData(m_strGroupName, *info))
            host_.message("'" + m_pRtmData->GetFullFileName(m_strGroupName, *info) + "'" + platform::ui::loadString(kReadErrorStringId));
    } else {
        host_.setTemplate(m_strGroupName, {}, {});
    }
    if (view) host_.showGhost();

    timer_->KillTimer(kPreviewTimer);
    const std::uint32_t now = GetTickCount();
    // Changes at 5000, 5200 and 5400 ms: the first follows a long pause and plays at once, the
    // second arms the timer for 5700, the third replaces it with one for 5900, so stepping through
    // the list plays only where it rests. The timer is armed with the check box off too; OnTimer
    // reads the box again when it fires.
    if (m_bAutoPreview && now - lastChange_ > static_cast<std::uint32_t>(kIdleMs)) OnPlayPreview();
    else timer_->SetTimer(kPreviewTimer, kRestMs, [this] { OnTimer(kPreviewTimer); });
    lastChange_ = now;
}

void CDlgRtmSel::OnTimer(int id) {
    if (id != kPreviewTimer) return;
    // The timer repeats, so it is killed before the preview starts or it would restart the pattern
    // every half second.
    timer_->KillTimer(kPreviewTimer);
    UpdateData();
    if (m_bAutoPreview) OnPlayPreview();
}

void CDlgRtmSel::OnPlayPreview() {
    if (!m_pPreviewDoc) return;
    // The preview score is read once and kept. A failed read leaves the flag at 0, so the next
    // attempt reads again.
    if (!m_bPreviewLoaded) {
        const std::string path = RhythmPreviewPath();
        if (path.empty() || !m_pPreviewDoc->ReadScoreFromPath(path, DocType::Kvc)) return;
        m_bPreviewLoaded = 1;
    }
    // A score that plays is stopped first, so that its sequencer no longer feeds the control.
    host_.stopScorePlayback();
    OnStopPreview();

    const CRtmGrpInfo* group = groups().GetCurRtmGrpInfo();
    // Checked after both stops: with no loaded pattern the call still silences whatever was
    // playing.
    if (!group || !group->GetCurRtmInfo() || !m_pRtmData->isLoaded()) return;
    ScorePlayControl* control = host_.playControl();
    m_pPreviewDoc->PrepareRhythm(*m_pRtmData, control, host_.outputPort());
    // A missing play control skips only the volumes; the document is still told to play. The fixed
    // volume is set after PrepareRhythm has queued the pattern's own.
    if (control)
        for (int channel = 0; channel < kMidiChannels; ++channel)
            control->SetChannelVol(static_cast<std::int16_t>(channel), kPreviewVolume);
    m_pPreviewDoc->PlayScore(1);
    s_bPreviewPlaying = 1;
}

void CDlgRtmSel::OnStopPreview() {
    // The play control is shared with the scores. Without this test, closing or leaving the picker
    // would stop a score that is playing.
    if (s_bPreviewPlaying != 1) return;
    if (ScorePlayControl* control = host_.playControl()) control->PlayStop();
    s_bPreviewPlaying = 0;
    if (m_pPreviewDoc) m_pPreviewDoc->ClearPlaying();
}

bool CDlgRtmSel::event(QEvent* e) {
    switch (e->type()) {
    case QEvent::WindowActivate:
        // While the picker is being made an activation must not change the user's tool;
        // registerRhythmPicker lifts the suppression at the end.
        if (!m_bSuppressActivate) {
            host_.hideGhosts();
            host_.chooseRhythmTool();
            m_comboGroup->setFocus();
        }
        break;
    case QEvent::WindowDeactivate: OnStopPreview(); break;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(e);
        if (IsCtrlTab(*key)) {
            host_.activateFrame();
            return true;
        }
        // Space stops the preview but is not consumed; it goes on to QDialog. Keys that the
        // focused child accepts do not arrive here.
        if (key->key() == Qt::Key_Space) OnStopPreview();
        break;
    }
    default: break;
    }
    return QDialog::event(e);
}

void CDlgRtmSel::keyPressEvent(QKeyEvent* e) {
    // Escape, unless an accelerator takes it, falls through to QDialog, which then dismisses the
    // picker.
    if (!PickerKeyPress(host_, *e)) QDialog::keyPressEvent(e);
}

// ---- the main frame ---------------------------------------------------------------------------------------

namespace {

// The preview plays in a program document of its own.
class DocumentPreview final : public RhythmPreviewDocument {
public:
    int ReadScoreFromPath(const std::string& path, int type) override { return doc_.ReadScoreFromPath(path, type); }
    void PrepareRhythm(const CRtmData& data, ScorePlayControl* control, int outputPort) override {
        // If the document's sequencer is of another type, the cast gives null and the pattern is
        // not set.
        auto* sequencer = dynamic_cast<playback::ScoreSequencer*>(doc_.sequencer());
        if (!sequencer) return;
        sequencer->Attach(&doc_.engine(), control, static_cast<std::int16_t>(outputPort));
        sequencer->setCurrentRhythm(&data);
        sequencer->SendRhythmVolumes(&data, 0, 0, 0);
    }
    void PlayScore(int mode) override { doc_.PlayScore(mode); }
    void ClearPlaying() override { doc_.ClearRunning(); }

private:
    CDravelDoc doc_;
};

}  // namespace

void registerRhythmPicker(DocServices& services, std::function<CMainFrame*()> frame) {
    services.frame.makeRhythmPicker = [frame](QWidget& parent) -> QWidget* {
        RhythmPickerHost host;
        auto activeView = [frame]() -> CDravelView* {
            CMainFrame* f = frame();
            return f ? f->ActiveScoreView() : nullptr;
        };
        // The clock is read once, when the picker is made; the play control, output port, view and
        // templates are looked up at each call and may change in between.
        host.clock = appContext().services.frame.clock;
        host.makePreviewDocument = [] { return std::make_unique<DocumentPreview>(); };
        host.playControl = [] { return dynamic_cast<ScorePlayControl*>(docServices().playControl); };
        host.outputPort = [] { return docServices().midiOutputPort; };
        host.stopScorePlayback = [frame] {
            CMainFrame* f = frame();
            if (f && f->playingDocument) f->playingDocument->StopPlayback();
            // Cleared even without a main frame. The frame's record goes last because the document
            // is stopped through it.
            CKvCtrlTool::m_fPlaying = 0;
            if (f) f->playingDocument = nullptr;
        };
        host.setTemplate = [](const std::string& group, const std::string& pattern, const std::string& file) {
            if (DragTemplates* templates = appContext().services.frame.dragTemplates) templates->SetRhythmNames(group, pattern, file);
        };
        // The rhythm ghost's place before the picker hides it, where it is drawn again after the change.
        struct Remembered {
            CPoint point{-100, -500};
            int size = 100;
        };
        // Shared because the hiding and the showing callback are separate objects that must see
        // the same point.
        auto remembered = std::make_shared<Remembered>();
        host.hideGhost = [activeView, remembered] {
            CDravelView* view = activeView();
            if (!view) return false;
            if (DragTemplates* templates = appContext().services.frame.dragTemplates)
                remembered->point = templates->Position(DragTemplate::RhythmPattern, remembered->size);
            CDravelView::HideSymbolGhosts(view);
            // True means only that a view was found. With no template set the remembered point
            // keeps its last value, (-100, -500) at first.
            return true;
        };
        host.showGhost = [activeView, remembered] {
            CDravelView* view = activeView();
            DragTemplates* templates = appContext().services.frame.dragTemplates;
            if (!view || !templates || !view->GetDocument()) return;
            const std::unique_ptr<CDC> dc = view->GetZoomedDC();
            if (!dc) return;
            templates->OnMouseMove(DragTemplate::RhythmPattern, remembered->point, *dc, view->GetDocument()->engine(),
                                   remembered->size);
            view->ShowWindowImage(view->viewRect());
        };
        host.hideGhosts = [activeView] { CDravelView::HideSymbolGhosts(activeView()); };
        host.chooseRhythmTool = [activeView] {
            CDravelView* view = activeView();
            CDravelDoc* doc = view ? view->GetDocument() : nullptr;
            if (!doc) return;
            // Group 6, button 21 is the pair for which the score view's pointer code shows the
            // rhythm preview. Without a view or document the tool stays as it was.
            doc->engine().SetEditMode(2);
            CKvCtrlTool::m_wEditCtrlGroupID = 6;
            CKvCtrlTool::m_wEditPushButtonID = 21;
        };
        host.message = [](const std::string& text) { platform::ui::showMessageText(text); };
        LinkPickerToFrame(host, frame);
        host.help = [frame] {
            const CDravelApp* app = appContext().app;
            if (HelpOpener* help = app ? app->helpOpener() : nullptr) help->open(kHelpRhythmSelectTopic, frame());
        };
        // The parent widget owns the picker and deletes it.
        auto* picker = new CDlgRtmSel(std::move(host), &parent);
        picker->hide();
        picker->ClearActivationSuppress();
        return picker;
    };
}

}  // namespace partivona
