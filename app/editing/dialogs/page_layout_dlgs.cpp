/*
 * Builds the dialogs that set the layout of measures and systems or insert and delete pages, and
 * applies their answers to the document. Each constructor fills its fields from the document's
 * current counts, and two of them also from values remembered from the last successful OK. Each
 * accept() checks its input first and returns with the dialog still open when something is
 * refused. Otherwise it calls ResetBackup and ObjectBackup, changes the document and closes
 * through QDialog::accept(). That order matters, because the undo step has to be open before the
 * document changes.
 */
#include "app/editing/dialogs/page_layout_dlgs.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <optional>

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/editing/dialogs/meas_dlg_support.h"
#include "app/shell/help_opener.h"
#include "engine/editing/kv_doc.h"
#include "platform/ui/message_box.h"

namespace partivona {
namespace {

namespace ui = platform::ui;

// Digit counts passed to makeSpinEdit: two for counts of measures, systems and pages to insert,
// three for page numbers.
constexpr int kTwoDigits = 2;
constexpr int kThreeDigits = 3;

// Radio buttons firstId, firstId + 1, ... in a framed group; the group's ids are the indices.
QButtonGroup* radioGroup(QDialog& owner, QBoxLayout& layout, const char* title, int firstId,
                         std::initializer_list<const char*> texts) {
    // The frame has no parent yet; adding it to the layout at the end gives it one. The button
    // group is not a widget and no layout adopts it, so the dialog is made its owner.
    auto* frame = new QGroupBox(title);
    auto* column = new QVBoxLayout(frame);
    auto* group = new QButtonGroup(&owner);
    int i = 0;
    for (const char* text : texts) {
        auto* button = new QRadioButton(text);
        setControlId(*button, firstId + i);
        // The explicit id makes checkedId() return the index that the accept() methods test;
        // without it Qt would assign negative ids of its own. With firstId 43160 the second button
        // has control id 43161 but group id 1.
        group->addButton(button, i);
        column->addWidget(button);
        ++i;
    }
    layout.addWidget(frame);
    return group;
}

// The callback keeps raw pointers, so the help opener, the topic text and the owner must all live
// as long as the button that calls it. A null help opener makes the button do nothing.
std::function<void()> helpFor(HelpOpener* help, const char* topic, QWidget* owner) {
    return [help, topic, owner] {
        if (help) help->open(topic, owner);
    };
}

}  // namespace

// The limit itself still fits: 4 systems of 32 staves give 128 rows and pass, while 5 systems of
// 26 staves give 130 and are refused.
bool rowsFitOnPage(int count, int staves) {
    const auto rows = static_cast<std::int16_t>(static_cast<std::uint16_t>(count * staves));
    return rows <= kMaxStaffRowsPerPage;
}

// CDlgMeasPerBlock -----------------------------------------------------------------------------------------

CDlgMeasPerBlock::CDlgMeasPerBlock(CKvDoc& doc, HelpOpener* help, QWidget* parent)
    : QDialog(parent), doc_(doc), help_(help) {
    setObjectName(QString::number(IDD));
    setWindowTitle("Measures per System");
    // A score of 12 measures allows up to 12 and one of 200 stops at kCeiling, 32. A count of 0
    // becomes 1, so the spin range from 1 to maximum_ is never reversed.
    maximum_ = std::clamp(doc_.GetMeasCount(-1, 0), 1, kCeiling);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Measures per system"));
    // The field starts at 3, or at the maximum when the score is shorter: with 2 measures it
    // starts at 2.
    count_ = makeSpinEdit(IDC_COUNT, IDC_COUNT_SPIN, 1, maximum_, std::min(3, maximum_), kTwoDigits);
    row->addLayout(spinEditRow(count_));
    layout->addLayout(row);
    scope_ = radioGroup(*this, *layout, "Apply to", IDC_SELECTED, {"Selected systems", "All systems"});
    scope_->button(0)->setChecked(true);
    addDialogButtons(*this, *layout, helpFor(help_, kHelpMeasPerBlockTopic, this));
}

void CDlgMeasPerBlock::accept() {
    DataCheck check;
    // The same bounds as the spin button's are applied again to the typed text. The optional is
    // dereferenced only after ok() has passed.
    const std::optional<int> count = check.integer(*count_.edit, 1, maximum_);
    if (!check.ok()) return;
    doc_.ResetBackup();
    doc_.ObjectBackup(1);
    if (scope_->checkedId() == 1) doc_.SetAllBlockMeasCount(static_cast<short>(*count));
    else doc_.SetSelBlockMeasCount(static_cast<short>(*count));
    QDialog::accept();
}

// CDlgScoreType --------------------------------------------------------------------------------------------

CDlgScoreType::Remembered& CDlgScoreType::remembered() {
    // A function-local static lives until the program ends, so all instances of the dialog share
    // it and nothing is written to disk.
    static Remembered values;
    return values;
}

CDlgScoreType::CDlgScoreType(CKvDoc& doc, HelpOpener* help, QWidget* parent) : QDialog(parent), doc_(doc), help_(help) {
    setObjectName(QString::number(IDD));
    setWindowTitle("Systems per Page");
    const Remembered& kept = remembered();
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Systems per page"));
    count_ = makeSpinEdit(IDC_COUNT, IDC_COUNT_SPIN, 1, kCountCeiling, kept.count, kTwoDigits);
    row->addLayout(spinEditRow(count_));
    layout->addLayout(row);
    scope_ = radioGroup(*this, *layout, "Apply to", IDC_SELECTED, {"Selected pages", "All pages"});
    // Anything but 1 selects the first button, so button() is never asked for an id that the group
    // lacks, which would return null.
    scope_->button(kept.scope == 1 ? 1 : 0)->setChecked(true);
    addDialogButtons(*this, *layout, helpFor(help_, kHelpScoreTypeTopic, this));
}

void CDlgScoreType::accept() {
    DataCheck check;
    const std::optional<int> count = check.integer(*count_.edit, 1, kCountCeiling);
    if (!check.ok()) return;
    // The row limit is checked before the undo step opens, so that a refusal leaves no empty step.
    if (!rowsFitOnPage(*count, doc_.GetStavesCount(0))) {
        // Returning without QDialog::accept() keeps the dialog open, so the user can type a
        // smaller count.
        showBox(IDS_TOO_MANY_ROWS, 0, ui::MB_OK | ui::MB_ICONEXCLAMATION);
        return;
    }
    doc_.ResetBackup();
    doc_.ObjectBackup(1);
    const int scope = scope_->checkedId() == 1 ? 1 : 0;
    if (scope == 1) doc_.SetAllPageBlockCount(static_cast<short>(*count));
    else doc_.SetSelPageBlockCount(static_cast<short>(*count));
    // Stored only after the change has been made, so a cancelled or refused dialog leaves the
    // earlier values for the next opening.
    remembered() = {*count, scope};
    QDialog::accept();
}

// CDlgPageIns ----------------------------------------------------------------------------------------------

CDlgPageIns::Remembered& CDlgPageIns::remembered() {
    static Remembered values;
    return values;
}

CDlgPageIns::CDlgPageIns(CKvDoc& doc, HelpOpener* help, QWidget* parent) : QDialog(parent), doc_(doc), help_(help) {
    setObjectName(QString::number(IDD));
    setWindowTitle("Insert Pages");
    const Remembered& kept = remembered();
    // At least 1, even for a document that reports no pages, because std::clamp below needs its
    // lower bound not to exceed its upper one.
    pages_ = std::max<int>(doc_.GetPageNum(), 1);
    // The document counts pages from 0 and the field from 1: index 4 shows as page 5. An index of
    // -1 gives 0 and is raised to page 1.
    const int current = std::clamp(doc_.GetCurrentPageNum() + 1, 1, pages_);
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    count_ = makeSpinEdit(IDC_COUNT, IDC_COUNT_SPIN, 1, kCountCeiling, kept.count, kTwoDigits);
    grid->addWidget(new QLabel("Number of pages"), 0, 0);
    grid->addLayout(spinEditRow(count_), 0, 1);
    position_ = makeSpinEdit(IDC_POSITION, IDC_POSITION_SPIN, 1, pages_, current, kThreeDigits);
    grid->addWidget(new QLabel("Page"), 1, 0);
    auto* positionRow = spinEditRow(position_);
    positionRow->addWidget(makeGoLastButton(IDC_GO_LAST, *position_.edit, [this] { return pages_; }));
    grid->addLayout(positionRow, 1, 1);
    side_ = radioGroup(*this, *layout, "Insert", IDC_BEFORE, {"Before the page", "After the page"});
    side_->button(kept.side == 0 ? 0 : 1)->setChecked(true);
    blank_ = new QCheckBox("Blank pages");
    setControlId(*blank_, IDC_BLANK);
    blank_->setChecked(kept.blank);
    layout->addWidget(blank_);
    addDialogButtons(*this, *layout, helpFor(help_, kHelpPageInsTopic, this));
}

void CDlgPageIns::accept() {
    DataCheck check;
    const std::optional<int> count = check.integer(*count_.edit, 1, kCountCeiling);
    // Both fields go through the same DataCheck, so the single ok() test covers them before either
    // optional is dereferenced.
    const std::optional<int> position = check.integer(*position_.edit, 1, pages_);
    // Validation comes before the undo step, so that a refused OK leaves no step that undoes nothing.
    if (!check.ok()) return;
    const int side = side_->checkedId() == 0 ? 0 : 1;
    const bool blank = blank_->isChecked();
    doc_.ResetBackup();
    doc_.ObjectBackup(1);
    // The typed page goes back to an index from 0. In the flags, bit 0 means after the page and
    // bit 1 means blank pages: two blank pages after page 3 become InsertPage(2, 2, 3).
    doc_.InsertPage(*position - 1, *count, static_cast<unsigned long>(side | (blank ? 2 : 0)));
    remembered() = {*count, side, blank};
    QDialog::accept();
}

// CDlgPageDel ----------------------------------------------------------------------------------------------

int& CDlgPageDel::rememberedMode() {
    static int mode = CurrentPage;
    return mode;
}

CDlgPageDel::CDlgPageDel(CKvDoc& doc, HelpOpener* help, QWidget* parent) : QDialog(parent), doc_(doc), help_(help) {
    setObjectName(QString::number(IDD));
    setWindowTitle("Delete Pages");
    pages_ = std::max<int>(doc_.GetPageNum(), 1);
    const int current = std::clamp(doc_.GetCurrentPageNum() + 1, 1, pages_);
    auto* layout = new QVBoxLayout(this);
    modes_ = new QButtonGroup(this);
    const int ids[2] = {IDC_CURRENT, IDC_RANGE};
    const char* texts[2] = {"Current page", "Pages"};
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    // The loop index serves as both group id and grid row, so the range fields added at row 1
    // stand beside the "Pages" button.
    for (int i = 0; i < 2; ++i) {
        auto* button = new QRadioButton(texts[i]);
        setControlId(*button, ids[i]);
        modes_->addButton(button, i);
        grid->addWidget(button, i, 0);
    }
    first_ = makeSpinEdit(IDC_FIRST, IDC_FIRST_SPIN, 1, pages_, current, kThreeDigits);
    last_ = makeSpinEdit(IDC_LAST, IDC_LAST_SPIN, 1, pages_, current, kThreeDigits);
    auto* range = new QHBoxLayout;
    range->addLayout(spinEditRow(first_));
    range->addWidget(new QLabel("to"));
    auto* lastRow = spinEditRow(last_);
    goLast_ = makeGoLastButton(IDC_GO_LAST, *last_.edit, [this] { return pages_; });
    lastRow->addWidget(goLast_);
    range->addLayout(lastRow);
    grid->addLayout(range, 1, 1);
    // idClicked comes only from a user's click, so the setChecked() call inside setMode() does not
    // call back into this handler.
    connect(modes_, &QButtonGroup::idClicked, this, [this](int id) { setMode(id == 1 ? Range : CurrentPage); });
    // Must follow the creation of both spin edits and the go-last button, since setMode() enables
    // or disables them.
    setMode(CurrentPage);
    addDialogButtons(*this, *layout, helpFor(help_, kHelpPageDelTopic, this));
}

// Keeps mode_, the checked button and the enabled state of the range fields in step. accept()
// reads mode_ and not the buttons, so a mode change has to go through here.
void CDlgPageDel::setMode(Mode mode) {
    mode_ = mode;
    modes_->button(mode == Range ? 1 : 0)->setChecked(true);
    const bool range = mode == Range;
    for (QWidget* w : {static_cast<QWidget*>(first_.edit), static_cast<QWidget*>(first_.spin),
                       static_cast<QWidget*>(last_.edit), static_cast<QWidget*>(last_.spin),
                       static_cast<QWidget*>(goLast_)})
        w->setEnabled(range);
}

void CDlgPageDel::accept() {
    if (mode_ == Range) {
        DataCheck check;
        const std::optional<int> first = check.integer(*first_.edit, 1, pages_);
        const std::optional<int> last = check.integer(*last_.edit, 1, pages_);
        if (!check.ok()) return;
        // Both ends lie in 1 to pages_, so their distance reaches pages_ - 1 only when they span
        // the whole score. With 10 pages, 1 to 10 or 10 to 1 gives 9 and is refused, while 2 to 10
        // gives 8 and passes. With a single page the distance 0 is refused as well.
        if (std::abs(*last - *first) == pages_ - 1) {
            showBox(IDS_DELETE_EVERYTHING, 0, ui::MB_OK | ui::MB_ICONEXCLAMATION);
            return;
        }
        doc_.ResetBackup();
        doc_.ObjectBackup(1);
        // Typed ends may come in either order.
        doc_.DeletePages(std::min(*first, *last) - 1, std::max(*first, *last) - 1);
    } else {
        // Asks the document itself, because pages_ was raised to at least 1 and cannot tell an
        // empty score from one with a single page.
        if (doc_.GetPageNum() <= 1) {
            showBox(IDS_DELETE_EVERYTHING, 0, ui::MB_OK | ui::MB_ICONEXCLAMATION);
            return;
        }
        // A negative current page number falls back to the first page.
        const int index = std::max(doc_.GetCurrentPageNum(), 0);
        doc_.ResetBackup();
        doc_.ObjectBackup(1);
        // DeletePages takes both ends as inclusive indices from 0, so one page is given as the
        // same index twice.
        doc_.DeletePages(index, index);
    }
    rememberedMode() = mode_;
    QDialog::accept();
}

}  // namespace partivona
