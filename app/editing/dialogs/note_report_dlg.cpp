/*
 * Lists the selected notes and rests in a table and lets a double-click change a value in one note
 * or in all listed ones. Row r always belongs to symbols_[r], so both are filled together and the
 * rows must not be reordered on their own. A double-click goes through reportValueRange() and
 * askValue to ChangeValue(), which backs up the measures, renews the pointers and then stores.
 * reportValueRange() decides both which columns can be edited and which values they take.
 */
#include "app/editing/dialogs/note_report_dlg.h"

#include <cstdio>
#include <limits>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/editing/dialogs/dialog_support.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "platform/ui/message_box.h"

namespace partivona {
namespace {

struct ColumnSpec {
    const char* title;
    int width;  // pixels
};
// Titles as the program has always shown them.
constexpr std::array<ColumnSpec, ReportColumn::Count> kColumns = {{
    {"No", 40}, {"Type", 60}, {"Duration", 35}, {"MIDIKey", 35}, {"Charnnel", 35}, {"Release", 35}, {"Velocity", 35},
    {"Time", 35}, {"Tie", 35}, {"Slur", 35}, {"Voice", 35}, {"Key", 35}, {"Delta Time", 35},
}};

constexpr std::int64_t kMaxByteValue = 127;  // MIDI data bytes
constexpr std::int64_t kMaxChannel = 15;
// Flag-word bits of a note's slur ends.
constexpr std::uint16_t kSlurStart = 0x1000;
constexpr std::uint16_t kSlurEnd = 0x2000;

// both is the caller's text for a symbol that ends one mark and starts another; a symbol with
// neither gets an empty cell.
QString marks(bool start, bool end, const char* both) {
    if (start && end) return both;
    if (start) return "S";
    if (end) return "E";
    return {};
}

// Stores value into the column's field of a note with a MIDI head; false without one.
bool storeValue(CKvMsg& note, int column, std::int64_t value) {
    // The whole head is read, one field replaced and the head written back, so the other fields
    // keep their values. The casts rely on the range check in ChangeValue(): an unchecked key of
    // 300 would be stored as 44.
    NoteHead head;
    if (!note.GetNoteHead(head)) return false;
    switch (column) {
    case ReportColumn::Duration: head.length = static_cast<std::uint32_t>(value); break;
    case ReportColumn::MidiKey: head.key = static_cast<std::uint8_t>(value); break;
    // The head's voice field is the channel here; the Voice column shows the symbol's own m_nVoice
    // and cannot be edited.
    case ReportColumn::Channel: head.voice = static_cast<std::uint8_t>(value); break;
    case ReportColumn::Release: head.velocity2 = static_cast<std::uint8_t>(value); break;
    case ReportColumn::Velocity: head.velocity = static_cast<std::uint8_t>(value); break;
    // The start time lies in the symbol itself, so there is no head to write back. A note without
    // a head is refused all the same by the test above.
    case ReportColumn::Time: note.m_wOrgStartTime = static_cast<std::int16_t>(value); return true;
    default: return false;
    }
    return note.SetNoteHead(head);
}

}  // namespace

// No range means that the column is read-only. Both limits are inclusive and fit the field that
// storeValue() casts to; Time is signed and so also takes negative values.
std::optional<ValueRange> reportValueRange(int column) {
    switch (column) {
    case ReportColumn::Duration: return ValueRange{0, std::numeric_limits<std::int32_t>::max()};
    case ReportColumn::MidiKey:
    case ReportColumn::Release:
    case ReportColumn::Velocity: return ValueRange{0, kMaxByteValue};
    case ReportColumn::Channel: return ValueRange{0, kMaxChannel};
    case ReportColumn::Time:
        return ValueRange{std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()};
    default: return std::nullopt;
    }
}

// CDlgSettingNewValue -------------------------------------------------------------------------------------

CDlgSettingNewValue::CDlgSettingNewValue(std::int64_t value, ValueRange range, QWidget* parent)
    : QDialog(parent), range_(range), value_(value) {
    setObjectName(QString::number(IDD));
    setWindowTitle("New Value");
    auto* layout = new QVBoxLayout(this);
    edit_ = new QLineEdit(QString::number(value));
    setControlId(*edit_, IDC_VALUE);
    layout->addWidget(edit_);
    all_ = new QCheckBox("Apply to all rows");
    setControlId(*all_, IDC_ALL_ROWS);
    layout->addWidget(all_);
    addDialogButtons(*this, *layout);
}

bool CDlgSettingNewValue::allRows() const { return all_->isChecked(); }

void CDlgSettingNewValue::accept() {
    // A value outside the field's range would be stored wrapped or cut to its low bits: refused.
    bool parsed = false;
    // parsed is false for empty text, for other characters and for numbers beyond 64 bits, so
    // these end in the same message as a value out of range.
    const qlonglong value = edit_->text().trimmed().toLongLong(&parsed);
    if (!parsed || value < range_.low || value > range_.high) {
        char text[128];
        std::snprintf(text, sizeof text, "Please enter an integer between %lld and %lld.",
                      static_cast<long long>(range_.low), static_cast<long long>(range_.high));
        platform::ui::showMessageText(text, platform::ui::MB_OK | platform::ui::MB_ICONEXCLAMATION);
        // The dialog stays open with the rejected text selected, ready to be typed over.
        edit_->setFocus();
        edit_->selectAll();
        return;
    }
    // Set only after the check, so a cancelled dialog still reports the value it was opened with.
    value_ = value;
    QDialog::accept();
}

// CDlgSelNoteReport ---------------------------------------------------------------------------------------

CDlgSelNoteReport::CDlgSelNoteReport(CKvDoc& doc, int voice, QWidget* parent)
    : QDialog(parent), doc_(doc), voice_(voice) {
    setObjectName(QString::number(IDD));
    setWindowTitle("Selected Notes");
    auto* layout = new QVBoxLayout(this);
    list_ = new QTableWidget(0, ReportColumn::Count);
    setControlId(*list_, IDC_LIST);
    list_->verticalHeader()->hide();
    list_->verticalHeader()->setDefaultSectionSize(20);
    list_->setShowGrid(true);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Dragging a header changes only the visual order. Cells and double-clicks keep using the
    // logical column, so the ReportColumn numbers stay valid.
    list_->horizontalHeader()->setSectionsMovable(true);
    for (int c = 0; c < ReportColumn::Count; ++c) {
        // Titles and widths are looked up by column number, so kColumns must keep the order of
        // ReportColumn.
        const ColumnSpec& spec = kColumns[static_cast<std::size_t>(c)];
        list_->setHorizontalHeaderItem(c, new QTableWidgetItem(spec.title));
        list_->setColumnWidth(c, spec.width);
    }
    layout->addWidget(list_);
    resize(560, 320);

    const int count = doc_.GetSelMsgCount();
    for (int i = 0; i < count; ++i) {
        CKvMsg* msg = nullptr;
        try {
            // An InvalidArgument thrown here ends the list early and keeps the rows collected so
            // far.
            msg = doc_.GetSelNote(i, 0);
        } catch (const quorbel::InvalidArgument&) {
            break;
        }
        // Voice 0 lists all voices.
        if (msg == nullptr || (voice_ != 0 && msg->m_nVoice != voice_)) continue;
        if (msg->m_nKind != MsgKind::Note && msg->m_nKind != MsgKind::Rest) continue;
        // Taken from the table and not from i, because skipped symbols use no row: if only the
        // third of five is skipped, the fourth gets row 2, matching its index in symbols_.
        const int row = list_->rowCount();
        list_->insertRow(row);
        symbols_.push_back(msg);
        fillRow(row, *msg);
    }
    connect(list_, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) { OnDblClickCell(row, column); });
    // The question is held in a function object, so OnDblClickCell() does not depend on the dialog
    // itself. An empty answer means that the user cancelled.
    askValue = [this](int, std::int64_t value, ValueRange range) -> std::optional<NewValue> {
        CDlgSettingNewValue dialog(value, range, this);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return NewValue{dialog.value(), dialog.allRows()};
    };
    auto* close = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(close, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(close);
}

void CDlgSelNoteReport::setCell(int row, int column, const QString& text) {
    // The table takes ownership of the item and deletes the one it replaces, so a cell can be set
    // repeatedly.
    list_->setItem(row, column, new QTableWidgetItem(text));
}

void CDlgSelNoteReport::fillRow(int row, const CKvMsg& msg) {
    setCell(row, ReportColumn::No, QString::number(row + 1));
    setCell(row, ReportColumn::Voice, QString::number(msg.m_nVoice));
    // A rest has no head to read: its duration comes from m_wPlayTime, and the cells for pitch,
    // channel, velocity, time, tie and slur stay without an item.
    if (msg.m_nKind == MsgKind::Rest) {
        setCell(row, ReportColumn::Type, "Rest");
        setCell(row, ReportColumn::Duration, QString::number(msg.m_wPlayTime));
        return;
    }
    setCell(row, ReportColumn::Type, "Note");
    NoteHead head;
    // A note without a head leaves these cells empty but still gets its tie, slur and key entries.
    if (msg.GetNoteHead(head)) {
        setCell(row, ReportColumn::Duration, QString::number(head.length));
        setCell(row, ReportColumn::MidiKey, QString::number(head.key));
        setCell(row, ReportColumn::Channel, QString::number(head.voice));
        setCell(row, ReportColumn::Release, QString::number(head.velocity2));
        setCell(row, ReportColumn::Velocity, QString::number(head.velocity));
        setCell(row, ReportColumn::Time, QString::number(msg.m_wOrgStartTime));
        setCell(row, ReportColumn::DeltaTime, QString::number(head.offset));
    }
    setCell(row, ReportColumn::Tie,
            marks(msg.m_wFlags & MsgFlag::TieStart, msg.m_wFlags & MsgFlag::TieEnd, "S/E"));
    setCell(row, ReportColumn::Slur,
            marks(msg.m_wFlags & kSlurStart, msg.m_wFlags & kSlurEnd, "T/E"));
    // This column shows the symbol's message ID; the pitch stands in the MIDIKey column.
    setCell(row, ReportColumn::Key, QString::number(msg.m_dwMsgID));
}

void CDlgSelNoteReport::OnDblClickCell(int row, int column) {
    const auto range = reportValueRange(column);
    if (!range || symbols_.empty() || row < 0 || row >= static_cast<int>(symbols_.size())) return;
    const QTableWidgetItem* cell = list_->item(row, column);
    // A cell without an item, as in a rest's row, offers 0 as the starting value.
    const std::int64_t shown = cell ? cell->text().toLongLong() : 0;
    const std::optional<NewValue> answer = askValue(column, shown, *range);
    if (!answer) return;
    ChangeValue(row, column, answer->value, answer->allRows);
}

void CDlgSelNoteReport::ChangeValue(int row, int column, std::int64_t value, bool allRows) {
    const auto range = reportValueRange(column);
    // Checked again because the value may come from a caller other than the value dialog. Both
    // tests stand before the backup, so a refused call changes nothing.
    if (!range || value < range->low || value > range->high) return;
    if (row < 0 || row >= static_cast<int>(symbols_.size())) return;
    doc_.ResetBackup();
    // From here until the next loop has run, symbols_ still points at notes that are no longer the
    // live ones, so nothing may be stored in between. That loop renews all the pointers, not just
    // the edited row's, because later edits use them too.
    doc_.SelMeasBackup(1);
    // The snapshot made copies of the measures live: the listed symbols are found again among them.
    for (CKvMsg*& msg : symbols_) msg = CKvMeas::GetNewPtr2(msg);
    for (int r = 0; r < static_cast<int>(symbols_.size()); ++r) {
        if (!allRows && r != row) continue;
        CKvMsg* msg = symbols_[static_cast<std::size_t>(r)];
        // Rests keep their values even when their own row was double-clicked; with allRows the
        // notes in the other rows still change.
        if (msg == nullptr || msg->m_nKind != MsgKind::Note) continue;
        // The cell is updated only if the note took the value, so the table does not show a number
        // that was not stored.
        if (storeValue(*msg, column, value)) setCell(r, column, QString::number(value));
    }
    doc_.m_bChanged = 1;
}

}  // namespace partivona
