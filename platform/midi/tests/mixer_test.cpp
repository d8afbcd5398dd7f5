// The mixer back ends on a machine without a sound card (these machines and CI): every step fails cleanly
// and changes nothing.
#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/midi/mixer.h"

namespace platform::midi {
namespace {

// What the machine has, asked of ALSA itself, so that a fault of the mixer under test never reads as a
// machine without a card or a card without a "Master" element.
bool hasCard() {
    int card = -1;
    return snd_card_next(&card) >= 0 && card >= 0;
}

bool cardHasMaster() {
    snd_mixer_t* handle = nullptr;
    if (snd_mixer_open(&handle, 0) < 0) return false;
    bool found = false;
    if (snd_mixer_attach(handle, "default") >= 0 && snd_mixer_selem_register(handle, nullptr, nullptr) >= 0 &&
        snd_mixer_load(handle) >= 0)
        for (snd_mixer_elem_t* e = snd_mixer_first_elem(handle); e; e = snd_mixer_elem_next(e))
            found = found || (std::string(snd_mixer_selem_get_name(e)) == "Master" &&
                              snd_mixer_selem_get_index(e) == 0 && snd_mixer_selem_has_playback_volume(e));
    snd_mixer_close(handle);
    return found;
}

TEST(Mixer, WithoutASoundCardTheSystemMixerIsNone) {
    if (hasCard()) GTEST_SKIP() << "this machine has a sound card";
    for (const auto& mixer : {makeSystemMixer(), makeMixer(MixerBackend::Alsa), makeMixer(MixerBackend::None)}) {
        EXPECT_FALSE(mixer->present());
        EXPECT_FALSE(mixer->channelVolumes().has_value());
        EXPECT_FALSE(mixer->setVolume(1000));
    }
}

TEST(Mixer, TheNoneBackEndHasNoMixer) {
    const auto none = makeMixer(MixerBackend::None);
    EXPECT_FALSE(none->present());
    EXPECT_FALSE(none->channelVolumes().has_value());
    EXPECT_FALSE(none->setVolume(0));
}

// With a card, the level set is the level read back (within one step of the card's range).
TEST(Mixer, OnACardTheMasterLevelReadsBackAsSet) {
    if (!hasCard() || !cardHasMaster()) GTEST_SKIP() << "no sound card with a Master element";
    const auto alsa = makeMixer(MixerBackend::Alsa);
    const auto before = alsa->channelVolumes();
    ASSERT_TRUE(before.has_value());
    ASSERT_TRUE(alsa->setVolume(32768));
    const auto after = alsa->channelVolumes();
    ASSERT_TRUE(after.has_value());
    for (std::uint16_t v : *after) EXPECT_NEAR(v, 32768, 2048);
    alsa->setVolume(before->front());
}

}  // namespace
}  // namespace platform::midi
