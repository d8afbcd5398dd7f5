/*
 * Inserts and deletes measures at positions typed as displayed numbers, either on staves of the
 * main system or in the selected ossia. Each constructor fixes the number limits and the ossia
 * mode once, and accept relies on them, so the score must not change while a dialog is open. Both
 * accept methods check the input first, open an undo step with ResetBackup, then walk the first
 * staff to match numbers to measures. A multi-measure rest that is only partly touched has its
 * count changed instead of being split. Choices are kept in function statics for the next dialog.
 */
#include "app/editing/dialogs/meas_ins_del_dlg.h"

#include <algorithm>
#include <utility>

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/editing/dialogs/meas_dlg_support.h"
#include "app/shell/help_opener.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "platform/ui/message_box.h"

namespace partivona {
namespace {

namespace ui = platform::ui;

constexpr int kCountDigits = 2;
constexpr short kInsertProbe = 32001;

// The ossia list holds one plain item without a check box, so checkedStaves reports it as
// unchecked; ossia paths must not depend on the flags.
QListWidget* staffList(int id, CKvDoc& doc, bool ossia, std::uint32_t ossiaItem) {
    auto* list = new QListWidget;
    setControlId(*list, id);
    list->setMinimumWidth(180);
    if (ossia) {
        list->addItem(textOr(ossiaItem, "Ossia"));
        list->setEnabled(false);
    } else {
        fillStaffCheckList(*list, doc);
    }
    return list;
}

// An empty list satisfies both this and noneChecked, so the order in which callers test them
// matters.
bool everyChecked(const std::vector<unsigned char>& flags) {
    return std::all_of(flags.begin(), flags.end(), [](unsigned char f) { return f != 0; });
}

bool noneChecked(const std::vector<unsigned char>& flags) {
    return std::none_of(flags.begin(), flags.end(), [](unsigned char f) { return f != 0; });
}

}  // namespace

// CDlgMeasIns ----------------------------------------------------------------------------------------------

CDlgMeasIns::Remembered& CDlgMeasIns::remembered() {
    static Remembered values;
    return values;
}

CDlgMeasIns::CDlgMeasIns(CKvDoc& doc, HelpOpener* help, QWidget* parent)
    : QDialog(parent), doc_(doc), help_(help), ossia_(doc.IsOssiaSelected() != 0) {
    setObjectName(QString::number(IDD));
    setWindowTitle(ossia_ ? textOr(IDS_TITLE_OSSIA, "Insert Measures in Ossia") : textOr(IDS_TITLE, "Insert Measures"));
    const Remembered& kept = remembered();
    // At least 1, so that the spin range 1..positionMax_ is valid even for an empty count; the
    // caret's number is then capped to it.
    positionMax_ = std::max(displayedMaximum(doc_), 1);
    const int room = doc_.InsertMeasEnble(kInsertProbe);
    countMax_ = std::clamp(room, 0, kCountCeiling);
    const int position = std::min(displayedFromIndex(doc_, caretIndex(doc_)), positionMax_);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    layout->addLayout(top);
    auto* grid = new QGridLayout;
    top->addLayout(grid);
    position_ = makeSpinEdit(IDC_POSITION, IDC_POSITION_SPIN, 1, positionMax_, position, kMeasureDigits + 1);
    grid->addWidget(new QLabel("Measure"), 0, 0);
    auto* positionRow = spinEditRow(position_);
    positionRow->addWidget(makeGoLastButton(IDC_GO_LAST, *position_.edit, [this] { return positionMax_; }));
    grid->addLayout(positionRow, 0, 1);
    side_ = new QButtonGroup(this);
    auto* sideRow = new QHBoxLayout;
    for (int i = 0; i < 2; ++i) {
        auto* button = new QRadioButton(i == 0 ? "Before" : "After");
        setControlId(*button, IDC_BEFORE + i);
        side_->addButton(button, i);
        sideRow->addWidget(button);
    }
    grid->addLayout(sideRow, 1, 1);
    // The upper limit is raised to 1 when there is no room, only to keep the spin range valid;
    // accept still refuses on countMax_.
    count_ = makeSpinEdit(IDC_COUNT, IDC_COUNT_SPIN, 1, std::max(countMax_, 1), kept.count, kCountDigits);
    grid->addWidget(new QLabel("Count"), 2, 0);
    grid->addLayout(spinEditRow(count_), 2, 1);
    allStaves_ = new QCheckBox("All staves");
    setControlId(*allStaves_, IDC_ALL_STAVES);
    grid->addWidget(allStaves_, 3, 0, 1, 2);
    grid->setRowStretch(4, 1);
    staves_ = staffList(IDC_STAVES, doc_, ossia_, IDS_OSSIA_ITEM);
    top->addWidget(staves_);

    side_->button(kept.side == 0 ? 0 : 1)->setChecked(true);
    allStaves_->setChecked(kept.allStaves);
    allStaves_->setEnabled(!ossia_);
    staves_->setEnabled(!ossia_ && !kept.allStaves);
    // Staves can be picked only outside an ossia and with "All staves" off. The signal fires on
    // changes only, so the starting state is set by hand above.
    connect(allStaves_, &QCheckBox::toggled, this, [this](bool on) { staves_->setEnabled(!ossia_ && !on); });
    addDialogButtons(*this, *layout, [this] {
        if (help_) help_->open(kHelpMeasInsTopic, this);
    });
}

// With no room the window never opens: the message is shown and Accepted is returned, so that
// result alone does not prove that measures were inserted.
int CDlgMeasIns::exec() {
    if (!canInsert()) {
        showBox(IDS_NO_MORE_MEASURES, 0, ui::MB_OK | ui::MB_ICONEXCLAMATION);
        setResult(Accepted);
        return Accepted;
    }
    return QDialog::exec();
}

void CDlgMeasIns::accept() {
    DataCheck check;
    const std::optional<int> position = check.integer(*position_.edit, 1, positionMax_);
    const std::optional<int> count = check.integer(*count_.edit, 1, std::max(countMax_, 1));
    // The optionals are read without further tests below, so this return must stay ahead of their
    // first use.
    if (!check.ok() || countMax_ <= 0) return;
    const int side = side_->checkedId() == 0 ? 0 : 1;
    if (ossia_) {
        if (*count > kOssiaMaxCount) {
            showBox(IDS_OSSIA_INSERT_LIMIT, 0, ui::MB_OK | ui::MB_ICONEXCLAMATION);
            return;
        }
        // The limit is tested before the undo step opens, so a refused count leaves the undo state
        // alone. The typed position counts from 1 and the call takes an index from 0.
        doc_.ResetBackup();
        doc_.ObjectBackup(1);
        doc_.InsertMeasuresInOssia(*position - 1, *count, static_cast<std::uint32_t>(side));
        QDialog::accept();
        return;
    }
    const int staves = doc_.GetStavesCount(0);
    // Starts with every staff flagged, which is the "All staves" case; the check list replaces the
    // flags only when that box is off.
    std::vector<unsigned char> flags(static_cast<std::size_t>(std::max(staves, 0)), 1);
    if (!allStaves_->isChecked()) {
        flags = checkedStaves(*staves_);
        if (noneChecked(flags)) {
            showBox(IDS_NO_STAFF_CHOSEN, 0, ui::MB_OK | ui::MB_ICONEXCLAMATION);
            return;
        }
    }
    // Called only where an insert on the main system goes through, so refusals and ossia inserts
    // leave the remembered choices as they were.
    const auto store = [&] { remembered() = {allStaves_->isChecked(), side, *count}; };
    doc_.ResetBackup();
    // The walk of the first staff: a position strictly inside a multi-measure rest lengthens the rest.
    CKvSystem* system = doc_.mainSystem();
    CKvStaff* first = system && system->GetStaffNum() > 0 ? system->GetStaff(0) : nullptr;
    const int c = *position;
    int a = 1;
    for (long m = 0; first && m < first->GetMeasNum(); ++m) {
        if (a > c) break;
        const int b = restCount(first->GetMeas(m));
        // A rest of 4 starting at number 5 has a = 5 and b = 4, so only 6 and 7 match. Numbers 5
        // and 8 are its edges and go on to InsertMeasures, where the side decides.
        if (b > 0 && a < c && c < a + (b - 1)) {
            doc_.m_bChanged = 1;
            // The undo step must be open before addToRestCount, which snapshots each measure into
            // it. The count grows on every staff, whatever side or staves were chosen.
            doc_.ObjectBackup(1);
            addToRestCount(doc_, static_cast<int>(m), *count);
            store();
            QDialog::accept();
            return;
        }
        // An ordinary measure has a rest count of 0 but still takes one number.
        a += std::max(b, 1);
    }
    // The measure that shows the position: a rest's first or last number stands for the rest itself.
    doc_.InsertMeasures(indexFromDisplayed(doc_, c), *count, static_cast<unsigned long>(side), staves, flags.data(), 1);
    store();
    QDialog::accept();
}

// CDlgMeasDel ----------------------------------------------------------------------------------------------

bool& CDlgMeasDel::rememberedAllStaves() {
    static bool value = true;
    return value;
}

CDlgMeasDel::CDlgMeasDel(CKvDoc& doc, HelpOpener* help, QWidget* parent)
    : QDialog(parent), doc_(doc), help_(help), ossia_(doc.IsOssiaSelected() != 0) {
    setObjectName(QString::number(IDD));
    setWindowTitle(ossia_ ? textOr(IDS_TITLE_OSSIA, "Delete Measures in Ossia") : textOr(IDS_TITLE, "Delete Measures"));
    maximum_ = std::max(displayedMaximum(doc_), 1);
    const DisplayedRange range = selectionDisplayedRange(doc_);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    layout->addLayout(top);
    auto* grid = new QGridLayout;
    top->addLayout(grid);
    // The selection's ends are capped to maximum_ so that the edits start within their own range.
    const MeasureRangeEdits rangeEdits =
        addMeasureRangeRows(*grid, 0, {IDC_FIRST, IDC_FIRST_SPIN, IDC_LAST, IDC_LAST_SPIN, IDC_GO_LAST}, maximum_,
                            std::min(range.first, maximum_), std::min(range.last, maximum_), [this] { return maximum_; });
    first_ = rangeEdits.first;
    last_ = rangeEdits.last;
    allStaves_ = new QCheckBox("All staves");
    setControlId(*allStaves_, IDC_ALL_STAVES);
    grid->addWidget(allStaves_, 2, 0, 1, 2);
    grid->setRowStretch(3, 1);
    staves_ = staffList(IDC_STAVES, doc_, ossia_, IDS_OSSIA_ITEM);
    top->addWidget(staves_);

    allStaves_->setChecked(rememberedAllStaves());
    allStaves_->setEnabled(!ossia_);
    staves_->setEnabled(!ossia_ && !rememberedAllStaves());
    connect(allStaves_, &QCheckBox::toggled, this, [this](bool on) { staves_->setEnabled(!ossia_ && !on); });
    addDialogButtons(*this, *layout, [this] {
        if (help_) help_->open(kHelpMeasDelTopic, this);
    });
}

// k is the measure's index at the time of the call, after earlier deletions, and serves as both
// ends of a one-measure range. The "All staves" choice is remembered here, so only a deletion
// outside an ossia updates it.
void CDlgMeasDel::deleteOne(int k, bool every, const std::vector<unsigned char>& flags) {
    if (ossia_) {
        doc_.DeleteMeasuresInOssia(static_cast<short>(k), k);
        return;
    }
    if (every) {
        doc_.DeleteMeasure(k, k, -1);
    } else {
        for (std::size_t s = 0; s < flags.size(); ++s)
            if (flags[s]) doc_.DeleteMeasOnStaff(k, k, static_cast<int>(s), -1);
    }
    rememberedAllStaves() = allStaves_->isChecked();
}

void CDlgMeasDel::accept() {
    DataCheck check;
    const std::optional<int> firstTyped = check.integer(*first_.edit, 1, maximum_);
    const std::optional<int> lastTyped = check.integer(*last_.edit, 1, maximum_);
    if (!check.ok() || !firstTyped || !lastTyped) return;
    // The ends may be typed in either order: 9 and 4 delete 4 to 9.
    const int firstValue = std::min(*firstTyped, *lastTyped);
    const int lastValue = std::max(*firstTyped, *lastTyped);
    const int* first = &firstValue;
    const int* last = &lastValue;
    // Refusals come before the undo step opens, so that a refused OK leaves no empty step behind.
    if (*last - *first == maximum_ - 1) {
        // Reached when the range spans every number, for example 1 to 20 with a maximum of 20,
        // where 20 - 1 equals 20 - 1.
        showBox(IDS_DELETE_EVERY_MEASURE, 0, ui::MB_OK | ui::MB_ICONEXCLAMATION);
        return;
    }
    const std::vector<unsigned char> flags = checkedStaves(*staves_);
    // Checking every staff by hand counts as "All staves", so whole measures are removed instead
    // of one staff at a time.
    const bool every = ossia_ || allStaves_->isChecked() || everyChecked(flags);
    if (!ossia_ && !allStaves_->isChecked() && noneChecked(flags)) {
        showBox(IDS_NO_STAFF_CHOSEN, 0, ui::MB_OK | ui::MB_ICONEXCLAMATION);
        return;
    }
    doc_.ResetBackup();
    doc_.ObjectBackup(1);
    CKvSystem* system = doc_.mainSystem();
    CKvStaff* firstStaff = system && system->GetStaffNum() > 0 ? system->GetStaff(0) : nullptr;
    // The first staff loses its measure only when the deletion reaches it; the walk reads it where it is.
    const bool firstStaffShrinks = !ossia_ && (every || (!flags.empty() && flags[0]));
    // d is the first displayed number of the measure at hand, deleted shifts the index for the
    // staves being cut, and removedFromFirst shifts it for reading the first staff. The two differ
    // when the first staff is left out of the deletion.
    int d = 1;
    int deleted = 0;
    int removedFromFirst = 0;
    for (int i = 0; firstStaff; ++i) {
        CKvMeas* meas = firstStaff->GetMeas(i - removedFromFirst);
        if (!meas || d > *last) break;
        const int b = restCount(meas);
        const int f = b > 0 ? b - 1 : 0;
        // Only a measure whose numbers all lie in the range is removed. With measures 1, rest of
        // 3, 1, 1 and range 2 to 5, the rest (2 to 4) goes at index 1, then number 5 goes at 2 - 1
        // = 1.
        if (*first <= d && d + f <= *last) {
            deleteOne(i - deleted, every, flags);
            ++deleted;
            if (firstStaffShrinks) ++removedFromFirst;
        } else {
            doc_.m_bChanged = 1;
            const int overlap = std::max(0, std::min(d + f, *last) - std::max(*first, d) + 1);
            // A rest cut by the range loses the shared numbers: one showing 3 to 7 with range 6 to
            // 9 overlaps by 7 - 6 + 1 = 2 and drops from 5 to 3. This needs every staff chosen,
            // because addToRestCount changes them all.
            if (!ossia_ && every && overlap > 0 && b > 0) addToRestCount(doc_, i - removedFromFirst, -overlap);
        }
        // Advances by the measure's old width even after a deletion, since the typed numbers refer
        // to the score as it was before OK.
        d += f + 1;
    }
    QDialog::accept();
}

}  // namespace partivona
