/*
 * Keeps a score's options (fonts, colours, margins, spacing numbers, velocities) and converts them
 * to and from their stored form: a 16-bit length, a fixed 1144-byte record and up to three extra
 * blocks that depend on the file version. The constructor fills in defaults, so values absent from
 * an older file keep them. Read copies the stored record into a zero-filled image and parses the
 * fields from that image, not from the input. Write builds a new record from the fields, then may
 * take face names back from the image. The field order in writeRecord and applyRecord is the file
 * format, so a change to one needs the same change in the other.
 */
#include "engine/model/kv_ctrl_tool.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/core/paths.h"
#include "platform/core/rounding.h"

namespace {

// Face names of the default fonts (string-table entries 62132..62135), kept in the engine so that a
// document is complete without the program. The names are those of the metric-compatible fonts the system
// installs.
struct DefaultFace {
    std::uint32_t stringId;
    std::string_view face;
};
// The views point at string literals, so a name handed out by defaultFaceName stays valid for the
// whole run.
constexpr DefaultFace kDefaultFaces[] = {
    {62132, "Times New Roman"},
    {62133, "Arial"},
    {62134, "Courier New"},
    {62135, "Times New Roman"},
};

std::string_view defaultFaceName(std::uint32_t stringId) {
    for (const DefaultFace& f : kDefaultFaces)
        if (f.stringId == stringId) return f.face;
    // An unknown id gives an empty view, which GetDefaultFont passes on as an empty face name
    // instead of failing.
    return {};
}

// Which default-font entry each text font F0..F11 takes.
constexpr int kDefaultFontOfTextFont[CKvCtrlTool::kFontCount] = {0, 1, 7, 2, 3, 4, 6, 5, 3, 8, 8, 8};

// The comments at the rows count from 1 while the array counts from 0: number 12, the first
// tie-shape value, is element 11 and holds 14. The prop helpers in writeRecord and applyRecord use
// the same numbering from 1.
constexpr std::int16_t kDefaultProportions[28] = {
    163, 46, 11, 17, 58, 62, 23, 19, 64, 54, 32,  // 1..11
    14, -4, 10, 5,                                // 12..15: tie shape
    2, 4, 1, 4, 4, 2,                             // 16..21
    3, 4, 0, 28, 10, 0, 8,                        // 22..28 (24 is never set: 0)
};

// COLORREF keeps red in the low byte and blue in the third, so 0x0000FF is pure red and 0xFF0000
// pure blue.
constexpr COLORREF kDefaultPalette[16] = {
    0x000000, 0xFFFFFF, 0x808080, 0xC0C0C0, 0x000080, 0x0000FF, 0x008080, 0x00FFFF,
    0x008000, 0x00FF00, 0x808000, 0xFFFF00, 0x800000, 0xFF0000, 0x800080, 0xFF00FF,
};
constexpr COLORREF kOtherVoiceColor = 0x808080;

// Stand in for stored zeros, slot by slot, in ApplyReadDefaults.
constexpr std::uint8_t kDefaultDynamics[8] = {48, 64, 76, 84, 96, 110, 120, 127};
constexpr std::uint8_t kDefaultVelocity = 100;
constexpr std::uint8_t kZeroByteDefault = 40;  // bytes 1130 and 1133..1137 read as 0

constexpr std::uint16_t kOptionsRecordLength = static_cast<std::uint16_t>(kOptionsRecordBytes);
// 2 bytes of length prefix plus the 1144 of the record; the extra blocks that Write appends are
// not counted.
constexpr short kWriteResult = 1146;

// Offsets in the record of the fonts whose face names Write takes from the image of the record
// last read (F1, F0, F3..F8, F2).
constexpr std::size_t kFaceNameFonts[] = {0, 60, 120, 180, 240, 300, 360, 420, 1032};
// Five 4-byte numbers and eight single bytes come before the face name in a LOGFONTA: 20 + 8 = 28.
// The 32 name bytes bring the font to 60, the step between neighbouring font offsets above.
constexpr std::size_t kFaceNameOffsetInLogFont = 28;

// Tie shape limits: gap and inset -99..99, curve height 1..48, the fourth value 0..16.
struct Limits {
    // Both ends are allowed values, as std::clamp treats them.
    std::int16_t low, high;
};
// Entry i limits proportions_[kTieShapeFirst + i], so the order here must follow the order of the
// tie-shape values.
constexpr Limits kTieShapeLimits[4] = {{-99, 99}, {-99, 99}, {1, 48}, {0, 16}};

// Copies at most size - 1 characters and zeroes the rest, so the buffer is terminated and holds no
// remains of a longer earlier text. With size 8, "abc" gives 3 characters and 5 zeros, and a
// 10-character text is cut to 7. The size must be at least 1, because size - 1 would wrap around
// at 0.
void copyText(char* dst, std::size_t size, const std::string& text) {
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(dst, text.data(), n);
    std::memset(dst + n, 0, size - n);
}

std::uint16_t low16(std::uint32_t v) { return static_cast<std::uint16_t>(v & 0xFFFF); }
std::uint16_t high16(std::uint32_t v) { return static_cast<std::uint16_t>(v >> 16); }
// Packs two 16-bit values into one 32-bit word, undone by low16 and high16: low 3 and high 5 give
// 0x00050003.
std::uint32_t slot(std::uint16_t low, std::uint16_t high) { return low | (static_cast<std::uint32_t>(high) << 16); }

// A font that readLogFont cannot deliver becomes a default-constructed LOGFONTA, so callers can
// assign the result without a check.
LOGFONTA readFont(platform::ByteReader& in) {
    const std::optional<LOGFONTA> font = platform::readLogFont(in);
    return font ? *font : LOGFONTA{};
}

}  // namespace

// Overwrites the whole of lf, so nothing from its earlier contents survives. With a null argument
// it returns at once and leaves lf as it was.
void GetDefaultFont(LOGFONTA* lf, const DEFAULT_FONT* font) {
    if (!lf || !font) return;
    *lf = LOGFONTA{};
    lf->lfHeight = font->nHeight;
    // On the Windows weight scale 700 is bold and 300 is light, which is thinner than the regular
    // 400 used for measure numbers in the constructor.
    lf->lfWeight = font->bBold ? 700 : 300;
    lf->lfItalic = static_cast<std::uint8_t>(font->bItalic);
    lf->lfUnderline = static_cast<std::uint8_t>(font->bUnderline);
    // These are Windows LOGFONT codes: character set 1 is the default set, output precision 2 is
    // character precision, and 16 is the roman family with default pitch.
    lf->lfCharSet = 1;
    lf->lfOutPrecision = 2;
    lf->lfPitchAndFamily = 16;
    lf->setFaceName(std::string(defaultFaceName(font->nStringID)));
}

CKvCtrlTool::CKvCtrlTool() {
    std::copy(std::begin(kDefaultPalette), std::end(kDefaultPalette), palette_);
    voiceColors_[0] = kOtherVoiceColor;
    // Elements 1 to 8 become black; element 0 has just received its own grey.
    std::fill(voiceColors_ + 1, voiceColors_ + 9, COLORREF{0});
    std::copy(std::begin(kDefaultProportions), std::end(kDefaultProportions), proportions_);
    // Goes through the table in two steps: F2, for example, takes entry 7 of pDefaultFonts, whose
    // string id then selects the face name.
    for (int f = 0; f < kFontCount; ++f) GetDefaultFont(&fonts_[f], &pDefaultFonts[kDefaultFontOfTextFont[f]]);
    // Has to follow the loop, since it copies the finished F0.
    lyricFont_ = fonts_[F0];
    measureNumberFont_.lfHeight = 9;
    measureNumberFont_.lfWeight = 400;
    measureNumberFont_.lfItalic = 1;
    measureNumberFont_.lfCharSet = 1;
    measureNumberFont_.setFaceName("Liberation Serif");
    m_bIsMeasErrorCheck = 0;
    setFolders();
}

CKvCtrlTool::CKvCtrlTool(const CKvCtrlTool& other) : CKvMultiBackup(other) {
    *this = other;
    // Runs after the assignment, so the copy ends up with folder paths worked out afresh, whatever
    // the assignment left in those buffers.
    setFolders();
}

// The folders live in the per-user data folder: the program folder is read-only on this system.
void CKvCtrlTool::setFolders() {
    // Without a data folder all three paths become empty strings, rather than relative names such
    // as "Scores" that would depend on the current directory.
    const std::string data = platform::dataDir();
    copyText(m_szWorkDir, sizeof m_szWorkDir, data.empty() ? std::string() : platform::joinPath(data, "Scores"));
    copyText(m_szModelDir, sizeof m_szModelDir, data.empty() ? std::string() : platform::joinPath(data, "Template"));
    copyText(m_szTempDir, sizeof m_szTempDir, data.empty() ? std::string() : platform::joinPath(data, "Temp"));
}

// Resets the editor, recording and playback settings, not the fonts, colours, margins or
// proportions of the score. Two fields set here, m_bShowChordSymbol and m_bShowRhythm, are also
// stored with a score, so a later Read can replace them.
void CKvCtrlTool::ResetApplicationOptions() {
    m_wEditCtrlGroupID = 2;
    m_wEditPushButtonID = 4;
    m_bSplitKey = 60;
    m_bMidiRecordFlag = 127;
    m_wTuplet = 0x0203;
    m_nNumberNumber = m_nNumberDuration = m_nNumberPoints = m_nNumber8VAB = -1;
    m_nAutoSaveTime = 15;
    m_nWorkFileList = 4;
    m_fIsSplit = m_fIsRecordNote = m_fIsRecodePichBand = m_fIsRecordProgram = 1;
    m_fIsRecordChannelPress = m_fIsRecordControl = m_fIsRecordModulation = m_fIsRecordThirdIgnore = 1;
    m_nChannelToStaff = 1;
    m_fIsAutoBlockCount = 1;
    m_nRecordNoteKind = 5;
    m_fIsAutoBeam = m_fIsAutoPos = 1;
    m_fIsAutoLenCheck = m_fRulerVisible = m_fIsPlayFollowing = m_fIsThru = m_fIsEditSound = m_fIsMidiPlayPak = 1;
    m_fGuitarVisible = m_fPageLineVisible = m_bShowChordSymbol = m_bShowMidiEvent = 1;
    m_bShowRhythm = 1;
    m_clrSelected = 0xFF0000;
    m_fAutoPageJump = 1;
    std::fill(std::begin(m_wMidiPlayPakDuration), std::end(m_wMidiPlayPakDuration), std::uint16_t{0});
    std::fill(std::begin(m_bMidiPlayPakVelocity), std::end(m_bMidiPlayPakVelocity), std::uint8_t{0});
    std::fill(std::begin(m_bMidiPlayPakKey), std::end(m_bMidiPlayPakKey), std::uint8_t{0});
    std::fill(std::begin(m_nMidiPlayPakChannel), std::end(m_nMidiPlayPakChannel), short{0});
    // Clears the work, model and temp folders that setFolders filled in. Code that needs those
    // paths after a reset has to set them again.
    std::memset(m_szModelDir, 0, sizeof m_szModelDir);
    std::memset(m_szInstrIniDir, 0, sizeof m_szInstrIniDir);
    std::memset(m_szTempDir, 0, sizeof m_szTempDir);
    std::memset(m_szWorkDir, 0, sizeof m_szWorkDir);
    std::memset(m_szBackExt, 0, sizeof m_szBackExt);
    std::memset(m_KeyInfos, 0, sizeof m_KeyInfos);
    m_fPlaying = m_fRecording = m_fAutoSave = m_fIsMakeBackFile = m_fAutoLoad = m_fIsMultiPage = 0;
    m_fIsPlayPrep = m_fControlVisible = m_fOneSystemVisible = m_fRemainNoteVisible = m_fIsMidiPlayBack = 0;
    m_bIsMeasErrorCheck = 0;
    m_dwEditStatus = 0;
    m_wEditButtonStatus = 0;
}

void CKvCtrlTool::SetMargin(short left, short top, short right, short bottom) {
    const short given[4] = {left, top, right, bottom};
    // Each margin is raised to its limit if it lies below: a given 5 with a limit of 10 is stored
    // as 10, while 12 stays 12. Both arrays use the order left, top, right, bottom.
    for (int i = 0; i < 4; ++i) margins_[i] = std::max<std::int32_t>(given[i], marginLimits_[i]);
}

// Stores the limits without touching the current margins. New limits take effect at the next
// SetMargin, so set them before the margins they should hold for.
void CKvCtrlTool::SetMarginLimit(short left, short top, short right, short bottom) {
    marginLimits_[0] = left;
    marginLimits_[1] = top;
    marginLimits_[2] = right;
    marginLimits_[3] = bottom;
}

// Treats a zero byte as "not set", which also covers the zero filling of a short record. A zero
// deliberately stored in one of these fields therefore comes back as the default.
void CKvCtrlTool::ApplyReadDefaults() {
    for (int i = 0; i < 8; ++i)
        if (dynamicVelocities_[i] == 0) dynamicVelocities_[i] = kDefaultDynamics[i];
    // Index 1 is left out on purpose: it is byte 1131 of the record, where zero is kept as a
    // value.
    for (int i : {0, 2, 3, 4, 5, 6})
        if (sevenBytes_[i] == 0) sevenBytes_[i] = kZeroByteDefault;
}

// Voices count from 1, so voice 3 reads element 2. A number outside 1..8 falls back to the first
// voice's entry, and only the low four bits are returned: 0x12 gives 2.
short CKvCtrlTool::GetNoteDirection(short voice) const {
    const int index = (voice >= 1 && voice <= 8) ? voice - 1 : 0;
    return static_cast<short>(stemDirections_[index] & 15);
}

// The 1144-byte record, field by field in record order.
void CKvCtrlTool::writeRecord(platform::ByteWriter& out) const {
    // The buffer may already hold data, at least the length prefix, so the size check at the end
    // measures from here.
    const std::size_t start = out.size();
    auto font = [&](int f) { platform::writeLogFont(out, fonts_[f]); };
    // Takes the proportion's number counted from 1.
    auto prop = [&](int k) { out.i16(proportions_[k - 1]); };

    font(F1);                                                        // 0
    font(F0);                                                        // 60
    for (int f : {F3, F4, F5, F6, F7, F8}) font(f);                  // 120
    for (COLORREF c : voiceColors_) out.u32(c);                      // 480
    out.u32(backgroundColor_);                                       // 516
    out.bytes(text_, sizeof text_);                                  // 520
    out.u32(valueAfterBackground_);                                  // 776
    // The elements of values14_ are scattered: 1, 2 and 4..9 go here, 0 at offset 968, 3 at 1092,
    // and 10..13 into the extra blocks after the record.
    out.u32(values14_[1]);                                           // 780
    out.u32(values14_[2]);
    for (int i = 4; i <= 9; ++i) out.u32(values14_[i]);              // 788
    out.u32(valueBeforePalette_);                                    // 812
    for (COLORREF c : palette_) out.u32(c);                          // 816
    for (int k = 1; k <= 11; ++k) prop(k);                           // 880, 900
    for (int k = 12; k <= 15; ++k) prop(k);                          // 902: tie shape
    for (int k = 16; k <= 21; ++k) prop(k);                          // 910
    // 24 goes before 23, and 22 and 27 follow much further on. Sorting these calls by number would
    // swap values in existing files.
    prop(24);                                                        // 922
    prop(23);                                                        // 924
    prop(25);                                                        // 926
    prop(26);                                                        // 928
    prop(28);                                                        // 930
    out.u16(word255_);                                               // 932
    // Padding that brings the next 32-bit value to an offset divisible by four, here 936. The
    // other zero runs inside the record do the same or fill it up; applyRecord skips them by equal
    // amounts.
    out.zeros(2);                                                    // 934
    out.i32(paperWidth_);                                            // 936
    out.i32(paperHeight_);
    for (std::int32_t m : margins_) out.i32(m);                      // 944
    for (std::uint16_t v : pageValues_) out.u16(v);                  // 960
    out.zeros(2);                                                    // 966
    out.u32(values14_[0]);                                           // 968
    prop(27);                                                        // 972
    out.zeros(2);                                                    // 974
    for (std::uint32_t v : fourValues2_) out.u32(v);                 // 976
    out.u16(word4_);                                                 // 992
    out.bytes(stemDirections_, sizeof stemDirections_);              // 994
    out.u16(word1002_);                                              // 1002
    for (std::uint32_t v : threeValues_) out.u32(v);                 // 1004
    out.u16(word1016_);                                              // 1016
    out.zeros(2);                                                    // 1018
    out.u32(resolutionX_);                                           // 1020
    out.u32(resolutionY_);
    prop(22);                                                        // 1028
    out.zeros(2);                                                    // 1030
    font(F2);                                                        // 1032
    out.u32(values14_[3]);                                           // 1092
    out.bytes(fourBytes_, sizeof fourBytes_);                        // 1096
    out.u16(word7_);                                                 // 1100
    out.u8(byteBeforeVelocity_);                                     // 1102
    out.u8(defaultVelocity_);                                        // 1103
    out.u8(slotByte_);                                               // 1104
    out.zeros(3);                                                    // 1105
    // fourValues_ goes out in the order 3, 0, 1, 2, the first two in full and the last two as 16
    // bits each.
    out.u32(fourValues_[3]);                                         // 1108
    out.u32(fourValues_[0]);                                         // 1112
    out.u16(low16(fourValues_[1]));                                  // 1116
    out.u16(low16(fourValues_[2]));                                  // 1118
    out.u8(static_cast<std::uint8_t>(m_bShowRhythm & 0xFF));         // 1120
    out.u8(byteBeforeDynamics_);                                     // 1121
    out.bytes(dynamicVelocities_, sizeof dynamicVelocities_);        // 1122
    out.u8(sevenBytes_[0]);                                          // 1130
    out.u8(sevenBytes_[1]);
    out.u8(twoBytes_[0]);                                            // 1132
    for (int i = 2; i < 7; ++i) out.u8(sevenBytes_[i]);              // 1133
    out.u8(twoBytes_[1]);                                            // 1138
    out.zeros(1);                                                    // 1139
    out.u16(low16(displayValues_[1]));                               // 1140
    out.zeros(2);                                                    // 1142
    // Catches a field added, dropped or resized without keeping the record at its fixed length,
    // which would shift every later offset.
    assert(out.size() - start == kOptionsRecordBytes);
    (void)start;
}

// Writes length, record and blocks A, B and C in one go, with no version test. The caller must
// therefore store a version with the score that makes Read expect all three blocks.
short CKvCtrlTool::Write(platform::ByteWriter& out) {
    out.u16(kOptionsRecordLength);
    // Patch positions count from the start of the buffer, so the record's own start has to be
    // added to them.
    const std::size_t recordStart = out.size();
    writeRecord(out);
    // Face names substituted at load time for missing fonts never reach the file.
    if (readFromFile_ && !faceNamesChanged_) {
        // Replaces just the 32 name bytes of each font with those last read: for F1 record bytes
        // 28..59, for F2 1060..1091. Height, weight and the other font fields keep their current
        // values. The loop is skipped for a score that was not read, or once faceNamesChanged_ is
        // set.
        for (std::size_t fontOffset : kFaceNameFonts) {
            const std::size_t at = fontOffset + kFaceNameOffsetInLogFont;
            for (std::size_t i = 0; i < LF_FACESIZE; ++i)
                out.patchU8(recordStart + at + i, recordImage_[at + i]);
        }
    }

    // Block A.
    platform::writeLogFont(out, fonts_[F9]);
    // Block A takes 60 + 4 + 60 + 4 + 4 + 32 = 164 bytes, and Read fetches it as one piece, so
    // kOptionsBlockABytes has to agree with what is written here.
    out.u32(values14_[10]);
    platform::writeLogFont(out, fonts_[F10]);
    out.u32(values14_[11]);
    out.i32(m_bShowChordSymbol);
    // Neighbouring words overlap: word k holds proportion k in its low half and k + 1 in its high
    // half. The last word thus carries proportion 8 as well, which Read uses for files that have
    // block A but not block B.
    for (int k = 0; k < 8; ++k) out.u32(slot(slotProportions_[k], slotProportions_[k + 1]));
    // Block B.
    out.u32(slot(slotProportions_[8], slotProportions_[9]));
    out.u32(slot(slotProportions_[9], measureWordOption_));
    out.u32(slotWord_);
    platform::writeLogFont(out, fonts_[F11]);
    out.u32(values14_[12]);
    // Repeats the option already packed into the high half of the second word; Read takes it from
    // this byte.
    out.u8(measureWordOption_);
    // Block C.
    out.u32(values14_[13]);
    return kWriteResult;
}

// Expects a reader over the full-length image, so that every field can be fetched without a check
// of its own. It overwrites all record fields and then repairs values that are zero or out of
// range.
void CKvCtrlTool::applyRecord(platform::ByteReader& in) {
    auto prop = [&](int k) { proportions_[k - 1] = in.i16(); };

    fonts_[F1] = readFont(in);
    fonts_[F0] = readFont(in);
    for (int f : {F3, F4, F5, F6, F7, F8}) fonts_[f] = readFont(in);
    for (COLORREF& c : voiceColors_) c = in.u32();
    backgroundColor_ = in.u32();
    in.bytes(text_, sizeof text_);
    valueAfterBackground_ = in.u32();
    values14_[1] = in.u32();
    values14_[2] = in.u32();
    for (int i = 4; i <= 9; ++i) values14_[i] = in.u32();
    valueBeforePalette_ = in.u32();
    for (COLORREF& c : palette_) c = in.u32();
    // Numbers 1 to 21 lie next to each other in the record, so one loop replaces the three that
    // writeRecord uses.
    for (int k = 1; k <= 21; ++k) prop(k);
    prop(24);
    prop(23);
    prop(25);
    prop(26);
    prop(28);
    word255_ = in.u16();
    in.skip(2);
    paperWidth_ = in.i32();
    paperHeight_ = in.i32();
    for (std::int32_t& m : margins_) m = in.i32();
    for (std::uint16_t& v : pageValues_) v = in.u16();
    in.skip(2);
    values14_[0] = in.u32();
    prop(27);
    in.skip(2);
    for (std::uint32_t& v : fourValues2_) v = in.u32();
    word4_ = in.u16();
    in.bytes(stemDirections_, sizeof stemDirections_);
    word1002_ = in.u16();
    for (std::uint32_t& v : threeValues_) v = in.u32();
    word1016_ = in.u16();
    in.skip(2);
    resolutionX_ = in.u32();
    resolutionY_ = in.u32();
    prop(22);
    in.skip(2);
    fonts_[F2] = readFont(in);
    values14_[3] = in.u32();
    in.bytes(fourBytes_, sizeof fourBytes_);
    // The stored third byte is discarded. byteBeforeVelocity_ is treated likewise below: its byte
    // is skipped and the field set to 0.
    fourBytes_[2] = 0;
    word7_ = in.u16();
    in.skip(1);
    byteBeforeVelocity_ = 0;
    defaultVelocity_ = in.u8();
    if (defaultVelocity_ == 0) defaultVelocity_ = kDefaultVelocity;
    slotByte_ = in.u8();
    in.skip(3);
    fourValues_[3] = in.u32();
    fourValues_[0] = in.u32();
    // Sign extension restores negative numbers from their 16 stored bits: -5 is stored as 0xFFFB
    // and comes back as 0xFFFFFFFB, not as 65531.
    fourValues_[1] = static_cast<std::uint32_t>(static_cast<std::int32_t>(in.i16()));
    fourValues_[2] = static_cast<std::uint32_t>(static_cast<std::int32_t>(in.i16()));
    m_bShowRhythm = in.u8();
    byteBeforeDynamics_ = in.u8();
    in.bytes(dynamicVelocities_, sizeof dynamicVelocities_);
    sevenBytes_[0] = in.u8();
    sevenBytes_[1] = in.u8();
    twoBytes_[0] = in.u8();
    for (int i = 2; i < 7; ++i) sevenBytes_[i] = in.u8();
    // Must wait until the dynamics and all seven bytes have been read, or the reads would
    // overwrite the defaults with zeros again.
    ApplyReadDefaults();
    twoBytes_[1] = in.u8();
    in.skip(1);
    const std::uint16_t display = in.u16();
    // Zero, as a short record yields, is replaced by 1.
    displayValues_[1] = display == 0 ? 1 : display;
    in.skip(2);

    for (int i = 0; i < 4; ++i) {
        std::int16_t& v = proportions_[kTieShapeFirst + i];
        // Pulls damaged or missing values into range: a curve height of 0 from a short record
        // becomes 1, and 60 becomes 48.
        v = std::clamp(v, kTieShapeLimits[i].low, kTieShapeLimits[i].high);
    }
}

// Returns 0 with no option changed when the length or the record itself cannot be read. After that
// point a missing extra block does not count as failure, and the result is the fixed record size
// even if the stored record was shorter or longer.
short CKvCtrlTool::Read(platform::ByteReader& in, short version) {
    const std::int16_t length = in.i16();
    // The length is read as a signed number, so a stored value above 32767 turns negative and is
    // refused here along with zero.
    if (in.failed() || length <= 0) return 0;
    // Takes the whole stored length, including bytes beyond 1144, so that the reader stands at the
    // start of block A. The record is parsed only after the extra blocks.
    const std::span<const std::uint8_t> stored = in.view(static_cast<std::size_t>(length));
    if (in.failed()) return 0;

    // Extra blocks: each is taken whole or not at all, and a missing block ends the extra data.
    if (version >= kOptionsVersionBlockA) {
        platform::ByteReader a(in.view(kOptionsBlockABytes));
        if (!in.failed()) {
            fonts_[F9] = readFont(a);
            values14_[10] = a.u32();
            fonts_[F10] = readFont(a);
            values14_[11] = a.u32();
            m_bShowChordSymbol = a.i32();
            std::uint32_t slots[8];
            for (std::uint32_t& s : slots) s = a.u32();
            for (int k = 0; k < 8; ++k) slotProportions_[k] = low16(slots[k]);
            // Without block B the high half of the last word is the only source of proportion 8.
            // With block B the value is read there instead.
            if (version < kOptionsVersionBlockB) slotProportions_[8] = high16(slots[7]);
        }
    }
    if (!in.failed() && version >= kOptionsVersionBlockB) {
        platform::ByteReader b(in.view(kOptionsBlockBBytes));
        if (!in.failed()) {
            // Only the low halves count; the high halves repeat values that are read from
            // elsewhere in the block.
            slotProportions_[8] = low16(b.u32());
            slotProportions_[9] = low16(b.u32());
            slotWord_ = low16(b.u32());
            fonts_[F11] = readFont(b);
            values14_[12] = b.u32();
            measureWordOption_ = b.u8();
        }
    }
    if (!in.failed() && version >= kOptionsVersionBlockC) {
        const std::uint32_t value = in.u32();
        if (!in.failed()) values14_[13] = value;
    }

    // A shorter record counts as zero-filled beyond its end; bytes beyond 1144 are not ours.
    recordImage_.fill(0);
    // A stored record of 1000 bytes leaves 1000..1143 at zero, so the dynamics at 1122 receive
    // their defaults. One of 1200 bytes loses its last 56.
    std::copy_n(stored.begin(), std::min(stored.size(), kOptionsRecordBytes), recordImage_.begin());
    platform::ByteReader record(recordImage_.data(), recordImage_.size());
    applyRecord(record);
    assert(record.atEnd() && record.ok() && "record fields and record size disagree");

    // From now on Write may take face names from recordImage_, so this is set once the image has
    // been filled.
    readFromFile_ = 1;
    // Auto-save, backup files and auto-load are application-wide settings that the program writes back to
    // its profile: switching them off here would lose them for good on loading any score, so the read
    // leaves them alone.
    return static_cast<short>(kOptionsRecordBytes);
}
