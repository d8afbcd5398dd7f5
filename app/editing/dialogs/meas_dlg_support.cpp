/*
 * Converts between measure indexes and the numbers a user sees, builds the controls that pick
 * staves and measure ranges, and paints device-layer drawings in a widget. The first staff of the
 * main system decides the numbering for the whole score. A dialog fills its edits through
 * displayedFromIndex or selectionDisplayedRange and turns typed numbers back with
 * indexFromDisplayed. Nothing is cached: each conversion walks the measures again, so a result
 * holds only until measures or rest counts change. addToRestCount is the function here that edits
 * measures.
 */
#include "app/editing/dialogs/meas_dlg_support.h"

#include <algorithm>
#include <memory>

#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>

#include "engine/editing/kv_doc.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/text_helpers.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/render/score_view.h"
#include "platform/core/codepage.h"
#include "platform/core/paths.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/qt_device.h"
#include "platform/ui/message_box.h"

namespace partivona {
namespace {

// Null when there is no main system or it has no staves; callers then number measures as if none
// were a multi-measure rest.
CKvStaff* firstStaff(CKvDoc& doc) {
    CKvSystem* system = doc.mainSystem();
    return system && system->GetStaffNum() > 0 ? system->GetStaff(0) : nullptr;
}

}  // namespace

QString textOr(std::uint32_t id, const char* fallback) {
    const auto text = platform::ui::findString(id);
    return QString::fromStdString(text ? *text : std::string(fallback));
}

// The configured font folder wins over "fonts" beside the program. The file name is matched
// without regard to case, and when no file is found nothing is registered and no error is raised.
void registerMusicFont(platform::gdi::QtFontEngine& fonts) {
    const std::string& configured = quorbel::renderServices().fontFolder;
    const std::string folder = configured.empty() ? platform::joinPath(platform::programDir(), "fonts") : configured;
    const auto path = platform::resolveNoCase(folder, "TessarinC.ttf");
    if (path) fonts.addFontResource(*path);
}

// The cast to an unsigned byte keeps codes above 127 from turning negative where char is signed.
std::u16string musicText(std::string_view codes) {
    std::u16string out;
    for (const char c : codes) out += musicGlyphChar(static_cast<std::uint8_t>(c));
    return out;
}

int restCount(CKvMeas* meas) { return meas ? meas->IsRestCompMeas(nullptr) : 0; }

int extraCountBefore(CKvDoc& doc, int index) {
    CKvStaff* staff = firstStaff(doc);
    if (!staff) return 0;
    int sum = 0;
    const long end = std::min<long>(index, staff->GetMeasNum());
    // A rest of 4 takes one index but four numbers, so it adds 3. With measures 1, rest of 4, 1,
    // index 2 shows as 2 + 1 + 3 = 6.
    for (long m = 0; m < end; ++m)
        if (const int b = restCount(staff->GetMeas(m)); b > 0) sum += b - 1;
    return sum;
}

int displayedFromIndex(CKvDoc& doc, int index) { return index + 1 + extraCountBefore(doc, index); }

int indexFromDisplayed(CKvDoc& doc, int displayed) {
    CKvStaff* staff = firstStaff(doc);
    if (!staff) return displayed - 1;
    int a = 1;
    const long count = staff->GetMeasNum();
    for (long m = 0; m < count; ++m) {
        const int span = std::max(restCount(staff->GetMeas(m)), 1);
        // a is the first number of measure m, which owns a to a + span - 1. With measures 1, rest
        // of 4, 1, numbers 2 to 5 all give index 1 and 6 gives index 2.
        if (displayed < a + span) return static_cast<int>(m);
        a += span;
    }
    // Here a is one past the last number: in the same example 7 gives index 3 and 8 gives index 4.
    return static_cast<int>(count) + (displayed - a);
}

int displayedMaximum(CKvDoc& doc) { return doc.IsOssiaSelected() ? doc.GetMeasCountInOssia() : doc.GetMeasCount(0, 1); }

int caretIndex(CKvDoc& doc) { return std::max(doc.GetCurrentMeasNum(), 0); }

DisplayedRange selectionDisplayedRange(CKvDoc& doc) {
    int first = -1;
    int last = -1;
    const int found = doc.IsOssiaSelected() ? doc.GetSelMeasNumRangeInOssia(first, last) : doc.GetSelMeasNumRange(first, last);
    // A range with either end missing is dropped whole, so both ends fall back to the caret
    // together.
    if (found == -1 || first < 0 || last < 0) first = last = caretIndex(doc);
    return {displayedFromIndex(doc, first), displayedFromIndex(doc, last)};
}

void addToRestCount(CKvDoc& doc, int index, int delta) {
    CKvSystem* system = doc.mainSystem();
    if (!system) return;
    for (short s = 0; s < system->GetStaffNum(); ++s) {
        CKvMeas* meas = system->GetStaff(s)->GetMeas(index);
        if (!meas) continue;
        // While backups are required, the edit goes to the object the backup call makes current,
        // so meas must be replaced before its symbols are read.
        if (doc.IsReqBackup() && meas->ObjectBackup(1, 1) == 1 && meas->GetCurBackupObj()) meas = meas->GetCurBackupObj();
        for (short i = 0; i < meas->GetMsgNum(); ++i) {
            CKvMsg* msg = meas->GetMsg(i);
            if (!msg || msg->m_nKind != MsgKind::MultiMeasRest) continue;
            // The sum is formed as int and clamped before it is narrowed to 16 bits, so it cannot
            // wrap: a count of 3 with delta -5 becomes 1, not a huge number.
            const int count = std::clamp(static_cast<int>(msg->m_wValue) + delta, 1, 0xFFFF);
            msg->m_wValue = static_cast<std::uint16_t>(count);
        }
    }
    doc.m_bChanged = 1;
}

void fillStaffCheckList(QListWidget& list, CKvDoc& doc) {
    list.clear();
    const int staves = doc.GetStavesCount(0);
    const bool anySelected = doc.GetSelStavesCount(0) > 0;
    const int caret = doc.GetCurrentStaffNum();
    const std::string number = textOr(IDS_STAFF_NUMBER, " (").toStdString();
    for (int s = 0; s < staves; ++s) {
        // The name is converted to UTF-8 before joining, as the other parts already are. Rows stay
        // in staff order, which lets checkedStaves use the row as the staff index.
        const std::string text = platform::codePageToUtf8(doc.GetStaffName(s, 0)) + number +
                                 std::to_string(s + 1) + ")";
        auto* item = new QListWidgetItem(QString::fromStdString(text), &list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        const bool checked = anySelected ? doc.GetStaffSelStatus(s, 0) != 0 : s == caret;
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
}

std::vector<unsigned char> checkedStaves(const QListWidget& list) {
    std::vector<unsigned char> flags(static_cast<std::size_t>(list.count()), 0);
    for (int i = 0; i < list.count(); ++i)
        flags[static_cast<std::size_t>(i)] = list.item(i)->checkState() == Qt::Checked ? 1 : 0;
    return flags;
}

// The caller keeps first and last within 1..maximum; goLastMaximum is asked at each press, not
// here.
MeasureRangeEdits addMeasureRangeRows(QGridLayout& grid, int row, const MeasureRangeIds& ids, int maximum, int first,
                                      int last, std::function<int()> goLastMaximum) {
    MeasureRangeEdits edits{makeSpinEdit(ids.first, ids.firstSpin, 1, maximum, first, kMeasureDigits),
                            makeSpinEdit(ids.last, ids.lastSpin, 1, maximum, last, kMeasureDigits)};
    grid.addWidget(new QLabel("From measure"), row, 0);
    grid.addLayout(spinEditRow(edits.first), row, 1);
    grid.addWidget(new QLabel("To measure"), row + 1, 0);
    QHBoxLayout* lastRow = spinEditRow(edits.last);
    lastRow->addWidget(makeGoLastButton(ids.goLast, *edits.last.edit, std::move(goLastMaximum)));
    grid.addLayout(lastRow, row + 1, 1);
    return edits;
}

QPushButton* makeGoLastButton(int id, QLineEdit& edit, std::function<int()> maximum) {
    auto* button = new QPushButton;
    button->setObjectName(QString::number(id));
    button->setFixedSize(kGoLastWidth, kGoLastHeight);
    // An arrow to a bar: the last measure.
    QPixmap arrow(9, 9);
    arrow.fill(Qt::transparent);
    {
        // The inner block ends this painter before the pixmap is made into an icon.
        QPainter p(&arrow);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        const QPointF head[3] = {{1, 0.5}, {6, 4.5}, {1, 8.5}};
        p.drawPolygon(head, 3);
        p.drawRect(7, 0, 2, 9);
    }
    button->setIcon(QIcon(arrow));
    button->setIconSize(QSize(9, 9));
    // Passing the edit as context drops the connection when the edit is destroyed, so the captured
    // reference cannot outlive it.
    QObject::connect(button, &QPushButton::clicked, &edit, [&edit, maximum] {
        edit.selectAll();
        edit.insert(QString::number(maximum()));
    });
    return button;
}

void GdiCanvas::paintEvent(QPaintEvent*) {
    if (width() <= 0 || height() <= 0) return;
    auto bitmap = std::make_shared<platform::gdi::GdiBitmap>(width(), height(), false);
    bitmap->fill(RGB(255, 255, 255));
    {
        // The device context is destroyed at the end of this block, before the bitmap is read back
        // for the widget.
        auto dc = platform::gdi::makeImageDC(fonts_, bitmap);
        draw_(*dc, CRect(0, 0, width(), height()));
    }
    QPainter painter(this);
    painter.drawImage(0, 0, platform::gdi::imageOf(*bitmap));
}

}  // namespace partivona
