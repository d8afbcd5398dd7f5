// A scale and open triads on an organ played through the real control into the synthesizer's render
// mode: each note's fundamental is the strongest of its neighbours within three semitones, and each note
// starts within 20 ms of its time in the export.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>

#include "app/playback/tests/sequencer/sequencer_fixture.h"
#include "platform/midi/fluidsynth_backend.h"
#include "platform/testing/scoped_data_dir.h"
#include "tools/playscore/score_render.h"

namespace seqtest {
namespace {

constexpr int kOrgan = 17;             // program (from 1): drawbar organ
constexpr double kTickUs = 500000.0 / kQuarter;
constexpr double kLeadInUs = 120 * kTickUs;
constexpr double kWindowS = 0.1;       // Goertzel window
constexpr double kOnsetToleranceS = 0.02;
// Semitones from a key at which the organ sounds it too: its sub-octave and harmonics 1 to 6.
constexpr std::array<int, 7> kHarmonics{-12, 0, 12, 19, 24, 28, 31};

struct Wav {
    std::uint32_t rate = 0;
    std::vector<double> mono;
};

Wav readWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> b{std::istreambuf_iterator<char>(in), {}};
    Wav wav;
    auto u32 = [&](std::size_t at) { return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24); };
    if (b.size() < 44) return wav;
    std::size_t at = 12;
    while (at + 8 <= b.size()) {
        const std::string id(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 4);
        const std::uint32_t size = u32(at + 4);
        if (id == "fmt ") wav.rate = u32(at + 12);
        if (id == "data") {
            for (std::size_t i = at + 8; i + 3 < b.size() && i + 3 < at + 8 + size; i += 4) {
                const auto l = static_cast<std::int16_t>(b[i] | b[i + 1] << 8);
                const auto r = static_cast<std::int16_t>(b[i + 2] | b[i + 3] << 8);
                wav.mono.push_back((l + r) / 2.0);
            }
            break;
        }
        at += 8 + size + (size & 1);
    }
    return wav;
}

double goertzel(const Wav& wav, double startS, double lengthS, double hz) {
    const auto first = static_cast<std::size_t>(std::max(0.0, startS) * wav.rate);
    const auto count = static_cast<std::size_t>(lengthS * wav.rate);
    const double w = 2 * std::numbers::pi * hz / wav.rate;
    double s1 = 0, s2 = 0;
    for (std::size_t i = first; i < first + count && i < wav.mono.size(); ++i) {
        const double s = wav.mono[i] + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
}

double rms(const Wav& wav, double startS, double lengthS) {
    const auto first = static_cast<std::size_t>(std::max(0.0, startS) * wav.rate);
    const auto count = static_cast<std::size_t>(lengthS * wav.rate);
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = first; i < first + count && i < wav.mono.size(); ++i, ++n) sum += wav.mono[i] * wav.mono[i];
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0;
}

double hzOf(int key) { return 440.0 * std::pow(2.0, (key - 69) / 12.0); }

TEST(SynthRender, ScaleAndTriadsSoundAtTheirPitchAndTime) {
    if (platform::midi::findSoundFont("").empty()) GTEST_SKIP() << "no General MIDI SoundFont";
    const auto dir = std::filesystem::temp_directory_path() / ("seq_synth_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    platform::testing::ScopedDataDir data(dir.string());
    // Measures 1-2: a C major scale from C5 in quarters sounding half their length (a gap before each
    // onset); measures 3-4: open triads (fifth and sixth apart) in half notes.
    const std::vector<int> scale{72, 74, 76, 77, 79, 81, 83, 84};
    const std::vector<std::vector<int>> triads{{60, 67, 76}, {65, 72, 81}, {67, 74, 83}, {60, 67, 76}};
    struct Expected {
        int key;
        double at;
        std::vector<int> chord;  // the keys sounding with it
    };
    std::vector<Expected> expected;
    {
        Score score(4, 1);
        score.staff().m_abyProgram[0] = kOrgan;
        for (std::size_t i = 0; i < scale.size(); ++i) {
            const auto m = static_cast<short>(i / 4);
            const auto start = static_cast<std::int16_t>((i % 4) * kQuarter);
            score.note(score.meas(m), start, kQuarter / 2, static_cast<std::uint8_t>(scale[i]));
            expected.push_back({scale[i], (kLeadInUs + (m * 4 * kQuarter + start) * kTickUs) / 1e6, {scale[i]}});
        }
        for (std::size_t i = 0; i < triads.size(); ++i) {
            const auto m = static_cast<short>(2 + i / 2);
            const auto start = static_cast<std::int16_t>((i % 2) * 2 * kQuarter);
            for (int key : triads[i]) {
                CKvMsg* n = score.note(score.meas(m), start, kQuarter, static_cast<std::uint8_t>(key));
                n->m_wType = 2;
                expected.push_back({key, (kLeadInUs + (m * 4 * kQuarter + start) * kTickUs) / 1e6, triads[i]});
            }
        }
        const std::string wavPath = (dir / "organ.wav").string();
        const playscore::RenderResult r = playscore::renderScore(score.doc, {}, wavPath, "");
        ASSERT_TRUE(r.ok) << r.error;
        const Wav wav = readWav(wavPath);
        ASSERT_GT(wav.rate, 0u);
        for (const Expected& e : expected) {
            SCOPED_TRACE("key " + std::to_string(e.key) + " at " + std::to_string(e.at));
            const double own = goertzel(wav, e.at + 0.02, kWindowS, hzOf(e.key));
            for (int d = -3; d <= 3; ++d) {
                // A neighbour that another chord tone or one of its first harmonics sounds is no rival.
                const int n = e.key + d;
                const bool sounded = std::any_of(e.chord.begin(), e.chord.end(), [&](int c) {
                    return std::find(kHarmonics.begin(), kHarmonics.end(), n - c) != kHarmonics.end();
                });
                if (d != 0 && !sounded) {
                    EXPECT_GT(own, goertzel(wav, e.at + 0.02, kWindowS, hzOf(n))) << "neighbour " << d;
                }
            }
        }
        // Onsets: going back from inside the note, the last 2-ms step still below a quarter of the note's
        // level (before it lie the gap and the previous note's release).
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (i > 0 && expected[i].at == expected[i - 1].at) continue;
            const double level = rms(wav, expected[i].at + 0.03, 0.05);
            double onset = -1;
            for (double t = expected[i].at + 0.03; t > expected[i].at - 0.1; t -= 0.002)
                if (rms(wav, t, 0.002) < level / 4) {
                    onset = t + 0.002;
                    break;
                }
            EXPECT_NEAR(onset, expected[i].at, kOnsetToleranceS) << "onset of note " << i;
        }
    }
    std::filesystem::remove_all(dir);
}


// Expression through the synthesizer: a piano's notes under fff sound louder than under ppp, and a note
// under an octave line sounds an octave up.
TEST(SynthRender, DynamicsAndAnOctaveLineAreHeard) {
    if (platform::midi::findSoundFont("").empty()) GTEST_SKIP() << "no General MIDI SoundFont";
    const auto dir = std::filesystem::temp_directory_path() / ("seq_synth_expr_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        platform::testing::ScopedDataDir data(dir.string());
        Score score(3, 1);
        score.staff().m_abyProgram[0] = 1;
        const auto addSymbol = [&](short m, std::uint8_t kind, std::uint16_t type) {
            auto* msg = new CKvMsg(&score.meas(m));
            msg->m_nKind = kind;
            msg->m_nVoice = 1;
            msg->m_wType = type;
            score.meas(m).AddMsg(msg, 1, 1);
        };
        addSymbol(0, MsgKind::Dynamic, 1);
        addSymbol(1, MsgKind::Dynamic, 8);
        addSymbol(2, MsgKind::OctaveLine, 1);  // length 0: to the end of the staff
        for (short m = 0; m < 2; ++m)
            for (std::int16_t start : {480, 1440}) score.note(score.meas(m), start, kQuarter, 67);
        score.note(score.meas(2), 480, 2 * kQuarter, 60);
        const std::string wavPath = (dir / "expression.wav").string();
        const playscore::RenderResult r = playscore::renderScore(score.doc, {}, wavPath, "");
        ASSERT_TRUE(r.ok) << r.error;
        const Wav wav = readWav(wavPath);
        ASSERT_GT(wav.rate, 0u);
        const auto at = [](int measure, int tick) { return (kLeadInUs + (measure * 4 * kQuarter + tick) * kTickUs) / 1e6; };
        const double soft = rms(wav, at(0, 480) + 0.02, 0.2) + rms(wav, at(0, 1440) + 0.02, 0.2);
        const double loud = rms(wav, at(1, 480) + 0.02, 0.2) + rms(wav, at(1, 1440) + 0.02, 0.2);
        EXPECT_GT(loud, 2 * soft);
        const double up = goertzel(wav, at(2, 480) + 0.05, kWindowS, hzOf(72));
        const double written = goertzel(wav, at(2, 480) + 0.05, kWindowS, hzOf(60));
        EXPECT_GT(up, 4 * written);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace seqtest
