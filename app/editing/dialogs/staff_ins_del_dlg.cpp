/*
 * Runs the dialogs that insert staves, delete staves and ask for a tablature staff's line count
 * and spacing. The insert and delete dialogs settle once, when constructed, whether they work on
 * the selected ossia block or on the main system, and take the staff count and its limit at that
 * moment. User input stays in the widgets and a few members until OK, which validates it, shows
 * any refusal, and then opens an undo step and changes the document. The last choices live in
 * function-level statics that a successful OK updates and the next dialog starts from.
 */
#include "app/editing/dialogs/staff_ins_del_dlg.h"

#include <algorithm>
#include <vector>

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/editing/dialogs/meas_dlg_support.h"
#include "app/editing/dialogs/page_layout_dlgs.h"
#include "app/shell/help_opener.h"
#include "engine/editing/drum_table.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "platform/core/codepage.h"
#include "platform/ui/message_box.h"

namespace partivona {
namespace {

namespace ui = platform::ui;

constexpr int kStaffCountDigits = 3;
constexpr int kTabView = 0x60;  // options 1 and 2 changed to 0
constexpr int kNormalSize = 100;


// The caret staff's row in the selected ossia block (0 when it is not there).
int caretRowInOssia(CKvDoc& doc) {
    CKvBlock* block = selectedOssia(doc);
    const int row = block && doc.m_pCurStaff ? block->GetStaffIndex(doc.m_pCurStaff) : -1;
    return std::max(row, 0);
}

int ossiaStaffCount(CKvDoc& doc) {
    CKvBlock* block = selectedOssia(doc);
    return block ? block->GetStaffNum() : 0;
}

// Without file info the page counts as one system, so the row check on insertion compares the bare
// staff count with the limit.
int systemsPerPage(const CKvDoc& doc) { return doc.m_pFileInfo ? doc.m_pFileInfo->blocksPerPage_ : 1; }

QString ossiaText() { return textOr(IDS_OSSIA, "Ossia"); }

}  // namespace

// The number shown is one-based: staff 0 named Flute reads "Flute (1)" with the fallback text. The
// closing bracket is added here, so the string resource has to supply the opening one.
QString staffItemText(CKvDoc& doc, int staff) {
    const std::string text = platform::codePageToUtf8(doc.GetStaffName(staff, 0)) +
                             textOr(IDS_STAFF_NUMBER, " (").toStdString() + std::to_string(staff + 1) + ")";
    return QString::fromStdString(text);
}

// CDlgTabSet -----------------------------------------------------------------------------------------------

CDlgTabSet::CDlgTabSet(int lines, int spacing, QWidget* parent) : QDialog(parent), lines_(lines), spacing_(spacing) {
    setObjectName(QString::number(IDD));
    setWindowTitle("Tablature");
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    linesEdit_ = new QLineEdit(QString::number(lines));
    setControlId(*linesEdit_, IDC_LINES);
    spacingEdit_ = new QLineEdit(QString::number(spacing));
    setControlId(*spacingEdit_, IDC_SPACING);
    grid->addWidget(new QLabel("Lines"), 0, 0);
    grid->addWidget(linesEdit_, 0, 1);
    grid->addWidget(new QLabel("Line spacing (%)"), 1, 0);
    grid->addWidget(spacingEdit_, 1, 1);
    addDialogButtons(*this, *layout);
}

// The results are written only after both fields pass, so a refused OK or a Cancel leaves the
// constructor's values in place. The test of ok() must also precede the dereferencing, as a failed
// field has no value.
void CDlgTabSet::accept() {
    DataCheck check;
    const std::optional<int> spacing = check.integer(*spacingEdit_, kMinSpacing, kMaxSpacing);
    const std::optional<int> lines = check.integer(*linesEdit_, kMinLines, kMaxLines);
    if (!check.ok()) return;
    lines_ = *lines;
    spacing_ = *spacing;
    QDialog::accept();
}

// CDlgStaffIns ---------------------------------------------------------------------------------------------

CDlgStaffIns::Remembered& CDlgStaffIns::remembered() {
    // One object shared by every insert dialog of the run. The constructor reads it and accept()
    // writes it just before closing, so a cancelled or refused dialog leaves it alone.
    static Remembered values;
    return values;
}

CDlgStaffIns::CDlgStaffIns(CKvDoc& doc, HelpOpener* help, DrumTableChooser drums, QWidget* parent)
    : QDialog(parent), doc_(doc), help_(help), drums_(std::move(drums)), ossia_(doc.IsOssiaSelected() != 0) {
    setObjectName(QString::number(IDD));
    setWindowTitle("Insert Staves");
    const Remembered& kept = remembered();
    staves_ = ossia_ ? ossiaStaffCount(doc_) : doc_.GetStavesCount(0);
    // Room left under the limit: 120 staves leave 7, and 127 leave 0, which makes canInsert()
    // false. For an ossia block only its own staves are counted.
    maximum_ = std::max(kMaxScoreStaves - staves_, 0);

    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    position_ = new QComboBox;
    setControlId(*position_, IDC_POSITION);
    for (int s = 0; s < staves_; ++s) position_->addItem(ossia_ ? ossiaText() : staffItemText(doc_, s));
    const int caret = ossia_ ? caretRowInOssia(doc_) : std::max(doc_.GetCurrentStaffNum(), 0);
    position_->setCurrentIndex(std::min(caret, staves_ - 1));
    grid->addWidget(new QLabel("Staff"), 0, 0);
    grid->addWidget(position_, 0, 1, 1, 2);
    side_ = new QButtonGroup(this);
    auto* sideRow = new QHBoxLayout;
    for (int i = 0; i < 2; ++i) {
        auto* button = new QRadioButton(i == 0 ? "Before" : "After");
        setControlId(*button, IDC_BEFORE + i);
        side_->addButton(button, i);
        sideRow->addWidget(button);
    }
    side_->button(kept.side == 0 ? 0 : 1)->setChecked(true);
    grid->addLayout(sideRow, 1, 1, 1, 2);
    kind_ = new QComboBox;
    setControlId(*kind_, IDC_KIND);
    for (const StaffKind& k : kStaffKinds) kind_->addItem(textOr(k.stringId, k.text));
    kind_->setCurrentIndex(std::clamp(kept.kind, 0, kind_->count() - 1));
    grid->addWidget(new QLabel("Kind"), 2, 0);
    grid->addWidget(kind_, 2, 1);
    settings_ = new QPushButton("Settings...");
    setControlId(*settings_, IDC_SETTINGS);
    grid->addWidget(settings_, 2, 2);
    // The upper bound is raised to 1 because std::clamp needs a low bound no greater than the high
    // one, and maximum_ can be 0. It counts single staves; accept() applies the tighter bound for
    // pairs.
    count_ = makeSpinEdit(IDC_COUNT, IDC_COUNT_SPIN, 1, std::max(maximum_, 1), std::clamp(kept.count, 1, std::max(maximum_, 1)),
                          kStaffCountDigits);
    grid->addWidget(new QLabel("Count"), 3, 0);
    grid->addLayout(spinEditRow(count_), 3, 1);
    connect(kind_, &QComboBox::currentIndexChanged, this, [this] { kindChanged(); });
    connect(settings_, &QPushButton::clicked, this, [this] { openSettings(); });
    // The remembered kind was selected before the signal was connected, so the button's state has
    // to be set once by hand.
    kindChanged();
    addDialogButtons(*this, *layout, [this] {
        if (help_) help_->open(kHelpStaffInsTopic, this);
    });
}

// Tablature can be set up at any time, the two drum kinds only when a chooser was supplied.
// openSettings() tests the same conditions, so a change here belongs there too.
void CDlgStaffIns::kindChanged() {
    const int k = kind_->currentIndex();
    const bool drum = k == kKindDrum || k == kKindDrum3;
    settings_->setEnabled(k == kKindTablature || (drum && drums_ != nullptr));
}

void CDlgStaffIns::openSettings() {
    const int k = kind_->currentIndex();
    if (k == kKindTablature) {
        CDlgTabSet tab(6, 100, this);
        if (tab.exec() == QDialog::Accepted) setTablature(tab.lines(), tab.spacing());
        return;
    }
    if ((k == kKindDrum || k == kKindDrum3) && drums_) {
        if (const std::optional<int> chosen = drums_(doc_, drumTable_, k == kKindDrum3, this)) drumTable_ = *chosen;
    }
}

// At the staff limit the dialog never opens. The caller still receives Accepted, but accept() has
// not run, so the document is unchanged and no undo step was opened.
int CDlgStaffIns::exec() {
    if (!canInsert()) {
        showBox(IDS_STAFF_LIMIT, 0, ui::MB_OK | ui::MB_ICONEXCLAMATION);
        setResult(Accepted);
        return Accepted;
    }
    return QDialog::exec();
}

void CDlgStaffIns::accept() {
    if (!canInsert()) return;
    const int k = kind_->currentIndex();
    const bool pairs = k == kKindPairs;
    // A pair makes two staves per count.
    const int maximum = pairs ? maximum_ / 2 : maximum_;
    // With room for 7 staves, pairs allow 7 / 2 = 3. With room for one staff the pair maximum is
    // 0: the field is still checked against a valid range of 1 to 1, and the test for maximum < 1
    // then stops the insertion.
    DataCheck check;
    const std::optional<int> count = check.integer(*count_.edit, 1, std::max(maximum, 1));
    if (!check.ok() || maximum < 1) return;
    const int position = std::max(position_->currentIndex(), 0);
    const int side = side_->checkedId() == 0 ? 0 : 1;
    if (!ossia_) {
        // The page limit counts staff rows over all systems of a page: 10 staves plus 3 pairs with
        // 4 systems give (10 + 6) * 4 = 64 rows. Ossia blocks skip this test.
        const int rows = (staves_ + (pairs ? 2 * *count : *count)) * systemsPerPage(doc_);
        if (rows > kMaxStaffRowsPerPage) {
            showBox(IDS_TOO_MANY_ROWS, 0, ui::MB_OK | ui::MB_ICONEXCLAMATION);
            return;
        }
    }
    const int code = kStaffKinds[k].code;
    // The input has passed all its checks by now, so a refused OK opens no undo step. The backup
    // must come before the first change, or undo would have no earlier state to return to.
    doc_.ResetBackup();
    doc_.ObjectBackup(1);
    if (k == kKindDrum || k == kKindDrum3) SetDrumIndex(static_cast<WORD>(drumTable_));
    const auto insert = [&](int lines, int size) {
        return ossia_ ? doc_.InsertOssiaStaves(position, *count, -1, static_cast<std::uint32_t>(side), code, lines, size)
                      : doc_.InsertStaves(position, *count, -1, static_cast<std::uint32_t>(side), code, lines, size);
    };
    if (k != kKindTablature) {
        insert(5, kNormalSize);
    } else if (insert(tabLines_, tabSpacing_)) {
        // New rows start at the chosen staff when inserted before it, one later when inserted
        // after it: position 2, after, count 3 covers rows 3, 4 and 5. They are touched only if
        // the insertion reported success.
        const int first = side ? position + 1 : position;
        for (int s = first; s < first + *count; ++s) {
            if (ossia_) {
                doc_.SetOssiaStaffViewAttr(static_cast<short>(s), kTabView, 0, static_cast<std::uint16_t>(tabSpacing_));
                CKvBlock* block = selectedOssia(doc_);
                if (CKvStaff* staff = block && s < block->GetStaffNum() ? block->GetStaff(static_cast<short>(s)) : nullptr)
                    staff->m_wValue = static_cast<std::uint16_t>(tabSpacing_);
            } else {
                doc_.SetStaffViewAttr(static_cast<short>(s), kTabView, 0, kNormalSize);
                if (CKvStaff* staff = doc_.GetStaff(static_cast<short>(s), 0))
                    staff->m_wValue = static_cast<std::uint16_t>(tabSpacing_);
            }
        }
    }
    // The values follow the field order of Remembered. The count is kept as entered; a later
    // dialog with less room clamps it.
    remembered() = {*count, side, k};
    QDialog::accept();
}

// CDlgStaffDel ---------------------------------------------------------------------------------------------

int& CDlgStaffDel::rememberedMode() {
    static int mode = Checked;
    return mode;
}

CDlgStaffDel::CDlgStaffDel(CKvDoc& doc, HelpOpener* help, QWidget* parent)
    : QDialog(parent), doc_(doc), help_(help), ossia_(doc.IsOssiaSelected() != 0) {
    setObjectName(QString::number(IDD));
    setWindowTitle("Delete Staves");
    staves_ = new QListWidget;
    setControlId(*staves_, IDC_STAVES);
    staves_->setMinimumWidth(180);
    int first = 1;
    int last = 1;
    if (ossia_) {
        maximum_ = std::max(ossiaStaffCount(doc_), 1);
        const int caret = caretRowInOssia(doc_);
        for (int s = 0; s < ossiaStaffCount(doc_); ++s) {
            auto* item = new QListWidgetItem(ossiaText(), staves_);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(s == caret ? Qt::Checked : Qt::Unchecked);
        }
        first = last = caret + 1;
    } else {
        maximum_ = std::max(doc_.GetStavesCount(0), 1);
        fillStaffCheckList(*staves_, doc_);
        // The range fields start at the span of the rows already checked. For flags 0, 1, 1, 0 the
        // forward search stops at index 1, so first is 2, and the reverse search at index 2, so
        // last is 3. With nothing checked both stay 1.
        const std::vector<unsigned char> flags = checkedStaves(*staves_);
        const auto a = std::find(flags.begin(), flags.end(), 1);
        const auto b = std::find(flags.rbegin(), flags.rend(), 1);
        if (a != flags.end()) {
            first = static_cast<int>(a - flags.begin()) + 1;
            last = static_cast<int>(flags.rend() - b);
        }
    }

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    layout->addLayout(top);
    auto* grid = new QGridLayout;
    top->addLayout(grid);
    modes_ = new QButtonGroup(this);
    const int ids[2] = {IDC_CHECKED, IDC_RANGE};
    const char* texts[2] = {"Checked staves", "Staves"};
    for (int i = 0; i < 2; ++i) {
        auto* button = new QRadioButton(texts[i]);
        setControlId(*button, ids[i]);
        modes_->addButton(button, i);
        grid->addWidget(button, i == 0 ? 0 : 1, 0, 1, 2);
    }
    first_ = makeSpinEdit(IDC_FIRST, IDC_FIRST_SPIN, 1, maximum_, std::min(first, maximum_), kStaffCountDigits);
    last_ = makeSpinEdit(IDC_LAST, IDC_LAST_SPIN, 1, maximum_, std::min(last, maximum_), kStaffCountDigits);
    grid->addWidget(new QLabel("From staff"), 2, 0);
    grid->addLayout(spinEditRow(first_), 2, 1);
    grid->addWidget(new QLabel("To staff"), 3, 0);
    auto* lastRow = spinEditRow(last_);
    goLast_ = makeGoLastButton(IDC_GO_LAST, *last_.edit, [this] { return maximum_; });
    lastRow->addWidget(goLast_);
    grid->addLayout(lastRow, 3, 1);
    grid->setRowStretch(4, 1);
    top->addWidget(staves_);
    connect(modes_, &QButtonGroup::idClicked, this, [this](int id) { setMode(id == 1 ? Range : Checked); });
    // This has to follow the creation of the buttons, the list and the range controls, since
    // setMode() touches them all.
    setMode(rememberedMode() == Range ? Range : Checked);
    addDialogButtons(*this, *layout, [this] {
        if (help_) help_->open(kHelpStaffDelTopic, this);
    });
}

// Keeps mode_, the radio buttons and the enabled controls in step. Calling it from the click
// handler does not recurse, because setChecked() does not emit idClicked.
void CDlgStaffDel::setMode(Mode mode) {
    mode_ = mode;
    modes_->button(mode == Range ? 1 : 0)->setChecked(true);
    const bool range = mode == Range;
    staves_->setEnabled(!range);
    for (QWidget* w : {static_cast<QWidget*>(first_.edit), static_cast<QWidget*>(first_.spin),
                       static_cast<QWidget*>(last_.edit), static_cast<QWidget*>(last_.spin),
                       static_cast<QWidget*>(goLast_)})
        w->setEnabled(range);
}

void CDlgStaffDel::accept() {
    DataCheck check;
    const std::optional<int> firstTyped = check.integer(*first_.edit, 1, maximum_);
    const std::optional<int> lastTyped = check.integer(*last_.edit, 1, maximum_);
    if (!check.ok()) return;
    // The two ends may be typed in either order: 5 to 2 is taken as 2 to 5.
    const int first = std::min(*firstTyped, *lastTyped);
    const int last = std::max(*firstTyped, *lastTyped);
    const std::vector<unsigned char> flags = checkedStaves(*staves_);
    const bool any = std::any_of(flags.begin(), flags.end(), [](unsigned char f) { return f != 0; });
    // The score has to keep at least one staff: with 4 staves the range 1 to 4 gives last - first
    // = 3 = maximum_ - 1 and is refused, as is a list with every row checked. An ossia block is
    // not held to this.
    const bool every = std::all_of(flags.begin(), flags.end(), [](unsigned char f) { return f != 0; });
    // Refusals come before the undo step opens.
    if (!ossia_ && ((mode_ == Range && last - first == maximum_ - 1) || (mode_ == Checked && every))) {
        showBox(IDS_DELETE_EVERYTHING, 0, ui::MB_OK | ui::MB_ICONEXCLAMATION);
        return;
    }
    if (mode_ == Checked && !any) {
        showBox(IDS_NO_STAFF_CHECKED, 0, ui::MB_OK | ui::MB_ICONEXCLAMATION);
        return;
    }
    doc_.ResetBackup();
    doc_.ObjectBackup(1);
    const auto remove = [&](int a, int b) {
        if (ossia_) doc_.DeleteOssiaStaves(a, b, -1);
        else doc_.DeleteStaves(a, b, -1);
    };
    if (mode_ == Range) {
        remove(first - 1, last - 1);
    } else {
        // Each deletion moves the later staves up by one, so an index is lowered by the number
        // already removed: checks at 1, 3 and 4 delete 1, then 2, then 2.
        int removed = 0;
        for (std::size_t j = 0; j < flags.size(); ++j)
            if (flags[j]) {
                const int at = static_cast<int>(j) - removed;
                remove(at, at);
                ++removed;
            }
    }
    rememberedMode() = mode_;
    QDialog::accept();
}

}  // namespace partivona
