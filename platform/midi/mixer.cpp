/*
 * Chooses the mixer back end, and supplies the one for a system without a mixer, whose calls
 * report absence or failure and change nothing.
 */
#include "platform/midi/mixer.h"

namespace platform::midi {

namespace {

class NullMixer final : public Mixer {
public:
    bool present() const override { return false; }
    std::optional<std::vector<std::uint16_t>> channelVolumes() override { return std::nullopt; }
    bool setVolume(std::uint16_t) override { return false; }
};

}  // namespace

// alsa_mixer.cpp
std::unique_ptr<Mixer> makeAlsaMixer();
bool alsaHasCard();

std::unique_ptr<Mixer> makeMixer(MixerBackend backend) {
    switch (backend) {
    case MixerBackend::Alsa: return makeAlsaMixer();
    case MixerBackend::None: return std::make_unique<NullMixer>();
    }
    // Reached only with a value outside the enumerators, so that the caller still gets a mixer
    // object.
    return std::make_unique<NullMixer>();
}

std::unique_ptr<Mixer> makeSystemMixer() { return makeMixer(alsaHasCard() ? MixerBackend::Alsa : MixerBackend::None); }

}  // namespace platform::midi
