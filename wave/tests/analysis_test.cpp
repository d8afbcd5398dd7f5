// Frame pitch analysis and note blocks: the transform, tones, clean-up and conversion on small
// tables, and whole melodies synthesized here.
#include <gtest/gtest.h>

#include <cmath>

#include "wave/kv_wave_to_midi.h"
#include "wave/tests/signals.h"
#include "wave/wave_recog.h"

using namespace wavetest;

namespace {

// Opens the protected steps for tests.
class Probe : public CKvWaveToMidi {
public:
    using PitchRecogniser::AdjustFrames;
    using PitchRecogniser::CalcBlockResult;
    using PitchRecogniser::CreateSections;
    using PitchRecogniser::GetTransitions;
    using PitchRecogniser::RemoveWells;
    using PitchRecogniser::frame_;

    // Needs Initialize first, which makes the device. The data is replaced without going through
    // the recogniser, so samplesReady_ is not cleared: call PitchAnalisys before
    // FramePitchAnalisys, or the latter may work on the samples converted earlier.
    void setData(const WAVEFORMATEX& format, const std::vector<std::uint8_t>& bytes) {
        CKvWaveData* data = m_pDevice->GetWaveData();
        data->Reset();
        data->SetFormat(format);
        data->Append(bytes.data(), static_cast<DWORD>(bytes.size()));
    }
    // A frequency of 0 stands for an unvoiced frame that still sounds, as bSilent stays 0; such
    // frames count in nSoundFrames but not in nVoicedFrames. No device is needed.
    void setFrames(const std::vector<int>& freqs) {
        m_arrFrame.clear();
        for (const int f : freqs) {
            FRAME_RESULT r;
            r.nFreq[0] = f;
            r.bVoiced = f != 0;
            r.bSilent = 0;
            m_arrFrame.push_back(r);
        }
    }
    std::vector<int> freqs() const {
        std::vector<int> out;
        for (const auto& f : m_arrFrame) out.push_back(f.nFreq[0]);
        return out;
    }
};

// CWaveRecog constructs its base with keepEmptyNotes set and CKvWaveToMidi without, so the two
// probes can show what becomes of notes of zero length.
class WaveRecogProbe : public CWaveRecog {
public:
    using PitchRecogniser::CalcBlockResult;
};

const WAVEFORMATEX kAnalysisFormat = pcmFormat(2, 8000, 16);
// Differs from the analysis format in rate, sample size and channel count, so all three have to be
// converted before the analysis.
const WAVEFORMATEX kMono24At44k = pcmFormat(1, 44100, 24);

// One percent is well under a semitone, which is about 6 %. With the integer 440 the tolerance 440
// * 1 / 100 is cut to 4 Hz; with a double frequency the fraction is kept.
constexpr int kTolerancePercent = 1;

std::vector<int> pitches(const std::vector<MIDI_BLOCK>& notes) {
    std::vector<int> p;
    for (const auto& n : notes) p.push_back(n.nPitch);
    return p;
}

// Begins at 60, the default start pitch, so the recognised pitches, which are counted from the
// first note, equal the written ones.
const std::vector<int> kScale = {60, 62, 64, 65, 67, 69, 71, 72};

std::vector<Note> scaleNotes(int ms) {
    std::vector<Note> notes;
    for (const int p : kScale) notes.push_back({p, ms});
    return notes;
}

}  // namespace

TEST(Fft, RefusesSizesItCannotTransform) {
    Probe r;
    // The ramps give each entry a value of its own, so a refused call that had already begun to
    // reorder or scale the buffers would show.
    for (int i = 0; i < Probe::kFrameSize; ++i) {
        r.m_dReal[static_cast<std::size_t>(i)] = i;
        r.m_dImag[static_cast<std::size_t>(i)] = -i;
    }
    const auto real = r.m_dReal;
    const auto imag = r.m_dImag;
    struct Case {
        int n, m, result;
    };
    // 1000 is no power of two, with or without an exponent; 1024 is not 2^11; 4096 is 2^12 but
    // exceeds the 2048 entries of the buffers. Sizes below 2 give 999 whatever m says, as -8 with
    // 3 shows.
    const Case cases[] = {{1000, 0, 1}, {1000, 10, 1}, {1024, 11, 1}, {4096, 12, 1}, {1, 0, 999}, {0, 0, 999}, {-8, 3, 999}};
    for (const Case& c : cases) {
        EXPECT_EQ(r.FFT(c.n, c.m, 0), c.result) << c.n << " " << c.m;
        EXPECT_EQ(r.m_dReal, real);
        EXPECT_EQ(r.m_dImag, imag);
    }
}

TEST(Fft, TransformsAndDividesByNBothWays) {
    Probe r;
    // A unit impulse: every bin 1 / n; a cosine of bin 3: bins 3 and n - 3 at 1 / 2.
    r.m_dReal.fill(0);
    r.m_dImag.fill(0);
    r.m_dReal[0] = 1;
    // With m = 0 the exponent is derived from n, here 3 for 8.
    ASSERT_EQ(r.FFT(8, 0, 0), 0);
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(r.m_dReal[static_cast<std::size_t>(i)], 1.0 / 8, 1e-12);
    r.m_dReal.fill(0);
    r.m_dImag.fill(0);
    for (int i = 0; i < 64; ++i) r.m_dReal[static_cast<std::size_t>(i)] = std::cos(2 * 3.1415926535 * 3 * i / 64);
    ASSERT_EQ(r.FFT(64, 6, 0), 0);
    for (int i = 0; i < 64; ++i)
        EXPECT_NEAR(r.m_dReal[static_cast<std::size_t>(i)], (i == 3 || i == 61) ? 0.5 : 0.0, 1e-9) << i;
    // Forward then inverse gives the input divided by n.
    std::array<double, Probe::kFrameSize> input{};
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = std::sin(0.37 * static_cast<double>(i)) * 1000 + static_cast<double>(i % 7);
    r.m_dReal = input;
    r.m_dImag.fill(0);
    // The forward call names its exponent and the inverse one derives it, so both ways of calling
    // are covered. An unscaled pair would multiply the input by n; dividing by n twice leaves n /
    // (n x n) = 1 / n.
    ASSERT_EQ(r.FFT(2048, 11, 0), 0);
    ASSERT_EQ(r.FFT(2048, 0, 1), 0);
    for (std::size_t i = 0; i < input.size(); ++i) {
        EXPECT_NEAR(r.m_dReal[i], input[i] / 2048, 1e-9) << i;
        EXPECT_NEAR(r.m_dImag[i], 0.0, 1e-9) << i;
    }
}

TEST(FramePitch, ZeroFrameIsSilentAndFramesPastTheDataAreEmpty) {
    Probe r;
    r.Initialize();
    // Frame 1 covers samples 0 to 2047 and lies wholly in these zeros. Frame 10 starts at 9 x 256
    // = 2304 and reaches 4351, so only its last 256 samples, 32 ms, come from the tone.
    std::vector<float> signal(4096, 0.0f);
    const std::vector<float> tone = render({{69, 200}}, Timbre::Sine, 8000);
    signal.insert(signal.end(), tone.begin(), tone.end());
    r.setData(kAnalysisFormat, encode(signal, kAnalysisFormat));
    r.PitchAnalisys();
    EXPECT_EQ(r.FramePitchAnalisys(1), 0);
    EXPECT_EQ(r.frame_.bSilent, 1);
    EXPECT_EQ(r.frame_.bVoiced, 0);
    EXPECT_EQ(r.frame_.nFreq[0], 0);
    // Frame 10 starts in the silence and runs into the tone, which ends before the frame does.
    EXPECT_NEAR(r.FramePitchAnalisys(10), 440, 440 * kTolerancePercent / 100);
    EXPECT_EQ(r.FramePitchAnalisys(1000), 0);  // past the data
}

TEST(FramePitch, TonesFromC3ToC6WithinOnePercent) {
    Probe r;
    r.Initialize();
    for (const Timbre timbre : {Timbre::Sine, Timbre::Harmonic}) {
        for (int pitch = 48; pitch <= 84; pitch += 1) {
            SCOPED_TRACE(testing::Message() << "pitch " << pitch << (timbre == Timbre::Sine ? " sine" : " harmonic"));
            // 800 ms are 6400 samples, and frame 8 covers samples 1792 to 3839, so it lies inside
            // the tone, away from both its ends.
            r.setData(kAnalysisFormat, encode(render({{pitch, 800}}, timbre, 8000), kAnalysisFormat));
            r.PitchAnalisys();
            const double expected = midiFrequency(pitch);
            EXPECT_NEAR(r.FramePitchAnalisys(8), expected, expected * kTolerancePercent / 100);
        }
    }
}

TEST(FramePitch, HighTonesUpToE7WithinOnePercent) {
    // Periods of 3 to 8 lags at 8 kHz, many of them between two whole lags.
    Probe r;
    r.Initialize();
    for (const Timbre timbre : {Timbre::Sine, Timbre::Harmonic}) {
        // Whole lags would not do here: pitch 96 is 2093 Hz with a period of 3.82 lags, and the
        // nearest whole lag, 4, means 2000 Hz, more than 4 % off. The test passes only if the
        // period is found between lags.
        for (int pitch = 84; pitch <= 100; pitch += 1) {
            SCOPED_TRACE(testing::Message() << "pitch " << pitch << (timbre == Timbre::Sine ? " sine" : " harmonic"));
            r.setData(kAnalysisFormat, encode(render({{pitch, 800}}, timbre, 8000), kAnalysisFormat));
            r.PitchAnalisys();
            const double expected = midiFrequency(pitch);
            EXPECT_NEAR(r.FramePitchAnalisys(8), expected, expected * kTolerancePercent / 100);
        }
    }
}

TEST(FrameCleanUp, AdjustFramesOnTables) {
    struct Case {
        const char* name;
        std::vector<int> in, out;
    };
    // A filled gap takes the frequency before it, 200 and not 205. The first and last frames keep
    // their values in each case, even the lone 200 that opens the first table.
    const Case cases[] = {
        {"single voiced frame between unvoiced ones loses its pitch", {200, 0, 300, 0, 0, 200}, {200, 0, 0, 0, 0, 200}},
        {"gap between neighbours within 5 % is filled", {200, 200, 0, 205, 205, 205}, {200, 200, 200, 205, 205, 205}},
        {"gap between different pitches stays", {200, 200, 0, 300, 300, 300}, {200, 200, 0, 300, 300, 300}},
        {"octave jump of one frame", {200, 200, 400, 200, 200, 200}, {200, 200, 200, 200, 200, 200}},
        {"dip of one frame", {300, 300, 150, 300, 300, 300}, {300, 300, 300, 300, 300, 300}},
        {"a real step stays", {200, 200, 200, 300, 300, 300}, {200, 200, 200, 300, 300, 300}},
        {"outlier after a gap takes the frame after it", {200, 0, 400, 200, 200, 200}, {200, 0, 200, 200, 200, 200}},
    };
    Probe r;
    for (const Case& c : cases) {
        r.setFrames(c.in);
        r.AdjustFrames();
        EXPECT_EQ(r.freqs(), c.out) << c.name;
    }
}

TEST(FrameCleanUp, RemoveWellsOnTables) {
    struct Case {
        std::vector<int> in, out;
    };
    // In the pairs that change, the second frame takes the first one's frequency itself, not an
    // exact multiple or fraction of its own: 603 / 3 would be 201, but 200 is expected. 204 is
    // 1.02 times 200 and counts as the same pitch wavering.
    const Case cases[] = {
        {{200, 401}, {200, 200}},       // twice, within 3 %
        {{400, 199}, {400, 400}},       // half
        {{200, 603}, {200, 200}},       // three times
        {{200, 300}, {200, 300}},       // a fifth stays
        {{200, 204}, {200, 204}},       // under 1.03 stays
        {{200, 0, 400}, {200, 0, 400}}, // not across a gap
    };
    Probe r;
    for (const Case& c : cases) {
        r.setFrames(c.in);
        r.RemoveWells();
        EXPECT_EQ(r.freqs(), c.out);
    }
}

TEST(Sections, TransitionsAndSectionsOnFrameTables) {
    Probe r;  // tempo 100, minimum length 8: sections of at least 9 frames, cut above 27
    // The 9 frames come from the shortest note: a quarter at tempo 100 lasts 600 ms, an eighth 300
    // ms, and 300 / 32 is 9.4. The two runs of 20 frames are under the limit of 27, so only the
    // change of pitch divides them.
    std::vector<int> freqs(20, 200);
    freqs.insert(freqs.end(), 20, 300);
    r.setFrames(freqs);
    r.CalcSection();
    ASSERT_EQ(r.m_arrBlock.size(), 2u);
    EXPECT_EQ(r.m_arrBlock[0].nFreq, 200);
    EXPECT_EQ(r.m_arrBlock[1].nFreq, 300);
    EXPECT_EQ(r.m_arrBlock[0].nStartFrame, 0);
    EXPECT_EQ(r.m_arrBlock[1].nEndFrame, 39);
    EXPECT_EQ(r.m_arrBlock[0].nEndFrame + 1, r.m_arrBlock[1].nStartFrame);
    // A transition found one frame early or late is accepted; the check before this one still
    // requires that no frame is lost or shared between the sections.
    EXPECT_NEAR(r.m_arrBlock[1].nStartFrame, 20, 1);
    EXPECT_EQ(r.GetBlockNum(39), 1);
    EXPECT_EQ(r.GetBlockNum(40), -1);

    // A gap splits one pitch into two sections; a section shorter than 3/5 of the minimum is dropped.
    freqs.assign(15, 200);
    // The runs are: 200 Hz in frames 0 to 14, a gap to 19, 200 Hz in 20 to 34, a gap to 37, and
    // 250 Hz in 38 to 41. The last run has 4 frames, under 3/5 of 9 = 5.4, and gives no section.
    // The first section ends at 15, so it takes in one frame of the gap.
    freqs.insert(freqs.end(), 5, 0);
    freqs.insert(freqs.end(), 15, 200);
    freqs.insert(freqs.end(), 3, 0);
    freqs.insert(freqs.end(), 4, 250);
    r.setFrames(freqs);
    r.CalcSection();
    ASSERT_EQ(r.m_arrBlock.size(), 2u);
    EXPECT_EQ(r.m_arrBlock[0].nEndFrame, 15);
    EXPECT_EQ(r.m_arrBlock[1].nStartFrame, 20);
    EXPECT_EQ(r.GetBlockNum(17), -1);

    // A long section without transitions is cut in two halves.
    r.setFrames(std::vector<int>(40, 200));
    // 40 frames exceed the limit of 27, so the single pitch comes out as frames 0 to 19 and 20 to
    // 39.
    r.CalcSection();
    ASSERT_EQ(r.m_arrBlock.size(), 2u);
    EXPECT_EQ(r.m_arrBlock[0].nEndFrame, 19);
    EXPECT_EQ(r.m_arrBlock[1].nStartFrame, 20);
}

TEST(Sections, VotesOverSectionsLongerThan1024Frames) {
    Probe r;
    std::vector<int> freqs(1500, 200);
    // 500 of the 1500 frames become 203, which is 1.5 % above 200, so all frames vote for one
    // another and the winner has 1500 votes.
    for (std::size_t i = 0; i < freqs.size(); i += 3) freqs[i] = 203;  // still within 3 %
    r.setFrames(freqs);
    const BLOCK_RESULT b = r.CalcBlockResult(0, 1499);
    EXPECT_EQ(b.nFrames, 1500);
    EXPECT_EQ(b.nMaxVotes, 1500);
    // The section's frequency is the mean of the frames that voted for it: 301500 / 1500 = 201,
    // not the more frequent 200.
    EXPECT_EQ(b.nFreq, (1000 * 200 + 500 * 203) / 1500);
    EXPECT_EQ(b.nDuration, 1500 * 32);
}

TEST(Sections, BlockResultVotes) {
    Probe r;
    // Frames: 5 x 200 Hz, 2 x 300 Hz, 2 unvoiced: 200 wins with 5 votes > 9 / 3.
    r.setFrames({200, 300, 200, 200, 300, 200, 200, 0, 0});
    // The five frames of 200 Hz have 5 votes each, and the earliest of them is the best frame,
    // hence 0. The unvoiced frames count among the 9 that a third is taken of.
    BLOCK_RESULT b = r.CalcBlockResult(0, 8);
    EXPECT_EQ(b.nVoicedFrames, 7);
    EXPECT_EQ(b.nSoundFrames, 9);
    EXPECT_EQ(b.nMaxVotes, 5);
    EXPECT_EQ(b.nBestFrame, 0);
    EXPECT_EQ(b.nFreq, 200);
    EXPECT_EQ(b.bVoiced, 1);
    // No agreement: three pitches of 2 votes each in 9 frames is not more than a third.
    r.setFrames({200, 200, 300, 300, 400, 400, 0, 0, 0});
    b = r.CalcBlockResult(0, 8);
    EXPECT_EQ(b.bVoiced, 0);
    EXPECT_EQ(b.nFreq, 0);
}

namespace {

// Frames left at -1 are derived from the times: a start of 600 and a duration of 600 give frames
// 18 to 36. Tests that depend on blocks being adjacent or apart should pass the frames, since the
// division rounds down. bOnset stays 0.
BLOCK_RESULT block(int freq, int startMs, int durationMs, int startFrame = -1, int endFrame = -1) {
    BLOCK_RESULT b;
    b.bVoiced = freq > 0;
    b.nFreq = freq;
    b.nStartTime = startMs;
    b.nDuration = durationMs;
    b.nStartFrame = startFrame >= 0 ? startFrame : startMs / 32;
    b.nEndFrame = endFrame >= 0 ? endFrame : (startMs + durationMs) / 32 - 1;
    b.nFrames = b.nEndFrame - b.nStartFrame + 1;
    return b;
}

int semitonesAbove(int ref, double semitones) {
    return static_cast<int>(std::lround(ref * std::pow(2.0, semitones / 12)));
}

}  // namespace

TEST(Conversion, PitchesRelativeToTheFirstVoicedBlock) {
    Probe r;
    // Without a voiced block there is no reference, so not even rests are written.
    r.m_arrBlock = {block(0, 0, 600), block(0, 600, 600)};
    r.ConvertToMidiBlock();
    EXPECT_TRUE(r.m_arrMidiBlock.empty());
    EXPECT_EQ(r.m_nRefFreq, 0);

    // At 1000 Hz the rounding to whole hertz in semitonesAbove moves a pitch by less than 0.01
    // semitones, so 0.9 and 0.96 stay on their own sides of the limit being tested.
    const int ref = 1000;
    struct Case {
        const char* name;
        int freq;
        int pitch;
    };
    const Case cases[] = {
        {"octave", 2000, 72},
        {"0.9 semitones: the reference's pitch", semitonesAbove(ref, 0.9), 60},
        {"0.96 semitones: 61, then to the scale at 60", semitonesAbove(ref, 0.96), 60},
        {"a whole tone", semitonesAbove(ref, 2), 62},
        {"1.5 semitones rounds up to the scale", semitonesAbove(ref, 1.5), 62},
        {"an octave below", 500, 48},
    };
    for (const Case& c : cases) {
        // Frames 17 and 18 are left out between the blocks. Were they adjacent, the cases where
        // both come out as 60 would merge into one note and fail the size check.
        r.m_arrBlock = {block(ref, 0, 600, 0, 16), block(c.freq, 600, 600, 19, 37)};
        r.ConvertToMidiBlock();
        ASSERT_EQ(r.m_arrMidiBlock.size(), 2u) << c.name;
        EXPECT_EQ(r.m_arrMidiBlock[0].nPitch, 60) << c.name;
        EXPECT_EQ(r.m_arrMidiBlock[1].nPitch, c.pitch) << c.name;
    }
    r.m_arrBlock = {block(ref, 0, 600), block(semitonesAbove(ref, 0.96), 600, 600)};
    r.ConvertToMidiBlock();
    // 0.96 semitones above 60 would be 60.96; the expected value is 0.05 higher, which takes it
    // past 61.
    EXPECT_NEAR(r.m_arrBlock[1].dPitch, 61.01, 0.005);
    r.SetStartPitch(67);
    // The reference is the first voiced block, not the first block: 440 Hz becomes the start pitch
    // 67 and its octave 79, while the rest before them is kept as 0.
    r.m_arrBlock = {block(0, 0, 300), block(440, 300, 600), block(880, 900, 600)};
    r.ConvertToMidiBlock();
    EXPECT_EQ(pitches(r.m_arrMidiBlock), (std::vector<int>{0, 67, 79}));
    EXPECT_EQ(r.m_nRefFreq, 440);
}

TEST(Conversion, StartsAndDurationsOnTheNoteGrid) {
    Probe r;
    // The grid unit is 300 ms. 149 is just under half a unit and goes to 0, 650 goes to 600, and
    // the duration of 400 becomes 300.
    r.m_arrBlock = {block(400, 149, 451, 4, 18), block(600, 650, 400, 30, 40)};
    r.ConvertToMidiBlock();
    ASSERT_EQ(r.m_arrMidiBlock.size(), 2u);
    EXPECT_EQ(r.m_arrMidiBlock[0].nStartTime, 0);
    EXPECT_EQ(r.m_arrMidiBlock[0].nDuration, 600);  // to the next start
    EXPECT_EQ(r.m_arrMidiBlock[1].nStartTime, 600);
    EXPECT_EQ(r.m_arrMidiBlock[1].nDuration, 300);  // 400 ms on the grid
    // One millisecond later than the 149 above: exactly half a unit rounds up to 300.
    r.m_arrBlock = {block(400, 150, 451, 4, 18)};
    r.ConvertToMidiBlock();
    EXPECT_EQ(r.m_arrMidiBlock[0].nStartTime, 300);
    // A start before the end of the previous block moves to that end.
    r.m_arrBlock = {block(400, 0, 900, 0, 27), block(600, 620, 300, 28, 37)};
    // 620 falls on 600 in the grid, but the first block lasts until 900, so the second starts
    // there.
    r.ConvertToMidiBlock();
    EXPECT_EQ(r.m_arrMidiBlock[1].nStartTime, 900);
    // Tempo 120, eighths: a unit of 250 ms.
    r.SetTempo(120);
    // 124 is under half of 250 and goes to 0; 380 is past 375, one and a half units, and goes to
    // 500.
    r.m_arrBlock = {block(400, 124, 300, 3, 12), block(600, 380, 300, 13, 21)};
    r.ConvertToMidiBlock();
    EXPECT_EQ(r.m_arrMidiBlock[0].nStartTime, 0);
    EXPECT_EQ(r.m_arrMidiBlock[1].nStartTime, 500);
}

TEST(Conversion, AdjacentBlocksOfOnePitchMerge) {
    Probe r;
    // 402 Hz is within half a percent of 400 and frame 10 follows frame 9, so the two become one
    // block of frames 0 to 19. Its note lasts to the next start, 900. An onset on the second block
    // would keep them apart.
    r.m_arrBlock = {block(400, 0, 320, 0, 9), block(402, 320, 320, 10, 19), block(600, 900, 600, 28, 46)};
    r.ConvertToMidiBlock();
    ASSERT_EQ(r.m_arrMidiBlock.size(), 2u);
    EXPECT_EQ(r.m_arrMidiBlock[0].nDuration, 900);
    EXPECT_EQ(r.m_arrBlock[0].nEndFrame, 19);
    EXPECT_EQ(r.m_arrBlock[0].nFrames, 20);
    // Not adjacent (a rest between): two notes.
    r.m_arrBlock = {block(400, 0, 320, 0, 9), block(400, 640, 320, 20, 29)};
    r.ConvertToMidiBlock();
    EXPECT_EQ(r.m_arrMidiBlock.size(), 2u);
}

TEST(Conversion, ZeroLengthNotesOnlyInTheFileRecogniser) {
    // The second block moves onto the end of the first and has no length left to the third.
    const std::vector<BLOCK_RESULT> blocks = {block(400, 0, 600, 0, 18), block(500, 300, 100, 19, 21),
                                              block(600, 620, 600, 22, 40)};
    Probe kv;
    kv.m_arrBlock = blocks;
    kv.ConvertToMidiBlock();
    // 620 ms goes to 600 on the grid, the very place the second block was moved to, so that block
    // has 600 - 600 = 0 ms. The file recogniser's list is longer by this one note.
    WaveRecogProbe file;
    file.m_arrBlock = blocks;
    file.ConvertToMidiBlock();
    EXPECT_EQ(file.m_arrMidiBlock.size(), kv.m_arrMidiBlock.size() + 1);
    for (const auto& n : kv.m_arrMidiBlock) EXPECT_NE(n.nDuration, 0);
}

TEST(Conversion, WholeTones) {
    Probe r;
    struct Case {
        int pitch, whole;
    };
    // The negative pitches fit C++'s remainder: -12 % 12 is 0, like 60, but -1 % 12 is -1 and not
    // 11, so -1 does not count as a whole tone although 71 does.
    for (const Case c : {Case{60, 1}, Case{61, 0}, Case{71, 1}, Case{-1, 0}, Case{-12, 1}, Case{66, 0}, Case{65, 1}})
        EXPECT_EQ(r.IsWholeTone(c.pitch), c.whole) << c.pitch;
}

// ---- whole melodies ----

namespace {

struct Setting {
    const char* name;
    Timbre timbre;
    WAVEFORMATEX format;
};

const Setting kSettings[] = {
    {"sines, 8 kHz stereo", Timbre::Sine, kAnalysisFormat},
    {"harmonic, 8 kHz stereo", Timbre::Harmonic, kAnalysisFormat},
    {"sines, 44.1 kHz mono 24-bit", Timbre::Sine, kMono24At44k},
    {"harmonic, 44.1 kHz mono 24-bit", Timbre::Harmonic, kMono24At44k},
};

// Returns a copy of the notes, so a result stays valid when the same probe analyses another
// signal, as the noise test needs.
std::vector<MIDI_BLOCK> recognise(Probe& r, const std::vector<float>& signal, const WAVEFORMATEX& format) {
    r.setData(format, encode(signal, format));
    EXPECT_EQ(r.CalcRecogResult(), 1);
    return r.m_arrMidiBlock;
}

void expectScale(const std::vector<MIDI_BLOCK>& notes, int noteMs) {
    ASSERT_EQ(pitches(notes), kScale);
    for (std::size_t i = 0; i < notes.size(); ++i) {
        EXPECT_EQ(notes[i].nStartTime % 300, 0) << i;
        // Starts are multiples of 300, so this allows one grid step either way: the fourth note,
        // written at 1800, may come out at 1500, 1800 or 2100.
        EXPECT_LE(std::abs(notes[i].nStartTime - static_cast<int>(i) * noteMs), 300) << i;
    }
}

}  // namespace

TEST(Melody, ScaleInQuartersAtTempo100) {
    Probe r;
    r.Initialize();
    for (const Setting& s : kSettings) {
        SCOPED_TRACE(s.name);
        const auto notes = recognise(r, render(scaleNotes(600), s.timbre, s.format.nSamplesPerSec), s.format);
        expectScale(notes, 600);
    }
}

namespace {

struct Played {
    int pitch;
    int ms;
    int soundingMs;  // the rest of ms is silence
};

struct MelodyCase {
    const char* name;
    Timbre timbre;
    int tempo;
    std::vector<Played> notes;
};

std::vector<Note> toNotes(const std::vector<Played>& played) {
    std::vector<Note> notes;
    for (const Played& p : played) {
        notes.push_back({p.pitch, p.soundingMs});
        // {60, 300, 270} becomes 270 ms of tone and 30 ms of rest; a legato note, sounding for all
        // of ms, adds no rest entry of length 0.
        if (p.ms > p.soundingMs) notes.push_back({0, p.ms - p.soundingMs});
    }
    return notes;
}

std::vector<Played> everyNote(const std::vector<int>& pitches, int ms, int soundingMs) {
    std::vector<Played> out;
    for (const int p : pitches) out.push_back({p, ms, soundingMs});
    return out;
}

// Each case recognised from 8 kHz stereo and 44.1 kHz mono with the tempo of the case, the start
// pitch its first note: every written note comes out with its pitch and its onset within 50 ms.
void expectMelodies(const std::vector<MelodyCase>& cases) {
    for (const MelodyCase& c : cases) {
        for (const WAVEFORMATEX& format : {kAnalysisFormat, kMono24At44k}) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << format.nSamplesPerSec << " Hz");
            // A new recogniser for each run, so the tempo and start pitch of one case cannot reach
            // the next. The first entry of a case must be a note, as its pitch becomes the start
            // pitch.
            Probe r;
            r.Initialize();
            r.SetTempo(c.tempo);
            r.SetStartPitch(c.notes.front().pitch);
            const auto found = recognise(r, render(toNotes(c.notes), c.timbre, format.nSamplesPerSec), format);
            std::vector<int> wantPitches;
            std::vector<int> wantOnsets;
            int t = 0;
            for (const Played& p : c.notes) {
                if (p.pitch != 0) {
                    wantPitches.push_back(p.pitch);
                    wantOnsets.push_back(t);
                }
                t += p.ms;
            }
            std::vector<int> onsets;
            for (const MIDI_BLOCK& n : found) onsets.push_back(n.nStartTime);
            ASSERT_EQ(pitches(found), wantPitches);
            // The grid unit is 300 ms at tempo 100 and 250 ms at 120, so 50 ms leaves no room for
            // a note one step out of place. The pitch check above has already made both lists
            // equally long.
            for (std::size_t i = 0; i < onsets.size(); ++i) EXPECT_LE(std::abs(onsets[i] - wantOnsets[i]), 50) << "note " << i;
        }
    }
}

}  // namespace

TEST(Melody, NotesOfTheShortestLengthKeepTheirOnsets) {
    const std::vector<int> up = {60, 62, 64, 65, 67, 69, 71, 72};
    std::vector<Played> mixed = everyNote({60, 62, 64, 65}, 600, 540);
    for (const Played& p : everyNote({67, 69, 71, 72, 71, 67}, 300, 270)) mixed.push_back(p);
    // An eighth is the shortest note at the default minimum length of 8: 300 ms at tempo 100, 250
    // ms at 120. In the legato case no rest separates the notes, so the change of pitch alone has
    // to divide them.
    expectMelodies({
        {"sine eighths at 100, detached", Timbre::Sine, 100, everyNote(up, 300, 270)},
        {"harmonic eighths at 100, legato", Timbre::Harmonic, 100, everyNote(up, 300, 300)},
        {"sine quarters, then eighths", Timbre::Sine, 100, mixed},
        {"harmonic eighths at 120, downwards", Timbre::Harmonic, 120, everyNote({72, 71, 69, 67, 65, 64, 62, 60}, 250, 225)},
    });
}

TEST(Melody, NotesOfOnePitchStruckAgainStaySeparate) {
    // 45 ms of silence is far shorter than a frame, which spans 2048 samples or 256 ms, so frames
    // reach across the gap into both notes. Telling the notes apart rests on the onset marks, not
    // on silent frames.
    std::vector<Played> steps = everyNote({64, 64, 64, 64}, 300, 255);
    for (const Played& p : everyNote({67, 67, 65, 65}, 600, 540)) steps.push_back(p);
    expectMelodies({
        {"sine, 16 eighths of A4 with 45 ms gaps", Timbre::Sine, 100, everyNote(std::vector<int>(16, 69), 300, 255)},
        {"harmonic, 8 quarters of C4 with 60 ms gaps", Timbre::Harmonic, 100, everyNote(std::vector<int>(8, 60), 600, 540)},
        {"harmonic, eighths at 120 with 25 ms gaps", Timbre::Harmonic, 120, everyNote(std::vector<int>(8, 67), 250, 225)},
        {"sine, repeated steps", Timbre::Sine, 100, steps},
    });
}

TEST(Melody, HighNotesAndLeapsKeepTheirPitches) {
    // A real octave leap resembles the errors that the clean-up repairs, as RemoveWells turns
    // {200, 401} into {200, 200}. These cases check that true leaps survive it, with gaps between
    // the notes and without.
    expectMelodies({
        {"sine, C6 to C7", Timbre::Sine, 100, everyNote({84, 88, 91, 96, 93, 89, 86, 88, 84}, 300, 270)},
        {"harmonic, C6 to C7", Timbre::Harmonic, 100, everyNote({84, 86, 88, 89, 91, 93, 95, 96}, 300, 270)},
        {"harmonic, octave leaps", Timbre::Harmonic, 100, everyNote({57, 69, 60, 72, 65, 77, 62, 74}, 600, 540)},
        {"sine, legato octaves and fifths", Timbre::Sine, 100, everyNote({60, 72, 67, 79, 72, 60}, 600, 600)},
    });
}

TEST(Melody, RestsSplitNotesOfOnePitch) {
    Probe r;
    r.Initialize();
    for (const Setting& s : kSettings) {
        SCOPED_TRACE(s.name);
        const auto notes = recognise(
            r, render({{64, 600}, {0, 600}, {64, 600}, {0, 300}, {64, 600}}, s.timbre, s.format.nSamplesPerSec), s.format);
        // The expected pitch is 60 although 64 is played, since the first note is mapped to the
        // default start pitch. The rests divide the notes but add no entries of their own.
        EXPECT_EQ(pitches(notes), (std::vector<int>{60, 60, 60}));
    }
}

TEST(Melody, NoiseAtTwentyDecibelsChangesNothing) {
    Probe r;
    r.Initialize();
    for (const Setting& s : kSettings) {
        SCOPED_TRACE(s.name);
        const std::vector<float> clean = render(scaleNotes(600), s.timbre, s.format.nSamplesPerSec);
        std::vector<float> noisy = clean;
        // A tenth of the melody's effective level is 20 dB below it, as 20 x log10(10) = 20.
        const std::vector<float> n = noise(clean.size(), rms(clean) / 10, 7);
        for (std::size_t i = 0; i < noisy.size(); ++i) noisy[i] += n[i];
        const auto a = recognise(r, clean, s.format);
        const auto b = recognise(r, noisy, s.format);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].nPitch, b[i].nPitch) << i;
            EXPECT_EQ(a[i].nStartTime, b[i].nStartTime) << i;
        }
    }
}

TEST(Melody, SilenceGivesNoNote) {
    Probe r;
    r.Initialize();
    for (const Setting& s : kSettings) {
        const auto notes = recognise(r, std::vector<float>(s.format.nSamplesPerSec * 3, 0.0f), s.format);
        EXPECT_TRUE(notes.empty()) << s.name;
        EXPECT_EQ(r.m_nRefFreq, 0);
    }
}

TEST(Melody, EachClassHearsItsOwnChannels) {
    TempDir dir;
    const std::vector<float> melody = render(scaleNotes(600), Timbre::Harmonic, 8000);
    struct Case {
        const char* name;
        float left, right;
        bool kvHears;  // CKvWaveToMidi reads the second channel, CWaveRecog the mean
    };
    // With one channel silent the mean is the melody at half its level, and CWaveRecog must still
    // find the scale in both cases. CKvWaveToMidi gets pure silence from the left-only file, which
    // is readable data and so gives 1 with no notes.
    for (const Case c : {Case{"left only", 1, 0, false}, Case{"right only", 0, 1, true}}) {
        SCOPED_TRACE(c.name);
        writeFile(dir.file("m.wav"), waveFile(kAnalysisFormat, encode(melody, kAnalysisFormat, c.left, c.right)));
        CKvWaveToMidi kv;
        kv.Initialize();
        ASSERT_EQ(kv.LoadWaveFile(dir.file("m.wav")), 1);
        ASSERT_EQ(kv.CalcRecogResult(), 1);
        if (c.kvHears) expectScale(kv.m_arrMidiBlock, 600);
        else EXPECT_TRUE(kv.m_arrMidiBlock.empty());
        CWaveRecog file;
        file.Initialize();
        ASSERT_EQ(file.LoadWaveFile(dir.file("m.wav")), 1);
        ASSERT_EQ(file.CalcRecogResult(), 1);
        expectScale(file.m_arrMidiBlock, 600);
    }
}

TEST(Melody, DataTheAnalysisCannotUse) {
    Probe r;
    r.Initialize();
    // Fewer than two frames of 256 samples: nothing to analyse.
    EXPECT_EQ(recognise(r, render({{60, 60}}, Timbre::Sine, 8000), kAnalysisFormat).size(), 0u);
    EXPECT_TRUE(r.m_arrFrame.empty());
    // Block align 0, or a format the converter does not read: 0 and nothing.
    for (WAVEFORMATEX f : {pcmFormat(2, 8000, 16), pcmFormat(1, 8000, 12), pcmFormat(3, 8000, 16), pcmFormat(1, 100, 16)}) {
        // Only the first format matches this test. The others keep their block align and are
        // refused for 12 bits, 3 channels and a rate of 100 Hz.
        if (f.wBitsPerSample == 16 && f.nChannels == 2) f.nBlockAlign = 0;
        r.setData(f, std::vector<std::uint8_t>(40000, 1));
        EXPECT_EQ(r.CalcRecogResult(), 0);
        EXPECT_TRUE(r.m_arrFrame.empty());
    }
    // No device, and tempo or minimum length 0: no division by zero.
    Probe bare;
    // Initialize was not called, so heldAudio reports Ready with no bytes: having nothing to
    // analyse counts as success, unlike an unreadable format.
    EXPECT_EQ(bare.CalcRecogResult(), 1);
    r.SetTempo(0);
    r.SetMinLength(0);
    // Only the return value is checked, inside recognise; which notes come out with these settings
    // is left open.
    recognise(r, render(scaleNotes(600), Timbre::Sine, 8000), kAnalysisFormat);
}

TEST(Melody, QuietBlocksAreSilencedByTheNoiseThreshold) {
    Probe r;
    r.Initialize();
    // Noise of a small level measured as the room; then a melody with that noise between notes.
    const std::vector<float> room = noise(8000, 0.01, 3);
    CKvWaveData noiseData;
    noiseData.Append(encode(room, kAnalysisFormat).data(), static_cast<DWORD>(room.size() * 4));
    r.SetNoiseData(noiseData);
    r.CalcNoiseEnergy();
    EXPECT_GT(r.m_dNoiseThreshold, 0.0);
    r.CalcNoiseEnergy();  // the recording was used up: the threshold stays
    const double threshold = r.m_dNoiseThreshold;
    // A fifth of the room's level has a twenty-fifth of its energy, since energy goes with the
    // square, and the threshold is twice the room's mean. These blocks therefore fall far below
    // it.
    std::vector<float> signal = noise(4096, 0.002, 5);
    const std::vector<float> tone = render({{60, 600}}, Timbre::Sine, 8000);
    signal.insert(signal.end(), tone.begin(), tone.end());
    r.setData(kAnalysisFormat, encode(signal, kAnalysisFormat));
    r.RemoveNoise();
    const CKvWaveData* data = r.m_pDevice->GetWaveData();
    // Frames have 4 bytes, so the check covers the first 3840 of the 4096 quiet frames. The last
    // block of 256 is left out because its sum also takes in the first sample of the tone.
    for (std::size_t i = 0; i < 4096 * 4 - 1024; ++i) ASSERT_EQ(data->GetData()[i], 0) << i;
    bool toneKept = false;
    // The tone fills frames 4096 to 8895, so these 100 frames lie well inside it; one byte other
    // than 0 shows that it was not silenced.
    for (std::size_t i = 5000 * 4; i < 5100 * 4; ++i) toneKept = toneKept || data->GetData()[i] != 0;
    EXPECT_TRUE(toneKept);
    // A noise recording under 256 samples sets no threshold.
    noiseData.Reset();
    // 200 frames of 4 bytes make 800, and 200 / 256 gives no whole block. The level is far above
    // the first recording's, so a threshold taken from it would differ.
    noiseData.Append(encode(noise(200, 0.5, 1), kAnalysisFormat).data(), 800);
    r.SetNoiseData(noiseData);
    r.CalcNoiseEnergy();
    EXPECT_EQ(r.m_dNoiseThreshold, threshold);
}
