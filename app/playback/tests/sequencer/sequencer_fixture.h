// A score of staves of 4/4 measures at 480 ticks per quarter, notes placed by their start time, and the
// sequencer bound to a recording control.
#pragma once

#include <gtest/gtest.h>

#include "app/playback/score_sequencer.h"
#include "app/playback/tests/sequencer/recording_control.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"

namespace seqtest {

constexpr std::int16_t kQuarter = 480;

struct Score {
    CKvDoc doc;

    explicit Score(long measures = 1, short staves = 1, short beats = 4) {
        quorbel::resetEngineContext();
        doc.CreateDocument(staves, static_cast<LONG>(measures), 1, beats, 4);
        system().m_nTimeBase = kQuarter;
        for (short s = 0; s < staves; ++s) {
            staff(s).m_abyChannel[0] = static_cast<std::uint8_t>(s);
            for (long m = 0; m < measures; ++m) meas(static_cast<short>(m), s).m_nWholeCount = static_cast<std::int16_t>(beats * kQuarter);
        }
    }
    ~Score() { quorbel::resetEngineContext(); }

    CKvSystem& system() { return *doc.mainSystem(); }
    CKvMeas& meas(short i = 0, short s = 0) { return *system().GetMeas(s, i); }
    CKvStaff& staff(short i = 0) { return *system().GetStaff(i); }

    // A note of voice 1 at start (ticks) lasting length, with its MIDI head.
    CKvMsg* note(CKvMeas& m, std::int16_t start, std::uint16_t length, std::uint8_t key, std::uint8_t velocity = 100,
                 std::uint16_t value = 3, std::uint16_t flags = 0) {
        auto* msg = new CKvMsg(&m);
        msg->m_nKind = MsgKind::Note;
        msg->m_nVoice = 1;
        msg->m_wType = value;
        msg->m_nX = static_cast<std::int16_t>(m.m_nWholeCount > 0 ? start * 256 / m.m_nWholeCount : 0);
        m.AddMsg(msg, 1, 1);
        msg->MakeMidiMsgFromY(1);
        NoteHead head;
        head.key = key;
        head.velocity = velocity;
        head.velocity2 = 64;
        head.voice = 1;
        head.length = length;
        msg->SetNoteHead(head);
        msg->m_wStartTime = start;
        msg->m_wPlayTime = length;
        msg->m_wFlags = flags;
        return msg;
    }
    // A symbol of kind attached to owner.
    CKvMsg* attach(CKvMsg& owner, std::uint8_t kind) {
        auto* msg = new CKvMsg(&owner);
        msg->m_nKind = kind;
        msg->m_nVoice = 1;
        owner.AddMsg(msg, 1, 1);
        return msg;
    }
};

struct SequencerTest : ::testing::Test {
    RecordingControl control;
    partivona::playback::ScoreSequencer seq;

    // Notes play at their own velocities unless a test turns dynamics on (a staff without a dynamic
    // plays at level 5 then).
    SequencerTest() { seq.options().dynamics = false; }

    void run(Score& score, int forPlay, int countIn = 0) {
        seq.Attach(&score.doc, &control, 0);
        seq.BuildSequence(forPlay, countIn);
    }
    void TearDown() override { CKvCtrlTool::m_fPlaying = 0; }
};

}  // namespace seqtest
