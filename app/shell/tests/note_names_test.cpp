/*
 * Checks conversion of note text to a MIDI key number, and the master volume read from the mixer.
 * Both depend on process-wide contexts: the UI context supplies the pitch spellings, the app
 * context holds the mixer and the last volume. Tests therefore reset the context they use, so that
 * no replaced table or mixer reaches the next one.
 */
#include "app/shell/note_names.h"

#include <gtest/gtest.h>

#include <map>

#include "app/shell/app_context.h"
#include "platform/testing/fake_mixer.h"
#include "platform/ui/message_box.h"

namespace partivona {
namespace {

TEST(NoteNameToMidiKey, NamesAndWhatIsNotOne) {
    platform::ui::uiContext().reset();
    struct Case {
        const char* name;
        int key;
    };
    // Valid keys are 12 * (octave + 1) + semitone: G#8 gives 12 * 9 + 8 = 116. 255 means "not a
    // note name".
    const Case cases[] = {
        {"C4", 60},   {"c4", 60},   {"C-1", 0},    {"C#4", 61},  {"c#4", 61}, {"A4", 69},  {"B8", 119},
        {"G8", 115},  {"G#8", 116}, {"D-2", 255},  {"C-2", 255}, {"C9", 255}, {"C44", 255}, {"C#-1", 255},
        {"", 255},    {"H4", 255},  {"4", 255},    {"C", 255},   {"C#", 255}, {"C-", 255}, {"Cb4", 255},
        {"C 4", 255}, {"C4 ", 255}, {"#4", 255},   {"E#4", 255}, {"B#8", 255},
    };
    for (const Case& c : cases) EXPECT_EQ(NoteNameToMidiKey(c.name), c.key) << c.name;
}

TEST(NoteNameToMidiKey, PitchNamesComeFromTheStringTable) {
    // A table that spells the black keys with flats: "C#" is then no name, "Db" is.
    const std::map<std::uint32_t, std::string> flats = {
        {42777, "C"}, {42778, "Db"}, {42779, "D"},  {42780, "Eb"}, {42781, "E"},  {42782, "F"},
        {42783, "Gb"}, {42784, "G"}, {42785, "Ab"}, {42786, "A"},  {42787, "Bb"}, {42788, "B"},
    };
    // The lambda holds flats by reference, so the reset at the end must run before the map goes
    // out of scope.
    platform::ui::uiContext().strings = [&](std::uint32_t id) -> std::optional<std::string> {
        const auto it = flats.find(id);
        if (it == flats.end()) return std::nullopt;
        return it->second;
    };
    EXPECT_EQ(NoteNameToMidiKey("C#4"), 255);
    EXPECT_EQ(NoteNameToMidiKey("C4"), 60);
    // The reader takes a letter, "#" or "-", and a digit: a flat name is never read.
    EXPECT_EQ(NoteNameToMidiKey("Db4"), 255);
    platform::ui::uiContext().reset();
}

TEST(MasterVolume, IsTheAverageOfTheMixerChannelsAndKeptWhenItFails) {
    appContext().reset();
    auto mixer = std::make_unique<platform::testing::FakeMixer>();
    // Taken before the move, since the context owns the mixer afterwards; valid until the reset.
    platform::testing::FakeMixer& fake = *mixer;
    appContext().mixer = std::move(mixer);
    // The sum 3001 halves to 1500.5, and the fraction is dropped.
    fake.volumes = {1000, 2001};
    ReadMasterVolume();
    EXPECT_EQ(appContext().masterVolume, 1500);
    fake.failing = true;
    // Zeros would show up as a volume of 0 if a failed read were still used.
    fake.volumes = {0, 0};
    ReadMasterVolume();
    EXPECT_EQ(appContext().masterVolume, 1500);
    fake.failing = false;
    fake.present_ = false;
    ReadMasterVolume();
    EXPECT_EQ(appContext().masterVolume, 1500);
    appContext().reset();
}

TEST(MasterVolume, KeptWithoutAMixer) {
    appContext().reset();
    EXPECT_EQ(appContext().masterVolume, 32767);
    // Differs from the default 32767, so a fallback to the default would be noticed.
    appContext().masterVolume = 1234;
    ReadMasterVolume();
    EXPECT_EQ(appContext().masterVolume, 1234);
    appContext().reset();
    EXPECT_EQ(appContext().rememberedText, "4");
    EXPECT_EQ(kInstrumentGroupNames[0], std::string("Grand Piano"));
    EXPECT_EQ(kInstrumentGroupNames[15], std::string("Synth Drum"));
}

}  // namespace
}  // namespace partivona
