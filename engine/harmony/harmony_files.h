// Where the harmony files live: a folder below the engine's current folder (szCurDirectory, set by the
// program at start-up), both named by the program's string table. Paths are absolute; nothing changes the
// process's current directory, and without a current folder no harmony file is read or written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace quorbel {

// String ids of the folder and file names, and the names used when the string table has none.
inline constexpr std::uint32_t kHarmonyFolderStringId = 130;
inline constexpr const char* kDefaultHarmonyFolder = "Drum";
inline constexpr std::uint32_t kSuffixFileStringId = 152;
inline constexpr const char* kDefaultSuffixFile = "ChordSuffixes.txt";
inline constexpr std::uint32_t kChordConvertFileStringId = 150;
inline constexpr const char* kDefaultChordConvertFile = "ChordConvert.ini";
inline constexpr std::uint32_t kGuitarFretFileStringId = 124;
inline constexpr const char* kDefaultGuitarFretFile = "GuitarChords.ini";
inline constexpr std::uint32_t kUkuleleFretFileStringId = 1462;
inline constexpr const char* kDefaultUkuleleFretFile = "UkuleleChords.ini";

// Largest harmony text file read whole; a longer one is refused.
inline constexpr std::size_t kMaxHarmonyFileBytes = 256 * 1024;

// The text of a string id, or the fallback when the string table has none.
std::string harmonyName(std::uint32_t stringId, const char* fallback);

// The current folder joined with a folder name; empty when no current folder is set.
std::string harmonyFolderPath(const std::string& folder);
// The harmony folder (string 130) joined with the file of stringId; empty without a current folder.
std::string harmonyFilePath(std::uint32_t stringId, const char* fallback);

// The whole content of a regular file of at most kMaxHarmonyFileBytes; nullopt otherwise.
std::optional<std::string> readHarmonyFile(const std::string& path);

}  // namespace quorbel
