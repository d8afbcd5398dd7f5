// The main frame's transport and recording commands over a fake melody dialog (no MIDI device here): the
// refusals, the end of a recording by the control, the repeat restart, the recorded events, all notes off,
// the chord naming's alternation and the hand-over.
#include <QApplication>
#include <QMessageBox>

#include "app/shell/dravel_doc.h"
#include "app/shell/dravel_view.h"
#include "app/shell/frame_windows.h"
#include "app/shell/qt_message_presenter.h"
#include "app/shell/tests/doc_fakes.h"
#include "app/shell/tests/program_fixture.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_system.h"
#include "engine/model/kv_ctrl_tool.h"
#include "platform/ui/command_ids.h"

namespace partivona::testing {
namespace {

using T = CKvCtrlTool;

// Plays two roles at once: playPosition() hands back this same object, so one `playing` flag
// answers both the dialog's and the position's questions. Tests set the public fields to choose
// what the frame sees, and read `log` and `direct` to learn which calls it made and in what order.
class FakeMelody : public MelodyDialog, public PlayPosition {
public:
    PlayControl* playControl() override { return &control; }
    PlayPosition* playPosition() override { return this; }
    void SetMainWnd(std::function<void(std::uint32_t)> h) override { handler = std::move(h); }
    // True for one port number only. `openPort` stays 0, which agrees with the MidiPort=0 that
    // SetUp writes to the ini file.
    bool IsOpen(int port) override { return open && port == openPort; }
    bool IsPlaying() override { return playing; }
    void PlayStop() override { log.push_back("PlayStop"); }
    void ResetBuffer() override { log.push_back("ResetBuffer"); }
    void SetRepeatPlay(bool on) override { log.push_back(on ? "Repeat(1)" : "Repeat(0)"); }
    void EnableTickPlay(bool on) override { log.push_back(on ? "Tick(1)" : "Tick(0)"); }
    int GetMidiOutNumDevs() override { return 1; }
    void StrmDevOpen(int port) override { log.push_back("StrmDevOpen(" + std::to_string(port) + ")"); }
    void DirectMidiOut(int, std::uint32_t message) override { direct.push_back(message); }
    int GetMidiInNumDevs() override { return inputs; }
    void OpenInput(int port) override { log.push_back("OpenInput(" + std::to_string(port) + ")"); }
    void DeleteRecorded() override { log.push_back("DeleteRecorded"); }
    // The exchange leaves `received` empty, so an event a test queues is delivered exactly once,
    // however often the frame polls.
    std::vector<RecordedMidiEvent> DrainRecorded() override { return std::exchange(received, {}); }
    void SetPorts(int output, int input) override { ports = {output, input}; }
    void RunSettingsDialog(std::uint32_t, QWidget&, int&, int&) override {}

    // The const overload belongs to PlayPosition and the non-const one above to MelodyDialog; both
    // read the same flag and cannot disagree.
    bool IsPlaying() const override { return playing; }
    bool IsOutputOpen() const override { return open; }
    int PlayingMeasureIndex() const override { return 0; }
    int PlayingBeat() const override { return 0; }

    FakePlayControl control;
    std::function<void(std::uint32_t)> handler;
    bool open = true;
    int openPort = 0;
    bool playing = false;
    int inputs = 1;
    std::vector<std::string> log;
    std::vector<std::uint32_t> direct;
    std::vector<RecordedMidiEvent> received;
    std::pair<int, int> ports{-2, -2};
};

// The sequencer's played measures: entry i is measure i + 1 (a second pass through measure 1 at entry 3).
class PlayedSequencer : public FakeSequencer {
public:
    using FakeSequencer::FakeSequencer;
    // Any index outside 0 to 3 gives -1, which is how an event stamped with index -1 ends up in no
    // measure.
    long PlayedMeasure(int index) const override {
        static constexpr long kOrder[] = {1, 2, 3, 1};
        return index >= 0 && index < 4 ? kOrder[index] : -1;
    }
    void SetRecordingStaff(int staff) override { recordingStaff = staff; }
    // Starts at -2 so that the -1 set by a plain play can be told from a staff that was never set
    // at all.
    int recordingStaff = -2;
};

// Engine operations whose answers a test controls: `ossia` decides the selection question, and
// jumps are only written down.
class OssiaOps : public EngineOps {
public:
    bool IsOssiaSelected(const CKvDoc&) override { return ossia; }
    // push_back returns nothing, so the comma expression is what supplies the result 1 after the
    // measure is recorded.
    int JumpToMeas(CKvDoc&, long measure) override { return jumps.push_back(measure), 1; }
    bool ossia = false;
    std::vector<long> jumps;
};

// Runs the real program and frame with the hooks replaced. What the hooks see lands in the members
// at the bottom, and those lists grow over a whole test, so later checks count from the start
// unless the test clears them.
class PlayCommandsTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        // These flags are static members and outlive the test, so their values are kept here for
        // TearDown to put back.
        saved_ = {T::m_fIsMidiPlayBack, T::m_fIsPlayFollowing, T::m_fIsMidiPlayPak};
        // The services must be filled in before start() below, because the frame and the first
        // document are built from them there.
        services.engine = &ops;
        // The caller gets ownership; `sequencers` keeps plain pointers in creation order, so
        // front() is the sequencer of the first document. They are valid only as long as their
        // owners keep the objects.
        services.makeSequencer = [this](CDravelDoc&) {
            auto sequencer = std::make_unique<PlayedSequencer>(runs);
            sequencers.push_back(sequencer.get());
            return sequencer;
        };
        services.makeEditController = [](CDravelView&) { return std::make_unique<FakeController>(); };
        // The local variable hides the member of the same name, hence `this->melody`. The member
        // is a borrowed pointer, to be used only while the frame's dialog exists.
        services.frame.makeMelodyDialog = [this](QWidget&) {
            auto melody = std::make_unique<FakeMelody>();
            this->melody = melody.get();
            return melody;
        };
        services.frame.transportPlayStarts = [this](CDravelDoc&) { ++transportStarts; };
        services.frame.autoChordNaming = [this](CDravelDoc&, int variant) { variants.push_back(variant); };
        // The items are copied before the document's lists are cleared; the other way round each
        // entry in `transcribed` would be empty.
        services.transcribeRecording = [this](CDravelDoc& doc) {
            transcribed.push_back(doc.guessItems());
            doc.ClearTranscriptionLists();
        };
        // Notes each request and widens the document's recorded range, where -1 means not set.
        // Requests (1,1) and then (2,2) give first 1 and last 2; a further (1,1) would change
        // neither, since the first measure is set once and the last only grows.
        services.clearRecordedMeasures = [this](CDravelDoc& doc, std::int32_t from, std::int32_t to) {
            cleared.emplace_back(from, to);
            if (doc.m_nRecordFirstMeas == -1) doc.m_nRecordFirstMeas = from;
            if (doc.m_nRecordLastMeas == -1 || doc.m_nRecordLastMeas < to) doc.m_nRecordLastMeas = to;
        };
        writeData("Partivona.ini", "[MidiCap]\r\nMidiPort=0\r\nMidiInPort=0\r\n");
        ASSERT_TRUE(start({kSample.string()}));
        app->mainFrame()->show();
        settle();
        // Every test dereferences `melody`, so a frame that made no dialog has to stop the test
        // here.
        ASSERT_NE(melody, nullptr);
        // Set after the start so that each test begins with repeat off, whatever the flag held
        // before.
        T::m_fIsMidiPlayBack = 0;
    }
    // The playing and recording flags are static too. They go back to 0, so a test that ends in
    // mid-play does not make the next one's Play be refused.
    void TearDown() override {
        T::m_fPlaying = 0;
        T::m_fRecording = 0;
        std::tie(T::m_fIsMidiPlayBack, T::m_fIsPlayFollowing, T::m_fIsMidiPlayPak) = saved_;
        ProgramTest::TearDown();
    }

    CMainFrame& frame() { return *app->mainFrame(); }
    // Looks up the active window on each call, so the result changes when another score becomes
    // active, and there must be one open.
    CDravelDoc& doc() { return *frame().MDIGetActive()->GetDocument(); }
    bool run(CommandId id) { return app->DispatchCommand(id); }
    // Counts both forms of the start entry and ignores whatever else the fake sequencer wrote to
    // `runs`. The total is cumulative: a restart raises it from 1 to 2.
    int runCount() const { return static_cast<int>(std::count(runs.begin(), runs.end(), "Run(1,0)") +
                                                   std::count(runs.begin(), runs.end(), "Run(1,1)")); }

    OssiaOps ops;
    FakeMelody* melody = nullptr;
    std::vector<std::string> runs;
    std::vector<PlayedSequencer*> sequencers;
    int transportStarts = 0;
    std::vector<int> variants;
    std::vector<std::vector<tagGuessItem>> transcribed;
    std::vector<std::pair<std::int32_t, std::int32_t>> cleared;
    std::tuple<int, int, int> saved_;
};

TEST_F(PlayCommandsTest, TheMelodyDialogIsMadeWithTheFrameAndItsPortsStoredAtTheEnd) {
    EXPECT_EQ(docServices().playControl, &melody->control);
    EXPECT_EQ(docServices().view.playPosition, melody);
    ASSERT_TRUE(melody->handler);
    EXPECT_EQ(frame().m_pPlayCtrl, melody);
    FakeMelody* made = melody;
    // Only the frame's own port is changed; closing the frame must carry the 3 into the
    // application's settings.
    frame().m_nMidiOutPort = 3;
    frame().close();
    settle();
    EXPECT_EQ(app->settings.m_nMidiPort, 3);
    (void)made;  // the dialog is gone with the frame; the shared services no longer name it
    EXPECT_EQ(docServices().playControl, nullptr);
}

// The program's notes sounded while editing go out through the melody dialog's direct output, only while
// its port is open; a closed frame's dialog is not named.
TEST_F(PlayCommandsTest, NotesSoundedWhileEditingGoThroughTheMelodyDialog) {
    EXPECT_EQ(docServices().frame.playOutput, melody);
    CKvDoc& engine = frame().MDIGetActive()->GetDocument()->engine();
    CKvMeas& first = *engine.mainSystem()->GetMeas(0, 0);
    CKvMsg* note = nullptr;
    // Stops at the first note, passing over empty slots and messages of other kinds.
    for (short i = 0; i < first.GetMsgNum() && !note; ++i)
        if (CKvMsg* msg = first.GetMsg(i); msg && msg->m_nKind == MsgKind::Note) note = msg;
    ASSERT_NE(note, nullptr);
    frame().SoundEditedNote(*note);
    ASSERT_EQ(melody->direct.size(), 1u);
    // The mask keeps the status and key bytes and leaves the velocity out of the comparison. For
    // key 60 the expected value is 0x90 | 0x3C00 = 0x3C90, a note-on on the first channel.
    EXPECT_EQ(melody->direct[0] & 0xFFFFu, 0x90u | static_cast<std::uint32_t>(note->GetMidiKey()) << 8);
    melody->open = false;
    frame().SoundEditedNote(*note);
    EXPECT_EQ(melody->direct.size(), 1u) << "the port is closed";
    frame().close();
    settle();
    EXPECT_EQ(docServices().frame.playOutput, nullptr);
}

// Each row sets up one obstacle, tries Play and expects no run and no playing document. The final
// Play succeeds, which shows that the obstacles and not the setup caused the refusals.
TEST_F(PlayCommandsTest, PlayIsRefusedWhilePlayingOrRecordingWithThePortClosedOrAnOssiaSelected) {
    const struct {
        const char* name;
        std::function<void()> arrange;
    } refusals[] = {
        {"playing", [] { T::m_fPlaying = 1; }},
        {"recording", [] { T::m_fRecording = 1; }},
        {"port closed", [this] { melody->open = false; }},
        {"ossia", [this] { ops.ossia = true; }},
    };
    for (const auto& r : refusals) {
        r.arrange();
        // Goes straight to the frame instead of through DispatchCommand, so the refusal tested is
        // the frame's own.
        frame().OnCommand(ID_PLAY);
        EXPECT_EQ(runCount(), 0) << r.name;
        EXPECT_EQ(frame().playingDocument, nullptr) << r.name;
        // All four conditions are reset after each row, because the loop does not know which one
        // the row changed; otherwise the next row could be refused for the wrong reason.
        T::m_fPlaying = 0;
        T::m_fRecording = 0;
        melody->open = true;
        ops.ossia = false;
    }
    // Then it plays: the transport panel starts, the edit mode is 4.
    ASSERT_TRUE(run(ID_PLAY));
    EXPECT_EQ(runCount(), 1);
    EXPECT_EQ(transportStarts, 1);
    EXPECT_EQ(T::m_fPlaying, 1);
    EXPECT_EQ(frame().playingDocument, &doc());
    EXPECT_EQ(doc().engine().m_nEditMode, 4);
    // -1 stands for no recording staff; a recording sets 0 here instead.
    EXPECT_EQ(sequencers.front()->recordingStaff, -1);
}

TEST_F(PlayCommandsTest, ARepeatRestartsAtMeasureOneWithoutTheStartSteps) {
    T::m_fIsMidiPlayBack = 1;
    ASSERT_TRUE(run(ID_PLAY));
    // The fake never starts playing by itself, so the test has to raise the flag after the
    // command.
    melody->playing = true;
    doc().engine().m_nCurMeasNo = 5;
    // Calls the function the frame registered through SetMainWnd, just as the dialog would. With
    // repeat on, this message moves the current measure from 5 back to 1 and runs the sequencer a
    // second time.
    melody->handler(1169);
    EXPECT_EQ(doc().engine().m_nCurMeasNo, 1);
    EXPECT_EQ(runCount(), 2);
    EXPECT_EQ(transportStarts, 1) << "steps 2.1-2.4 are skipped";
    EXPECT_EQ(frame().m_bRepeatRestart, 0);
    EXPECT_EQ(T::m_fPlaying, 1);
    // Without repeat play the message does nothing.
    T::m_fIsMidiPlayBack = 0;
    melody->handler(1169);
    EXPECT_EQ(runCount(), 2);
}

// Follows one recording from start to transcription. The frame learns of new events and of the end
// through UpdateCommand, so the test calls that by hand wherever idle updates would occur.
TEST_F(PlayCommandsTest, ARecordingEndsWhenTheControlStopsAndIsTranscribedOnce) {
    ASSERT_TRUE(run(ID_RECORD));
    EXPECT_EQ(T::m_fRecording, 1);
    EXPECT_EQ(frame().recordingRun, 1);
    EXPECT_EQ(sequencers.front()->recordingStaff, 0);
    EXPECT_NE(std::find(melody->log.begin(), melody->log.end(), "OpenInput(0)"), melody->log.end());
    EXPECT_NE(std::find(melody->log.begin(), melody->log.end(), "DeleteRecorded"), melody->log.end());
    // Must be raised before the next update: an update that finds the control stopped during a
    // recording ends it.
    melody->playing = true;

    // Play during the recording is ignored (and disabled).
    EXPECT_FALSE(app->UpdateCommand(ID_PLAY).enabled());
    frame().OnCommand(ID_PLAY);
    EXPECT_EQ(runCount(), 1);

    // Events: the lead-in is dropped, a later pass through measure 1 keeps the first one.
    melody->received = {{0x403C90, -1, 10}, {0x403C90, 0, 100}, {0x3C80, 1, 0}, {0x403E90, 3, 50}};
    // The update drains the events. The second value of each is an index into the played order: -1
    // has no measure and is dropped, 0 gives measure 1, 1 gives measure 2, and 3 gives measure 1
    // again, which already has its take. Two items remain.
    app->UpdateCommand(ID_STOP);
    ASSERT_EQ(doc().guessItems().size(), 2u);
    EXPECT_EQ(doc().guessItems()[0].measure, 1);
    EXPECT_EQ(doc().guessItems()[0].start, 100);
    EXPECT_EQ(doc().guessItems()[1].measure, 2);
    // One request per newly reached measure; the repeated pass asks for no second clearing of
    // measure 1.
    EXPECT_EQ(cleared, (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 1}, {2, 2}}));
    EXPECT_TRUE(transcribed.empty());

    // The accompaniment ends: the next update stops and transcribes.
    melody->playing = false;
    app->UpdateCommand(ID_STOP);
    ASSERT_EQ(transcribed.size(), 1u);
    EXPECT_EQ(transcribed[0].size(), 2u);
    EXPECT_EQ(T::m_fRecording, 0);
    EXPECT_EQ(T::m_fPlaying, 0);
    EXPECT_EQ(frame().playingDocument, nullptr);
    // A further update finds no recording running and must not transcribe again.
    app->UpdateCommand(ID_STOP);
    EXPECT_EQ(transcribed.size(), 1u);
}

TEST_F(PlayCommandsTest, StopDuringARecordingTranscribes) {
    ASSERT_TRUE(run(ID_RECORD));
    melody->playing = true;
    // No update is called between queueing this event and Stop, yet it must still reach the
    // transcription.
    melody->received = {{0x403C90, 0, 0}};
    ASSERT_TRUE(run(ID_STOP));
    ASSERT_EQ(transcribed.size(), 1u);
    EXPECT_EQ(transcribed[0].size(), 1u);
    EXPECT_EQ(T::m_fRecording, 0);
}

TEST_F(PlayCommandsTest, RecordWithoutAnInputDeviceSaysSoAndStartsNothing) {
    melody->inputs = 0;
    run(ID_RECORD);
    EXPECT_EQ(T::m_fRecording, 0);
    EXPECT_EQ(runCount(), 0);
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].stringId, kMsgNoMidiInput);
}

// Uses the real menu items, so the commands must stay clickable without a device and explain
// themselves rather than do nothing.
TEST_F(PlayCommandsTest, PlayAndRecordFromTheMenuSayWhichDeviceIsMissing) {
    struct Case {
        const char* what;
        CommandId command;
        bool outputOpen;
        int inputs;
        std::uint32_t message;
        const char* picture;  // kept for a person to look at
    };
    const Case cases[] = {
        {"Play without an output", ID_PLAY, false, 1, kMsgNoMidiOutput, "play_no_output.png"},
        {"Record without an output", ID_RECORD, false, 1, kMsgNoMidiOutput, "record_no_output.png"},
        {"Record without an input", ID_RECORD, true, 0, kMsgNoMidiInput, "record_no_input.png"},
    };
    for (const Case& c : cases) {
        // Emptied for each case, since exactly one message is expected per click.
        presenter.shown.clear();
        melody->open = c.outputOpen;
        melody->inputs = c.inputs;
        clickMenuItem(QStringLiteral("&Play"), c.command);
        EXPECT_EQ(runCount(), 0) << c.what;
        EXPECT_EQ(T::m_fPlaying, 0) << c.what;
        EXPECT_EQ(T::m_fRecording, 0) << c.what;
        ASSERT_EQ(presenter.shown.size(), 1u) << c.what;
        const platform::ui::Message& shown = presenter.shown[0];
        EXPECT_EQ(shown.stringId, c.message) << c.what;
        // The text names the missing device and where to choose one.
        EXPECT_NE(shown.text.find(c.message == kMsgNoMidiOutput ? "output device" : "input device"), std::string::npos)
            << shown.text;
        EXPECT_NE(shown.text.find("Play > MIDI Device"), std::string::npos) << shown.text;
        // Pictures are written only when this variable names a directory; an ordinary run skips
        // the block. The box is shown without exec(), so it does not wait for an answer.
        if (const char* look = std::getenv("PARTIVONA_LOOK_DIR")) {
            QMessageBox box;
            configureMessageBox(box, shown);
            box.show();
            box.grab().save(QString::fromUtf8(look) + "/" + QString::fromUtf8(c.picture));
        }
    }
    // With the devices there, the same item plays.
    melody->open = true;
    melody->inputs = 1;
    presenter.shown.clear();
    clickMenuItem(QStringLiteral("&Play"), ID_PLAY);
    EXPECT_EQ(runCount(), 1);
    EXPECT_TRUE(presenter.shown.empty());
}

// The messages go channel by channel, 128 keys each, 2048 in all. The lowest byte is 0x80 plus the
// channel, then come the key and the velocity 0x7F: entry 127 is key 127 on channel 0, and the
// last one, 0x7F7F8F, is key 127 on channel 15.
TEST_F(PlayCommandsTest, AllNotesOffSendsEveryKeyOfEveryChannel) {
    ASSERT_TRUE(run(ID_ALL_NOTES_OFF));
    ASSERT_EQ(melody->direct.size(), 16u * 128u);
    EXPECT_EQ(melody->direct.front(), 0x7F0080u);
    EXPECT_EQ(melody->direct[127], 0x7F7F80u) << "key 127 too";
    EXPECT_EQ(melody->direct.back(), 0x7F7F8Fu);
    melody->direct.clear();
    // With the port closed the command must send nothing at all.
    melody->open = false;
    run(ID_ALL_NOTES_OFF);
    EXPECT_TRUE(melody->direct.empty());
}

TEST_F(PlayCommandsTest, SwitchesAndChordNamingAlternate) {
    run(ID_AUTO_CHORD_NAMING);
    run(ID_AUTO_CHORD_NAMING);
    EXPECT_EQ(variants, (std::vector<int>{0, 1}));
    run(ID_REPEAT_PLAY);
    EXPECT_EQ(T::m_fIsMidiPlayBack, 1);
    EXPECT_EQ(app->UpdateCommand(ID_REPEAT_PLAY).checked(), 1);
    EXPECT_EQ(melody->log.back(), "Repeat(1)");
    // The fixture does not fix this switch's starting value, so the test expects the opposite of
    // whatever it finds. The follow switch below is handled the same way.
    const int click = T::m_fIsMidiPlayPak;
    run(ID_METRONOME);
    EXPECT_EQ(T::m_fIsMidiPlayPak, click ? 0 : 1);
    const int follow = T::m_fIsPlayFollowing;
    run(ID_FOLLOW_PLAY);
    EXPECT_EQ(T::m_fIsPlayFollowing, follow ? 0 : 1);
}

TEST_F(PlayCommandsTest, PlayFromTheBeginningPostsPlay) {
    T::m_fIsPlayFollowing = 1;
    doc().engine().m_nCurMeasNo = 4;
    // Drops jumps made before the command, so that the list compared below holds only its own.
    ops.jumps.clear();
    ASSERT_TRUE(run(ID_PLAY_FROM_START));
    EXPECT_EQ(doc().engine().m_nCurMeasNo, 1);
    EXPECT_EQ(ops.jumps, (std::vector<long>{1}));
    // Still 0 right after the command, because Play is only posted; settle() processes the events
    // and the count becomes 1.
    EXPECT_EQ(runCount(), 0);
    settle();
    EXPECT_EQ(runCount(), 1);
}

TEST_F(PlayCommandsTest, HandOverOfAnUntitledScoreAsksForANameAndCancellingStartsNothing) {
    run(platform::ui::ID_FILE_NEW);
    settle();
    ASSERT_TRUE(doc().GetPathName().empty());
    // Kept to compare addresses afterwards: the same document must still be the active one, not
    // merely another untitled score.
    CDravelDoc* untitled = &doc();
    chooser.answers.push_back({});  // Save As cancelled
    run(ID_HAND_OVER);
    settle();
    EXPECT_EQ(chooser.requests.size(), 1u);
    EXPECT_EQ(&doc(), untitled) << "still open";
    EXPECT_TRUE(presenter.shown.empty());
}

TEST_F(PlayCommandsTest, HandOverWithoutEitherProgramSaysSo) {
    // Written after the program has started, with two paths that do not exist, so neither program
    // can be found.
    writeData("Partivona.ini", "[HandOver]\r\nProgram1=/nonexistent/a\r\nProgram2=/nonexistent/b\r\n");
    run(ID_HAND_OVER);
    settle();
    EXPECT_EQ(shownTexts(), (std::vector<std::string>{"Velquarton Pro 3 (or Velquarton 3) is not installed."}));
    // The score is closed before the programs are looked for, so it stays closed even though the
    // hand-over fails.
    EXPECT_EQ(frame().MDIGetActive(), nullptr) << "the score was closed first";
}

}  // namespace
}  // namespace partivona::testing
