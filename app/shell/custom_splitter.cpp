/*
 * Runs a vertical splitter of two rows, where each row can hold several views with one current,
 * and keeps the row heights and the hidden row in a profile. rowHeight_ is the cached copy of the
 * heights: it is read from the splitter before a row is hidden or the sizes are saved, and pushed
 * back when a row is shown or a profile is loaded. userSized_ tells whether the heights are the
 * user's own; until then a resize splits the space by the default share and nothing is written.
 * hiddenForNow_ marks a temporary hide, which must not reach the profile.
 */
#include "app/shell/custom_splitter.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>
#include <memory>

#include <QMouseEvent>
#include <QSplitterHandle>

#include "platform/core/ini_profile.h"

namespace partivona {

namespace {

constexpr int kRows = 2;
constexpr int kValueFields = 4;
// Heights from the profile are kept within what a screen can show, so that their sum cannot overflow.
constexpr int kMaxRowHeight = 32767;

// One "%d" field: white space, a sign, decimal digits. False without a digit or beyond the int range.
bool scanInt(const std::string& text, std::size_t& pos, int& value) {
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
    const std::size_t first = pos;
    long long parsed = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
        parsed = parsed * 10 + (text[pos++] - '0');
        // Checked after each digit, so the long long cannot overflow. The limit applies before the
        // sign: 2147483648 fails, and so does -2147483648.
        if (parsed > std::numeric_limits<int>::max()) return false;
    }
    // A lone sign or an empty rest has no digit and fails.
    if (pos == first) return false;
    value = static_cast<int>(negative ? -parsed : parsed);
    return true;
}

// The bar's handle: a drag above the top minimum is raised to it before the splitter's handling.
class ClampedHandle : public QSplitterHandle {
public:
    ClampedHandle(Qt::Orientation orientation, CCustomSplitterWnd* parent)
        : QSplitterHandle(orientation, parent), owner_(parent) {}

protected:
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!(event->buttons() & Qt::LeftButton)) return QSplitterHandle::mouseMoveEvent(event);
        std::unique_ptr<QMouseEvent> clamped = clampedEvent(*event);
        QSplitterHandle::mouseMoveEvent(clamped.get());
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A release is tested by button(), because the released button is no longer part of
        // buttons().
        if (event->button() != Qt::LeftButton) return QSplitterHandle::mouseReleaseEvent(event);
        std::unique_ptr<QMouseEvent> clamped = clampedEvent(*event);
        QSplitterHandle::mouseReleaseEvent(clamped.get());
    }

private:
    // Clamps the position in splitter coordinates, then derives both the global and the handle's
    // local position from the result, so that the two agree in the new event.
    std::unique_ptr<QMouseEvent> clampedEvent(const QMouseEvent& event) const {
        QPointF inSplitter = owner_->mapFromGlobal(event.globalPosition());
        inSplitter.setY(owner_->ClampDragY(static_cast<int>(inSplitter.y())));
        const QPointF global = owner_->mapToGlobal(inSplitter);
        return std::make_unique<QMouseEvent>(event.type(), mapFromGlobal(global), global, event.button(),
                                             event.buttons(), event.modifiers());
    }

    CCustomSplitterWnd* owner_;
};

}  // namespace

// All four numbers must parse; text after the fourth is ignored. The hidden row may be -1 for none
// or 1, so "0 100 0 200" is rejected as a whole.
std::optional<PaneSizes> ReadPaneSizes(const std::string& value) {
    std::array<int, kValueFields> fields{};
    // Shared by the calls: each scan starts where the one before it stopped.
    std::size_t pos = 0;
    for (int& field : fields)
        if (!scanInt(value, pos, field)) return std::nullopt;
    PaneSizes sizes{fields[0], fields[1], fields[2], fields[3]};
    if (sizes.hiddenRow != -1 && sizes.hiddenRow != 1) return std::nullopt;
    return sizes;
}

PaneSizes ParsePaneSizes(const std::string& value) { return ReadPaneSizes(value).value_or(PaneSizes{}); }

std::string FormatPaneSizes(const PaneSizes& sizes) {
    // Four ints of up to 11 characters, three spaces and the terminator need 48 bytes. The field
    // order must match ReadPaneSizes.
    char text[64];
    std::snprintf(text, sizeof text, "%d %d %d %d", sizes.reserved, sizes.row0, sizes.hiddenRow, sizes.row1);
    return text;
}

CCustomSplitterWnd::CCustomSplitterWnd(std::string profilePath, QWidget* parent)
    : QSplitter(Qt::Vertical, parent), profilePath_(std::move(profilePath)) {
    setChildrenCollapsible(false);
    // The signal comes from moving a handle and not from setSizes, so heights applied by the code
    // do not count as the user's.
    connect(this, &QSplitter::splitterMoved, this, [this] { userSized_ = true; });
}

CCustomSplitterWnd::~CCustomSplitterWnd() {
    // Saved first, while the panes still exist and their heights can be read.
    SavePaneSizes();
    // Views swapped out of a row are not children of the splitter: they go with it.
    for (std::vector<QWidget*>& list : views_)
        for (QWidget* view : list)
            if (view && view->parent() != this) delete view;
}

QSplitterHandle* CCustomSplitterWnd::createHandle() { return new ClampedHandle(orientation(), this); }

void CCustomSplitterWnd::resizeEvent(QResizeEvent* event) {
    QSplitter::resizeEvent(event);
    if (!userSized_) applyFirstUseHeights();
}

void CCustomSplitterWnd::applyFirstUseHeights() {
    if (height() <= 0) return;
    // The handle takes space only when there is a second pane.
    const int available = std::max(0, height() - (count() > 1 ? handleWidth() : 0));
    const int score = available * kFirstUseScorePercent / 100;
    // The second row takes the remainder, so rounding loses no pixel.
    rowHeight_ = {score, available - score};
    // With a row hidden the new heights are just stored, for ShowRow to apply.
    if (hiddenRow_ < 0) applyRowHeights();
}

QWidget* CCustomSplitterWnd::rowWidget(int row) const {
    if (row < 0 || row >= kRows) return nullptr;
    const std::vector<QWidget*>& list = views_[static_cast<std::size_t>(row)];
    const int index = current_[static_cast<std::size_t>(row)];
    return index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(index)] : nullptr;
}

QWidget* CCustomSplitterWnd::pane(int row) const {
    // A hidden row's pane is past the grid; the rows below it move up.
    if (hiddenRow_ >= 0 && row >= hiddenRow_) ++row;
    // With row 0 hidden, pane(0) has become row 1, and pane(1) has become 2, which is past the
    // grid and gives nullptr.
    if (row >= kRows || (hiddenRow_ >= 0 && row == hiddenRow_)) return nullptr;
    return rowWidget(row);
}

int CCustomSplitterWnd::AddView(int row, const std::function<QWidget*(QWidget* parent)>& factory) {
    // Rows fill from the top: row 1 is refused until row 0 has a pane.
    if (row < 0 || row >= kRows || row > count() || !factory) return -1;
    // Fetched before the factory runs: a view created with the splitter as its parent is inserted
    // as a pane at once, and widget(row) could then return the new view.
    QWidget* old = row < count() ? widget(row) : nullptr;
    QWidget* view = factory(this);
    if (!view || view == old) return -1;
    auto& list = views_[static_cast<std::size_t>(row)];
    list.push_back(view);
    current_[static_cast<std::size_t>(row)] = static_cast<int>(list.size()) - 1;
    if (old) {
        // The old pane stays in the row's list, hidden and out of the splitter (the splitter owns no more).
        if (view->parent() == this) view->setParent(nullptr);
        // replaceWidget refuses a widget that is already a child of the splitter, which is why the
        // parent was cleared. It leaves the old pane without a parent, so the destructor has to
        // delete it.
        replaceWidget(row, view);
        old->hide();
    } else {
        insertWidget(row, view);
    }
    // Once the default split no longer applies, a resize goes to the second row and the first
    // keeps its height.
    setStretchFactor(0, 0);
    if (count() > 1) setStretchFactor(1, 1);
    view->show();
    update();
    return current_[static_cast<std::size_t>(row)];
}

std::array<int, 2> CCustomSplitterWnd::rowHeights() const {
    std::array<int, 2> heights = rowHeight_;
    // A hidden pane has no height in the splitter, so the cached heights are returned.
    if (hiddenRow_ >= 0) return heights;
    const QList<int> current = sizes();
    for (int row = 0; row < kRows && row < current.size(); ++row) heights[static_cast<std::size_t>(row)] = current[row];
    return heights;
}

void CCustomSplitterWnd::readRowHeights() {
    const QList<int> current = sizes();
    // A splitter never laid out has no heights of its own yet: the ideal ones stay.
    if (std::all_of(current.begin(), current.end(), [](int h) { return h == 0; })) return;
    // -1 marks a row that has no pane; SavePaneSizes writes kSplitterUnsetHeight for it.
    for (int row = 0; row < kRows; ++row) rowHeight_[static_cast<std::size_t>(row)] = row < current.size() ? current[row] : -1;
}

void CCustomSplitterWnd::applyRowHeights() {
    QList<int> heights;
    // The clamp turns an unset -1 into 0 and, for example, 40000 into 32767.
    for (int row = 0; row < count(); ++row)
        heights.append(std::clamp(rowHeight_[static_cast<std::size_t>(std::min(row, kRows - 1))], 0, kMaxRowHeight));
    setSizes(heights);
}

void CCustomSplitterWnd::HideRow(int row) {
    // One row can be hidden at a time; a second request is ignored.
    if (hiddenRow_ >= 0 || row < 0 || row >= count()) return;
    userSized_ = true;
    // The heights and minima of the moment; the top minimum takes the top row's minimum.
    if (!hiddenForNow_) readRowHeights();
    topMinimum = rowMinimum_[0];
    hiddenRow_ = row;
    QWidget* hidden = widget(row);
    // The focus moves before the pane is hidden. With two rows, hiding row 1 gives (1 + 1) % 2 =
    // 0, the top pane. A single pane has no other to go to, so nothing is moved.
    if (QWidget* focus = window()->focusWidget(); focus && (focus == hidden || hidden->isAncestorOf(focus))) {
        // The next row (the first after the last) becomes the active pane.
        if (QWidget* next = widget((row + 1) % count()); next && next != hidden) next->setFocus(Qt::OtherFocusReason);
    }
    hidden->hide();
}

void CCustomSplitterWnd::ShowRow() {
    if (hiddenRow_ < 0) return;
    userSized_ = true;
    hiddenForNow_ = false;
    QWidget* shown = widget(hiddenRow_);
    hiddenRow_ = -1;
    if (!shown) return;
    shown->show();
    applyRowHeights();
}

void CCustomSplitterWnd::HideRowForNow(int row) {
    if (hiddenRow_ >= 0) return;
    const bool userSized = userSized_;
    // Set before HideRow, which then keeps the cached heights instead of reading the current ones.
    hiddenForNow_ = true;
    HideRow(row);
    // HideRow marks the heights as the user's; a temporary hide must not, so the old value
    // returns.
    userSized_ = userSized;
    // HideRow may have refused the row, and then nothing is hidden for now.
    hiddenForNow_ = hiddenRow_ >= 0;
}

void CCustomSplitterWnd::ShowRowHiddenForNow() {
    // A row hidden through HideRow is left alone.
    if (!hiddenForNow_ || hiddenRow_ < 0) return;
    const bool userSized = userSized_;
    ShowRow();
    userSized_ = userSized;
    // The splitter may have been resized while the row was hidden, so the default split is worked
    // out again.
    if (!userSized_) applyFirstUseHeights();
}

void CCustomSplitterWnd::LoadPaneSizes() {
    std::optional<PaneSizes> read;
    if (!profilePath_.empty()) {
        char key[32];
        std::snprintf(key, sizeof key, kSplitterKeyFormat, splitterNumber_);
        const platform::IniProfile profile(profilePath_);
        read = ReadPaneSizes(profile.getString(kSplitterSection, key, ""));
    }
    const PaneSizes stored = read.value_or(PaneSizes{});
    // A valid stored entry counts as the user's sizes, so later resizes do not replace it with the
    // default split.
    userSized_ = read.has_value();
    storedHiddenRow_ = stored.hiddenRow;
    rowHeight_ = {stored.row0, stored.row1};
    rowMinimum_ = {0, 0};
    applyRowHeights();
    if (!userSized_) applyFirstUseHeights();
    if (stored.hiddenRow >= 0 && hiddenRow_ < 0) {
        HideRow(stored.hiddenRow);
        // The heights the row had when it was hidden are what it shows with again.
        rowHeight_ = {stored.row0, stored.row1};
    }
}

void CCustomSplitterWnd::SavePaneSizes() {
    // With a row hidden, the cached heights from before the hide are kept.
    if (hiddenRow_ < 0) readRowHeights();
    // Sizes that are still the default split are not written, so the next load finds no entry made
    // from them.
    if (profilePath_.empty() || !userSized_) return;
    PaneSizes sizes;
    sizes.reserved = reserved_;
    sizes.row0 = rowHeight_[0] == -1 ? kSplitterUnsetHeight : rowHeight_[0];
    // A temporary hide writes the hidden row that was loaded: if -1 was loaded and row 1 is hidden
    // for now, -1 is saved.
    sizes.hiddenRow = hiddenForNow_ ? storedHiddenRow_ : hiddenRow_;
    sizes.row1 = rowHeight_[1] == -1 ? kSplitterUnsetHeight : rowHeight_[1];
    char key[32];
    std::snprintf(key, sizeof key, kSplitterKeyFormat, splitterNumber_);
    platform::IniProfile profile(profilePath_);
    profile.writeString(kSplitterSection, key, FormatPaneSizes(sizes));
}

}  // namespace partivona
