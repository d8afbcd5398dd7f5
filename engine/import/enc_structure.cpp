// The first Encore pass: document settings, the system, pages, blocks, staves, measures, hidden staves,
// the vertical layout of each block and the key signatures.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/editing/drum_table.h"
#include "engine/editing/engine_limits.h"
#include "engine/editing/kv_doc.h"
#include "engine/import/enc_convert.h"
#include "engine/import/enc_doc.h"
#include "engine/import/load_progress.h"
#include "engine/model/engine_context.h"
#include "engine/model/engine_error.h"
#include "engine/model/jump_mark.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_doc_link.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "platform/core/rounding.h"

using platform::wrap16;
using platform::wrapU16;

namespace quorbel::enc {

namespace {

// The callback lives in a function-local static, so it is built on first use and can be set even
// while other statics are still being initialised. The setter and importText both work through
// this one reference; until something is installed it is empty, and importText tests for that.
std::function<std::optional<std::string>(std::uint32_t)>& textSource() {
    static std::function<std::optional<std::string>(std::uint32_t)> source;
    return source;
}

constexpr std::uint8_t kMaxClef = 10;
constexpr int kMaxKeyAccidentals = 7;
// One byte less than the field, so the zeroed last byte stays as the terminator when a text fills
// it.
constexpr std::size_t kEndingTextChars = sizeof(CKvMeas{}.m_szEndingText) - 1;
constexpr std::uint16_t kEndingLaidOut = 0x8000;
constexpr std::uint8_t kDrumClefCode = 7;  // Encore's drum clef (native 8)

// One row of the jump table: subKind ends up in the message's m_dwLinkID and code in its m_wStyle.
struct JumpText {
    const char* text;
    std::uint16_t subKind;
    std::uint16_t code;
};
// The position in this table is the low four bits of byCodaSymbol, so rows must not be reordered
// or removed. A symbol byte of 4 picks "D.S.", and 0x14 picks the same row because the high bits
// are masked off.
constexpr std::array<JumpText, 10> kJumpTexts = {{
    {"D.C. al Coda", 1, 512},
    {"D.S. al Coda", 2, 512},
    {"D.C.al Fine", 3, 512},
    {"D.S. al Fine", 4, 512},
    {"D.S.", 7, 512},
    {"To Coda", 9, 512},
    {"Fine", 5, 512},
    {"D.C.", 6, 512},
    {"", 10, 513},
    {"Coda", 8, 769},
}};

// A null progress object is accepted and turns the call into a no-op. Text id 0 reports only the
// percentage, with a null text. The text pointer comes from a local string and is valid only
// during the callback.
void report(LoadProgress* progress, int percent, std::uint32_t textId) {
    if (!progress) return;
    if (textId) {
        const std::string text = importText(textId);
        progress->OnLoadProgress(percent, text.c_str());
    } else {
        progress->OnLoadProgress(percent, nullptr);
    }
}

}  // namespace

void setImportTextSource(std::function<std::optional<std::string>(std::uint32_t)> source) {
    textSource() = std::move(source);
}

// An installed source is asked first; the built-in English text is used when there is no source or
// it returns nullopt. An unknown id gives an empty string.
std::string importText(std::uint32_t id) {
    if (textSource())
        if (auto text = textSource()(id)) return *text;
    switch (id) {
    case kTextStart: return "Converting the Encore score ...";
    case kTextSystem: return "Making the pages ...";
    case kTextStaves: return "Making the staves and measures ...";
    case kTextKeys: return "Setting the key signatures ...";
    case kTextLayout: return "Placing the staves ...";
    default: return {};
    }
}

// Bit i stands for ending i + 1, so 0x05 gives "1. 3. ". With all six bits set the text is written
// without spaces, 12 characters instead of 18. The two top bits are ignored, and the result is cut
// to what the measure's text field can hold.
std::string endingText(std::uint8_t numbers) {
    if ((numbers & 0x3F) == 0x3F) return "1.2.3.4.5.6.";
    std::string text;
    for (int i = 0; i < 6; ++i)
        if (numbers & (1u << i)) text += std::to_string(i + 1) + ". ";
    if (text.size() > kEndingTextChars) text.resize(kEndingTextChars);
    return text;
}

// The zero test keeps a measure whose length equals its note-area start from being passed to
// MulDiv with a zero divisor.
std::int32_t mulDivOr0(std::int32_t v, std::int32_t num, std::int32_t den) { return den == 0 ? 0 : MulDiv(v, num, den); }

// Takes a snapshot of the engine-wide import switches and the document's undo switch. It changes
// none of them, so it has to be constructed before the caller sets its own values, or those would
// be what gets restored.
ImportModeGuard::ImportModeGuard(CKvDoc& doc)
    : doc_(doc),
      encConverting_(engineContext().bEncConverting),
      tupletReplace_(engineContext().bTupletReplace),
      tupletType_(engineContext().importTupletType),
      accidentalGap_(engineContext().accidentalGap),
      undoOn_(doc.m_bUndoOn) {}

// Runs on each way out of the conversion, exceptions included. A negative switchAtExit_ puts the
// converting switch back to its saved value, 1 leaves it on, and other values turn it off. The
// remaining settings return to their saved values whatever the outcome.
ImportModeGuard::~ImportModeGuard() {
    EngineContext& context = engineContext();
    context.bEncConverting = switchAtExit_ < 0 ? encConverting_ : switchAtExit_ == 1;
    context.bTupletReplace = tupletReplace_;
    context.importTupletType = tupletType_;
    context.accidentalGap = accidentalGap_;
    doc_.m_bUndoOn = undoOn_;
}

namespace {

// Measure numbering in the options (record bytes 1104-1118): shown (not 0), interval (-1: only the first
// measure of a row), flag word (1: the first measure is numbered, 8: numbers in a box), placement word (1
// or 2 times 65536, plus 1) and distance from the staff (logical units).
struct MeasureNumbering {
    // The accessors return references into the options object, so assigning through them writes
    // the options directly. The four words are not stored in the order they are used: placement is
    // 0, distance 1, interval 2 and flags 3.
    explicit MeasureNumbering(CKvCtrlTool& t) : tool(t) {}
    std::uint8_t& shown() { return tool.slotByte_; }
    std::uint32_t& interval() { return tool.fourValues_[2]; }
    std::uint32_t& flags() { return tool.fourValues_[3]; }
    std::uint32_t& placement() { return tool.fourValues_[0]; }
    std::uint32_t& distance() { return tool.fourValues_[1]; }
    CKvCtrlTool& tool;
};

// Needs the document's line space to be set already, because the number distance is stored in
// logical units derived from it.
void applyDocumentSettings(CKvDoc& doc, const CEncDoc& enc) {
    const ENC_HEADER& h = enc.m_Header;
    CKvCtrlTool& tool = doc.m_CtrlTool;
    const std::int32_t s = static_cast<std::int16_t>(doc.m_nLineSpace);
    MeasureNumbering numbers(tool);
    numbers.shown() = h.byMeasNumDispType != 0 ? 1 : 0;
    // Only display type 1 uses the counted interval; the other types, including 0 where numbering
    // is off, store the all-ones value that means the start of each row.
    numbers.interval() = h.byMeasNumDispType == 1 ? h.byMeasIncNumb : 0xFFFFFFFFu;
    // The low bit of byFirstMeasNumType is inverted: a clear bit means the first measure is
    // numbered. With that bit clear and the box on, the word is 9.
    numbers.flags() = ((h.byFirstMeasNumType & 1) == 0 ? 1u : 0u) + (h.byIsMeasNumDispInBox == 1 ? 8u : 0u);
    // The offset byte holds two values: its top bit selects the placement and its low seven bits
    // count line spaces. For 0x83 the placement is 2 * 65536 + 1 = 131073 and the distance is
    // three line spaces.
    numbers.placement() = ((h.byMeasNumDispOffset & 0x80) ? 2u : 1u) * 65536u + 1u;
    numbers.distance() = static_cast<std::uint32_t>((h.byMeasNumDispOffset & 0x7F) * s);
    // Title fields 41-44 (spacing of key signatures and note heads) and the two drawing settings are not
    // written: this renderer takes those spacings from its own constants, and no option field holds them.
    const auto& kept = enc.m_Title.byKept;
    std::copy_n(kept.begin() + 12, 8, tool.dynamicVelocities_);
    tool.sevenBytes_[0] = kept[20];
    std::uint8_t flags = tool.sevenBytes_[1];
    // Bits 0, 1 and 3 have the opposite sense in the two formats, so a set bit in the kept byte
    // clears the option and a clear bit sets it. The other option bits are preserved: with
    // kept[21] = 0x01 and options 0xF0 the result is 0xFA.
    for (int bit : {0, 1, 3}) {
        const auto mask = static_cast<std::uint8_t>(1u << bit);
        flags = static_cast<std::uint8_t>((kept[21] & mask) ? (flags & ~mask) : (flags | mask));
    }
    tool.sevenBytes_[1] = flags;
    // The five bytes after the flag byte, in the order of the options record.
    tool.twoBytes_[0] = kept[22];
    for (int i = 0; i < 4; ++i) tool.sevenBytes_[2 + i] = kept[static_cast<std::size_t>(23 + i)];
    // Only the low byte is replaced, with the complement of the Encore byte, so 0x03 becomes 0xFC;
    // the high byte keeps its own setting.
    tool.word255_ = static_cast<std::uint16_t>((tool.word255_ & 0xFF00) | static_cast<std::uint8_t>(~h.byRestEditStatus));
    // What a read of the saved score would hold: zero levels and bytes take their defaults, and the
    // endings' end indents (a measure's reserved word 3) are kept by later reads.
    tool.ApplyReadDefaults();
    tool.measureWordOption_ = 1;
}

// The index wraps at four, so the fifth staff of a track reads entry 0 again instead of running
// past the array.
std::uint8_t byteAt(const std::array<std::uint8_t, 4>& a, int k) { return a[static_cast<std::size_t>(k & 3)]; }

// The font of a jump text: the sixth text font of the options.
std::vector<std::uint8_t> jumpTextHead(CKvDoc& doc, const std::string& text) {
    const LOGFONTA& font = doc.m_CtrlTool.fonts_[CKvCtrlTool::F5];
    // The face name may fill its whole array without a terminator, so the length is bounded by the
    // array size.
    const std::string face(font.lfFaceName, strnlen(font.lfFaceName, sizeof font.lfFaceName));
    const auto number = static_cast<std::uint16_t>(doc.m_FontDatas.GetFontNumber(face));
    // The height can be negative, and it is widened to 64 bits before abs because the smallest
    // 32-bit value has no positive counterpart. It is then capped to fit two bytes.
    const auto height = static_cast<std::uint16_t>(std::min<std::int64_t>(std::abs(std::int64_t{font.lfHeight}), 65535));
    // Bit 0 is bold and is set only for a weight of exactly 700, bit 1 is italic and bit 2
    // underline.
    const std::uint8_t style = static_cast<std::uint8_t>((font.lfWeight == 700 ? 1 : 0) | (font.lfItalic ? 2 : 0) |
                                                         (font.lfUnderline ? 4 : 0));
    // Head layout: font number and height as little-endian words, one style byte, then the text
    // without a terminator. Font 2 with height -240 in bold begins 02 00 F0 00 01.
    std::vector<std::uint8_t> head = {static_cast<std::uint8_t>(number & 0xFF), static_cast<std::uint8_t>(number >> 8),
                                      static_cast<std::uint8_t>(height & 0xFF), static_cast<std::uint8_t>(height >> 8), style};
    head.insert(head.end(), text.begin(), text.end());
    return head;
}

// 1, or 0 when a jump text could not be added.
int convertEndingsAndJumps(CKvDoc& doc, const ENC_MEAS& e, CKvMeas& meas) {
    const std::int32_t s = static_cast<std::int16_t>(doc.m_nLineSpace);
    if (e.byBoldaSymbol & 0x80) {
        // The start bit is handled before the end bit below. A measure with both first becomes
        // First and is then turned into Single, while bit 0x10 is tested last and overrides either
        // with Middle.
        meas.m_byEndingPart = meas.m_byEndingPart == EndingPart::Last ? EndingPart::Single : EndingPart::First;
        const std::string text = endingText(e.byBoldaValue);
        std::memset(meas.m_szEndingText, 0, sizeof meas.m_szEndingText);
        std::memcpy(meas.m_szEndingText, text.data(), std::min(text.size(), kEndingTextChars));
        meas.m_wValue = static_cast<std::uint16_t>(meas.m_wValue | 2);
        const auto first = static_cast<std::uint8_t>(e.byReserved1 * 2);
        meas.m_byReserved4 = first;
        const std::int32_t drop = MulDiv(e.byReserved2, s, 2);
        // The top bit marks the ending as laid out and the low byte holds the drop, which Encore
        // counts in half line spaces. With a line space of 16 and a byte of 3 the drop is 24,
        // giving 0x8018.
        meas.m_wReserved5 = static_cast<std::uint16_t>(kEndingLaidOut | (drop & 0xFF));
        // A zero byte selects the fixed value 3; otherwise the byte counts half line spaces.
        meas.m_wReserved6 = e.byReserved3[0] ? wrapU16(std::int64_t{e.byReserved3[0]} * (s >> 1)) : 3;
        // first is already doubled, so the second byte is doubled as well and the product divided
        // by 4, which amounts to half line spaces. With bytes 5 and 3 and a line space of 16: (10
        // - 6) * 16 / 4 = 16.
        meas.m_wReserved3 = wrapU16(MulDiv(first - 2 * e.byReserved3[2], s, 4));
    }
    if (e.byBoldaSymbol & 0x40)
        meas.m_byEndingPart = meas.m_byEndingPart == EndingPart::First ? EndingPart::Single : EndingPart::Last;
    if (e.byBoldaSymbol & 0x10) meas.m_byEndingPart = EndingPart::Middle;
    // The raw number bits are stored even when no ending starts here, so middle and last measures
    // carry their ending's numbers too.
    meas.m_byEndingNo = e.byBoldaValue;
    // Values above 2 leave the option as it was.
    if (e.byRtFixDisp == 0 || e.byRtFixDisp == 2) meas.m_byEndingOption = 0;
    else if (e.byRtFixDisp == 1) meas.m_byEndingOption = 1;

    if (e.byCodaSymbol == 0) return 1;
    const std::size_t entry = e.byCodaSymbol & 15u;
    // Indexes 10 to 15 have no row; such a mark is skipped and counts as success, so it does not
    // stop the import.
    if (entry >= kJumpTexts.size()) return 1;
    const JumpText& jump = kJumpTexts[entry];
    CKvMsg proto(static_cast<CKvObject*>(&meas));
    proto.m_nKind = MsgKind::CodaSegno;
    // The text form (engine/model/jump_mark.h): its text and font in the head bytes, the sign word, the
    // jump type.
    proto.m_wType = quorbel::kJumpMarkTextForm;
    proto.m_wStyle = jump.code;
    proto.m_dwLinkID = jump.subKind;
    proto.m_nVoice = 1;
    proto.m_wValue = 0;
    // The horizontal position becomes a fraction of the note area in 256ths, so it does not depend
    // on the measure's width. With position 150, note area from 50 and length 250: 100 * 256 / 200
    // = 128, the middle.
    proto.m_nX = wrap16(mulDivOr0(std::int32_t{e.dwCodaPosX} - e.byPakArea, 256, std::int32_t{e.wMeasLen} - e.byPakArea));
    // Encore counts upwards in half line spaces, while y grows downwards here. With a line space
    // of 16 and a position of 3, y is 16 - 24 = -8.
    proto.m_nY = wrap16(s - std::int64_t{s >> 1} * e.byCodaPosY);
    proto.m_nX2 = wrap16(s);
    proto.m_nY2 = 0;
    const std::vector<std::uint8_t> head = jumpTextHead(doc, jump.text);
    proto.SetHead(static_cast<short>(head.size()), head.data());
    // A 0 from here passes up through convertMeasure and makeStaves and ends the whole pass.
    return doc.AddMsg(&meas, &proto, 1, 0) ? 1 : 0;
}

}  // namespace


// Staves are counted across the tracks in track order, which is also the order makeStaves uses to
// number the system's staves.
int staffCount(const CEncDoc& enc) {
    int n = 0;
    for (const auto& track : enc.m_arrTrack) n += track->m_Track.byStaffNum;
    return n;
}

// Start numbers are zero-based: in a score of 20 measures, a system starting at 16 fits with four
// measures but not with five. makePages, setKeys and systemBlocks must all use this same test,
// since the first creates blocks only for systems that pass and the others rely on that choice.
bool systemFits(const CEncDoc& enc, const CEncSystem& system, long measures) {
    const ENC_LINE& line = system.m_Line;
    return line.wMeasNumb > 0 && long{line.wStartMeasNo} + line.wMeasNumb <= measures &&
           system.GetStaffNum() == staffCount(enc);
}

// Rebuilds the page and system to block mapping from the finished document by repeating the choice
// made in makePages. It holds only while each page's blocks keep the order in which they were
// added. The result has an entry for each Encore system, null where no block exists.
SystemBlocks systemBlocks(CKvDoc& doc, const CEncDoc& enc) {
    SystemBlocks map;
    CKvSystem* kvSystem = doc.mainSystem();
    const long measures = kvSystem ? kvSystem->GetMeasNum() : 0;
    for (int p = 0; p < enc.GetPageNum(); ++p) {
        const CEncPage& page = *enc.GetPage(p);
        CKvPage* kvPage = p < doc.GetPageNum() ? doc.GetPage(static_cast<short>(p)) : nullptr;
        std::vector<CKvBlock*> blocks;
        short next = 0;
        for (const auto& system : page.m_arrSystem) {
            CKvBlock* block = nullptr;
            // The block counter moves on only for systems that fit, so a skipped system does not
            // shift the pairing of those after it.
            if (kvPage && systemFits(enc, *system, measures) && next < kvPage->GetBlockNum()) block = kvPage->GetBlock(next++);
            blocks.push_back(block);
        }
        map.push_back(std::move(blocks));
    }
    return map;
}

namespace {

// Holds the state shared by the steps of one conversion. run sets system_, makePages fills blocks_
// and layoutBlocks reads it by the same page and system indexes. Since blocks_ is only appended
// to, an object serves for a single run.
class StructurePass {
public:
    StructurePass(CKvDoc& doc, CEncDoc& enc, LoadProgress* progress)
        : doc_(doc), enc_(enc), progress_(progress), s_(static_cast<std::int16_t>(doc.m_nLineSpace)),
          top_(doc.m_pFileInfo ? doc.m_pFileInfo->topMargin_ : 0) {}

    int run(LONG& maxWidth, LONG& maxHeight);

private:
    int makePages();
    int makeStaves();
    void convertStaff(const CEncTrack& track, int k, CKvStaff& staff);
    int convertMeasure(CKvStaff& staff, long m, bool firstStaff);
    void layoutBlocks(LONG& maxWidth, LONG& maxHeight);
    void hideStaves(const CEncSystem& system, CKvPage& page, short pageIndex, CKvBlock& block);
    void setKeys();
    void putCaret();

    CKvDoc& doc_;
    CEncDoc& enc_;
    LoadProgress* progress_;
    std::int32_t s_;
    std::int32_t top_;
    CKvSystem* system_ = nullptr;
    SystemBlocks blocks_;
};

int StructurePass::run(LONG& maxWidth, LONG& maxHeight) {
    applyDocumentSettings(doc_, enc_);
    // The product below is formed in 64 bits, so large staff and measure counts cannot overflow
    // before they are compared with the limit.
    const int staves = staffCount(enc_);
    // A score larger than the engine makes for a new score is refused before anything is allocated.
    if (std::int64_t{staves} * enc_.m_Header.wMeasNumb > kMaxMeasureObjects) return 0;
    report(progress_, 0, kTextStart);
    try {
        auto owned = std::make_unique<CKvSystem>();
        owned->m_pDoc = &doc_;
        // The clamp keeps the narrowing to short from wrapping to a negative count.
        if (!owned->Create(static_cast<short>(std::min(staves, 32767)), enc_.m_Header.wMeasNumb, 1, 4, 4)) {
            ReportEngineError(kEngineErrorOutOfMemory);
            return 0;
        }
        // The document owns the system from here on and system_ is only a borrowed pointer. A
        // failure in a later step returns 0 but leaves the system and any pages already added in
        // the document.
        doc_.m_arrSystem.push_back(std::move(owned));
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return 0;
    }
    system_ = doc_.m_arrSystem.back().get();
    report(progress_, 10, kTextSystem);
    maxWidth = 0;
    maxHeight = 0;
    if (enc_.GetPageNum() == 0) return 0;
    if (!makePages()) return 0;
    if (!makeStaves()) return 0;
    layoutBlocks(maxWidth, maxHeight);
    setKeys();
    // Must come after layoutBlocks, because hiding staves moves the document's current page, block
    // and staff.
    putCaret();
    return 1;
}

int StructurePass::makePages() {
    const int n = enc_.GetPageNum();
    const long measures = system_->GetMeasNum();
    for (int p = 0; p < n; ++p) {
        // Pages take the range from 10 to 100 percent, since run has already reported 10. The
        // second of three pages reports 30 + 10 = 40.
        report(progress_, MulDiv(90, p, n) + 10, 0);
        CKvPage* page = nullptr;
        try {
            auto owned = std::make_unique<CKvPage>();
            owned->m_pDoc = &doc_;
            owned->Create(doc_.m_pFileInfo);
            // The unique_ptr covers an exception thrown by Create and lets go just before the page
            // is handed to the document.
            page = owned.release();
            doc_.AddPage(page);
        } catch (const std::bad_alloc&) {
            ReportEngineError(kEngineErrorOutOfMemory);
            return 0;
        }
        std::vector<CKvBlock*> blocks;
        for (const auto& system : enc_.GetPage(p)->m_arrSystem) {
            if (!systemFits(enc_, *system, measures)) {
                // The null keeps this list aligned with the page's Encore systems, which
                // layoutBlocks indexes in parallel.
                blocks.push_back(nullptr);
                continue;
            }
            const ENC_LINE& line = system->m_Line;
            // Encore's staff y includes the top margin, whereas block positions are measured from
            // below it, so the margin is subtracted.
            const POINT at{line.wX, static_cast<LONG>(system->GetStaff(0)->m_Staff.wY) - top_};
            CKvBlock* block = page->AddBlock(system_, line.wStartMeasNo, line.wMeasNumb, at, 0);
            if (!block) {
                ReportEngineError(kEngineErrorOutOfMemory);
                return 0;
            }
            blocks.push_back(block);
            block->m_arrChordPos.clear();
            for (int i = 0; i < system->GetStaffNum(); ++i) {
                const std::int32_t label = system->GetStaff(i)->m_Staff.byChordLabel;
                // Label 2 is the zero position and each step above it moves the chord line up by
                // half a line space. With a line space of 16, label 10 gives -64.
                block->m_arrChordPos.push_back(std::make_unique<tagCHORDPOS>(
                    tagCHORDPOS{wrap16(-(std::int64_t{label} - 2) * (s_ >> 1)), block->GetStaff(static_cast<short>(i))}));
            }
            std::int64_t x = block->m_arrMeasX.empty() ? 0 : block->m_arrMeasX[0];
            // Keeps the first x and rebuilds the rest as running sums, ending with one more entry
            // than there are measures. From 0, with distances 100 and 120, the list is 0, 100,
            // 220, and the last entry sets the block's right edge. The sum stays in 64 bits and is
            // wrapped only when stored.
            block->m_arrMeasX.assign(1, wrapU16(x));
            for (int k = 0; k < line.wMeasNumb; ++k) {
                const std::size_t e = std::size_t{line.wStartMeasNo} + static_cast<std::size_t>(k);
                x += e < enc_.m_arrMeas.size() ? enc_.m_arrMeas[e]->m_Meas.wMeasDistance : 0;
                block->m_arrMeasX.push_back(wrapU16(x));
            }
            block->m_rcBlock.right = static_cast<LONG>(block->m_rcBlock.left + block->m_arrMeasX.back());
        }
        blocks_.push_back(std::move(blocks));
    }
    report(progress_, 100, 0);
    return 1;
}

int StructurePass::makeStaves() {
    report(progress_, 0, kTextStaves);
    const int n = static_cast<int>(enc_.m_arrTrack.size());
    short g = 0;
    for (int t = 0; t < n; ++t) {
        report(progress_, MulDiv(100, t, n), 0);
        const CEncTrack& track = *enc_.m_arrTrack[static_cast<std::size_t>(t)];
        // g runs on across tracks while k restarts in each one. The second test stops the loop
        // when the system has fewer staves than the tracks ask for.
        for (int k = 0; k < track.m_Track.byStaffNum && g < system_->GetStaffNum(); ++k, ++g) {
            CKvStaff& staff = *system_->GetStaff(g);
            convertStaff(track, k, staff);
            // Measures are visited in ascending order and only as far as both sides have them.
            // convertMeasure depends on both: it indexes the Encore list without a test and may
            // change the bar line of the measure before.
            const long count = std::min<long>(staff.GetMeasNum(), static_cast<long>(enc_.m_arrMeas.size()));
            for (long m = 0; m < count; ++m) {
                if (!convertMeasure(staff, m, t == 0 && k == 0)) return 0;
            }
        }
    }
    report(progress_, 100, 0);
    return 1;
}

void StructurePass::convertStaff(const CEncTrack& track, int k, CKvStaff& staff) {
    const ENC_TRACK& t = track.m_Track;
    const std::uint8_t clef = byteAt(t.byClef, k);
    // Codes the engine does not know leave the staff's clef 1.
    const int code = clef + 1;
    // The code is held as an int, so 255 becomes 256 and falls back to clef 1 instead of wrapping
    // to 0.
    staff.m_byClef = code <= kMaxClef ? static_cast<std::uint8_t>(code) : 1;
    // The drum case is tested before the general one because both have byReserved4 equal to 0.
    // Values other than 0 and 2 leave the staff type as created.
    if (t.byReserved4 == 0 && clef == kDrumClefCode) {
        setCurrentDrumHead(staff);
        staff.m_byStaffType = kDrumStaffType;
    } else if (t.byReserved4 == 0) {
        staff.m_byStaffType = 1;
    } else if (t.byReserved4 == 2) {
        staff.m_byStaffType = 4;
    }
    // byKey is not written: the staff model holds no key; every measure takes its key from the systems below.
    for (std::size_t v = 0; v < 8; ++v) {
        staff.m_abyChannel[v] = t.byCharnel[v];
        staff.m_abyProgram[v] = t.byInstrument[v];
        const std::uint8_t volume = t.byVolume[v];
        // Volumes 0 and 128 are replaced by full volume, 127; other values pass unchanged.
        staff.m_abyVolume[v] = volume == 0 || volume == 128 ? 127 : volume;
    }
    // Only the first staff of a track receives its name, so a two-staff track is not labelled
    // twice.
    if (k == 0 && t.szName[0] != 0) {
        // The name block keeps its terminator: a full 32-byte Encore name loses its last byte.
        std::memset(staff.m_szName, 0, sizeof staff.m_szName);
        std::memcpy(staff.m_szName, t.szName.data(), std::min(t.szName.size(), sizeof staff.m_szName - 1));
        staff.SetStaffNameToMsg(staff.m_szName, "", "", "", 0, 0);
    }
}

int StructurePass::convertMeasure(CKvStaff& staff, long m, bool firstStaff) {
    CKvMeas* meas = staff.GetMeas(m);
    if (!meas) return 1;
    const ENC_MEAS& e = enc_.m_arrMeas[static_cast<std::size_t>(m)]->m_Meas;
    // 1. Clef: the staff's own.
    meas->m_byClef = staff.m_byClef;
    // 2. Time signature.
    const bool common = e.byChPak == 'c' || e.byChPak == 'C';
    meas->m_byTimeDisplay = static_cast<std::uint8_t>((meas->m_byTimeDisplay & ~7) | (common ? 1 : 0));
    // Sign 'C' forces 2/2 whatever numbers are stored, while 'c' changes only the display and uses
    // the stored beats.
    meas->m_nBeats = e.byChPak == 'C' ? 2 : e.byPak1;
    meas->m_nBeatUnit = e.byChPak == 'C' ? 2 : e.byPak2;
    // The length has to be worked out before the pickup step replaces the beats. A 1/4 pickup
    // before a 4/4 measure then shows 4/4 but still lasts one quarter.
    meas->CalcWholeCount();
    // 3. Hidden time signature.
    if (e.byBoldaSymbol & 0x02)
        meas->m_byDisplayFlags = static_cast<std::uint8_t>((meas->m_byDisplayFlags & ~MeasDisplay::TimeShown) | MeasDisplay::TimeSetHidden);
    // 4. Pickup: shows the next measure's signature, keeps its own length.
    if (e.byBoldaSymbol & 0x04) {
        meas->m_wValue = static_cast<std::uint16_t>(meas->m_wValue | 1);
        // A pickup in the last measure has no following signature to borrow and keeps its own.
        if (m + 1 < staff.GetMeasNum() && static_cast<std::size_t>(m + 1) < enc_.m_arrMeas.size()) {
            const ENC_MEAS& next = enc_.m_arrMeas[static_cast<std::size_t>(m + 1)]->m_Meas;
            meas->m_nBeats = next.byPak1;
            meas->m_nBeatUnit = next.byPak2;
        }
    }
    // 5. Note area.
    meas->m_nHeaderWidth = e.byPakArea;
    // Clamped at zero, because a negative difference, such as 40 - 50, would become a huge
    // unsigned width.
    meas->m_nRealWidth = static_cast<std::uint16_t>(std::max(0, int{e.wMeasDistance} - e.byPakArea));
    // 6. Endings and jump texts belong to the score once.
    if (firstStaff && !convertEndingsAndJumps(doc_, e, *meas)) return 0;
    // 7. Tempo.
    meas->m_nTempo = static_cast<std::int16_t>(e.wTempo);
    // 8. Left bar line.
    CKvMeas* previous = m > 0 ? staff.GetMeas(m - 1) : nullptr;
    switch (e.byLeftBar) {
    case 0: meas->m_byLeftBar = 0; break;
    case 2: meas->m_byLeftBar = 2; break;
    case 1:
    case 3: {
        const std::uint8_t bar = e.byLeftBar == 1 ? 3 : 4;
        // A sign at the left edge is moved to the right bar of the measure before, so the shared
        // edge carries one bar line. It stays on the left when that right bar is 0 or 2. This
        // works because the earlier measure's right bar was already set by the preceding call.
        if (m > 0 && previous && previous->m_byRightBar != 0 && previous->m_byRightBar != 2) {
            previous->m_byRightBar = bar;
            meas->m_byLeftBar = 0;
        } else if (m > 0) {
            meas->m_byLeftBar = bar;
        }
        break;
    }
    case 255: meas->m_byLeftBar = 0; break;
    default: break;
    }
    // 9. Right bar line; the staff's last measure ends with the final bar unless it is 2.
    switch (e.byRightBar) {
    // Codes without a case here leave the measure's right bar unchanged.
    case 0: meas->m_byRightBar = BarType::Normal; break;
    case 4: meas->m_byRightBar = 2; break;
    case 5: meas->m_byRightBar = 3; break;
    case 6: meas->m_byRightBar = 4; break;
    case 255: meas->m_byRightBar = 0; break;
    default: break;
    }
    if (m == staff.GetMeasNum() - 1 && meas->m_byRightBar != 2) meas->m_byRightBar = 3;
    return 1;
}

void StructurePass::hideStaves(const CEncSystem& system, CKvPage& page, short pageIndex, CKvBlock& block) {
    int hidden = 0;
    for (int j = 0; j < system.GetStaffNum(); ++j) {
        // A set low bit means the staff is visible, so only staves with the bit clear go on.
        if (system.GetStaff(j)->m_Staff.byState & 1) continue;
        // The block loses a row with each staff hidden, so Encore's index is reduced by the number
        // already gone. If staves 1 and 2 are hidden, both are found at row 1 in turn.
        const short row = static_cast<short>(j - hidden);
        if (row >= block.GetStaffNum()) break;
        CKvStaff* staff = block.GetStaff(row);
        CKvStaff* next = row + 1 < block.GetStaffNum() ? block.GetStaff(static_cast<short>(row + 1)) : nullptr;
        // StaffHide is given no page, block or staff in its arguments; the document's current
        // position tells it what to hide.
        doc_.m_nCurPage = pageIndex;
        doc_.m_pCurPage = &page;
        doc_.m_pCurBlock = &block;
        doc_.m_pCurStaff = staff;
        // Endings were written to the score's first staff only, so hiding the top row would lose
        // them. They are handed to the row below first; if that one is hidden next, it is then row
        // 0 and passes them on again.
        if (row == 0 && next) {
            for (short c = 0; c < block.m_nMeasNum; ++c) {
                CKvMeas* from = staff->GetMeas(long{block.m_nFirstMeas} + c);
                CKvMeas* to = next->GetMeas(long{block.m_nFirstMeas} + c);
                if (!from || !to) continue;
                to->m_byEndingPart = from->m_byEndingPart;
                std::memcpy(to->m_szEndingText, from->m_szEndingText, sizeof to->m_szEndingText);
                to->m_wValue = static_cast<std::uint16_t>((to->m_wValue & 2) | (from->m_wValue & ~2));
                to->m_byReserved4 = from->m_byReserved4;
                to->m_wReserved5 = from->m_wReserved5;
                to->m_wReserved6 = from->m_wReserved6;
                to->m_wReserved3 = from->m_wReserved3;
            }
        }
        const short before = block.GetStaffNum();
        doc_.StaffHide(0, 0, {});
        // Counts only staves that really left the block, so later rows are still found when a
        // staff could not be hidden.
        if (block.GetStaffNum() < before) ++hidden;
    }
}

void StructurePass::layoutBlocks(LONG& maxWidth, LONG& maxHeight) {
    report(progress_, 0, kTextLayout);
    const int n = enc_.GetPageNum();
    for (int p = 0; p < n; ++p) {
        report(progress_, MulDiv(90, p, n) + 10, 0);
        CKvPage& page = *doc_.GetPage(static_cast<short>(p));
        const CEncPage& encPage = *enc_.GetPage(p);
        for (std::size_t s = 0; s < encPage.m_arrSystem.size(); ++s) {
            CKvBlock* block = blocks_[static_cast<std::size_t>(p)][s];
            if (!block) continue;
            const CEncSystem& system = *encPage.m_arrSystem[s];
            hideStaves(system, page, static_cast<short>(p), *block);
            for (short i = 0; i < block->GetStaffNum() && static_cast<std::size_t>(i) < block->m_arrStaffY.size(); ++i) {
                // Rows no longer match Encore's staff numbers after hiding, so the staff's index
                // in the system is used to find its position.
                const short index = block->GetStaff(i)->GetIndexInSystem();
                if (index < 0 || index >= system.GetStaffNum()) continue;
                const std::int32_t y = system.GetStaff(index)->m_Staff.wY;
                if (i == 0) {
                    // The first visible staff fixes the block's top. The height is saved
                    // beforehand so that the move does not resize the block.
                    const LONG height = block->m_rcBlock.Height();
                    block->m_rcBlock.top = y - top_;
                    block->m_rcBlock.bottom = block->m_rcBlock.top + height;
                    block->m_arrStaffY[0] = wrapU16(4 * s_);
                } else {
                    // As the top is the first staff's y minus the margin, this comes to four line
                    // spaces plus the distance between the two staves. With a line space of 16 and
                    // staves at 300 and 420, the result is 64 + 120 = 184. Row 0 must be placed
                    // first, since it sets that top.
                    block->m_arrStaffY[static_cast<std::size_t>(i)] =
                        wrapU16(std::int64_t{4} * s_ - top_ - block->m_rcBlock.top + y);
                }
            }
            block->m_rcBlock.bottom = block->lastRowY() + block->m_rcBlock.top;
            block->UpdateMeasXY(1, 1, 0);
            maxWidth = std::max<LONG>(maxWidth, block->m_rcBlock.right);
            maxHeight = std::max<LONG>(maxHeight, block->m_rcBlock.bottom);
        }
    }
    report(progress_, 100, 0);
}

void StructurePass::setKeys() {
    report(progress_, 0, kTextKeys);
    const int n = enc_.GetPageNum();
    const short staves = system_->GetStaffNum();
    // Holds the key in force for each system staff while the measures are walked from left to
    // right.
    std::vector<std::uint8_t> keys(static_cast<std::size_t>(staves), 0);
    for (int p = 0; p < n; ++p) {
        report(progress_, MulDiv(100, p, n), 0);
        for (const auto& system : enc_.GetPage(p)->m_arrSystem) {
            if (!systemFits(enc_, *system, system_->GetMeasNum())) continue;
            const ENC_LINE& line = system->m_Line;
            // Each system states its keys afresh, so a change made in an earlier system carries no
            // further than that system's end.
            for (short k = 0; k < staves; ++k) keys[static_cast<std::size_t>(k)] = system->GetStaff(k)->m_Staff.byEnha;
            for (int c = 0; c < line.wMeasNumb; ++c) {
                const long m = long{line.wStartMeasNo} + c;
                // Key changes are applied before the measure is written, so a change takes effect
                // in the measure that contains it. Kinds above 19 and staff indexes outside the
                // system are ignored.
                for (const auto& symbol : enc_.m_arrMeas[static_cast<std::size_t>(m)]->m_arrSymKind2) {
                    if (symbol->byKind > 19) continue;
                    const int g = symbol->GetStaffIndex();
                    if (g >= 0 && g < staves) keys[static_cast<std::size_t>(g)] = symbol->byKind;
                }
                for (short k = 0; k < staves; ++k) {
                    CKvMeas* meas = system_->GetStaff(k)->GetMeas(m);
                    if (!meas) continue;
                    const int v = keys[static_cast<std::size_t>(k)];
                    // Codes 1 to 7 are a count of type 2, and higher codes are a count of type 1
                    // starting from 8. So 3 gives three of type 2, 10 gives three of type 1, and
                    // 19 would give twelve but is capped at 7. For code 0 only the count is
                    // cleared.
                    if (v == 0) {
                        meas->m_byKeyCount = 0;
                    } else if (v <= 7) {
                        meas->m_byKeyCount = static_cast<std::uint8_t>(v);
                        meas->m_byKeyType = 2;
                    } else {
                        meas->m_byKeyCount = static_cast<std::uint8_t>(std::min(v - 7, kMaxKeyAccidentals));
                        meas->m_byKeyType = 1;
                    }
                }
            }
        }
    }
    report(progress_, 100, 0);
}

void StructurePass::putCaret() {
    doc_.m_nCurPage = doc_.m_nCurBlock = doc_.m_nCurSystem = doc_.m_nCurStaff = doc_.m_nCurMeas = 0;
    doc_.m_wCaretPos = 0;
    doc_.m_wCaretMeasNo = 1;
    // Each pointer depends on the one before it, so an empty document, page or block leaves the
    // rest of the chain null.
    doc_.m_pCurPage = doc_.GetPageNum() > 0 ? doc_.GetPage(0) : nullptr;
    doc_.m_pCurBlock = doc_.m_pCurPage && doc_.m_pCurPage->GetBlockNum() > 0 ? doc_.m_pCurPage->GetBlock(0) : nullptr;
    doc_.m_pCurStaff = doc_.m_pCurBlock && doc_.m_pCurBlock->GetStaffNum() > 0 ? doc_.m_pCurBlock->GetStaff(0) : nullptr;
    // The block's staff is indexed by measure number in the whole score, so the block's first
    // measure is used rather than 0.
    doc_.m_pCurMeas = doc_.m_pCurStaff ? doc_.m_pCurStaff->GetMeas(doc_.m_pCurBlock->m_nFirstMeas) : nullptr;
    doc_.m_pCurSystem = system_;
}

}  // namespace

}  // namespace quorbel::enc

using namespace quorbel;
using namespace quorbel::enc;

// Returns 1 on success and 0 on failure. Both size results are set to 0 at once, so they are
// defined even when the pass stops early.
int FirstConvertEncToKvc(CKvDoc& doc, LoadProgress* progress, CEncDoc& enc, LONG& lMaxWidth, LONG& lMaxHeight) {
    ImportModeGuard guard(doc);
    engineContext().bEncConverting = true;
    doc.m_bUndoOn = 0;
    lMaxWidth = 0;
    lMaxHeight = 0;
    StructurePass pass(doc, enc, progress);
    const int result = pass.run(lMaxWidth, lMaxHeight);
    // After success the converting switch stays on when the guard is destroyed; after a failure it
    // returns to its earlier value. Undo is restored in both cases.
    if (result) guard.setSwitchAtExit(true);
    return result;
}
