/*
 * Provides two staff dialogs. The attributes dialog loads one staff into its controls, keeps kind
 * and clef consistent while the user picks, and writes to the document only in accept, after input
 * checks, refusals and an undo snapshot. The connection dialog instead changes the join bits of a
 * range of staves at each button press, with all presses of one run sharing an undo step. Both
 * work on the selected ossia or on the main staves, and look the staff up again after a snapshot
 * because earlier pointers may then be stale. Clef pictures come from strips drawn once and
 * cached, which serve the combo box icons and the list rows alike.
 */
#include "app/editing/dialogs/staff_attr_dlgs.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "app/editing/dialogs/meas_dlg_support.h"
#include "app/shell/help_opener.h"
#include "engine/editing/drum_table.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/engine_context.h"
#include "engine/model/glyph_tables.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "platform/core/codepage.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/qt_device.h"
#include "platform/gdi/qt_font_engine.h"
#include "platform/ui/message_box.h"

namespace partivona {
namespace {

namespace ui = platform::ui;
namespace gdi = platform::gdi;

constexpr int kClefCount = 10;
constexpr COLORREF kSelectedFill = RGB(0, 0, 127);
constexpr int kSizeDigits = 3;
constexpr int kStaffDigits = 4;
// Indexed by the row of the kind list, so the order must match the order in which the constructor
// adds the kinds.
constexpr int kKindCodes[6] = {1002, 1003, 1004, 1005, 1006, 1007};
constexpr const char* kClefNames[kClefCount] = {"Treble", "Bass", "Alto", "Tenor", "Treble 8va",
                                                "Treble 8vb", "Bass 8vb", "Percussion", "Tablature", "Tenth clef"};

gdi::QtFontEngine& stripFonts() {
    static gdi::QtFontEngine fonts;
    // The comma expression ties the registration to the initialization of a static, so the music
    // font is registered once, on the first call, whatever registerMusicFont returns.
    static const bool registered = (registerMusicFont(fonts), true);
    (void)registered;
    return fonts;
}

// The ten clefs in the music font (the tablature clef as "TAB", the tenth as "10"), each fitted into its
// cell; with dimOthers only the percussion clef is black.
HBITMAP makeClefStrip(bool dimOthers) {
    stripFonts();  // the music font registered
    // The 32-bit format lets the rows be copied below as whole 32-bit pixels.
    QImage image(kClefCell * kClefCount, kClefCell, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < kClefCount; ++i) {
        const bool percussion = i == CDlgStaffViewAttr::kDrumClefIndex;
        // Clef numbers in the table start at 1, so cell 0 reads entry 1.
        const STMARK e = tableAt(ClefTB, i + 1);
        QPainterPath path;
        // An entry without a main code has no glyph to draw and falls back to the text "10", as
        // the tenth clef does.
        if (i == CDlgStaffViewAttr::kTabClefIndex || !e.mainCode) {
            QFont font("Arial");
            font.setBold(true);
            font.setPixelSize(9);
            path.addText(0, 0, font, i == CDlgStaffViewAttr::kTabClefIndex ? "TAB" : "10");
        } else {
            QFont font(gdi::kMusicFaceName);
            font.setPixelSize(40);
            const std::u16string glyph = musicText(std::string(1, static_cast<char>(e.mainCode)));
            path.addText(0, 0, font, QString::fromUtf16(glyph.data(), static_cast<qsizetype>(glyph.size())));
        }
        const QRectF box = path.boundingRect();
        // An empty outline leaves its cell white and must not reach the divisions below.
        if (box.isEmpty()) continue;
        const double room = kClefCell - 2;
        // The cap of 1.0 only ever shrinks: an outline twice as wide as the room is scaled by 0.5,
        // while one half as wide would give 2 and keeps its size.
        const double scale = std::min({room / box.width(), room / box.height(), 1.0});
        p.save();
        // Painter transformations apply to the path in reverse order: it is first centred on the
        // origin, then scaled, then moved to the middle of cell i.
        p.translate(i * kClefCell + kClefCell / 2.0, kClefCell / 2.0);
        p.scale(scale, scale);
        p.translate(-box.center());
        p.fillPath(path, dimOthers && !percussion ? QColor(160, 160, 160) : QColor(0, 0, 0));
        p.restore();
    }
    p.end();
    auto bitmap = std::make_shared<gdi::GdiBitmap>(image.width(), image.height(), false);
    // Copied row by row, since the two images need not have the same row stride.
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        std::copy(line, line + image.width(), bitmap->row(y));
    }
    return bitmap;
}

// Cuts one clef's cell out of a strip. The bitmap is dereferenced unchecked, so it must not be
// null.
QPixmap pixmapOf(HBITMAP bitmap, int index) {
    QImage image = gdi::imageOf(*bitmap);
    return QPixmap::fromImage(image.copy(index * kClefCell, 0, kClefCell, kClefCell));
}

// The clef list's rows, drawn through the device layer as the owner-drawn list does.
class ClefItemDelegate : public QStyledItemDelegate {
public:
    // The strip is asked for at each paint instead of being stored, so that the rows follow a
    // change of the staff kind without a new delegate.
    explicit ClefItemDelegate(std::function<int()> strip, QObject* parent)
        : QStyledItemDelegate(parent), strip_(std::move(strip)) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {std::max(QStyledItemDelegate::sizeHint(option, index).width(), 60), kClefItemHeight};
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QRect r = option.rect;
        auto bitmap = std::make_shared<gdi::GdiBitmap>(r.width(), r.height(), false);
        {
            // The inner scope ends the device context before the bitmap is read as an image.
            auto dc = gdi::makeImageDC(stripFonts(), bitmap);
            const bool selected = (option.state & QStyle::State_Selected) != 0;
            // A selected row also counts as focused, so drawClefItem shows every selected row with
            // the inverted picture.
            const bool focused = (option.state & QStyle::State_HasFocus) != 0 || selected;
            drawClefItem(*dc, CRect(0, 0, r.width(), r.height()), index.row(), clefStrip(strip_()), selected, focused);
        }
        painter->drawImage(r.topLeft(), gdi::imageOf(*bitmap));
    }

private:
    std::function<int()> strip_;
};

// Translates the stored staff type into a row of the kind list. The numbers do not run in the same
// order, and unlisted types count as ordinary staves.
int kindFromType(int type) {
    switch (type) {
    case 4: return CDlgStaffViewAttr::DrumOwnClef;
    case 2: return CDlgStaffViewAttr::Drum;
    case 3: return CDlgStaffViewAttr::Drum3;
    case 5: return CDlgStaffViewAttr::Tablature;
    case 6: return CDlgStaffViewAttr::Clef10;
    default: return CDlgStaffViewAttr::Ordinary;
    }
}

// Reads the drum table index from the first two head bytes, low byte first: 0x2C, 0x01 gives 300.
// A shorter head gives 0.
std::uint16_t headIndexOf(const CKvStaff& staff) {
    const auto head = staff.head();
    return head.size() >= 2 ? static_cast<std::uint16_t>(head[0] | head[1] << 8) : 0;
}

// Returns an empty name when there are no tables or the index is outside them. The length is
// bounded because a name that fills its array has no terminating zero.
std::string drumTableName(int index) {
    const auto* tables = quorbel::engineContext().drumTables;
    if (!tables || index < 0 || static_cast<std::size_t>(index) >= tables->size()) return {};
    const _DRUMTABLEITEM& t = *(*tables)[static_cast<std::size_t>(index)];
    return std::string(t.tableName, strnlen(t.tableName, sizeof t.tableName));
}


}  // namespace

// Draws a strip on its first request and keeps it for the rest of the program run. Every id except
// the general one gets the version in which all clefs but the percussion clef are grey.
HBITMAP clefStrip(int id) {
    static std::map<int, HBITMAP> strips;
    auto found = strips.find(id);
    if (found == strips.end()) found = strips.emplace(id, makeClefStrip(id != kClefStripGeneral)).first;
    return found->second;
}

// Chooses the strip by kind code, so the list shows in grey the clefs that are not the percussion
// clef when a drum kind is picked.
int clefStripFor(int kindCode) {
    if (kindCode == 1003 || kindCode == 1005) return kClefStripPercussion;
    if (kindCode == 1004) return kClefStripDrum;
    return kClefStripGeneral;
}

// The background is filled before the checks, so a null strip or a row outside the ten clefs still
// gives a clean, empty row.
void drawClefItem(CDC& dc, const CRect& item, int index, HBITMAP strip, bool selected, bool focused) {
    dc.FillSolidRect(&item, selected ? kSelectedFill : RGB(255, 255, 255));
    if (!strip || index < 0 || index >= kClefCount) return;
    CDC memory;
    if (!memory.CreateCompatibleDC(&dc)) return;
    const HBITMAP old = memory.SelectObject(strip);
    const int x = item.left + (item.Width() - kClefCell) / 2;
    // MERGEPAINT ORs the inverted picture onto the row. On the dark blue fill, white turns to
    // black and leaves the blue as it is, while a black clef turns to white; the selected row thus
    // shows a white clef on blue.
    dc.BitBlt(x, item.top + 1, kClefCell, kClefCell, &memory, index * kClefCell, 0,
              selected && focused ? MERGEPAINT : SRCCOPY);
    // The strip is shared by later calls, so it is selected out again before the memory context
    // ends.
    memory.SelectObject(old);
}

// CDlgStaffViewAttr ----------------------------------------------------------------------------------------

CDlgStaffViewAttr::CDlgStaffViewAttr(CKvDoc& doc, HelpOpener* help, DrumTableChooser drums, QWidget* parent)
    : QDialog(parent), doc_(doc), help_(help), drums_(std::move(drums)), ossia_(doc.IsOssiaSelected() != 0) {
    setObjectName(QString::number(IDD));
    setWindowTitle("Staff Attributes");
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    staff_ = new QComboBox;
    setControlId(*staff_, IDC_STAFF);
    const int staves = doc_.GetStavesCount(0);
    for (int s = 0; s < staves; ++s) {
        // Staff names are stored in a code page and must be converted to UTF-8 before Qt reads
        // them.
        const QString name = ossia_ ? QStringLiteral("Ossia") : QString::fromStdString(platform::codePageToUtf8(doc_.GetStaffName(s, 0)));
        staff_->addItem(QStringLiteral("%1 (%2)").arg(name).arg(s + 1));
    }
    grid->addWidget(new QLabel("Staff"), 0, 0);
    grid->addWidget(staff_, 0, 1, 1, 2);
    kind_ = new QComboBox;
    setControlId(*kind_, IDC_KIND);
    // The insertion list's kinds without the pair.
    for (const int item : {0, 1, 3, 4, 5, 6}) kind_->addItem(textOr(kStaffKinds[item].stringId, kStaffKinds[item].text));
    grid->addWidget(new QLabel("Kind"), 1, 0);
    grid->addWidget(kind_, 1, 1);
    settings_ = new QPushButton("Settings...");
    setControlId(*settings_, IDC_SETTINGS);
    grid->addWidget(settings_, 1, 2);
    clef_ = new QComboBox;
    setControlId(*clef_, IDC_CLEF);
    for (int i = 0; i < kClefCount; ++i) clef_->addItem(QIcon(pixmapOf(clefStrip(kClefStripGeneral), i)), kClefNames[i]);
    // The row is -1 while the kind list has no selection, hence the lower bound of 0. The combo
    // box does not own the delegate through setItemDelegate; being its parent makes it delete the
    // delegate.
    clef_->setItemDelegate(new ClefItemDelegate([this] { return clefStripFor(kKindCodes[std::max(kind_->currentIndex(), 0)]); }, clef_));
    clef_->setIconSize(QSize(kClefCell, kClefCell));
    grid->addWidget(new QLabel("Clef"), 2, 0);
    grid->addWidget(clef_, 2, 1);
    size_ = makeSpinEdit(IDC_SIZE, IDC_SIZE_SPIN, kMinSize, kMaxSize, 100, kSizeDigits);
    grid->addWidget(new QLabel("Size (%)"), 3, 0);
    grid->addLayout(spinEditRow(size_), 3, 1);
    auto* shown = new QGroupBox("Hide");
    auto* column = new QVBoxLayout(shown);
    const char* texts[3] = {"Clef", "Key signature", "Time signature"};
    for (int k = 0; k < 3; ++k) {
        options_[k] = new QCheckBox(texts[k]);
        setControlId(*options_[k], IDC_OPTION0 + k);
        column->addWidget(options_[k]);
    }
    layout->addWidget(shown);

    // The signals are connected after the lists are filled, because adding the first entry to an
    // empty combo box already changes its current row and would run the handlers on a half-built
    // dialog.
    connect(staff_, &QComboBox::currentIndexChanged, this, [this](int i) { loadStaff(i); });
    connect(kind_, &QComboBox::currentIndexChanged, this, [this](int k) {
        if (!loading_) setKind(k);
    });
    connect(clef_, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!loading_) setClef(i);
    });
    connect(settings_, &QPushButton::clicked, this, [this] { openSettings(); });
    addDialogButtons(*this, *layout, [this] {
        if (help_) help_->open(kHelpStaffAttrTopic, this);
    });
    // With no staves the upper bound is held at 0, which keeps the clamp range valid.
    const int caret = std::clamp(doc_.GetCurrentStaffNum(), 0, std::max(staves - 1, 0));
    {
        // The staff is loaded by a direct call below, since selecting row 0 again would send no
        // signal. Blocking the signal keeps other rows from being loaded twice.
        const QSignalBlocker block(staff_);
        staff_->setCurrentIndex(caret);
    }
    loadStaff(caret);
}

// Looks the staff up in the document on every call, so callers get the live object after a
// snapshot. In ossia mode the list row plays no part. The result is null when nothing fits, and
// callers have to check it.
CKvStaff* CDlgStaffViewAttr::currentStaff() {
    if (ossia_) {
        CKvBlock* block = selectedOssia(doc_);
        return block ? block->GetSelStaff() : nullptr;
    }
    return index_ >= 0 && index_ < doc_.GetStavesCount(0) ? doc_.GetStaff(static_cast<short>(index_), 0) : nullptr;
}

// Copies the staff's state into the controls. While loading_ is set, the handlers of the kind and
// clef lists do nothing, so the stored combination is shown as it is and not adjusted by setKind
// or setClef. Without a staff the controls keep their contents.
void CDlgStaffViewAttr::loadStaff(int index) {
    index_ = index;
    CKvStaff* staff = currentStaff();
    if (!staff) return;
    loading_ = true;
    const int type = staff->m_byStaffType;
    kind_->setCurrentIndex(kindFromType(type));
    CKvMeas* first = staff->GetMeas(0);
    // The clef of the first measure takes precedence over the staff's own. Stored clefs start at 1
    // and rows at 0, so 1 becomes row 0; a stored 0 would give -1 and is clamped to row 0.
    previousClef_ = std::clamp((first ? first->m_byClef : staff->m_byClef) - 1, 0, kClefCount - 1);
    clef_->setCurrentIndex(previousClef_);
    // A tablature staff's size word holds its line spacing; its lines and spacing are kept as they are.
    if (type == 5) {
        // The size box gets a value that passes the range check in accept; accept does not store
        // it in a tablature staff's size word.
        tabLines_ = staff->m_byLines;
        tabSpacing_ = staff->m_wValue;
        size_.setValue(kMaxSize);
    } else {
        // Starting values for the case that the user turns this staff into a tablature without
        // opening the settings.
        tabLines_ = 6;
        tabSpacing_ = 100;
        size_.setValue(std::clamp<int>(staff->m_wValue, kMinSize, kMaxSize));
    }
    // A set bit means shown, while a checked box means hidden. Visible bits 101 therefore check
    // only the middle box, the key signature.
    for (int k = 0; k < 3; ++k) options_[k]->setChecked((staff->m_byVisible & (1u << k)) == 0);
    // A drum table picked for the staff loaded before must not be written to this one.
    drumChosen_ = false;
    loading_ = false;
    settings_->setEnabled(type == 2 || type == 3 || type == 5);
    if (!drums_ && (type == 2 || type == 3)) settings_->setEnabled(false);
}

// Decides by the picked kind, not the stored type. Tablature has its own settings dialog, whereas
// the drum kinds need the chooser supplied by the host.
void CDlgStaffViewAttr::updateSettings() {
    const int k = kind_->currentIndex();
    const bool drum = k == Drum || k == Drum3;
    settings_->setEnabled(k == Tablature || (drum && drums_ != nullptr));
}

// Applies a kind and moves the clef to one that suits it. loading_ keeps the changes made here
// from coming back through the list signals into setKind and setClef.
void CDlgStaffViewAttr::setKind(int kind) {
    loading_ = true;
    kind_->setCurrentIndex(kind);
    switch (kind) {
    case Drum: clef_->setCurrentIndex(kDrumClefIndex); break;
    case Drum3: break;
    case Tablature: clef_->setCurrentIndex(kTabClefIndex); break;
    case Clef10: clef_->setCurrentIndex(kClef10Index); break;
    default:
        // Ordinary staves and drum staves with their own clef do not keep the percussion clef; it
        // becomes the first clef, treble. Other clefs are left alone.
        if (clef_->currentIndex() == kDrumClefIndex) clef_->setCurrentIndex(0);
        break;
    }
    // Remembered so that setClef can go back to it when it refuses a choice.
    previousClef_ = clef_->currentIndex();
    loading_ = false;
    if (kind == Drum || kind == Drum3 || kind == Tablature) updateSettings();
    else settings_->setEnabled(false);
    // The clef rows depend on the kind through the delegate's strip, so the control is repainted.
    clef_->update();
}

// Applies a clef and moves the kind to match, the reverse of setKind. Again loading_ stops the two
// lists from triggering each other.
void CDlgStaffViewAttr::setClef(int index) {
    loading_ = true;
    clef_->setCurrentIndex(index);
    const int kind = kind_->currentIndex();
    // A drum staff takes only the bass clef, row 1, or the percussion clef, and the other two drum
    // kinds take no change at all. A refused choice is undone by selecting the previous clef
    // again.
    if ((kind == Drum && index != 1 && index != kDrumClefIndex) || kind == DrumOwnClef || kind == Drum3) {
        clef_->setCurrentIndex(previousClef_);
        loading_ = false;
        return;
    }
    previousClef_ = index;
    // The three special clefs bring their kind with them. A plain clef turns a tablature or
    // tenth-clef staff back into an ordinary one, while a drum staff given the bass clef stays a
    // drum staff.
    if (index == kDrumClefIndex) kind_->setCurrentIndex(Drum);
    else if (index == kTabClefIndex) kind_->setCurrentIndex(Tablature);
    else if (index == kClef10Index) kind_->setCurrentIndex(Clef10);
    else if (kind == Tablature || kind == Clef10) kind_->setCurrentIndex(Ordinary);
    loading_ = false;
    const int now = kind_->currentIndex();
    if (now == Drum || now == Tablature) updateSettings();
}

// Only records the choice; the staff's head is written in accept. drumChosen_ tells a real choice
// apart from an index left over from before.
void CDlgStaffViewAttr::chooseDrumTable(int index) {
    drumIndex_ = index;
    drumName_ = drumTableName(index);
    drumChosen_ = true;
}

void CDlgStaffViewAttr::openSettings() {
    const int kind = kind_->currentIndex();
    if (kind == Tablature) {
        CDlgTabSet tab(6, 100, this);
        if (tab.exec() == QDialog::Accepted) setTablature(tab.lines(), tab.spacing());
        return;
    }
    CKvStaff* staff = currentStaff();
    if (!staff || !drums_) return;
    // A staff without a head starts the chooser at table 0.
    const int table = staff->headSize() > 0 ? headIndexOf(*staff) : 0;
    // True if the staff already is of the third drum type or is about to become so by the picked
    // kind.
    const bool second = staff->m_byStaffType == 3 || kind == Drum3;
    // An empty result means that nothing was chosen and keeps any earlier choice.
    if (const std::optional<int> chosen = drums_(doc_, table, second, this)) chooseDrumTable(*chosen);
}

// Checks and refusals come before the snapshot, so a return there leaves the document untouched
// and the dialog open.
void CDlgStaffViewAttr::accept() {
    DataCheck check;
    const std::optional<int> size = check.integer(*size_.edit, kMinSize, kMaxSize);
    if (!check.ok()) return;
    CKvStaff* staff = currentStaff();
    if (!staff) return;
    // Bits 4 to 6 mark the boxes with a definite state, bits 0 to 2 the signs to be shown. Hiding
    // only the clef gives 0x70 for three definite boxes plus 0x06 for key and time, 0x76 together.
    // A partially checked box sets neither bit.
    unsigned flags = 0;
    for (int k = 0; k < 3; ++k) {
        const Qt::CheckState state = options_[k]->checkState();
        if (state != Qt::PartiallyChecked) flags |= 1u << (4 + k);
        if (state == Qt::Unchecked) flags |= 1u << k;
    }
    const int kind = kind_->currentIndex();
    const int type = staff->m_byStaffType;
    // Both refusals compare the picked kind with the type still stored in the staff, so passing
    // through another kind in the list does not get round them.
    if (kind == Clef10 && (type == 2 || type == 4 || type == 5)) {
        showBox(IDS_CLEF10_REFUSED, 0, ui::MB_OK | ui::MB_ICONEXCLAMATION);
        return;
    }
    if ((kind == DrumOwnClef || kind == Drum || kind == Tablature) && type == 6) {
        showBox(IDS_CLEF10_STAFF, 0, ui::MB_OK | ui::MB_ICONEXCLAMATION);
        return;
    }
    // The snapshot has to precede the first change, or undo would bring back a staff already
    // altered.
    doc_.ResetBackup();
    staff->ObjectBackup(1, 1);
    // The snapshot put a copy in the staff's place: go on with what is live now.
    staff = currentStaff();
    if (!staff) return;
    const auto view = static_cast<unsigned char>(flags);
    const int clef = clef_->currentIndex() + 1;
    if (ossia_) {
        doc_.SetOssiaStaffViewAttr(-1, view, 0, static_cast<std::uint16_t>(*size));
        doc_.ChangeOssiaStaffType(-1, kKindCodes[kind], clef, static_cast<unsigned char>(tabLines_),
                                  static_cast<unsigned short>(tabSpacing_));
    } else {
        doc_.SetStaffViewAttr(static_cast<short>(index_), view, 0, static_cast<std::uint16_t>(*size));
        doc_.ChangeStaffType(index_, kKindCodes[kind], clef, static_cast<unsigned char>(tabLines_),
                             static_cast<unsigned short>(tabSpacing_));
    }
    // Fetched again after the type change; from here on the type the staff now has decides, not
    // the picked kind.
    staff = currentStaff();
    if (!staff) return;
    if ((staff->m_byStaffType == 2 || staff->m_byStaffType == 3) && drumChosen_) {
        // The head starts as zeros, with the table index in bytes 0 and 1, low byte first as
        // headIndexOf reads it, and the name from byte 2. Copying at most kDrumNameChars - 1
        // characters leaves a zero after the name.
        std::array<std::uint8_t, kDrumStaffHeadBytes> head{};
        head[0] = static_cast<std::uint8_t>(drumIndex_ & 0xFF);
        head[1] = static_cast<std::uint8_t>(drumIndex_ >> 8);
        std::memcpy(head.data() + 2, drumName_.data(), std::min(drumName_.size(), kDrumNameChars - 1));
        staff->SetHead(static_cast<short>(head.size()), head.data());
        // Channel 9 counted from 0 is MIDI channel 10, the percussion channel of General MIDI.
        std::fill(std::begin(staff->m_abyChannel), std::end(staff->m_abyChannel), std::uint8_t{9});
        for (long m = 0; m < staff->GetMeasNum(); ++m)
            if (CKvMeas* meas = staff->GetMeas(m)) meas->SetParamFromDrumTable(1);
    }
    // On a tablature staff this word is the line spacing, which the percentage would overwrite.
    if (staff->m_byStaffType != 5) staff->m_wValue = static_cast<std::uint16_t>(*size);
    doc_.m_bChanged = 1;
    QDialog::accept();
}

// CDlgConnectStaves ----------------------------------------------------------------------------------------

namespace {

// Two small five-line staves from top, 14 pixels apart.
void drawStaves(CDC& dc, int x, int y, int width, bool barThrough) {
    // The lines of the first staff lie at y to y + 12 in steps of 3, those of the second at y + 22
    // to y + 34.
    CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
    const HPEN old = dc.SelectObject(&pen);
    for (int s = 0; s < 2; ++s)
        for (int l = 0; l < 5; ++l) {
            const int ly = y + s * 22 + l * 3;
            dc.MoveTo(x, ly);
            dc.LineTo(x + width, ly);
        }
    const int bars[2] = {x, x + width - 1};
    for (const int bx : bars) {
        if (barThrough) {
            dc.MoveTo(bx, y);
            // LineTo leaves out its end point, so ending at y + 35 makes the bar's last pixel fall
            // on the lowest line at y + 34. For the same reason the right bar stands at x + width
            // - 1.
            dc.LineTo(bx, y + 22 + 13);
        } else {
            for (int s = 0; s < 2; ++s) {
                dc.MoveTo(bx, y + s * 22);
                dc.LineTo(bx, y + s * 22 + 13);
            }
        }
    }
    dc.SelectObject(old);
}

// Picture id 12041..12046 at (x, y); its width.
int drawConnectPicture(CDC& dc, int id, int x, int y) {
    constexpr int kWidth = 56;
    constexpr int kLeft = 12;
    dc.FillSolidRect(x, y, kWidth, 44, RGB(255, 255, 255));
    const int top = y + 4;
    // The lowest staff line, 34 pixels below the top one, so that the signs span both staves
    // exactly.
    const int bottom = top + 22 + 12;
    switch (id) {
    case 12041: drawStaves(dc, x + kLeft, top, kWidth - kLeft - 2, true); break;
    case 12045:
    // The two continuation pictures have no sign at the left and return before the pens are
    // created.
    case 12046: drawStaves(dc, x + 4, top, kWidth - 8, id == 12045); return kWidth;
    default: drawStaves(dc, x + kLeft, top, kWidth - kLeft - 2, false); break;
    }
    CPen thick(PS_SOLID, 2, RGB(0, 0, 0));
    CPen thin(PS_SOLID, 1, RGB(0, 0, 0));
    const HPEN old = dc.SelectObject(&thick);
    const int bx = x + kLeft - 4;
    if (id == 12043 || id == 12042) {
        dc.MoveTo(bx, top - 2);
        dc.LineTo(bx, bottom + 2);
        dc.SelectObject(&thin);
        dc.MoveTo(bx, top - 2);
        dc.LineTo(bx + 4, top - 5);
        dc.MoveTo(bx, bottom + 2);
        dc.LineTo(bx + 4, bottom + 5);
        if (id == 12042) {
            dc.MoveTo(bx - 4, top - 4);
            dc.LineTo(bx - 4, bottom + 4);
        }
    } else if (id == 12044) {
        dc.SelectObject(&thin);
        const int mid = (top + bottom) / 2;
        // The two curves share the point at bx - 3, mid, which forms the tip of the brace. With y
        // at 0 they run from 4 to 21 and from 21 to 38.
        const POINT upper[4] = {{bx + 3, top}, {bx - 3, top + 2}, {bx + 3, mid - 2}, {bx - 3, mid}};
        const POINT lower[4] = {{bx - 3, mid}, {bx + 3, mid + 2}, {bx - 3, bottom - 2}, {bx + 3, bottom}};
        dc.PolyBezier(upper, 4);
        dc.PolyBezier(lower, 4);
    }
    // The local pens must not be selected when they are destroyed at the end of the function.
    dc.SelectObject(old);
    return kWidth;
}

// Both tables are indexed by the connection kind: the first gives the picture with the sign, the
// second its continuation, with bar lines through both staves only for kind 0.
constexpr int kPreviewFirst[4] = {12041, 12044, 12043, 12042};
constexpr int kPreviewSecond[4] = {12045, 12046, 12046, 12046};

}  // namespace

// Returns a reference to a static, so that apply can store the last kind used and the next dialog
// of the same run starts with it.
int& CDlgConnectStaves::rememberedKind() {
    static int kind = 0;
    return kind;
}

CDlgConnectStaves::CDlgConnectStaves(CKvDoc& doc, HelpOpener* help, ConnectHost host, QWidget* parent)
    : QDialog(parent), doc_(doc), help_(help), host_(std::move(host)), ossia_(doc.IsOssiaSelected() != 0) {
    setObjectName(QString::number(IDD));
    setWindowTitle("Connect Staves");
    CKvBlock* block = ossia_ ? selectedOssia(doc_) : nullptr;
    // At least 1, so that the range of the staff boxes is valid even without staves.
    maximum_ = std::max(ossia_ ? (block ? block->GetStaffNum() : 0) : doc_.GetStavesCount(0), 1);
    int caret = 1;
    // Staves are numbered from 1 in the boxes. Without a current staff the caret stays 1, and a
    // staff not found in the ossia block counts as its first.
    if (doc_.m_pCurStaff) caret = (ossia_ && block ? std::max<int>(block->GetStaffIndex(doc_.m_pCurStaff), 0) : doc_.GetCurrentStaffNum()) + 1;
    caret = std::clamp(caret, 1, maximum_);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    layout->addLayout(top);
    auto* frame = new QGroupBox("Connection");
    auto* column = new QVBoxLayout(frame);
    kinds_ = new QButtonGroup(this);
    const char* texts[4] = {"Bar lines through", "Brace", "Bracket", "Double bracket"};
    for (int i = 0; i < 4; ++i) {
        auto* button = new QRadioButton(texts[i]);
        setControlId(*button, kKindIds[i]);
        // The button id is the kind, 0 to 3, which also indexes the preview tables and the
        // connection bits.
        kinds_->addButton(button, i);
        column->addWidget(button);
    }
    top->addWidget(frame);
    preview_ = new GdiCanvas([this](CDC& dc, const CRect& area) { drawPreview(dc, area); });
    setControlId(*preview_, IDC_PREVIEW);
    preview_->setFixedSize(2 * 56 + 4, 48);
    top->addWidget(preview_);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    first_ = makeSpinEdit(IDC_FIRST, IDC_FIRST_SPIN, 1, maximum_, caret, kStaffDigits);
    last_ = makeSpinEdit(IDC_LAST, IDC_LAST_SPIN, 1, maximum_, caret, kStaffDigits);
    grid->addWidget(new QLabel("From staff"), 0, 0);
    grid->addLayout(spinEditRow(first_), 0, 1);
    grid->addWidget(new QLabel("To staff"), 1, 0);
    auto* lastRow = spinEditRow(last_);
    lastRow->addWidget(makeGoLastButton(IDC_GO_LAST, *last_.edit, [this] { return maximum_; }));
    grid->addLayout(lastRow, 1, 1);
    auto* connectButton = new QPushButton("Connect");
    setControlId(*connectButton, IDC_CONNECT);
    auto* disconnectButton = new QPushButton("Disconnect");
    setControlId(*disconnectButton, IDC_DISCONNECT);
    grid->addWidget(connectButton, 0, 2);
    grid->addWidget(disconnectButton, 1, 2);
    connect(connectButton, &QPushButton::clicked, this, [this] { Connect(); });
    connect(disconnectButton, &QPushButton::clicked, this, [this] { Disconnect(); });
    connect(kinds_, &QButtonGroup::idClicked, this, [this](int id) { setKind(id); });
    // Called once the buttons and the preview exist, since setKind uses both.
    setKind(std::clamp(rememberedKind(), 0, 3));
    // The changes are made by the buttons: Close ends the dialog.
    auto* buttons = addDialogButtons(*this, *layout, [this] {
        if (help_) help_->open(kHelpConnectTopic, this);
    });
    buttons->button(QDialogButtonBox::Ok)->setText("Close");
    buttons->button(QDialogButtonBox::Cancel)->hide();
}

void CDlgConnectStaves::setKind(int kind) {
    kind_ = kind;
    // Checking a button from code does not send idClicked, so this does not call setKind again.
    kinds_->button(kind)->setChecked(true);
    preview_->update();
}

// The first picture's width places the second directly beside it: 56 pixels further right, with a
// margin of 1 pixel at the left and top.
void CDlgConnectStaves::drawPreview(CDC& dc, const CRect& area) const {
    dc.FillSolidRect(&area, RGB(240, 240, 240));
    const int w = drawConnectPicture(dc, kPreviewFirst[kind_], area.left + 1, area.top + 1);
    drawConnectPicture(dc, kPreviewSecond[kind_], area.left + 1 + w, area.top + 1);
}

// Connects or disconnects the typed range for the current kind. False means only that the input
// failed its check; a staff that cannot be found ends the work with true.
bool CDlgConnectStaves::apply(bool connect) {
    DataCheck check;
    const std::optional<int> firstTyped = check.integer(*first_.edit, 1, maximum_);
    const std::optional<int> lastTyped = check.integer(*last_.edit, 1, maximum_);
    if (!check.ok()) return false;
    // The two numbers may be typed in either order: 5 and 2 give a = 1 and b = 4, counted from 0.
    const int a = std::min(*firstTyped, *lastTyped) - 1;
    const int b = std::max(*firstTyped, *lastTyped) - 1;
    // Each kind has its own bit in the join bytes, so changing one kind leaves the others on the
    // same staves alone.
    const std::uint8_t bit = kConnectBits[kind_];
    const auto clear = static_cast<std::uint8_t>(~bit);
    CKvBlock* block = ossia_ ? selectedOssia(doc_) : nullptr;
    // Captures block by reference, so it follows the new block pointer fetched after the snapshot
    // below.
    const auto staffAt = [&](int i) -> CKvStaff* {
        if (ossia_) return block && i < block->GetStaffNum() ? block->GetStaff(static_cast<short>(i)) : nullptr;
        return i < doc_.GetStavesCount(0) ? doc_.GetStaff(static_cast<short>(i), 0) : nullptr;
    };
    // Tested before the undo step opens, so that missing staves do not create one.
    if (!staffAt(a) || !staffAt(b)) return true;
    // Every change made in this run is one undo step, opened by the first change, so that a run without
    // one leaves no step that undoes nothing.
    if (!stepOpen_) {
        doc_.ResetBackup();
        doc_.ObjectBackup(1);
        stepOpen_ = true;
        block = ossia_ ? selectedOssia(doc_) : nullptr;
    }
    // Looked up only now, because the snapshot may have replaced the staves.
    CKvStaff* first = staffAt(a);
    CKvStaff* last = staffAt(b);
    if (!first || !last) return true;
    // Connecting staves 2 to 4 sets the begin bit on 2, the end bit on 4 and the member bit on all
    // three. For a single staff the a != b tests keep both its begin and end bits.
    if (connect) {
        first->m_byJoinBegin |= bit;
        if (a != b) first->m_byJoinEnd &= clear;
        last->m_byJoinEnd |= bit;
        if (a != b) last->m_byJoinBegin &= clear;
        for (int i = a; i <= b; ++i) {
            CKvStaff* s = staffAt(i);
            if (!s) return true;
            s->m_byJoinMember |= bit;
            // Inner staves lose earlier begin and end bits, so smaller connections inside the
            // range merge into one.
            if (i > a && i < b) {
                s->m_byJoinBegin &= clear;
                s->m_byJoinEnd &= clear;
            }
        }
    } else {
        // Disconnecting takes the member bit from the whole range. The first staff also loses its
        // begin bit but gains the end bit, while those after it lose both.
        first->m_byJoinBegin &= clear;
        first->m_byJoinEnd |= bit;
        for (int i = a; i <= b; ++i) {
            CKvStaff* s = staffAt(i);
            if (!s) return true;
            if (i > a) {
                s->m_byJoinBegin &= clear;
                s->m_byJoinEnd &= clear;
            }
            s->m_byJoinMember &= clear;
        }
    }
    // Bar lines through the staves put no sign to the left of them, so only the other three kinds
    // reindent, and they do so before the repaint.
    if (kind_ != 0 && host_.reindent) host_.reindent();
    doc_.m_bChanged = 1;
    rememberedKind() = kind_;
    if (host_.repaint) host_.repaint();
    return true;
}

}  // namespace partivona
