/*
 * Converts between a rich edit's formatted text and the stored forms, text runs and lyric records.
 * Formats pass through one face-name rule on their way in and out, and that rule reads the rich
 * edit's page rotation, so rotation must be set before text is loaded. Encoding reads a run
 * character by character, while decoding appends it piece by piece. Heights in the rich edit carry
 * the zoom and stored sizes do not. The shared editing context links the lyric functions: the
 * format kept by an encoding is the starting point for the next new syllable.
 */
#include "app/editing/text/text_format_rules.h"

#include <QString>

#include "engine/model/font_datas.h"
#include "engine/model/text_run_codec.h"
#include "platform/core/codepage.h"
#include "platform/core/rounding.h"

namespace partivona {

std::string codePageToUtf8(const std::string& codePage) { return platform::utf16ToUtf8(platform::codePageToUtf16(codePage)); }
std::string utf8ToCodePage(const std::string& utf8) { return platform::utf16ToCodePage(platform::utf8ToUtf16(utf8)); }

namespace {

constexpr char kAtPrefix = '@';
// A point is 20 twips and the zoom is in percent, so 20 / 100 leaves a fifth.
constexpr std::int32_t kGapTwipsPerPointAtZoom = 5;  // gap points x zoom / 5 = twips
constexpr std::int32_t kBoldWeightFloor = 699;  // a lyric font above this weight is bold

bool fontBarHas(const std::string& face, std::uint8_t charSet) {
    const EditingContext& ctx = editingContext();
    // With no face list installed no '@' face is ever found, and rotated text keeps its plain
    // names.
    if (!ctx.fontBarFaces) return false;
    const QString wanted = QString::fromStdString(face);
    for (const FontBarFace& f : ctx.fontBarFaces())
        if (f.charSet == charSet && QString::fromStdString(f.faceName).compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The face the rule gives for the rich edit's rotation; nullopt when the name stays.
std::optional<std::string> ruledFace(const RichEdit& rich, const CharFormat& format) {
    // With rotation on, "Mincho" becomes "@Mincho" if the font bar lists that name with the same
    // character set, and a name that already has the '@' stays without a lookup. With rotation
    // off, "@Mincho" becomes "Mincho".
    const std::string& face = format.szFaceName;
    if (rich.pageRotate()) {
        if (!face.empty() && face.front() == kAtPrefix) return std::nullopt;
        const std::string at = AtFaceName(face);
        if (fontBarHas(at, format.bCharSet)) return at;
        return std::nullopt;
    }
    if (!face.empty() && face.front() == kAtPrefix) return face.substr(1);
    return std::nullopt;
}

// Works on a copy, so the caller's format keeps its name. A face outside the mask is not being set
// and is left alone.
CharFormat withRule(const RichEdit& rich, CharFormat format) {
    if (format.dwMask & CFM_FACE)
        if (std::optional<std::string> face = ruledFace(rich, format)) format.szFaceName = *face;
    return format;
}

std::int16_t toPageUnits(int pixels, int zoom) {
    // Takes the zoom out, dropping the fraction: 150 pixels at 150 % give 100. A zoom of 0 or less
    // counts as 100 %, which avoids a division by zero.
    return static_cast<std::int16_t>(static_cast<std::int64_t>(pixels) * kFullZoom / (zoom > 0 ? zoom : kFullZoom));
}

// The format a font-table entry gives (face, character set, pitch and family); the face stays when the table
// has no such number.
void applyFont(CharFormat& format, const CFontDatas& fonts, int number) {
    std::string name;
    // For an unknown number the character set and pitch stay along with the face, so in a run such
    // a piece goes on with the font of the piece before it.
    if (!fonts.GetFontName(number, name)) return;
    format.szFaceName = codePageToUtf8(name);
    format.bCharSet = fonts.GetCharSet(number);
    format.bPitchAndFamily = fonts.GetPitchAndFamily(number);
}

}  // namespace

EditingContext& editingContext() {
    static EditingContext context;
    return context;
}

std::string AtFaceName(const std::string& face) { return kAtPrefix + face; }

std::uint32_t GetRichSelCharFormat(RichEdit& rich, CharFormat& format) {
    // Reading can change the text: when the selection has one face and the rule gives another
    // name, that name is written back so that text and returned format agree. Mixed faces are left
    // as they are.
    const std::uint32_t mask = rich.GetSelectionCharFormat(format);
    if (mask & CFM_FACE) {
        if (std::optional<std::string> face = ruledFace(rich, format)) {
            format.szFaceName = *face;
            // A separate format with just the face in its mask keeps the write-back away from
            // sizes, colours and effects.
            CharFormat faceOnly;
            faceOnly.dwMask = CFM_FACE;
            faceOnly.szFaceName = *face;
            rich.SetSelectionCharFormat(faceOnly);
        }
    }
    return mask;
}

void SetRichSelCharFormat(const CharFormat& format, RichEdit& rich) { rich.SetSelectionCharFormat(withRule(rich, format)); }

void SetRichDefaultCharFormat(const CharFormat& format, RichEdit& rich) { rich.SetDefaultCharFormat(withRule(rich, format)); }

Qt::Alignment alignmentOfCode(int code) {
    switch (code) {
    case quorbel::kRunAlignRight: return Qt::AlignRight;
    case quorbel::kRunAlignCentre: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
    }
}

std::int16_t codeOfAlignment(Qt::Alignment alignment) {
    if (alignment & Qt::AlignRight) return quorbel::kRunAlignRight;
    if (alignment & Qt::AlignHCenter) return quorbel::kRunAlignCentre;
    // Alignments without a code of their own, such as justified, are stored as left.
    return quorbel::kRunAlignLeft;
}

int EncodeTextRun(std::vector<std::uint8_t>& run, std::int16_t& length, const RichEdit& rich, CFontDatas& fonts, int zoom) {
    const std::u16string text = rich.text16();
    std::vector<quorbel::RunChar> chars;
    chars.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int index = static_cast<int>(i);
        // The rule is applied to the copy that gets encoded; the rich edit itself stays unchanged.
        const CharFormat f = withRule(rich, rich.charFormatAt(index));
        quorbel::RunChar c;
        c.ch = text[i];
        c.format.align = codeOfAlignment(rich.alignmentAt(index));
        c.format.font = static_cast<std::uint16_t>(fonts.GetFontNumber(utf8ToCodePage(f.szFaceName)));
        // An effect is stored if its mask bit is set and it belongs to the storable ones.
        c.format.effects = static_cast<std::uint8_t>(f.dwEffects & f.dwMask & kStoredEffectMask);
        c.format.size = quorbel::runPointsFromTwips(f.yHeight, zoom);
        // An automatic colour is stored as 0, the same as an explicit 0, so decoding cannot tell
        // the two apart.
        c.format.colour = (f.dwEffects & CFE_AUTOCOLOR) ? 0 : f.crTextColor;
        c.format.charSet = f.bCharSet;
        c.format.pitchAndFamily = f.bPitchAndFamily;
        const CPoint at = rich.PosFromChar(index);
        c.x = toPageUnits(at.x, zoom);
        c.y = toPageUnits(at.y, zoom);
        // The reverse of the decoder's zoom / 5, with 50 added to round at 100 %: 240 twips give
        // (1200 + 50) / 100 = 12 points, and 480 twips at 200 % give 12 as well.
        c.gap = static_cast<std::int16_t>((rich.spaceAfterAt(index) * kGapTwipsPerPointAtZoom + 50) / (zoom > 0 ? zoom : kFullZoom));
        chars.push_back(c);
    }
    std::optional<std::vector<std::uint8_t>> bytes = quorbel::encodeTextRun(chars, rich.pageRotate());
    // Leaves before run and length are written, so the caller's earlier values survive a text that
    // is too long.
    if (!bytes) return -1;
    run = std::move(*bytes);
    length = static_cast<std::int16_t>(run.size());
    return run.empty() ? 0 : 1;
}

void DecodeTextRun(std::span<const std::uint8_t> run, RichEdit& rich, const CFontDatas& fonts, int zoom) {
    // The format lives across the pieces, since a piece that repeats the font number does not load
    // the font again. The starting -1 makes the first piece load its own.
    CharFormat format;
    int lastFont = -1;
    for (const quorbel::RunPiece& piece : quorbel::decodeTextRun(run)) {
        format.dwMask = CFM_ALL;
        if (piece.format.font != lastFont) {
            applyFont(format, fonts, piece.format.font);
            lastFont = piece.format.font;
        }
        // A trailer's character set and pitch override those from the font table, so this has to
        // follow applyFont.
        if (piece.trailer) {
            format.bCharSet = piece.format.charSet;
            format.bPitchAndFamily = piece.format.pitchAndFamily;
        }
        format.dwEffects = piece.format.effects;
        format.yHeight = quorbel::runTwipsFromPoints(piece.format.size, zoom);
        format.crTextColor = piece.format.colour;
        const int start = rich.textLength();
        rich.SetSel(start, start);
        // Setting the format at the empty selection prepares the insertion; it is set again once
        // the new text is selected, and the alignment and gap apply to that same range.
        SetRichSelCharFormat(format, rich);
        rich.ReplaceSel(piece.text);
        rich.SetSel(start, rich.textLength());
        SetRichSelCharFormat(format, rich);
        rich.setSelectionAlignment(alignmentOfCode(piece.format.align));
        // A piece without a gap leaves the paragraph spacing alone. A gap of 12 points at 150 %
        // becomes 12 * 150 / 5 = 360 twips.
        if (piece.gap) rich.setSelectionSpaceAfter(*piece.gap * zoom / kGapTwipsPerPointAtZoom);
        rich.SetSel(rich.textLength(), rich.textLength());
    }
}

std::optional<std::vector<std::uint8_t>> EncodeLyricRecord(RichEdit& rich, CFontDatas& fonts, int zoom) {
    const std::u16string text = rich.text16();
    // An empty syllable returns before the remembered format is touched, so the last real one
    // stays in force.
    if (text.empty()) return std::vector<std::uint8_t>{};
    CharFormat format;
    format.dwMask = kEditorReadMask;
    // A record holds a single format for its whole text, and it is taken from the current
    // selection.
    GetRichSelCharFormat(rich, format);
    format.yHeight = static_cast<std::int32_t>(static_cast<std::int64_t>(format.yHeight) * kFullZoom / (zoom > 0 ? zoom : kFullZoom));
    // Stored with the height already at 100 %, so it can be reused at another zoom. This happens
    // before encoding, so a text refused for its length still leaves its format behind.
    editingContext().rememberedLyricFormat = format;
    quorbel::LyricRecord record;
    record.font = static_cast<std::uint16_t>(fonts.GetFontNumber(utf8ToCodePage(format.szFaceName)));
    record.style = static_cast<std::uint16_t>(format.dwEffects & format.dwMask & kStoredEffectMask);
    // The zoom was taken out of the height above, so it must not be divided out a second time.
    record.size = quorbel::runPointsFromTwips(format.yHeight, kFullZoom);
    record.colour = (format.dwEffects & CFE_AUTOCOLOR) ? 0 : format.crTextColor;
    record.text = text;
    return quorbel::encodeLyricRecord(record);
}

COLORREF DecodeLyricRecord(std::span<const std::uint8_t> record, RichEdit& rich, CFontDatas& fonts, int zoom,
                           const LyricDefaults& defaults) {
    rich.clear();
    rich.setSelectionAlignment(Qt::AlignHCenter);
    CharFormat format;
    format.dwMask = CFM_ALL;
    COLORREF colour = defaults.colour;
    const std::string lyricFace = defaults.font.faceName();
    if (const std::optional<quorbel::LyricRecord> r = quorbel::decodeLyricRecord(record)) {
        applyFont(format, fonts, r->font);
        format.dwEffects = r->style;
        format.yHeight = quorbel::runTwipsFromPoints(r->size, zoom);
        format.crTextColor = r->colour;
        colour = r->colour;
        SetRichSelCharFormat(format, rich);
        rich.ReplaceSel(r->text);
        // Selecting the whole text makes the closing format call cover the syllable just inserted.
        rich.SetSel(0, -1);
    } else {
        // A new syllable takes effects and height from the last encoded one if there is one, else
        // from the document's lyric font. A remembered 240 twips become 360 at 150 %.
        if (const std::optional<CharFormat>& remembered = editingContext().rememberedLyricFormat) {
            format = *remembered;
            format.dwMask = CFM_ALL;
            format.yHeight = MulDiv(remembered->yHeight, zoom, kFullZoom);
        } else {
            format.dwEffects = (defaults.font.lfWeight > kBoldWeightFloor ? CFE_BOLD : 0u) |
                               (defaults.font.lfItalic ? CFE_ITALIC : 0u) | (defaults.font.lfUnderline ? CFE_UNDERLINE : 0u);
            format.yHeight = quorbel::runTwipsFromPoints(defaults.font.lfHeight, zoom);
        }
        // Face, character set and colour come from the document's defaults even when a format is
        // remembered, so the memory does not carry a font from one document into another.
        format.szFaceName = codePageToUtf8(lyricFace);
        format.bCharSet = defaults.font.lfCharSet;
        format.bPitchAndFamily = defaults.font.lfPitchAndFamily;
        // The automatic colour flag has to go, or it would stand in the way of the explicit colour
        // set next.
        format.dwEffects &= ~CFE_AUTOCOLOR;
        format.crTextColor = defaults.colour;
        SetRichDefaultCharFormat(format, rich);
    }
    // For a new syllable this formats the insertion point, in addition to the default format set
    // above.
    SetRichSelCharFormat(format, rich);
    return colour;
}

}  // namespace partivona
