// The main frame: placement text and screens, palette position, status panes and key names, the tool
// commands from their table, the edit modes and note actions, and the timer with its queue of sounded notes.
#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QStatusBar>

#include <map>

#include "app/frontend/frontend_state.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/dravel_view.h"
#include "app/shell/frame_windows.h"
#include "app/shell/main_frame_placement.h"
#include "app/shell/main_frame_status.h"
#include "app/shell/main_frame_tools.h"
#include "app/shell/note_event_queue.h"
#include "app/shell/rerecognition.h"
#include "app/shell/tests/doc_fakes.h"
#include "app/shell/tests/program_fixture.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_ctrl_tool.h"
#include "platform/core/ini_profile.h"
#include "platform/testing/step_clock.h"

namespace partivona::testing {
namespace {

using T = CKvCtrlTool;

using platform::testing::StepClock;

// Keeps the template and its values together, so the order of primes across different templates
// stays visible.
struct Primed {
    DragTemplate which;
    TemplatePrime prime;
};

// Stands in for the ghost shapes that follow the pointer. Primes and moves are kept in order,
// while parking keeps only the last place of each template.
class RecordingTemplates : public DragTemplates {
public:
    void Prime(DragTemplate which, const TemplatePrime& prime) override { primed.push_back({which, prime}); }
    void SetNoteDots(int d) override { dots = d; }
    void Park(DragTemplate which, CPoint at) override { parked[which] = at; }
    void OnMouseMove(DragTemplate which, CPoint at, CDC&, CKvDoc&, int) override { moved.push_back({which, at}); }

    std::vector<Primed> primed;
    // -1 shows that no dot count has been set yet, as 0 is a possible count.
    int dots = -1;
    std::map<DragTemplate, CPoint> parked;
    std::vector<std::pair<DragTemplate, CPoint>> moved;
};

class RecordingOutput : public FramePlayOutput {
public:
    // Messages are only noted, in the order sent, and the port is ignored.
    void DirectMidiOut(int, std::uint32_t message) override { sent.push_back(message); }
    std::vector<std::uint32_t> sent;
};

class LengthOps : public EngineOps {
public:
    // Both overrides note the request and do not pass it on, so the notes of the score stay
    // unchanged.
    void ChangeDurationSelNote(CKvDoc&, int voice, int duration, int) override { lengths.emplace_back(voice, duration); }
    void ChangeNoteDirection(CKvDoc&, int, int direction) override { directions.push_back(direction); }
    std::vector<std::pair<int, int>> lengths;
    std::vector<int> directions;
};

// ---- placement, screens, palette -------------------------------------------------------------------------

TEST(WindowPlacementText, ParsesOnlyTenIntegers) {
    // Ten integers with colons between them are needed. White space before a number and text after
    // the tenth are accepted. Nine numbers with a closing colon are still nine, and another
    // separator stops the reading at the first number.
    const struct {
        const char* text;
        bool ok;
    } cases[] = {
        {"0:1:-1:-1:-1:-1:10:20:810:620", true},
        {"2:3:-1:-1:-1:-1:0:0:1024:768", true},
        {"0x2:3:0:0:0:0:010:0:100:100", true},  // "%i": hex and octal
        {" 0: 1: 0: 0: 0: 0: 1: 2: 3: 4 trailing", true},
        {"0:1:-1:-1:-1:-1:10:20:810", false},  // nine
        {"0:1:-1:-1:-1:-1:10:20:810:", false},
        {"0;1;-1;-1;-1;-1;10;20;810;620", false},
        {"", false},
        {"a:1:2:3:4:5:6:7:8:9", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseWindowPlacement(c.text).has_value(), c.ok) << c.text;
    const auto hex = ParseWindowPlacement("0x2:3:0:0:0:0:010:0:100:100");
    ASSERT_TRUE(hex);
    EXPECT_EQ(hex->flags, 2);
    // "010" has a leading zero and is read as octal, which gives 8. In the same way "0x2" gives
    // the flags 2.
    EXPECT_EQ(hex->rcNormalPosition.left, 8);
}

TEST(WindowPlacementText, RoundTripsThroughTheProfile) {
    const std::string path = (fs::temp_directory_path() / "partivona-placement.ini").string();
    // A file left by an earlier run would otherwise mix with this one.
    fs::remove(path);
    WINDOWPLACEMENT written;
    written.flags = WPF_RESTORETOMAXIMIZED;
    written.showCmd = SW_SHOWMAXIMIZED;
    written.ptMinPosition = CPoint(-32000, -32000);
    written.rcNormalPosition = CRect(12, 34, 812, 634);
    {
        // The writing profile ends with this block, so the one below has to read from the file.
        platform::IniProfile profile(path);
        ASSERT_TRUE(WriteWindowPlacement(profile, written));
    }
    platform::IniProfile profile(path);
    // The order is flags, show command, minimised position, maximised position and rectangle. The
    // maximised position was never set and is written as its default of -1:-1.
    EXPECT_EQ(profile.getString("Settings", "WindowPos"), "2:3:-32000:-32000:-1:-1:12:34:812:634");
    WINDOWPLACEMENT read;
    ASSERT_TRUE(ReadWindowPlacement(profile, read));
    EXPECT_EQ(read, written);
    profile.writeString("Settings", "WindowPos", "2:3:1:1:1:1:1:1:1");
    WINDOWPLACEMENT untouched;
    EXPECT_FALSE(ReadWindowPlacement(profile, untouched));
    // A text that cannot be read leaves the caller's placement as it was, with no fields half
    // filled.
    EXPECT_EQ(untouched, WINDOWPLACEMENT{});
    fs::remove(path);
}

TEST(ScreenPlacement, PaletteAndFrameStayOnPresentScreens) {
    const std::vector<CRect> one = {CRect(0, 0, 1280, 1024)};
    const std::vector<CRect> two = {CRect(0, 0, 1280, 1024), CRect(1280, 0, 2560, 1024)};
    // With a palette of 200 by 300 the last position that fits on the first screen is 1280 - 200 =
    // 1080 and 1024 - 300 = 724. On the second screen the right limit is 2560 - 200 = 2360, so an
    // x of 2500 comes back to 2360. A position on a present screen with enough room is kept.
    const CSize palette{200, 300};
    const struct {
        CPoint at;
        const std::vector<CRect>* screens;
        CPoint expected;
    } cases[] = {
        {{-1, -1}, &one, {1, 75}},          // not placed yet
        {{500, 400}, &one, {500, 400}},
        {{1200, 900}, &one, {1080, 724}},   // beyond right and bottom: pulled back
        {{5000, 5000}, &one, {1080, 724}},
        {{1500, 100}, &two, {1500, 100}},   // on the second screen
        {{2500, 100}, &two, {2360, 100}},
    };
    for (const auto& c : cases) EXPECT_EQ(ClampPalettePosition(c.at, palette, *c.screens), c.expected) << c.at.x << "," << c.at.y;

    // A frame saved on a screen that is gone comes onto the primary one with its size.
    EXPECT_EQ(MoveOntoScreens(CRect(3000, 100, 3800, 700), one), CRect(480, 100, 1280, 700));
    EXPECT_EQ(MoveOntoScreens(CRect(100, 100, 900, 700), one), CRect(100, 100, 900, 700));
    // This frame is 2000 by 2000 and larger than the screen, so it is not only moved but also cut
    // to 1280 by 1024.
    EXPECT_EQ(MoveOntoScreens(CRect(-5000, -5000, -3000, -3000), one), CRect(0, 0, 1280, 1024));
}

// ---- status panes and key names -------------------------------------------------------------------------

TEST(StatusPanes, KeyNamesAndValuesFromOneTable) {
    // The octave is the key divided by 12, less one: 60 / 12 - 1 = 4 gives "C4", and 127 = 10 * 12
    // + 7 gives "G9". Keys end at 127, and a number beyond that has no name.
    EXPECT_EQ(MidiKeyName(0), "C-1");
    EXPECT_EQ(MidiKeyName(60), "C4");
    EXPECT_EQ(MidiKeyName(61), "C#4");
    EXPECT_EQ(MidiKeyName(127), "G9");
    EXPECT_EQ(MidiKeyName(128), "");

    // The states below are copies of one another with one thing changed, so the order of these
    // lines matters: a change to an earlier state carries into the later ones.
    StatusValues at;
    at.childFrame = true;
    at.hasBlocks = true;
    at.staffPlace = 2;
    at.caret = MeasPosition{3, 2, 0};
    at.statusPage = 1;
    at.pageCount = 3;
    StatusValues pointer = at;
    pointer.pointer = MeasPosition{5, 1, 120};
    StatusValues noteTool = pointer;
    noteTool.keyAtPointer = 61;
    // Still holds a pointer position and a key, so showing the caret proves that playing comes
    // before both.
    StatusValues playing = noteTool;
    playing.playing = true;
    StatusValues noBlocks = pointer;
    noBlocks.hasBlocks = false;
    StatusValues noCaret = at;
    noCaret.caret.reset();
    StatusValues unbound = at;
    unbound.bound = false;
    const StatusValues none;
    // The position text ends with a space, and the key name follows it after a comma. The
    // pointer's place is shown before the caret's, but without a current measure or without blocks
    // the pane stays empty.
    const struct {
        const char* name;
        std::uint32_t pane;
        const StatusValues* values;
        const char* text;
    } cases[] = {
        {"octave", ID_PANE_OCTAVE, &at, "C4"},
        {"staff", ID_PANE_STAFF, &at, "2"},
        {"staff without blocks", ID_PANE_STAFF, &noBlocks, ""},
        {"caret", ID_PANE_POSITION, &at, "3 : 2 : 0 "},
        {"pointer", ID_PANE_POSITION, &pointer, "5 : 1 : 120 "},
        {"pointer with the note tool", ID_PANE_POSITION, &noteTool, "5 : 1 : 120 , C#4"},
        {"playing: the caret", ID_PANE_POSITION, &playing, "3 : 2 : 0 "},
        {"pointer without blocks", ID_PANE_POSITION, &noBlocks, ""},
        {"no current measure", ID_PANE_POSITION, &noCaret, ""},
        {"spare", ID_PANE_SPARE, &at, ""},
        {"page", ID_PANE_PAGE, &at, "1/3"},
        {"no child frame", ID_PANE_PAGE, &none, ""},
        {"no child frame, octave", ID_PANE_OCTAVE, &none, ""},
        {"editor bound elsewhere", ID_PANE_OCTAVE, &unbound, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(StatusPaneValue(c.pane, *c.values), c.text) << c.name;
}

// ---- sounded notes --------------------------------------------------------------------------------------

TEST(NoteEvents, EachEndsAtTheFirstTickAfterItsTimeInQueueOrder) {
    // Time moves only through advanceMs, so the exact millisecond of each limit can be tested
    // without waiting.
    StepClock clock;
    NoteEventQueue queue(clock);
    std::vector<std::uint32_t> sent;
    auto send = [&sent](std::uint32_t m) { sent.push_back(m); };

    // Index 0 ends like index 1, at the first tick after 300 ms.
    queue.Add(0x80, 0);
    clock.advanceMs(300);
    // At exactly 300 ms the note is not yet due; it ends once more than its time has passed, at
    // 301 ms.
    EXPECT_EQ(queue.SendDueNoteOffs(send), 0);
    clock.advanceMs(1);
    EXPECT_EQ(queue.SendDueNoteOffs(send), 1);
    EXPECT_EQ(sent, (std::vector<std::uint32_t>{0x80}));

    // Index 4 after 37 ms.
    sent.clear();
    queue.Add(0x81, 4);
    clock.advanceMs(37);
    EXPECT_EQ(queue.SendDueNoteOffs(send), 0);
    clock.advanceMs(1);
    EXPECT_EQ(queue.SendDueNoteOffs(send), 1);

    // An entry behind one not yet due waits; then several end in one tick.
    sent.clear();
    // The second note is due after 2 ms but stands behind one that needs 300. At 10 ms the front
    // entry is not due, so the one behind is not looked at. At 310 ms both go, in the order they
    // were added.
    queue.Add(0x90, 1);  // 300 ms
    queue.Add(0x91, 8);  // 2 ms
    clock.advanceMs(10);
    EXPECT_EQ(queue.SendDueNoteOffs(send), 0);
    EXPECT_EQ(queue.size(), 2u);
    clock.advanceMs(300);
    EXPECT_EQ(queue.SendDueNoteOffs(send), 2);
    EXPECT_EQ(sent, (std::vector<std::uint32_t>{0x90, 0x91}));

    // Empty: nothing sent. Cleared: freed unsent.
    EXPECT_EQ(queue.SendDueNoteOffs(send), 0);
    queue.Add(0x92, 0);
    // Clearing drops the entry without its note-off, so the count of sent messages stays at 2
    // however late it gets.
    queue.Clear();
    clock.advanceMs(1000);
    EXPECT_EQ(queue.SendDueNoteOffs(send), 0);
    EXPECT_EQ(sent.size(), 2u);
}

// ---- the frame in the running program --------------------------------------------------------------------

class MainFrameTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        // The tool fields are static members of CKvCtrlTool and outlive this program object, so
        // they are saved here and put back in TearDown.
        saved_ = {T::m_wEditCtrlGroupID, T::m_wEditPushButtonID};
        // The fakes go into the services before start(), which is where the program is created
        // with them.
        services.engine = &ops;
        services.frame.dragTemplates = &templates;
        services.frame.playOutput = &output;
        services.frame.clock = &clock;
        services.view.recognitionBusy = [this] { return busy; };
        services.makeEditController = [this](CDravelView&) {
            auto controller = std::make_unique<FakeController>();
            // The view gets ownership of the controller. The list keeps plain pointers, which are
            // valid only while that view lives.
            controllers.push_back(controller.get());
            return controller;
        };
        ASSERT_TRUE(start({kSample.string()}));
        app->mainFrame()->show();
        settle();
        // Primes made during the start are dropped, so a test sees its own alone. The parked
        // places stay for BarsPanesAndParkedTemplates.
        templates.primed.clear();
    }
    // These fields are static and would carry over into the next test. A flag left at 1 would make
    // its tools refuse, as EditModesAndRefusalWhilePlaying shows. The base class comes last, after
    // they are back in place.
    void TearDown() override {
        T::m_fPlaying = 0;
        T::m_fRecording = 0;
        T::m_wEditCtrlGroupID = saved_.first;
        T::m_wEditPushButtonID = saved_.second;
        T::m_dwEditStatus = 0;
        T::m_nNumberNumber = T::m_nNumberDuration = T::m_nNumberPoints = T::m_nNumber8VAB = -1;
        appContext().richEditLevel = 2;
        ProgramTest::TearDown();
    }

    CMainFrame& frame() { return *app->mainFrame(); }
    // Needs an open score: with no child window MDIGetActive gives null, so tests that close the
    // scores must not call this or the helpers built on it.
    CDravelDoc& doc() { return *frame().MDIGetActive()->GetDocument(); }
    CDravelView& view() { return *doc().GetScoreView(); }
    CKvDoc& engine() { return doc().engine(); }
    bool run(CommandId id) { return app->DispatchCommand(id); }
    // Runs a command as if it came from the keyboard. The pass value of 0 marks it as typed and
    // has to be back at 1 afterwards, or later commands would count as typed too.
    bool typedCommand(CommandId id) {
        appContext().acceleratorPass = 0;
        const bool done = run(id);
        appContext().acceleratorPass = 1;
        return done;
    }

    LengthOps ops;
    RecordingTemplates templates;
    RecordingOutput output;
    StepClock clock;
    bool busy = false;
    std::vector<FakeController*> controllers;
    std::pair<std::uint16_t, std::uint16_t> saved_;
};

TEST_F(MainFrameTest, BarsPanesAndParkedTemplates) {
    ASSERT_NE(frame().dialogToolBar(), nullptr);
    ASSERT_NE(frame().dialogStatusBar(), nullptr);
    EXPECT_TRUE(frame().dialogStatusBar()->isVisible());
    EXPECT_FALSE(frame().standardStatusBar()->isVisible());
    EXPECT_GE(frame().minimumWidth(), 580);
    EXPECT_GE(frame().minimumHeight(), 400);
    // Later parts are absent: their commands are disabled, creation went on.
    for (CommandId id : {ID_VIEW_PARTPANEL, ID_VIEW_PALETTE, ID_VIEW_FONTBAR, ID_VIEW_TRANSPORT})
        EXPECT_FALSE(app->UpdateCommand(id).enabled()) << id;
    // Started afresh: the chord and rhythm templates were parked (the fixture cleared the primes only).
    EXPECT_EQ(templates.parked[DragTemplate::ChordSymbol], kParkedTemplate);
    // The places were recorded during start().
    EXPECT_EQ(templates.parked[DragTemplate::RhythmPattern], kParkedTemplate);

    // The page pane shows this field and not the view's own place, so it is set first and the
    // panes are then updated by hand.
    frame().m_nStatusPage = 1;
    frame().UpdateStatusPanes();
    EXPECT_EQ(frame().statusPane(ID_PANE_OCTAVE)->text(), "C4");
    EXPECT_EQ(frame().statusPane(ID_PANE_PAGE)->text().toStdString(), "1/" + std::to_string(engine().GetPageNum()));
    EXPECT_EQ(frame().statusPane(ID_PANE_POSITION)->text(), "1 : 1 : 0 ");
    // The note tool is chosen at the first command update.
    EXPECT_EQ(T::m_wEditCtrlGroupID, 2);
    EXPECT_EQ(T::m_wEditPushButtonID, 4);

    frame().mdiArea()->closeAllSubWindows();
    // Closing is carried out through the event loop, so the panes are read only after it has
    // settled.
    settle();
    frame().UpdateStatusPanes();
    for (std::uint32_t pane : kStatusPanes) EXPECT_EQ(frame().statusPane(pane)->text(), "") << pane;
}

TEST_F(MainFrameTest, EveryToolRowSelectsAndPrimes) {
    using D = DragTemplate;
    struct Case {
        CommandId id;
        std::uint16_t group;
        std::uint16_t button;
        // No value means that the command must not prime anything.
        std::optional<Primed> last;
    };
    // Builds the expected prime. A value left empty is part of the expectation: the command must
    // leave that field unset, not set it to 0.
    auto p = [](D which, std::optional<std::uint8_t> kind, std::optional<std::int16_t> value,
                std::optional<std::int16_t> second = {}) { return Primed{which, TemplatePrime{kind, value, second, {}}}; };
    // Within a run of commands the button follows the number: 25125 is button 0 and 25133 is 25133
    // - 25125 = 8. Group 4 restarts its buttons but continues the symbols of group 3, so 25173
    // primes 23 and 25174, although button 0, primes 24. The rests from 25230 likewise continue
    // the buttons at 9 but restart the length at 0.
    const Case cases[] = {
        {25125, 1, 0, p(D::AlongMeas, 131, 0)},      {25133, 1, 8, p(D::AlongMeas, 131, 8)},
        {25134, 1, 9, p(D::AlongMeas, 131, {})},     {25150, 3, 0, p(D::BelongNote, 133, 0)},
        {25173, 3, 23, p(D::BelongNote, 133, 23)},   {25174, 4, 0, p(D::BelongNote, 133, 24)},
        {25197, 4, 23, p(D::BelongNote, 133, 47)},   {25185, 4, 11, std::nullopt},
        {25260, 6, 0, std::nullopt},                 {25279, 6, 19, std::nullopt},
        {25262, 6, 2, p(D::BelongNote, 134, 2)},     {25274, 6, 14, p(D::BelongNote, 134, 14)},
        {25273, 6, 13, p(D::AlongMeas, 132, 6)},     {26262, 6, 25, std::nullopt},
        {26282, 6, 26, p(D::AlongMeas, 132, 5)},     {25212, 6, 22, std::nullopt},
        {25213, 6, 23, std::nullopt},                {26286, 6, 30, std::nullopt},
        {25120, 7, 14, std::nullopt},                {62287, 7, 17, std::nullopt},
        {26100, 7, 0, std::nullopt},                 {26111, 7, 11, std::nullopt},
        {26304, 8, 1, p(D::AlongMeas, 132, 0)},      {26300, 8, 7, p(D::AlongMeas, 132, 8)},
        {26303, 8, 9, std::nullopt},                 {26309, 9, 1, std::nullopt},
        {26050, 100, 0, p(D::BelongNote, 137, 0)},   {26065, 100, 15, p(D::BelongNote, 137, 15)},
        {25221, 2, 0, p(D::Note, 128, {}, 0)},       {25229, 2, 8, p(D::Note, 128, {}, 8)},
        {25230, 2, 9, p(D::Note, 129, {}, 0)},       {25238, 2, 17, p(D::Note, 129, {}, 8)},
        {25239, 2, 18, p(D::Accidental, {}, 0, 5)},  {25243, 2, 22, p(D::Accidental, {}, 4, 5)},
        {26327, 2, 28, p(D::Note, {}, 1)},           {26328, 2, 29, p(D::Note, {}, 1)},
        {30852, 50, 0, p(D::Note, 128, 100)},        {30877, 50, 25, p(D::Note, 128, 125)},
    };
    for (const Case& c : cases) {
        // The mode, tool and primes are reset for each row, so a command that did nothing cannot
        // pass on what the row before left behind.
        engine().SetEditMode(0);
        T::m_wEditCtrlGroupID = 0;
        T::m_wEditPushButtonID = 0;
        templates.primed.clear();
        ASSERT_TRUE(app->UpdateCommand(c.id).enabled()) << c.id;
        ASSERT_TRUE(run(c.id)) << c.id;
        EXPECT_EQ(engine().m_nEditMode, 2) << c.id;
        EXPECT_EQ(T::m_wEditCtrlGroupID, c.group) << c.id;
        EXPECT_EQ(T::m_wEditPushButtonID, c.button) << c.id;
        EXPECT_EQ(app->UpdateCommand(c.id).checked(), c.id == 25213 ? 0 : 1) << c.id;  // 25213 never checks
        if (!c.last) {
            EXPECT_TRUE(templates.primed.empty()) << c.id;
            continue;
        }
        // Ends the test here if nothing was primed, as back() on an empty list is undefined.
        ASSERT_FALSE(templates.primed.empty()) << c.id;
        EXPECT_EQ(templates.primed.back().which, c.last->which) << c.id;
        EXPECT_EQ(templates.primed.back().prime, c.last->prime) << c.id;
    }
    // Dynamics take the current voice's colour.
    run(25313);
    ASSERT_FALSE(templates.primed.empty());
    // Dynamics are numbered by the second value, and the colour is set as well, which the rows
    // above leave empty.
    EXPECT_EQ(templates.primed.back().prime.second, 14);
    EXPECT_TRUE(templates.primed.back().prime.colour.has_value());
}

TEST_F(MainFrameTest, PickerToolsSelectAndTheRhythmToolShowsTheDocumentsPatterns) {
    // Without their pickers the two tools are still chosen; their check marks follow the pickers.
    for (const auto& [id, button] : {std::pair<CommandId, std::uint16_t>{25210, 20}, {25211, 21}}) {
        // Starts from mode 0, so that the change to mode 2 is the command's own.
        engine().SetEditMode(0);
        ASSERT_TRUE(app->UpdateCommand(id).enabled()) << id;
        ASSERT_TRUE(run(id)) << id;
        EXPECT_EQ(engine().m_nEditMode, 2) << id;
        EXPECT_EQ(T::m_wEditCtrlGroupID, 6) << id;
        EXPECT_EQ(T::m_wEditPushButtonID, button) << id;
        EXPECT_EQ(app->UpdateCommand(id).checked(), 0) << id;
    }
    // The rhythm tool's update keeps the document's rhythm display equal to "the rhythm tool places".
    EXPECT_EQ(engine().showRhythm_, 1);
    // The rhythm tool is still the chosen one, but in mode 0 it places nothing, so its update
    // turns the display off.
    engine().SetEditMode(0);
    // Called for its effect: the display changes in the update of the command, not when the
    // command runs.
    app->UpdateCommand(25211);
    EXPECT_EQ(engine().showRhythm_, 0);
    run(25211);
    app->UpdateCommand(25211);
    EXPECT_EQ(engine().showRhythm_, 1);
    // Now the mode stays at 2 and another tool is chosen, which is also enough to turn the display
    // off.
    run(25212);
    app->UpdateCommand(25211);
    EXPECT_EQ(engine().showRhythm_, 0);
}

TEST_F(MainFrameTest, TheIdlePassRefreshesThePaletteAndTakesTheEnginesModifiedFlag) {
    // The palette is made when the frame is created, so the program is started again with the
    // factories in place.
    stop();
    std::vector<QWidget*> refreshed;
    services.frame.makePalette = [](QWidget& parent) { return new QWidget(&parent); };
    services.frame.refreshPaletteTools = [&refreshed](QWidget& palette) { refreshed.push_back(&palette); };
    ASSERT_TRUE(start({kSample.string()}));
    settle();
    ASSERT_NE(frame().palette(), nullptr);
    // Hidden at start; 60004 floats it in a window of its own.
    EXPECT_TRUE(frame().palette()->isHidden());
    run(ID_VIEW_PALETTE);
    EXPECT_FALSE(frame().palette()->isHidden());
    // A docked palette would have the frame as its window; a different one shows that it floats.
    EXPECT_NE(frame().palette()->window(), static_cast<QWidget*>(&frame()));
    run(ID_VIEW_PALETTE);
    // The second run hides the floating window, not just the palette inside it.
    EXPECT_FALSE(frame().palette()->window()->isVisible());
    // Drops the refreshes made while settling and showing, so exactly one has to come from the
    // idle pass.
    refreshed.clear();
    frame().OnIdleUpdateCmdUI();
    EXPECT_EQ(refreshed, std::vector<QWidget*>{frame().palette()});

    // The engine's flag is taken both ways, so a document that was modified becomes unmodified
    // when the engine says so.
    for (int changed : {1, 0, 1}) {
        engine().m_bChanged = changed;
        frame().OnIdleUpdateCmdUI();
        EXPECT_EQ(doc().IsModified(), changed != 0);
    }
    // Left unmodified for the end of the test, because closing a modified document asks a
    // question.
    engine().m_bChanged = 0;
    frame().OnIdleUpdateCmdUI();
}

// The shown frame with its maximised score names the document once, through title changes; the floating
// palette's window carries the palette's own title (not the program's name).
TEST_F(MainFrameTest, TitlesOfTheFrameAndThePaletteWindow) {
    stop();
    services.frame.makePalette = [](QWidget& parent) {
        auto* palette = new QWidget(&parent);
        palette->setWindowTitle("Symbol Palette");
        return palette;
    };
    ASSERT_TRUE(start({kSample.string()}));
    frame().show();
    settle();
    // Qt adds the title of a maximised sub-window to the main window's title by itself, so this is
    // the state in which the document could be named twice.
    ASSERT_TRUE(frame().MDIGetActive()->parentWidget()->isMaximized());
    EXPECT_EQ(frame().windowTitle().toStdString(), "Partivona 2.1 - Minuet.zmf");
    doc().SetTitle("Other.zmf");
    // SetTitle is followed by this call by hand, which is what brings the frame's title up to
    // date.
    frame().OnDocumentTitleChanged(&doc());
    settle();
    EXPECT_EQ(frame().windowTitle().toStdString(), "Partivona 2.1 - Other.zmf");

    run(ID_VIEW_PALETTE);
    ASSERT_NE(frame().palette(), nullptr);
    EXPECT_EQ(frame().palette()->window()->windowTitle().toStdString(), "Symbol Palette");
}

TEST_F(MainFrameTest, UpdatesOfTheRichTextToolAndTheSoundOption) {
    EXPECT_TRUE(app->UpdateCommand(26286).enabled());
    // Command 26286 is enabled at level 2 and not at 1. TearDown puts the level back to 2.
    appContext().richEditLevel = 1;
    EXPECT_FALSE(app->UpdateCommand(26286).enabled());
    // The option is a static field, so the test notes its value, and the second run at the end
    // puts it back.
    const int sound = T::m_fIsEditSound;
    run(ID_EDIT_SOUND);
    EXPECT_NE(T::m_fIsEditSound, sound);
    EXPECT_EQ(app->UpdateCommand(ID_EDIT_SOUND).checked(), T::m_fIsEditSound ? 1 : 0);
    run(ID_EDIT_SOUND);
}

TEST_F(MainFrameTest, NumberedNoteToolDotsAndRepairs) {
    T::m_nNumberNumber = 0;  // stored out of range
    run(62306);              // duration 0
    EXPECT_EQ(T::m_wEditCtrlGroupID, 60);
    // Choosing a duration also repairs the number, as 0 is outside its range and becomes 8.
    EXPECT_EQ(T::m_nNumberNumber, 8);
    EXPECT_EQ(T::m_nNumberDuration, 0);
    EXPECT_EQ(T::m_nNumber8VAB, 2);
    EXPECT_EQ(templates.primed.back().prime, (TemplatePrime{128, 200, {}, {}}));
    run(62314);
    EXPECT_EQ(T::m_nNumberPoints, 1);
    EXPECT_EQ(app->UpdateCommand(62314).checked(), 1);
    // The same dot command again takes the dot away, and -1 stands for none.
    run(62314);
    EXPECT_EQ(T::m_nNumberPoints, -1);
    run(62300);
    EXPECT_EQ(T::m_nNumberNumber, 3);
}

TEST_F(MainFrameTest, NoteToolDotsAndATypedLength) {
    run(25222);
    run(25245);  // dot
    // The dot is bit 1 and the double dot bit 2. They exclude each other, so the second command
    // leaves 2 and not 1 + 2 = 3.
    EXPECT_EQ(T::m_dwEditStatus, 1u);
    EXPECT_EQ(templates.dots, 1);
    run(25246);  // double dot clears the dot
    EXPECT_EQ(T::m_dwEditStatus, 2u);
    EXPECT_EQ(templates.dots, 2);
    EXPECT_EQ(app->UpdateCommand(25246).checked(), 1);
    EXPECT_EQ(app->UpdateCommand(25245).checked(), 0);
    run(25224);  // a length clears the bits
    EXPECT_EQ(T::m_dwEditStatus, 0u);

    // A rest length typed with notes selected changes their length; the tool stays.
    engine().SelectCurrentPage();
    // Without a selection the typed length would not have any notes to change, and the checks
    // below would prove nothing.
    ASSERT_TRUE(engine().IsSelected());
    typedCommand(25233);
    // 25233 - 25230 = 3 is the length, given for voice 0.
    EXPECT_EQ(ops.lengths, (std::vector<std::pair<int, int>>{{0, 3}}));
    // The button is still that of 25224, which is 25224 - 25221 = 3. Had the rest been chosen as a
    // tool, it would be 25233 - 25221 = 12.
    EXPECT_EQ(T::m_wEditPushButtonID, 3);
}

TEST_F(MainFrameTest, NoteActionTwiceInSelectionModeSwitchesOff) {
    run(ID_EDIT_MODE_SELECT);
    frame().SelectNoteActionTool(2);
    // The direction passed on is one less than the action: action 2 gives 1, and action 3 below
    // gives 2.
    EXPECT_EQ(ops.directions, (std::vector<int>{1}));
    EXPECT_EQ(T::m_wEditCtrlGroupID, 200);
    EXPECT_EQ(T::m_wEditPushButtonID, 2);
    frame().SelectNoteActionTool(2);
    // The repeated action only switches the tool off and does not reach the notes again.
    EXPECT_EQ(ops.directions.size(), 1u);
    EXPECT_EQ(T::m_wEditPushButtonID, 0);
    frame().SelectNoteActionTool(3);
    EXPECT_EQ(ops.directions, (std::vector<int>{1, 2}));
}

TEST_F(MainFrameTest, EditModesAndRefusalWhilePlaying) {
    // Mode 0 comes last on purpose: the refusals below have to leave the mode at 0, and a tool
    // that was accepted would change it to 2.
    const struct {
        CommandId id;
        int mode;
    } modes[] = {{ID_EDIT_MODE_1, 1}, {ID_EDIT_MODE_PLACE, 2}, {ID_EDIT_MODE_SELECT, 0}};
    for (const auto& m : modes) {
        run(m.id);
        EXPECT_EQ(engine().m_nEditMode, m.mode);
        EXPECT_EQ(app->UpdateCommand(m.id).checked(), 1);
    }
    T::m_wEditCtrlGroupID = 0;
    // Each flag is tried alone, so either one has to be enough for the refusal.
    for (int* flag : {&T::m_fPlaying, &T::m_fRecording}) {
        *flag = 1;
        for (CommandId id : {CommandId{25125}, CommandId{25221}, CommandId{62300}, CommandId{30812}, CommandId{26050}})
            run(id);
        // The tools can also be chosen without a command, so these calls have to refuse by
        // themselves.
        frame().SelectNoteActionTool(2);
        frame().SelectTimeSigTool(3, 1);
        frame().SelectListSymbolTool(3);
        EXPECT_EQ(T::m_wEditCtrlGroupID, 0);
        EXPECT_EQ(engine().m_nEditMode, 0);
        EXPECT_TRUE(templates.primed.empty());
        *flag = 0;
    }
}

// Swallows the frame's own timer ticks, so that a test alone drives OnTimer.
class TimerTicksDropped : public QObject {
protected:
    // Returning true stops the event before the frame sees it; other events pass through.
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Timer; }
};

TEST_F(MainFrameTest, TimerSendsDueNoteOffsAndHidesGhostsOffTheView) {
    TimerTicksDropped dropTicks;
    frame().installEventFilter(&dropTicks);
    templates.moved.clear();  // ticks the frame had before the filter
    QWidget elsewhere;
    // The function below holds this variable by reference, so assigning to it later moves the
    // pointer without a real mouse.
    QWidget* under = &view();
    frame().widgetUnderPointer = [&under] { return under; };
    // One below the limit, so that the first tick reaches 100 and the second shows that the count
    // stops there.
    appContext().nCursorInViewTicks = 99;
    // Length index 4 lasts 37 ms, so the 38 ms below make the note due at the first tick.
    frame().AddNoteEvent(0x3C80, 4);
    clock.advanceMs(38);
    EXPECT_TRUE(frame().OnTimer(kFrameTimerId));
    EXPECT_EQ(output.sent, (std::vector<std::uint32_t>{0x3C80}));
    EXPECT_EQ(appContext().pCurScoreView, &view());
    EXPECT_EQ(appContext().nCursorInViewTicks, 100);
    frame().OnTimer(kFrameTimerId);
    EXPECT_EQ(appContext().nCursorInViewTicks, 100);  // capped
    EXPECT_TRUE(templates.moved.empty());

    // The pointer left the view: every ghost goes off the page at the next tick.
    under = &elsewhere;
    frame().OnTimer(kFrameTimerId);
    // One move for each of the eight templates, from the note to the rhythm pattern.
    ASSERT_EQ(templates.moved.size(), 8u);
    EXPECT_EQ(templates.moved.front(), (std::pair{DragTemplate::Note, CPoint(-100, -500)}));
    EXPECT_EQ(templates.moved.back().first, DragTemplate::RhythmPattern);
    EXPECT_EQ(controllers.back() != nullptr, true);

    // While pages change, ghosts are left for later instead of waiting.
    templates.moved.clear();
    // A reset event means that pages are changing. The timer runs in this thread, so waiting for
    // the event here would stop the program; the tick skips the ghosts instead.
    appContext().changingPage->reset();
    frame().OnTimer(kFrameTimerId);
    EXPECT_TRUE(templates.moved.empty());
    // Set again before going on, because while it is reset the ghosts are left out for that reason
    // alone.
    appContext().changingPage->set();

    // Busy: nothing happens and the default handling does not run.
    busy = true;
    // Due after 2 ms and thus long overdue at the busy tick, so only the busy state can hold it
    // back.
    frame().AddNoteEvent(0x3D80, 8);
    clock.advanceMs(1000);
    const int defaults = frame().defaultTimerHandlings();
    EXPECT_FALSE(frame().OnTimer(kFrameTimerId));
    EXPECT_EQ(frame().defaultTimerHandlings(), defaults);
    // Still the one message from the first tick: the second note stays in the queue.
    EXPECT_EQ(output.sent.size(), 1u);
    EXPECT_TRUE(templates.moved.empty());
    busy = false;

    // Closing frees the entries unsent.
    frame().close();
    settle();
    EXPECT_TRUE(frame().noteEvents().empty());
    // The note held back while busy was still queued, and closing dropped it without sending.
    EXPECT_EQ(output.sent.size(), 1u);
}

// The program's recognition service hands the frame timer the recognition workers' busy flag: while a
// recognition runs, due note-offs wait and the default handling does not run.
TEST_F(MainFrameTest, TimerWaitsWhileTheRecognitionWorkersAreBusy) {
    TimerTicksDropped dropTicks;
    frame().installEventFilter(&dropTicks);
    // Replaces the fixture's busy function with the program's own, which looks at the flag of the
    // recognition workers.
    registerReRecognition(services);
    // The program has already started and reads the services in its context, so the new function
    // has to be put there as well.
    appContext().services.view.recognitionBusy = services.view.recognitionBusy;
    FrontendState& state = frontendState();
    state.RecognitionBusyFlag = 1;
    frame().AddNoteEvent(0x3C80, 4);
    clock.advanceMs(1000);
    const int defaults = frame().defaultTimerHandlings();
    const bool handled = frame().OnTimer(kFrameTimerId);
    // The results are copied while the flag is set and checked only after it is back at 0, as the
    // flag belongs to shared state.
    const std::vector<std::uint32_t> sentWhileBusy = output.sent;
    state.RecognitionBusyFlag = 0;
    EXPECT_FALSE(handled);
    EXPECT_EQ(frame().defaultTimerHandlings(), defaults);
    EXPECT_TRUE(sentWhileBusy.empty());
    EXPECT_TRUE(frame().OnTimer(kFrameTimerId));
    // The waiting note was kept and not lost: the first free tick sends it.
    EXPECT_EQ(output.sent, (std::vector<std::uint32_t>{0x3C80}));
}

TEST_F(MainFrameTest, ClosingSavesPlacementUnlessCancelled) {
    doc().SetModifiedFlag(true);
    // Answers the question about the modified document, which makes close() return false and keeps
    // the frame open.
    presenter.answers.push_back(platform::ui::IDCANCEL);
    EXPECT_FALSE(frame().close());
    settle();
    {
        // Read from the file again, to see that a cancelled close has written neither the
        // placement nor the bars.
        const platform::IniProfile profile(app->profilePath());
        EXPECT_FALSE(profile.hasKey("Settings", "WindowPos"));
        EXPECT_FALSE(profile.hasKey("ControlBars\\State", "State"));
    }
    // Without changes no question is asked, so the second close goes through.
    doc().SetModifiedFlag(false);
    frame().showMaximized();
    settle();
    ASSERT_TRUE(frame().isMaximized());
    EXPECT_TRUE(frame().close());
    const platform::IniProfile profile(app->profilePath());
    WINDOWPLACEMENT placement;
    ASSERT_TRUE(ReadWindowPlacement(profile, placement));
    // Both signs of a maximised frame are checked: the flag for returning from the minimised state
    // and the show command.
    EXPECT_EQ(placement.flags & WPF_RESTORETOMAXIMIZED, WPF_RESTORETOMAXIMIZED);
    EXPECT_TRUE(ShowsMaximized(placement));
    EXPECT_FALSE(profile.getString("ControlBars\\State", "State").empty());
}

TEST_F(MainFrameTest, ARestoredPlacementOfTenIntegersIsShownAsStoredAndOfNineMaximised) {
    const struct {
        const char* text;
        bool maximised;
    } cases[] = {{"0:1:-1:-1:-1:-1:10:20:710:520", false}, {"0:1:-1:-1:-1:-1:10:20:710", true}};
    for (const auto& c : cases) {
        platform::IniProfile(app->profilePath()).writeString("Settings", "WindowPos", c.text);
        // Brought back to normal before each case, so that a maximised frame can only be the
        // result of the restore.
        frame().showNormal();
        settle();
        frame().RestorePlacementAndShow();
        settle();
        EXPECT_EQ(frame().isMaximized(), c.maximised) << c.text;
        if (!c.maximised) {
            // 700 by 500 is above the frame's minimum of 580 by 400, so the stored rectangle can
            // come back unchanged.
            EXPECT_EQ(GetWindowPlacement(frame()).rcNormalPosition, CRect(10, 20, 710, 520));
        }
    }
}

TEST_F(MainFrameTest, ScannedPageOpensAScoreFirstAndAcceleratorsWaitForTheScanner) {
    std::vector<std::pair<CDravelDoc*, QSize>> pages;
    // Set in the running program's context, as the start is already over. The image itself is not
    // kept, only its document and size.
    appContext().services.frame.addScannedPageImage = [&pages](CDravelDoc& d, const QImage& image) {
        pages.emplace_back(&d, image.size());
    };
    frame().mdiArea()->closeAllSubWindows();
    settle();
    ASSERT_EQ(frame().MDIGetActive(), nullptr);
    // With no score open the frame first makes one and then hands the page to that document.
    frame().OnImageReceived(QImage(20, 10, QImage::Format_RGB32));
    ASSERT_NE(frame().MDIGetActive(), nullptr);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].first, &doc());
    EXPECT_EQ(pages[0].second, QSize(20, 10));
    // An empty image is dropped without adding a page.
    frame().OnImageReceived(QImage());
    EXPECT_EQ(pages.size(), 1u);

    struct Scanner : ScannerSource {
        bool IsEnabled() const override { return enabled; }
        bool enabled = true;
    } scanner;
    appContext().services.frame.scanner = &scanner;
    // Ctrl+Alt+A belongs to the frame: taken unless the scanner has the keys.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier | Qt::AltModifier);
    // Keys go to the widget with the focus. Without one, as can happen off screen, the frame takes
    // its place.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &frame();
    // False leaves the key to others, which the enabled scanner needs; once it is disabled, the
    // frame's accelerator takes the same key.
    EXPECT_FALSE(app->PreTranslateMessage(target, &key));
    scanner.enabled = false;
    EXPECT_TRUE(app->PreTranslateMessage(target, &key));
    // The frame's tool tips likewise; a window of its own keeps them.
    QHelpEvent tip(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
    QWidget other;
    for (bool enabled : {true, false}) {
        scanner.enabled = enabled;
        // True swallows the tip, so the tips of the frame's bars are held back while the scanner
        // is enabled.
        EXPECT_EQ(frame().eventFilter(frame().dialogToolBar(), &tip), enabled);
        EXPECT_FALSE(frame().eventFilter(&other, &tip));
    }
    // The scanner and the page list are local to this test, so the context lets go of both before
    // they end.
    appContext().services.frame.scanner = nullptr;
    appContext().services.frame.addScannedPageImage = nullptr;
}

}  // namespace
}  // namespace partivona::testing
