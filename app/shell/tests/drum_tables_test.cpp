/*
 * Checks how drum tables are found or created, read from an ini file, bounded, normalised and
 * saved, and how the engine gets to see them. Most tests load a DrumTables object against
 * temporary folders, look at the items it filled, and sometimes save and read the file again. Each
 * key has a 16-bit entry with the step in its low bits, the head from bit 8 and two flags at the
 * top. The keyMap and defaultHeads arrays are derived from those entries by RebuildDrumTableIndex,
 * so code that edits entries directly has to call it before relying on the maps.
 */
#include "app/shell/drum_tables.h"

#include <gtest/gtest.h>

#include <cstring>

#include "app/shell/tests/shell_test_folders.h"
#include "engine/model/engine_context.h"
#include "platform/core/ini_profile.h"
#include "platform/ui/message_box.h"

namespace partivona {
namespace {

using testing::readFile;
using testing::writeFile;

// Builds the expected place independently of the loader. Tests compare it as text with filePath,
// so both must spell the path alike.
std::string drumFile(const testing::TempFolders& temp) {
    return (std::filesystem::path(temp.folders.dataFolder) / kDefaultDrumFolder / kDrumTableFileName).string();
}

// The engine context is shared by the whole process and holds a pointer to a loaded table array,
// so it is reset on both sides of a test.
class DrumTablesTest : public ::testing::Test {
protected:
    void SetUp() override { quorbel::resetEngineContext(); }
    void TearDown() override { quorbel::resetEngineContext(); }

    // A new fixture object is made for each test, so each one starts with its own folders; the
    // first-start test depends on finding no file there.
    testing::TempFolders temp_;
};

TEST_F(DrumTablesTest, FirstStartWritesAndReadsTheDefaultTable) {
    DrumTables drums;
    // An empty path selects the default place under the data folder. The file does not exist yet,
    // so this call also has to write it.
    EXPECT_EQ(drums.LoadDrumTables("", temp_.folders), 1);

    const std::string path = drumFile(temp_);
    ASSERT_TRUE(std::filesystem::exists(path));
    const platform::IniProfile file(path);
    EXPECT_EQ(file.getString("DrumInfo", "TableCount"), "1");
    EXPECT_EQ(file.getString("DrumInfo", "TableName1"), "GM_Standard");
    EXPECT_EQ(file.getString("GM_Standard", "N36"), "Bass Drum");
    // 49925 is 0xC305: both flags, head 3, step 5.
    EXPECT_EQ(file.getString("GM_Standard", "S37"), "49925");
    // 521 is 0x0209: head 2, step 9 and neither flag, so such a key gets no place in the maps.
    EXPECT_EQ(file.getString("GM_Standard", "S0"), "521");
    EXPECT_EQ(file.getString("GM_Standard", "S127"), "521");
    // One N name and one S entry for each of the 128 keys; the derived maps are not stored.
    EXPECT_EQ(file.keys("GM_Standard").size(), 256u);

    ASSERT_EQ(drums.tables().size(), 1u);
    const _DRUMTABLEITEM& table = *drums.tables()[0];
    EXPECT_STREQ(table.tableName, "GM_Standard");
    EXPECT_STREQ(table.filePath, path.c_str());
    EXPECT_STREQ(table.keyNames[36], "Bass Drum");
    // keyMap is indexed by head, then step, and gives the key number.
    EXPECT_EQ(table.keyMap[0][13], 36);
    EXPECT_EQ(table.keyMap[1][4], 46);   // the default key of step 4, not key 42
    EXPECT_EQ(table.defaultHeads[4], 1);
    EXPECT_EQ(table.defaultHeads[16], 2);  // no sounding default key on step 16
    EXPECT_EQ(table.defaultHeads[5], 3);   // key 37
    // 33028 is 0x8104, head 1 and step 4 with only one flag set. Key 42 thus shares its place with
    // key 46 but does not hold it.
    EXPECT_EQ(table.keyEntries[42], 33028);

    // Every place of the maps names a key that is sounding and default at that head and step.
    for (std::size_t head = 0; head < kDrumHeadCount; ++head)
        for (std::size_t step = 0; step < kDrumStepCount; ++step)
            if (const std::uint8_t key = table.keyMap[head][step]; key != kDrumNone) {
                // Only the direction from map to entry is checked. The reverse need not hold, as
                // key 42 shows.
                const std::uint16_t entry = table.keyEntries[key];
                EXPECT_EQ(entry & kDrumStepMask, step);
                EXPECT_EQ((entry >> kDrumHeadShift) & kDrumHeadMask, head);
                EXPECT_EQ(entry & (kDrumSoundingKeyBit | kDrumDefaultKeyBit), kDrumSoundingKeyBit | kDrumDefaultKeyBit);
            }

    // The engine got the array.
    SetDrumIndex(0);
    // The engine must hand out the very item the DrumTables object owns, not a copy, hence the
    // comparison of addresses.
    EXPECT_EQ(GetDrumTable(nullptr), drums.tables()[0].get());
}

TEST_F(DrumTablesTest, TableCountAndNames) {
    struct Case {
        const char* info;  // the DrumInfo section's lines
        std::size_t tables;
        const char* firstName;
        bool told;         // the user is told that the default table stands in
    };
    // A count above 10 is cut to 10. A count that is present but zero, negative, empty or not a
    // number brings the default table and a message. A missing count is different: it quietly
    // reads one table under the built-in name, spelled with a space where the default table has an
    // underscore.
    const Case cases[] = {
        {"TableCount=12\r\n", 10, "GM Standard", false},
        {"TableCount=10\r\n", 10, "GM Standard", false},
        {"TableCount=0\r\n", 1, "GM_Standard", true},
        {"TableCount=-3\r\n", 1, "GM_Standard", true},
        {"TableCount=abc\r\n", 1, "GM_Standard", true},
        {"TableCount=\r\n", 1, "GM_Standard", true},
        {"", 1, "GM Standard", false},
        {"TableCount=2\r\nTableName1=Kit A\r\nTableName2=Kit B\r\n", 2, "Kit A", false},
    };
    // Records messages so that they can be counted. All cases share it, which is why its list is
    // cleared in each round.
    platform::ui::RecordingMessagePresenter presenter;
    platform::ui::uiContext().presenter = &presenter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.info);
        presenter.shown.clear();
        const std::string path = (temp_.root() / "count.ini").string();
        // The case's lines come directly after the DrumInfo header, so they belong to that
        // section; the Kit A section follows and ends it.
        writeFile(path, std::string("[DrumInfo]\r\n") + c.info + "[Kit A]\r\nN36=Kick\r\nS36=49165\r\n");
        DrumTables drums;
        drums.LoadDrumTables(path, temp_.folders);
        ASSERT_EQ(drums.tables().size(), c.tables);
        EXPECT_STREQ(drums.tables()[0]->tableName, c.firstName);
        EXPECT_EQ(presenter.shown.size(), c.told ? 1u : 0u);
        if (!c.told) continue;
        EXPECT_EQ(presenter.shown[0].text, kDrumTableFallbackText + path);
        // The default table in full, with its maps, and it goes back to the file it stands in for.
        const _DRUMTABLEITEM& table = *drums.tables()[0];
        EXPECT_STREQ(table.filePath, path.c_str());
        EXPECT_STREQ(table.keyNames[36], "Bass Drum");
        EXPECT_STREQ(table.keyNames[0], " ");
        EXPECT_EQ(table.keyEntries[0], 521);
        EXPECT_EQ(table.keyMap[0][13], 36);
        EXPECT_EQ(table.defaultHeads[4], 1);
        // Saving must replace the bad count in the user's file, so the file then reads back as one
        // complete table.
        ASSERT_TRUE(drums.SaveDrumTables());
        const platform::IniProfile saved(path);
        EXPECT_EQ(saved.getString("DrumInfo", "TableCount"), "1");
        EXPECT_EQ(saved.getString("GM_Standard", "N36"), "Bass Drum");
    }
    platform::ui::uiContext().reset();
}

TEST_F(DrumTablesTest, MissingTableNameReadsAnEmptyTable) {
    // The section is spelled with an underscore, but without TableName1 the reader looks for the
    // built-in name with a space. It finds no such section, so names stay empty and entries 0,
    // even though the file has data for key 36.
    writeFile(drumFile(temp_), "[DrumInfo]\r\nTableCount=1\r\n[GM_Standard]\r\nN36=Bass Drum\r\nS36=49165\r\n");
    DrumTables drums;
    drums.LoadDrumTables("", temp_.folders);
    ASSERT_EQ(drums.tables().size(), 1u);
    const _DRUMTABLEITEM& table = *drums.tables()[0];
    EXPECT_STREQ(table.tableName, "GM Standard");
    EXPECT_STREQ(table.keyNames[36], "");
    EXPECT_EQ(table.keyEntries[36], 0);
    EXPECT_EQ(table.keyMap[0][13], kDrumNone);
    // With no sounding key on a step, its default head is 2.
    for (std::uint8_t head : table.defaultHeads) EXPECT_EQ(head, 2);
}

TEST_F(DrumTablesTest, HostileValuesAreBounded) {
    const std::string longName(100, 'n');
    // The section header carries only the first 63 characters because keys are looked up under the
    // table name after it has been cut. With the full 100 characters in the header, N1 and S1
    // would not be found.
    writeFile(drumFile(temp_), "[DrumInfo]\r\nTableCount=1\r\nTableName1=" + longName + "\r\n[" + longName.substr(0, 63) +
                                   "]\r\nN1=" + std::string(200, 'k') + "\r\nS1=65836\r\nS2=-1\r\nS3=63\r\n"
                                   "N4=\x82\xa0" + std::string(60, 'x') + "\x82\xa2\x82\xa4\r\n");
    DrumTables drums;
    drums.LoadDrumTables("", temp_.folders);
    const _DRUMTABLEITEM& table = *drums.tables()[0];
    EXPECT_EQ(std::strlen(table.tableName), 63u);
    EXPECT_EQ(std::strlen(table.keyNames[1]), 63u);
    // 65836 - 65536 = 300.
    EXPECT_EQ(table.keyEntries[1], 300);  // kept in 16 bits
    // Step 63 counts as step 17 in the maps; the normaliser then takes both flags from such a key.
    EXPECT_EQ(table.keyEntries[2], 0xFFFF & ~(kDrumSoundingKeyBit | kDrumDefaultKeyBit));
    // 63 has neither flag set, so nothing is taken away. The step limit applies to the maps and
    // does not rewrite the step kept in the entry.
    EXPECT_EQ(table.keyEntries[3], 63);
    // Code-page text is cut between characters: 2 + 60 + 2 bytes, the last character does not fit.
    EXPECT_EQ(std::strlen(table.keyNames[4]), 62u);
}

TEST_F(DrumTablesTest, SavedTablesReadBackIdentically) {
    DrumTables drums;
    drums.LoadDrumTables("", temp_.folders);
    // The copy keeps the first table's filePath, so both tables are saved into one file with a
    // count of 2.
    auto second = std::make_unique<_DRUMTABLEITEM>(*drums.tables()[0]);
    // Six bytes of code-page text and the literal's terminating zero. The ini reader returns the
    // same name as UTF-8, as the check on TableName2 shows.
    std::memcpy(second->tableName, "\x83\x75\x83\x89\x83\x56", 7);
    std::strcpy(second->keyNames[36], "Kick");
    // Head 0, step 12 with both flags, which moves key 36 away from step 13.
    second->keyEntries[36] = 0xC00C;
    second->keyEntries[99] = 0x1234;  // bit 12 means nothing and is kept
    // Normalises before the comparison below; a load does the same, so entries left unnormalised
    // could differ after reading back.
    RebuildDrumTableIndex(*second);
    drums.tables().push_back(std::move(second));
    ASSERT_TRUE(drums.SaveDrumTables());

    const platform::IniProfile file(drumFile(temp_));
    EXPECT_EQ(file.getString("DrumInfo", "TableCount"), "2");
    EXPECT_EQ(file.getString("DrumInfo", "TableName2"), "ブラシ");

    DrumTables again;
    again.LoadDrumTables("", temp_.folders);
    ASSERT_EQ(again.tables().size(), 2u);
    for (std::size_t t = 0; t < 2; ++t) {
        const _DRUMTABLEITEM& before = *drums.tables()[t];
        const _DRUMTABLEITEM& after = *again.tables()[t];
        EXPECT_STREQ(after.tableName, before.tableName);
        for (std::size_t k = 0; k < kDrumKeyCount; ++k) {
            EXPECT_STREQ(after.keyNames[k], before.keyNames[k]) << "table " << t << " key " << k;
            EXPECT_EQ(after.keyEntries[k], before.keyEntries[k]) << "table " << t << " key " << k;
        }
    }
    // The file holds no maps, so this place must have been rebuilt from the entry read back.
    EXPECT_EQ(again.tables()[1]->keyMap[0][12], 36);
}

TEST_F(DrumTablesTest, LongPathsAreWrittenBackToTheirOwnFile) {
    // The long folder name makes the path exceed the fixed filePath array.
    const auto folder = temp_.root() / std::string(150, 'p');
    const std::string path = (folder / kDrumTableFileName).string();
    std::filesystem::create_directories(folder);
    DrumTables drums;
    drums.LoadDrumTables(path, temp_.folders);
    ASSERT_EQ(drums.tables().size(), 1u);
    // filePath holds only the cut path here, with room left for the terminating zero. The save
    // below still reaches the full path, so filePath alone is not enough to find a table's file.
    EXPECT_EQ(std::strlen(drums.tables()[0]->filePath), kDrumPathChars - 1);

    std::strcpy(drums.tables()[0]->keyNames[0], "Changed");
    ASSERT_TRUE(drums.SaveDrumTables());
    EXPECT_EQ(platform::IniProfile(path).getString("GM_Standard", "N0"), "Changed");
}

TEST_F(DrumTablesTest, UnwritableFolderGivesTheBuiltInDefault) {
    // A file where the drum folder should be: nothing can be created there.
    writeFile(std::filesystem::path(temp_.folders.dataFolder) / kDefaultDrumFolder, "not a folder");
    DrumTables drums;
    // Loading still reports 1: the caller gets a usable, empty table rather than a failure.
    EXPECT_EQ(drums.LoadDrumTables("", temp_.folders), 1);
    ASSERT_EQ(drums.tables().size(), 1u);
    EXPECT_STREQ(drums.tables()[0]->tableName, "GM Standard");
    EXPECT_EQ(drums.tables()[0]->keyEntries[36], 0);
    // A table exists but cannot be written, so saving fails; with no tables at all it succeeds.
    EXPECT_FALSE(drums.SaveDrumTables());
}

TEST_F(DrumTablesTest, SeededFromTheProgramsCopy) {
    // The data folder has no table file, so the program folder's copy is the source. 49158 is
    // 0xC006: both flags, head 0, step 6.
    writeFile(std::filesystem::path(temp_.folders.programFolder) / kDefaultDrumFolder / kDrumTableFileName,
              "[DrumInfo]\r\nTableCount=1\r\nTableName1=Shipped\r\n[Shipped]\r\nS40=49158\r\n");
    DrumTables drums;
    drums.LoadDrumTables("", temp_.folders);
    ASSERT_EQ(drums.tables().size(), 1u);
    EXPECT_STREQ(drums.tables()[0]->tableName, "Shipped");
    EXPECT_EQ(drums.tables()[0]->keyMap[0][6], 40);
    EXPECT_TRUE(std::filesystem::exists(drumFile(temp_)));
    // The table belongs to the copy in the data folder, so later saves go there and not to the
    // program folder.
    EXPECT_STREQ(drums.tables()[0]->filePath, drumFile(temp_).c_str());
}

// Works on bare table items, so it needs neither folders nor the engine context.
TEST(DrumTableNormaliser, OneDefaultKeyPerStep) {
    struct KeyEntry {
        int key;
        std::uint16_t entry;
    };
    // The entries before and after normalising, then the one map place to look up and the key
    // expected there.
    struct Case {
        const char* label;
        std::vector<KeyEntry> keys;
        std::vector<KeyEntry> expectedEntries;
        int head, step, mappedKey;
    };
    // Being constants, they let an int expression such as S | 0x105 stand inside braces for a
    // 16-bit entry without a narrowing error. 0x105 is head 1, step 5.
    constexpr std::uint16_t S = kDrumSoundingKeyBit, D = kDrumDefaultKeyBit;
    // A step is decided across all heads: among its sounding keys the lowest marked one holds it,
    // or else the lowest sounding one gains the mark. Silent keys neither hold a step nor lose
    // their mark. 0x114 is step 20, which the maps count as step 17, and such a key never holds
    // that place.
    const Case cases[] = {
        {"first sounding key gains the default", {{40, S | 0x105}, {41, S | 0x205}}, {{40, S | D | 0x105}, {41, S | 0x205}}, 1, 5, 40},
        {"first marked key stays the default", {{40, S | 0x105}, {41, S | D | 0x205}, {42, S | D | 0x305}},
         {{40, S | 0x105}, {41, S | D | 0x205}, {42, S | 0x305}}, 2, 5, 41},
        {"a silent key keeps its mark", {{40, D | 0x105}}, {{40, D | 0x105}}, 1, 5, kDrumNone},
        {"a silent marked key does not hold the step", {{40, D | 0x105}, {41, S | 0x205}}, {{40, D | 0x105}, {41, S | D | 0x205}}, 2, 5, 41},
        {"two marked keys at a step keep the lowest", {{41, S | D | 0x105}, {40, S | D | 0x305}},
         {{40, S | D | 0x305}, {41, S | 0x105}}, 3, 5, 40},
        {"steps above 17 lose both marks", {{40, S | D | 0x114}}, {{40, 0x114}}, 1, 17, kDrumNone},
        {"a sounding key above 17 gains no mark", {{40, S | 0x114}}, {{40, S | 0x114}}, 1, 17, kDrumNone},
        {"other steps are left alone", {{40, S | D | 0x105}, {41, S | D | 0x106}}, {{40, S | D | 0x105}, {41, S | D | 0x106}}, 1, 6, 41},
    };
    for (const Case& c : cases) {
        _DRUMTABLEITEM table;
        // Entries are stored by key number, so the order in which a case lists its keys has no
        // effect.
        for (const KeyEntry& k : c.keys) table.keyEntries[k.key] = k.entry;
        RebuildDrumTableIndex(table);
        for (const KeyEntry& k : c.expectedEntries) EXPECT_EQ(table.keyEntries[k.key], k.entry) << c.label << " key " << k.key;
        EXPECT_EQ(table.keyMap[c.head][c.step], c.mappedKey) << c.label;
        EXPECT_EQ(table.defaultHeads[c.step], c.mappedKey == kDrumNone ? 2 : c.head) << c.label;
    }
}

TEST_F(DrumTablesTest, EngineForgetsTheArrayWithTheTables) {
    {
        DrumTables drums;
        drums.LoadDrumTables("", temp_.folders);
        EXPECT_EQ(quorbel::engineContext().drumTables, &drums.tables());
        drums.FreeDrumTables();
        EXPECT_EQ(GetDrumTable(nullptr), nullptr);
        EXPECT_TRUE(drums.SaveDrumTables());  // nothing to write
    }
    EXPECT_EQ(quorbel::engineContext().drumTables, nullptr);
}

}  // namespace
}  // namespace partivona

namespace partivona {
namespace {

TEST(DrumTablePlace, FolderNameFromTheStringTable) {
    testing::TempFolders temp;
    // Supplies a folder name for one string id and nothing for the others, so the path must take
    // its folder from the string table and not from the built-in name.
    platform::ui::uiContext().strings = [](std::uint32_t id) -> std::optional<std::string> {
        if (id == kDrumFolderStringId) return "DrumKits";
        return std::nullopt;
    };
    const std::string path = defaultDrumTablePath(temp.folders);
    EXPECT_EQ(path, temp.folders.dataFolder + "/DrumKits/DrumTbl.ini");
    // Asking for the path also creates the folder, though no table has been loaded or saved yet.
    EXPECT_TRUE(std::filesystem::is_directory(temp.folders.dataFolder + "/DrumKits"));

    // Without a data folder there is no place to keep the file: the built-in default is read.
    EXPECT_EQ(defaultDrumTablePath(ShellFolders{temp.folders.programFolder, ""}), "");
    // This test does not use the fixture, so it resets the shared engine context itself before
    // loading.
    quorbel::resetEngineContext();
    DrumTables drums;
    drums.LoadDrumTables("", ShellFolders{temp.folders.programFolder, ""});
    ASSERT_EQ(drums.tables().size(), 1u);
    EXPECT_STREQ(drums.tables()[0]->tableName, "GM Standard");
}

}  // namespace
}  // namespace partivona
