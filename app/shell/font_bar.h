// CFontBar: the text-format tool bar of the main frame (bar 50061) with the font name box (25109), the
// size box (25110) and the gaps box (26285). It edits nothing itself: it reports every change to its
// owner as a notification with a 60-byte character format record (or a gap in points to the main window),
// and on every idle pass asks the same receivers for the current format and gap and shows them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/shell/command_target.h"
#include "app/shell/controls/my_button.h"
#include "app/shell/font_combos.h"

namespace partivona {

struct DocServices;
class CMainFrame;

inline constexpr CommandId ID_FONT_BAR = 50061;
inline constexpr CommandId IDC_FONT_NAME = 25109;
inline constexpr CommandId IDC_FONT_SIZE = 25110;
inline constexpr CommandId IDC_FONT_GAPS = 26285;
inline constexpr std::uint32_t IDS_FONT_BAR_TITLE = 50116;
inline constexpr std::uint32_t kMsgBadGap = 61217;

// Notification codes.
inline constexpr std::int32_t NM_RETURN = -4;
inline constexpr std::int32_t NM_SETFOCUS = -7;
inline constexpr std::int32_t NM_KILLFOCUS = -8;
inline constexpr std::int32_t FBN_SETFORMAT = 0x400;
inline constexpr std::int32_t FBN_GETFORMAT = 0x401;
inline constexpr std::int32_t FBN_SETGAPS = 0x410;
inline constexpr std::int32_t FBN_GETGAPS = 0x411;

// The masks of the character format record the bar reads and writes.
inline constexpr std::uint32_t kFormatMaskCharSet = 0x08000000;
inline constexpr std::uint32_t kFormatMaskFace = 0x20000000;
inline constexpr std::uint32_t kFormatMaskSize = 0x80000000;
inline constexpr std::size_t kFormatBytes = 60;
using FormatRecord = std::array<std::uint8_t, kFormatBytes>;

// The fields of a 60-byte character format record the bar uses (size 60 at offset 0, mask at 4, height in
// twips at 12, character set at 24, pitch and family at 25, the face in the code page at 26, 32 bytes).
struct FontBarFormat {
    std::uint32_t mask = 0;
    std::int32_t height = 0;
    std::uint8_t charSet = 0;
    std::uint8_t pitchAndFamily = 0;
    std::string faceName;  // UTF-8; cut to 31 bytes of the code page without splitting a character
    FormatRecord toRecord() const;
    static FontBarFormat fromRecord(const FormatRecord& record);
};

// Where the bar's notifications go and what it asks of the frame.
struct FontBarHost {
    // NM_RETURN, NM_SETFOCUS, NM_KILLFOCUS (no data) and FBN_SETFORMAT, FBN_GETFORMAT (a record the
    // receiver may fill) to the owner.
    std::function<void(std::int32_t code, FormatRecord* format)> notifyOwner;
    // FBN_SETGAPS and FBN_GETGAPS (the receiver writes -1 when gaps do not apply) to the main window.
    std::function<void(std::int32_t code, std::int32_t& value)> notifyMain;
    std::function<bool()> hasActiveChild;
    // The active score view: 0 none, 1 without an open text editor, 2 with one (spaceAfter: its
    // paragraphs' space after, twips).
    std::function<int(int& spaceAfter)> textEditor;
    // The application's rich-edit level (1: the gaps box is off).
    std::function<int()> richEditLevel;
};

class CFontBar : public CMyToolBar, public CCmdTarget {
public:
    explicit CFontBar(FontBarHost host, QWidget* parent = nullptr);
    ~CFontBar() override;

    // Places the three boxes on the bar (163, 53 and 53 pixels, 3 below the top) and shows them.
    void PositionCombos();
    // The idle update: shows the receiver's format and gap, or disables the boxes.
    void OnUpdateCmdUI();

    void OnFontNameChange();
    void OnFontNameSelect();
    void OnSizeDropDown();
    void OnFontSizeChange();
    void OnGapsSelect();

    CFontComboBox& fontBox() { return *m_comboFontName; }
    CSizeComboBox& sizeBox() { return *m_comboFontSize; }
    CGapsComboBox& gapsBox() { return *m_comboGaps; }
    const FormatRecord& lastFormat() const { return m_cf; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool OnCreate();
    void SendCharFormat(const FontBarFormat& format);
    void notify(std::int32_t code);
    bool focusIn(const QWidget* box) const;

    FontBarHost host_;
    FormatRecord m_cf{};
    QSize m_szBaseUnits;
    const FontEnumerator* m_dcPrinter = nullptr;  // the device fonts: none, so the list shows the screen's
    CFontComboBox* m_comboFontName = nullptr;     // child widgets
    CSizeComboBox* m_comboFontSize = nullptr;
    CGapsComboBox* m_comboGaps = nullptr;
};

// Selects the face in the box: among the items beginning with name, in the list's order and wrapping
// once, the first whose record has exactly that face and (unless charSet is DEFAULT_CHARSET) that
// character set; else the item equal to name (case-insensitive); else name as typed text.
void SelectFontByName(const std::string& name, CFontComboBox& box, std::uint8_t charSet);

// The main frame's font bar, routed to the active score view's editing controller.
void registerFontBar(DocServices& services, std::function<CMainFrame*()> frame);

}  // namespace partivona
