// Sample codecs and rate conversion between wave formats.
//
// Readable formats: integer PCM of 8 (unsigned), 16, 24 or 32 bits and 32-bit float, 1 or 2 channels,
// sample rates from kMinSampleRate to kMaxSampleRate, a block align of at least channels x sample bytes
// (bytes past the samples of a frame are ignored). Samples are floats in -1..1 between the codecs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/audio/wave_format.h"

namespace platform::audio {

inline constexpr std::uint32_t kMinSampleRate = 1000;
inline constexpr std::uint32_t kMaxSampleRate = 384000;  // bounds the growth of a rate conversion

bool isReadableFormat(const WAVEFORMATEX& format);
// Whole sample frames in n bytes of the format (0 when the format is not readable).
std::size_t framesIn(const WAVEFORMATEX& format, std::size_t bytes);

// Decodes frames to interleaved floats of format.nChannels channels. The format must be readable and
// bytes must hold the frames.
void decodeFrames(const WAVEFORMATEX& format, const std::uint8_t* bytes, std::size_t frames, float* out);
// Encodes interleaved floats (clipped to -1..1, rounded to nearest) into frames of a readable format;
// the padding bytes of a frame are zeroed.
void encodeFrames(const WAVEFORMATEX& format, const float* in, std::size_t frames, std::uint8_t* bytes);

// Maps interleaved frames between 1 and 2 channels: mono feeds both channels, stereo becomes the mean.
void mapChannels(const float* in, unsigned inChannels, float* out, unsigned outChannels, std::size_t frames);

// Streaming sample-rate conversion with an anti-alias low-pass (windowed sinc, cut at 90 % of the
// lower Nyquist frequency). Output frame n is the input at time n x src / dst; the filter looks
// kHalfWidth zero crossings ahead, so output lags input by that much until finish().
class Resampler {
public:
    Resampler(std::uint32_t srcRate, std::uint32_t dstRate, unsigned channels);

    void push(const float* frames, std::size_t count);
    // Ends the input: the frames still held back by the filter become available.
    void finish();
    // Frames that pull() can give now.
    std::size_t available() const;
    // Writes up to maxFrames output frames; returns how many.
    std::size_t pull(float* out, std::size_t maxFrames);
    // Input frames needed before `frames` more output frames are available.
    std::size_t inputNeeded(std::size_t frames) const;

    std::uint32_t srcRate() const { return src_; }
    std::uint32_t dstRate() const { return dst_; }

private:
    double tap(double distance) const;

    std::uint32_t src_;
    std::uint32_t dst_;
    unsigned channels_;
    double cutoff_;                  // of the input rate's Nyquist frequency
    std::int64_t reach_;             // input frames each side of an output time
    std::vector<float> kernel_;      // one half of the filter, kPhases points per input frame
    // The filter's taps for each output phase (output index modulo dst / gcd), when that is few
    // enough: 2 x reach_ weights a phase, for input frames ip - reach_ + 1 .. ip + reach_.
    std::vector<float> bank_;
    std::uint64_t bankPhases_ = 0;
    std::vector<float> input_;       // interleaved; holds frames from inputBase_ on
    std::vector<double> acc_;        // one output frame under construction
    std::int64_t inputBase_;         // absolute index of input_'s first frame (negative: leading zeros)
    std::int64_t inputEnd_;          // absolute index after the last frame pushed
    std::uint64_t next_ = 0;         // next output frame
    bool finished_ = false;
};

// Converts a whole block of a readable format to 8000 Hz, 2 channels, 16-bit PCM (mono feeds both
// channels). Data already in that format is copied unchanged. Returns false when the format is not
// readable; a partial last frame is dropped.
bool convertToDefaultFormat(const WAVEFORMATEX& format, std::span<const std::uint8_t> data,
                            std::vector<std::uint8_t>& out);

}  // namespace platform::audio
