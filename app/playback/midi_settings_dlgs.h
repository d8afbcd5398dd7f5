// The MIDI settings dialogs of the main frame:
//  - CDlgMidiSet (dialog 11116, command 25095): the MIDI output device;
//  - CDlgPlaySet (dialog 12214, command 30811): the metronome click, two notes with keys, velocities and
//    one channel;
//  - CDlgRecordSet (dialog 12213, command 26277): the shortest note value of recorded and imported MIDI
//    and the channel-to-staff choice.
// They read and write the application options (CKvCtrlTool) and the frame's device numbers; Help
// (command 9) opens each one's page.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QImage>
#include <QStyledItemDelegate>

#include "app/playback/midi_ports.h"

class QComboBox;
class QLineEdit;
class QSpinBox;
class QRadioButton;
class QButtonGroup;
class QLabel;

namespace platform::ui {
class ResourceBundle;
}

namespace partivona {

class HelpOpener;

inline constexpr const char* kHelpMidiSetTopic = "menu_set_midi_io.htm";
inline constexpr const char* kHelpPlaySetTopic = "set_metronom.htm";
inline constexpr const char* kHelpRecordSetTopic = "set_midi_read.htm";

inline constexpr std::uint32_t IDS_KEY_NOT_A_NOTE = 62090;  // a typed key is neither a note name nor a number
inline constexpr std::uint32_t IDS_PITCH_NAME_FIRST = 42777;  // C, C#, ... B: 12 strings
inline constexpr std::uint32_t IDB_NOTE_VALUE_FIRST = 12029;  // half note ... 128th note: 7 bitmaps

class CDlgMidiSet : public QDialog {
public:
    static constexpr int IDD = 11116;
    static constexpr int IDC_DEVICE_LIST = 41123;
    static constexpr int kNameBufferBytes = 512;
    static constexpr int kMaxEntries = 255;

    CDlgMidiSet(PlayDevices& play, MidiPortNumbers& ports, HelpOpener* help, QWidget* parent);

    QComboBox* deviceList() const { return list_; }
    // The device numbers of the entries.
    const std::vector<std::int16_t>& deviceNumbers() const { return numbers_; }
    int selectedAtInit() const { return selected_; }

    void accept() override;

private:
    void OnHelp();

    PlayDevices& play_;
    MidiPortNumbers& ports_;
    HelpOpener* help_;
    QComboBox* list_;
    std::vector<std::int16_t> numbers_;
    int selected_ = -1;  // the entry selected at the last exchange; -1 none
};

class CDlgPlaySet : public QDialog {
public:
    static constexpr int IDD = 12214;
    static constexpr int IDC_KEY_FIRST = 42275;
    static constexpr int IDC_KEY_SECOND = 42277;
    static constexpr int IDC_SPIN_CHANNEL = 42190;
    static constexpr int IDC_SPIN_VELOCITY_FIRST = 42194;
    static constexpr int IDC_SPIN_VELOCITY_SECOND = 42196;
    static constexpr int IDC_CHANNEL = 42083;
    static constexpr int IDC_VELOCITY_FIRST = 52070;
    static constexpr int IDC_VELOCITY_SECOND = 52072;
    static constexpr int kKeyEntries = 128;
    static constexpr int kKeyOffset = 12;  // list position p stands for key p - 12

    CDlgPlaySet(PlayDevices& play, HelpOpener* help, QWidget* parent);

    QComboBox* firstKey() const { return keys_[0]; }
    QComboBox* secondKey() const { return keys_[1]; }
    QLineEdit* channelEdit() const { return channel_; }
    QLineEdit* firstVelocityEdit() const { return velocities_[0]; }
    QLineEdit* secondVelocityEdit() const { return velocities_[1]; }

    void accept() override;

    // The 128 entries of a key list: for octaves -2 to 8 the 12 pitch names with the octave number.
    static std::vector<std::string> KeyNames();

private:
    // The key of a list: its selection, else its typed text (a note name, or a list position when it
    // starts with a digit); nullopt when it is neither or the key is outside 0..127.
    std::optional<int> keyOf(const QComboBox& list) const;
    void OnHelp();

    PlayDevices& play_;
    HelpOpener* help_;
    QComboBox* keys_[2];
    QLineEdit* channel_;
    QLineEdit* velocities_[2];
    QSpinBox* spins_[3];
};

class CDlgRecordSet : public QDialog {
public:
    static constexpr int IDD = 12213;
    static constexpr int IDC_LABEL = 3010;
    static constexpr int IDC_NOTE_VALUE = 42273;
    static constexpr int IDC_STAFF_FIRST = 3008;
    static constexpr int kEntries = 7;
    static constexpr int kEntryHeight = 24;
    static constexpr int kFirstNoteKind = 2;  // half note; entry k is note value k + 2

    // The note-value pictures by bitmap id (the resource bundle's; a null image leaves an entry empty).
    using BitmapSource = std::function<QImage(std::uint32_t id)>;
    CDlgRecordSet(BitmapSource bitmaps, HelpOpener* help, QWidget* parent);
    // The resource bundle's bitmaps (bundle may be null).
    static BitmapSource bundleBitmaps(const platform::ui::ResourceBundle* bundle);

    QComboBox* noteValueList() const { return list_; }
    QButtonGroup* staffChoice() const { return radios_; }

    void accept() override;

private:
    void OnHelp();

    HelpOpener* help_;
    QComboBox* list_;
    QButtonGroup* radios_;
};

}  // namespace partivona
