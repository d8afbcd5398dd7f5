/*
 * Edits the drum maps on private copies and hands them back to the program on save. The
 * constructor copies the program's tables into tables_, and origin_ notes the index each came
 * from, or -1 for one added here. The key list shows the table at current_; a changed control goes
 * into the row's word and through storeRows into the copy. loading_ is set while code fills the
 * controls, so that their handlers ignore it. save replaces the program's records, writes the file
 * and reports the new indexes through tablesMoved, in the form repointDrumStaves takes.
 */
#include "app/editing/dialogs/drum_setup_dlg.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/editing/dialogs/dialog_support.h"
#include "app/editing/dialogs/meas_dlg_support.h"
#include "app/shell/file_chooser.h"
#include "app/shell/help_opener.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "platform/core/codepage.h"
#include "platform/ui/message_box.h"

namespace partivona {
namespace {

namespace ui = platform::ui;

// The pitch class is added to this id: A, pitch 9, reads string 42786. kPitchFallback is indexed
// the same way, so its order from C must stay.
constexpr std::uint32_t kPitchNames = 42777;
constexpr const char* kPitchFallback[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
// No control of the dialog shows this bit. storeKey carries it over from the old word, since an
// edit would otherwise clear it, and the picture mirrors the head when it is clear.
constexpr std::uint16_t kOrientationBit = 0x0040;
constexpr int kPositions = static_cast<int>(kDrumStepCount);
// The index is at once the head number in a key's word, the row in the head box and the case in
// drawHead, so the three must change together.
constexpr const char* kHeadNames[CDlgDrumSetup::kHeads] = {"Normal", "Cross", "Diamond", "Triangle", "Slash"};
constexpr const char* kInfoSection = "DrumInfo";

// A key's 16-bit word packs the head number, the staff position and flag bits. The head is shifted
// down before masking; the position sits in the lowest bits and needs the mask alone.
int headOf(std::uint16_t w) { return (w >> kDrumHeadShift) & kDrumHeadMask; }
int positionOf(std::uint16_t w) { return w & kDrumStepMask; }

// The text cut to whole characters of at most max code-page bytes.
std::string fitName(const QString& text, std::size_t max) {
    // The grown text is converted anew at each step because a character may take more than one
    // byte. With a limit of 3 and two-byte characters, the second would make 4 bytes, so one is
    // kept.
    QString kept;
    for (const QChar c : text) {
        const QString next = kept + c;
        if (platform::utf8ToCodePage(next.toStdString()).size() > max) break;
        kept = next;
    }
    return platform::utf8ToCodePage(kept.toStdString());
}

// strnlen stops at the end of the field, so a name that fills it without a closing zero is read no
// further.
QString nameOf(const char* field, std::size_t size) {
    return QString::fromStdString(platform::codePageToUtf8(std::string(field, strnlen(field, size))));
}

// Clearing first leaves no bytes of a longer old name behind, and copying at most size - 1 bytes
// keeps a closing zero. The cut counts bytes, not characters, so callers limit the name
// beforehand.
void setField(char* field, std::size_t size, const std::string& codePage) {
    std::memset(field, 0, size);
    std::memcpy(field, codePage.data(), std::min(codePage.size(), size - 1));
}

// Names are sections of the drum table file, where case does not count and "]" or a line end would end
// the section name.
bool holdableName(const QString& name) {
    // An empty name and "DrumInfo" in any spelling of case, such as "druminfo", are refused too.
    return !name.isEmpty() && name.compare(kInfoSection, Qt::CaseInsensitive) != 0 && !name.contains(']') &&
           !name.contains('\n') && !name.contains('\r');
}

// Unlike showBox this takes a finished text, for messages with names put into them. The id still
// goes along to the presenter; importTables passes 0 because its text has no string id.
int ask(std::uint32_t textId, const std::string& text, std::uint32_t captionId, std::uint32_t style) {
    ui::Message message;
    message.stringId = textId;
    message.text = text;
    message.caption = captionId ? ui::loadString(captionId) : ui::uiContext().applicationTitle;
    message.style = style;
    if (ui::uiContext().presenter) return ui::uiContext().presenter->present(message);
    return ui::showMessageText(text, style, message.caption);
}

// A note head of a head type at (x, y), mirrored for the mirrored orientation.
void drawHead(QPainter& p, int head, int x, int y, bool mirrored) {
    // The origin moves to the head's centre before the mirroring, so the head flips in place. The
    // flip shows on the slash and the tilted oval; the cross, diamond and triangle are symmetric.
    p.save();
    p.translate(x, y);
    if (mirrored) p.scale(-1, 1);
    p.setPen(QPen(Qt::black, 1.2));
    switch (head) {
    case 1:
        p.drawLine(-4, -3, 4, 3);
        p.drawLine(-4, 3, 4, -3);
        break;
    case 2: {
        const QPointF d[4] = {{-4, 0}, {0, -3}, {4, 0}, {0, 3}};
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(d, 4);
        break;
    }
    case 3: {
        const QPointF t[3] = {{-4, 3}, {0, -3}, {4, 3}};
        p.setBrush(Qt::black);
        p.drawPolygon(t, 3);
        break;
    }
    case 4:
        p.setPen(QPen(Qt::black, 2.5));
        p.drawLine(-3, 3, 3, -3);
        break;
    default:
        p.setBrush(Qt::black);
        p.rotate(-20);
        p.drawEllipse(QPointF(0, 0), 4.2, 2.8);
        break;
    }
    p.restore();
}

QIcon headIcon(int head) {
    QPixmap pixmap(27, 22);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::gray);
    p.drawLine(2, 11, 25, 11);
    drawHead(p, head, 13, 11, false);
    return QIcon(pixmap);
}

// The y of a staff position in the 80 x 90 picture: lines at 34..58, ledger lines at 22, 28, 64, 70.
int positionY(int position) { return 19 + 3 * position; }

// Keeps no copy of the key: it reads the dialog's controls and the selected row while painting, so
// after a change it needs an update() to show it.
class StaffPicture : public QWidget {
public:
    explicit StaffPicture(const CDlgDrumSetup& dialog) : dialog_(dialog) { setFixedSize(80, 90); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const CDlgDrumSetup& d = dialog_;
        p.fillRect(rect(), d.positions()->isEnabled() ? Qt::white : QColor(192, 192, 192));
        p.setRenderHint(QPainter::Antialiasing);
        // Staff lines are 6 apart and positions 3, so odd positions fall on lines and even ones
        // between them: position 5 is the top line (19 + 15 = 34) and 13 the bottom one (19 + 39 =
        // 58).
        for (int y = 34; y <= 58; y += 6) p.drawLine(8, y, 72, y);
        const int position = d.positions()->currentRow();
        QPen ledger(Qt::black);
        if (secondKind_) ledger.setStyle(Qt::DotLine);
        p.setPen(ledger);
        // Positions 0 and 1 need both upper ledger lines, 2 and 3 the inner one alone. Below the
        // staff, 15 and 16 need the line at 64, and from 17 on the one at 70 as well.
        if (position < 2) p.drawLine(30, 22, 50, 22);
        if (position < 4) p.drawLine(30, 28, 50, 28);
        if (position > 14) p.drawLine(30, 64, 50, 64);
        if (position > 16) p.drawLine(30, 70, 50, 70);
        if (position >= 0 && position < kPositions) {
            const int key = d.selectedKey();
            const auto* item = d.keys()->topLevelItem(key);
            const auto word = static_cast<std::uint16_t>(item ? item->data(0, Qt::UserRole).toUInt() : 0);
            drawHead(p, d.head()->currentIndex(), 40, positionY(position), (word & kOrientationBit) == 0);
        }
    }

public:
    bool secondKind_ = false;

private:
    const CDlgDrumSetup& dialog_;
};

}  // namespace

// newIndexOfOld maps a table's former index to its present one, with -1 for a table that is gone.
// With {0, -1, 1} a staff on table 2 is moved to table 1 and gets that table's name, while a staff
// on table 1 keeps its head as it is.
void repointDrumStaves(CKvDoc& doc, const std::vector<int>& newIndexOfOld, const DrumTableArray& tables) {
    CKvSystem* system = doc.mainSystem();
    if (!system) return;
    for (short s = 0; s < system->GetStaffNum(); ++s) {
        CKvStaff* staff = system->GetStaff(s);
        if (!staff || (staff->m_byStaffType != 2 && staff->m_byStaffType != 3) || staff->headSize() < 2) continue;
        const auto head = staff->head();
        // The table index is stored low byte first: the bytes 2 and 1 mean 2 + 256 = 258.
        const int old = head[0] | head[1] << 8;
        if (old < 0 || static_cast<std::size_t>(old) >= newIndexOfOld.size()) continue;
        const int now = newIndexOfOld[static_cast<std::size_t>(old)];
        if (now < 0 || static_cast<std::size_t>(now) >= tables.size()) continue;
        // The whole head is rebuilt: two index bytes, then the table's name. The zero fill closes
        // the name, of which at most kDrumNameChars - 1 bytes are copied.
        std::uint8_t bytes[kDrumStaffHeadBytes] = {};
        bytes[0] = static_cast<std::uint8_t>(now & 0xFF);
        bytes[1] = static_cast<std::uint8_t>(now >> 8);
        const _DRUMTABLEITEM& table = *tables[static_cast<std::size_t>(now)];
        std::memcpy(bytes + 2, table.tableName, strnlen(table.tableName, kDrumNameChars - 1));
        staff->SetHead(static_cast<short>(sizeof bytes), bytes);
        doc.m_bChanged = 1;
    }
}

// Key 60 has pitch 0 and octave 60 / 12 - 1 = 4, giving "C4"; key 0 gives "C-1".
std::string midiKeyName(int key) {
    const int pitch = ((key % 12) + 12) % 12;
    const std::string name = textOr(kPitchNames + static_cast<std::uint32_t>(pitch), kPitchFallback[pitch]).toStdString();
    return name + std::to_string(key / 12 - 1);
}

// CDlgInput ------------------------------------------------------------------------------------------------

CDlgInput::CDlgInput(const QString& caption, const QString& text, QWidget* parent) : QDialog(parent) {
    setObjectName(QString::number(IDD));
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    edit_ = new QLineEdit(text);
    setControlId(*edit_, IDC_TEXT);
    edit_->setMaxLength(kMaxChars);
    edit_->setMinimumWidth(240);
    layout->addWidget(edit_);
    addDialogButtons(*this, *layout);
}

QString CDlgInput::text() const { return edit_->text(); }

// The edit's own limit counts characters, so the size in code page bytes is checked here as well.
// After either message the dialog stays open with the text in place.
void CDlgInput::accept() {
    if (edit_->text().isEmpty()) {
        showBox(IDS_EMPTY, CDlgDrumSetup::IDS_NAME_CAPTION, ui::MB_OK | ui::MB_ICONSTOP);
        return;
    }
    DataCheck check;
    if (!check.text(*edit_, CDlgDrumSetup::kNameBytes)) return;
    QDialog::accept();
}

// CDlgDrumSetup --------------------------------------------------------------------------------------------

CDlgDrumSetup::CDlgDrumSetup(CKvDoc* doc, int mode, DrumTables& app, DrumSettings& settings, QWidget* parent)
    : QDialog(parent), doc_(doc), mode_(mode), app_(app), settings_(settings) {
    setObjectName(QString::number(IDD));
    setWindowTitle("Drum Map");
    // Cancel gives nullopt, which uniqueName passes on, so that newTable, copyTable and
    // renameTable stop without changing a table.
    askName = [this](const QString& caption, const QString& initial) -> std::optional<QString> {
        CDlgInput input(caption, initial, this);
        if (input.exec() != QDialog::Accepted) return std::nullopt;
        return input.text();
    };
    const DrumTableArray& source = app_.tables();
    // The first table's path stands for the whole set: save and importTables write it into the
    // tables they take in. Without tables it stays empty.
    if (!source.empty()) path_ = std::string(source[0]->filePath, strnlen(source[0]->filePath, kDrumPathChars));
    // The records are copied, not shared, so leaving the dialog without a save keeps the program's
    // tables as they were.
    for (std::size_t i = 0; i < source.size() && i < static_cast<std::size_t>(kMaxDrumTables); ++i) {
        tables_.push_back(std::make_unique<_DRUMTABLEITEM>(*source[i]));
        origin_.push_back(static_cast<int>(i));
    }
    // Mode 1 opens on the table named in the settings, any other mode on the first. An index
    // outside the copied tables falls back to 0.
    current_ = mode_ == 1 ? settings_.tableIndex : 0;
    if (current_ < 0 || current_ >= tableCount()) current_ = 0;
    key_ = std::clamp<int>(settings_.instrumentNo, 0, static_cast<int>(kDrumKeyCount) - 1);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    layout->addLayout(top);
    tableCombo_ = new QComboBox;
    setControlId(*tableCombo_, IDC_TABLES);
    tableCombo_->setMinimumWidth(200);
    top->addWidget(new QLabel("Drum map"));
    top->addWidget(tableCombo_, 1);
    menuButton_ = new QPushButton("Table \u25BE");
    setControlId(*menuButton_, IDC_MENU);
    menu_ = new QMenu(this);
    menuButton_->setMenu(menu_);
    // The entries carry the current table's name, so they are built anew each time the menu opens.
    connect(menu_, &QMenu::aboutToShow, this, [this] { updateMenu(); });
    top->addWidget(menuButton_);

    auto* body = new QHBoxLayout;
    layout->addLayout(body);
    keys_ = new QTreeWidget;
    setControlId(*keys_, IDC_KEYS);
    keys_->setColumnCount(3);
    keys_->setHeaderLabels({textOr(62070, "Instrument"), textOr(62071, "Note"), textOr(62072, "Key")});
    keys_->setRootIsDecorated(false);
    keys_->setAllColumnsShowFocus(true);
    keys_->setColumnWidth(0, 145);
    keys_->setColumnWidth(1, 40);
    keys_->setColumnWidth(2, 35);
    keys_->setMinimumSize(250, 300);
    body->addWidget(keys_, 1);
    auto* side = new QGridLayout;
    body->addLayout(side);
    head_ = new QComboBox;
    setControlId(*head_, IDC_HEAD);
    head_->setIconSize(QSize(27, 22));
    for (int h = 0; h < kHeads; ++h) head_->addItem(headIcon(h), kHeadNames[h]);
    side->addWidget(new QLabel("Head"), 0, 0);
    side->addWidget(head_, 0, 1);
    positions_ = new QListWidget;
    setControlId(*positions_, IDC_POSITION);
    // The labels count from 1 and the rows from 0: the row labelled 5 is position 4 in a key's
    // word.
    for (int p = 0; p < kPositions; ++p) positions_->addItem(QString::number(p + 1));
    positions_->setFixedSize(50, 90);
    auto* picture = new StaffPicture(*this);
    setControlId(*picture, IDC_PICTURE);
    picture_ = picture;
    side->addWidget(new QLabel("Position"), 1, 0);
    auto* staffRow = new QHBoxLayout;
    staffRow->addWidget(positions_);
    staffRow->addWidget(picture_);
    side->addLayout(staffRow, 1, 1);
    default_ = new QCheckBox("Default key of the position");
    setControlId(*default_, IDC_DEFAULT);
    side->addWidget(default_, 2, 0, 1, 2);
    side->setRowStretch(3, 1);

    // help_ is tested at the click because setHelp supplies it after construction.
    auto* buttons = addDialogButtons(*this, *layout, [this] {
        if (help_) help_->open(kHelpDrumSetupTopic, this);
    });
    helpButton_ = buttons->button(QDialogButtonBox::Help);
    helpButton_->hide();

    fillTableCombo();
    fillKeys();
    connect(tableCombo_, &QComboBox::currentIndexChanged, this, [this](int i) {
        // The handlers below store edits into tables_ as they happen, so a switch has nothing left
        // to save and just reloads the list. The index is -1 when the box is emptied.
        if (!loading_ && i >= 0) {
            current_ = i;
            fillKeys();
        }
    });
    connect(keys_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (loading_ || !item) return;
        key_ = keys_->indexOfTopLevelItem(item);
        showKey();
    });
    connect(keys_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (loading_) return;
        // The name, the check mark and the word all live in column 0, so a tick arrives here as
        // well as a typed name. Writing the shortened name back would raise this signal again,
        // hence loading_.
        const int key = keys_->indexOfTopLevelItem(item);
        if (column == 0) {
            loading_ = true;
            // A name is kept as whole characters in its 64-byte field.
            item->setText(0, QString::fromStdString(platform::codePageToUtf8(fitName(item->text(0), kNameBytes))));
            loading_ = false;
        }
        // A tick on the selected key decides whether its head, position and default controls are
        // enabled, so they are shown anew.
        if (key == key_) showKey();
        storeRows();
    });
    connect(head_, &QComboBox::currentIndexChanged, this, [this] {
        if (!loading_) storeKey();
    });
    connect(positions_, &QListWidget::currentRowChanged, this, [this] {
        if (!loading_) storeKey();
    });
    connect(default_, &QCheckBox::toggled, this, [this](bool on) {
        if (!loading_) setDefault(on);
    });
}

CDlgDrumSetup::~CDlgDrumSetup() = default;

// Adding the first item to an empty box selects it. Without loading_ the handler would take that
// as the user's choice and set current_ to 0 before it is restored here.
void CDlgDrumSetup::fillTableCombo() {
    loading_ = true;
    tableCombo_->clear();
    for (const auto& t : tables_) tableCombo_->addItem(nameOf(t->tableName, kDrumNameChars));
    tableCombo_->setCurrentIndex(current_);
    loading_ = false;
}

// An index outside the tables goes to the first table, where selectTable goes to the nearest: with
// 3 tables, index 5 gives 0 here and 2 there.
void CDlgDrumSetup::setCurrentTable(int index) {
    current_ = index >= 0 && index < tableCount() ? index : 0;
    fillTableCombo();
    fillKeys();
}

// The inner maximum keeps the upper bound at 0 when there are no tables, so that std::clamp gets a
// valid range.
void CDlgDrumSetup::selectTable(int index) {
    current_ = std::clamp(index, 0, std::max(tableCount() - 1, 0));
    fillTableCombo();
    fillKeys();
}

// Row number and MIDI key are the same, which the handlers rely on when they turn a row into a
// key. The word is kept in the row's user data, and the check mark is derived from its sounding
// bit.
void CDlgDrumSetup::fillKeys() {
    loading_ = true;
    keys_->clear();
    if (tables_.empty()) {
        loading_ = false;
        return;
    }
    const _DRUMTABLEITEM& t = *tables_[static_cast<std::size_t>(current_)];
    for (int k = 0; k < static_cast<int>(kDrumKeyCount); ++k) {
        auto* item = new QTreeWidgetItem(keys_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
        item->setText(0, nameOf(t.keyNames[k], kDrumNameChars));
        item->setText(1, QString::fromStdString(midiKeyName(k)));
        item->setText(2, QString::number(k));
        const std::uint16_t word = t.keyEntries[k];
        item->setData(0, Qt::UserRole, word);
        item->setCheckState(0, (word & kDrumSoundingKeyBit) ? Qt::Checked : Qt::Unchecked);
    }
    loading_ = false;
    // The key number outlives a change of table, so the same key is selected in the new one. This
    // also fills the side controls.
    selectKey(key_);
}

// A key without a row changes nothing. The list's handler is held off during the selection, so
// showKey has to be called here.
void CDlgDrumSetup::selectKey(int key) {
    QTreeWidgetItem* item = keys_->topLevelItem(key);
    if (!item) return;
    key_ = key;
    loading_ = true;
    keys_->setCurrentItem(item);
    keys_->scrollToItem(item, QAbstractItemView::PositionAtTop);
    loading_ = false;
    showKey();
}

// Loads the side controls from the selected row, the reverse of storeKey. It runs under loading_,
// because each control set here would otherwise store a half-loaded key.
void CDlgDrumSetup::showKey() {
    QTreeWidgetItem* item = keys_->topLevelItem(key_);
    if (!item) return;
    const bool used = item->checkState(0) == Qt::Checked;
    const auto word = static_cast<std::uint16_t>(item->data(0, Qt::UserRole).toUInt());
    loading_ = true;
    head_->setEnabled(used);
    positions_->setEnabled(used);
    default_->setEnabled(used);
    // The clamping affects what is shown; the row keeps its word until a control is edited and
    // storeKey takes over the controls' values.
    head_->setCurrentIndex(std::clamp(headOf(word), 0, kHeads - 1));
    positions_->setCurrentRow(std::clamp(positionOf(word), 0, kPositions - 1));
    positions_->scrollToItem(positions_->currentItem(), QAbstractItemView::PositionAtTop);
    default_->setChecked((word & kDrumDefaultKeyBit) != 0);
    loading_ = false;
    // The cast holds because the constructor puts a StaffPicture, and nothing else, into picture_.
    // The flag makes its ledger lines dotted.
    static_cast<StaffPicture*>(picture_)->secondKind_ = secondKind_;
    picture_->update();
}

// Builds the selected key's word anew from the controls and then lets storeRows bring the table in
// line.
void CDlgDrumSetup::storeKey() {
    QTreeWidgetItem* item = keys_->topLevelItem(key_);
    if (!item) return;
    const auto old = static_cast<std::uint16_t>(item->data(0, Qt::UserRole).toUInt());
    // With nothing selected a control reports -1, which counts as 0 here; a negative number would
    // spill into the flag bits.
    auto word = static_cast<std::uint16_t>((std::max(head_->currentIndex(), 0) << kDrumHeadShift) + std::max(positions_->currentRow(), 0));
    if (item->checkState(0) == Qt::Checked) word |= kDrumSoundingKeyBit;
    if (default_->isChecked()) word |= kDrumDefaultKeyBit;
    word |= old & kOrientationBit;
    loading_ = true;
    item->setData(0, Qt::UserRole, word);
    loading_ = false;
    storeRows();
    picture_->update();
}

// Writes the whole list back, not just the changed key, because keyMap and defaultHeads are
// derived from the marks of all the keys. They are cleared first, so that a removed mark leaves no
// old entry.
void CDlgDrumSetup::storeRows() {
    if (tables_.empty()) return;
    _DRUMTABLEITEM& t = *tables_[static_cast<std::size_t>(current_)];
    for (auto& row : t.keyMap) std::fill(std::begin(row), std::end(row), kDrumNone);
    std::fill(std::begin(t.defaultHeads), std::end(t.defaultHeads), std::uint8_t{2});
    for (int k = 0; k < static_cast<int>(kDrumKeyCount) && k < keys_->topLevelItemCount(); ++k) {
        QTreeWidgetItem* item = keys_->topLevelItem(k);
        setField(t.keyNames[k], kDrumNameChars, fitName(item->text(0), kNameBytes));
        // The check mark decides the sounding bit: a tick changes the row's check state but not
        // the word in its user data.
        auto word = static_cast<std::uint16_t>(item->data(0, Qt::UserRole).toUInt());
        if (item->checkState(0) == Qt::Checked) word |= kDrumSoundingKeyBit;
        else word &= static_cast<std::uint16_t>(~kDrumSoundingKeyBit);
        t.keyEntries[k] = word;
        const int position = positionOf(word);
        // A key enters the maps when it both sounds and has the default mark. Key 38 with head 1
        // at position 5 gives keyMap[1][5] = 38 and defaultHeads[5] = 1. If several marked keys
        // share a position, the highest one sets defaultHeads, since keys run upwards.
        if ((word & kDrumSoundingKeyBit) && (word & kDrumDefaultKeyBit) && position < kPositions) {
            const int head = headOf(word);
            t.keyMap[head][position] = static_cast<std::uint8_t>(k);
            t.defaultHeads[position] = static_cast<std::uint8_t>(head);
        }
    }
}

// Nothing is stored here: the changed check state raises itemChanged, whose handler updates the
// controls and the table. setHead, setPosition and renameKey work through their signals in the
// same way.
void CDlgDrumSetup::setKeyUsed(int key, bool used) {
    if (QTreeWidgetItem* item = keys_->topLevelItem(key)) item->setCheckState(0, used ? Qt::Checked : Qt::Unchecked);
}

void CDlgDrumSetup::setHead(int head) { head_->setCurrentIndex(head); }
void CDlgDrumSetup::setPosition(int position) { positions_->setCurrentRow(position); }

// The box is set under loading_ so that its toggled signal does not call this method a second
// time.
void CDlgDrumSetup::setDefault(bool on) {
    loading_ = true;
    default_->setChecked(on);
    loading_ = false;
    if (on) {
        // The other keys at this position give up the mark.
        const int position = std::max(positions_->currentRow(), 0);
        loading_ = true;
        for (int k = 0; k < keys_->topLevelItemCount(); ++k) {
            if (k == key_) continue;
            QTreeWidgetItem* item = keys_->topLevelItem(k);
            const auto word = static_cast<std::uint16_t>(item->data(0, Qt::UserRole).toUInt());
            if (positionOf(word) == position && (word & kDrumDefaultKeyBit))
                item->setData(0, Qt::UserRole, static_cast<std::uint16_t>(word & ~kDrumDefaultKeyBit));
        }
        loading_ = false;
    }
    // Comes last because it ends in storeRows, which reads the marks of the whole list; the other
    // keys must have given theirs up by then.
    storeKey();
}

// The handler of the changed item shortens the name to kNameBytes and stores it.
void CDlgDrumSetup::renameKey(int key, const QString& name) {
    if (QTreeWidgetItem* item = keys_->topLevelItem(key)) item->setText(0, name);
}

// Asks until the name fits or the user cancels, offering the last answer again each time. except
// is the table being renamed, whose own name must not count as taken; -1 compares with all of
// them. The result is in code page bytes, ready for setField.
std::optional<std::string> CDlgDrumSetup::uniqueName(const QString& caption, const QString& initial, int except) {
    QString text = initial;
    for (;;) {
        const std::optional<QString> answer = askName(caption, text);
        if (!answer) return std::nullopt;
        text = *answer;
        if (text.isEmpty()) {
            showBox(CDlgInput::IDS_EMPTY, IDS_NAME_CAPTION, ui::MB_OK | ui::MB_ICONSTOP);
            continue;
        }
        // A name the file cannot hold is treated like one in use and gets the same message, as
        // does one that is too long.
        bool taken = !holdableName(text);
        for (int i = 0; i < tableCount() && !taken; ++i)
            if (i != except && nameOf(tables_[static_cast<std::size_t>(i)]->tableName, kDrumNameChars)
                                       .compare(text, Qt::CaseInsensitive) == 0)
                taken = true;
        const std::string bytes = platform::utf8ToCodePage(text.toStdString());
        if (taken || bytes.size() > static_cast<std::size_t>(kNameBytes)) {
            ask(IDS_NAME_TAKEN, ui::loadString(IDS_NAME_TAKEN), IDS_NAME_CAPTION, ui::MB_OK | ui::MB_ICONSTOP);
            continue;
        }
        return bytes;
    }
}

// The limit is tested before the name is asked for, so the user does not type one in vain.
void CDlgDrumSetup::newTable() {
    if (tableCount() >= kMaxDrumTables) {
        showBox(IDS_TEN_TABLES, IDS_TABLE_CAPTION, ui::MB_OK | ui::MB_ICONEXCLAMATION);
        return;
    }
    const std::optional<std::string> name = uniqueName(tr("New drum map"), QString(), -1);
    if (!name) return;
    auto table = std::make_unique<_DRUMTABLEITEM>();
    // The new table takes its key names from the first table, but no head, position or mark.
    if (!tables_.empty()) std::memcpy(table->keyNames, tables_[0]->keyNames, sizeof table->keyNames);
    std::memcpy(table->filePath, path_.data(), std::min(path_.size(), kDrumPathChars - 1));
    setField(table->tableName, kDrumNameChars, *name);
    for (auto& row : table->keyMap) std::fill(std::begin(row), std::end(row), kDrumNone);
    std::fill(std::begin(table->defaultHeads), std::end(table->defaultHeads), kDrumNone);
    tables_.push_back(std::move(table));
    // -1 tells save that no table of the program's array stands behind this one. origin_ must grow
    // and shrink together with tables_.
    origin_.push_back(-1);
    selectTable(tableCount() - 1);
}

void CDlgDrumSetup::deleteTable() {
    if (tables_.empty()) {
        showBox(IDS_NO_TABLE, 0, ui::MB_OK | ui::MB_ICONEXCLAMATION);
        return;
    }
    // The first table stays: it can be neither deleted nor renamed, so a list that has tables
    // never becomes empty.
    if (current_ == 0) return;
    const std::string name = platform::codePageToUtf8(std::string(tables_[static_cast<std::size_t>(current_)]->tableName,
                                                                  strnlen(tables_[static_cast<std::size_t>(current_)]->tableName, kDrumNameChars)));
    std::string text = ui::loadString(IDS_ASK_DELETE);
    // With the suffix "]" a table Jazz appears as "[Jazz]" in place of the %s. A text without %s
    // gets the name put in front.
    const std::string inserted = "[" + name + textOr(IDS_DELETE_SUFFIX, "]").toStdString();
    if (const std::size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, inserted);
    else text = inserted + " " + text;
    if (ask(IDS_ASK_DELETE, text, IDS_TABLE_CAPTION, ui::MB_OKCANCEL | ui::MB_ICONQUESTION) != ui::IDOK) return;
    tables_.erase(tables_.begin() + current_);
    origin_.erase(origin_.begin() + current_);
    // The table before the deleted one is shown; it exists because index 0 was turned away above.
    selectTable(current_ - 1);
}

void CDlgDrumSetup::renameTable() {
    if (tables_.empty() || current_ == 0) return;
    _DRUMTABLEITEM& t = *tables_[static_cast<std::size_t>(current_)];
    const std::optional<std::string> name = uniqueName(tr("Rename drum map"), nameOf(t.tableName, kDrumNameChars), current_);
    if (!name) return;
    setField(t.tableName, kDrumNameChars, *name);
    fillTableCombo();
}

void CDlgDrumSetup::copyTable() {
    if (tableCount() >= kMaxDrumTables) {
        showBox(IDS_TEN_TABLES, IDS_TABLE_CAPTION, ui::MB_OK | ui::MB_ICONEXCLAMATION);
        return;
    }
    if (tables_.empty()) return;
    const std::optional<std::string> name = uniqueName(tr("Copy drum map"), QString(), -1);
    if (!name) return;
    // Brings the shown rows into the current table before it is copied. It follows the name
    // prompt, so a cancel returns earlier.
    storeRows();
    auto copy = std::make_unique<_DRUMTABLEITEM>(*tables_[static_cast<std::size_t>(current_)]);
    setField(copy->tableName, kDrumNameChars, *name);
    tables_.push_back(std::move(copy));
    origin_.push_back(-1);
    selectTable(tableCount() - 1);
}

// Null takes the Help button away again.
void CDlgDrumSetup::setHelp(HelpOpener* help) {
    help_ = help;
    helpButton_->setVisible(help != nullptr);
}

void CDlgDrumSetup::importTables() {
    if (!chooser_) return;
    FileRequest request;
    request.title = ui::loadString(IDS_IMPORT_TITLE);
    request.filter = "Drum map files (*.ini)|*.ini||";
    std::string path;
    // Repeats the file choice until the name passes as a drum map file; an empty choice is a
    // cancel and ends the import with nothing changed.
    for (;;) {
        const std::vector<std::string> chosen = chooser_->choose(request, this);
        if (chosen.empty()) return;
        path = chosen.front();
        if (namesDrumTable(path)) break;
        showBox(IDS_NOT_DRUM_FILE, IDS_TABLE_CAPTION, ui::MB_OK | ui::MB_ICONEXCLAMATION);
    }
    storeRows();
    std::vector<std::string> taken;
    std::vector<std::string> noRoom;
    const int before = tableCount();
    for (auto& table : readDrumTableFile(path)) {
        const QString name = nameOf(table->tableName, kDrumNameChars);
        // tables_ grows during the loop, so the second of two equal names in one file is left out
        // as well, whatever their case.
        const bool held = !holdableName(name) || std::any_of(tables_.begin(), tables_.end(), [&](const auto& t) {
            return nameOf(t->tableName, kDrumNameChars).compare(name, Qt::CaseInsensitive) == 0;
        });
        // A refused name is listed as such even when the editor is full; the other list takes
        // names that failed for lack of room alone.
        if (held || tableCount() >= kMaxDrumTables) {
            (held ? taken : noRoom).push_back("\"" + name.toStdString() + "\"");
            continue;
        }
        // The table came with the path of the file it was read from; it now belongs to the
        // editor's own file.
        std::memset(table->filePath, 0, kDrumPathChars);
        std::memcpy(table->filePath, path_.data(), std::min(path_.size(), kDrumPathChars - 1));
        RebuildDrumTableIndex(*table);
        tables_.push_back(std::move(table));
        origin_.push_back(-1);
    }
    const auto listed = [](const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
        return text;
    };
    if (!taken.empty() || !noRoom.empty()) {
        std::string text = "Some drum maps of " + path + " were left out.";
        if (!taken.empty()) text += "\nNames the editor holds already or a drum map file cannot hold: " + listed(taken) + ".";
        if (!noRoom.empty()) text += "\nThe editor holds 10 drum maps at most: " + listed(noRoom) + ".";
        ask(0, text, IDS_TABLE_CAPTION, ui::MB_OK | ui::MB_ICONEXCLAMATION);
    }
    // The first imported table is shown: with 3 tables before, that is index 3. If none came in,
    // the selection stays.
    if (tableCount() > before) selectTable(before);
}

void CDlgDrumSetup::updateMenu() {
    menu_->clear();
    const QString name = tables_.empty() ? QString() : nameOf(tables_[static_cast<std::size_t>(current_)]->tableName, kDrumNameChars);
    // The id is kept as the action's data, so an entry can be found without its text. The action
    // is returned so that entries can be disabled where they are added.
    const auto add = [&](int id, const QString& text, std::function<void()> run) {
        QAction* action = menu_->addAction(text);
        action->setData(id);
        connect(action, &QAction::triggered, this, std::move(run));
        return action;
    };
    add(ID_NEW, "New drum map...", [this] { newTable(); });
    add(ID_DELETE, "Delete " + name, [this] { deleteTable(); })->setEnabled(current_ != 0);
    add(ID_RENAME, "Rename " + name + "...", [this] { renameTable(); })->setEnabled(current_ != 0);
    add(ID_COPY, "Copy " + name + "...", [this] { copyTable(); });
    add(ID_IMPORT, "Import drum maps...", [this] { importTables(); })->setEnabled(chooser_ != nullptr);
    menu_->addSeparator();
    add(ID_SAVE, "Save", [this] { save(); });
}

// Returns false when the user declines or the file cannot be written; accept then leaves the
// dialog open.
bool CDlgDrumSetup::save() {
    storeRows();
    settings_.instrumentNo = static_cast<std::int16_t>(key_);
    settings_.tableIndex = current_;
    DrumTableArray& target = app_.tables();
    // The question comes in mode 0, when the number of tables is unchanged and the shown table's
    // key words differ from the program's at the same index. Cancel returns before the program's
    // array is touched.
    if (mode_ == 0 && tableCount() == static_cast<int>(target.size()) && current_ < tableCount()) {
        const _DRUMTABLEITEM& mine = *tables_[static_cast<std::size_t>(current_)];
        const _DRUMTABLEITEM& theirs = *target[static_cast<std::size_t>(current_)];
        if (std::memcmp(mine.keyEntries, theirs.keyEntries, sizeof mine.keyEntries) != 0 &&
            ask(IDS_ASK_CHANGED, ui::loadString(IDS_ASK_CHANGED), 0, ui::MB_OKCANCEL | ui::MB_ICONQUESTION) != ui::IDOK)
            return false;
    }
    // The array object stays where the engine points; only its records are replaced. The old ones come
    // back when the file cannot be written.
    DrumTableArray previous;
    previous.swap(target);
    for (const auto& t : tables_) {
        auto copy = std::make_unique<_DRUMTABLEITEM>(*t);
        // The whole path field is cleared first, so nothing of a longer path remains and the last
        // byte stays zero.
        std::memset(copy->filePath, 0, kDrumPathChars);
        std::memcpy(copy->filePath, path_.data(), std::min(path_.size(), kDrumPathChars - 1));
        RebuildDrumTableIndex(*copy);
        target.push_back(std::move(copy));
    }
    bool written = false;
    try {
        // SaveDrumTables is given no tables, so the new records must be in the program's array
        // before the call. An exception counts as a failed write, so that the old records are put
        // back in that case too.
        written = app_.SaveDrumTables();
    } catch (const std::exception&) {
        written = false;  // a read or write error of the file's stream
    }
    if (!written) {
        // tables_ has not been changed, so the user's edits are still in the dialog for another
        // try.
        target.swap(previous);
        ui::showMessageText("The drum map file cannot be written: " + path_, ui::MB_OK | ui::MB_ICONEXCLAMATION);
        return false;
    }
    // The editor shows what was stored; its tables are the program's from now on.
    std::vector<int> moved(previous.size(), -1);
    // moved maps old indexes to new ones. If table 1 of three was deleted, origin_ is {0, 2} and
    // moved becomes {0, -1, 1}; added tables have no old index and do not appear. origin_ is then
    // renumbered, because a later save in the same dialog starts from the array just stored.
    for (std::size_t i = 0; i < tables_.size(); ++i) {
        *tables_[i] = *target[i];
        if (origin_[i] >= 0 && static_cast<std::size_t>(origin_[i]) < moved.size()) moved[static_cast<std::size_t>(origin_[i])] = static_cast<int>(i);
        origin_[i] = static_cast<int>(i);
    }
    // Called after the file is written and the array is final, so the receiver can look up the new
    // indexes in it.
    if (tablesMoved) tablesMoved(moved);
    return true;
}

// The menu's Save calls save directly and keeps the dialog open; OK closes it, provided the save
// succeeded.
void CDlgDrumSetup::accept() {
    if (save()) QDialog::accept();
}

}  // namespace partivona
