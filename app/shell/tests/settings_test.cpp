/*
 * Loads and saves the user's settings through real profile files in a temporary folder, then
 * checks both the text on disk and the values in memory. A typical test writes a small profile,
 * calls startAndExit to run one load and one save on it, and then looks at the engine's options or
 * opens the file again. The loaded values end up in static members of CKvCtrlTool as well as in
 * the fixture's two settings objects, so the fixture resets the static ones around each test. The
 * recent file list has its own load and save functions, which are called directly.
 */
#include "app/shell/settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/shell/tests/shell_test_folders.h"
#include "engine/model/kv_ctrl_tool.h"
#include "platform/core/ini_profile.h"

namespace partivona {
namespace {

using testing::readFile;
using testing::writeFile;

struct Key {
    std::string section;
    std::string key;
    std::string value;
};

class SettingsTest : public ::testing::Test {
protected:
    // The options are static members, so values loaded by one test would still be there for the
    // next. Resetting at both ends keeps the result independent of the order in which tests run.
    void SetUp() override { CKvCtrlTool::ResetApplicationOptions(); }
    void TearDown() override { CKvCtrlTool::ResetApplicationOptions(); }

    std::string profilePath() { return settingsProfilePath(temp_.folders); }

    // Start-up and exit on the profile as it is on disk.
    void startAndExit() {
        // One object serves the load and the save, and each call opens the path anew, so a profile
        // the test rewrote between two calls is what the next call reads.
        platform::IniProfile profile(profilePath());
        LoadSettings(profile, temp_.folders, app_, drum_);
        // A failed ASSERT_TRUE leaves only this helper, not the calling test, which goes on to its
        // own checks.
        ASSERT_TRUE(SaveSettings(profile, app_, drum_));
    }

    testing::TempFolders temp_;
    AppSettings app_;
    DrumSettings drum_;
};

TEST_F(SettingsTest, NewProfileHoldsEveryDefaultInOrder) {
    startAndExit();
    const std::string data = temp_.folders.dataFolder;
    const std::string program = temp_.folders.programFolder;
    // Sections must stay grouped and in the order of the file, because the expected text is built
    // from this list in sequence. The folder values depend on the test's temporary folders:
    // WorkDir and TempDir lie in the data folder, InstrIniDir and ModelDir in the program folder.
    const std::vector<Key> expected = {
        {"SCANNER_PATH", "SCANNER_PATH", ""},
        {"NOTE_EDIT", "fAutoBeam", "1"}, {"NOTE_EDIT", "fAutoPos", "1"}, {"NOTE_EDIT", "fAutoLenCheck", "1"},
        {"VIEW_MODE", "CtrlVisible", "0"}, {"VIEW_MODE", "GuitarVisible", "1"},
        {"VIEW_MODE", "OneSystemVisible", "0"},
        {"ENV", "AutoSaveTime", "15"}, {"ENV", "fAutoSave", "1"}, {"ENV", "fIsMakeBackFile", "1"},
        {"ENV", "BackExt", "bak"}, {"ENV", "fAutoLoad", "0"}, {"ENV", "WorkFileList", "4"},
        {"ENV", "WorkDir", data + "/Scores"}, {"ENV", "TempDir", data + "/Temp"},
        {"ENV", "InstrIniDir", program + "/Devices"}, {"ENV", "ModelDir", program + "/Template"},
        {"RECORD_MODE", "fIsSplit", "1"}, {"RECORD_MODE", "SplitKey", "60"},
        {"RECORD_ITEM", "fIsRecordNote", "1"}, {"RECORD_ITEM", "fIsRecodePichBand", "1"},
        {"RECORD_ITEM", "fIsRecordProgram", "1"}, {"RECORD_ITEM", "fIsRecordChannelPress", "1"},
        {"RECORD_ITEM", "fIsRecordControl", "1"}, {"RECORD_ITEM", "fIsRecordModulation", "1"},
        {"RECORD_ITEM", "fIsRecordThirdIgnore", "1"}, {"RECORD_ITEM", "RecordNoteKind", "5"},
        {"RECORD_ITEM", "ChannelToStaff", "1"}, {"RECORD_ITEM", "fIsPlayPrep", "1"},
        {"MidiCap", "MidiPort", "0"}, {"MidiCap", "MidiInPort", "0"},
        {"INSTRUMENT", "FILE", kDefaultInstrumentFile},
        {"NEW_FILE", "BLOCKNUM", "5"}, {"NEW_FILE", "STAFFNUM", "2"}, {"NEW_FILE", "MEASNUM", "4"},
        {"DRUM", "TebleIndex", "0"}, {"DRUM", "InstrumrntNo", "54"},
        {"DlgPitchSet", "IsUp", "0"}, {"DlgPitchSet", "CurLine", "0"}, {"DlgPitchSet", "Octav", "0"},
        {"DlgPitchSet", "PitchType", "0"},
        {"DlgDurationSet", "Period", "0"}, {"DlgDurationSet", "Single", "0"},
        {"DlgDurationSet", "ChangeNoteLength", "0"}, {"DlgDurationSet", "Stand", "0"},
        {"TICKPLAY", "TickCh1", "9"}, {"TICKPLAY", "TickCh2", "9"}, {"TICKPLAY", "TickPitch1", "54"},
        {"TICKPLAY", "TickPitch2", "54"}, {"TICKPLAY", "TickVel1", "127"}, {"TICKPLAY", "TickVel2", "100"},
        {"PANELPOS", "PANELLEFT", "-1"}, {"PANELPOS", "PANELTOP", "-1"}, {"PANELPOS", "PANELDIRECTION", "1"},
        {"PANELPOS", "PANELSHOW", "1"}, {"PANELPOS", "THUMBSHOW", "1"},
        {"WAVE_RECOG", "QUANTIZE", "4"}, {"WAVE_RECOG", "START_PITCH", "60"}, {"WAVE_RECOG", "TEMPO", "120"},
    };
    // The file lists exactly these keys, section by section in this order.
    std::string text;
    std::string section;
    for (const Key& k : expected) {
        // The assignment inside the expression remembers the section just opened, so its header
        // appears once, before the first of its keys. The starting empty name differs from
        // SCANNER_PATH, which gives the first header.
        if (k.section != section) text += "[" + (section = k.section) + "]\r\n";
        text += k.key + "=" + k.value + "\r\n";
    }
    EXPECT_EQ(readFile(profilePath()), text);
    EXPECT_EQ(profilePath(), data + "/Partivona.ini");
    // Neither the load nor the save may leave anything in the program folder; the new profile goes
    // to the data folder.
    EXPECT_TRUE(std::filesystem::is_empty(temp_.folders.programFolder));

    // The engine's options hold the defaults too, whatever they held before.
    EXPECT_EQ(CKvCtrlTool::m_fAutoSave, 1);
    EXPECT_EQ(CKvCtrlTool::m_fIsPlayPrep, 1);
    // Index 1 is the second of each pair, TickCh2 and TickVel2. The velocities differ, 127 and
    // 100, so a mix-up of the two would show here.
    EXPECT_EQ(CKvCtrlTool::m_nMidiPlayPakChannel[1], 9);
    EXPECT_EQ(CKvCtrlTool::m_bMidiPlayPakVelocity[1], 100);
    EXPECT_STREQ(CKvCtrlTool::m_szBackExt, "bak");
    EXPECT_EQ(drum_.instrumentNo, 54);
    EXPECT_EQ(app_.paletteLeft, -1);
}

TEST_F(SettingsTest, ValuesAreStoredInTheirMembersWidth) {
    struct Case {
        const char* section;
        const char* key;
        const char* stored;
        const char* writtenBack;
    };
    // Numbers wrap to the width of the member instead of being clamped. In an unsigned byte 300
    // becomes 300 - 256 = 44, and in 16 bits 70000 becomes 70000 - 65536 = 4464. Signed 16-bit
    // members turn 40000 into 40000 - 65536 = -25536, and a signed 32-bit one turns 3000000000
    // into -1294967296. Text is read up to the first character that is no digit, so "7xyz" gives 7
    // and "fast" gives 0.
    const Case cases[] = {
        {"RECORD_MODE", "SplitKey", "300", "44"},
        {"RECORD_MODE", "SplitKey", "-1", "255"},
        {"TICKPLAY", "TickVel1", "384", "128"},
        {"ENV", "AutoSaveTime", "70000", "4464"},
        {"TICKPLAY", "TickCh1", "65535", "-1"},
        {"DRUM", "InstrumrntNo", "40000", "-25536"},
        {"DRUM", "TebleIndex", "3000000000", "-1294967296"},
        {"MidiCap", "MidiPort", "7xyz", "7"},
        {"WAVE_RECOG", "TEMPO", "fast", "0"},
    };
    for (const Case& c : cases) {
        // Replaces the full profile that the previous case saved, so each case starts from a file
        // with a single key.
        writeFile(profilePath(), std::string("[") + c.section + "]\r\n" + c.key + "=" + c.stored + "\r\n");
        startAndExit();
        EXPECT_EQ(platform::IniProfile(profilePath()).getString(c.section, c.key), c.writtenBack)
            << c.section << "/" << c.key << "=" << c.stored;
    }
    // The narrowed values must already be in the options after the load, not only in the text
    // written back.
    writeFile(profilePath(), "[ENV]\r\nAutoSaveTime=70000\r\n[RECORD_MODE]\r\nSplitKey=300\r\n");
    startAndExit();
    EXPECT_EQ(CKvCtrlTool::m_nAutoSaveTime, 4464);
    EXPECT_EQ(CKvCtrlTool::m_bSplitKey, 44);
}

TEST_F(SettingsTest, TextsAreCutToTheirFields) {
    const std::string longDir(300, 'd');
    // Both long paths have 301 characters with their slash. WorkDir keeps 255 of them and BackExt
    // 7 of its 10, while TempDir after the long WorkDir must come through unharmed.
    writeFile(profilePath(), "[ENV]\r\nBackExt=backup1234\r\nWorkDir=/" + longDir +
                                 "\r\nTempDir=/t\r\n[SCANNER_PATH]\r\nSCANNER_PATH=/" + longDir + "\r\n");
    startAndExit();
    EXPECT_STREQ(CKvCtrlTool::m_szBackExt, "backup1");
    EXPECT_EQ(std::strlen(CKvCtrlTool::m_szWorkDir), 255u);
    EXPECT_STREQ(CKvCtrlTool::m_szTempDir, "/t");
    EXPECT_EQ(app_.m_strScannerPath.size(), 301u);  // the application's own texts are not cut
    const platform::IniProfile saved(profilePath());
    EXPECT_EQ(saved.getString("ENV", "BackExt"), "backup1");
    EXPECT_EQ(saved.getString("ENV", "WorkDir").size(), 255u);

    // A character is never split: three 3-byte characters leave two in 7 bytes.
    writeFile(profilePath(), "[ENV]\r\nBackExt=\x82\xa0\x82\xa2\x82\xa4\r\n");  // three kana in CP932
    // The six CP932 bytes become nine in UTF-8. Two characters take 6 of the 7 bytes available,
    // and the third would need 9, so it is dropped whole.
    startAndExit();
    EXPECT_STREQ(CKvCtrlTool::m_szBackExt, "あい");
}

TEST_F(SettingsTest, HandWrittenProfileWithOtherCaseAndLineEnds) {
    writeFile(std::filesystem::path(temp_.folders.dataFolder) / "partivona.INI",
              "; written by hand\n[note_edit]\nFAUTOBEAM = 0\n[Env]\nbackext=old\nworkfilelist=8\n"
              "[recent file list]\nfile1=/a.zmf\nFILE2=/b.zmf\nFile8=/h.zmf\nFile9=/i.zmf\n"
              "[dlgpitchset]\nisup=1\n");
    startAndExit();
    // Section and key match without regard to case, and the spaces around the equals sign do not
    // count.
    EXPECT_EQ(CKvCtrlTool::m_fIsAutoBeam, 0);
    EXPECT_STREQ(CKvCtrlTool::m_szBackExt, "old");
    EXPECT_EQ(CKvCtrlTool::m_nWorkFileList, 8);

    platform::IniProfile saved(profilePath());
    // One entry per key: the existing keys were rewritten in place, not added again.
    EXPECT_EQ(saved.keys("NOTE_EDIT").size(), 3u);
    EXPECT_EQ(saved.getString("DlgPitchSet", "IsUp"), "0");  // dialog choices never survive an exit

    // With a capacity of 8, File9 is out of reach. The gap from File3 to File7 does not end the
    // list: File8 follows File2 directly in the result.
    const RecentFileList recent = loadRecentFileList(saved, CKvCtrlTool::m_nWorkFileList);
    EXPECT_EQ(recent.capacity, 8u);
    EXPECT_EQ(recent.files, (std::vector<std::string>{"/a.zmf", "/b.zmf", "/h.zmf"}));
}

TEST_F(SettingsTest, RecentFileListSize) {
    platform::IniProfile profile(profilePath());
    RecentFileList list{4, {"/1", "/2", "/3"}};
    ASSERT_TRUE(saveRecentFileList(profile, list));
    EXPECT_EQ(loadRecentFileList(profile, 4).files, list.files);
    // The capacity passed in limits what is read, even when the profile holds more entries. Below,
    // a negative capacity counts as 0 and a too large one is lowered to kMaxRecentFiles.
    EXPECT_EQ(loadRecentFileList(profile, 2).files, (std::vector<std::string>{"/1", "/2"}));
    EXPECT_EQ(loadRecentFileList(profile, -5).capacity, 0u);
    EXPECT_EQ(loadRecentFileList(profile, 30000).capacity, kMaxRecentFiles);
    // Saving a shorter list must also remove the entries beyond its end, or the old File2 would
    // come back at the next load.
    list.files = {"/9"};
    ASSERT_TRUE(saveRecentFileList(profile, list));
    EXPECT_FALSE(profile.hasKey("Recent File List", "File2"));
}

TEST_F(SettingsTest, SeededFromTheProgramsDefaultsWhichStayUntouched) {
    const auto shipped = std::filesystem::path(temp_.folders.programFolder) / "Partivona.ini";
    writeFile(shipped, "[ENV]\r\nAutoSaveTime=30\r\n");
    startAndExit();
    EXPECT_EQ(CKvCtrlTool::m_nAutoSaveTime, 30);
    EXPECT_EQ(readFile(shipped), "[ENV]\r\nAutoSaveTime=30\r\n");
    // The shipped file has only one key; the others are filled with their defaults and saved to
    // the user's profile.
    EXPECT_EQ(platform::IniProfile(profilePath()).getString("NEW_FILE", "MEASNUM"), "4");

    // Once the user has a profile, the program's copy is no longer read.
    writeFile(shipped, "[ENV]\r\nAutoSaveTime=45\r\n");
    startAndExit();
    EXPECT_EQ(CKvCtrlTool::m_nAutoSaveTime, 30);
}

TEST_F(SettingsTest, ProfileThatCannotBeWrittenLosesTheChangesQuietly) {
    // The parent folder is deliberately not created, so the load finds no file and falls back to
    // defaults, and the save has nowhere to write and reports false.
    platform::IniProfile profile((temp_.root() / "missing" / "Partivona.ini").string());
    LoadSettings(profile, temp_.folders, app_, drum_);
    EXPECT_EQ(CKvCtrlTool::m_bSplitKey, 60);
    EXPECT_FALSE(SaveSettings(profile, app_, drum_));
}

}  // namespace
}  // namespace partivona
