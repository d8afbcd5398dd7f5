/*
 * Lets the user move through a score by page or measure, choose a voice and reach the rulers.
 * Clicks and repeat ticks enter through OnCommand, while a typed number is taken when its box
 * loses the focus. For navigation both lead to JumpToPage or JumpToMeasure, which end an in-place
 * edit, clear the selection, move the engine document and call Refresh(false). Refresh reads the
 * position back from the engine and compares it with the numbers last shown, so the engine
 * document remains the source of the position. Child controls must exist before OnInitDialog fills
 * them and LayoutControls places them.
 */
#include "app/shell/view_footer.h"

#include <algorithm>
#include <climits>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include "app/shell/app_context.h"
#include "app/shell/controls/bitmap_button.h"
#include "app/shell/controls/menu_button.h"
#include "app/shell/doc_services.h"
#include "app/shell/dravel_app.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/dravel_view.h"
#include "app/shell/engine_seams.h"
#include "app/shell/frame_windows.h"
#include "app/shell/page_list_wnd.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "platform/ui/resource_bundle.h"
#include "platform/ui/string_table.h"

namespace partivona {

namespace {

constexpr int kBandHeight = 17;
constexpr int kSplitGap = 10;  // the view's split lies this far right of the strip
constexpr int kButtonTop = 1;
constexpr int kGap = 2;
constexpr int kPageBoxWidth = 44;
constexpr int kMeasBoxWidth = 56;
constexpr int kVoiceButtonWidth = 72;
constexpr int kBoxChars = 4;        // while typing
constexpr int kBoxCharsShown = 10;  // "%d/%d" while not typing
constexpr std::uint32_t IDS_VOICE_ALL = 62068;
constexpr std::uint32_t IDS_VOICE_N = 62069;

// The step and rulers buttons: control, bitmaps (normal, pressed, focused, disabled), tooltip string.
struct ButtonRow {
    CommandId id;
    std::uint32_t normal, pressed, focused, disabled;
    std::uint32_t tip;
};
// The row index is also the index into m_buttons, so the length must match that array. Code
// elsewhere finds a button by its id, so the order of the rows does not affect the layout.
constexpr std::array<ButtonRow, 9> kButtons{{
    {IDC_RULERS, 20204, 20212, 0, 0, 62056},
    {IDC_FIRST_PAGE, 20279, 20278, 20279, 394, 62062},
    {IDC_PREV_PAGE, 20275, 20274, 20275, 397, 62063},
    {IDC_NEXT_PAGE, 20273, 20272, 20273, 396, 62064},
    {IDC_LAST_PAGE, 20277, 20276, 20277, 395, 62061},
    {IDC_FIRST_MEAS, 20279, 20278, 20279, 394, 62058},
    {IDC_PREV_MEAS, 20275, 20274, 20275, 397, 62059},
    {IDC_NEXT_MEAS, 20273, 20272, 20273, 396, 62060},
    {IDC_LAST_MEAS, 20277, 20276, 20277, 395, 62057},
}};
constexpr std::uint32_t kTipVoice = 62065;
constexpr std::uint32_t kTipMeasBox = 62066;
constexpr std::uint32_t kTipPageBox = 62067;

// Gives no value when the application has no resource bundle or the bundle lacks the string; each
// caller picks its own fallback.
std::optional<std::string> bundleString(std::uint32_t id) {
    const platform::ui::ResourceBundle* bundle = appContext().resources.get();
    return bundle ? bundle->strings().find(id) : std::nullopt;
}

QString tip(std::uint32_t id) { return QString::fromStdString(bundleString(id).value_or(std::string())); }

// These four get the event filter and with it the auto-repeat. First and last do not need it,
// since a second jump would lead to the same place.
bool isStepButton(CommandId id) {
    return id == IDC_PREV_PAGE || id == IDC_NEXT_PAGE || id == IDC_PREV_MEAS || id == IDC_NEXT_MEAS;
}

// Walks up the parent chain, because the view need not be a direct child of its frame. Gives null
// when no CChildFrame is above it, which the callers check.
CChildFrame* childFrameOf(QWidget& view) {
    for (QWidget* w = view.parentWidget(); w; w = w->parentWidget())
        if (auto* frame = dynamic_cast<CChildFrame*>(w)) return frame;
    return nullptr;
}

// The timer is a plain member that also has a Qt parent. It must therefore be destroyed before the
// owner deletes its children, or it would be deleted twice. CViewFooter meets this because its
// members go before its QWidget base.
class QtRepeatTimer : public RepeatTimer {
public:
    explicit QtRepeatTimer(QObject* owner) : timer_(owner) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // onTick is looked up at each tick, so it may be set or replaced after construction.
            if (onTick) onTick();
        });
    }
    void Start(int ms) override { timer_.start(ms); }
    void Kill() override { timer_.stop(); }

private:
    QTimer timer_;
};

}  // namespace

std::string VoiceLabel(int v) {
    if (v == 0) return bundleString(IDS_VOICE_ALL).value_or("All voices");
    return platform::ui::formatString(IDS_VOICE_N, "Voice %d", {static_cast<long long>(v)});
}

long long ParseBoxNumber(const QString& text) {
    const std::string s = text.toStdString();
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool negative = false;
    // Steps past either sign but remembers only a minus. A second sign is no digit and ends the
    // number, so "--5" gives 0.
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    long long value = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        value = value * 10 + (s[i] - '0');
        // Holds the value one above INT_MAX, so a long row of digits cannot overflow long long.
        // The extra one lets a negative number still reach INT_MIN; the clamp below brings a
        // positive one back to INT_MAX.
        if (value > INT_MAX) value = static_cast<long long>(INT_MAX) + 1;
    }
    value = negative ? -value : value;
    return std::clamp<long long>(value, INT_MIN, INT_MAX);
}

// Turns a measure index into a distance in counted measures. With a rest of 4 measures at index 2
// and current 5, the result is 3, and Refresh shows 5 + 3 + 1 = 9.
int MultiRestOffset(CKvDoc& doc, int current) {
    if (doc.m_arrSystem.empty() || !doc.m_arrSystem[0] || doc.m_arrSystem[0]->GetStaffNum() == 0) return 0;
    CKvStaff* staff = doc.m_arrSystem[0]->GetStaff(0);
    if (!staff) return 0;
    int offset = 0;
    const int count = static_cast<int>(staff->GetMeasNum());
    // The current measure itself is left out, so standing on a multi-measure rest shows the number
    // of its first measure. A current of -1 runs no step and gives 0.
    for (int i = 0; i < current && i < count; ++i) {
        CKvMeas* meas = staff->GetMeas(i);
        if (!meas) break;
        if (const int k = meas->IsRestCompMeas(nullptr); k > 0) offset += k - 1;
    }
    return offset;
}

std::unique_ptr<RepeatTimer> makeQtRepeatTimer(QObject* owner) { return std::make_unique<QtRepeatTimer>(owner); }

void registerViewFooter(DocServices& services) {
    services.view.makeFooter = [](CDravelView& view) -> std::unique_ptr<ViewFooter> {
        // The caller owns the footer although the view is its Qt parent too. It has to be
        // destroyed before the view's QWidget base deletes its children; its own destructor then
        // takes it off the view's child list.
        return std::make_unique<CViewFooter>(view);
    };
}

// ---- creation and layout -----------------------------------------------------------------------------------

CViewFooter::CViewFooter(CDravelView& view) : QWidget(&view), m_pView(view) {
    setAutoFillBackground(true);
    m_wndPageList = new CPageListWnd(this);
    // A strip that changed its width moves the split beside it.
    m_wndPageList->resized = [this] {
        // The layout comes first, because PageListRight reads the geometry that LayoutControls has
        // just given the list.
        LayoutControls();
        m_pView.SetSplitPosition(PageListRight() + kSplitGap);
    };
    // The boxes fit the room beside the horizontal bar whenever the bar's width changes.
    if (QScrollBar* bar = view.scrollBar(Qt::Horizontal)) bar->installEventFilter(this);
    m_staticVoice = new QLabel(this);
    m_staticVoice->setObjectName(QString::number(IDC_VOICE_LABEL));
    m_staticVoice->hide();  // the menu button shows the same text
    for (std::size_t i = 0; i < kButtons.size(); ++i) {
        auto* b = new CBitmapButton(this);
        b->setObjectName(QString::number(kButtons[i].id));
        b->setControlId(kButtons[i].id);
        // Without focus of their own the buttons leave the keyboard focus where it is until a
        // command hands it to the view.
        b->setFocusPolicy(Qt::NoFocus);
        b->sendCommand = [this](CommandId id) { OnCommand(static_cast<int>(id)); };
        if (isStepButton(kButtons[i].id)) b->installEventFilter(this);
        m_buttons[i] = b;
    }
    m_btnVoice = new CMenuButtonCtrl(this);
    m_btnVoice->setObjectName(QString::number(IDC_VOICE_MENU));
    m_btnVoice->setFocusPolicy(Qt::NoFocus);
    m_btnVoice->sendCommand = [this](CommandId id) { OnCommand(static_cast<int>(id)); };
    QFont small = font();
    small.setPixelSize(11);
    for (QLineEdit** box : {&m_editPage, &m_editMeas}) {
        *box = new QLineEdit(this);
        (*box)->setFont(small);
        (*box)->setAlignment(Qt::AlignCenter);
        (*box)->setTextMargins(0, 0, 0, 0);
        (*box)->installEventFilter(this);
    }
    m_editPage->setObjectName(QString::number(IDC_PAGE_BOX));
    m_editMeas->setObjectName(QString::number(IDC_MEAS_BOX));
    m_timer = makeQtRepeatTimer(this);
    m_timer->onTick = [this] { OnTimer(); };
    OnInitDialog();
}

CViewFooter::~CViewFooter() {
    // No tick may reach OnTimer while the footer is being taken down.
    if (m_timer) m_timer->Kill();
}

// Takes ownership and redirects the ticks to this footer. Null is accepted and turns the
// auto-repeat off, which is why each use of m_timer is checked. A repeat that is running does not
// carry over, since the new timer is not started here.
void CViewFooter::SetRepeatTimer(std::unique_ptr<RepeatTimer> timer) {
    if (m_timer) m_timer->Kill();
    m_timer = std::move(timer);
    if (m_timer) m_timer->onTick = [this] { OnTimer(); };
}

// Fills the controls the constructor made. Bitmaps are loaded and buttons sized first, because the
// closing LayoutControls takes the button widths from them.
void CViewFooter::OnInitDialog() {
    for (std::size_t i = 0; i < kButtons.size(); ++i) {
        const ButtonRow& row = kButtons[i];
        m_buttons[i]->LoadBitmaps(row.normal, row.pressed, row.focused, row.disabled);
        m_buttons[i]->SizeToContent();
        m_buttons[i]->setToolTip(tip(row.tip));
    }
    // Qt's limit also cuts a text set by the program: the boxes take 4 characters only while typed in.
    m_editPage->setMaxLength(kBoxCharsShown);
    m_editMeas->setMaxLength(kBoxCharsShown);
    m_strVoiceLabel = QString::fromStdString(VoiceLabel(static_cast<int>(m_nVoiceCmd - ID_VOICE_FIRST)));
    m_staticVoice->setText(m_strVoiceLabel);
    m_btnVoice->setText(m_strVoiceLabel);
    // The menu has no Qt parent, so the unique_ptr alone owns it; the group and the actions belong
    // to the menu and go with it.
    m_menuVoice = std::make_unique<QMenu>();
    auto* group = new QActionGroup(m_menuVoice.get());
    for (int v = 0; v <= 8; ++v) {
        // QMenu shows what follows the tab in its shortcut column. This is display text and
        // registers no shortcut.
        const QString text = QStringLiteral("%1\tShift+%2").arg(QString::fromStdString(VoiceLabel(v))).arg(v);
        QAction* action = m_menuVoice->addAction(text);
        // The action carries its command id, by which OnVoice later finds the entry to check.
        action->setData(static_cast<unsigned>(ID_VOICE_FIRST + static_cast<CommandId>(v)));
        action->setCheckable(true);
        action->setChecked(ID_VOICE_FIRST + static_cast<CommandId>(v) == m_nVoiceCmd);
        group->addAction(action);
    }
    m_btnVoice->setMenu(m_menuVoice.get());
    m_btnVoice->setToolTip(tip(kTipVoice));
    m_staticVoice->setToolTip(tip(kTipVoice));
    m_editMeas->setToolTip(tip(kTipMeasBox));
    m_editPage->setToolTip(tip(kTipPageBox));
    m_editPage->setText(m_strPageText);
    m_editMeas->setText(m_strMeasText);
    LayoutControls();
}

// Places the controls from left to right at a running x. If every button were 15 wide, the voice
// button would start at 17, the page box at 121, the measure box at 227 and the page strip at 313.
void CViewFooter::LayoutControls() {
    int x = 0;
    auto place = [&x](QWidget* w, int width, int top, int height) {
        w->setGeometry(x, top, width, height);
        x += width;
    };
    auto placeButton = [&](CommandId id) {
        CBitmapButton* b = button(id);
        // A button without a size still gets a 15 by 15 place, so its neighbours do not cover it.
        const int w = b->width() > 0 ? b->width() : 15;
        const int h = b->height() > 0 ? b->height() : 15;
        place(b, w, kButtonTop, h);
    };
    placeButton(IDC_RULERS);
    x += kGap;
    place(m_btnVoice, kVoiceButtonWidth, 0, kBandHeight);
    x += kGap;
    placeButton(IDC_FIRST_PAGE);
    placeButton(IDC_PREV_PAGE);
    place(m_editPage, kPageBoxWidth, 0, kBandHeight);
    placeButton(IDC_NEXT_PAGE);
    placeButton(IDC_LAST_PAGE);
    x += kGap;
    placeButton(IDC_FIRST_MEAS);
    placeButton(IDC_PREV_MEAS);
    place(m_editMeas, kMeasBoxWidth, 0, kBandHeight);
    placeButton(IDC_NEXT_MEAS);
    placeButton(IDC_LAST_MEAS);
    // The strip comes last because its width varies; a change there leaves the other controls
    // where they are.
    place(m_wndPageList, m_wndPageList->strip().Width(), 0, kBandHeight);
}

CBitmapButton* CViewFooter::button(CommandId id) const {
    for (std::size_t i = 0; i < kButtons.size(); ++i)
        if (kButtons[i].id == id) return m_buttons[i];
    return nullptr;
}

// Gives the first x beyond the strip in the view's coordinates. QRect::right() is the last pixel
// inside, hence the + 1: a footer at 0 with a strip at 313 and 100 wide gives 413, and the split
// goes to 423.
int CViewFooter::PageListRight() const { return x() + m_wndPageList->geometry().right() + 1; }

bool CViewFooter::HasFocus() const {
    const QWidget* focus = QApplication::focusWidget();
    // isAncestorOf does not count the widget itself, so the footer is compared separately.
    return focus && (focus == this || isAncestorOf(focus));
}

CKvDoc* CViewFooter::engineDoc() const {
    CDravelDoc* doc = m_pView.GetDocument();
    return doc ? &doc->engine() : nullptr;
}

bool CViewFooter::viewReady() const { return m_pView.IsReady() && engineDoc() != nullptr; }

// Takes one snapshot of the engine's position. Without a document the defaults stay: measure -1,
// page 0 and no pages, which UpdateButtons can work with.
CViewFooter::Position CViewFooter::position() const {
    Position at;
    CKvDoc* doc = engineDoc();
    if (!doc) return at;
    at.measure = doc->GetCurrentMeasNum();
    at.offset = MultiRestOffset(*doc, at.measure);
    at.page = doc->m_nCurPage;
    at.measures = doc->GetMeasCount(-1, 1);
    at.pages = doc->GetPageNum();
    return at;
}

void CViewFooter::repaintRulers() {
    if (CChildFrame* frame = childFrameOf(m_pView))
        for (ViewRuler* ruler : {frame->leftRuler(), frame->topRuler()})
            if (ruler) ruler->Repaint();
}

// ---- refresh -----------------------------------------------------------------------------------------------

void CViewFooter::Refresh(bool repaint) {
    CKvDoc* doc = engineDoc();
    if (!doc) return;
    const Position at = position();
    // The index is 0-based and the shown number 1-based, with earlier multi-measure rests counted
    // in full.
    const int shown = at.measure + at.offset + 1;
    if (shown != m_nShownMeas || at.measures != m_nMeasCount) {
        m_nShownMeas = shown;
        m_nMeasCount = at.measures;
        m_editMeas->setEnabled(at.measures >= 1);
    }
    // The cached numbers start at -1, so the first Refresh with a document comes through here.
    // Later calls skip this costlier part while page and page count stay the same.
    if (at.page + 1 != m_nShownPage || at.pages != m_nPageCount) {
        m_nShownPage = at.page + 1;
        m_nPageCount = at.pages;
        // The page is remembered even when repaint is false. The jumps repaint by themselves, and
        // a later Refresh then does not repaint for the same page again.
        if (m_nViewPage != at.page + 1) {
            m_nViewPage = at.page + 1;
            if (repaint) {
                m_pView.InvalidateAll();
                repaintRulers();
            }
        }
        m_wndPageList->SetView(&m_pView);
        PageStrip& strip = m_wndPageList->strip();
        // The new count is laid out before the current page is brought into view, so that
        // EnsureCurrentVisible works on the strip in its new form.
        if (strip.count != at.pages) {
            strip.count = static_cast<std::int16_t>(at.pages);
            m_wndPageList->Relayout();
        }
        if (strip.current != at.page + 1) {
            strip.current = static_cast<std::int16_t>(at.page + 1);
            m_wndPageList->EnsureCurrentVisible();
        }
        m_wndPageList->update();
        engineOps().SetLayoutChanged(*doc);
        m_pView.InvalidatePage();
    }
    m_strPageText = QStringLiteral("%1/%2").arg(at.page + 1).arg(at.pages);
    CKvPage* page = doc->GetPage(static_cast<short>(at.page));
    // On a missing page or one without blocks the measure text keeps its last value.
    if (page && page->GetBlockNum() > 0) m_strMeasText = QStringLiteral("%1/%2").arg(shown).arg(at.measures);
    refreshBoxes();
    // Button states are left alone during playback, so a refresh then cannot undo
    // EnableNavigation(false).
    if (!CKvCtrlTool::m_fPlaying) UpdateButtons();
}

void CViewFooter::refreshBoxes() {
    // A focused box holds what the user is typing and is not overwritten. The new text waits in
    // the member until the focus has left.
    if (!m_editPage->hasFocus()) m_editPage->setText(m_strPageText);
    if (!m_editMeas->hasFocus()) m_editMeas->setText(m_strMeasText);
    m_staticVoice->setText(m_strVoiceLabel);
}

// Enables a direction only where there is somewhere to go: on page 0 of 3, first and previous are
// off, next and last on.
void CViewFooter::UpdateButtons() {
    const Position at = position();
    CKvDoc* doc = engineDoc();
    // The limit for stepping comes from GetMeasCount(-1, 0), whereas the total shown in the box
    // comes from GetMeasCount(-1, 1). The two are kept apart.
    const int m2 = doc ? doc->GetMeasCount(-1, 0) : 0;
    button(IDC_FIRST_PAGE)->setEnabled(at.page > 0);
    button(IDC_PREV_PAGE)->setEnabled(at.page > 0);
    // With no pages and the position at 0, next and last keep the state they had. The measure
    // group below follows the same rule.
    if (!(at.pages < 1 && at.page == 0)) {
        button(IDC_NEXT_PAGE)->setEnabled(at.page < at.pages - 1);
        button(IDC_LAST_PAGE)->setEnabled(at.page < at.pages - 1);
    }
    button(IDC_FIRST_MEAS)->setEnabled(at.measure > 0);
    button(IDC_PREV_MEAS)->setEnabled(at.measure > 0);
    if (!(m2 < 1 && at.measure == 0)) {
        button(IDC_NEXT_MEAS)->setEnabled(at.measure < m2 - 1);
        button(IDC_LAST_MEAS)->setEnabled(at.measure < m2 - 1);
    }
}

// Sets the eight buttons alike, then lets UpdateButtons narrow them to the position. The first
// pass is needed because UpdateButtons leaves next and last untouched in an empty document.
void CViewFooter::EnableNavigation(bool enable) {
    for (CommandId id : {IDC_FIRST_PAGE, IDC_PREV_PAGE, IDC_NEXT_PAGE, IDC_LAST_PAGE, IDC_FIRST_MEAS, IDC_PREV_MEAS,
                         IDC_NEXT_MEAS, IDC_LAST_MEAS})
        button(id)->setEnabled(enable);
    if (enable) UpdateButtons();
}

// ---- jumps -------------------------------------------------------------------------------------------------

bool CViewFooter::JumpToPage(int n) {
    // n is a 0-based index. A negative one is refused here, but the upper limit is up to the
    // caller, as stepPage and the page box do it.
    if (!viewReady() || n < 0) return false;
    CKvDoc& doc = *engineDoc();
    if (n != doc.m_nCurPage) {
        // The edit is ended and the selection removed while the old page is still current.
        if (ScoreEditController* editor = m_pView.editController()) editor->EndInPlaceEdit();
        engineOps().RemoveAllSelRect(doc, 0, 0);
        engineOps().JumpToPage(doc, n);
        // Passes false because the page and the rulers are repainted just below.
        Refresh(false);
        m_pView.InvalidatePage();
        repaintRulers();
    }
    // From here on the steps run for the current page too, so a jump to it still shows the caret,
    // scrolls to it and returns the focus.
    m_pView.ShowCaret();
    m_pView.UpdateCaret(true);
    m_pView.ScrollToCaret(0);
    if (const auto& show = docServices().view.showPageImage)
        if (CDravelDoc* document = m_pView.GetDocument()) show(*document, n);
    m_pView.setFocus();
    return true;
}

bool CViewFooter::JumpToMeasure(int n) {
    if (!viewReady() || n < 0) return false;
    CKvDoc& doc = *engineDoc();
    const Position at = position();
    CKvPage* page = doc.GetPage(static_cast<short>(at.page));
    // n is compared with the shown number less one: at measure index 5 with a rest offset of 3, n
    // = 8 is already there. A missing page or one without blocks forces the jump even then.
    if (n != at.measure + at.offset || !page || page->GetBlockNum() == 0) {
        if (ScoreEditController* editor = m_pView.editController()) editor->EndInPlaceEdit();
        engineOps().RemoveAllSelRect(doc, 0, 1);
        // The engine call takes a 1-based number here, unlike the page jump.
        engineOps().JumpToMeas(doc, n + 1);
        m_pView.ScrollToCaret(n == 0 ? 3 : 0);
        Refresh(false);
        // at was read before the jump, so this tells whether the page has changed; within one page
        // the full repaint is spared.
        if (doc.m_nCurPage != at.page) {
            m_pView.InvalidatePage();
            repaintRulers();
        }
        m_pView.ScrollToCaret(0);
        m_pView.UpdateCaret(true);
    }
    m_pView.setFocus();
    return true;
}

// Just the sign counts: -3 goes back one page and 5 goes forward one. Zero also goes forward.
void CViewFooter::GoToPage(int delta) { stepPage(delta < 0 ? -1 : 1); }

void CViewFooter::stepPage(int delta) {
    CKvDoc* doc = engineDoc();
    if (!doc) return;
    const int target = doc->m_nCurPage + delta;
    // A step past either end does nothing, so a held button simply stops at the border.
    if (target < 0 || target >= doc->GetPageNum()) return;
    JumpToPage(target);
    // Refresh skips the buttons during playback, so they are brought up to date here after the
    // jump.
    UpdateButtons();
}

void CViewFooter::stepMeasure(int delta) {
    CKvDoc* doc = engineDoc();
    if (!doc) return;
    const int target = doc->GetCurrentMeasNum() + delta;
    // The upper limit is the count with second argument 0, the same one UpdateButtons uses to
    // enable the buttons.
    if (target < 0 || target >= doc->GetMeasCount(-1, 0)) return;
    JumpToMeasure(target);
    UpdateButtons();
}

// ---- commands ----------------------------------------------------------------------------------------------

void CViewFooter::OnCommand(int id) {
    const CommandId command = static_cast<CommandId>(id);
    CKvDoc* doc = engineDoc();
    switch (command) {
    case IDC_FIRST_PAGE:
        JumpToPage(0);
        UpdateButtons();
        return;
    case IDC_PREV_PAGE:
        stepPage(-1);
        return;
    case IDC_NEXT_PAGE:
        stepPage(1);
        return;
    case IDC_LAST_PAGE:
        // With no pages this passes -1, which JumpToPage refuses. The last-measure case relies on
        // the same check in JumpToMeasure.
        if (doc) JumpToPage(doc->GetPageNum() - 1);
        UpdateButtons();
        return;
    case IDC_FIRST_MEAS:
        JumpToMeasure(0);
        UpdateButtons();
        return;
    case IDC_PREV_MEAS:
        stepMeasure(-1);
        return;
    case IDC_NEXT_MEAS:
        stepMeasure(1);
        return;
    case IDC_LAST_MEAS:
        if (doc) JumpToMeasure(doc->GetMeasCount(-1, 0) - 1);
        UpdateButtons();
        return;
    case IDC_RULERS:
        OnRulers();
        return;
    case ID_FOOTER_RULERS_VIEW:
        // This command goes through the application's dispatcher, whereas IDC_RULERS calls the
        // frame directly.
        if (CDravelApp* app = appContext().app) app->DispatchCommand(ID_VIEW_RULERS);
        return;
    case ID_FOOTER_RULER_MODE1:
    case ID_FOOTER_RULER_MODE2:
        if (CChildFrame* frame = childFrameOf(m_pView))
            for (ViewRuler* ruler : {frame->leftRuler(), frame->topRuler()})
                if (ruler) {
                    ruler->SetUnitMode(command == ID_FOOTER_RULER_MODE1 ? 1 : 2);
                    ruler->Repaint();
                }
        return;
    default:
        break;
    }
    if (command >= ID_VOICE_FIRST && command <= ID_VOICE_LAST) OnVoice(command);
    // 50032, 50039, Enter (1) and Escape (2): nothing more.
}

void CViewFooter::OnRulers() {
    if (CChildFrame* frame = childFrameOf(m_pView)) frame->OnViewRulers();
    // The view lays out its controls after the frame has handled the command, so it works with the
    // rulers' new state.
    m_pView.LayoutChildControls();
    m_pView.setFocus();
}

// Expects an id from ID_VOICE_FIRST to ID_VOICE_LAST; 258 selects voice 2. Without a document the
// label and menu still change, but no engine option is set.
void CViewFooter::OnVoice(CommandId id) {
    const int v = static_cast<int>(id - ID_VOICE_FIRST);
    m_nVoiceCmd = id;
    m_strVoiceLabel = QString::fromStdString(VoiceLabel(v));
    if (CKvDoc* doc = engineDoc()) {
        CKvCtrlTool& options = doc->m_CtrlTool;
        options.currentVoice_ = static_cast<std::uint16_t>(v);
        // Voice 0 stands for every voice and borrows the colour of voice 1; voices 1 to 8 use
        // their own slot.
        options.currentColor_ = options.voiceColors_[v == 0 ? 1 : v];
        engineOps().SetLayoutChanged(*doc);
        m_pView.InvalidatePage();
    }
    // The checks are set by hand because the command can also arrive without a click in the menu.
    for (QAction* action : m_menuVoice->actions()) action->setChecked(action->data().toUInt() == id);
    m_btnVoice->setText(m_strVoiceLabel);
    refreshBoxes();
    m_pView.setFocus();
}

// ---- typed numbers -----------------------------------------------------------------------------------------

void CViewFooter::OnMeasBoxSetFocus() {
    if (!viewReady()) return;
    m_editMeas->setMaxLength(kBoxChars);
    // Shows the bare number without the total and selects it, so that the first digit typed
    // replaces it.
    m_editMeas->setText(QString::number(m_nShownMeas));
    m_editMeas->selectAll();
}

void CViewFooter::OnMeasBoxKillFocus() {
    if (!viewReady()) return;
    m_editMeas->setMaxLength(kBoxCharsShown);
    const int count = engineDoc()->GetMeasCount(-1, 1);
    long long value = ParseBoxNumber(m_editMeas->text());
    // The order of the two limits matters. Empty or unreadable text gives 0 and becomes 1; with a
    // count of 0 it then drops to 0, so the jump gets -1 and is refused. With 12 measures a typed
    // 40 becomes 12 and jumps to index 11.
    if (value <= 0) value = 1;
    if (value > count) value = count;
    m_editMeas->setText(QString::number(value));
    JumpToMeasure(static_cast<int>(value - 1));
}

void CViewFooter::OnPageBoxSetFocus() {
    if (!viewReady()) return;
    m_editPage->setMaxLength(kBoxChars);
    m_editPage->setText(QString::number(engineDoc()->m_nCurPage + 1));
    m_editPage->selectAll();
}

void CViewFooter::OnPageBoxKillFocus() {
    if (!viewReady()) return;
    // The limit is widened first, so that the "current/total" text set afterwards is not cut to 4
    // characters.
    m_editPage->setMaxLength(kBoxCharsShown);
    const int count = engineDoc()->GetPageNum();
    long long value = ParseBoxNumber(m_editPage->text());
    if (value <= 0) value = 1;
    // Applied after the lower limit, as in the measure box, so a document without pages leads to a
    // refused jump to -1.
    if (value > count) value = count;
    m_editPage->setText(QString::number(value));
    JumpToPage(static_cast<int>(value - 1));
    // The jump repaints the box only when the page changed; it shows "current/total" again in any case.
    refreshBoxes();
}

// ---- keys and auto-repeat ----------------------------------------------------------------------------------

bool CViewFooter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pView.scrollBar(Qt::Horizontal)) {
        // The bar belongs to the view, so its resizing is noticed only through this filter. The
        // strip is laid out again once its count is 0 or more.
        if (event->type() == QEvent::Resize && m_wndPageList->strip().count >= 0) m_wndPageList->Relayout();
        return QWidget::eventFilter(watched, event);
    }
    const bool box = watched == m_editPage || watched == m_editMeas;
    switch (event->type()) {
    case QEvent::KeyPress:
        if (box) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            const bool ctrlBreak = key->key() == Qt::Key_Pause && (key->modifiers() & Qt::ControlModifier);
            if (enter || ctrlBreak) {
                // Enter does not read the number itself. Moving the focus sends FocusOut to the
                // box, whose handler does the jump: a typed 5 in the page box becomes
                // JumpToPage(4). Returning true keeps the key from the box.
                m_pView.setFocus();
                return true;
            }
        }
        break;
    case QEvent::FocusIn:
        if (watched == m_editMeas) OnMeasBoxSetFocus();
        if (watched == m_editPage) OnPageBoxSetFocus();
        break;
    case QEvent::FocusOut:
        if (watched == m_editMeas) OnMeasBoxKillFocus();
        if (watched == m_editPage) OnPageBoxKillFocus();
        break;
    case QEvent::MouseButtonPress:
        // Past the scroll bar check, a watched object that is no box is one of the four step
        // buttons. The event is passed on, so the button still handles its ordinary click.
        if (!box && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            m_bButtonHeld = 1;
            m_nRepeatTicks = 0;
            if (m_timer) m_timer->Start(kRepeatFirstMs);
        }
        break;
    case QEvent::MouseButtonRelease:
        if (!box && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            m_bButtonHeld = 0;
            if (m_timer) m_timer->Kill();
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void CViewFooter::keyPressEvent(QKeyEvent* event) {
    // A key the boxes leave (Escape) does nothing; a key elsewhere in the footer sends the focus back to
    // the view.
    if (!m_editPage->hasFocus() && !m_editMeas->hasFocus()) m_pView.setFocus();
    // An ignored key would travel on to the parent, which is the view; accepting it ends its way
    // here.
    event->accept();
}

// Speeds up while a button is held. The first four ticks come 200 ms apart, the fourth switches to
// 100 ms and the seventh to 50 ms.
void CViewFooter::OnTimer() {
    if (m_nRepeatTicks == 3 && m_timer) m_timer->Start(kRepeatFasterMs);
    if (m_nRepeatTicks == 6 && m_timer) m_timer->Start(kRepeatFastestMs);
    // Stops counting at 7, so neither interval change happens again and the timer is not restarted
    // at later ticks.
    if (m_nRepeatTicks < 7) ++m_nRepeatTicks;
    CKvDoc* doc = engineDoc();
    const int page = doc ? doc->m_nCurPage : 0;
    const int pages = doc ? doc->GetPageNum() : 0;
    // The button that is down decides the direction. At the last page the command is left out but
    // the timer keeps running; the measure commands rely on the range check in stepMeasure.
    if (button(IDC_NEXT_PAGE)->isDown()) {
        if (page < pages - 1) OnCommand(IDC_NEXT_PAGE);
    } else if (button(IDC_PREV_PAGE)->isDown()) {
        if (page > 0) OnCommand(IDC_PREV_PAGE);
    } else if (button(IDC_NEXT_MEAS)->isDown()) {
        OnCommand(IDC_NEXT_MEAS);
    } else if (button(IDC_PREV_MEAS)->isDown()) {
        OnCommand(IDC_PREV_MEAS);
    } else {
        // With no step button down the repeat ends, and a new press is needed to start it.
        m_bButtonHeld = 0;
        if (m_timer) m_timer->Kill();
    }
}

}  // namespace partivona
