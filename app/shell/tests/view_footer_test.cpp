// The view footer and its page strip: the strip's 16-bit arithmetic, typed numbers, jumps and step
// buttons on the sample score with pages added, the multi-measure rest offset, the voice menu and Shift
// digits, the auto-repeat intervals, the inverted current box and the buttons during playback.
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include "app/shell/controls/bitmap_button.h"
#include "app/shell/controls/control_paint.h"
#include "app/shell/controls/menu_button.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/dravel_view.h"
#include "app/shell/frame_windows.h"
#include "app/shell/page_list_wnd.h"
#include "app/shell/tests/doc_fakes.h"
#include "app/shell/tests/program_fixture.h"
#include "app/shell/view_footer.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/qt_device.h"

namespace partivona::testing {
namespace {

// Each case feeds a strip its page count, current page and old scroll position, then checks the
// box count and new scroll position. Boxes are limited to between 1 and the page count: widths 81
// and 500 have room for (581 - 169) / 17 = 24, yet 3 pages get 3 boxes.
TEST(PageStrip, RelayoutAndScrolling) {
    struct Case {
        const char* what;
        int stripWidth, barWidth;
        // The page in current counts from 1, while first is the number of pages scrolled off to
        // the left, so the boxes show pages first + 1 to first + boxes.
        std::int16_t count, current, first;
        // When the current page is hidden, it moves into the leftmost box, but the strip never
        // scrolls past the last full set. Page 6 gives first = 5; page 9 would give 8 and is held
        // at 12 - 5 = 7.
        std::int16_t boxes, firstAfter;
    };
    const Case cases[] = {
        // (81 + 173 - 100 - 69) / 17 = 5 boxes.
        {"room for 5 of 12, page 1", 81, 173, 12, 1, 0, 5, 0},
        {"room for 5 of 12, page 9", 81, 173, 12, 9, 0, 5, 7},
        {"room for 5 of 12, page 12", 81, 173, 12, 12, 0, 5, 7},
        {"room for 5 of 12, page 5 shown", 81, 173, 12, 5, 0, 5, 0},
        {"room for 5 of 12, page 6 after 1..5", 81, 173, 12, 6, 0, 5, 5},
        {"first kept when the current page shows", 81, 173, 12, 4, 2, 5, 2},
        {"fewer pages than room", 81, 500, 3, 3, 2, 3, 0},
        {"one page, one box", 81, 500, 1, 1, 0, 1, 0},
        {"no room: one box", 10, 10, 12, 9, 0, 1, 8},
        {"no pages: one box at the start", 81, 500, 0, 0, 0, 1, 0},
        // 16-bit: a width sum beyond 32767 wraps to a negative room.
        {"wrapped room", 30000, 5000, 12, 1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        PageStrip strip;
        strip.count = c.count;
        strip.current = c.current;
        strip.first = c.first;
        strip.Relayout(c.stripWidth, c.barWidth);
        EXPECT_EQ(strip.boxes, c.boxes) << c.what;
        EXPECT_EQ(strip.first, c.firstAfter) << c.what;
        // Neighbouring boxes are 16 pixels apart, so 5 boxes make 5 * 16 + 65 = 145 pixels. The
        // extra 65 is there whatever the number of boxes.
        EXPECT_EQ(strip.Width(), c.boxes * 16 + 65) << c.what;
    }
}

TEST(PageStrip, MovingFromPageOneToNineShowsEightToTwelve) {
    PageStrip strip;
    strip.count = 12;
    strip.current = 1;
    strip.Relayout(81, 173);
    ASSERT_EQ(strip.boxes, 5);
    strip.current = 9;
    // The result tells whether the strip had to scroll. Changing current alone scrolls nothing;
    // this call moves first from 0 to 7, and the repeat further down finds page 9 in view and
    // returns false.
    EXPECT_TRUE(strip.EnsureCurrentVisible());
    EXPECT_EQ(strip.first, 7);
    EXPECT_EQ(strip.DrawnBoxes(), 5);
    // Page 9 is the second of the boxes 8 to 12, hence the factor 1. Its 17-pixel box spans 46 to
    // 63 and is grown by one pixel on each side, giving 45 to 64 across and -1 to 18 down.
    EXPECT_EQ(strip.CurrentBox(17), CRect(30 + 16 * 1 - 1, -1, 47 + 16 * 1 + 1, 18));
    EXPECT_FALSE(strip.EnsureCurrentVisible());
}

// Parsing skips leading blanks, takes an optional sign and stops at the first character that is
// not a digit, so the box's own "3/15" reads as 3. Text without a number gives 0, and values
// outside the 32-bit range stop at its limits.
TEST(FooterTexts, TypedNumbers) {
    const std::pair<const char*, long long> cases[] = {
        {"12", 12}, {"  7", 7}, {"-3", -3}, {"0", 0}, {"", 0}, {"abc", 0}, {"12abc", 12},
        {"3/15", 3}, {"+4", 4}, {"99999999999", 2147483647}, {"-99999999999", -2147483648LL},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(ParseBoxNumber(QString::fromUtf8(text)), value) << text;
}

// Records what the footer asks of its timer and never fires by itself. A test calls onTick() by
// hand, so the repeat is checked without waiting.
class FakeRepeatTimer : public RepeatTimer {
public:
    void Start(int ms) override {
        interval = ms;
        running = true;
    }
    void Kill() override { running = false; }
    int interval = 0;
    bool running = false;
};

class FooterTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        // Only the address is handed over, so ops must stay alive for as long as the program uses
        // services.
        services.engine = &ops;
        services.makeEditController = [this](CDravelView&) {
            auto controller = std::make_unique<FakeController>();
            // The returned unique_ptr carries the ownership; controller_ only observes and is
            // valid just as long as the new owner keeps the controller.
            controller_ = controller.get();
            return controller;
        };
        registerViewFooter(services);
        // Set after registerViewFooter, so this recorder is the hook in place when start() opens
        // the sample, whatever the registration stored.
        services.view.showPageImage = [this](CDravelDoc&, int page) { shownImages.push_back(page); };
        ASSERT_TRUE(start({kSample.string()}));
        app->mainFrame()->resize(900, 600);
        app->mainFrame()->show();
        settle();
    }
    void TearDown() override {
        // The flag is static and outlives the fixture. Clearing it here keeps a test that stops
        // halfway from leaving playback on for the tests that follow.
        CKvCtrlTool::m_fPlaying = 0;
        ProgramTest::TearDown();
    }

    CDravelDoc& doc() { return *app->mainFrame()->MDIGetActive()->GetDocument(); }
    CDravelView& view() { return *doc().GetScoreView(); }
    CKvDoc& engine() { return doc().engine(); }
    CViewFooter& footer() { return *dynamic_cast<CViewFooter*>(view().footer()); }
    // The score with pages added after the first (each brings its measures), shown from page 1.
    void pages(int count) {
        // Pages are only ever added, so a test that calls this repeatedly must ask for rising
        // counts. A smaller count than the score has fails the assertion on the page number.
        if (count > engine().GetPageNum()) {
            ASSERT_EQ(engine().InsertPage(0, count - engine().GetPageNum(), 1), 1);
        }
        ASSERT_EQ(engine().GetPageNum(), count);
        // The jump goes straight to the engine and bypasses the footer, so the view is told to
        // update afterwards.
        engine().JumpToPage(0);
        view().OnUpdate(0);
    }
    // Plays a whole entry: focus in, new text, focus out. The jump belongs to the loss of focus,
    // so setting the text alone would not move the score.
    void typePage(const QString& text) {
        footer().OnPageBoxSetFocus();
        footer().pageBox()->setText(text);
        footer().OnPageBoxKillFocus();
    }
    void typeMeasure(const QString& text) {
        footer().OnMeasBoxSetFocus();
        footer().measBox()->setText(text);
        footer().OnMeasBoxKillFocus();
    }
    bool enabled(CommandId id) { return footer().button(id)->isEnabled(); }

    EngineOps ops;
    FakeController* controller_ = nullptr;
    std::vector<int> shownImages;
};

TEST_F(FooterTest, TypedPageNumbersGoToTheNearestPage) {
    pages(3);
    struct Case {
        const char* typed;
        int page;  // index after the jump
        const char* shown;
    };
    // The order matters: "0" is typed on the second page and "x" on the last, so both must really
    // move to reach the first page. The closing "3" leaves index 2 as the last image shown.
    const Case cases[] = {{"2", 1, "2/3"}, {"0", 0, "1/3"}, {"-3", 0, "1/3"}, {"999", 2, "3/3"}, {"x", 0, "1/3"}, {"3", 2, "3/3"}};
    for (const Case& c : cases) {
        typePage(QString::fromUtf8(c.typed));
        EXPECT_EQ(engine().m_nCurPage, c.page) << c.typed;
        // A forced refresh writes the box again as page/count, replacing the raw text, such as
        // "999", with "3/3".
        footer().Refresh(true);
        EXPECT_EQ(footer().pageBox()->text().toStdString(), c.shown) << c.typed;
    }
    EXPECT_EQ(shownImages.back(), 2) << "the page image of the page gone to";
}

TEST_F(FooterTest, TypedMeasureBeyondTheLastShowsTheLast) {
    const int count = engine().GetMeasCount(-1, 1);
    // With more than two measures, the later jump to measure 2 cannot be mistaken for a stop at
    // the last one.
    ASSERT_GT(count, 2);
    typeMeasure(QStringLiteral("999"));
    EXPECT_EQ(engine().GetCurrentMeasNum(), count - 1);
    footer().Refresh(true);
    // QString::arg replaces every %1, so one argument fills both halves: the last measure is also
    // the count.
    EXPECT_EQ(footer().measBox()->text(), QStringLiteral("%1/%1").arg(count));
    typeMeasure(QStringLiteral("2"));
    EXPECT_EQ(engine().GetCurrentMeasNum(), 1);
    EXPECT_EQ(footer().shownMeasure(), 2);
    typeMeasure(QStringLiteral("0"));
    EXPECT_EQ(engine().GetCurrentMeasNum(), 0);
}

TEST_F(FooterTest, AMultiMeasureRestCountsAsItsMeasures) {
    CKvStaff* staff = engine().m_arrSystem[0]->GetStaff(0);
    CKvMeas* first = staff->GetMeas(0);
    // Emptying the measure first leaves the rest as its only message.
    first->RemoveAllMsg();
    auto* rest = new CKvMsg();
    rest->m_nKind = MsgKind::MultiMeasRest;
    // One stored measure now stands for four, so every later measure is numbered 3 higher. The
    // measure holding the rest keeps its own number, which is why the offset is 0 at index 0 and 3
    // from index 1 on.
    rest->m_wValue = 4;
    first->AddMsg(rest, 1);
    EXPECT_EQ(MultiRestOffset(engine(), 0), 0);
    EXPECT_EQ(MultiRestOffset(engine(), 1), 3);
    EXPECT_EQ(MultiRestOffset(engine(), 5), 3);
    // JumpToMeas counts from 1 and GetCurrentMeasNum from 0, so this lands on index 1. The number
    // shown is 1 + 1 + 3 = 5.
    engine().JumpToMeas(2);
    ASSERT_EQ(engine().GetCurrentMeasNum(), 1);
    footer().Refresh(true);
    EXPECT_EQ(footer().shownMeasure(), 5);
    const int count = engine().GetMeasCount(-1, 1);
    EXPECT_EQ(footer().measBox()->text(), QStringLiteral("5/%1").arg(count));
    // The second argument of GetMeasCount chooses the count: 1 includes the measures inside a
    // multi-measure rest, 0 counts the stored measures only.
    EXPECT_EQ(count, engine().GetMeasCount(-1, 0) + 3);
}

TEST_F(FooterTest, PageButtonsFollowThePage) {
    struct Case {
        int pages, page;
        bool first, previous, next, last;
    };
    // The single-page case comes first because pages() cannot shrink the score again.
    const Case cases[] = {{1, 0, false, false, false, false}, {3, 0, false, false, true, true},
                          {3, 1, true, true, true, true}, {3, 2, true, true, false, false}};
    for (const Case& c : cases) {
        pages(c.pages);
        footer().JumpToPage(c.page);
        footer().Refresh(true);
        EXPECT_EQ(enabled(IDC_FIRST_PAGE), c.first) << c.pages << "/" << c.page;
        EXPECT_EQ(enabled(IDC_PREV_PAGE), c.previous) << c.pages << "/" << c.page;
        EXPECT_EQ(enabled(IDC_NEXT_PAGE), c.next) << c.pages << "/" << c.page;
        EXPECT_EQ(enabled(IDC_LAST_PAGE), c.last) << c.pages << "/" << c.page;
    }
    // The measure buttons at the first measure.
    footer().JumpToMeasure(0);
    // No Refresh comes before these checks: the jump itself has to bring the measure buttons up to
    // date.
    EXPECT_FALSE(enabled(IDC_FIRST_MEAS));
    EXPECT_FALSE(enabled(IDC_PREV_MEAS));
    EXPECT_TRUE(enabled(IDC_NEXT_MEAS));
    EXPECT_TRUE(enabled(IDC_LAST_MEAS));
}

TEST_F(FooterTest, StepCommandsAndViewKeys) {
    pages(3);
    // Counted without expanding rests, because the steps below are compared with stored measure
    // indexes.
    const int measures = engine().GetMeasCount(-1, 0);
    footer().OnCommand(IDC_NEXT_PAGE);
    EXPECT_EQ(engine().m_nCurPage, 1);
    footer().OnCommand(IDC_LAST_PAGE);
    EXPECT_EQ(engine().m_nCurPage, 2);
    footer().OnCommand(IDC_NEXT_PAGE);
    EXPECT_EQ(engine().m_nCurPage, 2) << "no page after the last";
    footer().OnCommand(IDC_FIRST_PAGE);
    EXPECT_EQ(engine().m_nCurPage, 0);
    footer().OnCommand(IDC_PREV_PAGE);
    EXPECT_EQ(engine().m_nCurPage, 0);
    footer().OnCommand(IDC_LAST_MEAS);
    EXPECT_EQ(engine().GetCurrentMeasNum(), measures - 1);
    footer().OnCommand(IDC_PREV_MEAS);
    EXPECT_EQ(engine().GetCurrentMeasNum(), measures - 2);
    footer().OnCommand(IDC_FIRST_MEAS);
    EXPECT_EQ(engine().GetCurrentMeasNum(), 0);
    footer().OnCommand(IDC_NEXT_MEAS);
    EXPECT_EQ(engine().GetCurrentMeasNum(), 1);
    // Ctrl + Page Down and Ctrl + Home through the view.
    QKeyEvent pageDown(QEvent::KeyPress, Qt::Key_PageDown, Qt::ControlModifier);
    // Sent to the view and not to the footer, so this also checks that the view passes its
    // navigation keys on.
    QCoreApplication::sendEvent(&view(), &pageDown);
    EXPECT_EQ(engine().m_nCurPage, 1);
    QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::ControlModifier);
    QCoreApplication::sendEvent(&view(), &home);
    EXPECT_EQ(engine().GetCurrentMeasNum(), 0);
    EXPECT_EQ(engine().m_nCurPage, 0);
}

TEST_F(FooterTest, HomeAndEndGoToTheEndsOfThePageAndCtrlToTheEndsOfTheScore) {
    pages(3);
    const int measures = engine().GetMeasCount(-1, 0);
    // The measures (from 0) that open and close each page: its first block's first, its last block's last.
    const auto pageEnds = [this](short p) {
        const CKvPage* page = engine().GetPage(p);
        const CKvBlock* first = page->GetBlock(0);
        const CKvBlock* last = page->GetBlock(static_cast<short>(page->GetBlockNum() - 1));
        return std::pair<int, int>(first->m_nFirstMeas, last->m_nFirstMeas + last->m_nMeasNum - 1);
    };
    const auto [firstOfPage0, lastOfPage0] = pageEnds(0);
    const auto [firstOfPage1, lastOfPage1] = pageEnds(1);
    ASSERT_GT(lastOfPage0, 3) << "the sample's page holds measure 3 inside its second block";
    ASSERT_GT(engine().GetPage(0)->GetBlockNum(), 1);
    struct Case {
        const char* what;
        int from;  // measure index the caret starts on
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int to;
        short page;
    };
    const Case cases[] = {
        {"Home from measure 3", 2, Qt::Key_Home, Qt::NoModifier, firstOfPage0, 0},
        {"End from measure 3", 2, Qt::Key_End, Qt::NoModifier, lastOfPage0, 0},
        {"End from the page's last block", lastOfPage0 - 1, Qt::Key_End, Qt::NoModifier, lastOfPage0, 0},
        {"Home on the second page", firstOfPage1 + 1, Qt::Key_Home, Qt::NoModifier, firstOfPage1, 1},
        {"End on the second page", firstOfPage1 + 1, Qt::Key_End, Qt::NoModifier, lastOfPage1, 1},
        {"Ctrl+Home", firstOfPage1 + 1, Qt::Key_Home, Qt::ControlModifier, 0, 0},
        {"Ctrl+End", 2, Qt::Key_End, Qt::ControlModifier, measures - 1, 2},
    };
    for (const Case& c : cases) {
        // The starting measure is asserted as well as the jump, since a case that began elsewhere
        // could reach the right end by accident.
        ASSERT_TRUE(footer().JumpToMeasure(c.from)) << c.what;
        ASSERT_EQ(engine().GetCurrentMeasNum(), c.from) << c.what;
        QTest::keyClick(&view(), c.key, c.modifiers);
        EXPECT_EQ(engine().GetCurrentMeasNum(), c.to) << c.what;
        // The caret's measure number counts from 1, one more than the index, and has to move
        // together with the current measure.
        EXPECT_EQ(engine().m_wCaretMeasNo, c.to + 1) << c.what;
        EXPECT_EQ(engine().m_nCurPage, c.page) << c.what;
    }
}

TEST_F(FooterTest, VoiceChoices) {
    CKvCtrlTool& options = engine().m_CtrlTool;
    // Each voice gets a red of its own, 20 times its number, so the colour alone tells which voice
    // was chosen: 40 is voice 2 and 160 is voice 8.
    for (int v = 1; v <= 8; ++v) options.voiceColors_[v] = RGB(static_cast<std::uint8_t>(v * 20), 0, 0);
    struct Case {
        int key;  // the shifted digit key
        int voice;
        COLORREF colour;
        std::string label;
    };
    // With Shift held, Qt reports the character and not the digit: on a US keyboard 2, 0 and 8
    // arrive as @, ) and *. Choice 0 means all voices and takes the colour of voice 1.
    const Case cases[] = {{Qt::Key_At, 2, RGB(40, 0, 0), "Voice 2"},
                          {Qt::Key_ParenRight, 0, RGB(20, 0, 0), "All voices"},
                          {Qt::Key_Asterisk, 8, RGB(160, 0, 0), "Voice 8"}};
    for (const Case& c : cases) {
        QKeyEvent key(QEvent::KeyPress, c.key, Qt::ShiftModifier);
        QCoreApplication::sendEvent(&view(), &key);
        EXPECT_EQ(options.currentVoice_, c.voice) << c.label;
        EXPECT_EQ(options.currentColor_, c.colour) << c.label;
        EXPECT_EQ(footer().voiceCommand(), ID_VOICE_FIRST + static_cast<CommandId>(c.voice));
        EXPECT_EQ(footer().voiceButton()->text().toStdString(), c.label);
        // The ticked entries are counted, so a menu that leaves the previous voice ticked beside
        // the new one fails.
        int checked = 0;
        for (QAction* action : footer().voiceMenu()->actions())
            if (action->isChecked()) {
                ++checked;
                EXPECT_EQ(action->data().toUInt(), ID_VOICE_FIRST + static_cast<CommandId>(c.voice));
            }
        EXPECT_EQ(checked, 1);
    }
    // The menu lists the nine choices with their keys; its command goes to the footer.
    ASSERT_EQ(footer().voiceMenu()->actions().size(), 9);
    EXPECT_EQ(footer().voiceMenu()->actions()[3]->text(), QStringLiteral("Voice 3\tShift+3"));
    // Stands in for the popup, which would otherwise wait for a user. The literal must remain
    // ID_VOICE_FIRST + 3, as voice 3 is expected below.
    footer().voiceButton()->runMenu = [](QMenu&, QPoint) -> std::optional<CommandId> { return 259; };
    footer().voiceButton()->DropMenu();
    EXPECT_EQ(options.currentVoice_, 3);
}

TEST_F(FooterTest, HeldStepButtonRepeatsFasterAndFaster) {
    // Eight ticks and the final click make nine steps from index 0. Twelve pages leave room for
    // them all, so the end of the score cannot hide a missing step.
    pages(12);
    auto owned = std::make_unique<FakeRepeatTimer>();
    FakeRepeatTimer& timer = *owned;
    // The footer owns the timer from here on. The reference taken before the move still points to
    // the same object, and the swap has to come before the press that starts it.
    footer().SetRepeatTimer(std::move(owned));
    CBitmapButton* next = footer().button(IDC_NEXT_PAGE);
    const QPointF inside(3, 3);
    QMouseEvent press(QEvent::MouseButtonPress, inside, next->mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(next, &press);
    ASSERT_TRUE(next->isDown());
    EXPECT_TRUE(footer().buttonHeld());
    std::vector<int> intervals;
    for (int tick = 0; tick < 8; ++tick) {
        ASSERT_TRUE(timer.running);
        // The interval is read before the tick, because the tick may start the timer again with a
        // shorter one. The eight waits add up to 4 * 200 + 3 * 100 + 50 = 1150 ms.
        intervals.push_back(timer.interval);
        timer.onTick();
    }
    // The extra parentheses keep the commas of the list from being read as separate macro
    // arguments.
    EXPECT_EQ(intervals, (std::vector<int>{200, 200, 200, 200, 100, 100, 100, 50}));
    EXPECT_EQ(engine().m_nCurPage, 8) << "one step per tick";
    EXPECT_EQ(footer().repeatTicks(), 7);
    QMouseEvent release(QEvent::MouseButtonRelease, inside, next->mapToGlobal(inside), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(next, &release);
    EXPECT_FALSE(footer().buttonHeld());
    EXPECT_FALSE(timer.running);
    EXPECT_EQ(engine().m_nCurPage, 9) << "and the click's own step";
    // A tick with no button down ends the repeat.
    timer.Start(50);
    timer.onTick();
    EXPECT_FALSE(timer.running);
    EXPECT_EQ(engine().m_nCurPage, 9);
}

TEST_F(FooterTest, TheStripFollowsThePages) {
    pages(12);
    CPageListWnd& list = *footer().pageList();
    EXPECT_EQ(list.strip().count, 12);
    EXPECT_EQ(list.strip().current, 1);
    EXPECT_EQ(list.width(), list.strip().Width());
    // QRect::right() is the last column inside the rectangle, so 1 is added to get the edge just
    // past it.
    EXPECT_EQ(footer().PageListRight(), footer().x() + list.geometry().right() + 1);
    EXPECT_EQ(view().splitPosition(), footer().PageListRight() + 10);
    // The boxes fill the room beside the horizontal bar, and follow its width.
    const auto fits = [&] {
        // The same sum as in Relayout, with 169 = 100 + 69. It adds the widths of strip and bar,
        // so the room they share is measured however it is divided between them.
        const int room = (list.width() + view().scrollBar(Qt::Horizontal)->width() - 169) / 17;
        return std::clamp(room, 1, 12);
    };
    app->mainFrame()->resize(700, 600);
    settle();
    const int narrow = list.strip().boxes;
    EXPECT_EQ(narrow, fits());
    // The narrow window must not have room for all 12 boxes, or widening it could not add any.
    EXPECT_LT(narrow, 12);
    app->mainFrame()->resize(1400, 600);
    settle();
    EXPECT_GT(list.strip().boxes, narrow);
    EXPECT_EQ(list.strip().boxes, fits());
    EXPECT_EQ(view().splitPosition(), footer().PageListRight() + 10);
    app->mainFrame()->resize(700, 600);
    settle();
    footer().JumpToPage(8);
    EXPECT_EQ(list.strip().current, 9);
    EXPECT_LT(list.strip().first, 9);
    // Together with the check before it, this places page 9 among the boxes first + 1 to first +
    // boxes.
    EXPECT_GE(list.strip().first + list.strip().boxes, 9);
}

TEST_F(FooterTest, DuringPlaybackARefreshLeavesTheButtonsOff) {
    pages(3);
    // On the middle page all four page buttons would normally be on, so finding them off can only
    // come from playback.
    footer().JumpToPage(1);
    CKvCtrlTool::m_fPlaying = 1;
    footer().EnableNavigation(false);
    footer().Refresh(true);
    for (CommandId id : {IDC_FIRST_PAGE, IDC_PREV_PAGE, IDC_NEXT_PAGE, IDC_LAST_PAGE, IDC_FIRST_MEAS, IDC_PREV_MEAS,
                         IDC_NEXT_MEAS, IDC_LAST_MEAS})
        EXPECT_FALSE(enabled(id)) << id;
    CKvCtrlTool::m_fPlaying = 0;
    // Playback is cleared first. This call must then restore the buttons by itself, as no refresh
    // follows.
    footer().EnableNavigation(true);
    EXPECT_TRUE(enabled(IDC_PREV_PAGE));
    EXPECT_TRUE(enabled(IDC_NEXT_PAGE));
}

TEST_F(FooterTest, JumpsWaitForAReadyView) {
    view().SetReady(false);
    // Index 0 is valid, so the refusal comes from the view's state alone.
    EXPECT_FALSE(footer().JumpToPage(0));
    EXPECT_FALSE(footer().JumpToMeasure(0));
    view().SetReady(true);
    // A negative index is refused here, whereas a typed "-3" goes to the first page.
    EXPECT_FALSE(footer().JumpToPage(-1));
    EXPECT_FALSE(footer().JumpToMeasure(-1));
    EXPECT_TRUE(footer().JumpToMeasure(0));
}

TEST(PageListWnd, OnePageShowsOneInvertedBoxAndInvertingTwiceRestores) {
    CPageListWnd list;
    list.resize(81, 17);
    list.strip().count = 1;
    list.strip().current = 1;
    list.strip().Relayout(81, 500);
    auto bitmap = std::make_shared<platform::gdi::GdiBitmap>(81, 17, false);
    bitmap->fill(RGB(240, 240, 240));
    {
        // The device context lives in a block of its own, so drawing has ended before the pixels
        // are read.
        const std::unique_ptr<CDC> dc = platform::gdi::makeImageDC(ControlFonts(), bitmap);
        list.DrawBoxes(*dc);
    }
    // A deep copy is needed, since the inversions below change the bitmap's own pixels and the
    // comparison would otherwise prove nothing.
    const QImage drawn = platform::gdi::imageOf(*bitmap).copy();
    EXPECT_EQ(bitmap->pixel(33, 3), RGB(222, 222, 222));
    EXPECT_EQ(bitmap->pixel(30, 3), RGB(0, 0, 0)) << "the border";
    // A second box would start at 30 + 16 = 46 and cover this pixel with its fill of 222.
    EXPECT_EQ(bitmap->pixel(50, 3), RGB(240, 240, 240)) << "no second box";
    {
        const std::unique_ptr<CDC> dc = platform::gdi::makeImageDC(ControlFonts(), bitmap);
        list.InvertCurrent(*dc);
    }
    // Inverting takes each channel from 255: the fill turns from 222 to 33, and the background at
    // x = 29, just outside the border, from 240 to 15.
    EXPECT_EQ(bitmap->pixel(33, 3), RGB(33, 33, 33));
    EXPECT_EQ(bitmap->pixel(29, 3), RGB(15, 15, 15)) << "grown by one pixel";
    {
        const std::unique_ptr<CDC> dc = platform::gdi::makeImageDC(ControlFonts(), bitmap);
        list.InvertCurrent(*dc);
    }
    // Since 255 - (255 - v) = v, a second inversion of the same rectangle must give back every
    // pixel, so the mark can be removed without drawing the strip again.
    EXPECT_EQ(platform::gdi::imageOf(*bitmap), drawn);
}

}  // namespace
}  // namespace partivona::testing
