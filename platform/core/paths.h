// Folders at run time. The program folder is read-only; what the system writes lives in the
// per-user data folder ($XDG_DATA_HOME/Partivona, or ~/.local/share/Partivona; the environment
// variable PARTIVONA_DATA_DIR overrides it). Every path is absolute; nothing changes the
// process's current directory.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The folder of the running executable.
std::string programDir();
// The per-user data folder, created on demand; empty when it cannot be created.
std::string dataDir();
// The "Temp" subfolder of the data folder, created on demand.
std::string tempDir();

std::string joinPath(const std::string& dir, const std::string& name);
// The entry of dir whose name equals name without regard to ASCII case (an exact match first).
std::optional<std::string> findNoCase(const std::string& dir, const std::string& name);
// Follows a relative path such as "DEVICES/DEV1.INI" component by component without regard to case.
std::optional<std::string> resolveNoCase(const std::string& dir, const std::string& relative);
bool ensureDir(const std::string& dir);

}  // namespace platform
