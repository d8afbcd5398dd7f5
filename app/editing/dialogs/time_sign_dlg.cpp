/*
 * Edits the time signature of a range of measures, with an optional composite of up to three
 * fractions, and draws a live preview. The first measure of the range fills the controls; from
 * then on they hold the state, and preview() gathers them into one record. That record feeds both
 * the painting and accept(), so what is drawn and what is stored come from the same values. On OK
 * the beats are parsed and the composite is compared with the main signature before the undo step
 * opens; then the record is packed into a flag byte and two fixed-width text buffers for the
 * engine.
 */
#include "app/editing/dialogs/time_sign_dlg.h"

#include <algorithm>
#include <cstring>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/editing/dialogs/meas_dlg_support.h"
#include "app/shell/help_opener.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "platform/core/ini_profile.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/qt_font_engine.h"
#include "platform/ui/message_box.h"

namespace partivona {
namespace {

namespace ui = platform::ui;

// Field widths in the measure's text arrays: the main number takes bytes 0 to 5 and the composite
// parts start at bytes 6, 9 and 12. The edit fields have the same maximum lengths, so typed
// numerators are not cut when packed.
constexpr std::size_t kNumeratorChars = 6;
constexpr std::size_t kPartChars = 3;
// The largest beat sum that still fits the single byte passed to the engine.
constexpr int kMaxBeats = 255;
// Cell heights of 18 and 36 points at 96 dpi.
constexpr int kSmallCell = 24;
constexpr int kLargeCell = 48;

struct Preset {
    const char* numerator;
    int denominator;
    bool symbol;
};
// Buttons are laid out in this order and kCommandPresets refers to it by index, so new entries
// belong at the end. 4/4 appears twice: as a symbol at index 0 and in figures at index 4.
constexpr std::array<Preset, CDlgTimeSign::kPresets> kPresetTable = {{
    {"4", 4, true}, {"2", 2, true}, {"2", 4, false}, {"3", 4, false}, {"4", 4, false}, {"5", 4, false},
    {"6", 4, false}, {"3", 8, false}, {"6", 8, false}, {"9", 8, false}, {"12", 8, false},
}};
// Commands 31..36 and the presets they reach.
constexpr std::array<int, 6> kCommandPresets = {0, 1, 2, 3, 4, 8};

// An unlisted value gives -1, which clears the combo when passed to setCurrentIndex();
// comboValue() then reports 0 and accept() refuses a main unit of 0.
int denominatorIndex(int value) {
    const auto it = std::find(kDenominators.begin(), kDenominators.end(), value);
    return it == kDenominators.end() ? -1 : static_cast<int>(it - kDenominators.begin());
}

QComboBox* denominatorCombo(int id) {
    auto* combo = new QComboBox;
    setControlId(*combo, id);
    for (const int d : kDenominators) combo->addItem(QString::number(d));
    return combo;
}

int comboValue(const QComboBox& combo) {
    const int i = combo.currentIndex();
    return i >= 0 && i < static_cast<int>(kDenominators.size()) ? kDenominators[static_cast<std::size_t>(i)] : 0;
}

// A field filled to its full width has no terminating zero, so the count has to end the copy as
// well as a zero byte.
std::string field(const char* bytes, std::size_t from, std::size_t count) {
    std::string out;
    for (std::size_t i = from; i < from + count && bytes[i]; ++i) out += bytes[i];
    return out;
}

// The characters of the music font's text range (digits, signs, parentheses, the time symbols) are drawn
// as code-page text.
int musicWidth(CDC& dc, std::string_view codes) { return dc.GetTextExtent(codes).cx; }

// A fraction at x: numerator at y 10, denominator at y 22, the narrower centred over the wider; its width.
int drawFraction(CDC& dc, int x, const std::string& top, const std::string& bottom) {
    // With widths 12 and 20 the fraction is 20 wide; the upper number starts 4 pixels in and the
    // lower one at x.
    const int wt = musicWidth(dc, top);
    const int wb = musicWidth(dc, bottom);
    const int wide = std::max(wt, wb);
    dc.TextOutA(x + (wide - wt) / 2, 10, top);
    dc.TextOutA(x + (wide - wb) / 2, 22, bottom);
    return wide;
}

bool present(const CompositePart& part) { return !part.numerator.empty() && part.denominator > 0; }

}  // namespace

// Adds up a beat text: "3+2+2" gives 7. Digits and single plus signs between numbers are accepted;
// "+3", "3+", "3++2" and blanks are refused, as is a sum of 0 or above 255.
std::optional<int> parseNumerator(const std::string& text) {
    if (text.empty() || text.front() == '+' || text.back() == '+') return std::nullopt;
    int sum = 0;
    int number = 0;
    bool digits = false;
    for (const char c : text) {
        if (c == '+') {
            if (!digits) return std::nullopt;
            sum += number;
            number = 0;
            digits = false;
        } else if (c >= '0' && c <= '9') {
            number = number * 10 + (c - '0');
            // Testing after each digit stops a long run of digits before the int can overflow.
            if (number > kMaxBeats) return std::nullopt;
            digits = true;
        } else {
            return std::nullopt;
        }
        if (sum > kMaxBeats) return std::nullopt;
    }
    // The last number has no plus after it and is added here: "200+100" leaves the loop with sum
    // 200 and fails the final test at 300.
    sum += number;
    if (sum < 1 || sum > kMaxBeats) return std::nullopt;
    return sum;
}

// The text itself is compared, not its value, so "04" or "2+2" over 4 does not qualify.
bool symbolAllowed(const std::string& text, int unit) { return (text == "4" && unit == 4) || (text == "2" && unit == 2); }

// A sum wins over the symbol, and its kind 3 later tells the constructor to show the stored text.
// Kinds 1 and 2 are the 4/4 and 2/2 symbols, 0 is plain figures.
int timeKind(const std::string& text, int unit, bool symbol) {
    if (text.find('+') != std::string::npos) return 3;
    if (symbol && text == "4" && unit == 4) return 1;
    if (symbol && text == "2" && unit == 2) return 2;
    return 0;
}

// Compares beats/unit with the sum of the parts exactly, by multiplying out the denominators. For
// 7/8 against 2/4 + 3/8 the left side is 7 * 4 * 8 * 1 = 224 and the right side 8 * (2 * 8 + 3 *
// 4) = 224. With no part filled in the result is true; a part that does not parse makes it false.
bool compositeMatches(int beats, int unit, const std::array<CompositePart, 3>& parts) {
    std::array<std::int64_t, 3> a{};
    std::array<std::int64_t, 3> b{};
    bool any = false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // An unused part counts as 0/1: a denominator of 1 leaves the products unchanged, where 0
        // would wipe out both sides.
        b[i] = 1;
        if (parts[i].numerator.empty() || parts[i].denominator <= 0) continue;
        if (parts[i].numerator == "0") continue;
        const std::optional<int> value = parseNumerator(parts[i].numerator);
        if (!value) return false;
        a[i] = *value;
        b[i] = parts[i].denominator;
        any = true;
    }
    if (!any) return true;
    const std::int64_t left = static_cast<std::int64_t>(beats) * b[0] * b[1] * b[2];
    const std::int64_t right = static_cast<std::int64_t>(unit) * (a[0] * b[1] * b[2] + a[1] * b[0] * b[2] + a[2] * b[0] * b[1]);
    return left == right;
}

// Bits 0x08, 0x10 and 0x20 are inverted, set when their item is off, so a zero byte means plain
// figures, both signatures shown and no parentheses. Kind 3 with the composite hidden and the main
// signature in parentheses gives 0x03 + 0x20 + 0x40 = 0x63, if the 0x08 item is on.
// timeDisplayOf() has to mirror any change made here.
std::uint8_t timeFlags(const TimeDisplay& d) {
    int flags = d.kind & 0x07;
    if (!d.check42028) flags |= 0x08;
    if (!d.mainShown) flags |= 0x10;
    if (!d.compositeShown) flags |= 0x20;
    if (d.mainParen) flags |= 0x40;
    if (d.compositeParen) flags |= 0x80;
    return static_cast<std::uint8_t>(flags);
}

TimeDisplay timeDisplayOf(std::uint8_t flags) {
    return {flags & 0x07, (flags & 0x08) == 0, (flags & 0x10) == 0, (flags & 0x20) == 0, (flags & 0x40) != 0,
            (flags & 0x80) != 0};
}

// Writes each text at its fixed offset in a zeroed buffer: main "7" with parts "2", "3" and ""
// fills bytes 0, 6 and 9. Longer texts are cut to the field width. Numerators and denominators
// share this layout.
TimeBuffer timeBuffer(const std::string& main, const std::array<std::string, 3>& parts) {
    TimeBuffer buffer{};
    std::memcpy(buffer.data(), main.data(), std::min(main.size(), kNumeratorChars));
    for (std::size_t i = 0; i < parts.size(); ++i)
        std::memcpy(buffer.data() + kNumeratorChars + kPartChars * i, parts[i].data(), std::min(parts[i].size(), kPartChars));
    return buffer;
}

void drawTimePreview(CDC& dc, const TimePreview& p) {
    // The staff picture behind the signature.
    dc.FillSolidRect(0, 0, kTimePreviewWidth, kTimePreviewHeight, RGB(255, 255, 255));
    const LOGFONTA smallFont = platform::gdi::MusicLogFont(kSmallCell);
    const LOGFONTA largeFont = platform::gdi::MusicLogFont(kLargeCell);
    CFont small;
    small.CreateFontIndirect(&smallFont);
    CFont large;
    large.CreateFontIndirect(&largeFont);
    const int oldMode = dc.SetBkMode(TRANSPARENT);
    const HFONT oldFont = dc.SelectObject(&small);
    // x is the left edge of the next element and moves on by what was drawn, so hidden elements
    // take no room. An opening parenthesis advances it by a fixed 6 pixels, not by its measured
    // width.
    int x = 3;
    if (p.display.mainShown) {
        if (p.display.mainParen) {
            dc.SelectObject(&large);
            dc.TextOutA(3, -13, "(");
            x = 9;
        }
        dc.SelectObject(&small);
        if (p.display.kind == 1 || p.display.kind == 2) {
            const std::string glyph(1, p.display.kind == 1 ? char{59} : char{58});
            dc.TextOutA(x, 16, glyph);
            x += musicWidth(dc, glyph);
        } else {
            x += drawFraction(dc, x, p.numerator, p.denominator);
        }
        if (p.display.mainParen) {
            dc.SelectObject(&large);
            dc.TextOutA(x, -13, ")");
            x += musicWidth(dc, ")");
        }
        x += 2;
    }
    if (p.display.compositeShown) {
        if (p.display.compositeParen) {
            dc.SelectObject(&large);
            dc.TextOutA(x, -13, "(");
            x += 6;
        }
        dc.SelectObject(&small);
        if (present(p.parts[0])) x += drawFraction(dc, x, p.parts[0].numerator, std::to_string(p.parts[0].denominator));
        for (std::size_t i = 1; i < p.parts.size(); ++i) {
            if (!present(p.parts[i])) continue;
            // The plus stands 2 pixels past the current edge and the fraction 12 pixels past it;
            // the added 12 carries that offset into x.
            dc.TextOutA(x + 2, 17, "+");
            x += drawFraction(dc, x + 12, p.parts[i].numerator, std::to_string(p.parts[i].denominator)) + 12;
        }
        if (p.display.compositeParen) {
            dc.SelectObject(&large);
            dc.TextOutA(x, -13, ")");
        }
    }
    // The old font has to return to the DC before small and large are destroyed at the end of the
    // function, since a GDI font should not be deleted while selected.
    dc.SelectObject(oldFont);
    dc.SetBkMode(oldMode);
}

CDlgTimeSign::CDlgTimeSign(CKvDoc& doc, platform::IniProfile& profile, HelpOpener* help, QWidget* parent)
    : QDialog(parent), doc_(doc), profile_(profile), help_(help) {
    setObjectName(QString::number(IDD));
    setWindowTitle(doc_.IsOssiaSelected() ? textOr(IDS_TITLE_OSSIA, "Time Signature in Ossia") : QString("Time Signature"));
    maximum_ = std::max(displayedMaximum(doc_), 1);
    const DisplayedRange range = selectionDisplayedRange(doc_);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    layout->addLayout(top);
    auto* left = new QGridLayout;
    top->addLayout(left);
    const MeasureRangeEdits rangeEdits =
        addMeasureRangeRows(*left, 0, {IDC_FIRST, IDC_FIRST_SPIN, IDC_LAST, IDC_LAST_SPIN, IDC_GO_LAST}, maximum_,
                            std::min(range.first, maximum_), std::min(range.last, maximum_), [this] { return maximum_; });
    first_ = rangeEdits.first;
    last_ = rangeEdits.last;
    numerator_ = new QLineEdit;
    setControlId(*numerator_, IDC_NUMERATOR);
    numerator_->setMaxLength(static_cast<int>(kNumeratorChars));
    denominator_ = denominatorCombo(IDC_DENOMINATOR);
    left->addWidget(new QLabel("Beats"), 2, 0);
    left->addWidget(numerator_, 2, 1);
    left->addWidget(new QLabel("Beat unit"), 3, 0);
    left->addWidget(denominator_, 3, 1);
    symbol_ = new QCheckBox("Symbol");
    setControlId(*symbol_, IDC_SYMBOL);
    left->addWidget(symbol_, 4, 1);

    auto* compositeBox = new QGroupBox("Composite");
    auto* compositeRow = new QHBoxLayout(compositeBox);
    for (std::size_t i = 0; i < 3; ++i) {
        if (i > 0) compositeRow->addWidget(new QLabel("+"));
        auto* part = new QVBoxLayout;
        partNum_[i] = new QLineEdit;
        setControlId(*partNum_[i], IDC_PART_NUM + static_cast<int>(i));
        partNum_[i]->setMaxLength(static_cast<int>(kPartChars));
        partNum_[i]->setFixedWidth(40);
        partDen_[i] = denominatorCombo(IDC_PART_DEN + static_cast<int>(i));
        part->addWidget(partNum_[i]);
        part->addWidget(partDen_[i]);
        compositeRow->addLayout(part);
    }
    left->addWidget(compositeBox, 5, 0, 1, 2);

    auto* right = new QVBoxLayout;
    top->addLayout(right);
    // These states stand when there is no measure to read. Otherwise the measure's flags replace
    // them below, except that "All staves" keeps its value; the re-flow box is set from the
    // profile in both cases.
    const struct {
        int id;
        const char* text;
        bool on;
    } checks[] = {{IDC_MAIN_SHOWN, "Show the signature", true},      {IDC_MAIN_PAREN, "Parentheses", false},
                  {IDC_COMPOSITE_SHOWN, "Show the composite", true}, {IDC_COMPOSITE_PAREN, "Composite in parentheses", false},
                  {IDC_CHECK_42028, "Beam by the signature", true},  {IDC_CHECK_1474, "All staves", true},
                  {IDC_PICKUP, "Pickup measure", false},             {IDC_REFLOW, "Re-flow the notes", true}};
    for (const auto& c : checks) {
        auto* check = new QCheckBox(c.text);
        setControlId(*check, c.id);
        check->setChecked(c.on);
        right->addWidget(check);
    }
    auto* presets = new QGridLayout;
    for (int i = 0; i < kPresets; ++i) {
        const Preset& preset = kPresetTable[static_cast<std::size_t>(i)];
        const QString text = preset.symbol ? (preset.denominator == 4 ? QString("C") : QString("C|"))
                                           : QString("%1/%2").arg(preset.numerator).arg(preset.denominator);
        auto* button = new QPushButton(text);
        setControlId(*button, IDC_PRESET + i);
        button->setFixedWidth(36);
        presets->addWidget(button, i / 6, i % 6);
        connect(button, &QPushButton::clicked, this, [this, i] { applyPreset(i); });
    }
    right->addLayout(presets);
    // The lambda reads the controls afresh at each paint, so a changed control needs no more than
    // a repaint request.
    preview_ = new GdiCanvas([this](CDC& dc, const CRect&) { drawTimePreview(dc, preview()); });
    setControlId(*preview_, IDC_PREVIEW);
    preview_->setFixedSize(kTimePreviewWidth, kTimePreviewHeight);
    right->addWidget(preview_);

    // The signature of the first staff's measure at the range's first index.
    CKvSystem* system = doc_.mainSystem();
    CKvStaff* staff = system && system->GetStaffNum() > 0 ? system->GetStaff(0) : nullptr;
    CKvMeas* meas = staff ? staff->GetMeas(indexFromDisplayed(doc_, range.first)) : nullptr;
    if (meas) {
        const TimeDisplay display = timeDisplayOf(meas->m_byTimeDisplay);
        box(IDC_MAIN_SHOWN)->setChecked(display.mainShown);
        box(IDC_COMPOSITE_SHOWN)->setChecked(display.compositeShown);
        box(IDC_MAIN_PAREN)->setChecked(display.mainParen);
        box(IDC_COMPOSITE_PAREN)->setChecked(display.compositeParen);
        box(IDC_CHECK_42028)->setChecked(display.check42028);
        box(IDC_PICKUP)->setChecked(meas->IsPeakupMeas() != 0);
        // A sum such as "3+2" can be shown only from its text, so kind 3 or a beat count of -1
        // selects the first 6 characters instead of the number.
        const bool asText = display.kind == 3 || meas->m_nBeats == -1;
        numerator_->setText(asText ? QString::fromLatin1(field(meas->m_szBeatsText, 0, kNumeratorChars).c_str())
                                   : QString::number(meas->m_nBeats));
        denominator_->setCurrentIndex(denominatorIndex(meas->m_nBeatUnit));
        for (std::size_t i = 0; i < 3; ++i) {
            partNum_[i]->setText(QString::fromLatin1(field(meas->m_szBeatsText, kNumeratorChars + kPartChars * i, kPartChars).c_str()));
            const int den = std::atoi(field(meas->m_szUnitText, kNumeratorChars + kPartChars * i, kPartChars).c_str());
            const int index = denominatorIndex(den);
            // An empty or unlisted unit falls back to 4, so an unused part is ready for typing
            // just a number.
            partDen_[i]->setCurrentIndex(index >= 0 ? index : denominatorIndex(4));
        }
        // This ticks the box for kind 3 too; the updateSymbol() call below clears it again,
        // because a sum does not allow the symbol.
        symbol_->setChecked(display.kind != 0);
    } else {
        numerator_->setText("4");
        denominator_->setCurrentIndex(denominatorIndex(4));
        for (QComboBox* combo : partDen_) combo->setCurrentIndex(denominatorIndex(4));
    }
    box(IDC_REFLOW)->setChecked(profile_.getInt(kSection, kMoveNoteKey, 1) != 0);
    // Called by hand because the signals are connected only afterwards, which keeps the loading
    // above from running the handlers on half-filled controls.
    updateSymbol();

    connect(numerator_, &QLineEdit::textChanged, this, [this] {
        updateSymbol();
        redraw();
    });
    connect(denominator_, &QComboBox::currentIndexChanged, this, [this] {
        updateSymbol();
        redraw();
    });
    for (std::size_t i = 0; i < 3; ++i) {
        connect(partNum_[i], &QLineEdit::textChanged, this, [this] { redraw(); });
        connect(partDen_[i], &QComboBox::currentIndexChanged, this, [this] { redraw(); });
    }
    // The search includes the symbol box. It finds the boxes because adding them to the dialog's
    // layouts has made them its children.
    for (QCheckBox* check : findChildren<QCheckBox*>()) connect(check, &QCheckBox::toggled, this, [this] { redraw(); });
    addDialogButtons(*this, *layout, [this] {
        if (help_) help_->open(kHelpTimeSignTopic, this);
    });
}

QCheckBox* CDlgTimeSign::box(int id) const { return controlById<QCheckBox>(*this, id); }

int CDlgTimeSign::unit() const { return comboValue(*denominator_); }

// Disabling alone would leave an old tick visible and still readable by preview(), so the box is
// cleared as well.
void CDlgTimeSign::updateSymbol() {
    const bool allowed = symbolAllowed(numerator_->text().toStdString(), unit());
    symbol_->setEnabled(allowed);
    if (!allowed) symbol_->setChecked(false);
}

// update() only queues a paint, so the several calls caused by one preset normally merge into one
// repaint.
void CDlgTimeSign::redraw() { preview_->update(); }

void CDlgTimeSign::applyPreset(int index) {
    if (index < 0 || index >= kPresets) return;
    const Preset& preset = kPresetTable[static_cast<std::size_t>(index)];
    numerator_->setText(preset.numerator);
    denominator_->setCurrentIndex(denominatorIndex(preset.denominator));
    updateSymbol();
    // The tick has to come last. Going from the 2/2 symbol to the 4/4 one, the text becomes 4
    // while the unit is still 2, and the text handler clears the box; it is allowed again only
    // once the unit is 4.
    symbol_->setChecked(preset.symbol);
    redraw();
}

// Command 36 gives i = 5 and so preset 8, which is 6/8. Numbers outside 31 to 36 are ignored.
void CDlgTimeSign::onCommand(int command) {
    const int i = command - 31;
    if (i >= 0 && i < static_cast<int>(kCommandPresets.size())) applyPreset(kCommandPresets[static_cast<std::size_t>(i)]);
}

TimePreview CDlgTimeSign::preview() const {
    TimePreview p;
    const std::string text = numerator_->text().toStdString();
    p.display.kind = timeKind(text, unit(), symbol_->isChecked());
    p.display.mainShown = box(IDC_MAIN_SHOWN)->isChecked();
    p.display.mainParen = box(IDC_MAIN_PAREN)->isChecked();
    p.display.compositeShown = box(IDC_COMPOSITE_SHOWN)->isChecked();
    p.display.compositeParen = box(IDC_COMPOSITE_PAREN)->isChecked();
    p.display.check42028 = box(IDC_CHECK_42028)->isChecked();
    p.numerator = text;
    p.denominator = unit() > 0 ? std::to_string(unit()) : std::string();
    for (std::size_t i = 0; i < 3; ++i) p.parts[i] = {partNum_[i]->text().toStdString(), comboValue(*partDen_[i])};
    return p;
}

void CDlgTimeSign::accept() {
    DataCheck check;
    std::optional<int> first = check.integer(*first_.edit, 1, maximum_);
    std::optional<int> last = check.integer(*last_.edit, 1, maximum_);
    if (!check.ok()) return;
    const std::string text = numerator_->text().toStdString();
    const std::optional<int> beats = parseNumerator(text);
    if (!beats || unit() == 0) {
        showBox(IDS_BAD_NUMERATOR, IDS_CAPTION, ui::MB_OK | ui::MB_ICONEXCLAMATION);
        numerator_->setFocus();
        numerator_->selectAll();
        return;
    }
    const TimePreview p = preview();
    // The parts are compared even when the composite is hidden, as they are stored in either case.
    if (!compositeMatches(*beats, unit(), p.parts)) {
        showBox(IDS_COMPOSITE_MISMATCH, 0, ui::MB_OK | ui::MB_ICONEXCLAMATION);
        return;
    }
    int a = indexFromDisplayed(doc_, *first);
    int b = indexFromDisplayed(doc_, *last);
    // The range may be typed backwards: 8 to 5 is handled as 5 to 8.
    if (a > b) std::swap(a, b);
    // The undo step opens after the last refusal and before the first change, so a rejected OK
    // leaves no step behind.
    doc_.ResetBackup();
    doc_.ObjectBackup(1);
    const std::uint8_t flags = timeFlags(p.display);
    std::array<std::string, 3> nums;
    std::array<std::string, 3> dens;
    for (std::size_t i = 0; i < 3; ++i) {
        nums[i] = p.parts[i].numerator;
        dens[i] = p.parts[i].denominator > 0 ? std::to_string(p.parts[i].denominator) : std::string();
    }
    const TimeBuffer num = timeBuffer(text, nums);
    const TimeBuffer den = timeBuffer(std::to_string(unit()), dens);
    const int pickup = box(IDC_PICKUP)->isChecked() ? 1 : 0;
    const int allStaves = box(IDC_CHECK_1474)->isChecked() ? 1 : 0;
    // The byte carries the sum and num the written form: for "3+2" it is 5. parseNumerator() has
    // limited it to 1 to 255, so the cast loses nothing.
    const auto beatsByte = static_cast<std::uint8_t>(*beats);
    const auto unitByte = static_cast<std::uint8_t>(unit());
    const bool reflow = box(IDC_REFLOW)->isChecked();
    // With re-flow one call takes the whole range; otherwise each measure from a to b inclusive is
    // set by its own call. Both paths pass the same signature data and must be changed together.
    if (reflow) {
        doc_.SetPakMoveNote(a, b, flags, beatsByte, unitByte, num.data(), den.data(), 1, pickup, CKvCtrlTool::m_fIsAutoPos,
                            allStaves);
    } else {
        for (int i = a; i <= b; ++i)
            doc_.SetPakToMeas(i, flags, beatsByte, unitByte, num.data(), den.data(), 1, pickup, CKvCtrlTool::m_fIsAutoPos,
                              allStaves);
    }
    // Saved only on a successful OK; the constructor reads the same key and takes 1 when it is
    // absent.
    profile_.writeInt(kSection, kMoveNoteKey, reflow ? 1 : 0);
    QDialog::accept();
}

}  // namespace partivona
