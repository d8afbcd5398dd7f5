// The native score file (.zmf, .kvc, .tpl): the outer blocks that the program document keeps (the 1420-byte
// header with its six texts, the document text and the 792-byte summary) around the engine's records (font
// table, options, page geometry, engine stream). Texts are in the system code page in the file and UTF-8
// in memory.
//
// The functions take the header blocks and the engine document explicitly; the program document owns both.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/editing/score_file_layout.h"

class CKvDoc;

namespace platform {
class ByteReader;
class ByteWriter;
}  // namespace platform

namespace partivona {

using quorbel::kScoreHeaderBytes;
using quorbel::kScoreSummaryBytes;
using quorbel::kScoreFileVersion;

// Document types of the native layout (the program document's type numbers).
namespace ScoreFileType {
inline constexpr int Template = 2;  // .tpl
inline constexpr int Kvc = 3;       // .kvc and unknown extensions
inline constexpr int Zmf = 6;       // .zmf
}  // namespace ScoreFileType

// The most code-page bytes of the document text a file holds (its count, with the terminator, is 16-bit).
inline constexpr std::size_t kMaxDocumentTextBytes = 65534;

// Message ids of the reader.
using quorbel::kMsgScoreFileDamaged;
using quorbel::kMsgScoreFileTooNew;

// The header texts, by their place in the header block.
enum class HeaderText { Title, Lyricist, Composer, Arranger, Copyright, Sixth };

// The two outer blocks and the document text, as the program document holds them. Bytes the program does
// not set keep what was read (or zero in a new document).
struct ScoreFileBlocks {
    ScoreFileBlocks();

    std::array<std::uint8_t, kScoreHeaderBytes> header{};
    std::array<std::uint8_t, kScoreSummaryBytes> summary{};
    std::string documentText;   // UTF-8; saved up to kMaxDocumentTextBytes code-page bytes
    bool scoreReady = false;    // set by a successful read; the view draws the score only while it is set

    std::int16_t headerVersion() const;
    // A header text in UTF-8; setting converts to the code page and cuts it to its field (terminator kept).
    std::string text(HeaderText which) const;
    void setText(HeaderText which, std::string_view utf8);
};

// Writes the native layout at out's end. 1 for the native types (2, 3, 6), 0 (nothing written) for others.
// Clears the engine document's modified flag.
int WriteScoreFile(int type, ScoreFileBlocks& blocks, CKvDoc& doc, platform::ByteWriter& out);

// Reads the native layout from the reader's start into blocks and doc (which is reset first). 1 on success;
// 0 on failure after the message of its id (kMsgScoreFileDamaged, kMsgScoreFileTooNew) or, when the engine
// stream fails, without one. The document may then hold part of the file; the caller discards it.
int ReadScoreFile(ScoreFileBlocks& blocks, CKvDoc& doc, platform::ByteReader& in, int type);

// The file forms. Saving writes a temporary file beside the target and renames it over the target, so a
// failed write leaves the previous file as it was; false when anything fails (nothing is left behind).
bool SaveScoreFile(const std::string& path, int type, ScoreFileBlocks& blocks, CKvDoc& doc);
// Reads the whole file (a file that cannot be opened or read fails with kMsgScoreFileDamaged).
int LoadScoreFile(const std::string& path, ScoreFileBlocks& blocks, CKvDoc& doc, int type);

}  // namespace partivona
