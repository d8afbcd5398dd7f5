/*
 * Converts audio blocks between a device's float frames and a wave stream's PCM bytes. Recording
 * maps the channels, resamples, encodes and pushes the result into the stream's queue; playback
 * pulls bytes from the queue and takes the same steps in reverse. The resamplers and the carried
 * bytes keep state between blocks, so one converter serves one stream and its blocks must come in
 * order.
 */
#include "platform/audio/stream_convert.h"

#include <algorithm>

namespace platform::audio {
InputConverter::InputConverter(const WAVEFORMATEX& stream, std::uint32_t deviceRate, unsigned deviceChannels)
    : stream_(stream), deviceChannels_(deviceChannels), resampler_(deviceRate, stream.nSamplesPerSec, stream.nChannels) {}

void InputConverter::feed(const float* frames, std::size_t count, QueuedWaveIn& stream) {
    mapped_.resize(count * stream_.nChannels);
    mapChannels(frames, deviceChannels_, mapped_.data(), stream_.nChannels, count);
    resampler_.push(mapped_.data(), count);
    const std::size_t ready = resampler_.available();
    // A short block may not yield an output frame yet; its samples stay in the resampler for the
    // next call.
    if (ready == 0) return;
    resampled_.resize(ready * stream_.nChannels);
    const std::size_t n = resampler_.pull(resampled_.data(), ready);
    bytes_.resize(n * stream_.nBlockAlign);
    encodeFrames(stream_, resampled_.data(), n, bytes_.data());
    stream.deliver(bytes_.data(), bytes_.size());
}

OutputConverter::OutputConverter(const WAVEFORMATEX& stream, std::uint32_t deviceRate, unsigned deviceChannels)
    : stream_(stream), deviceChannels_(deviceChannels), resampler_(stream.nSamplesPerSec, deviceRate, deviceChannels) {}

void OutputConverter::render(float* frames, std::size_t count, QueuedWaveOut& stream) {
    const std::size_t align = stream_.nBlockAlign;
    // The max with 1 keeps the loop moving should the resampler ask for nothing while frames are
    // still short.
    while (resampler_.available() < count) {
        // Only what the filter needs: data taken early would keep playing through a pause.
        const std::size_t want = std::max<std::size_t>(1, resampler_.inputNeeded(count - resampler_.available()));
        const std::size_t carried = bytes_.size();
        bytes_.resize(carried + want * align);
        // With 4-byte frames and want = 10, 40 bytes are asked for. If the queue gives 22, five
        // frames are decoded and 2 bytes wait for the next call.
        const std::size_t got = stream.consume(bytes_.data() + carried, want * align);
        bytes_.resize(carried + got);
        const std::size_t whole = bytes_.size() / align;
        if (whole == 0) break;
        decoded_.resize(whole * stream_.nChannels);
        decodeFrames(stream_, bytes_.data(), whole, decoded_.data());
        mapped_.resize(whole * deviceChannels_);
        mapChannels(decoded_.data(), stream_.nChannels, mapped_.data(), deviceChannels_, whole);
        resampler_.push(mapped_.data(), whole);
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(whole * align));
        // A short read means the queue is empty or paused, so asking again now would gain nothing.
        if (got < want * align) break;
    }
    const std::size_t n = resampler_.pull(frames, count);
    std::fill(frames + n * deviceChannels_, frames + count * deviceChannels_, 0.0f);
}

}  // namespace platform::audio
