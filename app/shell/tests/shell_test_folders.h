// A fresh program folder and data folder per test, removed afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "app/shell/settings.h"
#include "platform/ui/message_box.h"

namespace partivona::testing {

// Owns one temporary directory tree for the life of the object and resets the process-wide UI
// context at both ends, so messages and strings do not pass from test to test.
class TempFolders {
public:
    TempFolders() {
        std::string pattern = (std::filesystem::temp_directory_path() / "partivona-shell-XXXXXX").string();
        // mkdtemp writes the unique name over the six X characters, so it needs the writable
        // buffer of the string.
        root_ = ::mkdtemp(pattern.data());
        std::filesystem::create_directories(root_ / "program");
        std::filesystem::create_directories(root_ / "data");
        folders.programFolder = (root_ / "program").string();
        folders.dataFolder = (root_ / "data").string();
        platform::ui::uiContext().reset();
    }
    ~TempFolders() {
        // The overload with an error code does not throw, which a destructor must not do.
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
        platform::ui::uiContext().reset();
    }
    TempFolders(const TempFolders&) = delete;
    TempFolders& operator=(const TempFolders&) = delete;

    std::filesystem::path root() const { return root_; }

    ShellFolders folders;

private:
    std::filesystem::path root_;
};

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    // Binary mode keeps CRLF and CP932 bytes as given. The temporary stream closes at the end of
    // the statement, so a reader can follow at once.
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace partivona::testing
