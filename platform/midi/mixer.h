// The system mixer: the volume of the speakers' line, per channel, 0..65535.
//
// Back ends, in order of preference: the ALSA simple mixer element "Master" of the default card
// (alsa_mixer.cpp), and none (a machine without a sound card; the built-in synthesizer plays through the
// desktop's sound server). Tests use the fake of platform/testing/fake_mixer.h.
//
// Each call opens the mixer, does its work and closes it again, so a card that comes or goes between calls
// is seen. A failing step leaves the mixer as it was. Any thread; calls are not synchronised.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform::midi {

class Mixer {
public:
    virtual ~Mixer() = default;
    // Whether the system has a mixer at all.
    virtual bool present() const = 0;
    // The volume of each channel of the speakers' volume control; none when a step fails.
    virtual std::optional<std::vector<std::uint16_t>> channelVolumes() = 0;
    // Every channel of the speakers' volume control to value; false when a step fails.
    virtual bool setVolume(std::uint16_t value) = 0;
};

enum class MixerBackend { Alsa, None };

std::unique_ptr<Mixer> makeMixer(MixerBackend backend);
// ALSA when the system has a sound card, else none.
std::unique_ptr<Mixer> makeSystemMixer();

}  // namespace platform::midi
