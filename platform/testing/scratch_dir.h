// Folders for a test process's files under the temporary folder: <tmp>/<prefix>_<pid>/<name>. The
// per-process folder is removed when the process ends, so that test runs leave nothing behind; the pid keeps
// test processes that run side by side apart.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <system_error>

namespace platform::testing {

// The process's folder <tmp>/<prefix>_<pid>, made on first use and removed at exit with all it holds.
inline std::filesystem::path scratchRoot(const std::string& prefix) {
    struct Roots {
        std::set<std::filesystem::path> made;
        pid_t owner = ::getpid();
        ~Roots() {
            // A forked child that exits normally leaves its parent's folders alone.
            if (::getpid() != owner) return;
            std::error_code ignored;
            for (const auto& path : made) std::filesystem::remove_all(path, ignored);
        }
    };
    // A function-local static is destroyed at exit, after main returns and the tests have ended.
    static Roots roots;
    const std::filesystem::path root = std::filesystem::temp_directory_path() / (prefix + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    roots.made.insert(root);
    return root;
}

// An empty folder <tmp>/<prefix>_<pid>/<name>: whatever an earlier test of the process left there is removed.
inline std::filesystem::path freshScratchDir(const std::string& prefix, const std::string& name) {
    const std::filesystem::path dir = scratchRoot(prefix) / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace platform::testing
