/*
 * Turns the engine document and its outer blocks into one byte stream and back. Writing and
 * reading keep the same order (header length, header, counted text, summary, font table, options,
 * file info, engine stream), so a change on one side needs its match on the other. The reader
 * takes the version from the header, uses it for the options and the fonts, and runs the upgrades
 * for older files once the engine stream is loaded. The functions that take a path wrap the stream
 * functions with file access.
 */
#include "app/shell/score_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/editing/kv_doc.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "platform/core/atomic_file.h"
#include "platform/core/byte_stream.h"
#include "platform/core/codepage.h"
#include "platform/core/rounding.h"
#include "platform/ui/message_box.h"

namespace partivona {

namespace {

// Header block.
constexpr std::size_t kHeaderMagicAt = quorbel::kScoreHeaderMagicAt;
constexpr std::size_t kHeaderVersionAt = quorbel::kScoreHeaderVersionAt;
// Each field begins where the one before ends (10 + 256 = 266), and the last closes the header at
// 1290 + 130 = 1420 bytes. Both arrays are indexed by the HeaderText value, so the enum's order is
// part of the format.
constexpr std::size_t kHeaderTextAt[] = {10, 266, 522, 778, 1034, 1290};
constexpr std::size_t kHeaderTextBytes[] = {256, 256, 256, 256, 256, 130};
constexpr const char (&kHeaderMagic)[4] = quorbel::kScoreHeaderMagic;
// Summary block.
constexpr const char (&kSummaryMagic)[4] = quorbel::kScoreSummaryMagic;
constexpr std::size_t kSummaryLengthAt = 4;
constexpr std::size_t kSummaryOneAt = 136;
constexpr std::size_t kSummaryBlocksAt = 138;
constexpr std::size_t kSummaryStavesAt = 140;
constexpr std::size_t kSummaryMeasuresAt = 142;
constexpr std::size_t kSummaryVersionAt = quorbel::kScoreSummaryVersionAt;
constexpr std::size_t kSummaryFontTableAt = quorbel::kScoreSummaryFontTableAt;

// Versions that the reader distinguishes.
constexpr std::int16_t kVersionTieSlurUnits = 8194;   // and below: tie and slur values in logical units
constexpr std::int16_t kVersionOldMarks = 8195;       // and below: marks and text boxes of the old form
constexpr std::int16_t kVersionOldBars = 8196;        // and below: bar type 1 for the normal bar
constexpr std::int16_t kVersionColourTable = 8208;    // and below: no document colour table
constexpr std::int16_t kVersionVoicePan = 8210;       // and below: no per-voice pan
constexpr std::int16_t kVersionTwoMoreFonts = 8224;
constexpr std::int16_t kVersionOneMoreFont = 8240;

constexpr int kTextFontsAlways = 9;
constexpr std::uint8_t kOldNormalBar = 1;
constexpr std::uint8_t kPanCentre = 64;
constexpr int kSixteenths = 16;
constexpr int kTieShapeValues = 4;

constexpr COLORREF kDefaultColours[16] = {
    RGB(0, 0, 0),     RGB(255, 255, 255), RGB(128, 128, 128), RGB(192, 192, 192), RGB(128, 0, 0),   RGB(255, 0, 0),
    RGB(128, 128, 0), RGB(255, 255, 0),   RGB(0, 128, 0),     RGB(0, 255, 0),     RGB(0, 128, 128), RGB(0, 255, 255),
    RGB(0, 0, 128),   RGB(0, 0, 255),     RGB(128, 0, 128),   RGB(255, 0, 255)};

void put16(std::uint8_t* at, std::uint16_t v) {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint16_t get16(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | (at[1] << 8)); }
// The top byte is widened to unsigned before its shift, because as an int a value of 0x80 or more
// would be moved into the sign bit.
std::uint32_t get32(const std::uint8_t* at) {
    return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

bool isNative(int type) {
    return type == ScoreFileType::Template || type == ScoreFileType::Kvc || type == ScoreFileType::Zmf;
}

int fail(std::uint32_t messageId) {
    platform::ui::showMessage(messageId);
    return 0;
}

template <typename Fn>
void forEachMeasure(CKvDoc& doc, Fn fn) {
    CKvSystem* system = doc.mainSystem();
    if (!system) return;
    for (short s = 0; s < system->GetStaffNum(); ++s)
        for (const auto& meas : system->GetStaff(s)->measures()) fn(*meas);
}

// The upgrades of older files, in the reader's order.
void upgrade(CKvDoc& doc, std::int16_t version) {
    CKvCtrlTool& options = doc.m_CtrlTool;
    // The limits are inclusive and each is tested on its own, so the steps add up: a file of
    // version 8195 gets the colours, the old marks, the old bars and the pan, but not the tie
    // conversion.
    if (version <= kVersionColourTable) {
        options.valueBeforePalette_ = 0;
        std::copy(std::begin(kDefaultColours), std::end(kDefaultColours), options.palette_);
    }
    // Logical units become sixteenths of the line space: with a line space of 8, a value of 4
    // turns into 4 * 16 / 8 = 8. The four values lie side by side in proportions_.
    if (version <= kVersionTieSlurUnits) {
        const int space = doc.m_nLineSpace;
        for (int i = 0; i < kTieShapeValues; ++i) {
            std::int16_t& value = options.proportions_[CKvCtrlTool::kTieShapeFirst + i];
            value = static_cast<std::int16_t>(MulDiv(value, kSixteenths, space));
        }
        if (doc.mainSystem()) doc.ChangeTieSlurInfo();
    }
    if (version <= kVersionOldMarks && doc.mainSystem()) doc.ChangeMsgInfos();
    doc.FileVerUp(version);
    if (version <= kVersionOldBars) {
        forEachMeasure(doc, [](CKvMeas& meas) {
            if (meas.m_byLeftBar == kOldNormalBar) meas.m_byLeftBar = BarType::Normal;
            if (meas.m_byRightBar == kOldNormalBar) meas.m_byRightBar = BarType::Normal;
        });
    }
    // Files older than 8208 had eight 32-bit measure values cleared here. The measure record holds no such
    // values: what older writers kept there lies in the record's unused bytes, which the reader skips, so
    // there is nothing to clear.
    if (version <= kVersionVoicePan) {
        if (CKvSystem* system = doc.mainSystem())
            for (short s = 0; s < system->GetStaffNum(); ++s)
                std::fill(std::begin(system->GetStaff(s)->m_abyPan), std::end(system->GetStaff(s)->m_abyPan),
                          kPanCentre);
    }
    // ReadScoreFile stored the file's version here before the engine's records were read; once the
    // upgrades are done the field no longer names it.
    doc.m_nLoadVersion = -1;
}

void nearestFaces(CKvDoc& doc, std::int16_t version) {
    // Gives 9 fonts below version 8224, 11 from 8224 and 12 from 8240, since the second test adds
    // to the first. The loop stops at kFontCount whatever the version says.
    int count = kTextFontsAlways;
    if (version >= kVersionTwoMoreFonts) count += 2;
    if (version >= kVersionOneMoreFont) count += 1;
    for (int f = 0; f < count && f < CKvCtrlTool::kFontCount; ++f) {
        LOGFONTA& font = doc.m_CtrlTool.fonts_[f];
        font.setFaceName(CFontDatas::GetNearestFontName(font.faceName()));
    }
}

}  // namespace

// The arrays start zeroed by their member initialisers; this stamps the fields that mark a current
// file. The summary's magic is left to WriteScoreFile.
ScoreFileBlocks::ScoreFileBlocks() {
    put32(header.data(), static_cast<std::uint32_t>(kScoreHeaderBytes));
    std::memcpy(header.data() + kHeaderMagicAt, kHeaderMagic, sizeof kHeaderMagic);
    put16(header.data() + kHeaderVersionAt, static_cast<std::uint16_t>(kScoreFileVersion));
    put32(summary.data() + kSummaryLengthAt, static_cast<std::uint32_t>(kScoreSummaryBytes));
    put16(summary.data() + kSummaryVersionAt, static_cast<std::uint16_t>(kScoreFileVersion));
}

std::int16_t ScoreFileBlocks::headerVersion() const {
    return static_cast<std::int16_t>(get16(header.data() + kHeaderVersionAt));
}

std::string ScoreFileBlocks::text(HeaderText which) const {
    const auto i = static_cast<std::size_t>(which);
    const char* field = reinterpret_cast<const char*>(header.data() + kHeaderTextAt[i]);
    // The search for the terminator stops at the field's size, so a field that a file filled to
    // its last byte does not run into the next one.
    return platform::codePageToUtf8(std::string_view(field, strnlen(field, kHeaderTextBytes[i])));
}

void ScoreFileBlocks::setText(HeaderText which, std::string_view utf8) {
    const auto i = static_cast<std::size_t>(which);
    const std::string converted = platform::utf8ToCodePage(utf8);
    // One byte is held back for the terminator, which leaves 255 for the title and 129 for the
    // sixth text. Clearing the whole field below supplies that zero and removes the tail of a
    // longer old text.
    const std::string_view bytes = platform::cutCodePage(converted, kHeaderTextBytes[i] - 1);
    std::uint8_t* field = header.data() + kHeaderTextAt[i];
    std::fill(field, field + kHeaderTextBytes[i], 0);
    std::memcpy(field, bytes.data(), bytes.size());
}

int WriteScoreFile(int type, ScoreFileBlocks& blocks, CKvDoc& doc, platform::ByteWriter& out) {
    std::memcpy(blocks.summary.data(), kSummaryMagic, sizeof kSummaryMagic);
    put32(blocks.summary.data() + kSummaryLengthAt, static_cast<std::uint32_t>(kScoreSummaryBytes));
    put16(blocks.summary.data() + kSummaryVersionAt, static_cast<std::uint16_t>(kScoreFileVersion));
    put16(blocks.header.data() + kHeaderVersionAt, static_cast<std::uint16_t>(kScoreFileVersion));
    if (!isNative(type)) return 0;

    put32(blocks.header.data(), static_cast<std::uint32_t>(kScoreHeaderBytes));
    // The length goes out twice: here as the stream's first word, which the reader tests, and
    // again as the first four bytes of the header block.
    out.u32(static_cast<std::uint32_t>(kScoreHeaderBytes));
    out.bytes(blocks.header.data(), blocks.header.size());
    // The text's count holds the terminator in 16 bits: a longer text is cut at a whole character, never
    // wrapped into a shorter count.
    const std::string converted = platform::utf8ToCodePage(blocks.documentText);
    const std::string_view text = platform::cutCodePage(converted, kMaxDocumentTextBytes);
    // Counts the terminator: "Abc" gives 4, then three bytes and a zero. An empty text gives 1
    // with nothing behind it, which is why both sides test for more than 1. The longest text gives
    // 65534 + 1 = 65535, the most that 16 bits hold.
    const auto n = static_cast<std::uint16_t>(text.size() + 1);
    out.u16(n);
    if (n > 1) {
        out.bytes(text.data(), n - 1u);
        out.u8(0);
    }

    CKvSystem* system = doc.mainSystem();
    const CKvPage* first = doc.GetPageNum() > 0 ? doc.GetPage(0) : nullptr;
    put16(blocks.summary.data() + kSummaryBlocksAt, static_cast<std::uint16_t>(first ? first->GetBlockNum() : 0));
    put16(blocks.summary.data() + kSummaryStavesAt, static_cast<std::uint16_t>(system ? system->GetStaffNum() : 0));
    put16(blocks.summary.data() + kSummaryOneAt, 1);
    put16(blocks.summary.data() + kSummaryMeasuresAt, static_cast<std::uint16_t>(system ? system->GetMeasNum() : 0));
    // The font table goes through a buffer of its own because its size belongs in the summary,
    // which is written ahead of it.
    platform::ByteWriter fonts;
    doc.m_FontDatas.SaveBuffer(fonts);
    put32(blocks.summary.data() + kSummaryFontTableAt, static_cast<std::uint32_t>(fonts.size()));
    out.bytes(blocks.summary.data(), blocks.summary.size());
    out.bytes(fonts.buffer());

    doc.m_CtrlTool.Write(out);
    doc.m_pFileInfo->Write(out);
    // A stream that cannot be made fails the write: a file without its score would be lost work.
    if (doc.Save(out) != 1) return 0;
    doc.m_bChanged = 0;
    return 1;
}

int ReadScoreFile(ScoreFileBlocks& blocks, CKvDoc& doc, platform::ByteReader& in, int /*type*/) {
    doc.Initialize();
    // Nothing of a previous file survives: not its header, not its ready flag, not its history.
    blocks = ScoreFileBlocks{};
    // Undo is off while the document is filled and is switched on again at the end of a successful
    // read; a return through fail does not reach that line.
    doc.m_bUndoOn = 0;
    const std::uint32_t first = in.u32();
    if (in.failed()) return fail(kMsgScoreFileDamaged);
    bool headered = false;
    // A header counts only if both its length and its magic match. A stream that starts with the
    // right length but ends inside the header is reported as damaged, not read as headerless.
    if (first == kScoreHeaderBytes) {
        const auto header = in.view(kScoreHeaderBytes);
        if (in.failed()) return fail(kMsgScoreFileDamaged);
        if (std::memcmp(header.data() + kHeaderMagicAt, kHeaderMagic, sizeof kHeaderMagic) == 0) {
            std::copy(header.begin(), header.end(), blocks.header.begin());
            headered = true;
        }
    }
    if (!headered) {
        // A file without a header (or with a foreign one) is read from its start.
        in.seek(0);
    } else {
        if (blocks.headerVersion() > kScoreFileVersion) return fail(kMsgScoreFileTooNew);
        const std::uint16_t n = in.u16();
        if (in.failed()) return fail(kMsgScoreFileDamaged);
        if (n > 1) {
            // The view includes the terminator; strnlen cuts at the first zero and also copes with
            // a text that has none.
            const auto text = in.view(n);
            if (in.failed()) return fail(kMsgScoreFileDamaged);
            const char* chars = reinterpret_cast<const char*>(text.data());
            blocks.documentText = platform::codePageToUtf8(std::string_view(chars, strnlen(chars, text.size())));
        }
    }
    // Without an accepted header this is kScoreFileVersion, as the ScoreFileBlocks constructor
    // stamped it, so such a file is treated as a current one.
    const std::int16_t version = blocks.headerVersion();

    const auto summary = in.view(kScoreSummaryBytes);
    // The failed test must stand first: it keeps memcmp from touching a view that is too short.
    if (in.failed() || std::memcmp(summary.data(), kSummaryMagic, sizeof kSummaryMagic) != 0)
        return fail(kMsgScoreFileDamaged);
    std::copy(summary.begin(), summary.end(), blocks.summary.begin());
    // The font table size comes from the file: it is bounded by what the file still holds.
    const std::uint32_t fontBytes = get32(blocks.summary.data() + kSummaryFontTableAt);
    if (fontBytes > in.remaining()) return fail(kMsgScoreFileDamaged);
    if (fontBytes != 0) {
        const auto table = in.view(fontBytes);
        doc.m_FontDatas.LoadBuffer(reinterpret_cast<const char*>(table.data()), static_cast<long>(table.size()));
    }

    doc.m_nLoadVersion = version;
    // A damaged engine stream is reported like a damaged outer block: the open must not fail silently.
    if (doc.m_CtrlTool.Read(in, version) <= 0 || doc.m_pFileInfo->Read(in) <= 0) return fail(kMsgScoreFileDamaged);
    nearestFaces(doc, version);
    if (doc.Load(in, 3, 0) < 0) return fail(kMsgScoreFileDamaged);
    upgrade(doc, version);
    // Reached only when all parts were read. The reset at the top cleared the flag, so a failure
    // on the way leaves it false.
    blocks.scoreReady = true;
    doc.ResetMultiBackList();
    doc.m_bUndoOn = 1;
    return 1;
}

bool SaveScoreFile(const std::string& path, int type, ScoreFileBlocks& blocks, CKvDoc& doc) {
    // The file is built in memory first, so a refused type or a failed engine stream returns
    // before the target path is touched.
    platform::ByteWriter out;
    if (WriteScoreFile(type, blocks, doc, out) != 1) return false;
    return platform::writeFileAtomically(path, out.buffer());
}

int LoadScoreFile(const std::string& path, ScoreFileBlocks& blocks, CKvDoc& doc, int type) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        // ReadScoreFile, which otherwise resets the document, is not reached on this path.
        doc.Initialize();
        return fail(kMsgScoreFileDamaged);
    }
    // The extra parentheses round the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    platform::ByteReader in(bytes);
    return ReadScoreFile(blocks, doc, in, type);
}

}  // namespace partivona
