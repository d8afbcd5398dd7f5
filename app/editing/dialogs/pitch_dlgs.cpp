/*
 * Provides a dialog that moves the selected notes of a voice by scale steps or by a named interval
 * plus octaves, and one that edits a transposition as direction, octaves and semitones. The first
 * restores its last choices from the profile, limits the octaves to the room that PitchOps reports
 * for the chosen direction, and on OK hands the move to PitchOps before saving the choices. The
 * second touches no document: it splits a signed semitone count for display and joins the checked
 * fields again into result_.
 */
#include "app/editing/dialogs/pitch_dlgs.h"

#include <algorithm>
#include <cstdlib>

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/shell/help_opener.h"
#include "platform/core/ini_profile.h"
#include "platform/ui/message_box.h"

namespace partivona {
namespace {

namespace ui = platform::ui;

constexpr int kOctaveDigits = 2;
constexpr int kSemitoneDigits = 2;

// The position in the array is the number of steps, because accept() uses the list row directly as
// the step count.
constexpr std::array<const char*, CDlgPitchSet::kSteps> kStepFallback = {
    "Same degree", "1 step", "2 steps", "3 steps", "4 steps", "5 steps", "6 steps", "7 steps"};
// Must follow the order of kPitchIntervals, since a list row indexes both tables. Too few texts
// would still compile and leave null pointers, which stringOr cannot turn into a string.
constexpr std::array<const char*, kPitchIntervals.size()> kIntervalFallback = {
    "Perfect unison",   "Augmented unison", "Diminished 2nd", "Minor 2nd",     "Major 2nd",
    "Augmented 2nd",    "Diminished 3rd",   "Minor 3rd",      "Major 3rd",     "Augmented 3rd",
    "Diminished 4th",   "Perfect 4th",      "Augmented 4th",  "Diminished 5th", "Perfect 5th",
    "Augmented 5th",    "Diminished 6th",   "Minor 6th",      "Major 6th",     "Augmented 6th",
    "Diminished 7th",   "Minor 7th",        "Major 7th",      "Augmented 7th", "Diminished octave",
    "Perfect octave"};

// Prefers the string resource and uses the built-in English text only when the id is not found.
QString stringOr(std::uint32_t id, const char* fallback) {
    const auto text = ui::findString(id);
    return QString::fromStdString(text ? *text : std::string(fallback));
}

// A profile value outside [low, high] reads as 0.
int profileValue(const platform::IniProfile& profile, const char* key, int low, int high) {
    // A missing key also reads as 0. A bad value is not moved to the nearest bound: a PitchType of
    // 7 gives 0, not 1.
    const int value = profile.getInt(CDlgPitchSet::kSection, key, 0);
    return value >= low && value <= high ? value : 0;
}

}  // namespace

// CDlgPitchSet ---------------------------------------------------------------------------------------------

CDlgPitchSet::CDlgPitchSet(CKvDoc& doc, int voice, PitchOps& ops, platform::IniProfile& profile, HelpOpener* help,
                           QWidget* parent)
    : QDialog(parent), doc_(doc), voice_(voice), ops_(ops), profile_(profile), help_(help) {
    setObjectName(QString::number(IDD));
    setWindowTitle("Pitch");
    // The stored number is the id of the direction button, 0 for Up and 1 for Down, which is also
    // how accept() writes it.
    const int isUp = profileValue(profile_, "IsUp", 0, 1);
    const int pitchType = profileValue(profile_, "PitchType", 0, 1);
    // Checked against the interval list only; fillList() checks the row again, because the list of
    // scale steps is shorter.
    const int lastLine = profileValue(profile_, "CurLine", 0, static_cast<int>(kPitchIntervals.size()) - 1);
    room_ = clampedRoom(ops_.GetEnableOctaveOnSelNote(doc_, voice_));

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    layout->addLayout(top);
    auto* left = new QVBoxLayout;
    top->addLayout(left);

    auto* directionBox = new QGroupBox("Direction");
    auto* directionLayout = new QVBoxLayout(directionBox);
    direction_ = new QButtonGroup(this);
    directionLayout->addWidget(radio("Up", IDC_UP, *direction_, 0));
    directionLayout->addWidget(radio("Down", IDC_DOWN, *direction_, 1));
    left->addWidget(directionBox);

    auto* typeBox = new QGroupBox("Move by");
    auto* typeLayout = new QVBoxLayout(typeBox);
    type_ = new QButtonGroup(this);
    typeLayout->addWidget(radio("Scale steps", IDC_DIATONIC, *type_, 0));
    typeLayout->addWidget(radio("Interval", IDC_INTERVAL, *type_, 1));
    left->addWidget(typeBox);

    // The range 0 to 0 is a placeholder until directionChanged() sets the real limit further down.
    octaves_ = makeSpinEdit(IDC_OCTAVES, IDC_OCTAVES_SPIN, 0, 0, 0, kOctaveDigits);
    auto* octaveRow = new QHBoxLayout;
    octaveRow->addWidget(new QLabel("Octaves"));
    octaveRow->addLayout(spinEditRow(octaves_));
    left->addLayout(octaveRow);
    left->addStretch();

    list_ = new QListWidget;
    setControlId(*list_, IDC_LIST);
    list_->setMinimumWidth(160);
    top->addWidget(list_);
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { accept(); });

    // The signals are connected only later, so the list and the octave limit are filled by hand
    // here. The direction must be checked before directionChanged() reads it, and that call must
    // set octaveMax_ before the remembered octaves are tested against it.
    direction_->button(isUp)->setChecked(true);
    type_->button(pitchType)->setChecked(true);
    fillList(pitchType == 1, lastLine);
    directionChanged();
    // The remembered octaves, when the room in this direction still allows them.
    const int octaves = profileValue(profile_, "Octav", 0, octaveMax_);
    // A remembered 3 with room for only 2 octaves starts at 0, not at 2.
    octaves_.setValue(octaves);

    connect(direction_, &QButtonGroup::idClicked, this, [this] { directionChanged(); });
    // The current row is read before fillList() clears the list, so the selection keeps its
    // position: row 3 changes from "3 steps" to "Minor 2nd". Row 11, "Perfect 4th", has no
    // counterpart among the steps and falls back to row 0.
    connect(type_, &QButtonGroup::idClicked, this, [this](int id) { fillList(id == 1, list_->currentRow()); });
    addDialogButtons(*this, *layout, [this] {
        if (help_) help_->open(kHelpPitchSetTopic, this);
    });
}

// Only a checked Down button counts as down, so a group with nothing checked means up.
bool CDlgPitchSet::up() const { return direction_->checkedId() != 1; }
bool CDlgPitchSet::intervals() const { return type_->checkedId() == 1; }

void CDlgPitchSet::fillList(bool intervals, int keepLine) {
    list_->clear();
    if (intervals) {
        for (std::size_t i = 0; i < kPitchIntervals.size(); ++i)
            list_->addItem(stringOr(IDS_INTERVAL_FIRST + static_cast<std::uint32_t>(i), kIntervalFallback[i]));
    } else {
        for (std::size_t i = 0; i < kStepFallback.size(); ++i)
            list_->addItem(stringOr(IDS_STEP_FIRST + static_cast<std::uint32_t>(i), kStepFallback[i]));
    }
    // The lower test catches the -1 that currentRow() returns when no row is selected.
    list_->setCurrentRow(keepLine >= 0 && keepLine < list_->count() ? keepLine : 0);
}

// Keeps the spin range and octaveMax_ equal; accept() checks the typed octaves against the latter,
// so one must not change without the other.
void CDlgPitchSet::directionChanged() {
    octaveMax_ = up() ? room_.up : room_.down;
    octaves_.setSpinRange(0, octaveMax_);
}

void CDlgPitchSet::accept() {
    DataCheck check;
    const std::optional<int> octaves = check.integer(*octaves_.edit, 0, octaveMax_);
    if (!octaves) return;
    // With no current row the first one is used, which keeps the index into kPitchIntervals valid.
    const int line = std::max(list_->currentRow(), 0);
    // For scale steps the row is the distance itself and the quality stays 0; for intervals both
    // come from the table.
    int steps = line;
    int quality = 0;
    if (intervals()) {
        const PitchInterval& interval = kPitchIntervals[static_cast<std::size_t>(line)];
        steps = interval.steps;
        quality = interval.quality;
    }
    // The quality goes before the steps in this call. The profile is written afterwards, so
    // octaves refused above are never remembered.
    ops_.ChangePitchSelNote(doc_, voice_, up(), quality, steps, *octaves);
    profile_.writeInt(kSection, "IsUp", up() ? 0 : 1);
    profile_.writeInt(kSection, "CurLine", line);
    profile_.writeInt(kSection, "Octav", *octaves);
    profile_.writeInt(kSection, "PitchType", intervals() ? 1 : 0);
    QDialog::accept();
}

// CDlgPartSet_Key ------------------------------------------------------------------------------------------

PartKey partKeyFromTransposition(int transposition) {
    // Dividing the magnitude keeps both parts from going negative: -14 gives 2 semitones, 1 octave
    // and down, and 12 gives 0 semitones, 1 octave and up.
    const int magnitude = std::abs(transposition);
    return {magnitude % 12, magnitude / 12, transposition < 0};
}

// The inverse of partKeyFromTransposition: 2 semitones, 1 octave and down give 2 + 12 = 14, hence
// -14. Zero stays zero in either direction.
int transpositionFromPartKey(const PartKey& key) {
    const int magnitude = key.semitones + 12 * key.octaves;
    return key.down ? -magnitude : magnitude;
}

// result_ starts as the value passed in, so it is unchanged if the dialog is cancelled.
CDlgPartSet_Key::CDlgPartSet_Key(int transposition, QWidget* parent) : QDialog(parent), result_(transposition) {
    setObjectName(QString::number(IDD));
    setWindowTitle("Transposition");
    const PartKey key = partKeyFromTransposition(transposition);
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    semitones_ = makeSpinEdit(IDC_SEMITONES, IDC_SEMITONES_SPIN, 0, kMaxSemitones, key.semitones, kSemitoneDigits);
    octaves_ = makeSpinEdit(IDC_OCTAVES, IDC_OCTAVES_SPIN, 0, kMaxOctaves, key.octaves, kOctaveDigits);
    direction_ = new QButtonGroup(this);
    auto* directionRow = new QHBoxLayout;
    directionRow->addWidget(radio("Up", IDC_UP, *direction_, 0));
    directionRow->addWidget(radio("Down", IDC_UP + 1, *direction_, 1));
    direction_->button(key.down ? 1 : 0)->setChecked(true);
    grid->addLayout(directionRow, 0, 0, 1, 2);
    grid->addWidget(new QLabel("Octaves"), 1, 0);
    grid->addLayout(spinEditRow(octaves_), 1, 1);
    grid->addWidget(new QLabel("Semitones"), 2, 0);
    grid->addLayout(spinEditRow(semitones_), 2, 1);
    addDialogButtons(*this, *layout);
}

void CDlgPartSet_Key::accept() {
    DataCheck check;
    const std::optional<int> semitones = check.integer(*semitones_.edit, 0, kMaxSemitones);
    const std::optional<int> octaves = check.integer(*octaves_.edit, 0, kMaxOctaves);
    if (!check.ok()) return;
    // Reached only when both fields have passed, so a refused OK leaves result_ as it was.
    result_ = transpositionFromPartKey({*semitones, *octaves, direction_->checkedId() == 1});
    QDialog::accept();
}

}  // namespace partivona
