/*
 * Lets the user put a key signature or a tempo on a range of measures and hands the choice to the
 * engine document. Both dialogs open with the selection's range and read the caret staff's measure
 * at its start. Measure numbers stay in displayed form in the edits and become engine indexes just
 * before use. OK checks the input, calls the engine and then keeps the choices in a function
 * static for the next opening. A key travels as one index, 0 for seven sharps to 14 for seven
 * flats, shared by pictures, names and engine conversion.
 */
#include "app/editing/dialogs/key_tempo_dlg.h"

#include <algorithm>
#include <memory>

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/editing/dialogs/meas_dlg_support.h"
#include "app/shell/help_opener.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/qt_device.h"
#include "platform/gdi/qt_font_engine.h"
#include "platform/ui/message_box.h"

namespace partivona {
namespace {

namespace ui = platform::ui;

// The index of C major, the pivot of the key order: the distance below it is the number of sharps,
// the distance above it the number of flats.
constexpr int kNoKeyIndex = 7;
constexpr int kKeyFontHeight = -26;  // 19.5 points at 96 dpi
constexpr unsigned char kSharpGlyph = 169;
constexpr unsigned char kFlatGlyph = 170;
constexpr std::array<POINT, 7> kSharpAt = {{{28, 22}, {36, 31}, {44, 19}, {52, 28}, {60, 37}, {68, 25}, {76, 35}}};
constexpr std::array<POINT, 7> kFlatAt = {{{28, 31}, {35, 22}, {42, 34}, {49, 25}, {56, 37}, {63, 28}, {70, 40}}};
constexpr int kTempoLow = 20, kTempoHigh = 400, kDefaultTempo = 120;
constexpr int kPercentLow = 10, kPercentHigh = 999;
constexpr int kAddLow = -400, kAddHigh = 400;
constexpr const char* kHelpTempoTopic = "meas_tempo.htm";  // help context 66

// The order must match engineKeyOf() and the string ids counted from IDS_KEY_NAME_FIRST: entry 3,
// E major, stands for 7 - 3 = 4 sharps.
const char* const kKeyNames[kKeyCount] = {"C# major", "F# major", "B major",  "E major",  "A major",
                                          "D major",  "G major",  "C major",  "F major",  "B\u266d major",
                                          "E\u266d major", "A\u266d major", "D\u266d major", "G\u266d major",
                                          "C\u266d major"};

// index is an engine measure index, not a displayed number. The result is null without a main
// system or with the caret staff out of range, so callers test it and fall back to C major or
// tempo 120.
CKvMeas* caretStaffMeas(CKvDoc& doc, int index) {
    CKvSystem* system = doc.mainSystem();
    if (!system) return nullptr;
    const int staff = doc.GetCurrentStaffNum();
    if (staff < 0 || staff >= system->GetStaffNum()) return nullptr;
    return system->GetStaff(static_cast<short>(staff))->GetMeas(index);
}

QIcon keyIcon(int index) {
    auto bitmap = std::make_shared<platform::gdi::GdiBitmap>(kKeyPictureWidth, kKeyPictureHeight, false);
    bitmap->fill(RGB(255, 255, 255));
    platform::gdi::QtFontEngine fonts;
    registerMusicFont(fonts);
    {
        // The inner block ends the DC's life before the bitmap's pixels are read below.
        auto dc = platform::gdi::makeImageDC(fonts, bitmap);
        drawKeyPicture(*dc, index);
    }
    // copy() gives the icon pixels of its own, since the bitmap is released when this function
    // returns.
    return QIcon(QPixmap::fromImage(platform::gdi::imageOf(*bitmap).copy()));
}

// A value of the mode's edit, or the box of its range with the focus on the edit.
std::optional<int> checkedValue(QLineEdit& edit, int low, int high, std::uint32_t textId) {
    // toInt() also fails on an empty or non-numeric text, so those get the same range message as a
    // number outside low..high.
    bool ok = false;
    const int value = edit.text().trimmed().toInt(&ok);
    if (ok && value >= low && value <= high) return value;
    showBox(textId, CDlgTempoSet::IDS_CAPTION, ui::MB_OK | ui::MB_ICONEXCLAMATION);
    edit.setFocus();
    edit.selectAll();
    return std::nullopt;
}

}  // namespace

// The kind is 1 for sharps, 2 for flats and 0 for neither. Index 0 gives {1, 7}, index 6 gives {1,
// 1}, index 7 gives {0, 0} and index 14 gives {2, 7}.
EngineKey engineKeyOf(int index) {
    if (index <= 6) return {1, 7 - index};
    if (index == kNoKeyIndex) return {0, 0};
    return {2, index - 7};
}

// The inverse of engineKeyOf(): {2, 3} gives 7 + 3 = 10, E flat major, and {1, 2} gives 7 - 2 = 5,
// D major. The count is clamped to 0..7, so a bad one in a measure still yields an index within
// the list.
int keyIndexOf(int kind, int count) {
    const int c = std::clamp(count, 0, 7);
    return kind > 1 ? kNoKeyIndex + c : kNoKeyIndex - c;
}

void drawKeyPicture(CDC& dc, int index) {
    dc.FillSolidRect(0, 0, kKeyPictureWidth, kKeyPictureHeight, RGB(255, 255, 255));
    // The staff the accidentals sit on.
    CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
    const HPEN oldPen = dc.SelectObject(&pen);
    for (int line = 0; line < 5; ++line) {
        dc.MoveTo(4, 22 + 9 * line);
        dc.LineTo(kKeyPictureWidth - 4, 22 + 9 * line);
    }
    // The pen is a local object, so the old one goes back into the DC before it is destroyed; the
    // font below is handled the same way.
    dc.SelectObject(oldPen);
    const LOGFONTA lf = platform::gdi::MusicLogFont(kKeyFontHeight);
    CFont font;
    font.CreateFontIndirect(&lf);
    const HFONT oldFont = dc.SelectObject(&font);
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    if (index < kNoKeyIndex) {
        // Index 4 draws 7 - 4 = 3 sharps, the first three points of the table. C major takes the
        // other branch, whose loop then runs zero times and leaves the staff bare.
        for (int k = 1; k <= kNoKeyIndex - index; ++k) {
            const POINT at = kSharpAt[static_cast<std::size_t>(k - 1)];
            dc.TextOutW(at.x, at.y - 30, musicText(std::string(1, static_cast<char>(kSharpGlyph))));
        }
    } else {
        for (int k = 1; k <= index - kNoKeyIndex; ++k) {
            const POINT at = kFlatAt[static_cast<std::size_t>(k - 1)];
            dc.TextOutW(at.x, at.y - 26, musicText(std::string(1, static_cast<char>(kFlatGlyph))));
        }
    }
    dc.SetBkMode(oldMode);
    dc.SelectObject(oldFont);
}

// CDlgKeySign ----------------------------------------------------------------------------------------------

CDlgKeySign::Remembered& CDlgKeySign::remembered() {
    // One set of values for the whole run of the program, shared by every instance of the dialog
    // and lost when the program ends.
    static Remembered values;
    return values;
}

CDlgKeySign::CDlgKeySign(CKvDoc& doc, QWidget* parent) : QDialog(parent), doc_(doc) {
    setObjectName(QString::number(IDD));
    const bool ossia = doc_.IsOssiaSelected() != 0;
    setWindowTitle(ossia ? textOr(IDS_TITLE_OSSIA, "Key Signature in Ossia") : QString("Key Signature"));
    // At least 1, so that the range 1..maximum_ used for the measure edits is never empty.
    maximum_ = std::max(displayedMaximum(doc_), 1);
    const DisplayedRange range = selectionDisplayedRange(doc_);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    layout->addLayout(top);
    auto* left = new QVBoxLayout;
    top->addLayout(left);
    keys_ = new QListWidget;
    setControlId(*keys_, IDC_KEYS);
    keys_->setIconSize(QSize(kKeyPictureWidth, kKeyPictureHeight));
    keys_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    keys_->setSpacing(0);
    for (int i = 0; i < kKeyCount; ++i) {
        auto* item = new QListWidgetItem(keyIcon(i), QString(), keys_);
        item->setSizeHint(QSize(kKeyPictureWidth, kKeyPictureHeight));
    }
    keys_->setFixedSize(kKeyPictureWidth + keys_->verticalScrollBar()->sizeHint().width() + 4, kKeyPictureHeight + 4);
    left->addWidget(keys_);
    name_ = new QLabel;
    setControlId(*name_, IDC_KEY_NAME);
    left->addWidget(name_);

    auto* right = new QVBoxLayout;
    top->addLayout(right);
    auto* grid = new QGridLayout;
    right->addLayout(grid);
    // The selection's ends are cut to maximum_ so that the edits open with numbers accept() would
    // take.
    const MeasureRangeEdits rangeEdits =
        addMeasureRangeRows(*grid, 0, {IDC_FIRST, IDC_FIRST_SPIN, IDC_LAST, IDC_LAST_SPIN, IDC_GO_LAST}, maximum_,
                            std::min(range.first, maximum_), std::min(range.last, maximum_), [this] { return maximum_; });
    first_ = rangeEdits.first;
    last_ = rangeEdits.last;
    auto* scopeBox = new QGroupBox("Staves");
    auto* scopeLayout = new QVBoxLayout(scopeBox);
    scope_ = new QButtonGroup(this);
    scopeLayout->addWidget(radio("Caret staff", IDC_SCOPE_CARET, *scope_, 0));
    scopeLayout->addWidget(radio("Selected staves", IDC_SCOPE_SELECTED, *scope_, 1));
    scopeLayout->addWidget(radio("All staves", IDC_SCOPE_ALL, *scope_, 2));
    right->addWidget(scopeBox);
    const struct {
        int id;
        const char* text;
    } checks[] = {{IDC_CHECK_42019, "Transpose the notes"}, {IDC_CHECK_42027, "Show the key"}, {IDC_CHECK_3324, "Transpose chord names"}};
    for (const auto& c : checks) {
        auto* box = new QCheckBox(c.text);
        setControlId(*box, c.id);
        right->addWidget(box);
        // Up and Down are made inside the loop so that they land directly under the box that
        // enables them. The loop has to reach this id, because radio42144_ is used further down
        // without a test.
        if (c.id == IDC_CHECK_42019) {
            radio42144_ = new QButtonGroup(this);
            auto* row = new QHBoxLayout;
            row->addWidget(radio("Up", IDC_RADIO_42144, *radio42144_, 0));
            row->addWidget(radio("Down", IDC_RADIO_42144 + 1, *radio42144_, 1));
            right->addLayout(row);
        }
    }
    right->addStretch();

    const Remembered& kept = remembered();
    const int firstIndex = indexFromDisplayed(doc_, range.first);
    CKvMeas* meas = caretStaffMeas(doc_, firstIndex);
    // The key in force at the first measure of the range is the one the list opens on; with no
    // such measure it is C major.
    const int key = meas ? keyIndexOf(meas->m_byKeyType, meas->m_byKeyCount) : kNoKeyIndex;
    // Bit 0x02 of the display flags means a hidden key, hence the negation; without a measure the
    // box opens ticked.
    box(IDC_CHECK_42027)->setChecked(!(meas && (meas->m_byDisplayFlags & 0x02)));
    doc_.ResetBackup();
    const bool selected = doc_.GetSelStavesCount(-1) > 0;
    scope_->button(1)->setEnabled(selected && !ossia);
    // Selected staves take precedence over the remembered scope. With none selected, a remembered
    // 1 becomes 0 because that button is disabled, while 0 and 2 are kept.
    int scope = selected ? 1 : (kept.scope == 1 ? 0 : kept.scope);
    scope_->button(std::clamp(scope, 0, 2))->setChecked(true);
    // Greying the buttons does not clear the checked one, so scope() still returns it for an
    // ossia.
    if (ossia)
        for (QAbstractButton* b : scope_->buttons()) b->setEnabled(false);
    box(IDC_CHECK_42019)->setChecked(kept.check42019);
    radio42144_->button(kept.radio42144 == 1 ? 1 : 0)->setChecked(true);
    updateDependents();

    // The scroll position is the chosen key, so the name follows the scroll bar and not the list's
    // current row.
    connect(keys_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int) {
        const int index = keyIndex();
        name_->setText(textOr(IDS_KEY_NAME_FIRST + static_cast<std::uint32_t>(index), kKeyNames[index]));
    });
    connect(box(IDC_CHECK_42019), &QCheckBox::toggled, this, [this] {
        updateDependents();
        store();
    });
    connect(radio42144_, &QButtonGroup::idClicked, this, [this] { store(); });
    connect(scope_, &QButtonGroup::idClicked, this, [this] { store(); });
    show();  // the list scrolls only once laid out
    setKeyIndex(key);
    hide();
    addDialogButtons(*this, *layout);
}

QCheckBox* CDlgKeySign::box(int id) const { return controlById<QCheckBox>(*this, id); }

// Reads the scroll position, as the list is one picture high and scrolls by whole items. Selecting
// a row by itself does not change the key.
int CDlgKeySign::keyIndex() const { return std::clamp(keys_->verticalScrollBar()->value(), 0, kKeyCount - 1); }

void CDlgKeySign::setKeyIndex(int index) {
    const int i = std::clamp(index, 0, kKeyCount - 1);
    keys_->setCurrentRow(i);
    // A scroll bar limits a value to its present range, so this works only after the list has been
    // laid out; the constructor shows the dialog briefly for that reason.
    keys_->verticalScrollBar()->setValue(i);
    // Set here as well because valueChanged is not sent when the scroll bar already stands at i,
    // as it does for index 0 at the start.
    name_->setText(textOr(IDS_KEY_NAME_FIRST + static_cast<std::uint32_t>(i), kKeyNames[i]));
}

// checkedId() is -1 when no button is checked, which counts as the caret staff.
int CDlgKeySign::scope() const { return std::max(scope_->checkedId(), 0); }

// The option bits for the engine's key calls. Transposing up on the caret staff with the key shown
// gives 0x01 + 0x10 + 0x20 = 0x31. The up bit follows its radio button even when transposing is
// off, and the chord name choice is not among the bits but goes to the engine separately.
unsigned long CDlgKeySign::flags() const {
    unsigned long f = 0;
    if (box(IDC_CHECK_42019)->isChecked()) f |= 0x01;
    if (scope() == 1) f |= 0x08;
    if (box(IDC_CHECK_42027)->isChecked()) f |= 0x10;
    if (radio42144_->checkedId() == 0) f |= 0x20;
    return f;
}

void CDlgKeySign::updateDependents() {
    const bool on = box(IDC_CHECK_42019)->isChecked();
    for (QAbstractButton* b : radio42144_->buttons()) b->setEnabled(on);
    box(IDC_CHECK_3324)->setEnabled(on);
}

// Runs on each click as well as on OK, so a changed scope or direction is remembered even if the
// dialog is then cancelled. The key itself and the other two check boxes are not kept.
void CDlgKeySign::store() {
    remembered() = {box(IDC_CHECK_42019)->isChecked(), radio42144_->checkedId() == 1 ? 1 : 0, scope()};
}

void CDlgKeySign::accept() {
    // Both measure numbers are checked before the document is touched; a failed check leaves the
    // dialog open and the score unchanged.
    DataCheck check;
    const std::optional<int> first = check.integer(*first_.edit, 1, maximum_);
    const std::optional<int> last = check.integer(*last_.edit, 1, maximum_);
    if (!check.ok()) return;
    // The backup calls come before the first key change and run once for all target staves, not
    // once per staff.
    doc_.ResetBackup();
    doc_.ObjectBackup(1);
    // Ends typed in reverse order are ordered: the engine takes a range from its lower end.
    int a = indexFromDisplayed(doc_, *first);
    int b = indexFromDisplayed(doc_, *last);
    if (a > b) std::swap(a, b);
    const EngineKey key = engineKeyOf(keyIndex());
    const unsigned long f = flags();
    unsigned char chordNames = box(IDC_CHECK_3324)->isChecked() ? 1 : 0;
    // The staves are gathered before any is changed, so the loop below does not depend on the
    // selection surviving the engine calls.
    std::vector<int> targets;
    if (scope() == 0) {
        targets.push_back(doc_.GetCurrentStaffNum());
    } else if (scope() == 1) {
        // Entries for which the engine returns a negative staff number are skipped.
        const int n = doc_.GetSelStavesCount(-1);
        for (int i = 0; i < n; ++i)
            if (const int s = doc_.GetSelStaffNum(i); s >= 0) targets.push_back(s);
    } else {
        for (int s = 0; s < doc_.GetStavesCount(0); ++s) targets.push_back(s);
    }
    for (const int s : targets) {
        // The two calls order their arguments differently: this one takes the staff first, the
        // next one takes it after the measure range.
        doc_.ResetKeySign(s, a, b, f);
        doc_.ChangeKeySignature(a, b, s, static_cast<unsigned char>(key.kind), key.count, f, -1, &chordNames);
    }
    store();
    QDialog::accept();
}

// CDlgTempoSet ---------------------------------------------------------------------------------------------

CDlgTempoSet::Remembered& CDlgTempoSet::remembered() {
    static Remembered values;
    return values;
}

CDlgTempoSet::CDlgTempoSet(CKvDoc& doc, HelpOpener* help, QWidget* parent) : QDialog(parent), doc_(doc), help_(help) {
    setObjectName(QString::number(IDD));
    setWindowTitle("Tempo");
    const Remembered kept = remembered();
    maximum_ = std::max(displayedMaximum(doc_), 1);
    const DisplayedRange range = selectionDisplayedRange(doc_);
    // Only the fixed tempo comes from the score; the other value fields open with what was
    // remembered.
    CKvMeas* meas = caretStaffMeas(doc_, indexFromDisplayed(doc_, range.first));
    // A measure without a tempo, or with one outside the fixed range, opens at 120.
    int fixed = meas ? meas->m_nTempo : kDefaultTempo;
    if (fixed < kTempoLow || fixed > kTempoHigh) fixed = kDefaultTempo;

    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    mode_ = new QButtonGroup(this);
    // The slots are fixed: 0 the single tempo, 1 and 2 the ends of the ramp, 3 the percentage, 4
    // the amount to add. setMode() and accept() address them by these numbers.
    values_[0] = makeSpinEdit(IDC_FIXED_VALUE, IDC_FIXED_SPIN, kTempoLow, kTempoHigh, fixed, 4);
    values_[1] = makeSpinEdit(IDC_RAMP_START, IDC_RAMP_START_SPIN, kTempoLow, kTempoHigh, kept.rampStart, 3);
    values_[2] = makeSpinEdit(IDC_RAMP_END, IDC_RAMP_END_SPIN, kTempoLow, kTempoHigh, kept.rampEnd, 3);
    values_[3] = makeSpinEdit(IDC_PERCENT_VALUE, IDC_PERCENT_SPIN, kPercentLow, kPercentHigh, kept.percent, 4);
    values_[4] = makeSpinEdit(IDC_ADD_VALUE, IDC_ADD_SPIN, kAddLow, kAddHigh, kept.add, 4);
    // Each radio button's id in the group is its mode value, so checkedId() can be used as the
    // mode without a lookup.
    grid->addWidget(radio("Tempo", IDC_FIXED, *mode_, Fixed), 0, 0);
    grid->addLayout(spinEditRow(values_[0]), 0, 1);
    grid->addWidget(radio("From", IDC_RAMP, *mode_, Ramp), 1, 0);
    grid->addLayout(spinEditRow(values_[1]), 1, 1);
    grid->addWidget(new QLabel("to"), 1, 2);
    grid->addLayout(spinEditRow(values_[2]), 1, 3);
    grid->addWidget(radio("Percent", IDC_PERCENT, *mode_, Percent), 2, 0);
    grid->addLayout(spinEditRow(values_[3]), 2, 1);
    grid->addWidget(radio("Add", IDC_ADD, *mode_, Add), 3, 0);
    grid->addLayout(spinEditRow(values_[4]), 3, 1);
    const MeasureRangeEdits rangeEdits =
        addMeasureRangeRows(*grid, 4, {IDC_FIRST, IDC_FIRST_SPIN, IDC_LAST, IDC_LAST_SPIN, IDC_GO_LAST}, maximum_,
                            range.first, range.last, [this] { return maximum_; });
    first_ = rangeEdits.first;
    last_ = rangeEdits.last;
    // Needs all radio buttons and value edits to exist. The clamp matters because the group
    // returns null for an unknown id and setMode() uses the button untested.
    setMode(std::clamp(kept.mode, 0, 3));
    // idClicked comes from user clicks only, so the setChecked() inside setMode() does not call
    // back into it.
    connect(mode_, &QButtonGroup::idClicked, this, [this](int id) { setMode(id); });
    addDialogButtons(*this, *layout, [this] {
        if (help_) help_->open(kHelpTempoTopic, this);
    });
}

int CDlgTempoSet::mode() const { return std::max(mode_->checkedId(), 0); }

QLineEdit* CDlgTempoSet::valueEdit(int id) const { return controlById<QLineEdit>(*this, id); }

// Enables just the fields the mode owns and puts the focus on its first one: Ramp enables slots 1
// and 2 and selects the text of slot 1.
void CDlgTempoSet::setMode(int mode) {
    mode_->button(mode)->setChecked(true);
    const std::array<int, 5> owner = {Fixed, Ramp, Ramp, Percent, Add};
    for (std::size_t i = 0; i < values_.size(); ++i) {
        values_[i].edit->setEnabled(owner[i] == mode);
        values_[i].spin->setEnabled(owner[i] == mode);
    }
    QLineEdit* edit = values_[mode == Fixed ? 0 : mode == Ramp ? 1 : mode == Percent ? 3 : 4].edit;
    edit->setFocus();
    edit->selectAll();
}

// Reads only the chosen mode's values, then the measure range, and stops at the first bad entry
// with the focus on it. Nothing reaches the engine or the remembered values until all have passed.
void CDlgTempoSet::accept() {
    const int m = mode();
    std::optional<int> a;
    // Starts at 0, not empty, so that modes with a single value pass the common test below; a
    // starts empty and must be filled by one of the branches.
    std::optional<int> b = 0;
    if (m == Fixed) a = checkedValue(*values_[0].edit, kTempoLow, kTempoHigh, IDS_TEMPO_RANGE);
    if (m == Ramp) {
        a = checkedValue(*values_[1].edit, kTempoLow, kTempoHigh, IDS_TEMPO_RANGE);
        // The second end is checked only if the first passed, so the user gets one message at a
        // time.
        if (a) b = checkedValue(*values_[2].edit, kTempoLow, kTempoHigh, IDS_TEMPO_RANGE);
    }
    if (m == Percent) a = checkedValue(*values_[3].edit, kPercentLow, kPercentHigh, IDS_PERCENT_RANGE);
    if (m == Add) a = checkedValue(*values_[4].edit, kAddLow, kAddHigh, IDS_ADD_RANGE);
    if (!a || !b) return;
    std::optional<int> ends[2];
    for (int i = 0; i < 2; ++i) {
        QLineEdit& edit = *(i == 0 ? first_ : last_).edit;
        bool ok = false;
        const int value = edit.text().trimmed().toInt(&ok);
        if (!ok || value < 1 || value > maximum_) {
            const std::string format = textOr(IDS_MEASURE_RANGE, "Enter a measure number from %d to %d.").toStdString();
            // The table's text takes the minimum and the maximum for its two "%d".
            std::string text = format;
            // Each pass replaces the first "%d" still left: with 120 measures the default text
            // becomes "from 1 to %d" and then "from 1 to 120". A text with too few places gets the
            // number appended instead.
            for (const int value : {1, maximum_}) {
                const std::size_t at = text.find("%d");
                if (at == std::string::npos) text += " " + std::to_string(value);
                else text.replace(at, 2, std::to_string(value));
            }
            ui::Message message;
            message.stringId = IDS_MEASURE_RANGE;
            message.text = text;
            message.caption = ui::loadString(IDS_CAPTION);
            message.style = ui::MB_OK | ui::MB_ICONEXCLAMATION;
            // An installed presenter gets the whole message with its string id; otherwise a plain
            // message box shows the finished text.
            if (ui::uiContext().presenter)
                ui::uiContext().presenter->present(message);
            else
                ui::showMessageText(text, message.style, message.caption);
            edit.setFocus();
            edit.selectAll();
            return;
        }
        ends[i] = value;
    }
    const int first = indexFromDisplayed(doc_, *ends[0]);
    const int last = indexFromDisplayed(doc_, *ends[1]);
    // The second value counts for a ramp only and is 0 in the other modes. The mode number goes to
    // the engine as it is, so the radio ids must agree with what SetTempo expects.
    doc_.SetTempo(first, last, *a, m == Ramp ? *b : 0, m);
    // Unlike the key dialog, this one remembers its choices only here, after a successful OK.
    Remembered& kept = remembered();
    kept.mode = m;
    if (m == Fixed) kept.fixed = *a;
    if (m == Ramp) {
        kept.rampStart = *a;
        kept.rampEnd = *b;
    } else {
        kept.rampStart = *a;
    }
    if (m == Percent) kept.percent = *a;
    if (m == Add) kept.add = *a;
    QDialog::accept();
}

}  // namespace partivona
