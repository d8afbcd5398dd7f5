/*
 * Plays a score without waiting for real time: a manual clock is stepped by hand, and the
 * synthesizer, the MIDI layer and the play loop share it, so the WAV covers the time stepped here.
 * ScoreSequencer turns the document into events, DispatchPlayControl passes them to a control
 * created by class id, and Site queues the control's tasks until the loop runs them. The layer has
 * to be in the global MIDI context before the control is made, and both global contexts are reset
 * at the end. Failures collect in result.error, from which ok is derived.
 */
#include "tools/playscore/score_render.h"

#include <chrono>
#include <deque>
#include <functional>
#include <memory>

#include "app/playback/dispatch_play_control.h"
#include "app/playback/score_sequencer.h"
#include "midicontrol/controls/plindor_module.h"
#include "midicontrol/controls/varl_interface.h"
#include "midicontrol/song/plindor_context.h"
#include "platform/com/com_module.h"
#include "platform/com/control.h"
#include "platform/midi/fluidsynth_backend.h"
#include "platform/midi/midi_layer.h"
#include "platform/testing/manual_clock.h"

namespace playscore {

namespace {

constexpr auto kStep = std::chrono::milliseconds(10);  // clock step while playing
constexpr auto kTail = std::chrono::seconds(2);        // rendered after the last measure (release tails)
// Counted in kStep units: 100 steps of 10 ms are one second, so the cap is 180000 steps and has to
// change together with kStep.
constexpr int kMaxSteps = 100 * 60 * 30;               // 30 minutes at most

// The host side of the control: messages are dropped, tasks run on the caller's loop.
class Site final : public platform::com::ControlSite {
public:
    std::uint32_t windowId() const override { return 1; }
    void postMessage(std::uint32_t, std::uint32_t, std::uintptr_t, std::intptr_t) override {}
    void pumpOneMessage() override { runTasks(); }
    void runOnUiThread(std::function<void()> task) override {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    void invalidate() override {}
    bool hasMainWindow() const override { return false; }
    platform::ui::MessagePresenter* messagePresenter() override { return nullptr; }
    // Takes one task at a time and releases the lock before running it, so a task may queue
    // another through runOnUiThread without deadlocking. A task queued that way still runs in this
    // call, which ends only on an empty queue.
    void runTasks() {
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard lock(mutex_);
                if (tasks_.empty()) return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
};

}  // namespace

RenderResult renderScore(CKvDoc& doc, const std::array<std::string, 6>& texts, const std::string& wavPath,
                         const std::string& midPath, const std::string& soundFont) {
    RenderResult result;
    const std::string font = platform::midi::findSoundFont(soundFont);
    if (font.empty()) {
        result.error = "no SoundFont";
        return result;
    }
    platform::ManualClock clock;
    platform::midi::FluidSynthRenderer synth(font, clock);
    if (!synth.ready()) {
        result.error = "the SoundFont does not load: " + font;
        return result;
    }
    platform::midi::MidiLayer layer({&synth}, clock);
    // The global context holds the address of a local, so a return after this line has to reset it
    // first.
    platform::midi::midiContext().layer = &layer;
    plindor::resetPlindorContext();
    if (DllRegisterServer() != platform::com::S_OK) {
        result.error = "the control module cannot be registered";
        platform::midi::midiContext().reset();
        return result;
    }
    // Declared outside the block below so that it outlives the control, which is given its
    // address.
    Site site;
    {
        platform::com::ComContext context;
        std::unique_ptr<platform::com::Control> control;
        if (context.CreateControl(varl::kClsidVarlPlay, &site, control) != platform::com::S_OK || !control) {
            result.error = "the play control cannot be made";
        } else {
            partivona::DispatchPlayControl play(control.get());
            partivona::playback::ScoreSequencer seq;
            seq.SetTexts({}, texts);
            if (!midPath.empty()) {
                seq.Attach(&doc, &play, 0);
                seq.BuildSequence(0, 0);
                play.AddMetaEvent(5, seq.headerTitle());
                // A failed export does not stop the playing, but the recorded error later keeps
                // the WAV from being written.
                if (!play.SaveFile(midPath)) result.error = "the MIDI file cannot be written: " + midPath;
            }
            platform::com::Call(*control, varl::play::StrmDevOpen, std::int16_t{0});
            const platform::ClockTime start = clock.now();
            seq.Attach(&doc, &play, 0);
            seq.BuildSequence(1, 0);
            int steps = 0;
            // Time moves by the sleep in the loop, and the queued tasks run before the control is
            // asked again. The step limit ends a song that never reports its end.
            while (platform::com::Call(*control, varl::play::IsPlaying).value != 0 && steps++ < kMaxSteps) {
                clock.sleepFor(kStep);
                site.runTasks();
            }
            clock.sleepFor(kTail);
            play.PlayStop();
            site.runTasks();
            platform::com::Call(*control, varl::play::StrmDevClose, std::int16_t{0});
            // Includes the tail: 300 steps of 10 ms and the 2 s after them give 5 s.
            result.seconds = std::chrono::duration<double>(clock.now() - start).count();
            result.leadInUs = 0;
            if (result.error.empty() && !synth.writeWav(wavPath, clock.now())) result.error = "the WAV file cannot be written: " + wavPath;
        }
    }
    plindor::resetPlindorContext();
    platform::midi::midiContext().reset();
    result.ok = result.error.empty();
    return result;
}

}  // namespace playscore
