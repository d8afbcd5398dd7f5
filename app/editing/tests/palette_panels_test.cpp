// The symbol palette against a recording frame: every button's click and state rule, the direct tools'
// effects, the time-signature values, the key list's picture and scrolling, and the keys a panel keeps.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>

#include "app/editing/palette_panels.h"
#include "app/editing/tests/dialog_look.h"
#include "app/shell/app_context.h"
#include "app/shell/controls/my_button.h"
#include "app/shell/controls/tab_ctrl.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/render/score_view.h"
#include "platform/gdi/recording_device.h"
#include "platform/ui/resource_bundle.h"

namespace partivona {
namespace {

using T = CKvCtrlTool;

// Stands in for the frame that the panels command and question. Commands append a short text to
// calls, so a test can compare the whole sequence at once; queries answer from the settable fields
// or the states map and leave no trace. A query that logged would break the tests that expect an
// empty or exact sequence.
class RecordingFrame : public PaletteFrame {
public:
    // Grows in call order until a test clears it, so clear it right before the action under test.
    std::vector<std::string> calls;
    bool playing = false;
    bool child = true;
    int pages = 1;
    bool view = true;
    // Starting value of the edit mode; SetEditMode overwrites it, so a click leaves its mode
    // behind for the next one.
    int mode = 0;
    bool picker = false;
    // What the frame's own rules answer, by the query's text.
    std::map<std::string, ToolState> states;
    // Answers a state query that has no entry in states: enabled and not checked.
    ToolState fallback{true, false};

    void OnNoteTool(std::uint32_t id) override { log("note " + std::to_string(id)); }
    void SelectNoteActionTool(int n) override { log("action " + std::to_string(n)); }
    void OnNoteMarkTool(std::uint32_t id) override { log("mark " + std::to_string(id)); }
    void OnClefTool(std::uint32_t id) override { log("clef " + std::to_string(id)); }
    void OnDynamicsTool(std::uint32_t id) override { log("dynamic " + std::to_string(id)); }
    void PostCommandIfScore(std::uint32_t id) override { log("post " + std::to_string(id)); }
    void OnEditLyrics() override { log("lyrics"); }
    // The value is logged in decimal although its two bytes have separate meanings: 516 is 0x0204,
    // numerator 2 over denominator 4.
    void SelectTimeSigTool(std::int16_t value, std::uint16_t button) override {
        log("time " + std::to_string(value) + " " + std::to_string(button));
    }
    void SelectListSymbolTool(std::int16_t top) override { log("key " + std::to_string(top)); }

    ToolState GetNoteToolState(std::uint32_t id) override { return state("note " + std::to_string(id)); }
    ToolState GetNoteActionToolState(int n) override { return state("action " + std::to_string(n)); }
    // The group is part of the key, so one id can be given different answers in different groups.
    ToolState GetPaletteToolState(std::uint32_t id, std::uint16_t group) override {
        return state("palette " + std::to_string(id) + " " + std::to_string(group));
    }
    ToolState GetTool6Button12State() override { return state("6/12"); }
    ToolState GetTool6Button23State() override { return state("6/23"); }
    ToolState GetTool6Button30State() override { return state("6/30"); }
    ToolState GetTool7Button8State() override { return state("7/8"); }
    ToolState GetTimeSigToolState(std::uint16_t n) override { return state("time " + std::to_string(n)); }
    ToolState GetListSymbolToolState() override { return state("key"); }
    // Derived from the same fields the tests set, so it cannot contradict HasActiveChild or
    // PlayingOrRecording; with child set, one page and playing on, it answers false.
    bool CanEditScore() override { return child && pages > 0 && !playing; }

    bool PlayingOrRecording() override { return playing; }
    bool HasActiveChild() override { return child; }
    // Without a child the page count is 0 whatever pages holds, so clearing child is enough to
    // describe an empty frame.
    int ActivePageCount() override { return child ? pages : 0; }
    bool HasScoreView() override { return child && view; }
    int EditMode() override { return mode; }
    // Stores the mode before logging, so a panel that asks EditMode after this call already sees
    // the new one.
    void SetEditMode(int m) override {
        mode = m;
        log("mode " + std::to_string(m));
    }
    void SetLastUsedButton(std::uint16_t group, std::uint16_t button) override {
        log("last " + std::to_string(group) + "/" + std::to_string(button));
    }
    void RefreshControlPoints() override { log("caret"); }
    void EditModeChanged() override { log("changed"); }
    void LoadToolPrompt(std::uint32_t id) override { log("prompt " + std::to_string(id)); }
    void ClearTemplateField(DragTemplate which) override { log("clear " + std::to_string(static_cast<int>(which))); }
    // A missing kind is written as 0 and a missing value as -1; "prime 2 132 0" therefore means
    // that a value was given and that it was 0.
    void PrimeTemplate(DragTemplate which, const TemplatePrime& prime) override {
        log("prime " + std::to_string(static_cast<int>(which)) + " " + std::to_string(prime.kind.value_or(0)) + " " +
            std::to_string(prime.value.value_or(-1)));
    }
    void HideSymbolGhosts() override { log("ghosts"); }
    bool ChordPickerVisible() override { return picker; }
    // Keeps what it was told, which lets a second click on the chord tool find the picker open and
    // ask for it to be closed.
    void ShowChordPicker(bool show) override {
        picker = show;
        log(show ? "picker on" : "picker off");
    }
    void FocusFrame() override { log("focus"); }

    // Joins the calls with "; " and gives an empty string when there were none, so one comparison
    // checks content, order and number together.
    std::string joined() const {
        std::string all;
        for (const auto& c : calls) all += (all.empty() ? "" : "; ") + c;
        return all;
    }

private:
    void log(std::string s) { calls.push_back(std::move(s)); }
    // The lookup needs the exact text the query builds. A key with a typing error is not reported;
    // it quietly yields the fallback.
    ToolState state(const std::string& key) {
        const auto it = states.find(key);
        return it == states.end() ? fallback : it->second;
    }
};

// Gives each test a fresh frame and bar and puts the tool's static members to known values. Those
// statics belong to CKvCtrlTool and outlive a test, so they are set both before and after.
class PaletteTest : public ::testing::Test {
protected:
    void SetUp() override {
        T::m_wEditCtrlGroupID = 2;
        T::m_wEditPushButtonID = 4;
        T::m_fControlVisible = 0;
        // The bundle stays in the application context after the test, so later tests find it there
        // and skip the load.
        if (!appContext().resources)
            appContext().resources = platform::ui::ResourceBundle::load(PARTIVONA_PROGRAM_DIR "/PartivonaRes.rcc");
        // Looks the bundle up through appContext at each call instead of capturing it, so a bundle
        // replaced later is used at once.
        if (appContext().resources)
            platform::ui::uiContext().strings = [](std::uint32_t id) { return appContext().resources->strings().find(id); };
        quorbel::renderServices().fontFolder = PARTIVONA_PROGRAM_DIR "/fonts";
        bar = std::make_unique<CDlgPanelNew>(frame, nullptr);
        bar->InitPanels();
        // Building the bar and its panels may reach the frame; dropping those calls lets a test
        // compare its own from an empty list.
        frame.calls.clear();
    }
    // The bar goes first, while the statics and the string lookup it was built with are still in
    // place.
    void TearDown() override {
        bar.reset();
        T::m_wEditCtrlGroupID = 2;
        T::m_wEditPushButtonID = 4;
        T::m_fControlVisible = 0;
        platform::ui::uiContext().strings = nullptr;
    }
    // Enables the button first because Qt's click() does nothing on a disabled one; these clicks
    // therefore test the action and not the enabling rule. A missing button fails the assertion,
    // which leaves this helper but not the test that called it.
    void clickOn(PalettePanel& panel, int control) {
        CMyButton* b = panel.button(control);
        ASSERT_NE(b, nullptr) << control;
        b->setEnabled(true);
        b->click();
    }

    // Declared before the bar, which is given a reference to it: members are destroyed in reverse
    // order, so the frame outlives the bar.
    RecordingFrame frame;
    std::unique_ptr<CDlgPanelNew> bar;
};

// Frame calls of the two button panels: each control's click and the call the frame receives.
TEST_F(PaletteTest, FrameCallsOfEveryRow) {
    // Controls 1332, 1333 and 1335 are absent because they set the tool themselves instead of
    // handing an id to the frame; DirectToolsSetTheToolThemselves covers them.
    const std::map<int, std::string> note = {
        {1450, "note 25222"}, {1408, "note 25223"}, {1404, "note 25224"}, {1406, "note 25225"}, {1410, "note 25226"},
        {1414, "note 25227"}, {1411, "note 25231"}, {1413, "note 25232"}, {1416, "note 25233"}, {1425, "note 25234"},
        {1421, "note 25235"}, {1423, "note 25236"}, {1427, "note 25245"}, {1433, "note 25239"}, {1429, "note 25240"},
        {1431, "note 25241"}, {1435, "note 25247"}, {1441, "action 1"},   {1437, "note 26327"}, {1439, "note 26328"},
        {1443, "action 2"},   {1449, "action 3"},   {1447, "action 5"},   {1328, "mark 25162"}, {1329, "mark 25163"},
        {1330, "mark 25165"}, {1331, "mark 25178"}, {1334, "mark 25174"}, {1336, "action 9"},   {1337, "action 10"},
    };
    // The last four rows expect "focus" as a second call: these buttons hand the focus back after
    // their command, the tool rows above do not.
    const std::map<int, std::string> clef = {
        {3232, "clef 25125"},    {1451, "clef 25126"},    {1453, "dynamic 25300"}, {1454, "dynamic 25301"},
        {3216, "dynamic 25302"}, {3217, "dynamic 25303"}, {3218, "dynamic 25304"}, {3219, "dynamic 25305"},
        {1455, "dynamic 25306"}, {3221, "dynamic 25307"}, {3237, "post 26263; focus"}, {3239, "post 25085; focus"},
        {3240, "post 25070; focus"}, {3241, "lyrics; focus"},
    };
    for (const auto& [panel, table] : {std::pair<PalettePanel*, const std::map<int, std::string>*>{bar->notePanel(), &note},
                                       {bar->clefPanel(), &clef}}) {
        for (const auto& [control, expected] : *table) {
            frame.calls.clear();
            clickOn(*panel, control);
            EXPECT_EQ(frame.joined(), expected) << control;
        }
    }
}

// Direct tools: edit mode 2, group and button, last-used, caret, controller told once, prompt, template.
TEST_F(PaletteTest, DirectToolsSetTheToolThemselves) {
    // In group 6 the primed value equals the button number, but in group 8 it does not: button 1
    // primes 0, 3 primes 2, 6 primes 7 and 7 primes 8. The group 8 rows and 6/30 also expect no
    // last-used record and no caret step.
    const struct {
        bool note;
        int control;
        std::uint16_t group, button;
        std::string steps;  // after "mode 2"
    } cases[] = {
        {true, 1332, 6, 2, "last 6/2; caret; changed; prompt 62007; clear 3; prime 3 134 2"},
        {true, 1333, 6, 3, "last 6/3; caret; changed; prompt 62007; clear 3; prime 3 134 3"},
        {true, 1335, 7, 8, "last 7/8; caret; changed; prompt 62010"},
        {false, 3222, 7, 4, "last 7/4; caret; changed; prompt 62010"},
        {false, 3223, 8, 1, "changed; prompt 62012; clear 2; prime 2 132 0"},
        {false, 3224, 8, 3, "changed; prompt 62012; clear 2; prime 2 132 2"},
        {false, 3226, 8, 6, "changed; prompt 62012; clear 2; prime 2 132 7"},
        {false, 3225, 8, 7, "changed; prompt 62012; clear 2; prime 2 132 8"},
        {false, 3234, 6, 30, "changed; prompt 62023"},
        {false, 3235, 6, 12, "last 6/12; caret; changed; prompt 62002; clear 3; prime 3 134 12; focus"},
    };
    T::m_fControlVisible = 1;
    for (const auto& c : cases) {
        frame.calls.clear();
        // The previous click left mode 2 behind, and starting from mode 2 drops the caret step, so
        // each case has to start again from 0.
        frame.mode = 0;
        T::m_wEditCtrlGroupID = 2;
        T::m_wEditPushButtonID = 4;
        // The cast gives both branches of the conditional the common base type; the two panels are
        // different classes.
        PalettePanel& panel = c.note ? static_cast<PalettePanel&>(*bar->notePanel()) : *bar->clefPanel();
        clickOn(panel, c.control);
        EXPECT_EQ(frame.joined(), "mode 2; " + c.steps) << c.control;
        EXPECT_EQ(T::m_wEditCtrlGroupID, c.group) << c.control;
        EXPECT_EQ(T::m_wEditPushButtonID, c.button) << c.control;
        EXPECT_TRUE(panel.button(c.control)->checkState()) << c.control;
    }
    // Already placing: no caret step.
    frame.calls.clear();
    // The sequence still opens with "mode 2", so the mode is set again even when it already holds;
    // just the caret step disappears compared with the first case.
    frame.mode = 2;
    clickOn(*bar->notePanel(), 1332);
    EXPECT_EQ(frame.joined(), "mode 2; last 6/2; changed; prompt 62007; clear 3; prime 3 134 2");
}

// While playing a click shows the button pressed and changes nothing; the next update restores it. 3235
// gives the focus back also then.
TEST_F(PaletteTest, PlayingChangesNoTool) {
    // CanEditScore turns false with this, while the state queries keep answering enabled and not
    // checked.
    frame.playing = true;
    frame.fallback = {true, false};
    for (int control : {1332, 1335}) {
        frame.calls.clear();
        clickOn(*bar->notePanel(), control);
        // Not even the mode or the focus is touched. The pressed look on the next line comes from
        // the button itself, not from a change of tool.
        EXPECT_TRUE(frame.calls.empty()) << control << frame.joined();
        EXPECT_TRUE(bar->notePanel()->button(control)->checkState());
    }
    frame.calls.clear();
    clickOn(*bar->clefPanel(), 3235);
    EXPECT_EQ(frame.joined(), "focus");
    // Both tools end the running placement and hide the ghosts before they look at playback, then
    // stop: no mode, prompt or picker call follows.
    for (int control : {3236, 3242}) {
        frame.calls.clear();
        clickOn(*bar->clefPanel(), control);
        EXPECT_EQ(frame.joined(), "changed; ghosts") << control;  // the placement of group 2 ends
    }
    EXPECT_EQ(T::m_wEditCtrlGroupID, 2);
    EXPECT_EQ(T::m_wEditPushButtonID, 4);
    // The update takes the states from the rules again, which report not checked, and so removes
    // the pressed look left by the clicks.
    bar->UpdateToolStates();
    for (int control : {1332, 1335}) EXPECT_FALSE(bar->notePanel()->button(control)->checkState()) << control;
    EXPECT_FALSE(bar->clefPanel()->button(3235)->checkState());
}

// The three post buttons and the lyrics button do not stay pressed.
TEST_F(PaletteTest, DialogButtonsDoNotStayPressed) {
    // These controls run a command and choose no tool, so a button left down would show a tool
    // that is not active.
    for (int control : {3237, 3239, 3240, 3241}) {
        clickOn(*bar->clefPanel(), control);
        EXPECT_FALSE(bar->clefPanel()->button(control)->checkState()) << control;
    }
}

// The chord-symbol tool ends the placement, hides the ghosts, chooses group 6 button 20 and toggles the
// picker; the lyric tool chooses button 23 with prompt 62007.
TEST_F(PaletteTest, ChordAndLyricTools) {
    // Group 3 counts as a running placement, which is why "changed" comes first in the sequence
    // below.
    T::m_wEditCtrlGroupID = 3;
    clickOn(*bar->clefPanel(), 3236);
    EXPECT_EQ(frame.joined(), "changed; ghosts; mode 2; picker on");
    EXPECT_EQ(T::m_wEditCtrlGroupID, 6);
    EXPECT_EQ(T::m_wEditPushButtonID, 20);
    frame.calls.clear();
    clickOn(*bar->clefPanel(), 3236);  // group 6: the placement ends too
    EXPECT_EQ(frame.joined(), "changed; ghosts; mode 2; picker off");
    frame.calls.clear();
    // With group 400 there is no placement to end: the leading "changed" is missing, and the one
    // that appears comes at the end, after the new tool is chosen and its prompt loaded.
    T::m_wEditCtrlGroupID = 400;
    clickOn(*bar->clefPanel(), 3242);
    EXPECT_EQ(frame.joined(), "ghosts; mode 2; prompt 62007; changed");
    EXPECT_EQ(T::m_wEditPushButtonID, 23);
}

// States: the frame's rules are asked per row; inline rows and the child-frame rules are the panel's own.
TEST_F(PaletteTest, StatesFollowTheRules) {
    // Each case lists the controls expected to be enabled, in the order of the row tables. An open
    // child without pages already enables 3236, 3237, 3239 and 3240; 3241 needs a page and no
    // playback as well.
    const struct {
        const char* name;
        bool child;
        int pages;
        bool playing;
        std::vector<int> enabled;  // of the rows not asking the frame
    } cases[] = {
        {"no score", false, 0, false, {}},
        {"no pages", true, 0, false, {3236, 3237, 3239, 3240}},
        {"playing", true, 1, true, {1328, 1329, 1330, 1331, 1332, 1333, 1334, 3223, 3224, 3226, 3225, 3236}},
        {"editing", true, 1, false,
         {1328, 1329, 1330, 1331, 1332, 1333, 1334, 3223, 3224, 3226, 3225, 3236, 3237, 3239, 3240, 3241}},
    };
    // Rows that ask the frame now come out disabled, so whatever stays enabled was decided by the
    // panel's own rules.
    frame.fallback = {false, false};
    for (const auto& c : cases) {
        frame.child = c.child;
        frame.pages = c.pages;
        frame.playing = c.playing;
        bar->UpdateToolStates();
        std::vector<int> enabled;
        // Runs both row tables against both panels; a control that is not on the panel has no
        // button and is skipped. The result lists the note panel's controls first, then the clef
        // panel's.
        for (PalettePanel* panel : {static_cast<PalettePanel*>(bar->notePanel()), static_cast<PalettePanel*>(bar->clefPanel())})
            for (const auto& rows : {NotePanelRows(), ClefPanelRows()})
                for (const PaletteRow& row : rows)
                    if (CMyButton* b = panel->button(row.control); b && b->isEnabled()) enabled.push_back(row.control);
        // Compares order as well as content, so moving a row in a table means moving its number in
        // the cases too.
        EXPECT_EQ(enabled, c.enabled) << c.name;
    }
    // Inline check: mode 2 with the row's group and button.
    frame.child = true;
    frame.pages = 1;
    frame.playing = false;
    frame.mode = 2;
    // 8/6 is the tool of control 3226. Control 3223 shares the group but has button 1, so it shows
    // that the group alone does not check a button.
    T::m_wEditCtrlGroupID = 8;
    T::m_wEditPushButtonID = 6;
    bar->UpdateToolStates();
    EXPECT_TRUE(bar->clefPanel()->button(3226)->checkState());
    EXPECT_FALSE(bar->clefPanel()->button(3223)->checkState());
    // A frame rule's answer reaches its button: the chord picker's visibility, a note tool's check.
    frame.picker = true;
    // 25224 is the id behind control 1404. The fallback still answers disabled, so the enabled
    // state checked below can come from this entry alone.
    frame.states["note 25224"] = {true, true};
    bar->UpdateToolStates();
    EXPECT_TRUE(bar->clefPanel()->button(3236)->checkState());
    EXPECT_TRUE(bar->notePanel()->button(1404)->checkState());
    EXPECT_TRUE(bar->notePanel()->button(1404)->isEnabled());
}

// A time signature travels as one number with the numerator in the high byte and the denominator
// in the low byte: 772 is 0x0304, 3 over 4. The first two presets, 0x0282 and 1156 (0x0484), also
// have the bit 0x80 set in the low byte.
TEST_F(PaletteTest, TimeSignatureValues) {
    CDlgPanelTS& ts = *bar->timeSigPanel();
    EXPECT_TRUE(ts.initialised());
    EXPECT_EQ(ts.numerator()->text(), "4");
    // The list position is the exponent of the denominator: position 2 is 4, position 3 is 8 and
    // position 4 is 16.
    EXPECT_EQ(ts.denominator()->count(), 5);
    EXPECT_EQ(ts.denominator()->itemText(4), "    16");
    EXPECT_EQ(ts.denominator()->currentIndex(), 2);
    const struct {
        int control;
        std::string call;
    } presets[] = {{3256, "time " + std::to_string(0x0282) + " 0"}, {3257, "time 1156 1"}, {3258, "time 514 2"}, {3259, "time 516 3"},
                   {3260, "time 772 4"}, {3261, "time 1028 5"}, {3262, "time 1544 6"}, {3263, "time 3080 7"}};
    for (const auto& p : presets) {
        frame.calls.clear();
        clickOn(ts, p.control);
        EXPECT_EQ(frame.joined(), p.call) << p.control;
        EXPECT_TRUE(ts.button(p.control)->checkState());
    }
    // Custom 5 with index 3: 0x0508, button 8; each change of the fields selects again.
    frame.calls.clear();
    // Each of these two changes may select a tool, so the calls are cleared again before the
    // button is clicked.
    ts.numerator()->setText("5");
    ts.denominator()->setCurrentIndex(3);
    frame.calls.clear();
    ts.customButton()->click();
    EXPECT_EQ(frame.joined(), "time " + std::to_string(0x0508) + " 8");
    frame.calls.clear();
    // Typing alone selects the tool anew: 7 * 256 + 8 = 1800, still with button 8.
    ts.numerator()->setText("7");
    EXPECT_EQ(frame.joined(), "time 1800 8");
}

// Builds the panel alone, without the bar or its InitPanels, to see what the constructor itself
// does while it fills fields whose change signals would otherwise select a tool.
TEST(PaletteTimeSig, ChangesBeforeInitialisationSelectNothing) {
    RecordingFrame frame;
    CDlgPanelTS ts(frame, nullptr);
    // The initialisation filled the fields (the numerator, the denominators, the key list): no tool.
    EXPECT_TRUE(frame.calls.empty()) << frame.joined();
    // Top index 7 is the entry without accidentals, the middle of 0 to 14.
    EXPECT_EQ(ts.rememberedTop(), 7);
}

// The key list's picture for top index t, on a recording device.
TEST(PaletteKeyList, AccidentalPlaces) {
    // The number of glyphs is the distance from 7: top 5 has two and top 14 has seven. Below 7 the
    // glyph is 169 and x grows by 8 from 8; above 7 it is 170 and x grows by 7 from 8.
    const struct {
        int top;
        std::vector<KeyGlyph> glyphs;
    } cases[] = {
        {7, {}},
        {0, {{169, {8, -8}}, {169, {16, 1}}, {169, {24, -11}}, {169, {32, -2}}, {169, {40, 7}}, {169, {48, -5}}, {169, {56, 5}}}},
        {5, {{169, {8, -8}}, {169, {16, 1}}}},
        {8, {{170, {8, 5}}}},
        {14, {{170, {8, 5}}, {170, {15, -4}}, {170, {22, 8}}, {170, {29, -1}}, {170, {36, 11}}, {170, {43, 2}}, {170, {50, 14}}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeyGlyphs(c.top), c.glyphs) << c.top;
    }
    // Drawn in the music font at 26 pixels (19.5 points), transparent, at the item's origin.
    platform::gdi::FixedFontEngine fonts({"TessarinC"});
    RecordingFrame frame;
    CDlgPanelTS ts(frame, nullptr);
    for (const int top : {0, 7, 14}) {
        // A new log for each picture, so the text count below belongs to one top index.
        auto log = std::make_shared<platform::gdi::CallLog>();
        auto dc = platform::gdi::makeRecordingDC(fonts, log);
        ts.DrawKeyItem(*dc, top, CPoint(0, 0));
        int texts = 0;
        std::string all;
        for (const auto& l : platform::gdi::lines(*log)) {
            all += l + "\n";
            // rfind with position 0 looks at the start of the line alone, which makes it a prefix
            // test.
            if (l.rfind("text", 0) == 0) {
                ++texts;
                // In GDI a negative font height gives the character height in pixels; 26 pixels at
                // 96 dots per inch are 26 * 72 / 96 = 19.5 points.
                EXPECT_NE(l.find("font \"TessarinC\" -26 "), std::string::npos) << l;
            }
        }
        EXPECT_EQ(texts, std::abs(top - 7)) << top << all;
        // Also holds for top 7, where no text follows: the background is painted even when there
        // is nothing to draw on it.
        EXPECT_EQ(all.rfind("rect", 0), 0u) << all;  // the white fill first
    }
    EXPECT_TRUE(frame.calls.empty()) << frame.joined();
}

// Scrolling the list selects the key tool with the new top; drawing alone selects nothing.
TEST_F(PaletteTest, KeyListScrollSelectsTheKey) {
    CDlgPanelTS& ts = *bar->timeSigPanel();
    // The list has to be shown and laid out before it is scrolled, because a Qt scroll bar limits
    // setValue to its current range.
    bar->ShowTab(2);
    bar->show();
    QApplication::processEvents();
    ts.keyList()->repaint();
    (void)ts.keyList()->grab();
    EXPECT_TRUE(frame.calls.empty()) << frame.joined();
    // Each value differs from the one before it. A scroll bar reports a change of value and stays
    // silent when the same value is set again, so a repeated top would log nothing.
    for (int top : {0, 14, 7}) {
        frame.calls.clear();
        ts.keyList()->verticalScrollBar()->setValue(top);
        EXPECT_EQ(frame.joined(), "key " + std::to_string(top));
        EXPECT_EQ(ts.rememberedTop(), top);
    }
    frame.calls.clear();
    ts.keyList()->verticalScrollBar()->setValue(3);
    frame.calls.clear();
    // Clicking the button sends the top that the list already has; the scrolling's own call was
    // cleared just before.
    ts.keyButton()->click();
    EXPECT_EQ(frame.joined(), "key 3");
}

TEST_F(PaletteTest, TabsAndKeys) {
    EXPECT_TRUE(bar->initialised());
    EXPECT_EQ(bar->windowTitle(), "Symbol Palette");
    EXPECT_EQ(bar->tabs()->count(), 3);
    EXPECT_EQ(appContext().tabLook, 29u);
    bar->show();
    // Tab 3 lies past the last page: all three panels are hidden, yet shownTab still follows and
    // gives 4, as it counts from one.
    const struct {
        int tab;
        bool note, clef, ts;
    } cases[] = {{0, true, false, false}, {1, false, true, false}, {2, false, false, true}, {3, false, false, false}};
    for (const auto& c : cases) {
        bar->ShowTab(c.tab);
        EXPECT_EQ(bar->notePanel()->isVisible(), c.note) << c.tab;
        EXPECT_EQ(bar->clefPanel()->isVisible(), c.clef) << c.tab;
        EXPECT_EQ(bar->timeSigPanel()->isVisible(), c.ts) << c.tab;
        EXPECT_EQ(bar->shownTab(), c.tab + 1);
    }
    bar->ShowTab(0);
    // A plain Qt dialog closes on Escape and presses its default button on Enter; a panel inside
    // the bar must stay visible through all three keys. The events are processed before the check
    // so that a delayed close would show.
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(bar->notePanel(), &press);
        QApplication::processEvents();
        EXPECT_TRUE(bar->notePanel()->isVisible()) << key;
    }
}

// Sets up one checked button on each button panel: 1404 through the frame's answer, and 3224
// through mode 2 with group 8 and button 3.
TEST_F(PaletteTest, Look) {
    frame.fallback = {true, false};
    frame.mode = 2;
    T::m_wEditCtrlGroupID = 8;
    T::m_wEditPushButtonID = 3;
    frame.states["note 25224"] = {true, true};
    bar->UpdateToolStates();
    for (int tab : {0, 1, 2}) {
        // Switches through the tab control itself, not through ShowTab as the other tests do.
        bar->tabs()->setCurrentIndex(tab);
        if (tab == 2) bar->timeSigPanel()->keyList()->verticalScrollBar()->setValue(3);
        testing_dialogs::look(*bar, ("palette_tab" + std::to_string(tab)).c_str());
    }
}

}  // namespace
}  // namespace partivona
