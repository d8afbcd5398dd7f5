// The ALSA back end of the mixer: the simple mixer element "Master" (index 0) of the default card.
#include <alsa/asoundlib.h>

#include <algorithm>
#include <array>

#include "platform/midi/mixer.h"

namespace platform::midi {

namespace {

constexpr const char* kCard = "default";
constexpr const char* kElement = "Master";
constexpr std::int64_t kFullScale = 65535;

constexpr std::array<snd_mixer_selem_channel_id_t, 9> kChannels{
    SND_MIXER_SCHN_FRONT_LEFT, SND_MIXER_SCHN_FRONT_RIGHT, SND_MIXER_SCHN_REAR_LEFT,
    SND_MIXER_SCHN_REAR_RIGHT, SND_MIXER_SCHN_FRONT_CENTER, SND_MIXER_SCHN_WOOFER,
    SND_MIXER_SCHN_SIDE_LEFT, SND_MIXER_SCHN_SIDE_RIGHT, SND_MIXER_SCHN_REAR_CENTER};

// One opened mixer with its "Master" element; closed on destruction.
class Opened {
public:
    Opened() {
        if (snd_mixer_open(&handle_, 0) < 0) {
            handle_ = nullptr;
            return;
        }
        if (snd_mixer_attach(handle_, kCard) < 0 || snd_mixer_selem_register(handle_, nullptr, nullptr) < 0 ||
            snd_mixer_load(handle_) < 0)
            return;
        snd_mixer_selem_id_t* id = nullptr;
        if (snd_mixer_selem_id_malloc(&id) < 0) return;
        snd_mixer_selem_id_set_index(id, 0);
        snd_mixer_selem_id_set_name(id, kElement);
        snd_mixer_elem_t* elem = snd_mixer_find_selem(handle_, id);
        snd_mixer_selem_id_free(id);
        if (!elem || !snd_mixer_selem_has_playback_volume(elem)) return;
        if (snd_mixer_selem_get_playback_volume_range(elem, &min_, &max_) < 0 || max_ <= min_) return;
        elem_ = elem;
    }
    ~Opened() {
        if (handle_) snd_mixer_close(handle_);
    }
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;

    snd_mixer_elem_t* elem() const { return elem_; }
    long min() const { return min_; }
    long max() const { return max_; }

private:
    snd_mixer_t* handle_ = nullptr;
    snd_mixer_elem_t* elem_ = nullptr;
    long min_ = 0;
    long max_ = 0;
};

class AlsaMixer final : public Mixer {
public:
    bool present() const override { return alsaHasCardNow(); }

    std::optional<std::vector<std::uint16_t>> channelVolumes() override {
        Opened mixer;
        if (!mixer.elem()) return std::nullopt;
        std::vector<std::uint16_t> out;
        for (snd_mixer_selem_channel_id_t channel : kChannels) {
            if (!snd_mixer_selem_has_playback_channel(mixer.elem(), channel)) continue;
            long value = 0;
            if (snd_mixer_selem_get_playback_volume(mixer.elem(), channel, &value) < 0) return std::nullopt;
            const std::int64_t scaled = (std::clamp(value, mixer.min(), mixer.max()) - static_cast<std::int64_t>(mixer.min())) *
                                        kFullScale / (mixer.max() - mixer.min());
            out.push_back(static_cast<std::uint16_t>(scaled));
        }
        if (out.empty()) return std::nullopt;
        return out;
    }

    bool setVolume(std::uint16_t value) override {
        Opened mixer;
        if (!mixer.elem()) return false;
        const long raw = mixer.min() + static_cast<long>(static_cast<std::int64_t>(value) * (mixer.max() - mixer.min()) / kFullScale);
        bool any = false;
        for (snd_mixer_selem_channel_id_t channel : kChannels) {
            if (!snd_mixer_selem_has_playback_channel(mixer.elem(), channel)) continue;
            if (snd_mixer_selem_set_playback_volume(mixer.elem(), channel, raw) < 0) return false;
            any = true;
        }
        return any;
    }

    static bool alsaHasCardNow() {
        int card = -1;
        return snd_card_next(&card) >= 0 && card >= 0;
    }
};

}  // namespace

bool alsaHasCard() { return AlsaMixer::alsaHasCardNow(); }

std::unique_ptr<Mixer> makeAlsaMixer() { return std::make_unique<AlsaMixer>(); }

}  // namespace platform::midi
