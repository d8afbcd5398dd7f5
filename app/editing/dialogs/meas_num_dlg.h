// CDlgMeasNum (dialog 13135, command 25075): how the score prints measure numbers (shown, interval, place,
// distance, font, the display flags and a frame shape around each number), with a preview.
//
// The options live in the document's options object in these slots (their order and defaults match the
// measure-number list): shown = the byte in a 32-bit slot (record offset 1104); the placement word
// (offset 1112) with the horizontal place in its low and the vertical place in its high 16 bits; the
// distance (1116); the interval (1118; -1 = once per printed system); flags in the low and the frame
// shape in the high 16 bits of the fourth 32-bit value (1108). The font is kept unsaved with the options.
#pragma once

#include <cstdint>

#include <QDialog>
#include <QWidget>

#include "app/editing/dialogs/dialog_support.h"
#include "platform/core/logfont.h"
#include "platform/core/rect.h"

class CDC;
class CKvCtrlTool;
class CKvDoc;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QPushButton;

namespace partivona {

class HelpOpener;

inline constexpr const char* kHelpMeasNumTopic = "meas_number.htm";

struct MeasNumOptions {
    int shown = 0;       // 0 hidden, else shown
    int horizontal = 1;  // 1 left bar line, 2 right, 3 centred
    int vertical = 1;    // 1 above, 2 below
    int distance = 5;    // 0..100
    int interval = -1;   // every N-th measure; -1 once per system
    int flags = 0;       // bits 0-2 display options, bit 3 framed
    int shape = 0;       // 0 rectangle, 1 ellipse, 2 rounded rectangle, 3 triangle
    LOGFONTA font{};     // height in points, positive
};
inline constexpr int kMeasNumFramed = 0x08;
MeasNumOptions readMeasNumOptions(const CKvCtrlTool& options);
void writeMeasNumOptions(CKvCtrlTool& options, const MeasNumOptions& values);

// Draws a frame shape (0..3) with the current pen and no fill in the square left, top, side.
void drawFrameShape(CDC& dc, int shape, int left, int top, int side);

// What the preview shows.
struct MeasNumPreview {
    bool shown = true;
    int horizontal = 0;  // combo index
    int vertical = 0;    // 0 above, 1 below
    int distance = 5;
    bool framed = false;
    int shape = 0;
    LOGFONTA font{};     // dialog form: negative height
};
// The preview in area (client coordinates of the preview control).
void drawMeasNumPreview(CDC& dc, const CRect& area, const MeasNumPreview& preview);
// One frame-shape combo item: filled dark blue when selected (else white) on a focus change, then its shape.
void drawShapeItem(CDC& dc, const CRect& item, int shape, bool selected, bool focusChange);

class CDlgMeasNum : public QDialog {
public:
    static constexpr int IDD = 13135;
    static constexpr int IDC_SHOWN = 43119;       // hidden follows as 43120
    static constexpr int IDC_HORIZONTAL = 43122;
    static constexpr int IDC_ABOVE = 43121;
    static constexpr int IDC_BELOW = 43123;
    static constexpr int IDC_DISTANCE = 43203;
    static constexpr int IDC_DISTANCE_SPIN = 43126;
    static constexpr int IDC_EVERY = 43160;
    static constexpr int IDC_PER_SYSTEM = 43163;
    static constexpr int IDC_INTERVAL = 43204;
    static constexpr int IDC_INTERVAL_SPIN = 43128;
    static constexpr int IDC_FLAG0 = 43012;
    static constexpr int IDC_FLAG1 = 43129;
    static constexpr int IDC_FLAG2 = 43131;
    static constexpr int IDC_FRAME = 43132;
    static constexpr int IDC_SHAPE = 43133;
    static constexpr int IDC_FONT = 43134;
    static constexpr int IDC_PREVIEW = 43901;
    static constexpr std::uint32_t IDS_LEFT = 62099;  // right 62100, centre 62101
    static constexpr int kShapes = 4;

    CDlgMeasNum(CKvDoc& doc, HelpOpener* help, QWidget* parent);

    void accept() override;
    MeasNumPreview preview() const;
    const LOGFONTA& font() const { return font_; }
    // The font button's result (dialog form, negative height).
    void setFont(const LOGFONTA& font);

private:
    void updateEnabling();

    CKvDoc& doc_;
    HelpOpener* help_;
    LOGFONTA font_{};
    QButtonGroup* shown_;
    QComboBox* horizontal_;
    QButtonGroup* vertical_;
    SpinEdit distance_;
    QButtonGroup* intervalMode_;
    SpinEdit interval_;
    QCheckBox* flags_[4];
    QComboBox* shape_;
    QPushButton* fontButton_;
    QWidget* preview_;
};

}  // namespace partivona
