/*
 * Runs a floating picker that builds one chord symbol from its controls and hands it to the host
 * as the template for placing chords. Most control changes go through refresh, which rebuilds the
 * chord, repaints the preview and renews the template; a size change writes the size fields
 * directly and then does the last two. The host's callbacks are tied by registerChordPicker to
 * whichever frame and score view are active when they are called. The suffix table and the chord
 * size live in the shared engine context, so the table's current suffix has to be kept in step
 * with the list.
 */
#include "app/editing/chord_sel_dlg.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

#include "app/editing/dialogs/dialog_support.h"
#include "app/editing/picker_keys.h"
#include "app/shell/app_context.h"
#include "app/shell/controls/control_paint.h"
#include "app/shell/doc_services.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/dravel_view.h"
#include "app/shell/frame_windows.h"
#include "engine/editing/kv_doc.h"
#include "engine/harmony/chord_root_bass.h"
#include "engine/harmony/fret_board.h"
#include "engine/harmony/harmony_files.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_ctrl_tool.h"
#include "platform/core/codepage.h"

namespace partivona {

namespace {

// Glyph sizes count tenths of a point, as setSize stores them, so these are 35 and 30 points.
constexpr std::int16_t kGuitarPreviewSize = 350;
constexpr std::int16_t kUkulelePreviewSize = 300;
constexpr int kPreviewWidth = 140;
constexpr int kPreviewHeight = 120;

CChordSurfixProc& surfixTable() { return quorbel::engineContext().globals.procCustomSurfix; }

}  // namespace

// ---- QtChordList ------------------------------------------------------------------------------------------

void QtChordList::reset() {
    if (combo_) combo_->clear();
    else list_->clear();
}

int QtChordList::add(const std::string& text) {
    // The chord tables keep their names in the code page and Qt works in Unicode, so text is
    // converted on the way in here and back again in itemText.
    const QString item = QString::fromStdString(platform::codePageToUtf8(text));
    if (combo_) {
        combo_->addItem(item);
        return combo_->count() - 1;
    }
    list_->addItem(item);
    return list_->count() - 1;
}

int QtChordList::count() const { return combo_ ? combo_->count() : list_->count(); }

std::string QtChordList::itemText(int index) const {
    if (index < 0 || index >= count()) return {};
    const QString text = combo_ ? combo_->itemText(index) : list_->item(index)->text();
    return platform::utf8ToCodePage(text.toStdString());
}

int QtChordList::selection() const { return combo_ ? combo_->currentIndex() : list_->currentRow(); }

int QtChordList::select(int index) {
    // An index out of range clears the selection and gives -1, so the caller learns what was
    // really chosen.
    const int chosen = index >= 0 && index < count() ? index : -1;
    if (combo_) combo_->setCurrentIndex(chosen);
    else list_->setCurrentRow(chosen);
    return chosen;
}

// ---- rules ------------------------------------------------------------------------------------------------

std::int16_t BassNoFromIndex(int index) {
    // Entry 0 of the bass box means no bass and is stored as 0. Real notes are stored one higher
    // than their root number to keep 0 free, so entry 3 becomes the root number of index 2 plus 1.
    if (index <= 0) return 0;
    return static_cast<std::int16_t>(procChordRtBsInfo.GetRootNoFromIndex(index - 1) + 1);
}

CPoint ChordPreviewOrigin(const CChordSymbol& chord, int width, int height) {
    // In the 140 by 120 preview box a diagram starts at x = (140 - 37) / 2 = 51, or 61 for a
    // ukulele, and y = 36. A name alone starts at x = 60 and y = 72.
    if (chord.m_bShowFret) {
        const int x = (width - 37) / 2 + (chord.m_FretBoard.isUkulele() ? 10 : 0);
        return CPoint(x, height * 30 / 100);
    }
    return CPoint((width - 20) / 2, height * 60 / 100);
}

int ClampChordPointSize(int size) { return std::clamp(size, int{CDlgChordSel::kMinSize}, int{CDlgChordSel::kMaxSize}); }

// ---- the preview box --------------------------------------------------------------------------------------

namespace {

class PreviewBox : public QWidget {
public:
    PreviewBox(CDlgChordSel& dialog, QWidget* parent) : QWidget(parent), dialog_(dialog) {}

protected:
    void paintEvent(QPaintEvent*) override {
        PaintThroughDC(*this, RGB(255, 255, 255), [this](CDC& dc) { dialog_.DrawPreview(dc, width(), height()); });
    }

private:
    CDlgChordSel& dialog_;
};

}  // namespace

// ---- CDlgChordSel -----------------------------------------------------------------------------------------

CDlgChordSel::CDlgChordSel(ChordPickerHost host, QWidget* parent) : QDialog(parent, Qt::Tool), host_(std::move(host)) {
    setControlId(*this, IDD);
    setWindowTitle(QStringLiteral("Chord Symbol"));
    // Each new picker resets the shared size to 240 tenths, which is 24 points. The spin box and
    // the chord take their start values from it further down.
    quorbel::engineContext().nChordFretPtSize = 240;
    chord_ = std::make_unique<CChordSymbol>();

    showName_ = new QCheckBox(QStringLiteral("Chord name"), this);
    setControlId(*showName_, IDC_SHOW_NAME);
    showFret_ = new QCheckBox(QStringLiteral("Fret diagram"), this);
    setControlId(*showFret_, IDC_SHOW_FRET);
    ukulele_ = new QCheckBox(QStringLiteral("Ukulele"), this);
    setControlId(*ukulele_, IDC_UKULELE);
    spin_ = new QSpinBox(this);
    setControlId(*spin_, IDC_SIZE_SPIN);
    spin_->setRange(kMinSize, kMaxSize);
    size_ = spin_->findChild<QLineEdit*>();
    if (size_) setControlId(*size_, IDC_SIZE);
    root_ = new QComboBox(this);
    setControlId(*root_, IDC_ROOT);
    bass_ = new QComboBox(this);
    setControlId(*bass_, IDC_BASS);
    suffix_ = new QListWidget(this);
    setControlId(*suffix_, IDC_SUFFIX);
    previewBox_ = new PreviewBox(*this, this);
    setControlId(*previewBox_, IDC_PREVIEW);
    previewBox_->setFixedSize(kPreviewWidth, kPreviewHeight);
    auto* helpButton = new QPushButton(QStringLiteral("Help"), this);
    setControlId(*helpButton, IDHELP);
    // A push button in a dialog is an auto-default button unless told otherwise, and Enter could
    // then open the help.
    helpButton->setAutoDefault(false);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Root"), this), 0, 0);
    grid->addWidget(root_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Bass"), this), 1, 0);
    grid->addWidget(bass_, 1, 1);
    grid->addWidget(suffix_, 2, 0, 5, 2);
    grid->addWidget(previewBox_, 0, 2, 3, 2);
    grid->addWidget(showName_, 3, 2, 1, 2);
    grid->addWidget(showFret_, 4, 2, 1, 2);
    grid->addWidget(ukulele_, 5, 2);
    grid->addWidget(new QLabel(QStringLiteral("Size (pt)"), this), 6, 2);
    grid->addWidget(spin_, 6, 3);
    grid->addWidget(helpButton, 7, 3);

    // Initialisation: the suffix table read, the lists filled, root 1, no bass, suffix 0.
    const std::string folder = quorbel::harmonyName(quorbel::kHarmonyFolderStringId, quorbel::kDefaultHarmonyFolder);
    surfixTable().ReadSurfixInfos(folder, quorbel::harmonyName(quorbel::kSuffixFileStringId, quorbel::kDefaultSuffixFile));
    QtChordList roots(*root_), basses(*bass_), suffixes(*suffix_);
    procChordRtBsInfo.SetRootNamesToCombo(roots);
    procChordRtBsInfo.SetBaseNamesToCombo(basses);
    surfixTable().SetSurfixNamesToList(suffixes);
    root_->setCurrentIndex(std::min(1, root_->count() - 1));
    bass_->setCurrentIndex(bass_->count() > 0 ? 0 : -1);
    suffix_->setCurrentRow(suffix_->count() > 0 ? 0 : -1);
    // The table learns its current suffix from the list's selection, so the row is set before this
    // call and the current suffix read after it.
    surfixTable().GetCurSurfixFromListSel(suffixes);
    if (const CChordSurfix* current = surfixTable().GetCurSurfix()) surfix_ = *current;
    showName_->setChecked(true);
    showFret_->setChecked(false);
    ukulele_->setChecked(false);
    const int size = quorbel::engineContext().nChordFretPtSize / 10;
    // The signals are connected further down, so setting the start values runs no handler.
    spin_->setValue(size);
    chord_->m_nFontSize = quorbel::engineContext().nChordFretPtSize;
    chord_->m_FretBoard.m_nGlyphSize = chord_->m_nFontSize;
    symbolFromControls();
    chord_->m_nX = -100;
    chord_->m_nY = -500;
    host_.mirrorTemplate(*chord_);

    connect(showName_, &QCheckBox::clicked, this, [this] { onShowName(); });
    connect(showFret_, &QCheckBox::clicked, this, [this] { onShowFret(); });
    connect(ukulele_, &QCheckBox::clicked, this, [this] { onUkulele(); });
    connect(root_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    connect(bass_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    connect(suffix_, &QListWidget::currentRowChanged, this, [this] { onSuffix(); });
    // One spin box: its final value wins, whether typed or stepped.
    connect(spin_, &QSpinBox::valueChanged, this, [this](int value) { setSize(value); });
    if (size_) {
        connect(size_, &QLineEdit::textEdited, this, [this] { onSizeText(); });
        size_->installEventFilter(this);
    }
    connect(helpButton, &QPushButton::clicked, this, [this] { host_.help(); });
    // Until this is set, refresh, onSuffix and setSize leave the preview and the template alone.
    ready_ = true;
}

CDlgChordSel::~CDlgChordSel() = default;

void CDlgChordSel::symbolFromControls() {
    chord_->m_nRootNo = procChordRtBsInfo.GetRootNoFromIndex(std::max(0, root_->currentIndex()));
    chord_->m_nBassNo = BassNoFromIndex(bass_->currentIndex());
    // With no current suffix in the table the chord keeps the one it had.
    if (const CChordSurfix* current = surfixTable().GetCurSurfix()) {
        surfix_ = *current;
        chord_->m_Surfix = surfix_;
    }
    chord_->m_bShowName = showName_->isChecked() ? 1 : 0;
    chord_->m_bShowFret = showFret_->isChecked() ? 1 : 0;
    chord_->m_FretBoard.m_wType = ukulele_->isChecked() ? kFretUkulele : kFretGuitar;
    // A missing chord-form file leaves the diagram as it was.
    const std::string path = chord_->fretProfilePath();
    if (!path.empty()) chord_->ReadFretInfo(path);
}

void CDlgChordSel::refresh() {
    if (!ready_) return;
    symbolFromControls();
    previewBox_->update();
    updateTemplate();
}

void CDlgChordSel::updateTemplate() {
    // The result tells whether there is an active score view. Ghosts are hidden first, before the
    // template they belong to changes.
    const bool view = host_.hideGhosts();
    host_.mirrorTemplate(*chord_);
    if (view) appContext().nCursorInViewTicks = 0;
}

void CDlgChordSel::onShowName() {
    // At least one of name and diagram stays on: clearing the last one checks it again. setChecked
    // does not emit clicked, so this handler is not entered a second time.
    if (!showName_->isChecked() && !showFret_->isChecked()) showName_->setChecked(true);
    refresh();
}

void CDlgChordSel::onShowFret() {
    // The template's diagram is parked only when the click took effect, not when the box was just
    // checked again.
    if (!showFret_->isChecked() && !showName_->isChecked()) showFret_->setChecked(true);
    else host_.parkTemplateDiagram();
    refresh();
}

void CDlgChordSel::onUkulele() {
    host_.setTemplateInstrument(ukulele_->isChecked() ? 1 : 0);
    refresh();
}

void CDlgChordSel::onSuffix() {
    if (!ready_) return;
    QtChordList suffixes(*suffix_);
    // symbolFromControls reads the suffix from the table and not from the list, so the table has
    // to follow the new row before refresh runs.
    surfixTable().GetCurSurfixFromListSel(suffixes);
    refresh();
    if (host_.viewHovered()) host_.chooseChordTool();
}

void CDlgChordSel::onSizeText() {
    bool ok = false;
    const int typed = size_->text().trimmed().toInt(&ok);
    if (!ok) return;
    const int size = ClampChordPointSize(typed);
    {
        // Blocked so that the spin box's valueChanged does not call setSize as well; the call
        // below does it once.
        const QSignalBlocker block(spin_);
        spin_->setValue(size);
    }
    setSize(size);
}

void CDlgChordSel::setSize(int size) {
    // Points become tenths, so 24 is stored as 240 in the engine context, the chord and its fret
    // board. The three are written together because symbolFromControls does not set sizes.
    const auto tenths = static_cast<std::int16_t>(ClampChordPointSize(size) * 10);
    quorbel::engineContext().nChordFretPtSize = tenths;
    chord_->m_nFontSize = tenths;
    chord_->m_FretBoard.m_nGlyphSize = tenths;
    if (!ready_) return;
    previewBox_->update();
    updateTemplate();
}

void CDlgChordSel::DrawPreview(CDC& dc, int width, int height) {
    dc.FillSolidRect(0, 0, width, height, RGB(255, 255, 255));
    // The chord drawn here is the same object that goes to the host as the template, so its glyph
    // size and position are changed only for the drawing and then put back. A return added in
    // between would carry the preview's values into the next template. m_nFontSize is left alone
    // and keeps the chosen size.
    const std::int16_t kept = chord_->m_FretBoard.m_nGlyphSize;
    chord_->m_FretBoard.m_nGlyphSize = chord_->m_FretBoard.isUkulele() ? kUkulelePreviewSize : kGuitarPreviewSize;
    const CPoint at = ChordPreviewOrigin(*chord_, width, height);
    const std::int16_t x = chord_->m_nX, y = chord_->m_nY;
    chord_->m_nX = 0;
    chord_->m_nY = 0;
    chord_->Draw(&dc, nullptr, 100, at.x, at.y, 1);
    chord_->m_nX = x;
    chord_->m_nY = y;
    chord_->m_FretBoard.m_nGlyphSize = kept;
}

// A press that activates the picker chooses the chord-symbol tool; any activation puts the focus on the
// root box.
bool CDlgChordSel::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) {
        if (QGuiApplication::mouseButtons() != Qt::NoButton) {
            host_.hideGhosts();
            host_.chooseChordTool();
        }
        root_->setFocus();
    }
    if (e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (IsCtrlTab(*key)) {
            host_.activateFrame();
            return true;
        }
    }
    return QDialog::event(e);
}

void CDlgChordSel::keyPressEvent(QKeyEvent* e) {
    // Keys that PickerKeyPress does not take get QDialog's usual handling.
    if (!PickerKeyPress(host_, *e)) QDialog::keyPressEvent(e);
}

bool CDlgChordSel::eventFilter(QObject* watched, QEvent* e) {
    // The filter runs before the field handles the event, and a click that brings the focus also
    // places the cursor afterwards. The queued call selects the text once both are done. The event
    // itself is passed on.
    if (watched == size_ && e->type() == QEvent::FocusIn) QMetaObject::invokeMethod(size_, &QLineEdit::selectAll, Qt::QueuedConnection);
    return QDialog::eventFilter(watched, e);
}

// ---- the main frame ---------------------------------------------------------------------------------------

void registerChordPicker(DocServices& services, std::function<CMainFrame*()> frame) {
    // The frame is captured as a function and asked again on each call, so no frame or view
    // pointer is kept between calls. Without a frame or view, activeView gives null.
    services.frame.makeChordPicker = [frame](QWidget& parent) -> QWidget* {
        ChordPickerHost host;
        auto activeView = [frame]() -> CDravelView* {
            CMainFrame* f = frame();
            return f ? f->ActiveScoreView() : nullptr;
        };
        host.hideGhosts = [activeView] {
            CDravelView* view = activeView();
            CDravelView::HideSymbolGhosts(view);
            return view != nullptr;
        };
        // The global chord template is primed through the frame's templates; without them nothing is kept.
        host.mirrorTemplate = [](const CChordSymbol& chord) {
            if (DragTemplates* templates = appContext().services.frame.dragTemplates) templates->MirrorChordSymbol(chord);
        };
        host.parkTemplateDiagram = [] {
            if (DragTemplates* templates = appContext().services.frame.dragTemplates) templates->Park(DragTemplate::ChordSymbol, kParkedTemplate);
        };
        host.chooseChordTool = [activeView] {
            CDravelView* view = activeView();
            CDravelDoc* doc = view ? view->GetDocument() : nullptr;
            if (!doc) return false;
            doc->engine().SetEditMode(2);
            // Group and button are static members, so this choice holds for the whole program and
            // not just for this document.
            CKvCtrlTool::m_wEditCtrlGroupID = 6;
            CKvCtrlTool::m_wEditPushButtonID = 20;
            return true;
        };
        host.viewHovered = [] { return appContext().nCursorInViewTicks > 0; };
        // The host has to be filled before it is moved into the picker, since the constructor
        // already calls mirrorTemplate.
        LinkPickerToFrame(host, frame);
        auto* picker = new CDlgChordSel(std::move(host), &parent);
        // The parent owns the picker and deletes it. It is handed back hidden, so showing it is
        // left to the caller.
        picker->hide();
        return picker;
    };
}

}  // namespace partivona
