/*
 * Shows a score's staffs as rows of a Qt widget and turns mouse and key input into edits of a
 * PartListModel. refill() flattens the model into lines_, one entry per row, and painting, hit
 * testing and the mouse handlers reach the model through that index, so it is rebuilt after an
 * edit that changes staff order or expansion. Rows are painted through a GDI-style device context
 * onto an off-screen bitmap, which a QPainter then copies to the widget. A press records line,
 * staff and column, moves feed the volume or the drag tip, and the release picks the edit by
 * comparing its place with the press. Menus and the name editor finish later, so their target is
 * kept in menuStaff_, menuLine_ and editStaff_.
 */
#include "app/editing/part_list.h"

#include <algorithm>
#include <cstdio>

#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QFontMetrics>
#include <QProxyStyle>
#include <QStyleOption>
#include <QToolTip>

#include "app/shell/app_context.h"
#include "app/shell/dravel_doc.h"
#include "engine/editing/kv_doc.h"
#include "platform/core/codepage.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/qt_device.h"
#include "platform/gdi/qt_font_engine.h"
#include "platform/image/bitmap_colours.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resource_bundle.h"
#include "platform/ui/string_table.h"

namespace partivona {
namespace {

// Left and right x of each column at start. Columns 3 to 5 have no width at x = 140, so they stay
// undrawn and unhit until setColumnExtent() widens them.
constexpr std::array<std::array<int, 2>, kPartColumns> kColumnExtents = {{
    {0, 39}, {39, 41}, {41, 140}, {140, 140}, {140, 140}, {140, 140}, {140, 211}, {211, 412}, {412, 533},
}};
// Columns 1, 3 and 4 have no constant because DrawLine() draws nothing in them.
constexpr int kNumberColumn = 0, kNameColumn = kPartNameColumn, kTransposeColumn = kPartTransposeColumn, kChannelColumn = 6, kInstrumentColumn = 7,
              kVolumeColumn = 8;
constexpr const char* kVoiceLineFallback = "Voice %d";
constexpr const char* kDragVoiceFallback = "%d-%s: voice %d";
constexpr COLORREF kPureBlue = RGB(0, 0, 255);
// Offsets from the top of a line. The thumb starts at 2 and is 15 high, so it ends at 17, inside
// the 18-pixel line, and covers the groove's 8 to 12.
constexpr int kGrooveTop = 8, kGrooveBottom = 12, kGrooveCorner = 4, kThumbTop = 2;
constexpr int kTextTop = 2, kTextLeft = 3;
constexpr const char* kItemFont = "Liberation Sans";  // the list's and the menu's text
constexpr int kItemFontPixels = 12;

// Columns 0 to 2 count as one grip for dragging a staff, including the narrow column 1 between
// number and name.
bool dragColumn(int column) { return column >= 0 && column <= kNameColumn; }

std::string voiceLineText(int voice) {
    return platform::ui::formatString(IDS_VOICE_LINE, kVoiceLineFallback, {static_cast<long long>(voice)});
}

// Text in code-page bytes at (x, y), or centred on x.
void text(CDC& dc, int x, int y, const std::string& utf8, bool centred = false) {
    // The alignment is a state of the DC, so the old one is put back for the next caller.
    const UINT old = dc.SetTextAlign(centred ? TA_CENTER | TA_TOP : TA_LEFT | TA_TOP);
    dc.TextOutA(x, y, platform::utf8ToCodePage(utf8));
    dc.SetTextAlign(old);
}

// A 32-bit GDI bitmap with the picture's pixels; null for a null picture.
HBITMAP gdiBitmapOf(const QImage& picture) {
    if (picture.isNull()) return nullptr;
    // Format_RGB32 gives one 32-bit word per pixel, which is what the row copy below relies on.
    // Each row is copied separately because the two bitmaps need not share a stride.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    auto bitmap = std::make_shared<platform::gdi::GdiBitmap>(rgb.width(), rgb.height(), false);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(rgb.constScanLine(y));
        std::copy(line, line + rgb.width(), bitmap->row(y));
    }
    return bitmap;
}

COLORREF colourOf(const QColor& c) {
    return RGB(static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()), static_cast<std::uint8_t>(c.blue()));
}

// Draws bitmap at (x, y) through a memory DC (a recorded block transfer on a recording DC).
void blit(CDC& dc, const HBITMAP& bitmap, int x, int y) {
    CDC memory;
    // A null bitmap draws nothing, so callers can pass a picture that was not found.
    if (!bitmap || !memory.CreateCompatibleDC(&dc)) return;
    const HBITMAP old = memory.SelectObject(bitmap);
    dc.BitBlt(x, y, bitmap->width(), bitmap->height(), &memory, 0, 0, SRCCOPY);
    // The bitmap is taken out of the memory DC before that DC is destroyed at the end of the
    // function.
    memory.SelectObject(old);
}

// The instrument menu's items, owner-drawn: kInstrumentItemWidth x kInstrumentItemHeight each.
class InstrumentMenuStyle : public QProxyStyle {
public:
    explicit InstrumentMenuStyle(CTreeListLite& list) : list_(list) {}

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        if (type == CT_MenuItem) {
            // At least the item's width; a name longer than its room widens the menu rather than being cut.
            int width = kInstrumentItemWidth;
            if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
                QFont font(QString::fromLatin1(kItemFont));
                font.setPixelSize(kItemFontPixels);
                // The measuring font must match the one PaintInstrumentItem() draws with, or long
                // names would be cut. A name 70 pixels wide needs 36 + 70 + 2 = 108, which beats
                // the minimum of 100.
                width = std::max(width, kInstrumentNameX + QFontMetrics(font).horizontalAdvance(item->text) +
                                            kInstrumentBitmapInset);
            }
            return {width, kInstrumentItemHeight};
        }
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element == CE_MenuItem) {
            if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
                for (int g = 0; g < static_cast<int>(kInstrumentGroups.size()); ++g)
                    if (item->text == QLatin1String(kInstrumentGroups[static_cast<std::size_t>(g)].name)) {
                        list_.PaintInstrumentItem(*painter, item->rect, g, (item->state & State_Selected) != 0);
                        return;
                    }
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

private:
    CTreeListLite& list_;
};

}  // namespace

void ReplaceBlueInBitmap(QImage& bitmap, COLORREF colour) {
    // Replacing blue with blue would change nothing, so the pixels are left alone and the format
    // stays as it was.
    if (colour == kPureBlue || bitmap.isNull()) return;
    // The pixel loop reads 32-bit words, so other formats are converted first; the caller's image
    // then keeps the new format.
    if (bitmap.format() != QImage::Format_RGB32 && bitmap.format() != QImage::Format_ARGB32)
        bitmap = bitmap.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < bitmap.height(); ++y)
        platform::image::ReplaceBlueInPixels(
            std::span(reinterpret_cast<std::uint32_t*>(bitmap.scanLine(y)), static_cast<std::size_t>(bitmap.width())), colour);
}

CTreeListLite::CTreeListLite(PartListOps& ops, const platform::IniProfile* devices, PartListHost host, QWidget* parent)
    : QWidget(parent), model_(ops, devices), host_(std::move(host)), fonts_(std::make_unique<platform::gdi::QtFontEngine>()) {
    setObjectName(QString::number(IDC));
    // Without tracking, Qt sends move events only while a button is held, which is when the
    // handlers need them.
    setMouseTracking(false);
    for (int c = 0; c < kPartColumns; ++c)
        columns_[static_cast<std::size_t>(c)] = CRect(kColumnExtents[static_cast<std::size_t>(c)][0], 0,
                                                      kColumnExtents[static_cast<std::size_t>(c)][1], kPartLineHeight);
    channelMenu_ = new QMenu(this);
    for (int n = 0; n < 16; ++n) {
        QAction* action = channelMenu_->addAction(QString::number(n + 1));
        action->setCheckable(true);
        action->setData(kChannelMenuFirst + n);
        // The menu shows channels 1 to 16, while the handler gets n from 0 to 15. The action's
        // data, 156 + n, is what the release handler compares to set the check mark.
        connect(action, &QAction::triggered, this, [this, n] { chooseChannel(n); });
    }
    instrumentMenu_ = new QMenu(this);
    auto* style = new InstrumentMenuStyle(*this);
    // QWidget::setStyle() does not take ownership, so the style is made a child of the menu and is
    // deleted with it.
    style->setParent(instrumentMenu_);
    instrumentMenu_->setStyle(style);
    for (int g = 0; g < static_cast<int>(kInstrumentGroups.size()); ++g) {
        QAction* action = instrumentMenu_->addAction(kInstrumentGroups[static_cast<std::size_t>(g)].name);
        action->setData(kInstrumentMenuFirst + g);
        connect(action, &QAction::triggered, this, [this, g] { chooseInstrument(g); });
    }
    // The pictures must be loaded before setMenuColours(), which derives the normal and the
    // selected set from them.
    loadBitmaps();
    const QPalette palette = instrumentMenu_->palette();
    setMenuColours({colourOf(palette.color(QPalette::Window)), colourOf(palette.color(QPalette::WindowText)),
                    colourOf(palette.color(QPalette::Highlight)), colourOf(palette.color(QPalette::HighlightedText))});
}

void CTreeListLite::loadBitmaps() {
    if (!host_.bitmap) {
        // The bundle is looked up at each call instead of being captured, and without a bundle a
        // null image is returned. The callback is stored in host_, so the loads below need no
        // second path.
        host_.bitmap = [](const std::string& name) -> QImage {
            const platform::ui::ResourceBundle* bundle = appContext().resources.get();
            return bundle ? bundle->bitmap(name) : QImage();
        };
    }
    // A missing thumb leaves thumb_ null, and DrawLine() then draws a plain knob instead.
    thumb_ = gdiBitmapOf(host_.bitmap(kThumbBitmap));
    for (std::size_t g = 0; g < kInstrumentGroups.size(); ++g)
        groupPictures_[g] = host_.bitmap(std::to_string(kInstrumentGroups[g].bitmap));
}

bool CTreeListLite::hasGroupBitmaps() const {
    return std::all_of(groupPictures_.begin(), groupPictures_.end(), [](const QImage& p) { return !p.isNull(); });
}

// The first set shows the menu's background through, the second the highlight.
void CTreeListLite::setMenuColours(const MenuColours& colours) {
    menuColours_ = colours;
    for (std::size_t g = 0; g < groupPictures_.size(); ++g) {
        // Both copies start from the picture as loaded, never from an earlier recoloured one. Once
        // the blue is replaced it can't be found again, so this is what lets the colours be set
        // repeatedly.
        QImage normal = groupPictures_[g];
        QImage selected = groupPictures_[g];
        ReplaceBlueInBitmap(normal, colours.back);
        ReplaceBlueInBitmap(selected, colours.highlight);
        groupNormal_[g] = gdiBitmapOf(normal);
        groupSelected_[g] = gdiBitmapOf(selected);
    }
}

void CTreeListLite::DrawInstrumentItem(CDC& dc, const CRect& item, int group, bool selected) {
    if (group < 0 || group >= static_cast<int>(kInstrumentGroups.size())) return;
    const auto g = static_cast<std::size_t>(group);
    // The fill uses the same colour that replaced blue in the chosen picture, so the picture's
    // former blue areas merge with the item. If the picture is missing, the fill and the name
    // still appear.
    dc.FillSolidRect(&item, selected ? menuColours_.highlight : menuColours_.back);
    blit(dc, selected ? groupSelected_[g] : groupNormal_[g], item.left + kInstrumentBitmapInset,
         item.top + kInstrumentBitmapInset);
    const COLORREF oldText = dc.SetTextColor(selected ? menuColours_.highlightText : menuColours_.text);
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    text(dc, item.left + kInstrumentNameX, item.top + kInstrumentNameY, kInstrumentGroups[g].name);
    dc.SetBkMode(oldMode);
    dc.SetTextColor(oldText);
}

void CTreeListLite::PaintInstrumentItem(QPainter& painter, const QRect& item, int group, bool selected) {
    // An empty item has no pixels to draw, so no bitmap is made for it.
    if (item.width() <= 0 || item.height() <= 0) return;
    auto bitmap = std::make_shared<platform::gdi::GdiBitmap>(item.width(), item.height(), false);
    {
        auto dc = platform::gdi::makeImageDC(*fonts_, bitmap);
        LOGFONTA lf;
        // A negative height asks GDI for the character height instead of the cell height, so this
        // is a 12-pixel font like the one used for measuring.
        lf.lfHeight = -kItemFontPixels;
        std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", kItemFont);
        CFont font;
        font.CreateFontIndirect(&lf);
        const HFONT oldFont = dc->SelectObject(&font);
        // The item is drawn at the origin of its own bitmap, and drawImage() below moves it to its
        // place in the menu.
        DrawInstrumentItem(*dc, CRect(0, 0, item.width(), item.height()), group, selected);
        dc->SelectObject(oldFont);
    }
    painter.drawImage(item.topLeft(), platform::gdi::imageOf(*bitmap));
}

// Defined here because the header only forward-declares QtFontEngine, and the unique_ptr needs the
// complete type to delete it.
CTreeListLite::~CTreeListLite() = default;

// Only the horizontal extent is set; DrawLine() overwrites top and bottom for each line. No
// repaint is requested, so the new extent shows at the next one. A column outside 0 to 8 is
// ignored.
void CTreeListLite::setColumnExtent(int column, int left, int right) {
    if (column < 0 || column >= kPartColumns) return;
    columns_[static_cast<std::size_t>(column)].left = left;
    columns_[static_cast<std::size_t>(column)].right = right;
}

void CTreeListLite::setNameEditor(QLineEdit* editor) {
    editor_ = editor;
    if (!editor_) return;
    editor_->setParent(this);
    editor_->setMaxLength(kMaxStaffNameChars);
    editor_->hide();
    editor_->installEventFilter(this);
    connect(editor_, &QLineEdit::editingFinished, this, [this] {
        // Qt emits editingFinished on a loss of focus too, so clicking into another widget keeps
        // the typed name. The visibility test drops a signal that comes when the editor is already
        // hidden.
        if (editor_->isVisible()) CommitNameEditor(0);
    });
}

int CTreeListLite::LoadParts(CDravelDoc& doc) { return LoadParts(doc.engine()); }

int CTreeListLite::LoadParts(CKvDoc& doc) {
    if (editor_) editor_->hide();
    // Forgetting the edited staff before the load keeps a later commit from renaming a staff of
    // the new document by an old index.
    editStaff_ = kNoItem;
    current_ = -1;
    model_.Load(doc);
    refill();
    // One row more than the lines need, plus eight rows for each expanded staff. Three staffs with
    // one expanded give 18 * 4 + 18 * 8 = 216, where the 11 lines take 198. The 8 has to agree
    // with kPartVoices, which refill() uses.
    return kPartLineHeight * (static_cast<int>(model_.items().size()) + 1) +
           kPartLineHeight * 8 *
               static_cast<int>(std::count_if(model_.items().begin(), model_.items().end(),
                                              [](const tagTREELISTITEMLITE& item) { return item.expanded != 0; }));
}

void CTreeListLite::ToggleExpanded() {
    if (current_ < 0) return;
    const int staff = lines_[static_cast<std::size_t>(current_)].staff;
    model_.ToggleExpanded(staff);
    refill();
    for (int i = 0; i < static_cast<int>(lines_.size()); ++i)
        if (lines_[static_cast<std::size_t>(i)].staff == staff && lines_[static_cast<std::size_t>(i)].line == 0) current_ = i;
}

// Empties only the rows. The model keeps its items, so the next refill() would bring them back.
void CTreeListLite::Clear() {
    lines_.clear();
    current_ = -1;
    update();
}

void CTreeListLite::refill() {
    lines_.clear();
    const auto& items = model_.items();
    for (int s = 0; s < static_cast<int>(items.size()); ++s) {
        lines_.push_back({s, 0});
        if (items[static_cast<std::size_t>(s)].expanded)
            for (int v = 1; v <= kPartVoices; ++v) lines_.push_back({s, v});
    }
    if (current_ >= static_cast<int>(lines_.size())) current_ = -1;
    update();
}

void CTreeListLite::setCurrentLine(int line) {
    // An index out of range means no current line, so a non-negative current_ can index lines_.
    current_ = line >= 0 && line < static_cast<int>(lines_.size()) ? line : -1;
    update();
}

int CTreeListLite::columnAt(int x) const {
    int found = -1;
    for (int c = 0; c < kPartColumns; ++c) {
        const CRect& r = columns_[static_cast<std::size_t>(c)];
        // Each extent reaches one pixel past its right edge, so neighbours overlap and the last
        // match wins. At x = 140 columns 2 to 6 all match and the channel column, 6, is found,
        // which also hides the empty columns 3 to 5.
        if (x >= r.left && x <= r.right + 1) found = c;
    }
    return found;
}

// The row under the pointer becomes current before the handlers act on it.
CTreeListLite::Hit CTreeListLite::hitTest(QPoint p) {
    Hit hit;
    // Outside the widget or below the last line the hit stays at kNoItem and -1. Otherwise the
    // line is a valid index into lines_, though the column may still be -1. For y = 40 the line is
    // 40 / 18 = 2.
    if (!rect().contains(p) || p.y() >= kPartLineHeight * static_cast<int>(lines_.size())) return hit;
    hit.line = p.y() / kPartLineHeight;
    hit.column = columnAt(p.x());
    if (hit.line != current_) setCurrentLine(hit.line);
    return hit;
}

void CTreeListLite::DrawLine(CDC& dc, int i, int top, bool current) {
    if (i < 0 || i >= static_cast<int>(lines_.size())) return;
    const LineRef ref = lines_[static_cast<std::size_t>(i)];
    const tagTREELISTITEMLITE& item = model_.items().at(static_cast<std::size_t>(ref.staff));
    const PartRow& row = item.lines.at(static_cast<std::size_t>(ref.line));
    const int bottom = top + kPartLineHeight;
    const COLORREF back = current ? kCurrentLineBack : RGB(255, 255, 255);
    const COLORREF ink = current ? RGB(255, 255, 255) : RGB(0, 0, 0);
    const COLORREF oldText = dc.SetTextColor(ink);
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    CPen grey(PS_SOLID, 1, kFrameGrey);
    CBrush fill(back);
    const HPEN oldPen = dc.SelectObject(&grey);
    const HBRUSH oldBrush = dc.SelectObject(&fill);
    for (CRect& r : columns_) {
        // The shared column rectangles are moved to this line before use, so their vertical extent
        // is that of the line drawn last.
        r.top = top;
        r.bottom = bottom;
    }
    // The staff's transposition in semitones, signed ("+2", "-14", "0"), on the staff line only. Drawn first:
    // a voice line's name runs on over the empty column.
    const CRect& transpose = columns_[kTransposeColumn];
    if (!transpose.IsRectEmpty()) {
        if (ref.line == 0) {
            dc.Rectangle(&transpose);
            char digits[16];
            std::snprintf(digits, sizeof digits, row.transposition > 0 ? "+%d" : "%d", static_cast<int>(row.transposition));
            text(dc, (transpose.left + transpose.right) / 2, top + kTextTop, digits, true);
        } else {
            dc.FillSolidRect(&transpose, back);
        }
    }
    const CRect& number = columns_[kNumberColumn];
    const CRect& name = columns_[kNameColumn];
    if (ref.line == 0) {
        dc.Rectangle(&number);
        char digits[16];
        std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(ref.staff + 1));
        text(dc, (number.left + number.right) / 2, top + kTextTop, digits, true);
        dc.Rectangle(&name);
        text(dc, name.left + kTextLeft, top + kTextTop, row.name);
    } else {
        dc.FillSolidRect(&number, back);
        dc.FillSolidRect(&name, back);
        // Voice lines are filled without a frame, so the first one draws the edge that separates
        // it from the staff line above.
        if (ref.line == 1) {
            dc.MoveTo(number.left, top);
            dc.LineTo(number.right, top);
            dc.MoveTo(name.left, top);
            dc.LineTo(name.right, top);
        }
        const COLORREF previous = dc.SetTextColor(current ? ink : kVoiceText);
        text(dc, name.left + kVoiceIndent, top + kTextTop, voiceLineText(ref.line));
        dc.SetTextColor(previous);
    }
    const CRect& channel = columns_[kChannelColumn];
    if (!channel.IsRectEmpty()) {
        dc.Rectangle(&channel);
        char digits[16];
        // The stored channel counts from 0 and is masked to its channel bits; a value of 9 shows
        // as 10.
        std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>((row.channel & kLineChannelMask) + 1));
        const COLORREF previous = dc.SetTextColor(current ? ink : RGB(0, 0, 0));
        text(dc, (channel.left + channel.right) / 2, top + kTextTop, digits, true);
        dc.SetTextColor(previous);
    }
    const CRect& instrument = columns_[kInstrumentColumn];
    if (!instrument.IsRectEmpty()) {
        dc.Rectangle(&instrument);
        text(dc, instrument.left + kTextLeft, top + kTextTop, model_.InstrumentText(ref.staff, ref.line));
    }
    const CRect& volume = columns_[kVolumeColumn];
    if (!volume.IsRectEmpty()) {
        // The slider's ground stays white on the current line too.
        dc.FillSolidRect(&volume, RGB(255, 255, 255));
        CBrush groove(kGrooveGrey);
        CPen none(PS_SOLID, 1, kGrooveGrey);
        dc.SelectObject(&groove);
        dc.SelectObject(&none);
        dc.RoundRect(volume.left + kVolumeMargin, top + kGrooveTop, volume.right - kVolumeMargin, top + kGrooveBottom,
                     kGrooveCorner, kGrooveCorner);
        // Multiplying before dividing matters, as the integer division would otherwise give 0 for
        // every volume below kMaxVolume. Volume 0 puts the thumb's left edge at volume.left + 1,
        // and kMaxVolume puts it at volume.right - 2 * kVolumeMargin + 1.
        const int x = volume.left + (volume.Width() - 2 * kVolumeMargin) * static_cast<int>(row.volume) / kMaxVolume + 1;
        if (thumb_) {
            blit(dc, thumb_, x, top + kThumbTop);
        } else {
            // Without the bundle's thumb: a plain 9 x 15 knob.
            CBrush face(RGB(0xD4, 0xD0, 0xC8));
            CPen edge(PS_SOLID, 1, RGB(0x40, 0x40, 0x40));
            dc.SelectObject(&face);
            dc.SelectObject(&edge);
            dc.Rectangle(x, top + kThumbTop, x + kThumbWidth, top + kThumbTop + kThumbHeight);
        }
    }
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
    dc.SetBkMode(oldMode);
    dc.SetTextColor(oldText);
}

void CTreeListLite::paintEvent(QPaintEvent*) {
    if (width() <= 0 || height() <= 0) return;
    auto bitmap = std::make_shared<platform::gdi::GdiBitmap>(width(), height(), false);
    // The white fill is what shows below the last line and in columns that are not drawn.
    bitmap->fill(RGB(255, 255, 255));
    {
        auto dc = platform::gdi::makeImageDC(*fonts_, bitmap);
        LOGFONTA lf;
        lf.lfHeight = -kItemFontPixels;
        std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", kItemFont);
        CFont font;
        font.CreateFontIndirect(&lf);
        const HFONT oldFont = dc->SelectObject(&font);
        // Every line is redrawn at each paint, whatever region the event names. The tops i *
        // kPartLineHeight must match the division in hitTest().
        for (int i = 0; i < static_cast<int>(lines_.size()); ++i) DrawLine(*dc, i, i * kPartLineHeight, i == current_);
        dc->SelectObject(oldFont);
    }
    QPainter painter(this);
    painter.drawImage(0, 0, platform::gdi::imageOf(*bitmap));
}

// The texts of tools 1 and 2 are supplied here, and the tip is shown at once where the pointer is for
// kTipShowMs; it hides when the pointer leaves the number and name columns.
void CTreeListLite::updateDragTip(int line, bool ctrl, QPoint at) {
    if (!pressed_ || pressedStaff_ == kNoItem || line == kNoItem) return;
    const LineRef ref = lines_[static_cast<std::size_t>(line)];
    const auto& items = model_.items();
    const std::string& from = items[static_cast<std::size_t>(pressedStaff_)].lines[0].name;
    char tip[200];
    // With staff 1 "Flute" pressed, its own line gives "1-Flute". Another staff "Oboe" gives
    // "Flute --> Oboe", or "Flute <-> Oboe" with Ctrl. A text longer than the buffer is cut at 199
    // bytes.
    if (ref.staff == pressedStaff_ && ref.line == 0) {
        std::snprintf(tip, sizeof tip, "%d-%s", pressedStaff_ + 1, from.c_str());
    } else if (ref.staff == pressedStaff_) {
        const std::string text = platform::ui::formatString(
            IDS_DRAG_VOICE_TIP, kDragVoiceFallback,
            {static_cast<long long>(pressedStaff_ + 1), from, static_cast<long long>(ref.line)});
        std::snprintf(tip, sizeof tip, "%s", text.c_str());
    } else {
        const std::string& to = items[static_cast<std::size_t>(ref.staff)].lines[0].name;
        std::snprintf(tip, sizeof tip, ctrl ? "%s <-> %s" : "%s --> %s", from.c_str(), to.c_str());
    }
    dragTip_ = tip;
    const CRect& number = columns_[kNumberColumn];
    const CRect& name = columns_[kNameColumn];
    const QRect tools(number.left, 0, name.right - number.left + 1, height());
    QToolTip::showText(mapToGlobal(at) + QPoint(12, 12), QString::fromStdString(dragTip_), this, tools, kTipShowMs);
}

void CTreeListLite::volumeFromCursor(int line, int x, int y) {
    if (line == kNoItem) return;
    const LineRef ref = lines_[static_cast<std::size_t>(line)];
    if (y < line * kPartLineHeight || y >= (line + 1) * kPartLineHeight) return;
    const CRect& volume = columns_[kVolumeColumn];
    // Press and drag pass false here, while the release sets the same volume once more with true.
    model_.SetVolume(ref.staff, ref.line, VolumeFromX(x, volume.left, volume.right), false, host_.sequencer());
    update();
}

void CTreeListLite::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // An open name edit is committed before the press is examined, so it is applied to its own
    // staff before a drag can change the order.
    CommitNameEditor(0);
    const Hit hit = hitTest(event->position().toPoint());
    if (hit.column < 0 || hit.line == kNoItem) return;
    pressed_ = true;
    pressedLine_ = hit.line;
    pressedStaff_ = lines_[static_cast<std::size_t>(hit.line)].staff;
    pressedColumn_ = hit.column;
    if (dragColumn(hit.column)) updateDragTip(hit.line, event->modifiers() & Qt::ControlModifier, event->position().toPoint());
    if (hit.column == kVolumeColumn) volumeFromCursor(hit.line, event->position().toPoint().x(), event->position().toPoint().y());
    // A left press on a column sets this flag by itself, whether or not an edit follows.
    if (CKvDoc* doc = model_.document()) doc->m_bChanged = 1;
}

void CTreeListLite::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_) return;
    const QPoint p = event->position().toPoint();
    const Hit hit = hitTest(p);
    if (pressedColumn_ == kVolumeColumn && hit.column == kVolumeColumn) {
        // Moving out sideways and back on the same line resumes the drag. Entering the volume
        // column on another line ends it, since kNoItem matches no hit line, so one drag can't
        // change several lines.
        if (hit.line == pressedLine_) {
            volumeFromCursor(hit.line, p.x(), p.y());
        } else {
            pressedLine_ = kNoItem;  // no more volume until the next press
        }
    }
    if (dragColumn(hit.column) && dragColumn(pressedColumn_)) updateDragTip(hit.line, event->modifiers() & Qt::ControlModifier, p);
}

void CTreeListLite::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint p = event->position().toPoint();
    const Hit hit = hitTest(p);
    const bool wasPressed = pressed_;
    // The press ends before the position is judged, so a release outside the lines also clears the
    // drag state and the tip.
    pressed_ = false;
    dragTip_.clear();
    QToolTip::hideText();
    if (!wasPressed || hit.line == kNoItem || hit.column < 0) return;
    const LineRef ref = lines_[static_cast<std::size_t>(hit.line)];
    // Staffs are compared, not lines, so the press may have been on a voice line. Only a release
    // on the staff's own line opens the editor, and not during playback.
    if (ref.staff == pressedStaff_ && hit.column == kNameColumn && pressedColumn_ == kNameColumn) {
        if (ref.line == 0 && !host_.playing()) openNameEditor(hit.line);
        return;
    }
    editStaff_ = kNoItem;
    if (ref.staff == pressedStaff_ && hit.column == pressedColumn_) {
        switch (hit.column) {
        case kTransposeColumn: {
            const int old = model_.items()[static_cast<std::size_t>(ref.staff)].lines[0].transposition;
            const std::optional<int> chosen = host_.askTransposition ? host_.askTransposition(old) : std::nullopt;
            model_.SetTransposition(ref.staff, chosen.value_or(old));
            update();
            break;
        }
        case kChannelColumn: {
            // popup() returns at once, so the target is remembered for chooseChannel(), which runs
            // when an item is picked.
            menuStaff_ = ref.staff;
            menuLine_ = ref.line;
            const std::uint32_t channel = model_.items()[static_cast<std::size_t>(ref.staff)]
                                              .lines[static_cast<std::size_t>(ref.line)].channel & kLineChannelMask;
            for (QAction* action : channelMenu_->actions())
                action->setChecked(action->data().toInt() == kChannelMenuFirst + static_cast<int>(channel));
            channelMenu_->popup(mapToGlobal(p));
            break;
        }
        case kInstrumentColumn:
            menuStaff_ = ref.staff;
            menuLine_ = ref.line;
            instrumentMenu_->popup(mapToGlobal(p));
            break;
        case kVolumeColumn: {
            const std::uint32_t v = model_.items()[static_cast<std::size_t>(ref.staff)]
                                        .lines[static_cast<std::size_t>(ref.line)].volume;
            // The volume reached by the drag is read back and set again with true to finish the
            // drag.
            model_.SetVolume(ref.staff, ref.line, static_cast<int>(v), true, host_.sequencer());
            update();
            break;
        }
        default:
            break;
        }
        return;
    }
    if (ref.staff != pressedStaff_ && dragColumn(hit.column) && dragColumn(pressedColumn_)) {
        // Ctrl is read at the release, so it is its state at that moment that counts, not the one
        // at the press.
        model_.MoveStaff(pressedStaff_, ref.staff, event->modifiers() & Qt::ControlModifier);
        host_.scoreChanged(false);
        // The rows must be rebuilt because a moved staff may have a different number of voice
        // lines.
        refill();
        return;
    }
    if (ref.staff != pressedStaff_) pressedStaff_ = ref.staff;
}

void CTreeListLite::openNameEditor(int line) {
    if (!editor_) return;
    const LineRef ref = lines_[static_cast<std::size_t>(line)];
    const CRect& name = columns_[kNameColumn];
    editor_->setGeometry(name.left, line * kPartLineHeight, name.Width(), kPartLineHeight);
    editor_->setText(QString::fromStdString(model_.items()[static_cast<std::size_t>(ref.staff)].lines[0].name));
    editStaff_ = ref.staff;
    // A new edit starts with no open step, so the first Rename() gets false and later ones in the
    // same edit get true.
    nameStepOpen_ = false;
    host_.setKeyFlag(false);
    editor_->show();
    editor_->setFocus();
}

// A nonzero keepOpen applies the text and leaves the edit running, so it can be called repeatedly
// while typing. With 0 the editor is hidden and the key flag set even when no staff is being
// edited; only the rename is skipped then.
void CTreeListLite::CommitNameEditor(int keepOpen) {
    if (!editor_) return;
    if (!keepOpen) {
        editor_->hide();
        host_.setKeyFlag(true);
    }
    if (editStaff_ == kNoItem) return;
    model_.Rename(editStaff_, editor_->text().toStdString(), nameStepOpen_);
    nameStepOpen_ = true;
    host_.scoreChanged(true);
    if (!keepOpen) {
        editStaff_ = kNoItem;
        nameStepOpen_ = false;
    }
    update();
}

bool CTreeListLite::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            // The name typed so far stays: each change was applied as it was typed.
            editor_->hide();
            // With no edited staff, a commit that arrives after Escape renames nothing.
            editStaff_ = kNoItem;
            nameStepOpen_ = false;
            host_.setKeyFlag(true);
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            CommitNameEditor(0);
            // Returning true swallows the key, so the line edit doesn't handle it a second time.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CTreeListLite::chooseChannel(int channel) {
    // Playback is tested when the channel is picked, because the menu can be opened while playing.
    if (menuStaff_ == kNoItem || host_.playing()) return;
    model_.ChooseChannel(menuStaff_, menuLine_, channel);
    update();
}

void CTreeListLite::chooseInstrument(int group) {
    if (menuStaff_ == kNoItem) return;
    // Unlike the channel, the instrument can be changed during playback, and the sequencer is
    // passed along with the choice.
    model_.ChooseInstrument(menuStaff_, menuLine_, group, host_.sequencer());
    update();
}

}  // namespace partivona
