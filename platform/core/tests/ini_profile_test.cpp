/*
 * Checks the profile class against real files on disk: the exact bytes it writes, what it reads
 * back, and how it treats a file made by hand. A fixture gives the tests a scratch folder and a
 * path, and several of them open a second object on that path, so that a value still held in the
 * first one's memory cannot pass for a saved one. The last test needs no file and checks only the
 * number parser.
 */
#include "platform/core/ini_profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using platform::IniProfile;
namespace fs = std::filesystem;

class IniProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The seed is the same for all tests of one pass, so the test's name is what keeps their
        // folders apart.
        dir_ = fs::temp_directory_path() / ("pv_ini_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed never reached TearDown, and a file it left behind would change
        // what the tests read.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        path_ = (dir_ / "Partivona.ini").string();
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string fileBytes() const {
        // Binary mode keeps each CR LF pair visible to the byte comparisons.
        std::ifstream in(path_, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // a profile opens it.
    void writeFile(const std::string& bytes) const { std::ofstream(path_, std::ios::binary) << bytes; }

    fs::path dir_;
    std::string path_;
};

TEST_F(IniProfileTest, WritesAndReadsWithWindowsSemantics) {
    IniProfile ini(path_);
    ASSERT_TRUE(ini.writeString("Settings", "WorkDir", "C:\\Scores\\a.mid"));
    ASSERT_TRUE(ini.writeString("Chord", "C#/G#", "1"));
    ASSERT_TRUE(ini.writeInt("Settings", "AutoSave", -5));
    ASSERT_TRUE(ini.writeString("Settings", "Title", "楽譜"));
    // AutoSave and Title were written after [Chord] or around it, yet they land in [Settings]: a
    // key joins its existing section. The UTF-8 title is stored as CP932, two bytes a character.
    // The test sets no code page, so it relies on CP932 being in force.
    EXPECT_EQ(fileBytes(), "[Settings]\r\nWorkDir=C:\\Scores\\a.mid\r\nAutoSave=-5\r\nTitle=\x8a\x79\x95\x88\r\n"
                           "[Chord]\r\nC#/G#=1\r\n");

    IniProfile back(path_);
    EXPECT_EQ(back.getString("settings", "workdir"), "C:\\Scores\\a.mid");
    EXPECT_EQ(back.getString("CHORD", "c#/g#"), "1");
    EXPECT_EQ(back.getInt("Settings", "AUTOSAVE", 0), -5);
    EXPECT_EQ(back.getString("Settings", "Title"), "楽譜");
    EXPECT_EQ(back.getString("Settings", "Missing", "dflt"), "dflt");
    EXPECT_EQ(back.getInt("Settings", "Missing", 42), 42);
    EXPECT_EQ(back.getInt("Nowhere", "AutoSave", 7), 7);

    // Rewriting a key keeps its place and its first spelling.
    ASSERT_TRUE(back.writeString("SETTINGS", "workDIR", "D:\\x"));
    EXPECT_EQ(back.keys("Settings"), (std::vector<std::string>{"WorkDir", "AutoSave", "Title"}));
}

TEST_F(IniProfileTest, ReadsAFileWrittenByAnotherProgram) {
    // Bare LF line ends, blanks around names and values, quotes, an empty line and a line without
    // an equals sign.
    writeFile("; written by hand\n[Midi]\n  Port = 3 \nName=  spaced value  \nQuoted=\"a b\"\n\njunk line\n[Other]\nx=1\n");
    IniProfile ini(path_);
    EXPECT_EQ(ini.getInt("midi", "port", 0), 3);
    EXPECT_EQ(ini.getString("MIDI", "name"), "spaced value");
    EXPECT_EQ(ini.getString("Midi", "Quoted"), "a b");
    EXPECT_EQ(ini.sections(), (std::vector<std::string>{"Midi", "Other"}));
    // Comments and unknown lines survive a rewrite.
    ASSERT_TRUE(ini.writeInt("Midi", "Port", 4));
    // The LF input comes back with CR LF, and the padded Port line is written anew without its
    // blanks.
    const std::string bytes = fileBytes();
    EXPECT_NE(bytes.find("; written by hand\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("junk line\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("Port=4\r\n"), std::string::npos);
}

TEST_F(IniProfileTest, DeletesKeysAndSections) {
    IniProfile ini(path_);
    ini.writeString("A", "k1", "1");
    ini.writeString("A", "k2", "2");
    ini.writeString("B", "k", "3");
    ASSERT_TRUE(ini.deleteKey("a", "K1"));
    EXPECT_FALSE(ini.hasKey("A", "k1"));
    EXPECT_TRUE(ini.hasKey("A", "k2"));
    ASSERT_TRUE(ini.deleteSection("b"));
    IniProfile back(path_);
    EXPECT_EQ(back.sections(), (std::vector<std::string>{"A"}));
    EXPECT_EQ(back.getString("B", "k", "gone"), "gone");
}

TEST_F(IniProfileTest, DeferredWritesSaveOnce) {
    IniProfile ini(path_);
    ini.setDeferred(true);
    ini.writeInt("S", "a", 1);
    // The deferred write has reached memory only; the file appears with flush().
    EXPECT_FALSE(fs::exists(path_));
    ASSERT_TRUE(ini.flush());
    EXPECT_EQ(IniProfile(path_).getInt("S", "a", 0), 1);
}

TEST_F(IniProfileTest, FailedWriteIsReportedAndLeavesTheFile) {
    // The parent folder is missing, so the file cannot be created and the write must return false.
    IniProfile ini((dir_ / "no_such_dir" / "x.ini").string());
    EXPECT_FALSE(ini.writeInt("S", "a", 1));
}

TEST(IniProfileInt, ParsesLikeTheProfileFunction) {
    struct Case { const char* text; std::int32_t value; };
    // Parsing stops at the first character that is no digit, so "15abc" gives 15. 4294967295 is
    // 2^32 - 1 and wraps to -1.
    const Case cases[] = {{"12", 12}, {"  34  ", 34}, {"-7", -7}, {"+8", 8}, {"15abc", 15},
                          {"abc", 0},  {"", 0},        {"-", 0},   {"4294967295", -1}};
    for (const Case& c : cases) EXPECT_EQ(IniProfile::parseProfileInt(c.text), c.value) << c.text;
}

}  // namespace
