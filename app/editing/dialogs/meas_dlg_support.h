// What the measure and structure dialogs share: displayed measure numbers (a multi-measure rest counts as
// the measures it stands for), the staff check list and the go-to-last button.
//
// Displayed numbers are found by walking the measures of the first staff of the main system. Shown
// numbers and typed numbers both walk to the measure itself, so that a multi-measure rest between the
// caret and a range shifts nothing (without rests this equals adding the extra counts before the caret).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <QGridLayout>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include "app/editing/dialogs/dialog_support.h"
#include "platform/core/rect.h"
#include "platform/gdi/qt_font_engine.h"

class CDC;
class CKvDoc;
class CKvMeas;
class QLineEdit;
class QListWidget;

namespace partivona {

// The string table's text of id, else the fallback.
QString textOr(std::uint32_t id, const char* fallback);

// Registers the music font (from the renderer's font folder) with fonts, once per engine.
void registerMusicFont(platform::gdi::QtFontEngine& fonts);

// Music-font glyph codes as the wide text that draws them.
std::u16string musicText(std::string_view codes);

// The rest count of a measure (0 for an ordinary measure); null counts as 0.
int restCount(CKvMeas* meas);
// The sum of the extra counts (rest count - 1) of the measures before index on the first staff.
int extraCountBefore(CKvDoc& doc, int index);
// The displayed number (from 1) of 0-based measure index.
int displayedFromIndex(CKvDoc& doc, int index);
// The 0-based index of the measure that shows displayed number n; beyond the end, the index it would
// have counting ordinary measures.
int indexFromDisplayed(CKvDoc& doc, int displayed);
// The expanded measure count, or the selected ossia block's count.
int displayedMaximum(CKvDoc& doc);
// The caret's measure index (0 when there is none).
int caretIndex(CKvDoc& doc);
// The selection's measure range in displayed numbers, or the caret measure at both ends.
struct DisplayedRange {
    int first = 1;
    int last = 1;
};
DisplayedRange selectionDisplayedRange(CKvDoc& doc);
// Adds delta to the count word of every multi-measure rest symbol of measure index on every staff of the
// main system, each measure snapshotted in the open undo step first.
void addToRestCount(CKvDoc& doc, int index, int delta);

// The staff check list: one checkable item per staff of the main system, "name" + string 62048 +
// number + ")". Checked: the selected staves, or the caret staff when none is selected.
inline constexpr std::uint32_t IDS_STAFF_NUMBER = 62048;
inline constexpr std::uint32_t IDS_OSSIA = 0;  // "Ossia" is literal
void fillStaffCheckList(QListWidget& list, CKvDoc& doc);
std::vector<unsigned char> checkedStaves(const QListWidget& list);

// The go-to-last button (15 x 18, bitmaps 11024 up, 11025 down, 11026 focused, 11027 disabled): pressing
// it calls setLast with the maximum and writes the number into edit, replacing its whole text.
QPushButton* makeGoLastButton(int id, QLineEdit& edit, std::function<int()> maximum);
inline constexpr int kGoLastWidth = 15;
inline constexpr int kGoLastHeight = 18;

// Digits of a measure number edit.
inline constexpr int kMeasureDigits = 4;

// The "From measure" and "To measure" rows of a measure range at rows row and row + 1 of grid: two edits of at
// most four digits with spins over 1..maximum, the second with the go-to-last button (goLastMaximum).
struct MeasureRangeIds {
    int first, firstSpin, last, lastSpin, goLast;
};
struct MeasureRangeEdits {
    SpinEdit first;
    SpinEdit last;
};
MeasureRangeEdits addMeasureRangeRows(QGridLayout& grid, int row, const MeasureRangeIds& ids, int maximum, int first,
                                      int last, std::function<int()> goLastMaximum);

// A control drawn through the device layer (an image of its size, then shown).
class GdiCanvas : public QWidget {
public:
    explicit GdiCanvas(std::function<void(CDC&, const CRect&)> draw) : draw_(std::move(draw)) { registerMusicFont(fonts_); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void(CDC&, const CRect&)> draw_;
    platform::gdi::QtFontEngine fonts_;
};

}  // namespace partivona
