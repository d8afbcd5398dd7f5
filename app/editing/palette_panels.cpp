/*
 * Builds the tool palette, a bar with three tabbed panels of buttons, and connects it to the main
 * window through the PaletteFrame interface. A click looks up its table row and either calls one
 * frame method or, for direct tools, switches the score to placement mode and writes the chosen
 * group and button into the static fields of CKvCtrlTool. The way back is UpdateToolStates, which
 * asks the frame for each tool's state and overwrites the enabled and checked look of the buttons.
 * MainFramePalette answers these calls by finding the current frame, view and document anew, so
 * the palette keeps working when none is open. InitPanels must run after construction, because the
 * tabs, the size and the first visible panel are set there.
 */
#include "app/editing/palette_panels.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyledItemDelegate>

#include "app/editing/dialogs/dialog_support.h"
#include "app/editing/dialogs/meas_dlg_support.h"
#include "app/shell/app_context.h"
#include "app/shell/controls/control_paint.h"
#include "app/shell/controls/my_button.h"
#include "app/shell/controls/tab_ctrl.h"
#include "app/shell/doc_services.h"
#include "app/shell/dravel_app.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/dravel_view.h"
#include "app/shell/frame_windows.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_ctrl_tool.h"
#include "platform/gdi/qt_device.h"
#include "platform/ui/message_box.h"
#include "platform/ui/sys_colors.h"

namespace partivona {

namespace {

using T = CKvCtrlTool;
// The edit mode in which a click on the score places the chosen symbol. A tool counts as chosen
// only in this mode together with a matching group and button, so leaving the mode unchecks inline
// tools without clearing the ids.
constexpr int kPlaceMode = 2;
constexpr int kButtonSize = 24;
constexpr int kColumns = 6;
constexpr CPoint kPanelOrigin{3, 27};
// Six buttons of 24 plus a 2-pixel margin on either side, 148 pixels.
constexpr int kPanelWidth = kColumns * kButtonSize + 4;
constexpr int kTabImage = 16;
constexpr int kTabImageHeight = 19;

// Turns a table index into a position, filling rows from left to right. Index 7 is column 1 of row
// 1 and gives (26, 26). The order of the row table is therefore the order on screen.
CPoint gridPlace(std::size_t index) {
    return CPoint(2 + static_cast<int>(index % kColumns) * kButtonSize, 2 + static_cast<int>(index / kColumns) * kButtonSize);
}

QString text(std::uint32_t id) { return QString::fromStdString(platform::ui::loadString(id)); }

bool isEnterOrEscape(const QKeyEvent& key) {
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter || key.key() == Qt::Key_Escape;
}

}  // namespace

// ---- PalettePanel -----------------------------------------------------------------------------------------

PalettePanel::PalettePanel(PaletteFrame& frame, int templateId, QWidget* parent) : QDialog(parent), frame_(frame) {
    // A child of the bar, not a window of its own.
    setWindowFlags(Qt::Widget);
    setControlId(*this, templateId);
    setModal(false);
}

// Returns null for an id that was never added, which callers use to skip rows without a button.
CMyButton* PalettePanel::button(int control) const {
    const auto it = buttons_.find(control);
    return it == buttons_.end() ? nullptr : it->second;
}

// Creates a button owned by the panel through its Qt parent and files it under its control id, so
// ids must be unique within a panel: a second button with the same id would take over the map
// entry and the first would no longer get state updates.
CMyButton* PalettePanel::addButton(int control, std::uint32_t bitmap, int x, int y) {
    auto* b = new CMyButton(this);
    setControlId(*b, control);
    b->setSticky(true);
    // Without a focus policy a click does not pull the keyboard focus into the palette.
    b->setFocusPolicy(Qt::NoFocus);
    b->setGeometry(x, y, kButtonSize, kButtonSize);
    // A missing bitmap leaves the button without an image.
    HBITMAP image = LoadBundleBitmap(bitmap);
    if (image) {
        b->setImage(image);
        bitmaps_.push_back(image);
    }
    buttons_[control] = b;
    return b;
}

// Loads a bitmap that no button shows and keeps its handle with the others; a bitmap that fails to
// load is skipped.
void PalettePanel::loadSpare(std::uint32_t bitmap) {
    if (HBITMAP image = LoadBundleBitmap(bitmap)) bitmaps_.push_back(image);
}

// Runs a table row: the button is checked first, then the call is made, the focus goes back if the
// row asks for it, and the button is unchecked again unless the row stays. The check mark set here
// is provisional, since the next UpdateToolStates replaces it with the state the frame reports.
void PalettePanel::click(const PaletteRow& row) {
    CMyButton* b = button(row.control);
    if (b) b->SetCheckState(true);
    switch (row.call) {
    case PaletteCall::NoteTool: frame_.OnNoteTool(static_cast<std::uint32_t>(row.arg)); break;
    case PaletteCall::NoteActionTool: frame_.SelectNoteActionTool(row.arg); break;
    case PaletteCall::NoteMarkTool: frame_.OnNoteMarkTool(static_cast<std::uint32_t>(row.arg)); break;
    case PaletteCall::ClefTool: frame_.OnClefTool(static_cast<std::uint32_t>(row.arg)); break;
    case PaletteCall::DynamicsTool: frame_.OnDynamicsTool(static_cast<std::uint32_t>(row.arg)); break;
    case PaletteCall::PostCommand: frame_.PostCommandIfScore(static_cast<std::uint32_t>(row.arg)); break;
    case PaletteCall::EditLyrics: frame_.OnEditLyrics(); break;
    case PaletteCall::Direct: runDirect(row.direct); break;
    case PaletteCall::ChordTool:
    case PaletteCall::LyricTool: break;  // the clef panel's own
    }
    if (row.focusBack) frame_.FocusFrame();
    if (!row.stays && b) b->SetCheckState(false);
}

// Selects a tool without going through a command. The order matters: the old mode is read before
// it is overwritten, and the group and button are stored before EditModeChanged and
// LoadToolPrompt, because the prompt is saved together with the ids current at that moment.
// Nothing changes during playback or recording or without a score view.
void PalettePanel::runDirect(const DirectTool& tool) {
    if (frame_.PlayingOrRecording() || !frame_.HasScoreView()) return;
    const int before = frame_.EditMode();
    frame_.SetEditMode(kPlaceMode);
    T::m_wEditCtrlGroupID = tool.group;
    T::m_wEditPushButtonID = tool.button;
    if (tool.lastUsed) frame_.SetLastUsedButton(tool.group, tool.button);
    // The redraw is needed only on entering placement mode while control points are visible.
    // Picking a second tool when the mode is already 2 skips it.
    if (tool.caret && T::m_fControlVisible && before != kPlaceMode) frame_.RefreshControlPoints();
    frame_.EditModeChanged();
    frame_.LoadToolPrompt(tool.prompt);
    // Only tools that name a drag template reach this. The field is cleared before priming, so the
    // new kind and index are the last thing written to the template.
    if (tool.which) {
        frame_.ClearTemplateField(*tool.which);
        TemplatePrime prime;
        prime.kind = tool.kind;
        prime.value = tool.index;
        frame_.PrimeTemplate(*tool.which, prime);
    }
}

// Works out the state of one row, mostly by asking the frame. The row's state kind is separate
// from its call kind, so the way a tool is started does not decide how its check mark is found.
ToolState PalettePanel::stateOf(const PaletteRow& row) {
    switch (row.state) {
    case PaletteState::NoteTool: return frame_.GetNoteToolState(static_cast<std::uint32_t>(row.stateArg));
    case PaletteState::NoteActionTool: return frame_.GetNoteActionToolState(row.stateArg);
    case PaletteState::PaletteTool: return frame_.GetPaletteToolState(static_cast<std::uint32_t>(row.stateArg), row.group);
    case PaletteState::Inline: {
        // Inline tools need an active child with at least one page. The check mark also needs
        // placement mode and both ids to match: with group 6 and button 12 stored, a row for group
        // 6 and button 13 is enabled but unchecked.
        const bool enabled = frame_.HasActiveChild() && frame_.ActivePageCount() > 0;
        return {enabled, enabled && frame_.EditMode() == kPlaceMode && T::m_wEditCtrlGroupID == row.group &&
                             T::m_wEditPushButtonID == row.button};
    }
    case PaletteState::Tool6Button12: return frame_.GetTool6Button12State();
    case PaletteState::Tool6Button23: return frame_.GetTool6Button23State();
    case PaletteState::Tool6Button30: return frame_.GetTool6Button30State();
    case PaletteState::Tool7Button8: return frame_.GetTool7Button8State();
    // The check mark follows the visibility of the picker window, not the stored tool ids, so
    // closing the picker by other means also clears it.
    case PaletteState::ChordPicker: return {frame_.HasActiveChild(), frame_.ChordPickerVisible()};
    case PaletteState::ChildNotPlaying: return {frame_.HasActiveChild() && !frame_.PlayingOrRecording(), false};
    case PaletteState::CanEditScore: return {frame_.CanEditScore(), false};
    }
    // Reached only by a value outside the cases above; it yields the default ToolState.
    return {};
}

void PalettePanel::applyState(CMyButton& b, const ToolState& state) {
    b.setEnabled(state.enabled);
    b.SetCheckState(state.checked);
}

// Enter and Escape never reach the dialog's default handling, so a panel neither closes nor hides.
void PalettePanel::keyPressEvent(QKeyEvent* event) {
    if (isEnterOrEscape(*event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Qt sends ShortcutOverride before it tries shortcuts. Accepting it makes Enter and Escape arrive
// as ordinary key presses, which keyPressEvent then swallows; without this a shortcut elsewhere in
// the window could take them first.
bool PalettePanel::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride)
        if (const auto* key = static_cast<QKeyEvent*>(event); isEnterOrEscape(*key)) {
            event->accept();
            return true;
        }
    return QDialog::event(event);
}

// ---- CDlgPanelNote ----------------------------------------------------------------------------------------

CDlgPanelNote::CDlgPanelNote(PaletteFrame& frame, QWidget* parent) : PalettePanel(frame, IDD, parent) {
    const auto rows = NotePanelRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const PaletteRow& row = rows[i];
        const CPoint at = gridPlace(i);
        CMyButton* b = addButton(row.control, row.bitmap, at.x, at.y);
        // The handler keeps a reference to the row, so the rows must be a view of a table that
        // outlives the panel. A container held only by this constructor would leave the reference
        // dangling.
        connect(b, &QAbstractButton::clicked, this, [this, &row] { click(row); });
    }
    for (std::uint32_t spare : kNotePanelSpareBitmaps) loadSpare(spare);
    // The height comes from the last button's row, so the table must not be empty: size() - 1 is
    // unsigned and would wrap. With 14 rows the last index is 13, its y is 50 and the panel is 78
    // high.
    resize(kPanelWidth, gridPlace(rows.size() - 1).y + kButtonSize + 4);
}

void CDlgPanelNote::UpdateToolStates() {
    for (const PaletteRow& row : NotePanelRows())
        if (CMyButton* b = button(row.control)) applyState(*b, stateOf(row));
}

// ---- CDlgPanelClef ----------------------------------------------------------------------------------------

CDlgPanelClef::CDlgPanelClef(PaletteFrame& frame, QWidget* parent) : PalettePanel(frame, IDD, parent) {
    const auto rows = ClefPanelRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const PaletteRow& row = rows[i];
        const CPoint at = gridPlace(i);
        CMyButton* b = addButton(row.control, row.bitmap, at.x, at.y);
        connect(b, &QAbstractButton::clicked, this, [this, &row] {
            // Chord and lyric rows are handled here because click does nothing for them. They also
            // bypass its ending, so focusBack and stays have no effect on them and the button
            // remains checked until the next state update.
            if (row.call == PaletteCall::ChordTool) {
                if (CMyButton* own = button(row.control)) own->SetCheckState(true);
                chordTool();
            } else if (row.call == PaletteCall::LyricTool) {
                if (CMyButton* own = button(row.control)) own->SetCheckState(true);
                lyricTool();
            } else {
                click(row);
            }
        });
    }
    for (std::uint32_t spare : kClefPanelSpareBitmaps) loadSpare(spare);
    resize(kPanelWidth, gridPlace(rows.size() - 1).y + kButtonSize + 4);
}

// Ends what the previous tool had under way. It tests the group id still stored from that tool, so
// it has to run before a new group is written.
void CDlgPanelClef::endPlacement() {
    if (T::m_wEditCtrlGroupID < kGroupWithPlacement) frame_.EditModeChanged();
    frame_.HideSymbolGhosts();
}

// Makes the chord tool current and toggles the picker, so a second click hides it while placement
// mode and the tool ids stay set. The symbol ghosts are hidden even when playback then stops the
// rest.
void CDlgPanelClef::chordTool() {
    endPlacement();
    if (frame_.PlayingOrRecording() || !frame_.HasScoreView()) return;
    frame_.SetEditMode(kPlaceMode);
    T::m_wEditCtrlGroupID = kChordGroup;
    T::m_wEditPushButtonID = kChordButton;
    frame_.ShowChordPicker(!frame_.ChordPickerVisible());
}

// Shares the chord tool's group and differs only in the button id, so state checks must compare
// both. The prompt is loaded after the ids are written because it records them.
void CDlgPanelClef::lyricTool() {
    endPlacement();
    if (frame_.PlayingOrRecording() || !frame_.HasScoreView()) return;
    frame_.SetEditMode(kPlaceMode);
    T::m_wEditCtrlGroupID = kChordGroup;
    T::m_wEditPushButtonID = kLyricButton;
    frame_.LoadToolPrompt(kLyricPrompt);
    frame_.EditModeChanged();
}

void CDlgPanelClef::UpdateToolStates() {
    for (const PaletteRow& row : ClefPanelRows())
        if (CMyButton* b = button(row.control)) applyState(*b, stateOf(row));
}

// ---- CDlgPanelTS ------------------------------------------------------------------------------------------

namespace {

// The key list's items: each the picture of its own key (one item shows at a time).
class KeyItemDelegate : public QStyledItemDelegate {
public:
    // The panel becomes the delegate's Qt parent and deletes it; the cast is needed only because a
    // parent pointer must be non-const.
    explicit KeyItemDelegate(const CDlgPanelTS& panel) : QStyledItemDelegate(const_cast<CDlgPanelTS*>(&panel)), panel_(panel) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QImage image(kKeyItemWidth, kKeyItemHeight, QImage::Format_RGB32);
        image.fill(Qt::white);
        HBITMAP bitmap = BitmapOfImage(image);
        // The key is drawn through a CDC on a bitmap and then copied to Qt's painter, since
        // DrawKeyItem knows only the CDC interface. If no device context can be made, the item
        // stays plain white.
        if (auto dc = platform::gdi::makeImageDC(ControlFonts(), bitmap)) {
            panel_.DrawKeyItem(*dc, index.row(), CPoint(0, 0));
            // The device context is released before the bitmap is read back, so nothing is still
            // drawing on it.
            dc.reset();
            image = ImageOfBitmap(bitmap);
        }
        painter->drawImage(option.rect.topLeft(), image);
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {kKeyItemWidth, kKeyItemHeight}; }

private:
    const CDlgPanelTS& panel_;
};

}  // namespace

CDlgPanelTS::CDlgPanelTS(PaletteFrame& frame, QWidget* parent) : PalettePanel(frame, IDD, parent) {
    const auto presets = TimeSigPresets();
    for (std::size_t i = 0; i < presets.size(); ++i) {
        const TimeSigPreset& p = presets[i];
        CMyButton* b = addButton(p.control, p.bitmap, 2 + static_cast<int>(i % 4) * kButtonSize, 2 + static_cast<int>(i / 4) * kButtonSize);
        connect(b, &QAbstractButton::clicked, this, [this, &p] {
            if (CMyButton* own = button(p.control)) own->SetCheckState(true);
            frame_.SelectTimeSigTool(TimeSigValue(p.numerator, p.denominator), p.button);
        });
    }
    // Leaves room for two rows of presets, four to a row: 2 + 48 + 4 puts the custom fields at 54.
    // A ninth preset would overlap them.
    const int customTop = 2 + 2 * kButtonSize + 4;
    numerator_ = new QLineEdit(this);
    setControlId(*numerator_, IDC_NUMERATOR);
    numerator_->setGeometry(2, customTop, 30, 22);
    spin_ = new QSpinBox(this);
    setControlId(*spin_, IDC_NUMERATOR_SPIN);
    spin_->setGeometry(32, customTop, 16, 22);
    spin_->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    spin_->setRange(1, 16);
    auto* slash = new QLabel(QStringLiteral("/"), this);
    slash->setGeometry(51, customTop, 8, 22);
    denominator_ = new QComboBox(this);
    setControlId(*denominator_, IDC_DENOMINATOR);
    denominator_->setGeometry(60, customTop, 58, 22);
    custom_ = new QPushButton(QStringLiteral("OK"), this);
    setControlId(*custom_, IDC_CUSTOM);
    custom_->setCheckable(true);
    custom_->setGeometry(120, customTop, 28, 22);
    const int keyTop = customTop + 26;
    keyList_ = new QListWidget(this);
    setControlId(*keyList_, IDC_KEY_LIST);
    keyList_->setItemDelegate(new KeyItemDelegate(*this));
    // Scrolling by item makes the scroll bar value an item index. As the list is exactly one item
    // high, that value is the key being shown, and keyTool and topChanged rely on this.
    keyList_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    keyList_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    keyList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    keyList_->setFrameShape(QFrame::NoFrame);
    keyList_->setUniformItemSizes(true);
    keyList_->setGeometry(2, keyTop, kKeyItemWidth + keyList_->verticalScrollBar()->sizeHint().width(), kKeyItemHeight);
    keyName_ = new QLabel(this);
    setControlId(*keyName_, IDC_KEY_NAME);
    keyName_->setGeometry(2, keyTop + kKeyItemHeight + 2, kPanelWidth - 4, 18);
    keyTool_ = new QPushButton(QStringLiteral("\u266F / \u266D"), this);
    setControlId(*keyTool_, IDC_KEY_TOOL);
    keyTool_->setCheckable(true);
    keyTool_->setGeometry(2, keyTop + kKeyItemHeight + 22, 60, 22);
    staff_ = LoadBundleBitmap(kKeyStaffBitmap);
    registerMusicFont(ControlFonts());
    resize(kPanelWidth, keyTop + kKeyItemHeight + 48);

    connect(custom_, &QPushButton::clicked, this, [this] { custom(); });
    connect(keyTool_, &QPushButton::clicked, this, [this] { keyTool(); });
    connect(spin_, &QSpinBox::valueChanged, this, [this](int v) {
        // The spin box drives the text, not the other way round. The comparison avoids rewriting
        // equal text; a real change fires textChanged and so reaches custom.
        if (numerator_->text() != QString::number(v)) numerator_->setText(QString::number(v));
    });
    connect(numerator_, &QLineEdit::textChanged, this, [this] {
        // Before initialised_ is set, the changes made while filling the fields must not count as
        // user input. The first addItem alone moves the combo from -1 to 0, and custom would then
        // overwrite the stored denominator index and select a tool.
        if (initialised_) custom();
    });
    connect(denominator_, &QComboBox::currentIndexChanged, this, [this] {
        if (initialised_) custom();
    });
    // The key is chosen when the list scrolls, never from drawing it.
    connect(keyList_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int top) { topChanged(top); });

    // Initialisation: the numerator's range, the five denominators, the stored values, fifteen keys.
    for (int d : {1, 2, 4, 8, 16}) denominator_->addItem(QString::asprintf("%6d", d));
    denominator_->setCurrentIndex(denominatorIndex_);
    {
        // The signal is blocked and the text is set separately below, because setValue emits
        // nothing when the value is already there and the field would then stay empty.
        const QSignalBlocker block(spin_);
        spin_->setValue(numeratorValue_);
    }
    numerator_->setText(QString::asprintf("%d", numeratorValue_));
    for (int k = 0; k < kKeyCount; ++k) {
        // The items hold no text or data; the delegate draws each one from its row number, so the
        // rows must stay in key order.
        auto* item = new QListWidgetItem(keyList_);
        item->setSizeHint(QSize(kKeyItemWidth, kKeyItemHeight));
    }
    {
        // Restoring the stored key must not pass for a choice by the user, so topChanged is kept
        // out and the key name is set by hand afterwards.
        const QSignalBlocker block(keyList_->verticalScrollBar());
        keyList_->setCurrentRow(top_);
        keyList_->scrollToItem(keyList_->item(top_), QAbstractItemView::PositionAtTop);
        keyList_->verticalScrollBar()->setValue(top_);
    }
    keyName_->setText(text(kKeyNameFirst + static_cast<std::uint32_t>(top_)).left(40));
    initialised_ = true;
}

// Paints in layers: a white rectangle, the staff bitmap, then the accidentals for key number top.
// The old pen and brush are selected back before the local ones are destroyed at the end, as a GDI
// object must not be deleted while selected.
void CDlgPanelTS::DrawKeyItem(CDC& dc, int top, CPoint origin) const {
    CPen white(PS_SOLID, 1, RGB(255, 255, 255));
    CBrush whiteBrush(RGB(255, 255, 255));
    const HPEN oldPen = dc.SelectObject(&white);
    const HBRUSH oldBrush = dc.SelectObject(&whiteBrush);
    dc.Rectangle(origin.x, origin.y, origin.x + kKeyItemWidth, origin.y + kKeyItemHeight);
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
    BlitBitmap(dc, staff_, origin.x, origin.y);
    DrawKeyAccidentals(dc, top, origin);
}

// Stores both fields and selects the custom signature in one go, whether the OK button, the text
// or the combo triggered it. Spaces around the number are ignored, so " 5 " gives 5; empty text or
// "3+2" does not parse and is stored as 0.
void CDlgPanelTS::custom() {
    bool ok = false;
    const int n = numerator_->text().trimmed().toInt(&ok);
    numeratorValue_ = ok ? n : 0;
    denominatorIndex_ = denominator_->currentIndex();
    frame_.SelectTimeSigTool(CustomTimeSigValue(numeratorValue_, denominatorIndex_), kCustomTimeSigButton);
}

// Selects the shown key again even if it has not changed, which topChanged would refuse. This is
// how the user returns to the key tool after using another one.
void CDlgPanelTS::keyTool() {
    top_ = keyList_->verticalScrollBar()->value();
    frame_.SelectListSymbolTool(static_cast<std::int16_t>(top_));
}

// Follows the scroll bar. The name is updated for a valid position, but the tool is selected only
// after initialisation and only for a new key, so a repeated value does not interrupt the current
// tool.
void CDlgPanelTS::topChanged(int top) {
    if (top < 0 || top >= kKeyCount) return;
    keyName_->setText(text(kKeyNameFirst + static_cast<std::uint32_t>(top)).left(40));
    if (!initialised_ || top == top_) return;
    top_ = top;
    frame_.SelectListSymbolTool(static_cast<std::int16_t>(top));
}

void CDlgPanelTS::UpdateToolStates() {
    for (const TimeSigPreset& p : TimeSigPresets())
        if (CMyButton* b = button(p.control)) applyState(*b, frame_.GetTimeSigToolState(p.button));
    const ToolState custom = frame_.GetTimeSigToolState(kCustomTimeSigButton);
    custom_->setEnabled(custom.enabled);
    // A click toggles a checkable button by itself, so the real state is put back here. setChecked
    // does not emit clicked, so the update cannot select a tool.
    custom_->setChecked(custom.checked);
    keyTool_->setChecked(frame_.GetListSymbolToolState().checked);
}

// ---- CDlgPanelNew -----------------------------------------------------------------------------------------

CDlgPanelNew::CDlgPanelNew(PaletteFrame& frame, QWidget* parent) : QWidget(parent), frame_(frame) {
    // The panels start hidden because the tab bar has no tabs yet; InitPanels shows the first one.
    setObjectName(QStringLiteral("CDlgPanelNew"));
    tabs_ = new CEnTabCtrl(this);
    setControlId(*tabs_, IDC_TABS);
    note_ = new CDlgPanelNote(frame_, this);
    clef_ = new CDlgPanelClef(frame_, this);
    timeSig_ = new CDlgPanelTS(frame_, this);
    note_->hide();
    clef_->hide();
    timeSig_->hide();
}

// The delegated constructor takes the reference first and ownership follows. Moving the unique_ptr
// leaves the frame object at its address, so the references held by the panels stay valid.
CDlgPanelNew::CDlgPanelNew(std::unique_ptr<PaletteFrame> frame, QWidget* parent) : CDlgPanelNew(*frame, parent) {
    owned_ = std::move(frame);
}

bool CDlgPanelNew::InitPanels() {
    // The tab images: 16 x 19 cuts of the strip, white transparent.
    const QImage strip = ImageOfBitmap(LoadBundleBitmap(IDB_TAB_IMAGES));
    for (int i = 0; i < 3; ++i) {
        QIcon icon;
        // Without the strip the tabs are still added, only with empty icons, so the tab indexes
        // used by ShowTab do not change.
        if (!strip.isNull()) {
            QImage cut = strip.copy(i * kTabImage, 0, kTabImage, kTabImageHeight).convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < cut.height(); ++y)
                for (int x = 0; x < cut.width(); ++x)
                    if ((cut.pixel(x, y) & 0xFFFFFFu) == 0xFFFFFFu) cut.setPixel(x, y, 0);
            icon = QIcon(QPixmap::fromImage(cut));
        }
        tabs_->addTab(icon, QString());
    }
    tabs_->setIconSize(QSize(kTabImage, kTabImageHeight));
    tabs_->setBackgroundColour(kNoColour);
    tabs_->setPaintMode(2);
    appContext().tabLook = kPaletteTabLook;
    tabs_->setGeometry(0, 0, kPanelWidth + 6, 25);
    setWindowTitle(text(IDS_CAPTION));

    // The panels share one origin and the bar takes the height of the tallest, so switching tabs
    // never resizes it.
    int height = 0;
    for (QWidget* panel : {static_cast<QWidget*>(note_), static_cast<QWidget*>(clef_), static_cast<QWidget*>(timeSig_)}) {
        panel->move(kPanelOrigin.x, kPanelOrigin.y);
        height = std::max(height, panel->height());
    }
    resize(kPanelWidth + 6, kPanelOrigin.y + height + 3);
    note_->show();
    // Connected only now, because adding the first tab already changes the current index and would
    // call ShowTab during setup.
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) { ShowTab(index); });
    tabs_->FindScrollArrows();
    initialised_ = true;
    return true;
}

// Shows exactly one panel and stores the tab counted from 1, so index 2 gives 3. Index -1, which a
// tab bar reports when no tab is current, hides them all and stores 0.
void CDlgPanelNew::ShowTab(int index) {
    note_->setVisible(index == 0);
    clef_->setVisible(index == 1);
    timeSig_->setVisible(index == 2);
    update();
    shown_ = index + 1;
}

// Hidden panels are updated too, so a tab that is switched to already shows current states.
void CDlgPanelNew::UpdateToolStates() {
    note_->UpdateToolStates();
    clef_->UpdateToolStates();
    timeSig_->UpdateToolStates();
}

// ---- the main frame ---------------------------------------------------------------------------------------

namespace {

// Adapts the main frame to PaletteFrame. It holds a function instead of a frame pointer and calls
// it each time, so it can exist before the frame does. A missing frame, view or document turns
// actions into no-ops and queries into default, false or zero results.
class MainFramePalette : public PaletteFrame {
public:
    explicit MainFramePalette(std::function<CMainFrame*()> frame) : frame_(std::move(frame)) {}

    void OnNoteTool(std::uint32_t id) override { dispatch(id); }
    void SelectNoteActionTool(int n) override {
        if (CMainFrame* f = frame_()) f->SelectNoteActionTool(n);
    }
    void OnNoteMarkTool(std::uint32_t id) override { dispatch(id); }
    void OnClefTool(std::uint32_t id) override { dispatch(id); }
    void OnDynamicsTool(std::uint32_t id) override { dispatch(id); }
    void PostCommandIfScore(std::uint32_t id) override {
        if (CMainFrame* f = frame_()) f->PostCommandIfScore(id);
    }
    void OnEditLyrics() override {
        if (CMainFrame* f = frame_()) f->OnEditLyrics();
    }
    void SelectTimeSigTool(std::int16_t value, std::uint16_t button) override {
        if (CMainFrame* f = frame_()) f->SelectTimeSigTool(value, button);
    }
    void SelectListSymbolTool(std::int16_t top) override {
        if (CMainFrame* f = frame_()) f->SelectListSymbolTool(top);
    }

    ToolState GetNoteToolState(std::uint32_t id) override {
        return query(id, [](CMainFrame& f, CCmdUI& ui) { f.GetNoteToolState(ui); });
    }
    ToolState GetNoteActionToolState(int n) override {
        return query(0, [n](CMainFrame& f, CCmdUI& ui) { f.GetNoteActionToolState(ui, n); });
    }
    ToolState GetPaletteToolState(std::uint32_t id, std::uint16_t group) override {
        return query(id, [group](CMainFrame& f, CCmdUI& ui) { f.GetPaletteToolState(ui, group); });
    }
    ToolState GetTool6Button12State() override { return query(0, [](CMainFrame& f, CCmdUI& ui) { f.GetTool6Button12State(ui); }); }
    ToolState GetTool6Button23State() override { return query(0, [](CMainFrame& f, CCmdUI& ui) { f.GetTool6Button23State(ui); }); }
    ToolState GetTool6Button30State() override { return query(0, [](CMainFrame& f, CCmdUI& ui) { f.GetTool6Button30State(ui); }); }
    ToolState GetTool7Button8State() override { return query(0, [](CMainFrame& f, CCmdUI& ui) { f.GetTool7Button8State(ui); }); }
    ToolState GetTimeSigToolState(std::uint16_t n) override {
        return query(0, [n](CMainFrame& f, CCmdUI& ui) { f.GetTimeSigToolState(ui, n); });
    }
    ToolState GetListSymbolToolState() override {
        return query(0, [](CMainFrame& f, CCmdUI& ui) { f.GetListSymbolToolState(ui); });
    }

    bool CanEditScore() override {
        CMainFrame* f = frame_();
        return f && f->CanEditScore();
    }
    bool PlayingOrRecording() override { return T::m_fPlaying || T::m_fRecording; }
    bool HasActiveChild() override {
        CMainFrame* f = frame_();
        return f && f->MDIGetActive();
    }
    // Any gap in the chain from frame to document counts as no pages, which disables the inline
    // tools.
    int ActivePageCount() override {
        CMainFrame* f = frame_();
        CChildFrame* child = f ? f->MDIGetActive() : nullptr;
        CDravelDoc* doc = child ? child->GetDocument() : nullptr;
        return doc ? doc->engine().GetPageNum() : 0;
    }
    bool HasScoreView() override { return engine() != nullptr; }
    int EditMode() override {
        CKvDoc* doc = engine();
        // Without a document the mode reads as 0, which differs from placement mode, so no inline
        // tool appears checked.
        return doc ? doc->m_nEditMode : 0;
    }
    void SetEditMode(int mode) override {
        if (CKvDoc* doc = engine()) doc->SetEditMode(mode);
    }
    // Only groups 6 and 7 remember their last button; other groups are ignored. The number is kept
    // in one byte, so it must not exceed 255.
    void SetLastUsedButton(std::uint16_t group, std::uint16_t button) override {
        if (group == 6) appContext().lastUsedButton6 = static_cast<std::uint8_t>(button);
        if (group == 7) appContext().lastUsedButton7 = static_cast<std::uint8_t>(button);
    }
    void RefreshControlPoints() override {
        if (CDravelView* view = scoreView()) {
            view->HideCaret();
            view->InvalidateAll();
            view->ShowCaret();
            view->repaint();
        }
    }
    void EditModeChanged() override {
        CDravelView* view = scoreView();
        if (ScoreEditController* editor = view ? view->editController() : nullptr) editor->OnEditModeChanged();
    }
    // The text is stored with the tool ids as they are now, so callers must write the ids before
    // calling this.
    void LoadToolPrompt(std::uint32_t id) override {
        AppContext& context = appContext();
        context.toolPrompt = platform::ui::loadString(id);
        context.toolPromptGroup = T::m_wEditCtrlGroupID;
        context.toolPromptButton = T::m_wEditPushButtonID;
    }
    void PrimeTemplate(DragTemplate which, const TemplatePrime& prime) override {
        if (DragTemplates* templates = appContext().services.frame.dragTemplates) templates->Prime(which, prime);
    }
    void ClearTemplateField(DragTemplate which) override {
        if (DragTemplates* templates = appContext().services.frame.dragTemplates) templates->ClearField(which);
    }
    void HideSymbolGhosts() override { CDravelView::HideSymbolGhosts(nullptr); }
    bool ChordPickerVisible() override {
        CMainFrame* f = frame_();
        return f && f->chordPicker() && f->chordPicker()->isVisible();
    }
    // The window and the frame's flag change together. Without a picker neither changes, so the
    // flag cannot claim a window that does not exist.
    void ShowChordPicker(bool show) override {
        CMainFrame* f = frame_();
        if (!f || !f->chordPicker()) return;
        f->chordPicker()->setVisible(show);
        f->m_bChordPickerShown = show ? 1 : 0;
    }
    void FocusFrame() override {
        if (CMainFrame* f = frame_()) f->setFocus();
    }

private:
    void dispatch(std::uint32_t id) {
        if (CDravelApp* app = appContext().app) app->DispatchCommand(id);
    }
    // Passes a temporary CCmdUI to a frame update handler and reads the answer back. Queries that
    // identify the tool by another argument pass id 0. Any non-zero check value counts as checked.
    ToolState query(std::uint32_t id, const std::function<void(CMainFrame&, CCmdUI&)>& ask) {
        CMainFrame* f = frame_();
        if (!f) return {};
        CCmdUI ui(id);
        ask(*f, ui);
        return {ui.enabled(), ui.checked() != 0};
    }
    CDravelView* scoreView() {
        CMainFrame* f = frame_();
        return f ? f->ActiveScoreView() : nullptr;
    }
    // The pointer leads into the document and is fetched for each call; it must not be kept, since
    // the active view can change between calls.
    CKvDoc* engine() {
        CDravelView* view = scoreView();
        CDravelDoc* doc = view ? view->GetDocument() : nullptr;
        return doc ? &doc->engine() : nullptr;
    }

    std::function<CMainFrame*()> frame_;
};

}  // namespace

std::unique_ptr<PaletteFrame> makeMainFramePalette(std::function<CMainFrame*()> frame) {
    return std::make_unique<MainFramePalette>(std::move(frame));
}

// Installs two callbacks. The frame function is captured by copy because palettes are made later,
// after this call has returned, and each bar gets an adapter of its own. The new bar belongs to
// the given parent widget.
void registerPalette(DocServices& services, std::function<CMainFrame*()> frame) {
    services.frame.makePalette = [frame](QWidget& parent) -> QWidget* {
        auto* bar = new CDlgPanelNew(makeMainFramePalette(frame), &parent);
        bar->InitPanels();
        return bar;
    };
    services.frame.refreshPaletteTools = [](QWidget& palette) {
        // The host passes a plain QWidget, so the cast finds the update interface at run time; a
        // widget without it is left alone.
        if (auto* tools = dynamic_cast<PaletteToolStates*>(&palette)) tools->UpdateToolStates();
    };
}

}  // namespace partivona
