// Staff symbols and special records: reading and glyph widths.
#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "engine/import/import_support.h"
#include "engine/import/page_data.h"
#include "engine/import/page_data_records.h"
#include "platform/core/rounding.h"

using namespace quorbel::page_data;
using platform::wrap16;
using platform::wrapU8;

namespace {

// Symbol kinds.
constexpr std::int32_t kPageKindBarLine = 1;
constexpr std::int32_t kPageKindClef = 2;
constexpr std::int32_t kPageKindMeter = 3;
constexpr std::int32_t kPageKindNote = 4;
constexpr std::int32_t kPageKindTonalMark = 5;

// Common symbol header.
constexpr std::size_t kTagAt = 16;
constexpr std::size_t kExtraAt = 20;
constexpr std::size_t kSymbolByteAt = 28;
constexpr std::size_t kCommonBytes = 36;
// Fields particular to a kind start here; the symbol readers leave bytes 36 to 67 unread.
constexpr std::size_t kKindFieldsAt = 68;

// Specials counts of each kind (the specials follow the count).
constexpr std::size_t kBarSpecialsAt = 72;
constexpr std::size_t kClefSpecialsAt = 72;
constexpr std::size_t kMeterSpecialsAt = 80;
constexpr std::size_t kKeySpecialsAt = 76;
constexpr std::size_t kNoteLyricsAt = 80;
constexpr std::size_t kNoteSpecialsAt = 512;
// Nine slots of 48 bytes from 80 end at 512, exactly where the note's specials count stands. A
// change to the slot size or number would make the two overlap or drift apart.
constexpr std::size_t kLyricSlotBytes = 48;

// A note's entry blocks: bytes per entry in the file.
constexpr std::size_t kHeadEntryBytes = 8;
// The file entries are larger than the fields taken from them: 14 of these 16 bytes are read, 7 of
// 8 for a head and 3 of 4 for an extra.
constexpr std::size_t kPropertyEntryBytes = 16;
constexpr std::size_t kExtraEntryBytes = 4;

// Special records.
constexpr std::int32_t kSpecialPlain = 0;
constexpr std::int32_t kSpecialDynamics = 1;
constexpr std::int32_t kSpecialHarmony = 2;
// The last common field, a 32-bit value at 32, ends at 36.
constexpr std::size_t kSpecialCommonBytes = 36;
constexpr std::size_t kSpecialTextAt = 68;

constexpr std::int16_t kRevisionWithHalfSpacing = 400;  // rounds the extra spacing of some notes
constexpr std::uint16_t kKeyCountMask = 0x7FFF;
constexpr std::uint16_t kKeyNarrowGlyphBit = 0x8000;

// Glyph widths, a row per glyph size (64, 80, 96, 112, 128). A size without a row, or a glyph without a
// column, has the width of the size itself.
constexpr std::array<std::int16_t, 5> kSizes = {64, 80, 96, 112, 128};

// Only exact sizes match; nothing is interpolated. Size 72 gives no row, and the callers then keep
// the size as the width.
std::optional<std::size_t> sizeRow(std::int16_t size) {
    const auto it = std::find(kSizes.begin(), kSizes.end(), size);
    if (it == kSizes.end()) return std::nullopt;
    return static_cast<std::size_t>(it - kSizes.begin());
}

// Bar lines: glyphs 108 to 117 other than 114 and 116; 114; 116.
constexpr std::array<std::array<std::int16_t, 3>, 5> kBarWidths = {{
    {1, 4, 7}, {1, 5, 9}, {2, 6, 11}, {2, 7, 13}, {2, 8, 15},
}};
// Clefs by glyph code 33 to 40 (37 has none: -1).
constexpr std::array<std::array<std::int16_t, 8>, 5> kClefWidths = {{
    {10, 11, 11, 10, -1, 10, 11, 4},
    {12, 13, 14, 12, -1, 12, 14, 5},
    {15, 16, 17, 15, -1, 15, 17, 6},
    {17, 18, 19, 17, -1, 17, 19, 7},
    {19, 21, 22, 20, -1, 20, 22, 8},
}};
constexpr std::array<std::int16_t, 5> kDigitWidths = {5, 7, 8, 9, 11};
// Symbol time signatures, glyphs 147 to 152.
constexpr std::array<std::array<std::int16_t, 6>, 5> kMeterWidths = {{
    {7, 7, 6, 6, 6, 5},
    {8, 8, 8, 8, 7, 7},
    {10, 10, 10, 9, 9, 8},
    {12, 12, 11, 11, 10, 9},
    {13, 13, 13, 13, 11, 11},
}};
constexpr std::array<std::int16_t, 5> kNoteWidths = {2, 3, 4, 4, 5};
// One accidental of a key signature: glyphs 74, 75, 145.
constexpr std::array<std::array<std::int16_t, 3>, 5> kKeyWidths = {{
    {3, 4, 3}, {4, 5, 3}, {5, 6, 4}, {6, 7, 5}, {7, 7, 5},
}};

// Glyph part w plus 1.0 plus the extra spacing.
std::int32_t advance(std::int32_t glyphFixed, std::int32_t extra) {
    // The sum is taken in 64 bits and then wrapped. A glyph 4 wide with an extra of 0.5 advances 4
    // + 1 + 0.5 = 5.5. A negative extra narrows the advance.
    return wrap32(std::int64_t{glyphFixed} + CUBaseObj::Short2Fixed(1) + extra);
}

// Counts a minus sign as a character too: 12 gives 2, and so does -4.
std::int16_t decimalChars(std::int32_t v) { return static_cast<std::int16_t>(std::to_string(v).size()); }

// Fixed2Short of a 64-bit Fixed, as 16 bits (for the revision-400 rule, whose E × 16 may not fit 32 bits).
std::int16_t fixed2Short64(std::int64_t f) {
    // Negative values are rounded by magnitude, because a right shift alone would round them
    // downwards: 1.5 gives 2 and -1.5 gives -2.
    if (f >= 0) return wrap16((f + 0x8000) >> 16);
    return wrap16(-std::int64_t{wrap16((-f + 0x8000) >> 16)});
}

}  // namespace

// ---- Specials ----

bool CUSpecial::ReadCommon(PageBytes record) {
    if (record.size() < kSpecialCommonBytes) return false;
    m_pPrev = m_pNext = nullptr;
    platform::ByteReader in = at(record, kTagAt);
    m_nTag = i16be(in);
    m_byA = in.u8();
    // Skipped bytes keep the cursor on the file layout: this one puts m_nB at 20, and the three
    // after the owner byte put m_nD at 28.
    in.skip(1);
    m_nB = i16be(in);
    m_nC = i16be(in);
    m_byOwner = in.u8();
    in.skip(3);
    m_nD = i32be(in);
    m_nE = i32be(in);
    return in.ok();
}

bool CUSpecial::Load(PageBytes record, std::int32_t) { return ReadCommon(record); }

bool CUDynamics::Load(PageBytes record, std::int32_t) {
    // Needs 68 + 33 = 101 bytes. Testing this before ReadCommon means a short record changes no
    // member.
    if (record.size() < kSpecialTextAt + m_text.size() || !ReadCommon(record)) return false;
    return at(record, kSpecialTextAt).bytes(m_text.data(), m_text.size());
}

bool CUHarmoSymbol::Load(PageBytes record, std::int32_t) {
    if (record.size() < kSpecialTextAt + m_raw.size() || !ReadCommon(record)) return false;
    return at(record, kSpecialTextAt).bytes(m_raw.data(), m_raw.size());
}

void CUSpecialList::Load(PageBytes block, std::int16_t ownerCode, std::int16_t) {
    forEachRecord(block, [&](PageBytes record, std::int32_t kind) {
        std::unique_ptr<CUSpecial> special;
        switch (kind) {
        case kSpecialPlain: special = std::make_unique<CUSpecial>(); break;
        case kSpecialDynamics: special = std::make_unique<CUDynamics>(); break;
        case kSpecialHarmony: special = std::make_unique<CUHarmoSymbol>(); break;
        default: return true;
        }
        if (!special->Load(record, 1)) return true;
        // Overrides the owner byte Load has just read from the record, so the order matters.
        special->m_byOwner = wrapU8(ownerCode);
        // A refusal means the index was not accepted or the list is full, so the walk ends; the
        // unique_ptr still owns the node and deletes it.
        if (!InsertAt(GetCount(), special.get())) return false;
        special.release();
        return true;
    });
}

// ---- Symbols ----

bool CUChord::ReadCommon(PageBytes record) {
    // The m_nX read last, at 34, ends the common part at 36. It is the stored position, which
    // AssignPositions later overwrites.
    if (record.size() < kCommonBytes) return false;
    m_pPrev = m_pNext = nullptr;
    m_nTag = i16be(at(record, kTagAt));
    m_fxExtra = i32be(at(record, kExtraAt));
    platform::ByteReader in = at(record, kSymbolByteAt);
    m_bySymbol = in.u8();
    m_bySlide = in.u8();
    in.bytes(m_raw.data(), m_raw.size());
    m_nValue = i16be(in);
    m_nX = i16be(in);
    return in.ok();
}

bool CUChord::LoadSpecials(PageBytes record, std::size_t offset) {
    PageBytes block;
    std::size_t next = 0;
    if (!blockAt(record, offset, block, next)) return false;
    // A fresh list replaces any earlier one, so loading twice does not append. A count of zero
    // still leaves an empty list rather than null.
    m_pSpecials = std::make_unique<CUSpecialList>();
    m_pSpecials->Load(block, 0, CUPage::kRevision);
    return true;
}

bool CUChord::Load(PageBytes record, std::int32_t, std::int16_t) { return ReadCommon(record); }

std::int32_t CUChord::GetWidth(std::int16_t) const { return m_fxExtra; }

bool CUBarLine::Load(PageBytes record, std::int32_t, std::int16_t) {
    if (record.size() < kBarSpecialsAt + 4 || !ReadCommon(record)) return false;
    m_byGlyph = at(record, kKindFieldsAt).u8();
    return LoadSpecials(record, kBarSpecialsAt);
}

std::int32_t CUBarLine::GetWidth(std::int16_t size) const {
    std::int16_t w = size;
    if (const auto row = sizeRow(size)) {
        const auto& widths = kBarWidths[*row];
        w = m_byGlyph == 114 ? widths[1] : m_byGlyph == 116 ? widths[2] : widths[0];
        // Codes outside the bar line range fall back to the size, whichever column was picked
        // above. Glyph 110 at size 96 is 2 wide, while glyph 0 there is 96 wide.
        if (m_byGlyph < 108 || m_byGlyph > 117) w = size;
    }
    return advance(Short2Fixed(w), m_fxExtra);
}

bool CUClef::Load(PageBytes record, std::int32_t, std::int16_t) {
    if (record.size() < kClefSpecialsAt + 4 || !ReadCommon(record)) return false;
    platform::ByteReader in = at(record, kKindFieldsAt);
    m_nGlyph = i16be(in);
    m_nLine = i16be(in);
    return LoadSpecials(record, kClefSpecialsAt);
}

std::int32_t CUClef::GetWidth(std::int16_t size) const {
    std::int16_t w = size;
    // Only the low byte selects the column. Code 40 at size 64 gives 4; code 37 finds -1 and keeps
    // the size as its width.
    const int code = m_nGlyph & 0xFF;
    if (const auto row = sizeRow(size); row && code >= 33 && code <= 40) {
        const std::int16_t cell = kClefWidths[*row][static_cast<std::size_t>(code - 33)];
        if (cell >= 0) w = cell;
    }
    return advance(Short2Fixed(w), m_fxExtra);
}

bool CUMeter::Load(PageBytes record, std::int32_t, std::int16_t) {
    if (record.size() < kMeterSpecialsAt + 4 || !ReadCommon(record)) return false;
    m_byGlyph = at(record, kKindFieldsAt).u8();
    // The numerator at 72 and the denominator at 76 run up to the specials count at 80.
    platform::ByteReader in = at(record, 72);
    m_nNumerator = i32be(in);
    m_nDenominator = i32be(in);
    return LoadSpecials(record, kMeterSpecialsAt);
}

std::int32_t CUMeter::GetWidth(std::int16_t size) const {
    std::int16_t w = size;
    if (const auto row = sizeRow(size)) {
        if (m_byGlyph == 0) {
            const std::int64_t d = kDigitWidths[*row];
            // The wider of the two numbers decides. For 12 over 8 at size 96, two digits of 8 give
            // 16 against 8, so w is 16.
            w = std::max(wrap16(d * decimalChars(m_nNumerator)), wrap16(d * decimalChars(m_nDenominator)));
        } else if (m_byGlyph >= 147 && m_byGlyph <= 152) {
            w = kMeterWidths[*row][static_cast<std::size_t>(m_byGlyph - 147)];
        }
    }
    // Half the width is used in every case, the fallback to the size included, and the division
    // drops a remainder: 16 gives 8, and 7 gives 3.
    return advance(Short2Fixed(static_cast<std::int16_t>(w / 2)), m_fxExtra);
}

bool CUTonalMark::Load(PageBytes record, std::int32_t, std::int16_t) {
    if (record.size() < kKeySpecialsAt + 4 || !ReadCommon(record)) return false;
    platform::ByteReader in = at(record, kKindFieldsAt);
    m_nGlyph = in.u8();
    in.skip(1);
    m_nCount = i16be(in);
    m_nValue2 = i16be(in);
    return LoadSpecials(record, kKeySpecialsAt);
}

std::int32_t CUTonalMark::GetWidth(std::int16_t size) const {
    // Taken as unsigned so that bit 15 acts as a flag and not as a sign. A stored 0x8003 means
    // three accidentals at the width of glyph 145, whatever m_nGlyph holds: at size 96 that is 3 ×
    // 4 = 12.
    const auto count = static_cast<std::uint16_t>(m_nCount);
    const int glyph = (count & kKeyNarrowGlyphBit) ? 145 : m_nGlyph;
    std::int16_t w = size;
    if (const auto row = sizeRow(size)) {
        const auto& widths = kKeyWidths[*row];
        if (glyph == 74) w = widths[0];
        else if (glyph == 75) w = widths[1];
        else if (glyph == 145) w = widths[2];
    }
    return advance(Short2Fixed(wrap16(std::int64_t{count & kKeyCountMask} * w)), m_fxExtra);
}

// After the fixed part, which ends with the specials count at 512, come four variable blocks in
// this order: specials, heads, properties, extras. Each can be found only by stepping over the one
// before it, so the reads below must keep this order.
bool CUNote::Load(PageBytes record, std::int32_t, std::int16_t revision) {
    if (record.size() < kNoteSpecialsAt + 4) return false;
    m_pSpecials.reset();
    if (!ReadCommon(record) || !LoadSpecials(record, kNoteSpecialsAt)) return false;

    // Each entry block's count follows the previous block. The entry count is the low 16 bits of the byte
    // count, signed, over the file entry size; the block is cut to the record.
    PageBytes block;
    std::size_t next = 0;
    // LoadSpecials does not hand back where its block ended, so the block is measured again just
    // to set next to the head entries' count.
    blockAt(record, kNoteSpecialsAt, block, next);
    const auto entryBlock = [&](std::size_t entryBytes) -> std::size_t {
        // Must be read before blockAt moves next past this block. A byte count of 20 gives two
        // head entries and leaves 4 bytes unused, yet next still skips all 20. A count of 65544
        // has low bits of 8 and gives one head entry, while next moves by the full count or to the
        // record's end.
        const std::int16_t low = wrap16(i32be(at(record, next)));
        blockAt(record, next, block, next);
        if (low <= 0) return 0;
        // Limiting the count to the bytes really present keeps each entry's subspan below inside
        // the block, and bounds the reserve calls by the record's size.
        return std::min(static_cast<std::size_t>(low), block.size()) / entryBytes;
    };

    std::size_t n = entryBlock(kHeadEntryBytes);
    m_heads.clear();
    m_heads.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Each entry gets its own reader at a multiple of the entry size, so bytes left unread at
        // its end cannot shift the next entry.
        platform::ByteReader in(block.subspan(i * kHeadEntryBytes, kHeadEntryBytes));
        CUHeadEntry e;
        e.step = in.i8();
        e.carried = in.u8();
        e.dots = in.u8();
        e.accidental = in.u8();
        e.carried2 = i16be(in);
        e.shape = in.u8();
        m_heads.push_back(e);
    }
    n = entryBlock(kPropertyEntryBytes);
    m_properties.clear();
    m_properties.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        platform::ByteReader in(block.subspan(i * kPropertyEntryBytes, kPropertyEntryBytes));
        CUPropertyEntry e;
        e.carried = i16be(in);
        e.carried2 = in.u8();
        e.p = in.i8();
        e.stemUp = in.u8();
        in.skip(1);
        e.stemLength = i16be(in);
        e.value = in.i8();
        e.beamed = in.u8();
        e.group = i16be(in);
        e.grace = in.u8();
        e.isNote = in.u8();
        m_properties.push_back(e);
    }
    n = entryBlock(kExtraEntryBytes);
    m_extras.clear();
    m_extras.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        platform::ByteReader in(block.subspan(i * kExtraEntryBytes, kExtraEntryBytes));
        CUExtraEntry e;
        e.value = i16be(in);
        e.byte = in.u8();
        m_extras.push_back(e);
    }

    for (std::size_t slot = 0; slot < kLyricSlots; ++slot) {
        // Slots lie at fixed places, so a short text in one does not move the next. Within a slot
        // the fields read end at byte 40; the last 8 bytes are not used.
        platform::ByteReader in = at(record, kNoteLyricsAt + slot * kLyricSlotBytes);
        CULyricSlot& l = m_lyrics[slot];
        l.a = i16be(in);
        l.b = i16be(in);
        l.x = i16be(in);
        // A stored length of 200 becomes 15. All 15 text bytes are then copied whatever the
        // length, which keeps the cursor in step for the fields behind them.
        l.length = std::min<std::uint8_t>(in.u8(), CULyricSlot::kMaxText);
        in.bytes(l.text.data(), l.text.size());
        in.skip(2);
        l.c = i16be(in);
        l.style = in.u8();
        in.skip(1);
        l.size = i16be(in);
        in.skip(4);
        in.bytes(l.colour.data(), l.colour.size());
    }

    // Applies to revision 400 alone. The extra is turned into sixteenths and bit 3 tested, which
    // is the half: 2.5 gives 40, has the bit and becomes 3.0, while 2.25 gives 36 and stays.
    // Negative values are tested in two's complement, so -0.25 gives -4, has the bit and becomes
    // 0.
    if (revision == kRevisionWithHalfSpacing && (fixed2Short64(std::int64_t{m_fxExtra} * 16) & 8))
        m_fxExtra = Short2Fixed(Fixed2Short(m_fxExtra));
    return true;
}

std::int32_t CUNote::GetWidth(std::int16_t size) const {
    const auto row = sizeRow(size);
    // One width for each size, whatever heads or rest the note holds.
    return advance(Short2Fixed(row ? kNoteWidths[*row] : size), m_fxExtra);
}

// ---- The symbol list ----

std::int16_t CUChordList::Load(PageBytes block, std::int16_t startIndex, std::int32_t value, std::int16_t revision) {
    // A start index of -1 inserts from the head of the list. If the first insertion is refused,
    // the start index comes back unchanged.
    std::int16_t index = startIndex;
    forEachRecord(block, [&](PageBytes record, std::int32_t kind) {
        std::unique_ptr<CUChord> chord;
        switch (kind) {
        case kPageKindBarLine: chord = std::make_unique<CUBarLine>(); break;
        case kPageKindClef: chord = std::make_unique<CUClef>(); break;
        case kPageKindMeter: chord = std::make_unique<CUMeter>(); break;
        case kPageKindNote: chord = std::make_unique<CUNote>(); break;
        case kPageKindTonalMark: chord = std::make_unique<CUTonalMark>(); break;
        default: return true;
        }
        // A symbol that is too short leaves the index alone, so the ones inserted stay
        // consecutive.
        if (!chord->Load(record, value, revision)) return true;
        // The limit is tested first because 32767 + 1 does not fit the 16-bit index.
        if (index == kMaxNodes || !InsertAt(static_cast<std::int16_t>(index + 1), chord.get())) return false;
        chord.release();
        ++index;
        return true;
    });
    return index;
}

std::int16_t CUChordList::CountMeasures() const {
    std::int16_t bars = 0;
    for (const CUJoin* node = head_; node; node = node->m_pNext)
        if (static_cast<const CUChord*>(node)->IsBarLine()) ++bars;
    // Symbols behind the last bar line add nothing here, though AssignPositions numbers them one
    // higher: with a single bar line the count is 1 and what follows it is in measure 2.
    return bars == 0 ? 1 : bars;
}

void CUChordList::AssignPositions(std::int16_t size, std::int16_t startX) {
    // The running position starts at 1.0 and stays Fixed; only the stored x is rounded, so
    // rounding errors do not add up. At size 96 with startX 10 and no extras, a clef of code 33
    // brings it to 1 + 15 + 1 = 17 and x to 27; a note after it adds 4 + 1, giving x 32.
    std::int32_t a = Short2Fixed(1);
    std::int32_t measure = 1;
    for (CUJoin* node = head_; node; node = node->m_pNext) {
        auto* chord = static_cast<CUChord*>(node);
        a = wrap32(std::int64_t{a} + chord->GetWidth(size));
        chord->m_nX = wrap16(std::int64_t{Fixed2Short(a)} + startX);
        chord->m_nMeasure = measure;
        // Raised only after the number is stored, so the bar line itself keeps the measure it
        // closes.
        if (chord->IsBarLine()) ++measure;
    }
}
