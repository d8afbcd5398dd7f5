// A fresh engine current folder per test, with helpers to place harmony files in its harmony folder.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/harmony/harmony_files.h"
#include "engine/model/engine_context.h"
#include "platform/ui/message_box.h"

namespace harmony_test {

// Tests derived from this class share the global engine and UI contexts, so both are reset before
// and after each test to keep state from leaking into the next one.
class HarmonyFolder : public ::testing::Test {
protected:
    void SetUp() override {
        quorbel::resetEngineContext();
        platform::ui::uiContext().reset();
        std::string pattern = (std::filesystem::temp_directory_path() / "partivona-harmony-XXXXXX").string();
        // mkdtemp replaces the X's in the string's own buffer, so pattern holds the real folder
        // name afterwards. On failure the assertion leaves SetUp early, with root_ still empty.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        quorbel::engineContext().globals.szCurDirectory = root_.string();
    }
    void TearDown() override {
        quorbel::resetEngineContext();
        platform::ui::uiContext().reset();
        // The error_code overload reports a failed removal without throwing out of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    std::filesystem::path harmonyFolder() const { return root_ / quorbel::kDefaultHarmonyFolder; }
    std::filesystem::path place(const std::string& name, const std::string& bytes) const {
        const std::filesystem::path path = harmonyFolder() / name;
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path root_;
};

}  // namespace harmony_test
