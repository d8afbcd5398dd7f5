/*
 * Translates the measure-number options between the document's packed words and a plain struct,
 * and runs the dialog that edits them beside a live preview. The constructor reads the options
 * once into the controls, and from then on the controls and font_ hold the state. A repaint
 * rebuilds the preview from them, so a change only has to ask for a repaint. The document is
 * written in accept(), after the numbers have passed their checks and the backup calls were made.
 * Places count from 1 in the options but from 0 in the controls, and the font height is positive
 * there but negative here.
 */
#include "app/editing/dialogs/meas_num_dlg.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/editing/dialogs/meas_dlg_support.h"
#include "app/shell/help_opener.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_ctrl_tool.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/qt_device.h"
#include "platform/gdi/qt_font_engine.h"

namespace partivona {
namespace {

constexpr int kDistanceMax = 100;
constexpr int kIntervalMax = 100;
// Upper bound given to the spin edits; accept() checks the typed text against 100 instead, which
// is why the fields are made with three digits.
constexpr int kSpinMax = 99;
constexpr int kDistanceDigits = 3;
constexpr int kShapeItemWidth = 15;
constexpr int kShapeItemHeight = 20;
constexpr int kPreviewWidth = 150;
constexpr int kPreviewHeight = 80;

std::uint16_t low(std::uint32_t v) { return static_cast<std::uint16_t>(v & 0xFFFFu); }
std::uint16_t high(std::uint32_t v) { return static_cast<std::uint16_t>(v >> 16); }
// Each half is cut to 16 bits before joining, so a negative lowWord cannot spread its sign bits
// into the upper half. words(1, 2) gives 0x00020001, from which low() returns 1 and high() returns
// 2.
std::uint32_t words(int lowWord, int highWord) {
    return static_cast<std::uint32_t>(static_cast<std::uint16_t>(lowWord)) |
           (static_cast<std::uint32_t>(static_cast<std::uint16_t>(highWord)) << 16);
}

QCheckBox* check(const char* text, int id) {
    auto* box = new QCheckBox(text);
    setControlId(*box, id);
    return box;
}

QIcon shapeIcon(int shape) {
    auto bitmap = std::make_shared<platform::gdi::GdiBitmap>(kShapeItemWidth, kShapeItemHeight, false);
    bitmap->fill(RGB(255, 255, 255));
    platform::gdi::QtFontEngine fonts;
    {
        // The inner block ends the device context before the bitmap's image is read.
        auto dc = platform::gdi::makeImageDC(fonts, bitmap);
        drawShapeItem(*dc, CRect(0, 0, kShapeItemWidth, kShapeItemHeight), shape, false, false);
    }
    // copy() is deep, so the icon does not depend on the bitmap, which this function gives up on
    // return.
    return QIcon(QPixmap::fromImage(platform::gdi::imageOf(*bitmap).copy()));
}

// Takes the height as a point size whatever its sign, and at least 1 because Qt refuses sizes of 0
// or less. Weights from 700 up count as bold; a weight of 600 therefore comes back from
// logfontOf() as 400.
QFont qfontOf(const LOGFONTA& lf) {
    QFont font(QString::fromLocal8Bit(lf.lfFaceName));
    font.setPointSize(std::max(1, std::abs(lf.lfHeight)));
    font.setBold(lf.lfWeight >= 700);
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    return font;
}

LOGFONTA logfontOf(const QFont& font) {
    LOGFONTA lf{};
    // pointSize() is -1 for a font whose size was set in pixels; the lower bound turns that into a
    // height of -1 rather than a positive one.
    lf.lfHeight = -std::max(1, font.pointSize());
    lf.lfWeight = font.bold() ? 700 : 400;
    lf.lfItalic = font.italic() ? 1 : 0;
    lf.lfUnderline = font.underline() ? 1 : 0;
    const QByteArray face = font.family().toLocal8Bit();
    // Copies at most one byte less than the array holds. The zeroed struct supplies the
    // terminator, so an overlong face name is cut but still ends properly.
    std::strncpy(lf.lfFaceName, face.constData(), sizeof lf.lfFaceName - 1);
    return lf;
}

}  // namespace

// Values are passed on unclamped; the dialog's constructor brings them into range. The signed cast
// matters for the interval, where the stored 0xFFFFFFFF has to become -1.
MeasNumOptions readMeasNumOptions(const CKvCtrlTool& options) {
    MeasNumOptions v;
    v.shown = options.slotByte_;
    v.horizontal = low(options.fourValues_[0]);
    v.vertical = high(options.fourValues_[0]);
    v.distance = static_cast<std::int32_t>(options.fourValues_[1]);
    v.interval = static_cast<std::int32_t>(options.fourValues_[2]);
    v.flags = low(options.fourValues_[3]);
    v.shape = high(options.fourValues_[3]);
    v.font = options.measureNumberFont_;
    return v;
}

void writeMeasNumOptions(CKvCtrlTool& options, const MeasNumOptions& v) {
    options.slotByte_ = static_cast<std::uint8_t>(v.shown != 0 ? 1 : 0);
    options.fourValues_[0] = words(v.horizontal, v.vertical);
    options.fourValues_[1] = static_cast<std::uint32_t>(v.distance);
    options.fourValues_[2] = static_cast<std::uint32_t>(v.interval);
    options.fourValues_[3] = words(v.flags, v.shape);
    options.measureNumberFont_ = v.font;
}

// Shape numbers without a case of their own, 0 among them, give the rectangle. The interior is
// filled with whatever brush the caller has selected, so both callers here select a hollow one
// first.
void drawFrameShape(CDC& dc, int shape, int left, int top, int side) {
    switch (shape) {
    case 1:
        dc.Ellipse(left, top, left + side, top + side);
        break;
    case 2:
        dc.RoundRect(left, top, left + side, top + side, side * 2 / 3, side * 2 / 3);
        break;
    case 3: {
        // Base and apex both sit 3 pixels higher than the square's edges, so the tip reaches above
        // top: with top 20 and side 15 the base lies at 32 and the tip at 17.
        const POINT points[3] = {{left, top + side - 3}, {left + side, top + side - 3}, {left + side / 2, top - 3}};
        dc.Polygon(points, 3);
        break;
    }
    default:
        dc.Rectangle(left, top, left + side, top + side);
        break;
    }
}

void drawMeasNumPreview(CDC& dc, const CRect& area, const MeasNumPreview& p) {
    CPen black(PS_SOLID, 1, RGB(0, 0, 0));
    CBrush white(RGB(255, 255, 255));
    CBrush hollow;
    hollow.CreateStockObject(NULL_BRUSH);
    // The previous objects are remembered and selected again at the end, because a GDI object must
    // not be destroyed while a device context still has it selected.
    const HPEN oldPen = dc.SelectObject(&black);
    const HBRUSH oldBrush = dc.SelectObject(&white);
    dc.Rectangle(area.left, area.top, area.right, area.bottom);
    const int mid = area.top + area.Height() / 2;
    for (const int dy : {-10, -5, 0, 5, 10}) {
        dc.MoveTo(area.left + 5, mid + dy);
        dc.LineTo(area.right - 5, mid + dy);
    }
    for (const int x : {area.left + 15, area.right - 15}) {
        dc.MoveTo(x, mid - 10);
        dc.LineTo(x, mid + 10);
    }
    const std::string text = p.shown ? "2" : "";
    CFont font;
    font.CreateFontIndirect(&p.font);
    const HFONT oldFont = dc.SelectObject(&font);
    // A blank is measured in place of an empty text so that cy still holds a line height for the
    // position and the frame; the width is then reset to 0.
    CSize size = dc.GetTextExtent(text.empty() ? std::string_view(" ") : std::string_view(text));
    if (text.empty()) size.cx = 0;
    int x = area.left + 15;
    // Lines the text's right edge up with the right bar line, which is drawn 15 pixels inside the
    // area.
    if (p.horizontal == 1) x = area.right - size.cx - 15;
    if (p.horizontal == 2) x = (area.right - size.cx - area.left) / 2;
    // One distance unit is 5/4 pixel, rounded down: distance 5 gives a gap of 6. The staff reaches
    // 10 pixels either side of mid, so the text then starts at mid + 16 below it or ends at mid -
    // 16 above it.
    const int gap = p.distance * 5 / 4;
    const int y = p.vertical == 1 ? mid + gap + 10 : mid - gap - size.cy - 10;
    if (p.framed) {
        // Replaces the white brush used for the background, which would otherwise paint over the
        // staff inside the frame.
        dc.SelectObject(&hollow);
        // The frame is a square as high as the text and centred on its width: for a text 8 wide
        // and 16 high it starts 4 pixels left of x.
        drawFrameShape(dc, p.shape, x + size.cx / 2 - size.cy / 2, y, size.cy);
    }
    // Keeps the text background from blanking the frame drawn just before.
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    if (!text.empty()) dc.TextOutA(x, y, text);
    dc.SetBkMode(oldMode);
    dc.SelectObject(oldFont);
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
}

// selected has an effect only together with focusChange. Without a focus change no background is
// painted and the pen is black, so the caller must supply the background, as shapeIcon() does with
// its white fill.
void drawShapeItem(CDC& dc, const CRect& item, int shape, bool selected, bool focusChange) {
    if (focusChange) dc.FillSolidRect(&item, selected ? RGB(0, 0, 127) : RGB(255, 255, 255));
    CPen pen(PS_SOLID, 1, selected && focusChange ? RGB(255, 255, 255) : RGB(0, 0, 0));
    CBrush hollow;
    hollow.CreateStockObject(NULL_BRUSH);
    const HPEN oldPen = dc.SelectObject(&pen);
    const HBRUSH oldBrush = dc.SelectObject(&hollow);
    const int side = item.Height() - 2;
    drawFrameShape(dc, shape, item.left + (item.Width() - side) / 2, item.top + 1, side);
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
}

CDlgMeasNum::CDlgMeasNum(CKvDoc& doc, HelpOpener* help, QWidget* parent) : QDialog(parent), doc_(doc), help_(help) {
    setObjectName(QString::number(IDD));
    setWindowTitle("Measure Numbers");
    const MeasNumOptions o = readMeasNumOptions(doc_.m_CtrlTool);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    layout->addLayout(top);
    auto* left = new QVBoxLayout;
    top->addLayout(left);
    // Button ids run opposite to the stored value: id 0 is Show, while a stored 0 means hidden.
    // Loading, preview() and accept() all convert.
    shown_ = new QButtonGroup(this);
    auto* shownRow = new QHBoxLayout;
    shownRow->addWidget(radio("Show", IDC_SHOWN, *shown_, 0));
    shownRow->addWidget(radio("Hide", IDC_SHOWN + 1, *shown_, 1));
    left->addLayout(shownRow);

    auto* grid = new QGridLayout;
    left->addLayout(grid);
    horizontal_ = new QComboBox;
    setControlId(*horizontal_, IDC_HORIZONTAL);
    // The order of the items is the stored place less 1, so reordering them would change the
    // meaning of saved options.
    horizontal_->addItem(textOr(IDS_LEFT, "Left"));
    horizontal_->addItem(textOr(IDS_LEFT + 1, "Right"));
    horizontal_->addItem(textOr(IDS_LEFT + 2, "Centre"));
    grid->addWidget(new QLabel("Place"), 0, 0);
    grid->addWidget(horizontal_, 0, 1);
    vertical_ = new QButtonGroup(this);
    auto* verticalRow = new QHBoxLayout;
    verticalRow->addWidget(radio("Above", IDC_ABOVE, *vertical_, 0));
    verticalRow->addWidget(radio("Below", IDC_BELOW, *vertical_, 1));
    grid->addLayout(verticalRow, 1, 1);
    distance_ = makeSpinEdit(IDC_DISTANCE, IDC_DISTANCE_SPIN, 0, kSpinMax, 0, kDistanceDigits);
    grid->addWidget(new QLabel("Distance"), 2, 0);
    grid->addLayout(spinEditRow(distance_), 2, 1);
    intervalMode_ = new QButtonGroup(this);
    grid->addWidget(radio("Every", IDC_EVERY, *intervalMode_, 0), 3, 0);
    interval_ = makeSpinEdit(IDC_INTERVAL, IDC_INTERVAL_SPIN, 1, kSpinMax, 1, kDistanceDigits);
    grid->addLayout(spinEditRow(interval_), 3, 1);
    grid->addWidget(radio("Once per system", IDC_PER_SYSTEM, *intervalMode_, 1), 4, 0, 1, 2);

    const char* flagTexts[4] = {"Number every system start", "Skip the first measure", "Count pickup measures", "Frame"};
    const int flagIds[4] = {IDC_FLAG0, IDC_FLAG1, IDC_FLAG2, IDC_FRAME};
    for (int i = 0; i < 4; ++i) {
        flags_[i] = check(flagTexts[i], flagIds[i]);
        left->addWidget(flags_[i]);
    }
    shape_ = new QComboBox;
    setControlId(*shape_, IDC_SHAPE);
    shape_->setIconSize(QSize(kShapeItemWidth, kShapeItemHeight));
    for (int s = 0; s < kShapes; ++s) shape_->addItem(shapeIcon(s), QString());
    left->addWidget(shape_);

    auto* right = new QVBoxLayout;
    top->addLayout(right);
    preview_ = new GdiCanvas([this](CDC& dc, const CRect& area) { drawMeasNumPreview(dc, area, preview()); });
    setControlId(*preview_, IDC_PREVIEW);
    preview_->setFixedSize(kPreviewWidth, kPreviewHeight);
    right->addWidget(preview_);
    fontButton_ = new QPushButton("Font...");
    setControlId(*fontButton_, IDC_FONT);
    right->addWidget(fontButton_);
    right->addStretch();

    // Values read outside their ranges open at the nearest valid item.
    horizontal_->setCurrentIndex(std::clamp(o.horizontal - 1, 0, 2));
    vertical_->button(std::clamp(o.vertical - 1, 0, 1))->setChecked(true);
    distance_.setValue(std::clamp(o.distance, 0, kDistanceMax));
    font_ = o.font;
    font_.lfHeight = -std::abs(o.font.lfHeight);
    // Only -1 selects once per system. Another value below 1, such as 0, opens as Every with the
    // number raised to 1.
    intervalMode_->button(o.interval == -1 ? 1 : 0)->setChecked(true);
    // With -1 stored the field shows 1, so a switch to Every starts from a valid number.
    interval_.setValue(std::clamp(o.interval, 1, kIntervalMax));
    shape_->setCurrentIndex(std::clamp(o.shape, 0, kShapes - 1));
    for (int i = 0; i < 4; ++i) flags_[i]->setChecked((o.flags >> i) & 1);
    shown_->button(o.shown != 0 ? 0 : 1)->setChecked(true);
    updateEnabling();

    // The signals are connected after the values are loaded, so loading runs neither handler; that
    // is why updateEnabling() is called once directly above.
    const auto redraw = [this] { preview_->update(); };
    const auto changed = [this] {
        updateEnabling();
        preview_->update();
    };
    connect(shown_, &QButtonGroup::idClicked, this, changed);
    connect(intervalMode_, &QButtonGroup::idClicked, this, changed);
    for (QCheckBox* box : flags_) connect(box, &QCheckBox::toggled, this, changed);
    connect(vertical_, &QButtonGroup::idClicked, this, redraw);
    connect(horizontal_, &QComboBox::currentIndexChanged, this, redraw);
    connect(shape_, &QComboBox::currentIndexChanged, this, redraw);
    // The interval field has no such connection because the preview does not depend on it.
    connect(distance_.edit, &QLineEdit::textChanged, this, redraw);
    connect(fontButton_, &QPushButton::clicked, this, [this] {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, qfontOf(font_), this, "Font");
        if (ok) setFont(logfontOf(chosen));
    });
    addDialogButtons(*this, *layout, [this] {
        if (help_) help_->open(kHelpMeasNumTopic, this);
    });
}

// Accepts either sign and stores the negative form: 12 and -12 both become -12.
void CDlgMeasNum::setFont(const LOGFONTA& font) {
    font_ = font;
    font_.lfHeight = -std::abs(font.lfHeight);
    preview_->update();
}

// Derives the enabled state of the controls from three sources: Show, the interval mode, and the
// check boxes that govern another control. It has to run after a change to any of them.
void CDlgMeasNum::updateEnabling() {
    const bool shown = shown_->checkedId() == 0;
    for (QWidget* w : std::initializer_list<QWidget*>{fontButton_, horizontal_, static_cast<QWidget*>(vertical_->button(0)), static_cast<QWidget*>(vertical_->button(1)),
                                                      distance_.edit, distance_.spin, static_cast<QWidget*>(intervalMode_->button(0)),
                                                      static_cast<QWidget*>(intervalMode_->button(1)), flags_[0], flags_[2], flags_[3]})
        w->setEnabled(shown);
    const bool every = intervalMode_->checkedId() == 0;
    interval_.edit->setEnabled(shown && every);
    interval_.spin->setEnabled(shown && every);
    // Skipping the first measure can be chosen only while numbering at system starts is off.
    // Disabling leaves the check mark as it is, and accept() still stores it.
    flags_[1]->setEnabled(shown && !flags_[0]->isChecked());
    shape_->setEnabled(shown && flags_[3]->isChecked());
}

// Runs during repaints, so it must cope with half-typed input without showing a message. Text that
// is no number counts as distance 0, and 250 is drawn as 100.
MeasNumPreview CDlgMeasNum::preview() const {
    MeasNumPreview p;
    p.shown = shown_->checkedId() == 0;
    p.horizontal = std::max(horizontal_->currentIndex(), 0);
    p.vertical = vertical_->checkedId() == 1 ? 1 : 0;
    bool ok = false;
    const int distance = distance_.edit->text().toInt(&ok);
    p.distance = ok ? std::clamp(distance, 0, kDistanceMax) : 0;
    p.framed = flags_[3]->isChecked();
    p.shape = std::max(shape_->currentIndex(), 0);
    p.font = font_;
    return p;
}

void CDlgMeasNum::accept() {
    DataCheck check;
    const std::optional<int> distance = check.integer(*distance_.edit, 0, kDistanceMax);
    const bool every = intervalMode_->checkedId() == 0;
    // Preset for once per system. The interval text is checked only in the other mode, so a bad
    // entry in the disabled field cannot block OK.
    std::optional<int> interval = -1;
    if (every) interval = check.integer(*interval_.edit, 1, kIntervalMax);
    // Leaves before the backup calls, so a refused entry keeps the dialog open and the document
    // untouched.
    if (!check.ok()) return;
    // Both calls come before the write, while the document still holds the old options.
    doc_.ResetBackup();
    doc_.ObjectBackup(1);
    MeasNumOptions o;
    o.shown = shown_->checkedId() == 0 ? 1 : 0;
    o.horizontal = std::max(horizontal_->currentIndex(), 0) + 1;
    o.vertical = (vertical_->checkedId() == 1 ? 1 : 0) + 1;
    // Built up from zero, so bits above the four check boxes in the loaded word are not carried
    // over.
    o.flags = 0;
    for (int i = 0; i < 4; ++i)
        if (flags_[i]->isChecked()) o.flags |= 1 << i;
    o.shape = std::max(shape_->currentIndex(), 0);
    o.distance = *distance;
    o.font = font_;
    // Back to the positive height that the options use.
    o.font.lfHeight = std::abs(font_.lfHeight);
    o.interval = *interval;
    writeMeasNumOptions(doc_.m_CtrlTool, o);
    QDialog::accept();
}

}  // namespace partivona
