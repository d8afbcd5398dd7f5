// A sound device for tests, on a manual clock: advance() makes the open input record and the open
// output play that much audio at once. The microphone plays a given signal (then silence); what the
// output plays is kept. The device runs 16-bit stereo frames at its own rate, converted to and from
// each stream's format as the RtAudio back end does.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/audio/wave_device.h"

namespace platform::audio {

class FakeAudioBackend : public AudioBackend {
public:
    explicit FakeAudioBackend(std::uint32_t deviceRate = 8000);
    ~FakeAudioBackend() override;
    FakeAudioBackend(const FakeAudioBackend&) = delete;
    FakeAudioBackend& operator=(const FakeAudioBackend&) = delete;

    MMRESULT openIn(const WAVEFORMATEX& format, WaveSink* sink, std::unique_ptr<WaveIn>& stream) override;
    MMRESULT openOut(const WAVEFORMATEX& format, WaveSink* sink, std::unique_ptr<WaveOut>& stream) override;

    // Interleaved stereo frames at the device rate, heard from the next recording on.
    void setMicrophone(std::vector<std::int16_t> frames);
    // Moves the clock by ms milliseconds; returns once the finished buffers are handed to their sinks.
    void advance(int ms);
    // Everything played so far, as interleaved stereo frames at the device rate.
    std::vector<std::int16_t> played() const;
    int openStreams() const;
    // Buffers queued in the open streams and not handed back yet.
    std::size_t queuedBuffers() const;
    std::uint32_t deviceRate() const { return rate_; }

    // The next open, or the next start of an opened stream, fails with this code when it is not 0.
    MMRESULT failNextOpen = MMSYSERR_NOERROR;
    std::atomic<MMRESULT> failNextStart{MMSYSERR_NOERROR};

    class Stream;  // a stream's link to the clock

private:
    friend class Stream;
    void detach(Stream* stream);

    std::uint32_t rate_;
    mutable std::mutex mutex_;
    std::vector<Stream*> streams_;
    std::vector<std::int16_t> microphone_;
    std::size_t micPosition_ = 0;  // frames heard
    std::vector<std::int16_t> played_;
    std::uint64_t clockMs_ = 0;
    std::uint64_t clockFrames_ = 0;
};

}  // namespace platform::audio
