// The recognition pattern data as the program loads it at start-up: custom resource 110 of type
// "RT_PATTERN_FILE" in the resource bundle, 720512 bytes enciphered with AES-128 (code book mode), deciphered
// into the pattern buffer in 2048-byte pieces and checked by reading its template tables.
//
// The key is 32 hexadecimal digits: the profile's "RECOGNITION"/"PatternKey", whose default is the key the
// build enciphered the bundle's copy with (the CMake cache variable PARTIVONA_PATTERN_KEY).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace partivona {

inline constexpr std::uint32_t kPatternResourceId = 110;
inline constexpr const char* kPatternResourceType = "RT_PATTERN_FILE";
inline constexpr std::size_t kPatternResourceBytes = 720512;
inline constexpr std::size_t kPatternPieceBytes = 2048;  // 351 pieces, then the last 1664 bytes
inline constexpr const char* kPatternKeySection = "RECOGNITION";
inline constexpr const char* kPatternKeyEntry = "PatternKey";

using PatternKey = std::array<std::uint8_t, 16>;

// The key of 32 hexadecimal digits (either case); nullopt for any other text.
std::optional<PatternKey> parsePatternKey(std::string_view hex);
// The key the build enciphered the bundle's pattern data with, as 32 hexadecimal digits.
std::string defaultPatternKeyText();

// Deciphers a buffer of whole 16-byte blocks in consecutive pieces of kPatternPieceBytes (the last piece
// what remains), each through a scratch piece copied back. Throws the cipher's texts on a bad length.
std::vector<std::uint8_t> decipherPatternData(std::span<const std::uint8_t> enciphered, const PatternKey& key);

// Whether the recognition engine can read the buffer's template header and tables (a wrong key gives
// bytes that it cannot).
bool patternTablesReadable(std::span<const std::uint8_t> buffer);

enum class PatternStatus {
    Ok,
    Missing,         // no resource 110
    WrongSize,       // not exactly 720512 bytes
    BadKey,          // the key setting is not 32 hexadecimal digits
    Undecipherable,  // deciphered, but the template tables do not read
};

struct PatternData {
    PatternStatus status = PatternStatus::Missing;
    std::vector<std::uint8_t> buffer;  // the deciphered pattern data when status is Ok
};

// Start-up's steps for the pattern data: size check, key, decipher, table check.
PatternData loadPatternData(std::optional<std::span<const std::uint8_t>> resource, std::string_view keyText);

}  // namespace partivona
