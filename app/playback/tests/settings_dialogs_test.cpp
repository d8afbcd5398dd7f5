/*
 * Runs the dialogs for MIDI output, metronome and recording settings without real devices. A fake
 * device list notes each open, close and tick setting in order, and a recording presenter collects
 * the message boxes, so a test can compare what a dialog did with a written list. The dialogs are
 * filled in through their widgets and finished with accept(), after which the stored settings are
 * read back. The CKvCtrlTool settings are static and outlive a test, so the tests that depend on
 * them set them first.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QPushButton>

#include "app/editing/tests/dialog_look.h"
#include "app/playback/midi_settings_dlgs.h"
#include "app/shell/help_opener.h"
#include "engine/model/kv_ctrl_tool.h"
#include "platform/ui/message_box.h"

namespace partivona {
namespace {

// Output devices by name; names in `failing` cannot be read.
class FakePlayDevices : public PlayDevices {
public:
    // Unreadable devices are counted too. Ids are positions in `names`, so a broken device must
    // not shift the ids after it.
    std::int16_t GetMidiOutNumDevs() override { return static_cast<std::int16_t>(names.size()); }
    std::int16_t GetDeviceName(std::int16_t id, std::span<std::uint8_t> name, std::int16_t nSize) override {
        // A negative answer means that the name cannot be read, either for an id out of range or
        // for one listed in `failing`.
        if (id < 0 || id >= static_cast<int>(names.size()) || failing.count(id)) return -1;
        const std::size_t n = std::min<std::size_t>(name.size(), static_cast<std::size_t>(nSize));
        // The buffer is zeroed and at most n - 1 characters are copied, so the name ends with a
        // zero even when it is cut short.
        std::memset(name.data(), 0, n);
        std::memcpy(name.data(), names[static_cast<std::size_t>(id)].data(), std::min(n - 1, names[static_cast<std::size_t>(id)].size()));
        return 0;
    }
    std::int16_t StrmDevOpen(std::int16_t id) override {
        // Opening and closing write to one list, so a test can check their order and not just that
        // both happened.
        calls.push_back("open " + std::to_string(id));
        return 1;
    }
    std::int16_t StrmDevClose(std::int16_t id) override {
        calls.push_back("close " + std::to_string(id));
        return 1;
    }
    void SetTickParam(std::int16_t a, std::int16_t b, std::int16_t c, std::int16_t d, std::int16_t e, std::int16_t f,
                      std::int16_t g) override {
        ticks.push_back({a, b, c, d, e, f, g});
    }

    std::vector<std::string> names;
    std::set<int> failing;
    std::vector<std::string> calls;
    std::vector<std::vector<std::int16_t>> ticks;
};

using testing_dialogs::look;

// The pictures committed for the bundle.
QImage committedPictures(std::uint32_t id) {
    return QImage(QString(PARTIVONA_SOURCE_DIR) + "/resources/bitmaps/" + QString::number(id) + ".png");
}

// The presenter is a member of the fixture while the context is global, so TearDown resets the
// context before the presenter is destroyed.
class SettingsDialogs : public ::testing::Test {
public:
    void SetUp() override { platform::ui::uiContext().presenter = &presenter; }
    void TearDown() override { platform::ui::uiContext().reset(); }
    platform::ui::RecordingMessagePresenter presenter;
    RecordingHelpOpener help;
    FakePlayDevices play;
};

TEST_F(SettingsDialogs, MidiSetListsReadableDevicesAndSwitchesToTheChosenOne) {
    play.names = {"Synth", "Broken", "Port B"};
    play.failing = {1};
    MidiPortNumbers ports{2, -1};
    CDlgMidiSet dialog(play, ports, &help, nullptr);
    ASSERT_EQ(dialog.deviceList()->count(), 2);
    // Entry 1 of the list is device 2, because the unreadable device 1 is left out. List position
    // and device id must be kept apart.
    EXPECT_EQ(dialog.deviceNumbers(), (std::vector<std::int16_t>{0, 2}));
    EXPECT_EQ(dialog.deviceList()->currentText(), "Port B") << "the frame's device";
    look(dialog, "midi_set");

    dialog.deviceList()->setCurrentIndex(0);
    dialog.accept();
    // The old device has to be closed before the new one is opened.
    EXPECT_EQ(play.calls, (std::vector<std::string>{"close 2", "open 0"}));
    EXPECT_EQ(ports.output, 0);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(SettingsDialogs, MidiSetWithoutDevicesCannotChoose) {
    MidiPortNumbers ports;
    CDlgMidiSet dialog(play, ports, &help, nullptr);
    EXPECT_FALSE(dialog.deviceList()->isEnabled());
    EXPECT_EQ(dialog.deviceList()->currentText(), "No MIDI output device");
    look(dialog, "midi_set_none");
    // The only text in the list is a notice, not a device, so accepting must open nothing and
    // leave the output at -1.
    dialog.accept();
    EXPECT_TRUE(play.calls.empty());
    EXPECT_EQ(ports.output, -1);
}

// Positions in the key list run 12 ahead of the stored keys: "C4" stands at position 72 and is
// stored as 60, and key 54 is shown at position 66. A typed 5 would therefore mean key -7, and 200
// lies past the 128 entries.
TEST_F(SettingsDialogs, PlaySetTakesSelectedOrTypedKeysAndRefusesTheRest) {
    CKvCtrlTool::m_nMidiPlayPakChannel[0] = CKvCtrlTool::m_nMidiPlayPakChannel[1] = 9;
    CKvCtrlTool::m_bMidiPlayPakKey[0] = CKvCtrlTool::m_bMidiPlayPakKey[1] = 54;
    CKvCtrlTool::m_bMidiPlayPakVelocity[0] = 127;
    CKvCtrlTool::m_bMidiPlayPakVelocity[1] = 64;
    const std::vector<std::string> names = CDlgPlaySet::KeyNames();
    ASSERT_EQ(names.size(), 128u);
    EXPECT_EQ(names[0], "C-2");
    EXPECT_EQ(names[72], "C4");
    EXPECT_EQ(names[127], "G8");

    struct Case {
        const char* first;   // typed into the first key list; "" keeps the selection
        const char* velocity;
        bool accepted;
        int key;             // the first key stored when accepted
        // An id of 0 means that the case does not compare the id; one message must still have been
        // shown.
        std::uint32_t message;
    };
    const std::vector<Case> cases = {
        {"C4", "100", true, 60, 0},
        {"66", "100", true, 54, 0},         // a number is a list position
        {"", "100", true, 54, 0},           // the selection
        {"xyz", "100", false, 0, 62090},
        {"5", "100", false, 0, 62090},      // list positions 0-11 stand for keys below 0
        {"200", "100", false, 0, 62090},    // past the last key
        {"C4", "0", false, 0, 0},
        {"C4", "128", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " / " + c.velocity);
        // An accepted case stores its key here, so the key is set again for the next dialog to
        // open on F#3.
        CKvCtrlTool::m_bMidiPlayPakKey[0] = 54;
        presenter.shown.clear();
        play.ticks.clear();
        CDlgPlaySet dialog(play, &help, nullptr);
        EXPECT_EQ(dialog.firstKey()->currentText(), "F#3") << "key 54 at position 66";
        // The user counts channels from 1 and the setting from 0, so 10 is stored as 9.
        dialog.channelEdit()->setText("10");
        dialog.firstVelocityEdit()->setText(c.velocity);
        if (*c.first) dialog.firstKey()->setEditText(c.first);
        // The dialog has to be visible first, or its visibility after accept() could not tell a
        // refusal from a success.
        dialog.show();
        dialog.accept();
        EXPECT_EQ(dialog.isVisible(), !c.accepted);
        if (c.accepted) {
            EXPECT_EQ(CKvCtrlTool::m_bMidiPlayPakKey[0], c.key);
            EXPECT_EQ(CKvCtrlTool::m_nMidiPlayPakChannel[0], 9);
            EXPECT_EQ(CKvCtrlTool::m_nMidiPlayPakChannel[1], 9);
            ASSERT_EQ(play.ticks.size(), 1u);
            // The values are the channel, the two keys, the two velocities and two zeros. The
            // second key and velocity come from the stored settings, as the case does not touch
            // them.
            EXPECT_EQ(play.ticks[0], (std::vector<std::int16_t>{9, static_cast<std::int16_t>(c.key), 54, 100, 64, 0, 0}));
            EXPECT_TRUE(presenter.shown.empty());
        } else {
            EXPECT_TRUE(play.ticks.empty());
            ASSERT_EQ(presenter.shown.size(), 1u);
            if (c.message) {
                EXPECT_EQ(presenter.shown[0].stringId, c.message);
            }
        }
    }
    CDlgPlaySet dialog(play, &help, nullptr);
    look(dialog, "play_set");
}

TEST_F(SettingsDialogs, RecordSetStoresThePictureChosenAndShowsOddValuesClamped) {
    for (std::uint32_t k = 0; k < 7; ++k) EXPECT_EQ(committedPictures(IDB_NOTE_VALUE_FIRST + k).size(), QSize(28, 24));
    // The stored value is the list position plus 2, as choosing entry 2 below stores 4. So 12
    // would be entry 10, and the dialog shows the last one, 6.
    CKvCtrlTool::m_nRecordNoteKind = 12;  // from a profile written elsewhere
    CKvCtrlTool::m_nChannelToStaff = 1;
    CDlgRecordSet dialog(committedPictures, &help, nullptr);
    EXPECT_EQ(dialog.noteValueList()->count(), 7);
    EXPECT_EQ(dialog.noteValueList()->currentIndex(), 6);
    look(dialog, "record_set");
    dialog.noteValueList()->showPopup();
    // Gives the popup a chance to be laid out before it is grabbed as a picture.
    QApplication::processEvents();
    const QImage list = dialog.noteValueList()->view()->grab().toImage();
    if (const char* dir = std::getenv("PARTIVONA_LOOK_DIR")) list.save(QString(dir) + "/record_set_list.png");
    // The open list must be tall enough for its seven entries.
    EXPECT_GE(list.height(), 7 * CDlgRecordSet::kEntryHeight);
    dialog.noteValueList()->hidePopup();
    dialog.noteValueList()->setCurrentIndex(2);
    dialog.staffChoice()->button(0)->setChecked(true);
    dialog.accept();
    EXPECT_EQ(CKvCtrlTool::m_nRecordNoteKind, 4);
    EXPECT_EQ(CKvCtrlTool::m_nChannelToStaff, 0);
}

// The buttons are clicked in a fixed order and the topics are recorded in that order, so a page
// opened by the wrong dialog shows up.
TEST_F(SettingsDialogs, HelpOpensEachDialogsPage) {
    MidiPortNumbers ports;
    CDlgMidiSet midi(play, ports, &help, nullptr);
    CDlgPlaySet metronome(play, &help, nullptr);
    CDlgRecordSet recording({}, &help, nullptr);
    for (QDialog* d : std::initializer_list<QDialog*>{&midi, &metronome, &recording}) {
        auto* buttons = d->findChild<QDialogButtonBox*>();
        ASSERT_TRUE(buttons);
        buttons->button(QDialogButtonBox::Help)->click();
    }
    EXPECT_EQ(help.topics, (std::vector<std::string>{"menu_set_midi_io.htm", "set_metronom.htm", "set_midi_read.htm"}));
}

}  // namespace
}  // namespace partivona
