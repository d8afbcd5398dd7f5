// Replacing a file so that a crash or a failed write never leaves it empty or half written.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace platform {

// Writes bytes to a temporary file beside path, flushes it to disk, then renames it over path (and flushes
// the folder). False when any step fails: path keeps its previous content and no temporary file is left.
bool writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace platform
