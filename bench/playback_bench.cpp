// Score sequencer: exporting a score of 8 staves x 1000 measures x 8 eighth notes (goal 0.5 s), and the
// time from the play command to PlayStart (goal 20 ms). The control counts calls and does nothing else.
#include <benchmark/benchmark.h>

#include <functional>

#include "app/playback/score_play_control.h"
#include "app/playback/score_sequencer.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"

namespace {

// Builds a synthetic score of 8 x 1000 x 8 = 64000 notes once per benchmark and drives the
// sequencer over it against a stub control. Each iteration attaches the sequencer to the same
// document and control, then builds the sequence, so both calls are timed while building the score
// is not. One benchmark lets the pass run through and reports the control calls it made; the other
// has the control's start hook request a stop.
constexpr short kStaves = 8;
constexpr LONG kMeasures = 1000;
constexpr int kNotes = 8;

class CountingControl : public partivona::ScorePlayControl {
public:
    void SetTickParam(const std::array<std::int16_t, 7>&) override {}
    void PlayStop() override {}
    void ResetBuffer() override {}
    void AddMetaEvent(int, const std::string&) override {}
    bool SaveFile(const std::string&) override { return true; }
    void AddMidiMsg(S, L, L, L, std::span<const std::uint8_t>, S) override { ++calls; }
    void AddNoteOn(S, S, L, L, L, S, S, L) override { ++calls; }
    void AddNoteOff(S, S, L, L, S, S) override { ++calls; }
    void PlayStart() override {
        // The export benchmark leaves onStart empty, and calling an empty std::function throws,
        // hence the test.
        if (onStart) onStart();
    }
    void SetNextPlayMeasID(L, L) override {}
    void SetPakToMeas(S, S, S) override {}
    S SetStrmDevToTrack(S, S) override { return 0; }
    void SetTimeDiv(S) override {}
    S IsOpen(S) override { return 1; }
    void SetPlayTimeToMeas(L, L) override {}
    void OneMeasToScore(L) override {}
    void DirectMidiOut(S, L, std::span<const std::uint8_t>, S, S) override {}
    void SetMuteTrack(S, S) override {}
    void SetChannelVol(S, S) override {}
    void SetTrackVol(S, S) override {}
    void SetTrackName(S, std::span<const std::uint8_t>, S) override {}
    void EnableTickPlay(S) override {}
    long calls = 0;
    std::function<void()> onStart;
};

struct BigScore {
    CKvDoc doc;
    BigScore() {
        // The engine context is shared state outside this object, so it is reset before the
        // document is filled and again in the destructor, keeping one benchmark's score from
        // leaking into the next.
        quorbel::resetEngineContext();
        doc.CreateDocument(kStaves, kMeasures, 1, 4, 4);
        CKvSystem& system = *doc.mainSystem();
        for (short s = 0; s < kStaves; ++s)
            for (short m = 0; m < kMeasures; ++m) {
                CKvMeas& meas = *system.GetMeas(s, m);
                // Integer division: if a whole note counted 1920, an eighth would be 240 and the
                // last note would start at 7 * 240 = 1680.
                const int eighth = meas.m_nWholeCount / kNotes;
                for (int i = 0; i < kNotes; ++i) {
                    auto* msg = new CKvMsg(&meas);
                    msg->m_nKind = MsgKind::Note;
                    msg->m_nVoice = 1;
                    msg->m_wType = 4;
                    // Spreads the notes evenly over 256 units: 0, 32, 64 and so on up to 224.
                    msg->m_nX = static_cast<std::int16_t>(i * 256 / kNotes);
                    meas.AddMsg(msg, 1, 1);
                    msg->MakeMidiMsgFromY(1);
                    // Set after MakeMidiMsgFromY, so the explicit head, with keys rising from 60
                    // to 67 in each measure, is the last one written.
                    NoteHead head;
                    head.key = static_cast<std::uint8_t>(60 + i);
                    head.velocity = 100;
                    head.length = static_cast<std::uint32_t>(eighth);
                    msg->SetNoteHead(head);
                    msg->m_wStartTime = static_cast<std::int16_t>(i * eighth);
                    msg->m_wPlayTime = static_cast<std::uint16_t>(eighth);
                }
            }
    }
    ~BigScore() { quorbel::resetEngineContext(); }
};

void BM_ExportPass(benchmark::State& state) {
    BigScore score;
    CountingControl control;
    partivona::playback::ScoreSequencer seq;
    for (auto _ : state) {
        seq.Attach(&score.doc, &control, 0);
        seq.BuildSequence(0, 0);
    }
    // The control outlives the loop and its count is never reset, so the total is divided by the
    // iterations to give the calls of one pass.
    state.counters["calls"] = static_cast<double>(control.calls) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ExportPass)->Unit(benchmark::kMillisecond);

void BM_ToPlayStart(benchmark::State& state) {
    BigScore score;
    CountingControl control;
    partivona::playback::ScoreSequencer seq;
    control.onStart = [&] { seq.RequestStop(); };  // the run ends where playback would begin
    for (auto _ : state) {
        seq.Attach(&score.doc, &control, 0);
        seq.BuildSequence(1, 0);
    }
}
BENCHMARK(BM_ToPlayStart)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
