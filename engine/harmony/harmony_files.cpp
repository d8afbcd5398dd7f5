/*
 * Builds the paths of the harmony files and reads such a file whole within a size limit. Folder
 * and file names come from the string table or a fallback and are joined below the engine's
 * current folder. Failure is passed on as a value: an empty path when that folder is unset, which
 * readHarmonyFile in turn answers with nullopt.
 */
#include "engine/harmony/harmony_files.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/model/engine_context.h"
#include "platform/core/paths.h"
#include "platform/ui/message_box.h"

namespace quorbel {

std::string harmonyName(std::uint32_t stringId, const char* fallback) {
    return platform::ui::findString(stringId).value_or(fallback);
}

std::string harmonyFolderPath(const std::string& folder) {
    const std::string& current = engineContext().globals.szCurDirectory;
    if (current.empty()) return {};
    return platform::joinPath(current, folder);
}

std::string harmonyFilePath(std::uint32_t stringId, const char* fallback) {
    const std::string folder = harmonyFolderPath(harmonyName(kHarmonyFolderStringId, kDefaultHarmonyFolder));
    // Stops here so that a bare file name is not looked up in the process's current directory.
    if (folder.empty()) return {};
    return platform::joinPath(folder, harmonyName(stringId, fallback));
}

std::optional<std::string> readHarmonyFile(const std::string& path) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxHarmonyFileBytes) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    // One byte more than measured: a file that grew meanwhile is refused rather than read on.
    std::string text(static_cast<std::size_t>(size) + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    const auto got = static_cast<std::size_t>(file.gcount());
    if (got > size) return std::nullopt;
    // A file that shrank after being measured is cut to the bytes read.
    text.resize(got);
    return text;
}

}  // namespace quorbel
