// The analysis shared by the two recognisers: frame pitch analysis (frames of 2048 samples every 256
// samples, the fundamental from the frame's autocorrelation, then clean-up) and note blocks (pitch
// transitions, sections with a voted frequency, MIDI pitches relative to a start pitch on a note grid).
//
// The analysis reads 8000 Hz, 16-bit stereo frames. Data held in another readable format (see
// platform/audio/pcm.h) is converted to it for the analysis; the held data stays as it is. Each
// recogniser picks its sample from the stereo frame: the second channel, or the mean of both.
//
// The frame buffers, the peak list and the transform's tables live in the object and are reused:
// analysing a frame allocates nothing. Runs on the caller's thread; not while the device records.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/audio/wave_format.h"

struct FRAME_RESULT {
    int nFreq[5] = {};      // candidate frequencies in Hz, strongest first; [0] is the frame frequency
    double dPower[5] = {};  // their strengths
    int bVoiced = 0;
    int bSilent = 0;
    int bTransBegin = 0;
    int bTransEnd = 0;
    int bOnset = 0;  // the frame centred where the sound's level rises steeply: a struck note
};

struct BLOCK_RESULT {
    int nStartFrame = 0;
    int nEndFrame = 0;  // inclusive
    int bSilent = 0;
    int bVoiced = 0;
    int nFreq = 0;
    int nSoundFrames = 0;
    int nVoicedFrames = 0;
    int nMaxVotes = 0;
    int nBestFrame = 0;  // relative to nStartFrame
    int nDuration = 0;   // ms
    int nStartTime = 0;  // ms: nStartFrame x 32 + 128, the centre of the first frame (0 for frame 0)
    int nFrames = 0;
    int bOnset = 0;      // the first frame is an onset: a note struck again is not merged into the one before
    int nPitch = 0;      // 0: a rest
    double dPitch = 0;
};

struct MIDI_BLOCK {
    int nPitch = 0;  // MIDI note number, 0 = rest
    int nDuration = 0;
    int nStartTime = 0;
};

namespace vextrum {

// A frame reaches 2048 samples ahead, so it is heard as the new note once the note fills its half:
// a section starts at its first frame's centre, 1024 samples (128 ms) after the frame's start.
inline constexpr int kFrameCentreMs = 128;

class PitchRecogniser {
public:
    static constexpr int kFrameSize = 2048;  // samples per frame
    static constexpr int kHop = 256;         // samples between frames (32 ms at 8000 Hz)
    static constexpr int kMaxCandidates = 5;
    static constexpr int kMaxPeaks = 1023;   // entries of the peak list, entry 0 included

    PitchRecogniser(const PitchRecogniser&) = delete;
    PitchRecogniser& operator=(const PitchRecogniser&) = delete;

    // Analyses the data and fills the frame, block and note lists: 1, or 0 when the data cannot be
    // read (a format the converter does not read) or while the device records.
    int CalcRecogResult();
    // Fills m_arrFrame from the device's data (converted afresh).
    void PitchAnalisys();
    // Analyses frame number n (1-based) of the data prepared by the last PitchAnalisys (prepared
    // now when there is none); its frame frequency in Hz, 0 when silent, past the data or unvoiced.
    int FramePitchAnalisys(int n);
    // In place on m_dReal / m_dImag: 0, 999 for n < 2, 1 when n is not 2^m (m < 1: from n) or
    // more than the buffers hold. Both directions divide by n.
    int FFT(int n, int m, int inverse);
    void CalcSection();
    void ConvertToMidiBlock();

    int GetBlockNum(int frame) const;
    int IsWholeTone(int pitch) const;

    int GetTempo() const { return m_nTempo; }
    void SetTempo(int tempo) { m_nTempo = tempo; }
    int GetMinLength() const { return m_nMinLength; }
    void SetMinLength(int length) { m_nMinLength = length; }
    int GetMinFreq() const { return m_nMinFreq; }
    void SetMinFreq(int freq) { m_nMinFreq = freq; }
    int GetMaxFreq() const { return m_nMaxFreq; }
    void SetMaxFreq(int freq) { m_nMaxFreq = freq; }
    int GetStartPitch() const { return m_nStartPitch; }
    void SetStartPitch(int pitch) { m_nStartPitch = pitch; }

    std::array<double, kFrameSize> m_dReal{};
    std::array<double, kFrameSize> m_dImag{};
    std::vector<FRAME_RESULT> m_arrFrame;
    std::vector<BLOCK_RESULT> m_arrBlock;
    std::vector<MIDI_BLOCK> m_arrMidiBlock;
    int m_nStartPitch = 60;
    // Kept for the caller; the analysis does not use them. Default: the range it can find,
    // 8000 / 255 and 8000 / 2 Hz, rounded.
    int m_nMaxFreq = 4000;
    int m_nMinFreq = 31;
    int m_nMinLength = 8;  // shortest note as a fraction of a whole note
    int m_nTempo = 100;    // quarter notes per minute
    int m_nRefFreq = 0;
    int m_nRefPitch = 0;

protected:
    enum class SampleChoice { SecondChannel, ChannelMean };
    // What the device holds for the analysis.
    struct HeldAudio {
        enum class Status { Ready, Busy } status = Status::Ready;
        WAVEFORMATEX format = platform::audio::kDefaultWaveFormat;
        std::span<const std::uint8_t> bytes;  // empty: no data
    };

    PitchRecogniser(SampleChoice choice, bool keepEmptyNotes);
    ~PitchRecogniser() = default;

    // The device's data; scratch may hold it when it has to be read first.
    virtual HeldAudio heldAudio(std::vector<std::uint8_t>& scratch) = 0;

    int InitFrameParams(int n);
    void CalcCorrelation();
    int GetPeakParams();
    void CalcFrameFreq(int peaks);
    // Moves the fundamental before its subharmonics among the sorted candidates.
    void PreferFundamental(int found);
    // The frequency of the frame's shortest period from the autocorrelation in m_dReal, between whole
    // lags; 0 when no lag repeats the frame closely.
    double periodicFrequency() const;
    void AdjustFrameResult();
    void AdjustFrames();
    void RemoveWells();
    // Marks the frames centred on onsets: where the level over 16 ms rises fourfold above its lowest
    // of the 48 ms before, at least 3/5 of the shortest section after the previous onset.
    void MarkOnsets();

    void GetTransitions();
    void CreateSections();
    BLOCK_RESULT CalcBlockResult(int s, int e);
    void CalcBlock();
    void AdjustBlockResult();
    void AdjustBlocksDuration();
    void MergeBlocks();
    void AdjustSemitones();

    // The note unit in ms and the shortest section in frames.
    int noteUnitMs() const;
    int minSectionFrames() const;

    // Converts the held data into samples_; Unreadable for a format the converter does not read.
    enum class Prepared { Ok, Unreadable, Busy };
    Prepared prepareSamples();
    // The analysed sample of each 8000 Hz frame of data in a readable format; false when unreadable.
    bool toAnalysisSamples(const WAVEFORMATEX& format, std::span<const std::uint8_t> bytes,
                           std::vector<std::int16_t>& out);

    int m_nPeakLag[kMaxPeaks] = {};
    double m_dPeakValue[kMaxPeaks] = {};
    int peakCount_ = 0;     // entries of the peak list after entry 0
    FRAME_RESULT frame_;    // the frame under analysis
    std::vector<std::int16_t> samples_;  // the analysed sample of each 8000 Hz frame
    bool samplesReady_ = false;

private:
    void buildTwiddles(int n);
    void analyseFrames();  // over samples_

    SampleChoice choice_;
    bool keepEmptyNotes_;
    int twiddleSize_ = 0;
    std::vector<double> cos_;  // cos(k pi / (n/2)), k < n/2
    std::vector<double> sin_;
    std::vector<int> voteCount_;  // per frame of the section under vote
    std::vector<double> voteSum_;     // prefix sums of the sorted frequencies
    std::vector<double> scratchSums_; // per frame of the section: the frequencies it got votes from
    std::vector<int> sortedFreq_;
    std::vector<double> levels_;      // energy of 16 ms windows every 8 ms, for the onsets
    std::vector<float> decoded_;  // a chunk of the held data's frames
    std::vector<float> picked_;   // the analysed sample of each, then of each 8000 Hz frame
    std::vector<std::uint8_t> encoded_;  // those as 16-bit samples
    std::vector<std::uint8_t> scratch_;
};

}  // namespace vextrum
