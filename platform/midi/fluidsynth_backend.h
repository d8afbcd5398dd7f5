// The built-in General MIDI synthesizer (FluidSynth): one output device.
//
// FluidSynthBackend plays in real time through the first audio driver that starts: JACK (only when a
// server answers), PulseAudio, ALSA. It lists its device only when a SoundFont loaded and a driver
// started.
//
// FluidSynthRenderer has no audio driver: it renders into memory, each message at its exact frame of
// the layer's clock (counted from the renderer's making), so a run on a manual clock renders at once.
// The synthesizer itself starts a message at its next block of 64 frames.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/midi/midi_backend.h"

namespace platform::midi {

inline constexpr const char* kSynthDeviceName = "Partivona GM Synthesizer";

// The SoundFont to load: the named file when it exists, else Debian's General MIDI SoundFont
// (/usr/share/sounds/sf2/default-GM.sf2, else the first .sf2 file there); empty when there is none.
std::string findSoundFont(const std::string& named);

class FluidSynthEngine;

class FluidSynthBackend final : public MidiBackend {
public:
    explicit FluidSynthBackend(const std::string& soundFont);
    ~FluidSynthBackend() override;

    std::size_t outputCount() const override;
    std::size_t inputCount() const override { return 0; }
    MMRESULT outputCaps(std::size_t index, MIDIOUTCAPS& caps) const override;
    MMRESULT inputCaps(std::size_t, MIDIINCAPS&) const override { return MMSYSERR_BADDEVICEID; }
    MMRESULT openOutput(std::size_t index, std::unique_ptr<MidiOutPort>& port) override;
    MMRESULT openInput(std::size_t, MidiInputReceiver&, std::unique_ptr<MidiInPort>&) override {
        return MMSYSERR_BADDEVICEID;
    }

    // The audio driver that plays ("jack", "pulseaudio", "alsa"); empty when none started.
    const std::string& audioDriver() const { return driver_; }

private:
    std::unique_ptr<FluidSynthEngine> engine_;
    std::string driver_;
};

class FluidSynthRenderer final : public MidiBackend {
public:
    static constexpr std::uint32_t kMaxSeconds = 1800;  // rendering stops here (memory bound)

    FluidSynthRenderer(const std::string& soundFont, Clock& clock, std::uint32_t sampleRate = 44100);
    ~FluidSynthRenderer() override;

    // A SoundFont loaded: the device is listed.
    bool ready() const;
    std::uint32_t sampleRate() const { return rate_; }

    std::size_t outputCount() const override { return ready() ? 1 : 0; }
    std::size_t inputCount() const override { return 0; }
    MMRESULT outputCaps(std::size_t index, MIDIOUTCAPS& caps) const override;
    MMRESULT inputCaps(std::size_t, MIDIINCAPS&) const override { return MMSYSERR_BADDEVICEID; }
    MMRESULT openOutput(std::size_t index, std::unique_ptr<MidiOutPort>& port) override;
    MMRESULT openInput(std::size_t, MidiInputReceiver&, std::unique_ptr<MidiInPort>&) override {
        return MMSYSERR_BADDEVICEID;
    }

    // Renders up to `until` on the clock; the frames so far, interleaved stereo.
    std::vector<std::int16_t> render(ClockTime until);
    // Renders up to `until` and writes a 16-bit stereo WAV file; false when it cannot be written.
    bool writeWav(const std::string& path, ClockTime until);

private:
    class Port;
    // With mutex_ held.
    void renderToLocked(std::uint64_t frame);
    std::uint64_t frameAt(ClockTime t) const;

    Clock& clock_;
    const ClockTime start_;
    const std::uint32_t rate_;
    std::unique_ptr<FluidSynthEngine> engine_;
    std::mutex mutex_;
    std::vector<std::int16_t> frames_;  // interleaved stereo
};

}  // namespace platform::midi
