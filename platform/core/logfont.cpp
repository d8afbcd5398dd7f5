/*
 * Handles the font record: its fixed-size face name, comparison, and a packed binary form.
 * writeLogFont and readLogFont go through the fields one by one in the same order, so the stored
 * form does not depend on struct padding; a change to one needs the same change in the other. The
 * face name is code-page bytes in a 32-byte field, and setFaceName keeps it terminated and free of
 * split characters.
 */
#include "platform/core/logfont.h"

#include <cstring>

#include "platform/core/codepage.h"

std::string LOGFONTA::faceName() const {
    // The search is bounded by the field, so a name that fills all 32 bytes without a terminator
    // is returned whole.
    const void* nul = std::memchr(lfFaceName, 0, LF_FACESIZE);
    const std::size_t n = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - lfFaceName) : LF_FACESIZE;
    return std::string(lfFaceName, n);
}

void LOGFONTA::setFaceName(const std::string& codePageBytes) {
    // Zeroing the whole field supplies the terminator and clears the tail, which operator==
    // compares and writeLogFont stores.
    std::memset(lfFaceName, 0, LF_FACESIZE);
    // Cuts by the code page in use: sixteen double-byte characters (32 bytes) become fifteen (30
    // bytes), because half of the sixteenth would not fit in 31.
    const std::string_view cut = platform::cutCodePage(codePageBytes, LF_FACESIZE - 1);
    std::memcpy(lfFaceName, cut.data(), cut.size());
}

// The face is compared over its full length, so bytes after the terminator count too.
bool operator==(const LOGFONTA& a, const LOGFONTA& b) {
    return a.lfHeight == b.lfHeight && a.lfWidth == b.lfWidth && a.lfEscapement == b.lfEscapement &&
           a.lfOrientation == b.lfOrientation && a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic &&
           a.lfUnderline == b.lfUnderline && a.lfStrikeOut == b.lfStrikeOut && a.lfCharSet == b.lfCharSet &&
           a.lfOutPrecision == b.lfOutPrecision && a.lfClipPrecision == b.lfClipPrecision &&
           a.lfQuality == b.lfQuality && a.lfPitchAndFamily == b.lfPitchAndFamily &&
           std::memcmp(a.lfFaceName, b.lfFaceName, LF_FACESIZE) == 0;
}

namespace platform {

// Writes 60 bytes: five 32-bit values, eight single bytes and the 32-byte face.
void writeLogFont(ByteWriter& out, const LOGFONTA& f) {
    out.i32(f.lfHeight);
    out.i32(f.lfWidth);
    out.i32(f.lfEscapement);
    out.i32(f.lfOrientation);
    out.i32(f.lfWeight);
    out.u8(f.lfItalic);
    out.u8(f.lfUnderline);
    out.u8(f.lfStrikeOut);
    out.u8(f.lfCharSet);
    out.u8(f.lfOutPrecision);
    out.u8(f.lfClipPrecision);
    out.u8(f.lfQuality);
    out.u8(f.lfPitchAndFamily);
    out.bytes(f.lfFaceName, LF_FACESIZE);
}

std::optional<LOGFONTA> readLogFont(ByteReader& in) {
    // Checked before anything is read, so a short record consumes no fields; the reader is marked
    // as failed for the caller to see.
    if (in.remaining() < kLogFontBytes) {
        in.fail();
        return std::nullopt;
    }
    LOGFONTA f;
    f.lfHeight = in.i32();
    f.lfWidth = in.i32();
    f.lfEscapement = in.i32();
    f.lfOrientation = in.i32();
    f.lfWeight = in.i32();
    f.lfItalic = in.u8();
    f.lfUnderline = in.u8();
    f.lfStrikeOut = in.u8();
    f.lfCharSet = in.u8();
    f.lfOutPrecision = in.u8();
    f.lfClipPrecision = in.u8();
    f.lfQuality = in.u8();
    f.lfPitchAndFamily = in.u8();
    in.bytes(f.lfFaceName, LF_FACESIZE);
    if (in.failed()) return std::nullopt;
    // A face of all 32 bytes has no terminator: cut it to 31 (whole characters), as every reader expects.
    if (!std::memchr(f.lfFaceName, 0, LF_FACESIZE)) f.setFaceName(f.faceName());
    return f;
}

}  // namespace platform
