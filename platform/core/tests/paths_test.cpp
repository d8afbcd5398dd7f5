/*
 * Checks where the program keeps its data, how paths are joined, and how names are found
 * regardless of case. The tests change environment variables of the whole process and build small
 * folder trees under the system's temporary folder.
 */
#include "platform/core/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace platform;

TEST(Paths, DataFolderFollowsTheOverrideAndIsCreated) {
    const fs::path root = fs::temp_directory_path() / "pv_paths_data";
    fs::remove_all(root);
    ::setenv("PARTIVONA_DATA_DIR", (root / "data").c_str(), 1);
    // The override names the data folder itself, while XDG_DATA_HOME further down is only a parent
    // that gets a subfolder.
    EXPECT_EQ(dataDir(), (root / "data").string());
    EXPECT_TRUE(fs::is_directory(root / "data"));
    EXPECT_EQ(tempDir(), (root / "data" / "Temp").string());
    EXPECT_TRUE(fs::is_directory(root / "data" / "Temp"));
    ::unsetenv("PARTIVONA_DATA_DIR");
    ::setenv("XDG_DATA_HOME", root.c_str(), 1);
    EXPECT_EQ(dataDir(), (root / "Partivona").string());
    fs::remove_all(root);
}

TEST(Paths, JoinAndCaseInsensitiveLookup) {
    EXPECT_EQ(joinPath("/a", "b"), "/a/b");
    EXPECT_EQ(joinPath("/a/", "b"), "/a/b");
    EXPECT_EQ(joinPath("/a/", "/b"), "/a/b");
    EXPECT_EQ(joinPath("", "b"), "b");

    const fs::path root = fs::temp_directory_path() / "pv_paths_case";
    fs::remove_all(root);
    fs::create_directories(root / "Devices");
    std::ofstream(root / "Devices" / "Dev1.ini") << "x";
    EXPECT_EQ(findNoCase(root.string(), "DEVICES"), (root / "Devices").string());
    // Backslash and slash both separate folders, and the result carries the spelling found on
    // disk, not the one asked for.
    EXPECT_EQ(resolveNoCase(root.string(), "DEVICES\\DEV1.INI"), (root / "Devices" / "Dev1.ini").string());
    EXPECT_EQ(resolveNoCase(root.string(), "devices/dev1.ini"), (root / "Devices" / "Dev1.ini").string());
    EXPECT_FALSE(resolveNoCase(root.string(), "devices/dev2.ini"));
    EXPECT_FALSE(resolveNoCase(root.string(), "../x"));
    fs::remove_all(root);
}

TEST(Paths, ProgramFolderHoldsTheExecutable) {
    const std::string dir = programDir();
    // This holds only while the test binary keeps the name platform_core_tests.
    EXPECT_TRUE(fs::exists(fs::path(dir) / "platform_core_tests"));
}

}  // namespace
