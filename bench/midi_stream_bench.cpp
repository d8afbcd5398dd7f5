// Lateness of stream playback: a dense song (16 tracks of sixteenth notes, 60 s at 120 bpm) played
// through the play control on the steady clock, (1) into the fake sink, (2) into the built-in synthesizer
// on a JACK dummy server this benchmark starts and stops (skipped without jackd or a SoundFont). For each
// note on: the time it reached the device minus the time the tempo map gives it. Prints p50, p99 and the
// most, in microseconds (the goal is p99 under 1 ms), and for the synthesizer also how long its note on
// call took (it waits while the synthesizer renders a period).
//
// Usage: midi_stream_bench [seconds of music, default 60]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "midicontrol/devices/stream_playback.h"
#include "midicontrol/song/score.h"
#include "platform/midi/fluidsynth_backend.h"
#include "platform/midi/midi_layer.h"
#include "platform/testing/fake_midi.h"
#include "platform/testing/jack_server.h"

using namespace platform;
using namespace platform::midi;

namespace {

constexpr int kTracks = 16;
constexpr std::int32_t kMeasureTicks = 1920;  // 4/4 at 480 ticks a quarter: 2 s at 120 bpm
constexpr std::int32_t kSixteenth = 120;

// Stages the song the way the score sequencer does: measure 0 is the lead-in, the play order 0, 1, ...
void buildSong(int measures) {
    CScore& play = plindor::plindorContext().playSong();
    CScore& staging = plindor::plindorContext().stagingSong();
    for (std::int32_t m = 0; m <= measures; ++m) {
        play.SetPlayTimeToMeas(m, kMeasureTicks);
        play.SetPakToMeas(m, 4, 4);
        staging.SelectMeas(m);
        if (m == 0) staging.AddMidiMsg(0, 0, tempoMsg(500000), {});
        for (std::int16_t track = 0; m > 0 && track < kTracks; ++track) {
            const auto channel = static_cast<std::int16_t>(track == 9 ? 10 : track);
            for (std::int32_t t = 0; t < kMeasureTicks; t += kSixteenth) {
                const auto key = static_cast<std::int16_t>(36 + (track * 5 + t / kSixteenth * 3) % 48);
                staging.AddNoteOn(track, channel, t, 0, key, 90, kSixteenth / 2);
                staging.AddNoteOff(track, channel, t + kSixteenth / 2, key, 0);
            }
        }
        play.OneMeasToScore(staging, m);
        play.AddPlayOrder(m);
    }
}

void report(const char* what, std::vector<std::int64_t> lateness) {
    if (lateness.empty()) {
        std::printf("%-44s no note ons\n", what);
        return;
    }
    std::sort(lateness.begin(), lateness.end());
    const auto at = [&lateness](double share) {
        return lateness[std::min(lateness.size() - 1, static_cast<std::size_t>(share * static_cast<double>(lateness.size())))];
    };
    std::printf("%-44s %7zu note ons  p50 %6lld us  p99 %6lld us  max %6lld us\n", what, lateness.size(),
                static_cast<long long>(at(0.50)), static_cast<long long>(at(0.99)),
                static_cast<long long>(lateness.back()));
}

// Plays the song on device 0 of the layer until it ends (at most the music's length and 10 s).
void play(MidiLayer& layer, int measures) {
    midiContext().layer = &layer;
    plindor::resetPlindorContext();
    buildSong(measures);
    if (plindor::StrmDevOpen(0) != 1) {
        std::printf("device 0 did not open\n");
        std::exit(1);
    }
    plindor::SetStrmDevToTrack(-1, 0);
    plindor::PlayStart();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(measures * 2 + 10);
    while (plindor::IsPlaying() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    plindor::resetPlindorContext();
    midiContext().reset();
}

bool isNoteOn(std::span<const std::uint8_t> m) { return m.size() == 3 && (m[0] & 0xF0) == 0x90 && m[2] > 0; }

// Forwards to another back end's ports and notes how late each note on reaches them.
class TimedBackend final : public MidiBackend {
public:
    TimedBackend(MidiBackend& inner, Clock& clock) : inner_(inner), clock_(clock) {}
    std::size_t outputCount() const override { return inner_.outputCount(); }
    std::size_t inputCount() const override { return 0; }
    MMRESULT outputCaps(std::size_t i, MIDIOUTCAPS& caps) const override { return inner_.outputCaps(i, caps); }
    MMRESULT inputCaps(std::size_t, MIDIINCAPS&) const override { return MMSYSERR_BADDEVICEID; }
    MMRESULT openInput(std::size_t, MidiInputReceiver&, std::unique_ptr<MidiInPort>&) override { return MMSYSERR_BADDEVICEID; }
    MMRESULT openOutput(std::size_t i, std::unique_ptr<MidiOutPort>& port) override {
        std::unique_ptr<MidiOutPort> inner;
        const MMRESULT r = inner_.openOutput(i, inner);
        if (r == MMSYSERR_NOERROR) port = std::make_unique<Port>(*this, std::move(inner));
        return r;
    }
    std::vector<std::int64_t> lateness() {
        std::lock_guard lock(mutex_);
        return lateness_;
    }
    // How long each note on call took inside the back end.
    std::vector<std::int64_t> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    class Port final : public MidiOutPort {
    public:
        Port(TimedBackend& owner, std::unique_ptr<MidiOutPort> inner) : owner_(owner), inner_(std::move(inner)) {}
        void send(ClockTime due, std::span<const std::uint8_t> message) override {
            const ClockTime before = owner_.clock_.now();
            inner_->send(due, message);
            if (!isNoteOn(message)) return;
            const ClockTime after = owner_.clock_.now();
            std::lock_guard lock(owner_.mutex_);
            owner_.lateness_.push_back((before - due).count());
            owner_.calls_.push_back((after - before).count());
        }

    private:
        TimedBackend& owner_;
        std::unique_ptr<MidiOutPort> inner_;
    };

    MidiBackend& inner_;
    Clock& clock_;
    std::mutex mutex_;
    std::vector<std::int64_t> lateness_;
    std::vector<std::int64_t> calls_;
};

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 60;
    const int measures = seconds / 2;
    Clock& clock = steadyClock();
    std::printf("dense song: %d tracks of sixteenths, %d measures (%d s) at 120 bpm\n", kTracks, measures, measures * 2);

    {
        FakeMidiSink sink(clock);
        MidiLayer layer({&sink}, clock);
        play(layer, measures);
        std::vector<std::int64_t> lateness;
        for (const auto& s : sink.sent())
            if (isNoteOn(s.bytes)) lateness.push_back((s.at - s.due).count());
        report("steady clock, fake sink:", lateness);
    }

    if (!testing::JackServer::installed() || findSoundFont({}).empty()) {
        std::printf("%-44s skipped (no jackd or no SoundFont)\n", "built-in synthesizer on a JACK dummy server:");
        return 0;
    }
    testing::JackServer server;
    if (!server.start("bench")) {
        std::printf("the JACK dummy server did not answer\n");
        return 1;
    }
    FluidSynthBackend synth({});
    if (synth.audioDriver() != "jack") {
        std::printf("the synthesizer did not start on JACK\n");
        return 1;
    }
    TimedBackend timed(synth, clock);
    MidiLayer layer({&timed}, clock);
    play(layer, measures);
    report("built-in synthesizer on a JACK dummy server:", timed.lateness());
    report("  time inside the synthesizer's note on call:", timed.calls());
    return 0;
}
