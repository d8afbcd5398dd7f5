// The score sequencer over any score a file can hold: a loaded score (damaged measure lengths, stray
// tie and grace flags, MIDI message symbols, chord symbols with patterns) is played and exported into a
// control that only checks what it is given.
#include <cstdint>
#include <cstdlib>

#include "app/playback/score_play_control.h"
#include "app/playback/score_sequencer.h"
#include "app/shell/score_file.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_ctrl_tool.h"
#include "platform/core/byte_stream.h"
#include "platform/ui/message_box.h"

namespace {

class SilentPresenter : public platform::ui::MessagePresenter {
public:
    int present(const platform::ui::Message& message) override { return platform::ui::defaultAnswer(message.style); }
};

// Aborts on what the control must never be given: a long buffer shorter than its count, a key or
// velocity outside 0..127, a channel outside 0..15.
class CheckingControl final : public partivona::ScorePlayControl {
public:
    void SetTickParam(const std::array<std::int16_t, 7>&) override {}
    void PlayStop() override {}
    void ResetBuffer() override {}
    void AddMetaEvent(int, const std::string&) override {}
    bool SaveFile(const std::string&) override { return true; }
    void AddMidiMsg(S, L, L, L, std::span<const std::uint8_t> longMsg, S size) override {
        if (size < 0 || static_cast<std::size_t>(size) > longMsg.size()) std::abort();
    }
    void AddNoteOn(S, S ch, L, L, L, S key, S vel, L) override { check(ch, key, vel); }
    void AddNoteOff(S, S ch, L, L, S key, S vel) override { check(ch, key, vel); }
    void PlayStart() override {}
    void SetNextPlayMeasID(L, L) override {}
    void SetPakToMeas(S, S, S) override {}
    S SetStrmDevToTrack(S, S) override { return 0; }
    void SetTimeDiv(S) override {}
    S IsOpen(S) override { return 1; }
    void SetPlayTimeToMeas(L, L) override {}
    void OneMeasToScore(L) override {}
    void DirectMidiOut(S, L, std::span<const std::uint8_t> longMsg, S size, S) override {
        if (size < 0 || static_cast<std::size_t>(size) > longMsg.size()) std::abort();
    }
    void SetMuteTrack(S, S) override {}
    void SetChannelVol(S, S) override {}
    void SetTrackVol(S, S) override {}
    void SetTrackName(S, std::span<const std::uint8_t> name, S size) override {
        if (size < 0 || static_cast<std::size_t>(size) > name.size()) std::abort();
    }
    void EnableTickPlay(S) override {}

private:
    static void check(S ch, S key, S vel) {
        if (ch < 0 || ch > 15 || key < 0 || key > 127 || vel < 0 || vel > 127) std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static SilentPresenter presenter;
    platform::ui::uiContext().presenter = &presenter;
    {
        partivona::ScoreFileBlocks blocks;
        CKvDoc doc;
        doc.askRebuildPages_ = [] { return true; };
        platform::ByteReader in(data, size);
        if (partivona::ReadScoreFile(blocks, doc, in, partivona::ScoreFileType::Zmf) == 1) {
            CheckingControl control;
            partivona::playback::ScoreSequencer seq;
            seq.Attach(&doc, &control, 0);
            seq.BuildSequence(1, 1);
            seq.BuildSequence(0, 0);
        }
    }
    CKvCtrlTool::m_fPlaying = 0;
    quorbel::resetEngineContext();
    return 0;
}
