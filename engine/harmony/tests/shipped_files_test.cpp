// The harmony files shipped in resources/harmony, read the way the engine reads them.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/harmony/chord_symbol.h"
#include "engine/harmony/tests/harmony_fixture.h"
#include "platform/core/ini_profile.h"

namespace {

// Copies the shipped suffix, conversion and fret files into the fixture's folder and loads the
// suffix table from there, so the tests use the normal relative paths. The table is the engine's
// shared one, not a member of the fixture.
class ShippedFiles : public harmony_test::HarmonyFolder {
protected:
    void SetUp() override {
        HarmonyFolder::SetUp();
        const std::filesystem::path shipped = std::filesystem::path(PARTIVONA_SOURCE_DIR) / "resources" / "harmony";
        for (const char* name : {quorbel::kDefaultSuffixFile, quorbel::kDefaultChordConvertFile,
                                 quorbel::kDefaultGuitarFretFile, quorbel::kDefaultUkuleleFretFile})
            place(name, read(shipped / name));
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs on a
        // table that did not load.
        ASSERT_EQ(table().ReadSurfixInfos(quorbel::kDefaultHarmonyFolder, quorbel::kDefaultSuffixFile), 1);
    }
    static CChordSurfixProc& table() { return quorbel::chordSurfixTable(); }
};

TEST_F(ShippedFiles, EverySuffixHasFixedStepsAndTheRecognisedOnesAreThere) {
    // The lower bound keeps the loop below from passing on a nearly empty table.
    ASSERT_GT(table().GetCount(), 20u);
    auto pos = table().GetFirstSurfixPos();
    while (const CChordSurfix* s = table().GetNextSurfix(pos)) {
        EXPECT_EQ(s->m_bFixed, 1) << s->GetRealName();
        EXPECT_GE(s->m_Info.GetSize(), 2) << s->GetRealName();
        for (std::uint8_t step : s->m_Info.steps()) EXPECT_LT(step, 12) << s->GetRealName();
    }
    // The suffixes that recognised chord names carry.
    for (const char* name : {"(major)", "m", "7", "m7", "maj7", "sus4", "7~(9)", "m7~(9)", "maj7~(9)"})
        EXPECT_TRUE(table().FindSurfixRealName(name)) << name;
}

TEST_F(ShippedFiles, ConversionsNameSuffixesOfTheTable) {
    const platform::IniProfile profile((harmonyFolder() / quorbel::kDefaultChordConvertFile).string());
    const auto imported = profile.keys("Enc4.1->Kvc2.2");
    ASSERT_FALSE(imported.empty());
    for (const std::string& key : imported) {
        CChordSymbol chord;
        chord.m_nBassNo = -1;
        chord.MakeFromEncChordSymbol(key);
        // Looks up the name the conversion produced and then compares the steps as well, so a
        // known name with different steps still fails.
        const CChordSurfix* known = table().GetAt(table().FindSurfixRealName(chord.m_Surfix.GetRealName()));
        ASSERT_NE(known, nullptr) << key;
        EXPECT_EQ(chord.m_Surfix.m_Info, known->m_Info) << key;
    }
    const auto old = profile.keys("ChordConv2.0->2.2");
    ASSERT_FALSE(old.empty());
    // Taken by value because the conversion receives the string itself and the lookup after it
    // uses the same variable.
    for (std::string key : old) {
        CChordSymbol chord;
        ASSERT_EQ(chord.ConvertSurfixFromOld(key), 1);
        EXPECT_TRUE(table().FindSurfixRealName(key)) << key;
    }
    // The fret profiles start empty.
    CChordSymbol chord;
    chord.m_Surfix.SetRealName("(major)");
    EXPECT_EQ(chord.ReadFretInfo(chord.fretProfilePath()), 0);
}

}  // namespace
