/*
 * Reads big-endian page data into a page object, its staves and their chord, special and graph
 * lists, and answers geometry questions about them. ReadPageEnvelope finds the page data inside
 * the outer buffer; SetNewInfos then takes the header, graph block and staff block in that order,
 * and each staff record loads its own three lists. Lists own their nodes through raw links.
 * Positions are kept in 16.16 fixed point and rounded to 16-bit values, with results wrapped
 * rather than saturated. The geometry methods depend on the staff header, so they mean something
 * only after a staff is loaded.
 */
#include "engine/import/page_data.h"

#include <algorithm>
#include <new>

#include "engine/import/import_support.h"
#include "engine/import/page_data_records.h"
#include "platform/core/rounding.h"

using namespace quorbel::page_data;
using platform::wrap16;
using platform::wrapU8;

namespace {

// Staff record layout (offsets from the record's first byte).
constexpr std::size_t kStaffHeaderAt = 4;
constexpr std::size_t kStaffChordsCountAt = 124;
// A record must reach through the chord count field, so the header fields before it can be read
// without further size checks.
constexpr std::size_t kStaffMinBytes = kStaffChordsCountAt + 4;

// Page header block.
constexpr std::size_t kPageValueAAt = 16;
constexpr std::size_t kPageFlagAt = 20;
constexpr std::size_t kPageValueBAt = 22;
constexpr std::size_t kPageValueCAt = 24;
// Ends just after the two bytes at 24, the last field taken from the header.
constexpr std::size_t kPageHeaderBytes = 26;

constexpr std::int32_t kFixedHalf = 0x8000;

std::uint32_t be32At(const char* p) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(p);
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

}  // namespace

// ---- CUBaseObj ----

std::int32_t CUBaseObj::Short2Fixed(std::int16_t s) { return wrap32(std::int64_t{s} * 65536); }

// Adding one half and shifting right rounds halves upward: 1.5 gives 2, but -1.5 gives -1.
// Fixed2Short treats negative values separately for this reason.
std::int16_t CUBaseObj::FixRound(std::int32_t f) { return wrap16((std::int64_t{f} + kFixedHalf) >> 16); }

// Rounds halves away from zero by rounding the magnitude and negating it, so -1.5 gives -2. The
// negation is done in 64 bits because the lowest 32-bit value has no positive counterpart.
std::int16_t CUBaseObj::Fixed2Short(std::int32_t f) {
    if (f >= 0) return FixRound(f);
    return wrap16(-std::int64_t{wrap16((-std::int64_t{f} + kFixedHalf) >> 16)});
}

void CUBaseObj::SwapWord(std::uint16_t* p) { *p = static_cast<std::uint16_t>((*p >> 8) | (*p << 8)); }

void CUBaseObj::SwapShort(std::int16_t* p) {
    auto v = static_cast<std::uint16_t>(*p);
    SwapWord(&v);
    *p = static_cast<std::int16_t>(v);
}

void CUBaseObj::SwapLong(std::uint32_t* p) {
    const std::uint32_t v = *p;
    *p = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

void CUBaseObj::SwapLong(std::int32_t* p) {
    auto v = static_cast<std::uint32_t>(*p);
    SwapLong(&v);
    *p = static_cast<std::int32_t>(v);
}

// Each element passes through a local, so source and destination may be the same array. A count of
// zero or less does nothing.
void CUBaseObj::SwapWord(const std::uint16_t* source, std::uint16_t* destination, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint16_t v = source[i];
        SwapWord(&v);
        destination[i] = v;
    }
}

void CUBaseObj::SwapLong(const std::uint32_t* source, std::uint32_t* destination, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint32_t v = source[i];
        SwapLong(&v);
        destination[i] = v;
    }
}

// The base node has no copy to offer; CUBaseList::Dup leaves out nodes that answer null.
CUJoin* CUJoin::Dup() { return nullptr; }

// ---- CUBaseList ----

CUBaseList::~CUBaseList() {
    for (CUJoin* node = head_; node;) {
        // The link must be read before the node is deleted.
        CUJoin* next = node->m_pNext;
        delete node;
        node = next;
    }
}

CUJoin* CUBaseList::GetAt(std::int16_t index) const {
    if (index < 0 || index >= count_) return nullptr;
    CUJoin* node = head_;
    for (std::int16_t i = 0; i < index && node; ++i) node = node->m_pNext;
    return node;
}

std::int16_t CUBaseList::GetCount() const { return count_; }

// On true the list owns the node and will delete it; on false the caller still owns it. An index
// equal to the count appends.
bool CUBaseList::InsertAt(std::int16_t index, CUJoin* node) {
    if (!node || index < 0 || index > count_ || count_ == kMaxNodes) return false;
    // Appending takes its neighbour from tail_, which avoids walking the list.
    CUJoin* after = index == count_ ? nullptr : GetAt(index);
    CUJoin* before = after ? after->m_pPrev : tail_;
    node->m_pPrev = before;
    node->m_pNext = after;
    (before ? before->m_pNext : head_) = node;
    (after ? after->m_pPrev : tail_) = node;
    ++count_;
    return true;
}

// Deletes both ends of the range and everything between; an invalid range changes nothing.
// Removing 1 to 2 from four nodes leaves the former 0 and 3 linked to each other.
void CUBaseList::RemoveRange(std::int16_t first, std::int16_t last) {
    if (first < 0 || first > last || last >= count_) return;
    CUJoin* node = GetAt(first);
    CUJoin* before = node->m_pPrev;
    for (std::int16_t i = first; i <= last; ++i) {
        CUJoin* next = node->m_pNext;
        delete node;
        node = next;
    }
    (before ? before->m_pNext : head_) = node;
    (node ? node->m_pPrev : tail_) = before;
    count_ = static_cast<std::int16_t>(count_ - (last - first + 1));
}

// Deletes the node and all that follow it. A node that is not in this list is left alone, because
// Find answers -1.
void CUBaseList::RemoveFrom(CUJoin* node) {
    const std::int16_t index = Find(node);
    if (index < 0) return;
    RemoveRange(index, static_cast<std::int16_t>(count_ - 1));
}

// The caller owns the result. It can be shorter than the source, since nodes without a copy are
// skipped.
CUBaseList* CUBaseList::Dup() const {
    auto* copy = new CUBaseList;
    for (CUJoin* node = head_; node; node = node->m_pNext)
        if (CUJoin* dup = node->Dup(); dup && !copy->InsertAt(copy->GetCount(), dup)) delete dup;
    return copy;
}

std::int16_t CUBaseList::Find(const CUJoin* node) const {
    std::int16_t i = 0;
    for (const CUJoin* n = head_; n; n = n->m_pNext, ++i)
        if (n == node) return i;
    return -1;
}

// An empty list asks for index -1, which GetAt answers with null.
CUJoin* CUBaseList::GetLast() const { return GetAt(static_cast<std::int16_t>(GetCount() - 1)); }

// ---- CUStaff ----

CUStaff::CUStaff()
    : m_pChords(std::make_unique<CUChordList>()), m_pSpecials(std::make_unique<CUSpecialList>()),
      m_pGraphs(std::make_unique<CUCmpsGraphList>()) {}

void CUStaff::ReadHeader(PageBytes header) {
    // header starts at record offset 4; the fields lie at record offsets 20 to 85.
    platform::ByteReader in = at(header, 16);
    m_nZoneTop = i16be(in);
    m_nSpaceAbove = i16be(in);
    m_nLineSpace = i16be(in);
    m_nSpaceBelow = i16be(in);
    m_nLyricLines = i16be(in);
    for (auto& h : m_anLyricHeight) h = i16be(in);
    m_fxLeftX = i32be(in);
    m_fxRightIndent = i32be(in);
    m_fxThirdX = i32be(in);
    m_nValueD = i16be(in);
    m_nValueE = i16be(in);
    m_nValueF = i16be(in);
    m_nValueG = i16be(in);
    m_nValueH = i16be(in);
    // These bytes are passed over so that the last field is read from record offset 84.
    in.skip(14);
    m_nValueJ = i16be(in);
}

// A record that is too short is refused before anything changes. Otherwise the old lists are
// dropped and the three blocks are read one after another, each starting where the previous one
// ended, so their order is fixed by the data.
bool CUStaff::Load(PageBytes record, std::int32_t, std::int16_t revision) {
    if (record.size() < kStaffMinBytes) return false;
    m_pChords.reset();
    m_pSpecials.reset();
    m_pGraphs.reset();
    const std::int32_t kept = m_nKept;
    ReadHeader(record.subspan(kStaffHeaderAt));
    m_nKept = kept;

    PageBytes block;
    std::size_t next = 0;
    blockAt(record, kStaffChordsCountAt, block, next);
    m_pChords = std::make_unique<CUChordList>();
    m_pChords->Load(block, -1, 0, revision);
    blockAt(record, next, block, next);
    m_pSpecials = std::make_unique<CUSpecialList>();
    m_pSpecials->Load(block, 0, CUPage::kRevision);
    blockAt(record, next, block, next);
    m_pGraphs = std::make_unique<CUCmpsGraphList>();
    m_pGraphs->Load(block, 0, CUPage::kRevision);

    // Needs both the loaded chords and the header, since the size comes from the line space and
    // the left x from the fixed-point field.
    m_pChords->AssignPositions(GetSize(), GetLeftX());
    m_nLeftX = Fixed2Short(m_fxLeftX);
    m_nRightIndent = Fixed2Short(m_fxRightIndent);
    m_nThirdX = Fixed2Short(m_fxThirdX);
    return true;
}

// The count comes from the data and is used to index m_anLyricHeight, so it is clamped here and
// callers use this instead of the raw field.
std::int16_t CUStaff::LyricLineCount() const {
    return std::clamp<std::int16_t>(m_nLyricLines, 0, static_cast<std::int16_t>(kLyricLines));
}

// A line space of 8 gives 128. The floor of 2 also catches zero, negative and wrapped products:
// 2048 wraps to -32768 and so gives 2.
std::int16_t CUStaff::GetSize() const { return std::max<std::int16_t>(wrap16(16 * std::int64_t{m_nLineSpace}), 2); }

// Four line spaces, the space above and below, then the lyric lines. With line space 8, 20 above,
// 20 below and one lyric line of 12, the height is 84.
std::int16_t CUStaff::GetHeight() const {
    std::int64_t h = 4 * std::int64_t{m_nLineSpace} + m_nSpaceAbove + m_nSpaceBelow;
    for (std::int16_t i = 0; i < LyricLineCount(); ++i) h += m_anLyricHeight[static_cast<std::size_t>(i)];
    return wrap16(h);
}

// Step 0 lies at the zone top plus the space above, and each step up moves half a line space
// towards smaller y: with line space 8, step 2 is 8 higher. The offset of 32 keeps the halved
// product positive for steps below 32, so odd line spaces truncate the same way on both sides of
// step 0.
std::int16_t CUStaff::StepToY(std::int16_t step) const {
    const std::int64_t s = m_nLineSpace;
    return wrap16(std::int64_t{m_nZoneTop} + m_nSpaceAbove + ((32 - std::int64_t{step}) * s) / 2 - (32 * s) / 2);
}

// Scans the even steps from the lowest upward. A y within a quarter line space of one takes that
// step; a y below that band takes the odd step beneath. With line space 8 and step 0 at y 100, y
// 101 gives 0 and y 104 gives -1. A y above the last band gives 0.
std::int16_t CUStaff::YToStep(std::int16_t y) const {
    const std::int32_t q = m_nLineSpace > 3 ? m_nLineSpace / 4 : 1;
    for (std::int32_t k = -320; k <= 318; k += 2) {
        const std::int32_t t = StepToY(static_cast<std::int16_t>(k));
        if (y > t + q) return static_cast<std::int16_t>(k - 1);
        if (y > t - q) return static_cast<std::int16_t>(k);
    }
    return 0;
}

std::int16_t CUStaff::GetLeftX() const { return Fixed2Short(m_fxLeftX); }

// Widths are summed in fixed point from a start of 1 and rounded once, so fractions do not add up
// to a drift: two widths of 10.5 end at 22, not 23. An index past the last chord gives the last
// chord's right edge.
std::int16_t CUStaff::GetChordRight(std::int16_t index) const {
    if (index < 0) return 1;
    std::int32_t right = Short2Fixed(1);
    const CUJoin* node = m_pChords ? m_pChords->GetAt(0) : nullptr;
    for (std::int32_t i = 0; i <= index && node; ++i, node = node->m_pNext)
        right = wrap32(std::int64_t{right} + static_cast<const CUChord*>(node)->GetWidth(GetSize()));
    return Fixed2Short(right);
}

// Left of 1 gives -1, and at or beyond the last edge gives the chord count. With two chords of
// width 10 the edges are 11 and 21, so x 10 gives 0, x 11 gives 1 and x 21 gives 2.
std::int16_t CUStaff::XToChordIndex(std::int16_t x) const {
    if (x < 1) return -1;
    // GetChordRight of each index in turn, summed as it goes.
    std::int32_t right = Short2Fixed(1);
    std::int16_t i = 0;
    for (const CUJoin* node = m_pChords ? m_pChords->GetAt(0) : nullptr; node; node = node->m_pNext, ++i) {
        right = wrap32(std::int64_t{right} + static_cast<const CUChord*>(node)->GetWidth(GetSize()));
        if (x < Fixed2Short(right)) return i;
    }
    return i;
}

// The chord's extra width is taken off before halving: width 24 with 4 extra gives 10. A missing
// chord gives 0.
std::int16_t CUStaff::GetHalfGlyphWidth(std::int16_t index) const {
    const auto* chord = m_pChords ? static_cast<const CUChord*>(m_pChords->GetAt(index)) : nullptr;
    if (!chord) return 0;
    return static_cast<std::int16_t>(
        Fixed2Short(wrap32(std::int64_t{chord->GetWidth(GetSize())} - chord->m_fxExtra)) / 2);
}

// Band 0 is the staff with its margins, and band k is lyric line k, stacked below it. Only top and
// bottom are written, measured from the staff's own top without m_nZoneTop; an index out of range
// leaves rect as it was.
void CUStaff::GetBandRect(std::int16_t k, CUMacRect& rect) const {
    if (k < 0 || k > LyricLineCount()) return;
    std::int64_t top = 0;
    std::int64_t bottom = 4 * std::int64_t{m_nLineSpace} + m_nSpaceAbove + m_nSpaceBelow;
    for (std::int16_t j = 1; j <= k; ++j) {
        top = bottom;
        bottom += m_anLyricHeight[static_cast<std::size_t>(j - 1)];
    }
    rect.top = wrap16(top);
    rect.bottom = wrap16(bottom);
}

void CUStaffList::Load(PageBytes block, std::int16_t) {
    std::int16_t index = GetCount();
    forEachRecord(block, [&](PageBytes record, std::int32_t) {
        auto staff = std::make_unique<CUStaff>();
        // A record that does not load is passed over without using up an index.
        if (!staff->Load(record, 1, CUPage::kRevision)) return true;
        if (!InsertAt(index, staff.get())) return false;
        // Ownership passes to the list only once the insertion has succeeded; until then the
        // unique_ptr frees the staff on every exit.
        staff.release();
        ++index;
        return true;
    });
}

// ---- CUPage ----

CUPage::CUPage() : m_pStaffList(std::make_unique<CUStaffList>()), m_pGraphList(std::make_unique<CUCmpsGraphList>()) {}

// Copies the plain values but gives the new page empty lists, so staves and graphs are neither
// shared nor duplicated.
CUPage::CUPage(const CUPage& other)
    : CUJoin(other), m_nKept(other.m_nKept), m_nValueA(other.m_nValueA), m_byFlag(other.m_byFlag),
      m_nValueB(other.m_nValueB), m_nValueC(other.m_nValueC), m_pStaffList(std::make_unique<CUStaffList>()),
      m_pGraphList(std::make_unique<CUCmpsGraphList>()), m_reserved(other.m_reserved) {}

CUPage& CUPage::operator=(const CUPage& other) {
    // Without this check, assigning a page to itself would empty its lists.
    if (this == &other) return *this;
    CUJoin::operator=(other);
    m_nKept = other.m_nKept;
    m_nValueA = other.m_nValueA;
    m_byFlag = other.m_byFlag;
    m_nValueB = other.m_nValueB;
    m_nValueC = other.m_nValueC;
    m_pStaffList = std::make_unique<CUStaffList>();
    m_pGraphList = std::make_unique<CUCmpsGraphList>();
    m_reserved = other.m_reserved;
    return *this;
}

CUPage::~CUPage() = default;

void CUPage::AlterMacCPageData(PageBytes block) {
    m_nKept = 0;
    m_pPrev = nullptr;
    m_pNext = nullptr;
    // A shorter header leaves these four values as they were.
    if (block.size() >= kPageHeaderBytes) {
        m_nValueA = i16be(at(block, kPageValueAAt));
        m_byFlag = at(block, kPageFlagAt).u8();
        m_nValueB = i16be(at(block, kPageValueBAt));
        m_nValueC = i16be(at(block, kPageValueCAt));
    }
    // Both lists are null after this call, not empty; SetNewInfos creates them again.
    m_pStaffList.reset();
    m_pGraphList.reset();
}

// The block starts with its own big-endian length, and that many bytes must be readable.
void CUPage::AlterMacCPageData(char* block) {
    if (!block) return;
    AlterMacCPageData(PageBytes(reinterpret_cast<const std::uint8_t*>(block), std::max<std::size_t>(be32At(block), 4)));
}

void CUPage::SetNewInfos(PageBytes data, std::int16_t revision) {
    m_pGraphList.reset();
    m_pStaffList.reset();
    // The page header block counts its own length field.
    constexpr std::size_t kHeaderAt = 4;
    PageBytes header;
    // If the header length cannot be read, both following blocks are looked for at the end of the
    // data.
    std::size_t next = data.size();
    platform::ByteReader in = at(data, kHeaderAt);
    const std::uint32_t declared = in.u32be();
    if (in.ok()) {
        // The declared length is held between its own four bytes and what the data still has. A
        // length of 26 puts the graph block at offset 30.
        const std::size_t length = std::min<std::size_t>(std::max<std::uint32_t>(declared, 4), data.size() - kHeaderAt);
        header = data.subspan(kHeaderAt, length);
        next = kHeaderAt + length;
    }
    // AlterMacCPageData zeroes m_nKept, so the value is carried across the call.
    const std::int32_t kept = m_nKept;
    AlterMacCPageData(header);
    m_nKept = kept;
    // Replaces whatever flag the header supplied, so it must come after the header is read.
    m_byFlag = 1;
    try {
        PageBytes block;
        m_pGraphList = std::make_unique<CUCmpsGraphList>();
        blockAt(data, next, block, next);
        m_pGraphList->Load(block, revision, kRevision);
        m_pStaffList = std::make_unique<CUStaffList>();
        blockAt(data, next, block, next);
        m_pStaffList->Load(block, revision);
    } catch (const std::bad_alloc&) {
        // What could not be had stays absent.
    }
}

// No size is passed, so the caller must supply a buffer that really holds the lengths it declares.
// Lengths of 26, 10 and 100 move the extent from 4 to 30, 44 and 148.
void CUPage::SetNewInfos(char* data, short revision) {
    if (!data) return;
    // Extent from the block lengths: 4 + L0, then LG and LS each after its count.
    std::uint64_t extent = 4;
    extent += std::max<std::uint32_t>(be32At(data + extent), 4);
    extent += 4 + std::uint64_t{be32At(data + extent)};
    extent += 4 + std::uint64_t{be32At(data + extent)};
    SetNewInfos(PageBytes(reinterpret_cast<const std::uint8_t*>(data), static_cast<std::size_t>(extent)), revision);
}

// Each bound is checked before the read that relies on it, in 64 bits so that large lengths cannot
// wrap the sums. With a first offset of 100 and lengths 200 and 50, the lengths are read at 100
// and 300 and the page data starts at 358. The page data is a view into the buffer, which must
// outlive it, and is empty when the buffer ends exactly there.
std::optional<PageEnvelope> ReadPageEnvelope(PageBytes buffer) {
    constexpr std::uint64_t kDocumentBlockMin = 96;  // through the printable height at 94
    constexpr std::size_t kWidthAt = 92;
    const std::uint64_t size = buffer.size();
    platform::ByteReader in(buffer);
    const std::uint64_t h = in.u16be();
    if (in.failed() || h + 4 > size) return std::nullopt;
    const std::uint64_t l1 = at(buffer, static_cast<std::size_t>(h)).u32be();
    if (h + l1 + 4 > size || l1 < kDocumentBlockMin || h + kDocumentBlockMin > size) return std::nullopt;
    const std::uint64_t l2 = at(buffer, static_cast<std::size_t>(h + l1)).u32be();
    if (h + l1 + l2 + 8 > size) return std::nullopt;
    PageEnvelope envelope;
    platform::ByteReader sizes = at(buffer, static_cast<std::size_t>(h + kWidthAt));
    envelope.width = i16be(sizes);
    envelope.height = i16be(sizes);
    envelope.pageData = buffer.subspan(static_cast<std::size_t>(h + l1 + l2 + 8));
    return envelope;
}
