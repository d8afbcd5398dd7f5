// CDlgPitchSet (dialog 12207, command 25060): moves the selected notes of the current voice up or down by
// diatonic steps or by an interval, plus whole octaves within the notes' octave room.
// CDlgPartSet_Key (dialog 213): a part's transposition in octaves and semitones, up or down.
#pragma once

#include <array>
#include <cstdint>

#include <QDialog>

class CKvDoc;
class QButtonGroup;
class QListWidget;

namespace platform {
class IniProfile;
}

#include "app/editing/dialogs/dialog_support.h"
#include "app/editing/dialogs/editing_seams.h"

namespace partivona {

class HelpOpener;

inline constexpr const char* kHelpPitchSetTopic = "note_pitch.htm";

// An interval of the interval list: diatonic steps and quality (1 diminished, 2 minor, 3 major or perfect,
// 4 augmented).
struct PitchInterval {
    std::uint8_t steps;
    std::uint8_t quality;
};
inline constexpr std::array<PitchInterval, 26> kPitchIntervals = {{
    {0, 3}, {0, 4}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {3, 1}, {3, 3}, {3, 4},
    {4, 1}, {4, 3}, {4, 4}, {5, 1}, {5, 2}, {5, 3}, {5, 4}, {6, 1}, {6, 2}, {6, 3}, {6, 4}, {7, 1}, {7, 3},
}};

class CDlgPitchSet : public QDialog {
public:
    static constexpr int IDD = 12207;
    static constexpr int IDC_UP = 42148;
    static constexpr int IDC_DOWN = 42149;
    static constexpr int IDC_DIATONIC = 300;
    static constexpr int IDC_INTERVAL = 301;
    static constexpr int IDC_LIST = 42217;
    static constexpr int IDC_OCTAVES = 42052;
    static constexpr int IDC_OCTAVES_SPIN = 42151;
    static constexpr std::uint32_t IDS_STEP_FIRST = 2000;      // 8 strings: 0..7 steps
    static constexpr std::uint32_t IDS_INTERVAL_FIRST = 2100;  // 26 strings, in kPitchIntervals order
    static constexpr int kSteps = 8;
    static constexpr const char* kSection = "DlgPitchSet";

    // voice: the engine document's current edit voice (0 = every voice). The profile is the application's.
    CDlgPitchSet(CKvDoc& doc, int voice, PitchOps& ops, platform::IniProfile& profile, HelpOpener* help,
                 QWidget* parent);

    bool up() const;
    bool intervals() const;
    int octaveMaximum() const { return octaveMax_; }
    QListWidget* list() const { return list_; }
    const SpinEdit& octaves() const { return octaves_; }

    void accept() override;

private:
    void fillList(bool intervals, int keepLine);
    void directionChanged();

    CKvDoc& doc_;
    int voice_;
    PitchOps& ops_;
    platform::IniProfile& profile_;
    HelpOpener* help_;
    OctaveRoom room_;
    int octaveMax_ = 0;
    QButtonGroup* direction_;
    QButtonGroup* type_;
    QListWidget* list_;
    SpinEdit octaves_;
};

// A transposition in semitones as the dialog shows it.
struct PartKey {
    int semitones = 0;  // 0..24
    int octaves = 0;    // 0..3
    bool down = false;
};
PartKey partKeyFromTransposition(int transposition);
int transpositionFromPartKey(const PartKey& key);

class CDlgPartSet_Key : public QDialog {
public:
    static constexpr int IDD = 213;
    static constexpr int IDC_SEMITONES = 1244;
    static constexpr int IDC_SEMITONES_SPIN = 1248;
    static constexpr int IDC_OCTAVES = 1246;
    static constexpr int IDC_OCTAVES_SPIN = 1250;
    static constexpr int IDC_UP = 43121;  // the group's first button; down follows as 43122
    static constexpr int kMaxSemitones = 24;
    static constexpr int kMaxOctaves = 3;

    CDlgPartSet_Key(int transposition, QWidget* parent);

    // The transposition taken back on OK.
    int transposition() const { return result_; }
    const SpinEdit& semitones() const { return semitones_; }
    const SpinEdit& octaves() const { return octaves_; }
    QButtonGroup* direction() const { return direction_; }

    void accept() override;

private:
    SpinEdit semitones_;
    SpinEdit octaves_;
    QButtonGroup* direction_;
    int result_;
};

}  // namespace partivona
