/*
 * Finds and creates the folders the program works in, and looks up files by names whose case may
 * differ from the one on disk. tempDir builds on dataDir, which goes through ensureDir, and an
 * empty string passes failure up that chain. resolveNoCase walks a path by calling findNoCase
 * component by component. Filesystem calls take an error_code, so a missing or unreadable folder
 * gives an ordinary result instead of an exception.
 */
#include "platform/core/paths.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/core/ascii.h"

namespace platform {
namespace fs = std::filesystem;

std::string programDir() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::current_path(ec).string();
    return exe.parent_path().string();
}

bool ensureDir(const std::string& dir) {
    if (dir.empty()) return false;
    std::error_code ec;
    fs::create_directories(dir, ec);
    // create_directories returns false for a folder that already exists, so its result is ignored
    // and this test decides; a plain file at dir gives false.
    return fs::is_directory(dir, ec);
}

std::string dataDir() {
    std::string dir;
    if (const char* over = std::getenv("PARTIVONA_DATA_DIR"); over && *over) {
        dir = over;
    } else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && xdg[0] == '/') {
        dir = joinPath(xdg, "Partivona");
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        dir = joinPath(joinPath(home, ".local/share"), "Partivona");
    } else {
        return {};
    }
    // A chosen candidate that cannot be created does not fall through to the next one.
    return ensureDir(dir) ? dir : std::string{};
}

std::string tempDir() {
    const std::string data = dataDir();
    // Joining onto an empty data folder would give the bare relative name "Temp".
    if (data.empty()) return {};
    const std::string dir = joinPath(data, "Temp");
    return ensureDir(dir) ? dir : std::string{};
}

std::string joinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (name.empty()) return dir;
    if (dir.back() == '/') return name.front() == '/' ? dir + name.substr(1) : dir + name;
    return name.front() == '/' ? dir + name : dir + "/" + name;
}

std::optional<std::string> findNoCase(const std::string& dir, const std::string& name) {
    std::error_code ec;
    const std::string exact = joinPath(dir, name);
    if (fs::exists(exact, ec)) return exact;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (equalNoCase(it->path().filename().string(), name)) return it->path().string();
    return std::nullopt;
}

std::optional<std::string> resolveNoCase(const std::string& dir, const std::string& relative) {
    std::string current = dir;
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find_first_of("/\\", start);
        if (end == std::string::npos) end = relative.size();
        const std::string part = relative.substr(start, end - start);
        // For "DEVICES/DEV1.INI" start goes 0, 8, 17; 17 is past the size of 16, so the loop ends.
        start = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") return std::nullopt;  // stays inside dir
        const auto found = findNoCase(current, part);
        if (!found) return std::nullopt;
        current = *found;
    }
    return current;
}

}  // namespace platform
