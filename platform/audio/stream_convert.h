// Conversion between a device that runs float frames at its own rate and channel count, and a wave
// stream's PCM format. Used by the back ends on their device threads; allocates only while its
// buffers grow to the largest block seen.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/audio/pcm.h"
#include "platform/audio/wave_queue.h"

namespace platform::audio {

class InputConverter {
public:
    InputConverter(const WAVEFORMATEX& stream, std::uint32_t deviceRate, unsigned deviceChannels);
    // Converts recorded device frames and hands the bytes to the stream.
    void feed(const float* frames, std::size_t count, QueuedWaveIn& stream);

private:
    WAVEFORMATEX stream_;
    unsigned deviceChannels_;
    Resampler resampler_;
    std::vector<float> mapped_;
    std::vector<float> resampled_;
    std::vector<std::uint8_t> bytes_;
};

class OutputConverter {
public:
    OutputConverter(const WAVEFORMATEX& stream, std::uint32_t deviceRate, unsigned deviceChannels);
    // Fills count device frames from the stream's buffers; silence where they run out.
    void render(float* frames, std::size_t count, QueuedWaveOut& stream);

private:
    WAVEFORMATEX stream_;
    unsigned deviceChannels_;
    Resampler resampler_;
    std::vector<std::uint8_t> bytes_;  // a partial frame carried over, then the bytes taken
    std::vector<float> decoded_;
    std::vector<float> mapped_;
};

}  // namespace platform::audio
