// The RtAudio back end: the default input and output of the first sound system that has one, tried
// in the order JACK, PulseAudio, ALSA. The device runs at its own rate with float samples; the
// streams convert to and from their PCM format.
#pragma once

#include "platform/audio/wave_device.h"

namespace platform::audio {

class RtAudioBackend : public AudioBackend {
public:
    MMRESULT openIn(const WAVEFORMATEX& format, WaveSink* sink, std::unique_ptr<WaveIn>& stream) override;
    MMRESULT openOut(const WAVEFORMATEX& format, WaveSink* sink, std::unique_ptr<WaveOut>& stream) override;
};

}  // namespace platform::audio
