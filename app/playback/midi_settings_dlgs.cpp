/*
 * Three modal settings dialogs: the MIDI output device, the metronome's beats, and the options for
 * recording. Each constructor fills its widgets from the current settings, and the settings are
 * written only in accept, so Cancel leaves them as they were. The device dialog acts on the play
 * control and the caller's port numbers, the metronome dialog on the CKvCtrlTool statics and the
 * play control, and the recording dialog on the statics alone. All three share one button row,
 * whose Help does nothing when no HelpOpener was given.
 */
#include "app/playback/midi_settings_dlgs.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

#include <QApplication>
#include <QBitmap>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStylePainter>
#include <QVBoxLayout>

#include "app/shell/help_opener.h"
#include "app/shell/note_names.h"
#include "engine/model/kv_ctrl_tool.h"
#include "platform/ui/command_ids.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resource_bundle.h"

namespace partivona {
namespace {

namespace ui = platform::ui;

// Channels are shown as 1 to 16 but stored and sent as 0 to 15, so the metronome dialog adds 1
// when loading and subtracts 1 when saving.
constexpr int kMinChannel = 1, kMaxChannel = 16;
constexpr int kMinVelocity = 1, kMaxVelocity = 127;
constexpr int kLowestOctave = -2;
constexpr int kMaxKey = 127;

// The buttons of every settings dialog: OK, Cancel and Help.
QDialogButtonBox* addButtons(QDialog& dialog, QBoxLayout& layout, std::function<void()> help) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help);
    // accept is virtual, so this connection reaches the override of the dialog concerned, which
    // does its checks and saving before it calls QDialog::accept.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // The dialog is the context object, so the connection ends with it and the callback cannot run
    // on a destroyed dialog.
    QObject::connect(buttons, &QDialogButtonBox::helpRequested, &dialog, std::move(help));
    layout.addWidget(buttons);
    return buttons;
}

// The dialog data check of an integer edit: the value, or nullopt after the message (the edit then
// has the focus).
std::optional<int> checkedInt(QLineEdit& edit, int low, int high) {
    // Empty text, text that is no number and a number too large for int all leave ok false, and so
    // end in the same message as a value out of range.
    bool ok = false;
    const int value = edit.text().trimmed().toInt(&ok);
    if (ok && value >= low && value <= high) return value;
    char text[96];
    std::snprintf(text, sizeof text, "Please enter an integer between %d and %d.", low, high);
    ui::showMessageText(text, ui::MB_OK | ui::MB_ICONEXCLAMATION);
    edit.setFocus();
    edit.selectAll();
    return std::nullopt;
}

// index must be 0 to 11, as the fallback table is read without a check. The table serves when the
// resources have no string for the pitch.
std::string pitchName(int index) {
    static constexpr std::array<const char*, 12> kFallback = {"C", "C#", "D", "D#", "E", "F",
                                                               "F#", "G", "G#", "A", "A#", "B"};
    const auto text = ui::findString(IDS_PITCH_NAME_FIRST + static_cast<std::uint32_t>(index));
    return text ? *text : kFallback[static_cast<std::size_t>(index)];
}

// The note-value list: each entry a picture, 24 pixels high; the entry with the focus is highlighted and
// its picture inverted.
class NoteValueDelegate : public QStyledItemDelegate {
public:
    explicit NoteValueDelegate(std::array<QImage, CDlgRecordSet::kEntries> pictures, QObject* parent)
        : QStyledItemDelegate(parent), pictures_(std::move(pictures)) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool focus = option.state & (QStyle::State_Selected | QStyle::State_HasFocus);
        drawEntry(*painter, option.rect, index.row(), focus, option.palette);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), CDlgRecordSet::kEntryHeight};
    }

    // Used both for the rows of the open list and for the closed combo box, so the two look alike.
    // An entry outside the table, such as -1 for no selection, beeps and draws nothing.
    void drawEntry(QPainter& painter, const QRect& rect, int entry, bool focus, const QPalette& palette) const {
        if (entry < 0 || entry >= CDlgRecordSet::kEntries) {
            QApplication::beep();
            return;
        }
        // A local copy, so that the inversion below replaces this variable and leaves the stored
        // picture as it is for the next paint.
        QImage picture = pictures_[static_cast<std::size_t>(entry)];
        if (focus && !picture.isNull()) {
            // Inverted: the ink in the highlighted text colour, the paper the highlight.
            QImage ink(picture.size(), QImage::Format_ARGB32);
            ink.fill(Qt::transparent);
            QPainter inkPainter(&ink);
            // The mask leaves out exactly white pixels, so any other colour counts as ink. The
            // fill reaches only the ink, and the rest stays transparent to let the highlight
            // behind it show through.
            inkPainter.setClipRegion(QRegion(QBitmap::fromImage(picture.createMaskFromColor(qRgb(255, 255, 255), Qt::MaskOutColor))));
            inkPainter.fillRect(ink.rect(), palette.color(QPalette::HighlightedText));
            // Painting on the image has to be finished before the image is assigned and drawn.
            inkPainter.end();
            picture = ink;
        }
        painter.fillRect(rect, focus ? palette.color(QPalette::Highlight) : QColor(Qt::white));
        // Centred across and one pixel below the top: in a field 80 wide, a picture 60 wide starts
        // 10 pixels from the left. With no picture, only the background is drawn.
        if (!picture.isNull()) painter.drawImage(rect.left() + (rect.width() - picture.width()) / 2, rect.top() + 1, picture);
    }

private:
    std::array<QImage, CDlgRecordSet::kEntries> pictures_;
};

// The closed list shows the selected entry's picture.
class NoteValueCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    NoteValueDelegate* delegate = nullptr;

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        // The style draws just the frame and the arrow; the picture then goes into the edit field,
        // where the text would otherwise be.
        option.currentText.clear();
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        if (delegate) delegate->drawEntry(painter, field, currentIndex(), hasFocus(), palette());
    }
};

}  // namespace

// CDlgMidiSet ------------------------------------------------------------------------------------------

CDlgMidiSet::CDlgMidiSet(PlayDevices& play, MidiPortNumbers& ports, HelpOpener* help, QWidget* parent)
    : QDialog(parent), play_(play), ports_(ports), help_(help), list_(new QComboBox) {
    setWindowTitle("MIDI Device");
    list_->setObjectName(QString::number(IDC_DEVICE_LIST));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox("MIDI output device");
    auto* inner = new QVBoxLayout(group);
    inner->addWidget(list_);
    layout->addWidget(group);
    addButtons(*this, *layout, [this] { OnHelp(); });

    const int count = std::min<int>(play_.GetMidiOutNumDevs(), kMaxEntries);
    std::vector<std::uint8_t> name(kNameBufferBytes);
    // numbers_ runs parallel to the list rows, because a device whose name cannot be read is left
    // out. If device 1 of 0, 1 and 2 fails, rows 0 and 1 stand for devices 0 and 2, so a row must
    // go through numbers_ to become a device number.
    for (int i = 0; i < count; ++i) {
        const auto device = static_cast<std::int16_t>(i);
        // The buffer is reused, so it is cleared to keep a longer earlier name from showing behind
        // a shorter one. Setting the last byte to 0 after the call ends the text even if the name
        // fills the buffer.
        std::fill(name.begin(), name.end(), std::uint8_t{0});
        if (play_.GetDeviceName(device, name, static_cast<std::int16_t>(name.size())) == -1) continue;
        name.back() = 0;
        list_->addItem(QString::fromUtf8(reinterpret_cast<const char*>(name.data())));
        numbers_.push_back(device);
    }
    if (numbers_.empty()) {
        list_->addItem("No MIDI output device");
        list_->setEnabled(false);
        // -1 marks that the single row is only a notice; accept then closes nothing and, as
        // numbers_ is empty, opens nothing.
        selected_ = -1;
        return;
    }
    const auto current = std::find(numbers_.begin(), numbers_.end(), ports_.output);
    // The row of the current output, or row 0 if there is none or it is not listed. With devices 0
    // and 2 listed, output 2 selects row 1.
    selected_ = ports_.output != -1 && current != numbers_.end() ? static_cast<int>(current - numbers_.begin()) : 0;
    list_->setCurrentIndex(selected_);
}

void CDlgMidiSet::accept() {
    // The device preselected at construction is closed before the chosen one is opened; if they
    // are the same device, it is closed and opened again.
    if (selected_ >= 0) play_.StrmDevClose(numbers_[static_cast<std::size_t>(selected_)]);
    const int chosen = list_->currentIndex();
    if (!numbers_.empty() && chosen >= 0 && chosen < static_cast<int>(numbers_.size())) {
        const std::int16_t device = numbers_[static_cast<std::size_t>(chosen)];
        play_.StrmDevOpen(device);
        ports_.output = device;
    }
    QDialog::accept();
}

void CDlgMidiSet::OnHelp() {
    if (help_) help_->open(kHelpMidiSetTopic, this);
}

// CDlgPlaySet ------------------------------------------------------------------------------------------

std::vector<std::string> CDlgPlaySet::KeyNames() {
    // Names run upward from octave -2: with the fallback names, entry 0 is "C-2", entry 12 "C-1"
    // and entry 24 "C0". The count is tested in both loops, so the list may end inside an octave.
    std::vector<std::string> names;
    names.reserve(kKeyEntries);
    for (int octave = kLowestOctave; static_cast<int>(names.size()) < kKeyEntries; ++octave)
        for (int pitch = 0; pitch < 12 && static_cast<int>(names.size()) < kKeyEntries; ++pitch)
            names.push_back(pitchName(pitch) + std::to_string(octave));
    return names;
}

CDlgPlaySet::CDlgPlaySet(PlayDevices& play, HelpOpener* help, QWidget* parent)
    : QDialog(parent), play_(play), help_(help) {
    setWindowTitle("Metronome");
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);

    const std::vector<std::string> names = KeyNames();
    QStringList items;
    for (const std::string& n : names) items << QString::fromStdString(n);

    auto makeEdit = [](int id, int value) {
        auto* edit = new QLineEdit(QString::number(value));
        edit->setObjectName(QString::number(id));
        edit->setMaximumWidth(48);
        return edit;
    };
    auto makeSpin = [](int id, int low, int high, QLineEdit* buddy) {
        auto* spin = new QSpinBox;
        spin->setObjectName(QString::number(id));
        spin->setRange(low, high);
        spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        spin->setFixedWidth(18);  // only the arrows: the edit beside it holds the value
        // Set before the signal is connected, so clamping does not overwrite the edit. A stored
        // velocity of 0 stays visible as 0 while the arrows start from 1, and accept then asks for
        // a valid value.
        spin->setValue(std::clamp(buddy->text().toInt(), low, high));
        // The link runs one way: the arrows write the edit, but typing does not move the spin box.
        // accept therefore reads the edits and not the spin boxes.
        QObject::connect(spin, &QSpinBox::valueChanged, buddy, [buddy](int v) { buddy->setText(QString::number(v)); });
        return spin;
    };

    // One channel serves both kinds of beat: it is loaded from the first entry, and accept writes
    // it to both.
    channel_ = makeEdit(IDC_CHANNEL, CKvCtrlTool::m_nMidiPlayPakChannel[0] + 1);
    velocities_[0] = makeEdit(IDC_VELOCITY_FIRST, CKvCtrlTool::m_bMidiPlayPakVelocity[0]);
    velocities_[1] = makeEdit(IDC_VELOCITY_SECOND, CKvCtrlTool::m_bMidiPlayPakVelocity[1]);
    spins_[0] = makeSpin(IDC_SPIN_CHANNEL, kMinChannel, kMaxChannel, channel_);
    spins_[1] = makeSpin(IDC_SPIN_VELOCITY_FIRST, kMinVelocity, kMaxVelocity, velocities_[0]);
    spins_[2] = makeSpin(IDC_SPIN_VELOCITY_SECOND, kMinVelocity, kMaxVelocity, velocities_[1]);

    const int ids[2] = {IDC_KEY_FIRST, IDC_KEY_SECOND};
    for (int i = 0; i < 2; ++i) {
        keys_[i] = new QComboBox;
        keys_[i]->setObjectName(QString::number(ids[i]));
        keys_[i]->setEditable(true);
        // Typed text must not become a new row, since a row's position is what gives its key: key
        // = row - kKeyOffset.
        keys_[i]->setInsertPolicy(QComboBox::NoInsert);
        keys_[i]->addItems(items);
        keys_[i]->setCurrentIndex(std::clamp(CKvCtrlTool::m_bMidiPlayPakKey[i] + kKeyOffset, 0, kKeyEntries - 1));
    }

    grid->addWidget(new QLabel("First beat"), 0, 1);
    grid->addWidget(new QLabel("Other beats"), 0, 2);
    grid->addWidget(new QLabel("Key"), 1, 0);
    grid->addWidget(keys_[0], 1, 1);
    grid->addWidget(keys_[1], 1, 2);
    auto pair = [](QLineEdit* edit, QSpinBox* spin) {
        auto* box = new QHBoxLayout;
        box->setSpacing(0);
        box->addWidget(edit);
        box->addWidget(spin);
        box->addStretch();
        return box;
    };
    grid->addWidget(new QLabel("Velocity"), 2, 0);
    grid->addLayout(pair(velocities_[0], spins_[1]), 2, 1);
    grid->addLayout(pair(velocities_[1], spins_[2]), 2, 2);
    grid->addWidget(new QLabel("Channel"), 3, 0);
    grid->addLayout(pair(channel_, spins_[0]), 3, 1);
    addButtons(*this, *layout, [this] { OnHelp(); });
}

std::optional<int> CDlgPlaySet::keyOf(const QComboBox& list) const {
    const QString typed = list.currentText().trimmed();
    int key = 0;
    // The box is editable, so the current row can differ from the text. The row counts only if its
    // text still matches; otherwise the text is read as a note name first and then as a number.
    if (list.currentIndex() >= 0 && list.itemText(list.currentIndex()) == typed) {
        key = list.currentIndex() - kKeyOffset;
    } else {
        const std::string text = typed.toStdString();
        const std::uint8_t named = NoteNameToMidiKey(text);
        if (named != kNotANoteName) {
            key = named;
        } else if (!text.empty() && text[0] >= '0' && text[0] <= '9') {
            bool ok = false;
            // A typed number is taken as a position in the list, so it gets the same offset as a
            // row. Text such as "6x" fails here, and "-5" never gets this far because it does not
            // start with a digit.
            const int position = typed.toInt(&ok);
            if (!ok) return std::nullopt;
            key = position - kKeyOffset;
        } else {
            return std::nullopt;
        }
    }
    // A key outside the MIDI range would be sent as a wrapped byte.
    if (key < 0 || key > kMaxKey) return std::nullopt;
    return key;
}

void CDlgPlaySet::accept() {
    // Everything is checked before anything is stored. The first bad entry returns with its field
    // focused and the dialog still open, so the settings are never half updated.
    const std::optional<int> channel = checkedInt(*channel_, kMinChannel, kMaxChannel);
    if (!channel) return;
    std::optional<int> velocity[2];
    for (int i = 0; i < 2; ++i) {
        velocity[i] = checkedInt(*velocities_[i], kMinVelocity, kMaxVelocity);
        if (!velocity[i]) return;
    }
    std::optional<int> key[2];
    for (int i = 0; i < 2; ++i) {
        key[i] = keyOf(*keys_[i]);
        if (!key[i]) {
            ui::showMessage(IDS_KEY_NOT_A_NOTE, ui::MB_OK | ui::MB_ICONEXCLAMATION);
            keys_[i]->setFocus();
            return;
        }
    }
    for (int i = 0; i < 2; ++i) {
        CKvCtrlTool::m_nMidiPlayPakChannel[i] = static_cast<short>(*channel - 1);
        CKvCtrlTool::m_bMidiPlayPakKey[i] = static_cast<std::uint8_t>(*key[i]);
        CKvCtrlTool::m_bMidiPlayPakVelocity[i] = static_cast<std::uint8_t>(*velocity[i]);
    }
    // Passes the new values to the play control at once. The order is both keys, then both
    // velocities, first beat before other beats; the two durations are passed as 0.
    play_.SetTickParam(static_cast<std::int16_t>(*channel - 1), static_cast<std::int16_t>(*key[0]),
                       static_cast<std::int16_t>(*key[1]), static_cast<std::int16_t>(*velocity[0]),
                       static_cast<std::int16_t>(*velocity[1]), 0, 0);
    QDialog::accept();
}

void CDlgPlaySet::OnHelp() {
    if (help_) help_->open(kHelpPlaySetTopic, this);
}

// CDlgRecordSet ----------------------------------------------------------------------------------------

CDlgRecordSet::BitmapSource CDlgRecordSet::bundleBitmaps(const ui::ResourceBundle* bundle) {
    // The returned function keeps the bare pointer, so the bundle must outlive it. Without a
    // bundle it yields null images, which drawEntry accepts.
    return [bundle](std::uint32_t id) { return bundle ? bundle->bitmap(id) : QImage(); };
}

CDlgRecordSet::CDlgRecordSet(BitmapSource bitmaps, HelpOpener* help, QWidget* parent)
    : QDialog(parent), help_(help) {
    setWindowTitle("MIDI Recording");
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel("Shortest note value:");
    label->setObjectName(QString::number(IDC_LABEL));
    std::array<QImage, kEntries> pictures;
    if (bitmaps)
        for (int k = 0; k < kEntries; ++k)
            pictures[static_cast<std::size_t>(k)] = bitmaps(IDB_NOTE_VALUE_FIRST + static_cast<std::uint32_t>(k));
    auto* combo = new NoteValueCombo;
    // The combo box is the delegate's parent and deletes it, so the pointer kept for painting the
    // closed list stays valid as long as the box does.
    combo->delegate = new NoteValueDelegate(pictures, combo);
    combo->setItemDelegate(combo->delegate);
    combo->setObjectName(QString::number(IDC_NOTE_VALUE));
    // The rows carry no text; they exist so that there are entries to choose, and the delegate
    // paints each one by its row number.
    for (int k = 0; k < kEntries; ++k) combo->addItem(QString());
    combo->setMinimumHeight(kEntryHeight + 6);
    combo->setMinimumWidth(80);
    list_ = combo;
    // A value from an old or edited profile outside the list is shown at the nearest end.
    list_->setCurrentIndex(std::clamp(CKvCtrlTool::m_nRecordNoteKind - kFirstNoteKind, 0, kEntries - 1));
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(list_);
    row->addStretch();
    layout->addLayout(row);

    auto* group = new QGroupBox("Staves");
    auto* inner = new QVBoxLayout(group);
    radios_ = new QButtonGroup(this);
    const char* texts[2] = {"All channels on one staff", "One staff per channel"};
    for (int i = 0; i < 2; ++i) {
        auto* radio = new QRadioButton(texts[i]);
        radio->setObjectName(QString::number(IDC_STAFF_FIRST + i));
        // The button id is the value stored in m_nChannelToStaff: 0 for one staff, 1 for a staff
        // per channel. Any other stored value finds no button, and none is checked.
        radios_->addButton(radio, i);
        inner->addWidget(radio);
    }
    if (QAbstractButton* b = radios_->button(CKvCtrlTool::m_nChannelToStaff)) b->setChecked(true);
    layout->addWidget(group);
    addButtons(*this, *layout, [this] { OnHelp(); });
}

void CDlgRecordSet::accept() {
    // Reverses the constructor's mapping from note kind to row. A stored kind outside the list is
    // thus replaced by the nearest end once OK is pressed, even if the user changed nothing.
    CKvCtrlTool::m_nRecordNoteKind = static_cast<short>(list_->currentIndex() + kFirstNoteKind);
    // checkedId is -1 while no button is checked, and the stored staff setting then stays as it
    // was.
    if (radios_->checkedId() >= 0) CKvCtrlTool::m_nChannelToStaff = static_cast<short>(radios_->checkedId());
    QDialog::accept();
}

void CDlgRecordSet::OnHelp() {
    if (help_) help_->open(kHelpRecordSetTopic, this);
}

}  // namespace partivona
