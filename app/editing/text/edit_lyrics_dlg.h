// The lyrics dialog: the lyrics of one staff as running text, one text per lyric line (verse) and voice,
// edited with fonts, sizes and effects, and distributed over the staff's notes again on Apply or OK.
//
// Syllables are separated by CR, space or the ideographic space; every separator ends a syllable, so two in a
// row leave a note without one. A chord takes one syllable; a rest takes one only when the voice's rest bit
// of the lyric option word is set (a note only when its note bit is clear).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QDialog>

#include "app/editing/text/rich_edit.h"

class CKvDoc;
class CKvMsg;
class CKvMeas;
class QCheckBox;
class QComboBox;
class QRadioButton;
class QTabBar;

namespace partivona {

class HelpOpener;

// Control ids of the dialog template.
inline constexpr int IDD_EDIT_LYRICS = 471;
inline constexpr int IDC_LYRICS_TEXT = 3215;
inline constexpr int IDC_LYRICS_STAFF = 1149;
inline constexpr int IDC_LYRICS_LINES = 43186;
inline constexpr int IDC_LYRICS_SIZE = 3184;
inline constexpr int IDC_LYRICS_FONT = 62295;
inline constexpr int IDC_LYRICS_BOLD = 41211;
inline constexpr int IDC_LYRICS_ITALIC = 41212;
inline constexpr int IDC_LYRICS_UNDERLINE = 41213;
inline constexpr int IDC_LYRICS_VOICE1 = 3385;  // to 3392 for voice 8
inline constexpr int IDC_LYRICS_APPLY = 3;
inline constexpr std::uint32_t kLineTabSuffixString = 40307;
inline constexpr std::uint32_t kStaffEntryString = 62127;
inline constexpr const char* kEditLyricsHelpTopic = "toolbar_input_lyric.htm";

inline constexpr int kLyricLines = 8;
inline constexpr int kLyricVoices = 8;

// One syllable of the working text.
struct tagLYRICSSTRING {
    std::int32_t length = 0;  // UTF-16 characters; 0 for an empty syllable
    std::u16string chars;
    CharFormat format;
};

// The rich edit of the dialog.
class CDlgEditLyricsEditCtrl : public RichEdit {
public:
    using RichEdit::RichEdit;
};

// Which symbols take a syllable: a note of the voice (1-8) unless its bit v-1 of options is set, a rest only
// when bit v+7 is.
bool takesSyllable(const CKvMsg& symbol, int voice, std::uint16_t options);

class CDlgEditLyrics : public QDialog {
public:
    // repaint redraws the score view after Apply (may be empty).
    CDlgEditLyrics(CKvDoc& doc, HelpOpener* help, std::function<void()> repaint, QWidget* parent = nullptr);

    void BuildLineText(int staff, int line, int voice);
    void ShowLine(int line);
    void ParseLineText(int line);
    // Writes every line of every voice into the chosen staff (one undo step); false when a syllable has more
    // than 118 characters (a message is shown, nothing is written).
    bool Apply();
    void WriteLine(CKvMeas& meas, int line, std::array<std::size_t, kLyricVoices>& next);
    CKvMsg* AddLyricToNote(const CharFormat& format, CKvMeas& meas, CKvMsg& note, const std::u16string& chars, int line,
                           std::uint32_t colour);

    const std::vector<tagLYRICSSTRING>& syllables(int line, int voice) const {
        return lines_[static_cast<std::size_t>(line * kLyricVoices + voice)];
    }
    CDlgEditLyricsEditCtrl* edit() const { return edit_; }
    int currentLine() const { return line_; }
    int currentVoice() const { return voice_; }
    int chosenStaff() const { return staff_; }
    bool applied() const { return applied_; }
    void selectTab(int line);
    void selectVoice(int voice);
    void selectStaff(int staff);
    void accept() override;

private:
    std::vector<tagLYRICSSTRING>& array(int line, int voice) {
        return lines_[static_cast<std::size_t>(line * kLyricVoices + voice)];
    }
    void buildAll();
    void applyFontAndSize();
    void applyFace();
    void applySize();
    void applyEffect(std::uint32_t mask, std::uint32_t effect, bool on);
    void followSelection();
    void fillSizes();
    CharFormat lyricFontFormat() const;

    CKvDoc& doc_;
    HelpOpener* help_;
    std::function<void()> repaint_;
    std::array<std::vector<tagLYRICSSTRING>, kLyricLines * kLyricVoices> lines_;
    int line_ = 0;
    int voice_ = 1;
    int staff_ = 0;
    bool applied_ = false;
    bool updating_ = false;  // controls being set from the selection
    CDlgEditLyricsEditCtrl* edit_ = nullptr;
    QComboBox* staves_ = nullptr;
    QTabBar* tabs_ = nullptr;
    QComboBox* sizes_ = nullptr;
    QComboBox* fonts_ = nullptr;
    QCheckBox* bold_ = nullptr;
    QCheckBox* italic_ = nullptr;
    QCheckBox* underline_ = nullptr;
    std::array<QRadioButton*, kLyricVoices> voices_{};
};

}  // namespace partivona
