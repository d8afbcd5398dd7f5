// The rhythm-pattern picker on a fake clock, fake timers and a recording play control, with the shipped
// patterns: when a selection plays, what stops it, the template, and the preview document.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>

#include "app/editing/rtm_sel_dlg.h"
#include "app/editing/tests/dialog_look.h"
#include "app/playback/tests/sequencer/recording_control.h"
#include "engine/harmony/rtm_grp_info.h"
#include "engine/model/engine_context.h"
#include "platform/core/clock.h"

namespace partivona {
namespace {

namespace fs = std::filesystem;

// Time stands still until a test moves it, and waitUntil returns at once, so nothing here ever
// blocks on real time.
class FakeClock final : public platform::Clock {
public:
    platform::ClockTime now() const override { return time; }
    bool waitUntil(platform::ClockCondition&, std::unique_lock<std::mutex>&, platform::ClockTime) override { return false; }
    void notifyAll(platform::ClockCondition&) override {}
    platform::ClockTime time{std::chrono::seconds(10)};
};

// Timers that fire as the fake clock moves on.
class FakeTimer final : public DialogTimer {
public:
    explicit FakeTimer(FakeClock& clock) : clock_(clock) {}
    // Setting an id that is already running replaces its entry and counts the full interval again
    // from the current time. The picker's wait for a selection to rest depends on this.
    void SetTimer(int id, int ms, std::function<void()> fire) override {
        timers[id] = {std::chrono::milliseconds(ms), clock_.time + std::chrono::milliseconds(ms), std::move(fire)};
    }
    void KillTimer(int id) override { timers.erase(id); }
    // Moves the clock on by ms, one millisecond at a time, firing the timers due.
    void elapse(int ms) {
        // Single steps let a callback see the clock at exactly its due time: a 500 ms timer stays
        // quiet at step 499 and fires at step 500.
        for (int i = 0; i < ms; ++i) {
            clock_.time += std::chrono::milliseconds(1);
            for (auto it = timers.begin(); it != timers.end();) {
                // The successor is taken before firing, because the callback may kill its own
                // timer and erase the entry that it points to.
                auto next = std::next(it);
                if (it->second.due <= clock_.time) {
                    // Timers repeat until killed. The next due time is set before the call, as the
                    // entry may be gone afterwards.
                    it->second.due += it->second.period;
                    ++fired;
                    // A copy is called, since a callback that kills its timer would otherwise
                    // destroy the function while it runs.
                    auto fire = it->second.fire;
                    fire();
                }
                it = next;
            }
        }
    }

    struct Timer {
        // ClockTime serves both as a length of time and as a point on the clock.
        platform::ClockTime period, due;
        std::function<void()> fire;
    };
    std::map<int, Timer> timers;
    int fired = 0;

private:
    FakeClock& clock_;
};

// Owned by the fixture, so it outlives the preview documents that write to it and can be read
// after a picker is gone.
struct Log {
    std::vector<std::string> events;
    std::vector<std::string> played;  // the current pattern at each start
    int reads = 0;
    bool readFails = false;
};

class FakePreview final : public RhythmPreviewDocument {
public:
    explicit FakePreview(Log& log) : log_(log) {}
    int ReadScoreFromPath(const std::string& path, int type) override {
        // Counted before the result is decided, so failed attempts show up in reads too. Only the
        // file name is logged, because the folder differs from run to run.
        ++log_.reads;
        log_.events.push_back("read " + fs::path(path).filename().string() + " " + std::to_string(type));
        return log_.readFails ? 0 : 1;
    }
    void PrepareRhythm(const CRtmData& data, ScorePlayControl*, int port) override {
        // The first number is 1 if the pattern holds events and 0 if not, the second is the output
        // port: "prepare 1 2" is a filled pattern on port 2.
        log_.events.push_back("prepare " + std::to_string(data.events().size() > 0) + " " + std::to_string(port));
    }
    void PlayScore(int mode) override {
        // The name comes from the engine's global current group, so the log shows what is selected
        // there at the moment of playing.
        const CRtmGrpInfo* group = quorbel::engineContext().globals.procRtmGrpInfo.GetCurRtmGrpInfo();
        log_.played.push_back(group && group->GetCurRtmInfo() ? group->GetCurRtmInfo()->m_strRhythmName : "");
        log_.events.push_back("play " + std::to_string(mode));
    }
    void ClearPlaying() override { log_.events.push_back("clear"); }

private:
    Log& log_;
};

struct Names {
    std::string group, pattern, file;
    bool operator==(const Names&) const = default;
};

class RhythmPickerTest : public testing_dialogs::DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // The process id keeps test programs running side by side out of each other's folders.
        root = fs::temp_directory_path() / ("partivona-rtm-picker-" + std::to_string(::getpid()));
        fs::remove_all(root);
        // Creates the root as well, which the copy below needs as its parent.
        fs::create_directories(root / kDefaultRhythmGroupFolder);
        fs::copy(fs::path(PARTIVONA_SOURCE_DIR) / "resources" / "rhythm", root / kDefaultRhythmFolder);
        fs::copy_file(fs::path(PARTIVONA_SOURCE_DIR) / "resources" / "rhythmgroups" / "Pop.rtg",
                      root / kDefaultRhythmGroupFolder / "Pop.rtg");
        // The tests choose groups by position and rely on this order: Pop at 0, the empty Quiet at
        // 1, and Zed, whose only pattern file does not exist, at 2.
        std::ofstream(root / kDefaultRhythmGroupFolder / "Quiet.rtg");  // no patterns
        std::ofstream(root / kDefaultRhythmGroupFolder / "Zed.rtg") << "Broken=missing.zmf\r\n";
        quorbel::engineContext().globals.szCurDirectory = root.string();

        host.clock = &clock;
        host.makeTimer = [this](QObject&) {
            auto made = std::make_unique<FakeTimer>(clock);
            // The caller owns the timer; this pointer is valid only while that picker lives, and
            // the next picker overwrites it.
            timer = made.get();
            return made;
        };
        host.makePreviewDocument = [this] { return std::make_unique<FakePreview>(log); };
        host.playControl = [this] { return &control; };
        host.outputPort = [] { return 2; };
        host.stopScorePlayback = [this] { log.events.push_back("stop score"); };
        host.setTemplate = [this](const std::string& g, const std::string& p, const std::string& f) { names = {g, p, f}; };
        host.message = [this](const std::string& text) { messages.push_back(text); };
        host.chooseRhythmTool = [this] { ++tools; };
        host.activateFrame = [this] { ++frameActivations; };
    }
    void TearDown() override {
        // The folder and the group list are global engine state and would carry over into later
        // tests.
        quorbel::engineContext().globals.szCurDirectory.clear();
        quorbel::engineContext().globals.procRtmGrpInfo.DeleteAllGroupInfos();
        fs::remove_all(root);
        DialogTest::TearDown();
    }

    std::size_t stops() const { return control.with("PlayStop").size(); }

    fs::path root;
    FakeClock clock;
    FakeTimer* timer = nullptr;
    Log log;
    seqtest::RecordingControl control;
    RhythmPickerHost host;
    Names names;
    std::vector<std::string> messages;
    int tools = 0, frameActivations = 0;
};

TEST_F(RhythmPickerTest, OpensOnTheFirstGroupAndPattern) {
    CDlgRtmSel picker(host, nullptr);
    ASSERT_EQ(picker.groupBox()->count(), 3);
    EXPECT_EQ(picker.groupBox()->currentText(), "Pop");
    EXPECT_EQ(picker.patternList()->count(), 2);
    EXPECT_EQ(picker.patternList()->currentRow(), 0);
    EXPECT_TRUE(picker.autoPreview()->isChecked());
    // Opening already hands the first pattern to the template, though nothing is played or even
    // read for the preview.
    EXPECT_EQ(names, (Names{"Pop", "8 Beat", "pop_8beat.zmf"}));
    EXPECT_TRUE(log.events.empty());
    EXPECT_TRUE(messages.empty());
}

// Each step: milliseconds passed, then a pattern row chosen (-1: none); what has played after it.
TEST_F(RhythmPickerTest, SelectionsPlayAfterAPauseOrOnceTheyRest) {
    CDlgRtmSel picker(host, nullptr);
    const struct {
        int wait;
        int row;
        std::vector<std::string> played;
    } steps[] = {
        {1500, 1, {"Ballad"}},             // after more than a second: at once
        {200, 0, {"Ballad"}},              // within the second: waits
        {200, 1, {"Ballad"}},              // again: the wait starts over
        {499, -1, {"Ballad"}},             // not yet rested
        {1, -1, {"Ballad", "Ballad"}},     // 500 ms after the last: that one
        {2000, -1, {"Ballad", "Ballad"}},  // once
    };
    // In clock time: the picker opens at 10,000 ms. Row 1 at 11,500 plays at once. Row 0 at 11,700
    // and row 1 at 11,900 only start the 500 ms wait, the second time afresh, so nothing plays at
    // 12,399 and Ballad plays at 12,400.
    for (const auto& s : steps) {
        timer->elapse(s.wait);
        if (s.row >= 0) picker.patternList()->setCurrentRow(s.row);
        EXPECT_EQ(log.played, s.played) << s.wait << " " << s.row;
    }
    // Each choice made while the preview played stopped it.
    EXPECT_EQ(stops(), 1u);
    // Two starts share one read, since the preview score stays loaded.
    EXPECT_EQ(log.reads, 1);
    // Two starts times 16 channels. The last call being channel 15 shows that nothing, such as a
    // late stop, follows the volumes.
    EXPECT_EQ(control.with("SetChannelVol").size(), 32u);
    EXPECT_EQ(control.calls.back(), "SetChannelVol(15,50)");
}

TEST_F(RhythmPickerTest, WithoutAutomaticPreviewTheTimerFiresSilently) {
    CDlgRtmSel picker(host, nullptr);
    picker.autoPreview()->click();
    timer->elapse(1500);
    picker.patternList()->setCurrentRow(1);
    timer->elapse(200);
    picker.patternList()->setCurrentRow(0);
    timer->elapse(1000);
    // The wait of 1000 ms covers two periods of 500, so a count of one shows that the picker kills
    // the timer when it first fires.
    EXPECT_EQ(timer->fired, 1);
    EXPECT_TRUE(timer->timers.empty());
    EXPECT_TRUE(log.played.empty());
    EXPECT_EQ(names, (Names{"Pop", "8 Beat", "pop_8beat.zmf"}));
}

// The play button starts the preview; each way of stopping sends one PlayStop, and nothing when idle.
TEST_F(RhythmPickerTest, StopsOnceOnEachWayOut) {
    const struct {
        const char* name;
        std::function<void(CDlgRtmSel&)> stop;
    } cases[] = {
        {"focus loss", [](CDlgRtmSel& p) {
             QEvent e(QEvent::WindowDeactivate);
             QApplication::sendEvent(&p, &e);
         }},
        {"space", [](CDlgRtmSel& p) {
             QKeyEvent e(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
             QApplication::sendEvent(&p, &e);
         }},
        {"stop button", [](CDlgRtmSel& p) { p.stopButton()->click(); }},
        {"group change", [](CDlgRtmSel& p) { p.groupBox()->setCurrentIndex(1); }},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so that stops() counts only what this picker sends.
        control.calls.clear();
        CDlgRtmSel picker(host, nullptr);
        picker.playButton()->click();
        // The playing flag is static, shared by all pickers, so a case that left it set would
        // affect the next one.
        ASSERT_EQ(CDlgRtmSel::previewPlaying(), 1) << c.name;
        c.stop(picker);
        // The repeat must send nothing more. For the group change it does not even reach the
        // picker, as a combo box stays silent when its index is unchanged.
        c.stop(picker);
        EXPECT_EQ(stops(), 1u) << c.name;
        EXPECT_EQ(CDlgRtmSel::previewPlaying(), 0) << c.name;
    }
    control.calls.clear();
    {
        // The inner scope destroys the picker before the count is checked, so the stop has to come
        // from its destruction.
        CDlgRtmSel picker(host, nullptr);
        picker.playButton()->click();
    }
    EXPECT_EQ(stops(), 1u) << "destruction";
}

TEST_F(RhythmPickerTest, AGroupWithoutPatternsKeepsOnlyItsName) {
    CDlgRtmSel picker(host, nullptr);
    // Moves past the one-second limit, so a pattern, if the group had one, would play at once.
    timer->elapse(1500);
    picker.groupBox()->setCurrentIndex(1);
    timer->elapse(1000);
    EXPECT_EQ(picker.patternList()->count(), 0);
    // Pattern and file are emptied, so the template does not keep those of the group before.
    EXPECT_EQ(names, (Names{"Quiet", "", ""}));
    EXPECT_TRUE(log.played.empty());
    picker.playButton()->click();
    EXPECT_TRUE(log.played.empty());
    EXPECT_TRUE(messages.empty());
}

TEST_F(RhythmPickerTest, AnUnreadablePatternIsReportedAndItsNamesTaken) {
    CDlgRtmSel picker(host, nullptr);
    timer->elapse(1500);
    picker.groupBox()->setCurrentIndex(2);
    const std::string full = CRtmData().GetFullFileName("Zed", {"Broken", "missing.zmf"});
    // Without this, an empty path on both sides would let the message comparison pass.
    ASSERT_FALSE(full.empty());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "'" + full + "'" + platform::ui::loadString(CDlgRtmSel::kReadErrorStringId));
    // The template takes the names even though the file could not be read.
    EXPECT_EQ(names, (Names{"Zed", "Broken", "missing.zmf"}));
    timer->elapse(1000);
    EXPECT_TRUE(log.played.empty());
}

// A score that plays is stopped before the preview takes the control; the preview score is read once, and
// again after a failed read.
TEST_F(RhythmPickerTest, PreviewStopsAPlayingScoreAndReadsItsScoreOnce) {
    CDlgRtmSel picker(host, nullptr);
    log.readFails = true;
    picker.playButton()->click();
    // A failed read ends the start there: the playing score is not stopped and nothing is
    // prepared.
    EXPECT_EQ(log.events, (std::vector<std::string>{"read RhythmPreview.kvc 3"}));
    EXPECT_FALSE(picker.previewLoaded());
    log.readFails = false;
    log.events.clear();
    picker.playButton()->click();
    picker.playButton()->click();
    // The first click reads again after the failure. The second finds the score loaded, skips the
    // read and clears the earlier preview before preparing the next.
    EXPECT_EQ(log.events, (std::vector<std::string>{"read RhythmPreview.kvc 3", "stop score", "prepare 1 2", "play 1",
                                                    "stop score", "clear", "prepare 1 2", "play 1"}));
    EXPECT_TRUE(picker.previewLoaded());
    EXPECT_EQ(log.reads, 2);
}

TEST_F(RhythmPickerTest, ActivationChoosesTheToolOnceAllowed) {
    CDlgRtmSel picker(host, nullptr);
    QEvent activate(QEvent::WindowActivate);
    // The event is sent directly, so the result does not depend on a window system. Activation is
    // ignored until the suppression is lifted.
    QApplication::sendEvent(&picker, &activate);
    EXPECT_EQ(tools, 0);
    picker.ClearActivationSuppress();
    QApplication::sendEvent(&picker, &activate);
    EXPECT_EQ(tools, 1);
    QKeyEvent ctrlTab(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
    QApplication::sendEvent(&picker, &ctrlTab);
    EXPECT_EQ(frameActivations, 1);
}

TEST_F(RhythmPickerTest, Look) {
    CDlgRtmSel picker(host, nullptr);
    testing_dialogs::look(picker, "rhythm_picker");
}

}  // namespace
}  // namespace partivona
