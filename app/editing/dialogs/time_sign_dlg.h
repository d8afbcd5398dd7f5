// CDlgTimeSign (dialog 12206, command 25072): the time signature of a range of measures on every staff:
// a numerator that may be a sum ("3+2+2"), one of eight denominators, the common and cut time symbols, an
// optional composite signature of up to three fractions, parentheses, a pickup flag and whether the notes
// are re-flowed into the new measure length. A preview shows the signature in the music font.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include <QDialog>

#include "app/editing/dialogs/dialog_support.h"

class CDC;
class CKvDoc;
class QCheckBox;
class QComboBox;
class QLineEdit;

namespace platform {
class IniProfile;
}

namespace partivona {

class HelpOpener;

inline constexpr const char* kHelpTimeSignTopic = "meas_time.htm";
inline constexpr std::array<int, 8> kDenominators = {1, 2, 4, 8, 16, 32, 64, 128};

// The beats of a numerator text of digits and plus signs (1..255); nullopt for an empty text, a text
// that starts or ends with a plus sign or holds two in a row, another character, or a sum outside 1..255.
std::optional<int> parseNumerator(const std::string& text);
// Display kind: 3 for a sum; with the symbol box on, 1 for "4" over 4 and 2 for "2" over 2; else 0.
int timeKind(const std::string& text, int unit, bool symbol);
// Whether the symbol box may be on for this numerator text and denominator.
bool symbolAllowed(const std::string& text, int unit);

// A composite part: numerator text and denominator (0 when its combo has no selection).
struct CompositePart {
    std::string numerator;
    int denominator = 0;
};
// True when every part is empty or 0, or the parts add up to beats / unit; false for an invalid part.
// A part whose denominator has no selection counts as not given.
bool compositeMatches(int beats, int unit, const std::array<CompositePart, 3>& parts);

// The display flags byte.
struct TimeDisplay {
    int kind = 0;
    bool check42028 = true;  // cleared: bit 3
    bool mainShown = true;
    bool compositeShown = true;
    bool mainParen = false;
    bool compositeParen = false;
};
std::uint8_t timeFlags(const TimeDisplay& display);
TimeDisplay timeDisplayOf(std::uint8_t flags);

// The two 16-byte buffers: the text in bytes 0-5, the composite parts in 6-8, 9-11 and 12-14.
using TimeBuffer = std::array<char, 16>;
TimeBuffer timeBuffer(const std::string& main, const std::array<std::string, 3>& parts);

// What the preview draws.
struct TimePreview {
    TimeDisplay display;
    std::string numerator;
    std::string denominator;
    std::array<CompositePart, 3> parts;
};
inline constexpr int kTimePreviewWidth = 128;
inline constexpr int kTimePreviewHeight = 74;
void drawTimePreview(CDC& dc, const TimePreview& preview);

class CDlgTimeSign : public QDialog {
public:
    static constexpr int IDD = 12206;
    static constexpr int IDC_FIRST = 42098;
    static constexpr int IDC_LAST = 42099;
    static constexpr int IDC_FIRST_SPIN = 42214;
    static constexpr int IDC_LAST_SPIN = 42215;
    static constexpr int IDC_GO_LAST = 42246;
    static constexpr int IDC_NUMERATOR = 42064;
    static constexpr int IDC_DENOMINATOR = 42253;
    static constexpr int IDC_SYMBOL = 42015;
    static constexpr int IDC_PART_NUM = 1471;   // 1471..1473
    static constexpr int IDC_PART_DEN = 32803;  // 32803..32805
    static constexpr int IDC_MAIN_SHOWN = 1476;
    static constexpr int IDC_MAIN_PAREN = 1477;
    static constexpr int IDC_COMPOSITE_SHOWN = 1478;
    static constexpr int IDC_COMPOSITE_PAREN = 1479;
    static constexpr int IDC_CHECK_42028 = 42028;
    static constexpr int IDC_CHECK_1474 = 1474;
    static constexpr int IDC_PICKUP = 1251;
    static constexpr int IDC_REFLOW = 1475;
    static constexpr int IDC_PRESET = 1480;  // 1480..1490
    static constexpr int IDC_PREVIEW = 42234;
    static constexpr std::uint32_t IDS_TITLE_OSSIA = 62097;
    static constexpr std::uint32_t IDS_BAD_NUMERATOR = 62098;
    static constexpr std::uint32_t IDS_CAPTION = 62077;
    static constexpr std::uint32_t IDS_COMPOSITE_MISMATCH = 20450;
    static constexpr const char* kSection = "SetPakDialog";
    static constexpr const char* kMoveNoteKey = "MoveNote";
    static constexpr int kPresets = 11;

    CDlgTimeSign(CKvDoc& doc, platform::IniProfile& profile, HelpOpener* help, QWidget* parent);

    void accept() override;
    // Preset i (0..10, buttons 1480..1490); the commands 31..36 reach the presets 0, 1, 2, 3, 4 and 8.
    void applyPreset(int index);
    void onCommand(int command);
    TimePreview preview() const;

    QLineEdit* numerator() const { return numerator_; }
    QComboBox* denominator() const { return denominator_; }
    QCheckBox* symbol() const { return symbol_; }
    QLineEdit* partNumerator(int i) const { return partNum_[static_cast<std::size_t>(i)]; }
    QComboBox* partDenominator(int i) const { return partDen_[static_cast<std::size_t>(i)]; }
    QCheckBox* box(int id) const;
    const SpinEdit& first() const { return first_; }
    const SpinEdit& last() const { return last_; }
    int maximum() const { return maximum_; }

private:
    void updateSymbol();
    void redraw();
    int unit() const;

    CKvDoc& doc_;
    platform::IniProfile& profile_;
    HelpOpener* help_;
    int maximum_ = 1;
    SpinEdit first_;
    SpinEdit last_;
    QLineEdit* numerator_;
    QComboBox* denominator_;
    QCheckBox* symbol_;
    std::array<QLineEdit*, 3> partNum_{};
    std::array<QComboBox*, 3> partDen_{};
    QWidget* preview_;
};

}  // namespace partivona
