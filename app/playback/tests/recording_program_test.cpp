// A recording in the running program through the real melody dialog, MIDI controls, sequencer and
// transcription: a scripted melody comes in on a fake MIDI input device on the virtual clock while the
// sample score plays, and becomes notes of the recorded staff's voice 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <tuple>

#include <QImage>

#include "app/playback/melody_dialog.h"
#include "app/shell/command_actions.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/dravel_view.h"
#include "app/shell/frame_windows.h"
#include "app/shell/tests/program_fixture.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "midicontrol/controls/plindor_module.h"
#include "midicontrol/song/plindor_context.h"
#include "platform/midi/midi_layer.h"
#include "platform/testing/fake_midi.h"
#include "platform/testing/manual_clock.h"

namespace partivona::testing {
namespace {

using namespace std::chrono_literals;
using T = CKvCtrlTool;

constexpr CommandId kRecord = ID_RECORD;
constexpr CommandId kStop = ID_STOP;
constexpr CommandId kUndo = 57643;

// What a measure holds: (kind, voice, key, tie flags) of its notes and rests, in order, those of its
// beams and chords included.
using Content = std::vector<std::tuple<int, int, int, int>>;

void collect(CKvObject& holder, Content& out) {
    for (short i = 0; i < holder.GetMsgNum(); ++i) {
        CKvMsg* msg = holder.GetMsg(i);
        if (!msg) continue;
        if (msg->m_nKind == MsgKind::Beam || msg->m_nKind == MsgKind::Chord) collect(*msg, out);
        if (msg->m_nKind != MsgKind::Note && msg->m_nKind != MsgKind::Rest) continue;
        NoteHead head;
        const int key = msg->m_nKind == MsgKind::Note && msg->GetNoteHead(head) ? head.key : 0;
        const int ties = msg->m_nKind == MsgKind::Note ? msg->m_wFlags & (MsgFlag::TieStart | MsgFlag::TieEnd) : 0;
        out.emplace_back(msg->m_nKind, msg->m_nVoice, key, ties);
    }
}

Content contentOf(CKvMeas& meas) {
    Content out;
    collect(*meas.GetCurBackupObj(), out);
    return out;
}

// Whether the program's turns run while the melody plays, or only once it has been played (a window busy
// meanwhile): the caret then follows the play to a later measure before the played events are taken in.
enum class Turns { WhilePlaying, AfterPlaying };

class RecordingInTheProgram : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        // The controls are registered in the test's own data folder, over the fake devices.
        setenv("PARTIVONA_DATA_DIR", data_.c_str(), 1);
        plindor::resetPlindorContext();
        platform::midi::midiContext().layer = &layer;
        ASSERT_EQ(DllRegisterServer(), platform::com::S_OK);
        InstallProgramPlayback(services);
        writeData("Partivona.ini", "[MidiCap]\r\nMidiPort=0\r\nMidiInPort=0\r\n");
        saved_ = {T::m_fIsMidiPlayPak, T::m_fIsMidiPlayBack};
        T::m_fIsMidiPlayPak = 0;
        T::m_fIsMidiPlayBack = 0;
        ASSERT_TRUE(start({kSample.string()}));
        app->mainFrame()->show();
        settle();
    }
    void TearDown() override {
        stop();
        std::tie(T::m_fIsMidiPlayPak, T::m_fIsMidiPlayBack) = saved_;
        T::m_fRecording = 0;
        plindor::resetPlindorContext();
        platform::midi::midiContext().reset();
        unsetenv("PARTIVONA_DATA_DIR");
        ProgramTest::TearDown();
    }

    CMainFrame& frame() { return *app->mainFrame(); }
    CDravelDoc& doc() { return *frame().MDIGetActive()->GetDocument(); }
    CKvMeas& meas(short staff, short m) { return *doc().engine().mainSystem()->GetMeas(staff, m); }
    int measures() { return static_cast<int>(doc().engine().mainSystem()->GetStaff(0)->GetMeasNum()); }

    // Lets the virtual clock run for a while; with Turns::WhilePlaying the program's turns run too, with an
    // idle pass (the caret following the play, the recorded events taken in) every 100 ms of it. The clock
    // stands still while the turns run, so what the passes see does not hang on when real-time timers fire.
    void runFor(std::chrono::milliseconds span, Turns turns) {
        if (turns == Turns::AfterPlaying) {
            clock.sleepFor(span);
            return;
        }
        for (auto left = span; left > 0ms; left -= 100ms) {
            clock.sleepFor(std::min<std::chrono::milliseconds>(left, 100ms));
            settle();
            app->idleDriver()->runPass();
        }
    }

    // Records the melody into the sample and checks the recorded measures, the others and the undo.
    void recordMelodyAndCheck(Turns turns);

    platform::ManualClock clock;
    platform::midi::FakeMidiSink sink{clock, {"Out A"}};
    platform::midi::FakeMidiInput input{clock, {"In A"}};
    platform::midi::MidiLayer layer{{&sink, &input}, clock};
    std::pair<int, int> saved_;
};

void RecordingInTheProgram::recordMelodyAndCheck(Turns turns) {
    const int count = measures();
    std::map<std::pair<short, short>, Content> before;
    for (short staff = 0; staff < 2; ++staff)
        for (short m = 0; m < count; ++m) before[{staff, m}] = contentOf(meas(staff, m));
    ASSERT_FALSE(doc().IsModified());
    ASSERT_TRUE(app->UpdateCommand(kRecord).enabled());

    ASSERT_TRUE(app->DispatchCommand(kRecord));
    ASSERT_EQ(T::m_fRecording, 1);
    // The melody comes in once the lead-in measure has played: what is played during the lead-in is not
    // recorded, and how many of the program's turns the start takes is no part of what is checked here.
    const PlayPosition* position = appContext().services.view.playPosition;
    ASSERT_NE(position, nullptr);
    for (int step = 0; step < 1000 && position->PlayingMeasureIndex() < 0; ++step) runFor(100ms, turns);
    ASSERT_GE(position->PlayingMeasureIndex(), 0) << "the lead-in ends";
    // Keys the score does not hold: 60 a quarter, 62 and 64 eighths, 65 held over five beats (over a bar
    // line), from 0.7 s after the lead-in on.
    auto on = [](std::uint8_t key) { return std::vector<std::uint8_t>{0x90, key, 100}; };
    auto off = [](std::uint8_t key) { return std::vector<std::uint8_t>{0x80, key, 64}; };
    input.play(0, {{700ms, on(60)}, {1180ms, off(60)}, {1200ms, on(62)}, {1440ms, off(62)}, {1450ms, on(64)},
                   {1690ms, off(64)}, {1700ms, on(65)}, {4180ms, off(65)}});
    runFor(4700ms, turns);
    if (turns == Turns::AfterPlaying) {
        ASSERT_EQ(doc().m_nRecordFirstMeas, -1) << "nothing is taken in yet";
        app->idleDriver()->runPass();
        ASSERT_EQ(doc().m_nRecordLastMeas, position->PlayingMeasureIndex() + 1) << "the caret followed the play";
    }
    ASSERT_TRUE(input.scriptDone());
    ASSERT_EQ(T::m_fRecording, 1) << "the accompaniment still plays";
    ASSERT_TRUE(app->DispatchCommand(kStop));
    settle();
    EXPECT_EQ(T::m_fRecording, 0);
    EXPECT_EQ(T::m_fPlaying, 0);

    // The recorded range: the measures the played events fell in.
    const int first = doc().m_nRecordFirstMeas;
    const int last = doc().m_nRecordLastMeas;
    ASSERT_GE(first, 1);
    ASSERT_GT(last, first) << "the held note reaches another measure";
    ASSERT_LE(last, count);
    const std::set<int> played = {60, 62, 64, 65};
    std::set<int> written;
    int ties = 0;
    for (short m = 0; m < count; ++m) {
        const bool recorded = m + 1 >= first && m + 1 <= last;
        EXPECT_EQ(contentOf(meas(1, m)), (before[{1, m}])) << "the other staff, measure " << m + 1;
        if (!recorded) {
            EXPECT_EQ(contentOf(meas(0, m)), (before[{0, m}])) << "outside the range, measure " << m + 1;
            continue;
        }
        for (const auto& [kind, voice, key, flags] : contentOf(meas(0, m))) {
            EXPECT_EQ(voice, 1) << "measure " << m + 1;
            if (kind != MsgKind::Note) continue;
            EXPECT_TRUE(played.count(key)) << "measure " << m + 1 << " key " << key;
            written.insert(key);
            ties += flags != 0;
        }
    }
    EXPECT_EQ(written, played);
    EXPECT_GE(ties, 2) << "the held note is tied over the bar line";
    EXPECT_TRUE(doc().IsModified());

    if (const char* look = std::getenv("PARTIVONA_LOOK_DIR"))
        frame().grab().toImage().save(QString(look) + "/recorded_sample.png");

    // One Undo brings every measure back.
    ASSERT_TRUE(app->UpdateCommand(kUndo).enabled());
    ASSERT_TRUE(app->DispatchCommand(kUndo));
    for (short staff = 0; staff < 2; ++staff)
        for (short m = 0; m < count; ++m)
            EXPECT_EQ(contentOf(meas(staff, m)), (before[{staff, m}])) << "staff " << staff + 1 << " measure " << m + 1;
}

TEST_F(RecordingInTheProgram, AMelodyPlayedInReplacesVoiceOneOfTheRecordedMeasuresOnlyAndUndoesInOneStep) {
    recordMelodyAndCheck(Turns::WhilePlaying);
}

TEST_F(RecordingInTheProgram, AMelodyTakenInAfterTheCaretFollowedToALaterMeasureKeepsItsEarlierMeasures) {
    recordMelodyAndCheck(Turns::AfterPlaying);
}

}  // namespace
}  // namespace partivona::testing
