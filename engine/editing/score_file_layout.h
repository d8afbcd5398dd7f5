// The outer blocks of the native score file (.zmf, .kvc, .tpl) around the engine's records: an optional
// 1420-byte header with the document text after it, then the 792-byte summary, the font table, the
// options record, the page geometry and the engine stream. The program's file reader and the engine's
// pattern reader share these.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorbel {

inline constexpr std::size_t kScoreHeaderBytes = 1420;
inline constexpr std::size_t kScoreSummaryBytes = 792;
inline constexpr std::int16_t kScoreFileVersion = 8246;  // written; anything above is refused

// Header block.
inline constexpr std::size_t kScoreHeaderMagicAt = 4;
inline constexpr std::size_t kScoreHeaderVersionAt = 8;
inline constexpr char kScoreHeaderMagic[4] = {'S', 'Y', 'M', 'P'};
// Summary block.
inline constexpr char kScoreSummaryMagic[4] = {'K', 'V', 'C', '\0'};
inline constexpr std::size_t kScoreSummaryVersionAt = 786;
inline constexpr std::size_t kScoreSummaryFontTableAt = 788;

// Message ids of the readers.
inline constexpr std::uint32_t kMsgScoreFileDamaged = 61921;  // short read, or a summary without its magic
inline constexpr std::uint32_t kMsgScoreFileTooNew = 61923;   // written by a newer program

}  // namespace quorbel
