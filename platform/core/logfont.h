// LOGFONTA as the system stores it: 60 bytes, five i32, eight u8 and a 32-byte face name
// in the code page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/byte_stream.h"

inline constexpr std::size_t LF_FACESIZE = 32;
inline constexpr std::size_t kLogFontBytes = 60;

struct LOGFONTA {
    std::int32_t lfHeight = 0;
    std::int32_t lfWidth = 0;
    std::int32_t lfEscapement = 0;
    std::int32_t lfOrientation = 0;
    std::int32_t lfWeight = 0;
    std::uint8_t lfItalic = 0;
    std::uint8_t lfUnderline = 0;
    std::uint8_t lfStrikeOut = 0;
    std::uint8_t lfCharSet = 0;
    std::uint8_t lfOutPrecision = 0;
    std::uint8_t lfClipPrecision = 0;
    std::uint8_t lfQuality = 0;
    std::uint8_t lfPitchAndFamily = 0;
    char lfFaceName[LF_FACESIZE] = {};

    // The face name up to its first NUL (code-page bytes).
    std::string faceName() const;
    // Sets the face name, cut to 31 bytes without splitting a double-byte character.
    void setFaceName(const std::string& codePageBytes);
    friend bool operator==(const LOGFONTA& a, const LOGFONTA& b);
};

// Weight and character-set values the system uses.
inline constexpr std::int32_t FW_NORMAL = 400;
inline constexpr std::int32_t FW_BOLD = 700;
inline constexpr std::uint8_t ANSI_CHARSET = 0;
inline constexpr std::uint8_t DEFAULT_CHARSET = 1;
inline constexpr std::uint8_t SYMBOL_CHARSET = 2;
inline constexpr std::uint8_t SHIFTJIS_CHARSET = 128;

namespace platform {
void writeLogFont(ByteWriter& out, const LOGFONTA& font);
// Reads 60 bytes; nullopt (and the reader failed) when they are not there. The face name is always
// terminated: one that fills its 32 bytes is cut to 31.
std::optional<LOGFONTA> readLogFont(ByteReader& in);
}  // namespace platform
