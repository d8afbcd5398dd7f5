// The play control into the built-in synthesizer in render mode, on the manual clock: what sounds, and
// when. Skipped without a General MIDI SoundFont.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "midicontrol/devices/stream_playback.h"
#include "midicontrol/devices/tests/device_fixture.h"
#include "midicontrol/song/score.h"
#include "platform/midi/fluidsynth_backend.h"
#include "platform/midi/midi_layer.h"
#include "platform/testing/manual_clock.h"

using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t kRate = 44100;
constexpr std::uint8_t kXylophone = 13;          // a sharp attack and a short decay: clear onsets

// Times (ms) where the sound rises from quiet to loud: the start of each note.
std::vector<double> onsets(const std::vector<std::int16_t>& stereo) {
    std::vector<double> level;  // the loudest sample of each millisecond
    const std::size_t frames = stereo.size() / 2;
    // Both borders are computed from ms, so rounding does not add up at 44.1 frames per
    // millisecond: ms 9 covers frames 396 to 440. An incomplete last millisecond is left out.
    for (std::size_t ms = 0; (ms + 1) * kRate / 1000 <= frames; ++ms) {
        double peak = 0;
        // The samples of both channels alternate. Doubling after the division keeps the start
        // index even, so whole frames are scanned.
        for (std::size_t i = ms * kRate / 1000 * 2; i < (ms + 1) * kRate / 1000 * 2; ++i)
            peak = std::max(peak, std::abs(static_cast<double>(stereo[i])));
        level.push_back(peak);
    }
    // Needs at least one full millisecond of sound; the caller checks the size first.
    const double loudest = *std::max_element(level.begin(), level.end());
    // Two limits keep ripples in a decaying note from counting as new notes. With a loudest level
    // of 10000, a note begins above 2000 and another can follow only after a drop below 200.
    const double high = loudest * 0.2;
    const double low = loudest * 0.02;
    std::vector<double> found;
    bool sounding = false;
    for (std::size_t ms = 0; ms < level.size(); ++ms) {
        if (!sounding && level[ms] > high) {
            // The note began where its rise passed a quarter of its own peak.
            const std::size_t end = std::min(level.size(), ms + 50);
            const double peak = *std::max_element(level.begin() + static_cast<std::ptrdiff_t>(ms),
                                                  level.begin() + static_cast<std::ptrdiff_t>(end));
            // Steps back only for notes quieter than 0.8 of the loudest, where a quarter of the
            // peak lies below the start limit. With a loudest level of 10000 and a peak of 6000,
            // it goes back over milliseconds above 1500.
            std::size_t begin = ms;
            while (begin > 0 && level[begin - 1] > peak / 4) --begin;
            found.push_back(static_cast<double>(begin));
            sounding = true;
        } else if (sounding && level[ms] < low) {
            sounding = false;
        }
    }
    return found;
}

}  // namespace

TEST(Render, ACMajorScaleInQuartersAt120BpmStartsEvery500Ms) {
    if (platform::midi::findSoundFont({}).empty()) GTEST_SKIP() << "no General MIDI SoundFont";
    plindor::resetPlindorContext();
    platform::ManualClock clock;
    platform::midi::FluidSynthRenderer renderer({}, clock, kRate);
    ASSERT_TRUE(renderer.ready());
    std::vector<std::int16_t> frames;
    {
        platform::midi::MidiLayer layer({&renderer}, clock);
        const devicetest::InstalledLayer installed(layer);
        CScore& play = plindor::plindorContext().playSong();
        CScore& staging = plindor::plindorContext().stagingSong();
        const std::int16_t scale[] = {60, 62, 64, 65, 67, 69, 71, 72};
        for (std::int32_t m = 0; m < 3; ++m) {
            // 1920 ticks are four quarters of 480, so a measure lasts 2000 ms at this tempo.
            play.SetPlayTimeToMeas(m, 1920);
            // Each measure is filled in the staging song first, then passed to the playing song by
            // OneMeasToScore.
            staging.SelectMeas(m);
            // 500000 microseconds per quarter is 120 BPM. Tempo and instrument are set only in the
            // first measure and stay in force for the second.
            if (m == 0) staging.AddMidiMsg(0, 0, tempoMsg(500000), {});
            if (m == 0) staging.AddMidiMsg(0, 0, packShortMsg(0xC0, kXylophone, 0), {});
            // The third measure gets no notes, which leaves the last one, begun at 3500 ms, time
            // to fade.
            for (int beat = 0; beat < 4 && m < 2; ++beat) {
                // Measure 1, beat 2 takes scale[6], key 71.
                const std::int16_t key = scale[m * 4 + beat];
                staging.AddNoteOn(0, 0, beat * 480, 0, key, 100, 240);
                staging.AddNoteOff(0, 0, beat * 480 + 240, key, 0);
            }
            play.OneMeasToScore(staging, m);
            play.AddPlayOrder(m);
        }
        ASSERT_EQ(plindor::StrmDevOpen(0), 1);
        plindor::SetStrmDevToTrack(-1, 0);
        // Onsets are measured from the first rendered frame, so no clock time may pass before
        // PlayStart.
        const platform::ClockTime start = clock.now();
        plindor::PlayStart();
        while (plindor::IsPlaying() && clock.now() - start < 20s) clock.sleepFor(10ms);
        EXPECT_FALSE(plindor::IsPlaying());
        plindor::resetPlindorContext();
        frames = renderer.render(start + 6s);
        // When the variable is set, its value is the path where the same six seconds are also
        // written as a wave file.
        if (const char* keep = std::getenv("PARTIVONA_KEEP_RENDER")) {
            EXPECT_TRUE(renderer.writeWav(keep, start + 6s));
        }
    }
    // Six seconds of two channels: 529200 samples.
    ASSERT_EQ(frames.size(), std::size_t{6} * kRate * 2);
    const std::vector<double> found = onsets(frames);
    // The exact count also rejects a note heard twice. It must hold before the loop, which pairs
    // each onset with its note by index.
    ASSERT_EQ(found.size(), 8u);
    for (std::size_t i = 0; i < found.size(); ++i)
        EXPECT_NEAR(found[i], 500.0 * static_cast<double>(i), 5.0) << "note " << i;
}

TEST(Render, AWaveFileHoldsWhatWasRendered) {
    if (platform::midi::findSoundFont({}).empty()) GTEST_SKIP() << "no General MIDI SoundFont";
    platform::ManualClock clock;
    platform::midi::FluidSynthRenderer renderer({}, clock, 22050);
    // The process number keeps test runs at the same time from writing to one file.
    const auto path = std::filesystem::temp_directory_path() / ("partivona-render-" + std::to_string(::getpid()) + ".wav");
    ASSERT_TRUE(renderer.writeWav(path.string(), platform::ClockTime{100000}));
    // 100000 microseconds at 22050 Hz are 2205 frames of two 16-bit samples, 4 bytes each, after a
    // 44-byte header: 8864 bytes.
    EXPECT_EQ(std::filesystem::file_size(path), 44u + 2205u * 4u);
    std::filesystem::remove(path);
    // A path that cannot be created is reported by the return value.
    EXPECT_FALSE(renderer.writeWav("/nonexistent-folder/x.wav", platform::ClockTime{1000}));
}
