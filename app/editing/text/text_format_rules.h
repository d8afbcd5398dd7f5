// The conversions between the editors' rich edit and the stored text runs and lyric records, and the
// face-name rule they share: with page rotation on (vertical text) a face takes the '@' name when the font
// bar lists such a face of the same character set; with it off a face never keeps an '@'.
//
// Font numbers name entries of the document's font table, whose names are code-page bytes; the rich edit
// holds UTF-8 names. The conversion happens here.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/editing/text/rich_edit.h"
#include "platform/core/colorref.h"
#include "platform/core/logfont.h"

class CFontDatas;

namespace partivona {

// One face of the font bar's list.
struct FontBarFace {
    std::string faceName;  // UTF-8
    std::uint8_t charSet = 0;
};

// What the editors keep for the whole run of the program (shared by all documents), and the font bar's list
// through which the face-name rule looks faces up (registerScoreEdit installs it; none: no '@' faces).
struct EditingContext {
    std::optional<CharFormat> rememberedLyricFormat;  // size at 100 %; set by every lyric encoding
    std::function<std::vector<FontBarFace>()> fontBarFaces;
    void reset() { *this = EditingContext{}; }
};
EditingContext& editingContext();

// The zoom of a text shown at its own size, in percent.
inline constexpr std::int32_t kFullZoom = 100;
inline constexpr int kTwipsPerPoint = 20;

// A text between the program's code page and UTF-8.
std::string codePageToUtf8(const std::string& codePage);
std::string utf8ToCodePage(const std::string& utf8);

std::string AtFaceName(const std::string& face);

// The selection's format with the face-name rule (the selection takes the name the rule gives); the mask
// of the uniform fields.
std::uint32_t GetRichSelCharFormat(RichEdit& rich, CharFormat& format);
void SetRichSelCharFormat(const CharFormat& format, RichEdit& rich);
void SetRichDefaultCharFormat(const CharFormat& format, RichEdit& rich);

// The rich edit's whole text as a run (sizes and positions brought to 100 % from zoom). 1 and the run when
// it is not empty, 0 when it is; -1 when it would pass the 32,767-byte head limit (nothing written).
int EncodeTextRun(std::vector<std::uint8_t>& run, std::int16_t& length, const RichEdit& rich, CFontDatas& fonts, int zoom);
// Appends the run's text with its formats at the end of the rich edit.
void DecodeTextRun(std::span<const std::uint8_t> run, RichEdit& rich, const CFontDatas& fonts, int zoom);

// The engine's paragraph alignment code as Qt's (-2 left, -1 right, 1 centre, anything else left) and back.
Qt::Alignment alignmentOfCode(int code);
std::int16_t codeOfAlignment(Qt::Alignment alignment);

// The lyric editor's syllable as a record, remembering its format. Empty for an empty text; null when the
// text passes 118 characters.
std::optional<std::vector<std::uint8_t>> EncodeLyricRecord(RichEdit& rich, CFontDatas& fonts, int zoom);
// What a new syllable takes: the document's lyric font (heights in points) and current colour.
struct LyricDefaults {
    LOGFONTA font{};
    COLORREF colour = 0;
};
// Fills the rich edit from a record (of 16 bytes or more), or prepares it for a new syllable (record null or
// shorter); the rich edit's paragraph is centred and the format applied to the selection. Returns the
// colour the editor takes.
COLORREF DecodeLyricRecord(std::span<const std::uint8_t> record, RichEdit& rich, CFontDatas& fonts, int zoom,
                           const LyricDefaults& defaults);

}  // namespace partivona
