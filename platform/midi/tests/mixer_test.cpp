// The mixer back ends on a machine without a sound card (these machines and CI): every step fails cleanly
// and changes nothing.
#include <gtest/gtest.h>

#include "platform/midi/mixer.h"

namespace platform::midi {
namespace {

bool hasCard() { return makeMixer(MixerBackend::Alsa)->present(); }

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
    if (!hasCard()) GTEST_SKIP() << "no sound card";
    const auto alsa = makeMixer(MixerBackend::Alsa);
    const auto before = alsa->channelVolumes();
    if (!before) GTEST_SKIP() << "the card has no Master element";
    ASSERT_TRUE(alsa->setVolume(32768));
    const auto after = alsa->channelVolumes();
    ASSERT_TRUE(after.has_value());
    for (std::uint16_t v : *after) EXPECT_NEAR(v, 32768, 2048);
    alsa->setVolume(before->front());
}

}  // namespace
}  // namespace platform::midi
