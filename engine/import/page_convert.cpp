/*
 * Converts one page of staff rows into a document with a single system, in two passes that must
 * run in order. The first pass reads the page data, cuts each row into measures at its bar lines,
 * makes a block for each row and sets keys, meters, bar types and lyric line centres. The second
 * pass walks the same rows and adds clefs, notes, beams and lyrics to those measures. The passes
 * meet in the CUPage and in each block's measure edges, and a row finds its block by index.
 * Positions start as page x, become relative to the row's left x, and then to the measure.
 */
#include "engine/import/page_convert.h"

#include <algorithm>
#include <array>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/editing/kv_doc.h"
#include "engine/import/import_support.h"
#include "engine/import/page_data.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/note_values.h"
#include "engine/model/text_records.h"
#include "platform/core/codepage.h"
#include "platform/core/rounding.h"

using platform::wrap16;
using platform::wrapU16;

namespace {

// ---- Mapping tables ----

// Bar glyphs 108 to 117: the right bar type, and whether the next measure opens with a repeat.
struct BarMapping {
    std::uint8_t rightBar;
    bool repeatStartsNext;
};
constexpr std::uint8_t kFirstBarGlyph = 108;
constexpr std::array<BarMapping, 10> kBarMappings = {{
    {1, false}, {1, false},               // 108, 109
    {4, false}, {4, false}, {4, false},   // 110 to 112
    {3, false},                           // 113
    {1, true},                            // 114
    {2, false},                           // 115
    {2, true},                            // 116
    {6, false},                           // 117
}};
constexpr std::uint8_t kRepeatStartBar = 2;  // left bar type of a measure that opens a repeat

// Key glyphs: key kind (1 sharps, 2 flats).
constexpr std::int16_t kSharpKeyGlyph = 74;
constexpr std::int16_t kFlatKeyGlyph = 75;
constexpr std::uint16_t kKeyCountBits = 0x7FFF;  // bit 15 selects a narrower glyph
// A larger stored count is cut to this.
constexpr int kMaxKeyAccidentals = 7;

// Meter glyphs 147 to 152: numerator, denominator, display code; glyph 0 is numeric.
struct MeterMapping {
    std::int32_t numerator;
    std::int32_t denominator;
    std::uint8_t display;
};
constexpr std::uint8_t kNumericMeterGlyph = 0;
constexpr std::uint8_t kFirstMeterGlyph = 147;
constexpr std::array<MeterMapping, 6> kMeterMappings = {{
    {4, 4, 1}, {2, 2, 2}, {2, 4, 0}, {3, 4, 0}, {4, 4, 0}, {6, 8, 0},
}};
constexpr std::int32_t kMaxMeterTerm = 255;  // numerator and denominator are bytes in the model

// Clef glyphs 33 to 40 by their low byte: clef code, 0 for the previous clef's code.
constexpr std::uint8_t kFirstClefGlyph = 33;
constexpr std::array<std::uint8_t, 8> kClefCodes = {1, 3, 2, 5, 0, 6, 7, 8};
constexpr std::uint8_t kAltoClefGlyph = 34;
constexpr std::int16_t kTenorClefLine = -2;  // glyph 34 on this line is clef code 4
constexpr std::uint8_t kTenorClefCode = 4;

// Head shapes 8 to 15 to head types; any other shape is head type 1.
constexpr std::uint8_t kFirstHeadShape = 8;
// Indexed by shape - 8: shape 8 gives head type 5 and shape 11 gives 6.
constexpr std::array<std::uint16_t, 8> kHeadTypes = {5, 4, 2, 6, 3, 3, 2, 1};
constexpr std::uint16_t kDefaultHeadType = 1;

// Slide codes 1 to 4 to slide mark kinds; codes above 4 make no mark.
constexpr std::array<std::uint8_t, 4> kSlideKinds = {MsgKind::Slide1, MsgKind::Slide1, MsgKind::Slide2,
                                                     MsgKind::Slide3};
constexpr std::uint8_t kSlideOnLineCode = 2;  // its mark sits on the note's line (y 0)

// ---- Fixed values of the converted symbols ----

constexpr std::uint8_t kPropertyNote = 1;      // property byte 13: a note; anything else a rest
constexpr std::int8_t kMaxConvertedP = 8;      // property byte P above this: the note is not converted
constexpr std::uint8_t kStemUp = 1;
constexpr int kStepOffset = -8;                // head y = (kStepOffset - step) x half a line spacing
constexpr std::uint16_t kAccidentalFlagBit = 4;  // set when the head's accidental flag nibble is not 0
constexpr std::size_t kConvertedLyricLines = 8;
// Two bytes, low byte first, for each of the kConvertedLyricLines lines.
constexpr std::size_t kHeadCentreBytes = 16;     // eight 16-bit lyric line centres
constexpr std::int16_t kLyricLineUnset = kDrawCacheUnset;
constexpr int kClosingEdgeSlack = 5;             // bar lines up to this far past a row's end still count

// ---- Helpers ----

std::int16_t lineSpace16(const CKvDoc& doc) { return static_cast<std::int16_t>(doc.m_nLineSpace); }

// Each step up lifts the head by half a line spacing, and smaller y is higher. At spacing 16, step
// -8 is y 0, step -4 is y -32 and step 0 is y -64.
std::int16_t headY(const CKvDoc& doc, std::int8_t step) {
    return wrap16(std::int64_t{kStepOffset - step} * (lineSpace16(doc) >> 1));
}

// x of a staff symbol relative to its staff's rounded left x.
std::int16_t relX(const CUStaff& staff, const CUChord& chord) { return wrap16(std::int64_t{chord.m_nX} - staff.m_nLeftX); }

// Gathers the row's symbols of one type in order of x. The cast relies on the predicate, so
// callers must pass the test that belongs to T. The pointers still belong to the staff's list.
template <class T>
std::vector<T*> collect(const CUStaff& staff, bool (CUChord::*is)() const) {
    std::vector<T*> out;
    const CUChordList& chords = *staff.m_pChords;
    for (std::int16_t i = 0; i < chords.GetCount(); ++i)
        if (CUChord* c = chords.GetChord(i); (c->*is)()) out.push_back(static_cast<T*>(c));
    // Callers take the first match in a measure or read the front as the leftmost. A stable sort
    // keeps symbols at the same x in list order, so the choice among them is fixed.
    std::stable_sort(out.begin(), out.end(), [](const T* a, const T* b) { return a->m_nX < b->m_nX; });
    return out;
}

// Gives no value for an unknown glyph or a term outside 1 to 255, and the caller then repeats the
// last good meter. Glyph 149 is entry 2, a 2/4 with display code 0.
std::optional<MeterMapping> meterOf(const CUMeter& meter) {
    MeterMapping m{};
    if (meter.m_byGlyph == kNumericMeterGlyph) {
        m = {meter.m_nNumerator, meter.m_nDenominator, 0};
    } else {
        const int i = meter.m_byGlyph - kFirstMeterGlyph;
        if (i < 0 || i >= static_cast<int>(kMeterMappings.size())) return std::nullopt;
        m = kMeterMappings[static_cast<std::size_t>(i)];
    }
    // The range matters most for numeric meters, whose terms come straight from the page; they are
    // cast to bytes later, where 256 would turn into 0.
    if (m.numerator < 1 || m.numerator > kMaxMeterTerm || m.denominator < 1 || m.denominator > kMaxMeterTerm)
        return std::nullopt;
    return m;
}

// Glyph 114 is entry 6: right bar type 1, with the repeat sign moved to the start of the next
// measure. A glyph outside 108 to 117 gives no value, and the measure keeps bar type 0.
std::optional<BarMapping> barOf(const CUBarLine& bar) {
    const int i = bar.m_byGlyph - kFirstBarGlyph;
    if (i < 0 || i >= static_cast<int>(kBarMappings.size())) return std::nullopt;
    return kBarMappings[static_cast<std::size_t>(i)];
}

// The clef code of a glyph; 0 when the glyph takes the previous clef's code.
std::uint8_t clefCodeOf(const CUClef& clef) {
    const auto low = static_cast<std::uint8_t>(clef.m_nGlyph & 0xFF);
    // Must come before the table, which gives code 3 for glyph 34 on any line.
    if (low == kAltoClefGlyph && clef.m_nLine == kTenorClefLine) return kTenorClefCode;
    const int i = low - kFirstClefGlyph;
    if (i < 0 || i >= static_cast<int>(kClefCodes.size())) return 0;
    return kClefCodes[static_cast<std::size_t>(i)];
}

std::uint16_t headTypeOf(std::uint8_t shape) {
    const int i = shape - kFirstHeadShape;
    if (i < 0 || i >= static_cast<int>(kHeadTypes.size())) return kDefaultHeadType;
    return kHeadTypes[static_cast<std::size_t>(i)];
}

// Only the low four bits name the accidental. The values 3, 4 and 5 change places (5 to 3, 3 to 4,
// 4 to 5) and the others pass unchanged. The high bits are a flag that PendrixToKVC_Note reads
// itself.
std::uint8_t accidentalOf(std::uint8_t entry) {
    switch (entry & 0x0F) {
    case 5: return 3;
    case 3: return 4;
    case 4: return 5;
    default: return static_cast<std::uint8_t>(entry & 0x0F);
    }
}

// The rest's drop below a note at the same step, in line spacings, by note value.
int restDrop(std::int8_t value) {
    switch (value) {
    case 5:
    case 6: return 1;
    case 7: return 2;
    case 8: return 3;
    default: return 0;
    }
}

// Eight lyric line centres from the staff's first eight lyric line heights.
std::array<std::uint8_t, kHeadCentreBytes> lyricCentres(const CUStaff& staff) {
    std::array<std::uint8_t, kHeadCentreBytes> head{};
    // The lines are stacked downwards from the space below the staff. With a space of 40 and
    // heights 20 and 30 the first centre is 40 + 10 = 50 and the second 60 + 15 = 75.
    std::int64_t top = staff.m_nSpaceBelow;
    for (std::size_t i = 0; i < kConvertedLyricLines; ++i) {
        const std::int16_t h = staff.m_anLyricHeight[i];
        const auto c = static_cast<std::uint16_t>(wrap16(top + h / 2));
        head[2 * i] = static_cast<std::uint8_t>(c & 0xFF);
        head[2 * i + 1] = static_cast<std::uint8_t>(c >> 8);
        top += h;
    }
    return head;
}

// Climbs the parent links, starting at the symbol itself, to the measure that holds it; null when
// the chain ends without one.
CKvMeas* measureOf(CKvMsg* msg) {
    for (CKvObject* o = msg; o; o = o->m_pParent)
        if (o->m_nObjType == ObjType::Measure) return static_cast<CKvMeas*>(o);
    return nullptr;
}

// Raises lyric line `line` of meas by `by` (its head word), once per measure.
void placeLyricLine(CKvMeas& meas, std::size_t line, std::int16_t by) {
    // The cache slot doubles as the mark that this line was moved. Without the test, each further
    // syllable in the measure would raise the line again.
    if (meas.m_anDrawCache[line] != kLyricLineUnset) return;
    std::span<std::uint8_t> head = meas.head();
    // A head too short to hold this line is left alone, but the line is still marked as done
    // below.
    if (head.size() >= 2 * line + 2) {
        // The word is read back as signed, so a centre above the zero line stays negative. A
        // centre of 50 raised by 6 becomes 44.
        const auto old = static_cast<std::int16_t>(head[2 * line] | (head[2 * line + 1] << 8));
        const auto now = static_cast<std::uint16_t>(wrap16(std::int64_t{old} - by));
        head[2 * line] = static_cast<std::uint8_t>(now & 0xFF);
        head[2 * line + 1] = static_cast<std::uint8_t>(now >> 8);
    }
    meas.m_anDrawCache[line] = 0;
}

// A staff row's measure edges: the staff's bar lines up to its end, and W when the row does not end on one.
void cutMeasures(CUStaff& staff, std::int16_t width) {
    // The row's end is the page width less the right indent, and bar lines count up to just under
    // 5 units past it. With a limit of 1000 a bar line at 1004 closes a measure and one at 1005 is
    // ignored.
    const std::int32_t lim = wrap16(std::int64_t{width} - staff.m_nRightIndent);
    // The edges are rebuilt from nothing, so cutting the same staff twice does not double them.
    staff.m_anBarX.clear();
    const CUChord* last = nullptr;
    const CUChordList& chords = *staff.m_pChords;
    for (std::int16_t i = 0; i < chords.GetCount(); ++i) {
        const CUChord* c = chords.GetChord(i);
        if (c->IsBarLine() && c->m_nX < lim + kClosingEdgeSlack) {
            staff.m_anBarX.push_back(c->m_nX);
            last = c;
        }
    }
    // A last bar line within 5 units of the limit closes the row: at limit 1000, one at 995 does,
    // while one at 994 leaves room for a further measure that ends at the width. A row with no bar
    // line becomes one measure, so the count is at least 1.
    if (!last || last->m_nX + kClosingEdgeSlack < lim) staff.m_anBarX.push_back(width);
    staff.m_nMeasures = static_cast<std::int16_t>(staff.m_anBarX.size());
}

// The block's measure edge k as a signed position.
std::int16_t edge(const CKvBlock& block, std::size_t k) {
    // An index past the stored edges gives 0 instead of reading outside the array.
    return k < block.m_arrMeasX.size() ? static_cast<std::int16_t>(block.m_arrMeasX[k]) : 0;
}

// The row's symbols, gathered once and sorted by x, so that the search in each measure finds the
// leftmost one.
struct RowSymbols {
    std::vector<CUMeter*> meters;
    std::vector<CUTonalMark*> keys;
    std::vector<CUBarLine*> bars;
};

// Key, right bar line, time signature and lyric line centres of each measure of one row.
void convertRowStructure(CKvDoc& doc, CKvSystem& system, CKvBlock& block, const CUStaff& staff,
                         std::optional<MeterMapping>& lastMeter) {
    CKvStaff* kvStaff = block.GetStaffNum() > 0 ? block.GetStaff(0) : nullptr;
    if (!kvStaff) return;
    const RowSymbols row{collect<CUMeter>(staff, &CUChord::IsMeter), collect<CUTonalMark>(staff, &CUChord::IsTonalMark),
                         collect<CUBarLine>(staff, &CUChord::IsBarLine)};
    const auto centres = lyricCentres(staff);
    // Last measure of the whole staff, not of this row: a key change runs on to the end until a
    // later one replaces it.
    const long lastMeasure = kvStaff->GetMeasNum() - 1;
    const long systemLast = system.GetStaff(0) ? system.GetStaff(0)->GetMeasNum() - 1 : lastMeasure;
    // k counts edges from 1: measure k lies between edges k - 1 and k. In a block whose first
    // measure is 5, k = 1 is measure 5 of the staff.
    for (std::int16_t k = 1; k <= staff.m_nMeasures; ++k) {
        const std::int16_t left = edge(block, static_cast<std::size_t>(k - 1));
        const std::int16_t right = edge(block, static_cast<std::size_t>(k));
        const long index = static_cast<long>(block.m_nFirstMeas) + k - 1;
        CKvMeas* meas = kvStaff->GetMeas(index);
        if (!meas) break;
        CKvMeas* next = kvStaff->GetMeas(index + 1);
        // Both limits are strict, so a symbol exactly on a bar line belongs to neither measure.
        const auto inside = [&](const CUChord* c) {
            const std::int16_t x = relX(staff, *c);
            return left < x && x < right;
        };

        if (auto it = std::find_if(row.keys.begin(), row.keys.end(), inside); it != row.keys.end()) {
            const CUTonalMark& key = **it;
            if (key.m_nGlyph == kSharpKeyGlyph || key.m_nGlyph == kFlatKeyGlyph) {
                // The mask takes off bit 15 before the count is limited: 0x8003 means 3
                // accidentals, and 9 is cut to 7.
                const int count = std::min<int>(static_cast<std::uint16_t>(key.m_nCount) & kKeyCountBits, kMaxKeyAccidentals);
                kvStaff->ChangeKeySignature(static_cast<int>(index), static_cast<int>(lastMeasure),
                                            key.m_nGlyph == kSharpKeyGlyph ? 1 : 2, count, 0, 0);
            }
        }

        // Cleared first, so a measure with no bar line on its right edge, or with an unknown glyph
        // there, ends with type 0.
        meas->m_byRightBar = 0;
        // Exact equality works because the edges were stored as the bar line's x less the same
        // left x. This needs the caller to fill the block's edges before this function runs.
        const auto onRight = [&](const CUBarLine* b) { return relX(staff, *b) == right; };
        if (auto it = std::find_if(row.bars.begin(), row.bars.end(), onRight); it != row.bars.end()) {
            if (const auto bar = barOf(**it)) {
                meas->m_byRightBar = bar->rightBar;
                // The repeat opens in the following measure, which may be the first one of the
                // next row, since the index runs through the whole staff.
                if (bar->repeatStartsNext && next) next->m_byLeftBar = kRepeatStartBar;
            }
        }

        if (auto it = std::find_if(row.meters.begin(), row.meters.end(), inside); it != row.meters.end()) {
            // An unknown meter glyph repeats the last good meter, which the caller carries from
            // row to row. Before the first good one, nothing is set.
            if (const auto meter = meterOf(**it)) lastMeter = meter;
            if (lastMeter) {
                const std::string num = std::to_string(lastMeter->numerator);
                const std::string den = std::to_string(lastMeter->denominator);
                // Fills up to the end of the system; a later meter overwrites its part. Meters at
                // measures 0 and 8 leave 0 to 7 with the first and the rest with the second.
                for (long m = index; m <= systemLast; ++m)
                    doc.SetPakToMeas(static_cast<LONG>(m), lastMeter->display, static_cast<std::uint8_t>(lastMeter->numerator),
                                     static_cast<std::uint8_t>(lastMeter->denominator), num.c_str(), den.c_str(), 1, 0,
                                     1, 1);
            }
        }

        // Each measure gets its own copy of the centres, because placeLyricLine later moves the
        // lines measure by measure.
        meas->SetHead(static_cast<short>(centres.size()), centres.data());
    }
}

// A row whose first measure holds no note and whose second opens a repeat starts with the repeat.
void dropLeadingEmptyMeasures(CKvPage& page, const CUStaffList& staves) {
    for (short s = 0; s < page.GetBlockNum(); ++s) {
        CKvBlock* block = page.GetBlock(s);
        const CUStaff* staff = staves.GetStaff(s);
        // At least two measures are needed: the one to remove and the one that opens the repeat.
        if (!block || !staff || block->m_nMeasNum <= 1 || block->GetStaffNum() < 1) continue;
        const std::vector<CUNote*> notes = collect<CUNote>(*staff, &CUChord::IsNote);
        // The first measure's right edge as a page x, to compare with the notes' unconverted
        // positions.
        const std::int64_t b = std::int64_t{staff->m_nLeftX} + edge(*block, 1);
        // The notes are sorted, so the first one decides: if it lies at or before the edge, the
        // measure is in use and stays.
        if (!notes.empty() && notes.front()->m_nX <= b) continue;
        CKvStaff* kvStaff = block->GetStaff(0);
        CKvMeas* second = kvStaff->GetMeas(static_cast<long>(block->m_nFirstMeas) + 1);
        if (!second || second->m_byLeftBar != kRepeatStartBar) continue;
        // Removing a measure marks the staff's last measure final; the pass set its bar already.
        CKvMeas* lastMeas = kvStaff->GetMeas(kvStaff->GetMeasNum() - 1);
        const std::uint8_t lastBar = lastMeas->m_byRightBar;
        // Unless exactly one measure was removed, the edges and measure numbers below must stay as
        // they are.
        if (kvStaff->RemoveMeas(block->m_nFirstMeas, 1) != 1) continue;
        lastMeas->m_byRightBar = lastBar;
        // Edge 1 goes and edge 0 stays, so the repeat measure takes over the empty one's room:
        // edges 0, 80, 300 become 0, 300.
        block->m_arrMeasX.erase(block->m_arrMeasX.begin() + 1);
        --block->m_nMeasNum;
        // Later blocks refer to measures by number in the same staff, so their first numbers drop
        // by one along with the removal.
        for (short t = static_cast<short>(s + 1); t < page.GetBlockNum(); ++t)
            if (CKvBlock* later = page.GetBlock(t)) later->m_nFirstMeas = static_cast<std::uint16_t>(later->m_nFirstMeas - 1);
        // The measures after the removed one moved up: every block from this one on is laid out again.
        for (short t = s; t < page.GetBlockNum(); ++t)
            if (CKvBlock* b2 = page.GetBlock(t)) b2->UpdateMeasXY(1, 0, 0);
    }
}

// All positions and pointers are cleared before new ones are looked up, so a document without
// pages or blocks is not left pointing at earlier objects.
void putCaretAtStart(CKvDoc& doc, CKvSystem* system) {
    doc.m_nCurPage = doc.m_nCurBlock = doc.m_nCurSystem = doc.m_nCurStaff = doc.m_nCurMeas = 0;
    doc.m_pCurPage = nullptr;
    doc.m_pCurBlock = nullptr;
    doc.m_pCurStaff = nullptr;
    doc.m_pCurMeas = nullptr;
    doc.m_wCaretMeasNo = 1;
    if (doc.GetPageNum() > 0) {
        doc.m_pCurPage = doc.GetPage(0);
        if (doc.m_pCurPage->GetBlockNum() > 0) doc.m_pCurBlock = doc.m_pCurPage->GetBlock(0);
    }
    doc.m_pCurSystem = system;
    if (doc.m_pCurBlock && doc.m_pCurBlock->GetStaffNum() > 0) {
        doc.m_pCurStaff = doc.m_pCurBlock->GetStaff(0);
        doc.m_pCurMeas = doc.m_pCurStaff->GetMeas(doc.m_pCurBlock->m_nFirstMeas);
    }
    doc.m_bChanged = 1;
    doc.m_bRedraw = 1;
}

}  // namespace

// First pass. Returns 0 when the input cannot be read, the system cannot be created or memory runs
// out, and 1 when the structure stands. SecondConvertPendrixToKvc then needs this document and the
// same page object.
int FirstConvertPendrixToKvc(CKvDoc& doc, CDialog*, unsigned char* buffer, unsigned long length, CUPage* page) {
    if (!buffer || !page) return 0;
    const auto envelope = ReadPageEnvelope(PageBytes(buffer, length));
    if (!envelope) return 0;
    // This fills the page's staff list, so the null test has to come after it.
    page->SetNewInfos(envelope->pageData, CUPage::kRevision);
    if (!page->m_pStaffList) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return 0;
    }
    const std::int16_t width = envelope->width;
    CKvFileInfo& info = *doc.m_pFileInfo;
    // Set before the new page is created, because Create is given this file info.
    info.usableWidth_ = width;
    info.usableHeight_ = envelope->height;

    CUStaffList& staves = *page->m_pStaffList;
    LONG total = 0;
    for (std::int16_t i = 0; i < staves.GetCount(); ++i) {
        // All rows are cut before the system is made, since the system is created with the total
        // number of measures.
        cutMeasures(*staves.GetStaff(i), width);
        total += staves.GetStaff(i)->m_nMeasures;
    }

    CKvSystem* system = nullptr;
    CKvPage* kvPage = nullptr;
    try {
        auto owned = std::make_unique<CKvSystem>();
        owned->m_pDoc = &doc;
        if (!owned->Create(1, total, 1, 4, 4)) return 0;
        doc.m_arrSystem.push_back(std::move(owned));
        // The vector holds owning pointers, so this plain pointer stays valid even if the vector
        // grows.
        system = doc.m_arrSystem.back().get();
        // The staff's name symbol, which every staff read from a file has: a saved conversion then reads
        // back as it was written.
        CKvStaff* staff = system->GetStaff(0);
        staff->SetStaffNameToMsg(staff->m_szName, "", "", "", 0, 0);
        auto newPage = std::make_unique<CKvPage>();
        newPage->m_pDoc = &doc;
        newPage->Create(doc.m_pFileInfo);
        kvPage = newPage.release();
        doc.AddPage(kvPage);
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return 0;
    }
    kvPage->m_rcPage.SetRect(info.leftMargin_, info.topMargin_, info.leftMargin_ + width, info.topMargin_ + envelope->height);
    doc.m_pCurPage = kvPage;

    // Declared outside the loop so that an unknown meter glyph in one row can take the meter of an
    // earlier row.
    std::optional<MeterMapping> lastMeter;
    LONG first = 0;
    for (std::int16_t i = 0; i < staves.GetCount(); ++i) {
        const CUStaff& staff = *staves.GetStaff(i);
        const LONG count = staff.m_nMeasures;
        const POINT origin{staff.m_nLeftX, staff.m_nZoneTop + staff.m_nSpaceAbove};
        CKvBlock* block = kvPage->AddBlock(system, first, count, origin, 0);
        // Moved on before the null test, so that the next rows keep their own measure numbers if a
        // block could not be made. Rows of 4 and 5 measures start at 0 and 4.
        first += count;
        if (!block) continue;
        // Edge 0 is the row's left side and is not touched. The others are the bar positions less
        // the left x: a bar line at 300 in a row starting at 60 gives 240.
        for (std::size_t k = 1; k <= staff.m_anBarX.size() && k < block->m_arrMeasX.size(); ++k)
            block->m_arrMeasX[k] = wrapU16(std::int64_t{staff.m_anBarX[k - 1]} - staff.m_nLeftX);
        if (block->m_arrChordPos.empty()) {
            try {
                block->m_arrChordPos.push_back(std::make_unique<tagCHORDPOS>(
                    tagCHORDPOS{lineSpace16(doc), block->GetStaffNum() > 0 ? block->GetStaff(0) : nullptr}));
            } catch (const std::bad_alloc&) {
                ReportEngineError(kEngineErrorOutOfMemory);
                return 0;
            }
        }
        // The edges must be in place by now, as the symbols are sorted into measures by them.
        convertRowStructure(doc, *system, *block, staff, lastMeter);
        block->UpdateMeasXY(1, 0, 0);
    }

    // Has to wait until all rows are converted: removing a measure renumbers those after it, while
    // the loop above counts on the original numbers. The test also reads the left bars set there.
    if (doc.GetPageNum() > 0) dropLeadingEmptyMeasures(*doc.GetPage(0), staves);
    // Comes after the removal, so the caret points at a measure that is still in the staff.
    putCaretAtStart(doc, system);
    return 1;
}

// Second pass: fills the measures made by FirstConvertPendrixToKvc. It returns 1 on each path,
// also when there is nothing to convert.
int SecondConvertPendrixToKvc(CKvDoc& doc, CDialog*, CUPage* page) {
    if (!page || !page->m_pStaffList || doc.GetPageNum() < 1) return 1;
    CKvPage& kvPage = *doc.GetPage(0);
    std::uint8_t previousClef = 0;  // none yet: an unknown glyph inserts nothing
    const CUStaffList& staves = *page->m_pStaffList;
    for (std::int16_t i = 0; i < staves.GetCount(); ++i) {
        const CUStaff& staff = *staves.GetStaff(i);
        CKvBlock* block = kvPage.GetBlock(i);
        if (!block || block->GetStaffNum() < 1) continue;
        CKvStaff* kvStaff = block->GetStaff(0);
        const std::vector<CUClef*> clefs = collect<CUClef>(staff, &CUChord::IsClef);
        const std::vector<CUNote*> notes = collect<CUNote>(staff, &CUChord::IsNote);
        for (short m = 0; m < block->m_nMeasNum; ++m) {
            CKvMeas* meas = kvStaff->GetMeas(static_cast<long>(block->m_nFirstMeas) + m);
            if (!meas) break;
            const std::int16_t left = edge(*block, static_cast<std::size_t>(m));
            const std::int16_t right = edge(*block, static_cast<std::size_t>(m) + 1);
            for (const CUClef* clef : clefs) {
                const std::int16_t x = relX(staff, *clef);
                if (x >= right) continue;
                if (const std::uint8_t code = clefCodeOf(*clef)) previousClef = code;
                if (previousClef) doc.InsertNewClefMsg(meas, previousClef, wrap16(std::int64_t{x} - left));
            }
            std::vector<CUNote*> inMeasure;
            for (CUNote* note : notes) {
                const std::int16_t x = relX(staff, *note);
                // The same strict limits as in the first pass: a note exactly on an edge is not
                // converted.
                if (left < x && x < right) {
                    PendrixToKVC_Note(doc, note, meas, 0, wrap16(std::int64_t{x} - left));
                    inMeasure.push_back(note);
                }
            }
            // Beams come after all notes of the measure, because they are bound over notes that
            // are already there. The list keeps the notes' x order, which the beam ends depend on.
            PendrixToKVC_BEAM(doc, meas, inMeasure, staff.m_nLeftX, static_cast<std::uint16_t>(left));
        }
    }
    return 1;
}

// Makes one symbol for each head of the note. Note or rest, value, stem direction and grace come
// from the first property entry and are shared by the heads; pitch, accidental, dots and shape are
// the head's own. The result is 1 on each path.
int PendrixToKVC_Note(CKvDoc& doc, CUNote* note, CKvMeas* measure, unsigned char voice, short offset) {
    if (voice > kMaxVoiceIndex || !note || !measure) return 1;
    CKvSystem* system = doc.mainSystem();
    if (!system || note->m_heads.empty() || note->m_properties.empty()) return 1;
    const CUPropertyEntry& p = note->m_properties.front();
    const std::int16_t s = lineSpace16(doc);

    // One prototype serves all heads, so the loop sets each field that can differ again before
    // inserting.
    CKvMsg proto;
    proto.Initialize(system, ObjType::Symbol);
    proto.m_pParent = measure;
    proto.m_nParentType = ObjType::Measure;
    CKvMsg* first = nullptr;
    for (std::size_t i = 0; i < note->m_heads.size(); ++i) {
        const CUHeadEntry& head = note->m_heads[i];
        proto.m_nKind = p.isNote == kPropertyNote ? MsgKind::Note : MsgKind::Rest;
        proto.m_byAccidental = accidentalOf(head.accidental);
        proto.m_nX = measure->AbsXToMeasX(offset, 0);
        std::int64_t y = headY(doc, head.step);
        // Rests hang lower than a note at the same step: value 7 at spacing 16 adds 2 x 16 = 32 to
        // y.
        if (proto.m_nKind == MsgKind::Rest) y += std::int64_t{restDrop(p.value)} * s;
        proto.m_nY = wrap16(y);
        // Widened through a signed 16-bit value, so a negative note value keeps its sign bits: -1
        // is stored as 65535.
        proto.m_wType = static_cast<std::uint16_t>(static_cast<std::int16_t>(p.value));
        // Voices are counted from 0 in the argument and from 1 in the symbol.
        proto.m_nVoice = static_cast<std::uint8_t>(voice + 1);
        proto.m_wStyle = headTypeOf(head.shape);
        proto.m_nStem = static_cast<std::int16_t>(doc.m_nStaffHeight78);  // the default stem of a new note
        proto.SetHead(0, nullptr);
        proto.m_wSize = kNormalDisplay;
        proto.m_wFlags = 0;
        proto.m_byDots = head.dots;
        // p is the same for each head, so this ends the loop at the first one: no symbol is made,
        // first stays null and the lyrics are skipped too.
        if (p.p > kMaxConvertedP) break;

        doc.m_pHitBeam = nullptr;
        doc.m_pHitChord = nullptr;
        CKvMsg* inserted = measure->InsertNoteMsg(proto, 0, 0);
        // A head that could not be inserted is passed over, and the remaining heads are still
        // tried.
        if (!inserted) continue;
        if (!first) first = inserted;
        inserted->ChangeNoteDirection(p.stemUp == kStemUp ? 1 : 2, 0);
        if (head.accidental & 0xF0) inserted->m_wFlags |= kAccidentalFlagBit;
        if (p.grace == 1) {
            quorbel::makeGraceNote(*inserted);
            // Set on the inserted symbol, because the prototype gives each head the normal size.
            inserted->m_wSize = kGraceDisplay;
        }
        // Only the first head carries the slide, so a chord gets one mark. Code 3 takes entry 2 of
        // the table, Slide2.
        if (i == 0 && note->m_bySlide >= 1 && note->m_bySlide <= kSlideKinds.size()) {
            CKvMsg slide(inserted);
            slide.m_nKind = kSlideKinds[note->m_bySlide - 1u];
            if (doc.SetDefaultPosOfSlide(0, inserted, &slide)) {
                // Replaces the default height, and must do so before the control points are made
                // from the position.
                if (note->m_bySlide == kSlideOnLineCode) slide.m_nY = 0;
                slide.MakeMsgCtrlPoint();
                slide.m_nVoice = inserted->m_nVoice;
                doc.AddMsg(inserted, &slide, 1, 1);
            }
        }
    }
    // Called once for each note and not for each head, so a chord does not repeat its lyrics.
    if (first) PendrixToKVC_Lyrics(doc, note, first);
    return 1;
}

// Binds the notes of each beam group and sets the height of the beam at both ends. The notes must
// come in order of x, since the first and last of a group are taken as its ends.
int PendrixToKVC_BEAM(CKvDoc& doc, CKvMeas* measure, std::span<CUNote* const> notes, short leftX,
                      unsigned short measureLeft) {
    if (!measure) return 1;
    struct Group {
        // Head y, x and head-to-beam distance of the group's two end notes; the notes between them
        // do not affect the beam's height.
        std::int16_t firstY, firstX, firstStem, lastY, lastX, lastStem;
        std::uint8_t stemUp;
    };
    const std::int16_t half = static_cast<std::int16_t>(lineSpace16(doc) >> 1);
    // Groups are told apart by number within one call, so the same number in another measure is a
    // separate beam.
    std::map<std::int16_t, Group> groups;  // by group number, from 1
    for (const CUNote* note : notes) {
        if (!note || note->m_properties.empty()) continue;
        const CUPropertyEntry& p = note->m_properties.front();
        if (p.beamed != 1 || p.group < 1 || note->m_heads.empty()) continue;
        const std::int16_t x = wrap16(std::int64_t{note->m_nX} - leftX - static_cast<std::int16_t>(measureLeft));
        const std::int16_t y = headY(doc, note->m_heads.front().step);
        // Distance from head to beam: half a line spacing plus the stored stem length.
        const std::int16_t d = wrap16(std::int64_t{half} + p.stemLength);
        // The first note of a group fills both ends, and each later one replaces only the last
        // end. The stem direction stays that of the first note.
        auto [it, created] = groups.try_emplace(p.group, Group{y, x, d, y, x, d, p.stemUp});
        if (!created) {
            it->second.lastY = y;
            it->second.lastX = x;
            it->second.lastStem = d;
        }
    }
    for (auto& [number, g] : groups) {
        // The same conversion gave the notes their x, so the beam's ends meet the symbols placed
        // by PendrixToKVC_Note.
        const short x1 = measure->AbsXToMeasX(g.firstX, 0);
        const short x2 = measure->AbsXToMeasX(g.lastX, 0);
        CKvMsg* beam = measure->BindGroupByBeam(1, x1, x2, g.stemUp == kStemUp ? 1 : 2);
        if (!beam) continue;
        if (g.stemUp != 0) {
            // An upward stem puts the beam above the head: y -32, half spacing 8 and stem length
            // 40 give -32 - 48 = -80. A downward stem adds the 48 instead and gives 16.
            beam->m_nY = wrap16(std::int64_t{g.firstY} - g.firstStem);
            beam->m_nY2 = wrap16(std::int64_t{g.lastY} - g.lastStem);
        } else {
            beam->m_nY = wrap16(std::int64_t{g.firstY} + g.firstStem);
            beam->m_nY2 = wrap16(std::int64_t{g.lastY} + g.lastStem);
        }
    }
    return 1;
}

// Adds the note's lyric slots as text symbols on its first inserted head. Returns 0 when one
// cannot be added or memory runs out, leaving the earlier lines in place.
int PendrixToKVC_Lyrics(CKvDoc& doc, CUNote* note, CKvMsg* firstNote) {
    if (!note || !firstNote) return 1;
    for (std::size_t i = 0; i < kConvertedLyricLines; ++i) {
        const CULyricSlot& slot = note->m_lyrics[i];
        // The stored length is limited to the slot's buffer, so the text is never read past its
        // end.
        const std::size_t n = std::min<std::size_t>(slot.length, CULyricSlot::kMaxText);
        if (n == 0) continue;
        CKvMsg proto(firstNote);
        proto.m_nKind = MsgKind::Text;
        proto.m_nVoice = firstNote->m_nVoice;
        proto.m_nX = slot.x;
        // As with Encore lyrics, y is the line index and not a distance.
        proto.m_nY = static_cast<std::int16_t>(i);
        proto.m_clrColor = slot.Colour();
        // Scales the size from 96 to 72 units: 16 becomes 12.
        const auto size = static_cast<std::int16_t>(MulDiv(slot.size, 72, 96));
        // Raises the line by half the text size, 6 for a size of 12. The first lyric to reach a
        // line in the measure decides the amount; later ones leave it alone.
        if (CKvMeas* meas = measureOf(firstNote)) placeLyricLine(*meas, i, static_cast<std::int16_t>(size / 2));
        try {
            quorbel::LyricRecord record;
            record.style = slot.style;
            record.size = size;
            record.text = platform::codePageToUtf16(
                std::string_view(reinterpret_cast<const char*>(slot.text.data()), n));
            const std::vector<std::uint8_t> head = quorbel::writeLyricRecord(record);
            proto.SetHead(static_cast<short>(head.size()), head.data());
        } catch (const std::bad_alloc&) {
            ReportEngineError(kEngineErrorOutOfMemory);
            return 0;
        }
        if (!doc.AddMsg(firstNote, &proto, 1, 0)) return 0;
    }
    return 1;
}
