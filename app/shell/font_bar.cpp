/*
 * Runs the toolbar that shows and changes the face, size and paragraph gap of the text being
 * edited. User actions in the boxes become FormatRecord or gap values that go out through the
 * FontBarHost callbacks; in the other direction, the idle update asks the same callbacks for the
 * current values and refreshes the boxes. The idle update leaves the boxes alone while the user is
 * in the face or size box, so typing is not overwritten. registerFontBar() supplies callbacks that
 * look up the active score view's edit controller on each call.
 */
#include "app/shell/font_bar.h"

#include <cstring>

#include <QApplication>
#include <QFontMetrics>
#include <QHideEvent>
#include <QLineEdit>
#include <QWidgetAction>

#include "app/shell/app_context.h"
#include "app/shell/doc_services.h"
#include "app/shell/dravel_view.h"
#include "app/shell/frame_windows.h"
#include "platform/core/codepage.h"
#include "platform/core/logfont.h"
#include "platform/ui/message_box.h"

namespace partivona {

namespace {

constexpr int kFontBoxWidth = 160;
constexpr int kSmallBoxWidth = 50;
constexpr int kSeparatorExtra = 3;  // a box's separator is this much wider than the box
constexpr int kBoxTop = 3;
constexpr int kListHeight = 200;
constexpr int kSizeTextLimit = 2;
constexpr int kGapItems = 30;
constexpr int kMaxGapAccepted = 99;

// Writes the low byte first whatever the machine's own order: 300 (0x12C) at offset 12 becomes 2C
// 01 00 00 in bytes 12 to 15. The offset must leave four bytes in the record.
void put32(FormatRecord& r, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) r[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t get32(const FormatRecord& r, std::size_t at) {
    std::uint32_t v = 0;
    // Each byte is widened to 32 unsigned bits before the shift, so a high top byte does not run
    // into a sign bit.
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(r[at + static_cast<std::size_t>(i)]) << (8 * i);
    return v;
}

}  // namespace

// Fixed offsets: record size at 0, mask at 4, height at 12, character set at 24, pitch and family
// at 25, face name from 26. The bytes in between stay zero. fromRecord() reads the same offsets,
// so the two must change together.
FormatRecord FontBarFormat::toRecord() const {
    FormatRecord r{};
    put32(r, 0, static_cast<std::uint32_t>(kFormatBytes));
    put32(r, 4, mask);
    put32(r, 12, static_cast<std::uint32_t>(height));
    r[24] = charSet;
    r[25] = pitchAndFamily;
    const std::string bytes = platform::utf8ToCodePage(faceName);
    // The limit is one byte short of the field, and the zeroed record then supplies the closing
    // zero.
    const std::string_view cut = platform::cutCodePage(bytes, LF_FACESIZE - 1);
    std::memcpy(r.data() + 26, cut.data(), cut.size());
    return r;
}

FontBarFormat FontBarFormat::fromRecord(const FormatRecord& r) {
    FontBarFormat f;
    f.mask = get32(r, 4);
    // The cast back to a signed value lets a negative height survive the trip through the unsigned
    // bytes.
    f.height = static_cast<std::int32_t>(get32(r, 12));
    f.charSet = r[24];
    f.pitchAndFamily = r[25];
    std::string face;
    // Stops at the first zero or after LF_FACESIZE - 1 bytes, so a face field without a closing
    // zero is not read past its end.
    for (std::size_t i = 0; i + 1 < LF_FACESIZE && r[26 + i] != 0; ++i) face.push_back(static_cast<char>(r[26 + i]));
    f.faceName = platform::codePageToUtf8(face);
    return f;
}

// The search begins at the current entry and wraps round: with 5 entries and entry 3 current it
// visits 3, 4, 0, 1, 2. A current entry that already fits therefore stays, even when the same face
// is listed again under another character set. kDefaultCharSet accepts any character set. A face
// that is not in the list is still shown, as plain text.
void SelectFontByName(const std::string& name, CFontComboBox& box, std::uint8_t charSet) {
    const QString text = QString::fromStdString(name);
    const int count = box.count();
    // An empty selection is -1, which would make the first index negative.
    const int start = std::max(0, box.currentIndex());
    for (int k = 0; k < count; ++k) {
        const int i = (start + k) % count;
        if (!box.itemText(i).startsWith(text)) continue;
        const FontRecord* record = box.record(i);
        if (!record || record->faceName != name) continue;
        if (charSet != kDefaultCharSet && record->charSet != charSet) continue;
        if (box.currentIndex() != i) box.setCurrentIndex(i);
        return;
    }
    CLocalComboBox::SetComboText(box, text, true);
}

// ---- creation ----------------------------------------------------------------------------------------------

CFontBar::CFontBar(FontBarHost host, QWidget* parent) : CMyToolBar(parent), host_(std::move(host)) {
    put32(m_cf, 0, static_cast<std::uint32_t>(kFormatBytes));
    const QFontMetrics metrics(QApplication::font());
    // Measured before OnCreate(), which divides by this height to size the drop-down list.
    m_szBaseUnits = QSize(metrics.averageCharWidth(), metrics.height());
    setObjectName(QStringLiteral("FontBar"));
    setProperty("controlId", ID_FONT_BAR);
    const std::optional<std::string> title = platform::ui::findString(IDS_FONT_BAR_TITLE);
    setWindowTitle(QString::fromStdString(title.value_or("Font")));
    setAllowedAreas(Qt::TopToolBarArea | Qt::BottomToolBarArea);
    OnCreate();
    // Registered after OnCreate(), because the update handler uses the three boxes without
    // checking that they exist.
    onUpdate(ID_FONT_BAR, [this](CCmdUI&) { OnUpdateCmdUI(); });
}

CFontBar::~CFontBar() {
    // The boxes go after the bar: they notify nobody then.
    host_ = FontBarHost{};
    // The callbacks and the event filter point into this bar. A box losing focus or closing its
    // list during teardown would otherwise call into an object already partly destroyed.
    for (CLocalComboBox* box : {static_cast<CLocalComboBox*>(m_comboFontName), static_cast<CLocalComboBox*>(m_comboFontSize),
                                static_cast<CLocalComboBox*>(m_comboGaps)}) {
        box->removeEventFilter(this);
        box->onCloseUp = nullptr;
        box->onDropDown = nullptr;
    }
    m_comboFontSize->onSelChange = nullptr;
    m_comboGaps->onGaps = nullptr;
    disconnect(m_comboFontName->lineEdit(), nullptr, this, nullptr);
}

// Builds the boxes first and connects them last, so filling the lists sends nothing to the host.
// They start left of the visible area (the font box at x = -160) until PositionCombos() puts them
// in place.
bool CFontBar::OnCreate() {
    m_comboFontName = new CFontComboBox(this);
    m_comboFontName->setObjectName(QString::number(IDC_FONT_NAME));
    m_comboFontName->setGeometry(-kFontBoxWidth, 0, kFontBoxWidth, m_comboFontName->sizeHint().height());
    m_comboFontName->setMaxVisibleItems(kListHeight / std::max(1, m_szBaseUnits.height()));
    m_comboFontSize = new CSizeComboBox(this);
    m_comboFontSize->setObjectName(QString::number(IDC_FONT_SIZE));
    m_comboFontSize->setGeometry(-kSmallBoxWidth, 0, kSmallBoxWidth, m_comboFontSize->sizeHint().height());
    m_comboFontSize->m_nLimitText = kSizeTextLimit;
    CFontComboBox::FillFontList(m_dcPrinter, *m_comboFontName, kDefaultCharSet);
    m_comboGaps = new CGapsComboBox(this);
    m_comboGaps->setObjectName(QString::number(IDC_FONT_GAPS));
    m_comboGaps->setGeometry(-kSmallBoxWidth, 0, kSmallBoxWidth, m_comboGaps->sizeHint().height());
    // Entry n reads "n pt", so index and gap are the same number from 0 to 30. OnUpdateCmdUI()
    // relies on this when it selects a gap by index.
    for (int gap = 0; gap <= kGapItems; ++gap) m_comboGaps->addItem(QStringLiteral("%1 pt").arg(gap));
    m_comboGaps->setCurrentIndex(0);

    // The boxes' notifications.
    for (CLocalComboBox* box : {static_cast<CLocalComboBox*>(m_comboFontName), static_cast<CLocalComboBox*>(m_comboFontSize),
                                static_cast<CLocalComboBox*>(m_comboGaps)}) {
        box->installEventFilter(this);
        box->onCloseUp = [this] { notify(NM_RETURN); };
    }
    // textEdited and activated fire for the user's own actions, not for text or indexes set by
    // code. The handlers can therefore rewrite the boxes without calling themselves again.
    connect(m_comboFontName->lineEdit(), &QLineEdit::textEdited, this, [this] { OnFontNameChange(); });
    connect(m_comboFontName, qOverload<int>(&QComboBox::activated), this, [this] { OnFontNameSelect(); });
    m_comboFontSize->onDropDown = [this] { OnSizeDropDown(); };
    connect(m_comboFontSize, qOverload<int>(&QComboBox::activated), this, [this] { OnFontSizeChange(); });
    m_comboFontSize->onSelChange = [this] { OnFontSizeChange(); };
    connect(m_comboGaps, qOverload<int>(&QComboBox::activated), this, [this] { OnGapsSelect(); });
    m_comboGaps->onGaps = [this](int gaps) {
        // The host takes the value by reference, so it gets a local copy to write to.
        std::int32_t value = gaps;
        if (host_.notifyMain) host_.notifyMain(FBN_SETGAPS, value);
    };
    return true;
}

void CFontBar::PositionCombos() {
    // The font box's selection field takes the size box's height.
    m_comboFontName->setFixedHeight(m_comboFontSize->sizeHint().height());
    // Each box sits in a holder 3 pixels wider and 3 pixels taller than itself: the 160-pixel font
    // box gets a holder 163 wide. The boxes must exist by now, and another call would add further
    // holders to the bar.
    for (CLocalComboBox* box : {static_cast<CLocalComboBox*>(m_comboFontName), static_cast<CLocalComboBox*>(m_comboFontSize),
                                static_cast<CLocalComboBox*>(m_comboGaps)}) {
        auto* holder = new QWidget(this);
        holder->setFixedSize(box->width() + kSeparatorExtra, box->height() + kBoxTop);
        // Changing the parent hides a widget, hence the show() below.
        box->setParent(holder);
        box->move(0, kBoxTop);
        addWidget(holder);
        box->show();
    }
}

// ---- notifications -----------------------------------------------------------------------------------------

void CFontBar::notify(std::int32_t code) {
    // Plain notifications carry no record, so a host must expect a null format here; the one made
    // in registerFontBar() ignores such calls.
    if (host_.notifyOwner) host_.notifyOwner(code, nullptr);
}

void CFontBar::SendCharFormat(const FontBarFormat& format) {
    FormatRecord record = format.toRecord();
    if (host_.notifyOwner) host_.notifyOwner(FBN_SETFORMAT, &record);
    // The copy is taken after the call, so m_cf holds the record as the host left it.
    m_cf = record;
}

// Leaving the face or size box applies what was typed there, just as choosing from its list does.
// The event is passed on in either case, so the box still handles its own focus change.
bool CFontBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        notify(NM_SETFOCUS);
    } else if (event->type() == QEvent::FocusOut) {
        if (watched == m_comboFontName) OnFontNameChange();
        else if (watched == m_comboFontSize) OnFontSizeChange();
    }
    return CMyToolBar::eventFilter(watched, event);
}

void CFontBar::hideEvent(QHideEvent* event) {
    CMyToolBar::hideEvent(event);
    // A spontaneous hide comes from the window system, such as minimising the window, and keeps
    // the gap shown. The null check covers a hide before the boxes exist.
    if (!event->spontaneous() && m_comboGaps) m_comboGaps->setCurrentIndex(0);
}

// ---- faces and sizes ---------------------------------------------------------------------------------------

void CFontBar::OnFontNameChange() {
    notify(NM_KILLFOCUS);
    const QString typed = m_comboFontName->boxText();
    // Empty text is kept out of the search because it is a prefix of every entry and would pick
    // the first one. Typing "Ar" can complete to "Arial", with the three added letters selected so
    // that the next key replaces them.
    const int found = typed.isEmpty() ? -1 : m_comboFontName->findText(typed, Qt::MatchStartsWith);
    if (found >= 0) {
        if (m_comboFontName->currentIndex() != found) m_comboFontName->setCurrentIndex(found);
        // Typing goes on after the typed part; the completed rest stays selected.
        if (QLineEdit* edit = m_comboFontName->lineEdit(); edit && edit->hasFocus() && typed.size() < edit->text().size())
            edit->setSelection(static_cast<int>(typed.size()), static_cast<int>(edit->text().size() - typed.size()));
    } else {
        m_comboFontName->setEditText(typed);
    }
    // Read again because the completion above may have replaced the typed text; the completed name
    // is what gets sent.
    const QString name = m_comboFontName->boxText();
    if (name.isEmpty()) return;
    FontBarFormat format;
    // The mask names the face and character set only, so the size field of this record carries no
    // request.
    format.mask = kFormatMaskFace | kFormatMaskCharSet;
    // A listed font brings its own character set and pitch. A name that is not in the list is sent
    // as typed, with the default character set.
    const int exact = m_comboFontName->FindExact(name);
    if (const FontRecord* record = exact >= 0 ? m_comboFontName->record(exact) : nullptr) {
        format.faceName = record->faceName;
        format.charSet = record->charSet;
        format.pitchAndFamily = record->pitchAndFamily;
    } else {
        format.faceName = name.toStdString();
        format.charSet = kDefaultCharSet;
        format.pitchAndFamily = 0;
    }
    SendCharFormat(format);
}

void CFontBar::OnFontNameSelect() {
    const FontRecord* record = m_comboFontName->record(m_comboFontName->currentIndex());
    if (!record) return;
    // Saved before the size list is refilled for the new face. The size is kept if that face
    // offers it; otherwise the first size in the list is taken.
    const QString keptSize = m_comboFontSize->boxText();
    // A device font takes its sizes from the printer when there is one; otherwise the screen's
    // fonts are asked.
    const FontEnumerator& context = (record->type & kFontOnDevice) && m_dcPrinter ? *m_dcPrinter : ScreenFonts();
    CSizeComboBox::FillSizeList(context, *m_comboFontSize, record->faceName);
    const int index = m_comboFontSize->findText(keptSize, Qt::MatchExactly);
    m_comboFontSize->setCurrentIndex(index >= 0 ? index : 0);
    CLocalComboBox::SetSizeInTwips(*m_comboFontSize, CLocalComboBox::GetSizeInTwips(*m_comboFontSize));
    // Sends the face last, once the size box matches it. Only the face goes out here, not the
    // size.
    OnFontNameChange();
}

void CFontBar::OnSizeDropDown() {
    const QString face = m_comboFontName->boxText();
    const int exact = m_comboFontName->FindExact(face);
    const FontRecord* record = exact >= 0 ? m_comboFontName->record(exact) : nullptr;
    if (!record) return;
    int twips = CLocalComboBox::GetSizeInTwips(*m_comboFontSize);
    // Text that gives no usable size falls back on the box's last size, so opening the list does
    // not lose it.
    if (twips < kMinSizeTwips || twips > kMaxSizeTwips) twips = m_comboFontSize->m_nTwipsLast;
    const FontEnumerator& context = (record->type & kFontOnDevice) && m_dcPrinter ? *m_dcPrinter : ScreenFonts();
    CSizeComboBox::FillSizeList(context, *m_comboFontSize, record->faceName);
    m_comboFontSize->setEditText(QString());
    CLocalComboBox::SetSizeInTwips(*m_comboFontSize, twips);
}

void CFontBar::OnFontSizeChange() {
    notify(NM_KILLFOCUS);
    const int twips = CLocalComboBox::GetSizeInTwips(*m_comboFontSize);
    // Twips are twentieths of a point, so 12 pt is 240. Text that is no number or lies outside the
    // limits sends nothing, and the text being edited keeps its size.
    if (twips == kSizeNotNumber || twips <= 0 || twips < kMinSizeTwips || twips > kMaxSizeTwips) return;
    FontBarFormat format;
    format.mask = kFormatMaskSize;
    format.height = twips;
    SendCharFormat(format);
}

void CFontBar::OnGapsSelect() {
    const QString text = m_comboGaps->boxText();
    const long long value = WholeNumber(text);
    // A value of 0 counts only when the box really reads "0" or "0 pt"; other text that yields 0
    // is refused with the message. Typed gaps may go beyond the listed 30, up to 99, while 100 is
    // refused.
    const bool zeroText = text == QStringLiteral("0") || text == QStringLiteral("0 pt");
    if ((value == 0 && !zeroText) || value < 0 || value > kMaxGapAccepted) {
        platform::ui::showMessage(kMsgBadGap);
        return;
    }
    std::int32_t gaps = static_cast<std::int32_t>(value);
    if (host_.notifyMain) host_.notifyMain(FBN_SETGAPS, gaps);
}

// ---- idle update -------------------------------------------------------------------------------------------

bool CFontBar::focusIn(const QWidget* box) const {
    const QWidget* focus = QApplication::focusWidget();
    // The focus usually rests on the line edit inside an editable box, so the box's children count
    // as the box.
    return focus && (focus == box || box->isAncestorOf(focus));
}

// Runs as the bar's update handler and pulls the state from the host rather than waiting to be
// told. The order matters: the face and size part may disable the gap box, and the gap part
// further down then decides whether that stands.
void CFontBar::OnUpdateCmdUI() {
    if (focusIn(m_comboFontName) || focusIn(m_comboFontSize)) return;
    if (!host_.hasActiveChild || !host_.hasActiveChild()) {
        m_comboFontName->setEnabled(false);
        m_comboFontSize->setEnabled(false);
        m_comboGaps->setEnabled(false);
    } else {
        // The request starts from a default record, so a host that does not answer leaves defaults
        // to be read rather than stray bytes.
        FormatRecord record = FontBarFormat{}.toRecord();
        if (host_.notifyOwner) host_.notifyOwner(FBN_GETFORMAT, &record);
        const FontBarFormat format = FontBarFormat::fromRecord(record);
        // An empty mask means that the host reported no format, so there is nothing for the face
        // and size boxes to act on.
        if (format.mask == 0) {
            m_comboFontName->setEnabled(false);
            m_comboFontSize->setEnabled(false);
        } else {
            m_comboFontName->setEnabled(true);
            m_comboFontSize->setEnabled(true);
            // The face alone does not settle the entry, since one face can be listed under several
            // character sets. If either bit is missing the box is blanked.
            if ((format.mask & kFormatMaskFace) && (format.mask & kFormatMaskCharSet))
                SelectFontByName(format.faceName, *m_comboFontName, format.charSet);
            else
                CLocalComboBox::SetComboText(*m_comboFontName, QString(), false);
            CLocalComboBox::SetSizeInTwips(*m_comboFontSize, (format.mask & kFormatMaskSize) ? format.height : -1);
        }
    }
    // Gaps.
    if (host_.richEditLevel && host_.richEditLevel() == 1) {
        m_comboGaps->setEnabled(false);
        return;
    }
    // Stays 0 when no host or editor answers, so that only an explicit -1 disables the box.
    std::int32_t answer = 0;
    if (host_.notifyMain) host_.notifyMain(FBN_GETGAPS, answer);
    if (answer == -1) {
        m_comboGaps->setEnabled(false);
        return;
    }
    // Checked after the tests that disable the box, so those still apply while it has the focus;
    // only the value being typed is protected.
    if (focusIn(m_comboGaps)) return;
    int spaceAfter = 0;
    const int state = host_.textEditor ? host_.textEditor(spaceAfter) : 0;
    // State 2 is an open text editor, and state 1 a score view without one. State 0 keeps
    // whichever enabled state the earlier steps gave the box and shows entry 1.
    int value = 1;
    if (state == 2) {
        // Turns twips into points: a space of 120 selects the entry for 6 pt.
        value = spaceAfter / 20;
        m_comboGaps->setEnabled(true);
    } else if (state == 1) {
        value = 0;
        m_comboGaps->setEnabled(false);
    }
    // The comparison avoids resetting an unchanged entry on every idle pass.
    if (m_comboGaps->currentIndex() != value) m_comboGaps->setCurrentIndex(value);
}

// ---- the frame's bar ---------------------------------------------------------------------------------------

void registerFontBar(DocServices& services, std::function<CMainFrame*()> frame) {
    services.frame.makeFontBar = [frame](QWidget& parent) -> QWidget* {
        // Looked up afresh on each call, so the bar holds no pointer to a view that may since have
        // closed. The result is null when there is no frame or no active score view, and the
        // callbacks then leave their arguments as they were.
        auto controller = [frame]() -> ScoreEditController* {
            const CMainFrame* main = frame();
            CDravelView* view = main ? main->ActiveScoreView() : nullptr;
            return view ? view->editController() : nullptr;
        };
        FontBarHost host;
        host.notifyOwner = [controller](std::int32_t code, FormatRecord* format) {
            ScoreEditController* editor = controller();
            if (!editor || !format) return;
            if (code == FBN_GETFORMAT) editor->GetEditCharFormat(*format);
            else if (code == FBN_SETFORMAT) editor->SetEditCharFormat(*format);
        };
        host.notifyMain = [controller](std::int32_t code, std::int32_t& value) {
            ScoreEditController* editor = controller();
            if (!editor) return;
            if (code == FBN_GETGAPS) value = editor->GetTextGaps();
            else if (code == FBN_SETGAPS) editor->SetTextGaps(value);
        };
        host.hasActiveChild = [frame] {
            const CMainFrame* main = frame();
            return main && main->MDIGetActive() != nullptr;
        };
        host.textEditor = [frame, controller](int& spaceAfter) {
            const CMainFrame* main = frame();
            if (!main || !main->ActiveScoreView()) return 0;
            ScoreEditController* editor = controller();
            // A view with no text open answers 1 and leaves spaceAfter alone. Otherwise the gap is
            // handed over in twips, which OnUpdateCmdUI() divides by 20 again: 6 becomes 120 and
            // then 6.
            if (!editor || !editor->textEditor()) return 1;
            spaceAfter = editor->GetTextGaps() * 20;
            return 2;
        };
        host.richEditLevel = [] { return static_cast<int>(appContext().richEditLevel); };
        auto* bar = new CFontBar(std::move(host), &parent);
        // Follows the constructor, which creates the boxes but leaves them outside the visible
        // area.
        bar->PositionCombos();
        return bar;
    };
}

}  // namespace partivona
