// Page and staff graphic records: read and held, not converted.
#include <algorithm>

#include "engine/import/page_data.h"
#include "engine/import/page_data_records.h"
#include "platform/core/rounding.h"

using namespace quorbel::page_data;
using platform::wrap16;
using platform::wrapU8;

namespace {

// Turns a block of graphic records into typed nodes of a page's or staff's graphic list. The
// list's Load walks the framed records, picks a class by kind and lets that object read its own
// record; the shared fields go through ReadCommon and the points through LoadPoints. Offsets count
// from the start of the record, so they include its 8-byte length and kind. An object joins the
// list only after its Load succeeds, and the list owns it from then on.
constexpr std::size_t kOwnerAt = 16;
constexpr std::size_t kRect1At = 20;
constexpr std::size_t kByteCAt = 36;
constexpr std::size_t kAnchorAt = 40;
constexpr std::size_t kValuesAt = 84;
// The three 32-bit values at 84 end at 96, so this single size covers each field ReadCommon takes.
constexpr std::size_t kGraphicCommonBytes = 96;
constexpr std::size_t kPointsAt = 124;
constexpr std::size_t kPointBytes = 4;
// Two points from 124 end at 132, so the line values follow the second point directly.
constexpr std::size_t kLineValuesAt = 132;
constexpr std::size_t kTextCountAt = 132;

// Graphic kinds; 9 to 11 have no class and are skipped.
enum GraphKind : std::int32_t {
    kBrace = 1, kBracket = 2, kCurve3 = 3, kCurve4 = 4, kDynamicLine = 5, kLine = 6, kNCharLine = 7,
    kOneBracket = 8, kText = 12, kTrilLine = 13, kBrack = 14, kThickLine = 15,
};

CUMacRect readRect(platform::ByteReader& in) {
    CUMacRect r;
    r.top = i16be(in);
    r.left = i16be(in);
    r.bottom = i16be(in);
    r.right = i16be(in);
    return r;
}

// A raw byte block whose 32-bit count is at offset: negative counts are 0, the block is cut to the record.
std::vector<std::uint8_t> rawBlock(PageBytes record, std::size_t offset, std::size_t& next) {
    // When the count field is outside the record, blockAt leaves the block empty and sets next to
    // the record's end, so a further call from there gives an empty block too.
    PageBytes block;
    blockAt(record, offset, block, next);
    return {block.begin(), block.end()};
}

}  // namespace

bool CUGraphObjCmps::ReadCommon(PageBytes record) {
    if (record.size() < kGraphicCommonBytes) return false;
    m_pPrev = m_pNext = nullptr;
    platform::ByteReader in = at(record, kOwnerAt);
    m_byOwner = in.u8();
    m_byA = in.u8();
    m_byB = in.u8();
    in.seek(kRect1At);
    m_rect1 = readRect(in);
    m_rect2 = readRect(in);
    m_byC = at(record, kByteCAt).u8();
    ReadPoint(m_anchor, record.subspan(kAnchorAt));
    in.seek(kValuesAt);
    m_nD = i32be(in);
    m_nE = i32be(in);
    m_nF = i32be(in);
    return in.ok();
}

// The destination keeps its old value when the source holds fewer than four bytes.
void CUGraphObjCmps::ReadPoint(CUMacPoint& destination, PageBytes source) const {
    platform::ByteReader in(source);
    const std::int16_t v = i16be(in);
    const std::int16_t h = i16be(in);
    if (in.ok()) destination = {v, h};
}

bool CUGraphObjCmps::Load(PageBytes record, std::int32_t) { return ReadCommon(record); }

// The size is tested before anything is stored: two points need 132 bytes, three 136 and four 140.
// The count must not exceed the four elements of m_points.
bool CUGraphObjCmps::LoadPoints(PageBytes record, std::size_t count) {
    if (record.size() < kPointsAt + count * kPointBytes || !ReadCommon(record)) return false;
    for (std::size_t i = 0; i < count; ++i) ReadPoint(m_points[i], record.subspan(kPointsAt + i * kPointBytes));
    return true;
}

bool CUGraphObjBrace::Load(PageBytes record, std::int32_t) { return LoadPoints(record, 2); }
bool CUGraphObjBracket::Load(PageBytes record, std::int32_t) { return LoadPoints(record, 4); }
bool CUGraphObjCurve3::Load(PageBytes record, std::int32_t) { return LoadPoints(record, 3); }
bool CUGraphObjCurve4::Load(PageBytes record, std::int32_t) { return LoadPoints(record, 4); }
bool CUGraphObjDynamicLine::Load(PageBytes record, std::int32_t) { return LoadPoints(record, 2); }
bool CUGraphObjOneBracket::Load(PageBytes record, std::int32_t) { return LoadPoints(record, 3); }
bool CUGraphObjTrilLine::Load(PageBytes record, std::int32_t) { return LoadPoints(record, 2); }
bool CUGraphObjBrack::Load(PageBytes record, std::int32_t) { return LoadPoints(record, 2); }
bool CUGraphObjThickLine::Load(PageBytes record, std::int32_t) { return LoadPoints(record, 2); }

bool CUGraphObjLineCmps::Load(PageBytes record, std::int32_t) {
    if (record.size() < kLineValuesAt + 4 || !LoadPoints(record, 2)) return false;
    platform::ByteReader in = at(record, kLineValuesAt);
    m_line[0] = i16be(in);
    m_line[1] = i16be(in);
    return in.ok();
}

bool CUGraphObjTextCmps::Load(PageBytes record, std::int32_t) {
    if (record.size() < kTextCountAt + 4 || !ReadCommon(record)) return false;
    std::size_t next = 0;
    m_text = rawBlock(record, kTextCountAt, next);
    // The style count has no fixed place; it follows the text. With 10 text bytes the text fills
    // 136 to 145 and the style count is read at 146.
    m_style = rawBlock(record, next, next);
    // Replaces the second rectangle that ReadCommon took from the record.
    m_rect2 = m_rect1;
    return true;
}

void CUCmpsGraphList::Load(PageBytes block, std::int16_t ownerCode, std::int16_t) {
    forEachRecord(block, [&](PageBytes record, std::int32_t kind) {
        std::unique_ptr<CUGraphObjCmps> graph;
        switch (kind) {
        case kBrace: graph = std::make_unique<CUGraphObjBrace>(); break;
        case kBracket: graph = std::make_unique<CUGraphObjBracket>(); break;
        case kCurve3: graph = std::make_unique<CUGraphObjCurve3>(); break;
        case kCurve4: graph = std::make_unique<CUGraphObjCurve4>(); break;
        case kDynamicLine: graph = std::make_unique<CUGraphObjDynamicLine>(); break;
        case kLine: graph = std::make_unique<CUGraphObjLineCmps>(); break;
        case kNCharLine: graph = std::make_unique<CUGraphObjNCharLine>(); break;
        case kOneBracket: graph = std::make_unique<CUGraphObjOneBracket>(); break;
        case kText: graph = std::make_unique<CUGraphObjTextCmps>(); break;
        case kTrilLine: graph = std::make_unique<CUGraphObjTrilLine>(); break;
        case kBrack: graph = std::make_unique<CUGraphObjBrack>(); break;
        case kThickLine: graph = std::make_unique<CUGraphObjThickLine>(); break;
        // Answering true skips just this record; false would end the whole walk.
        default: return true;
        }
        if (!graph->Load(record, 1)) return true;
        // Must come after Load, which fills the same member from the record's own owner byte.
        graph->m_byOwner = wrapU8(ownerCode);
        // The unique_ptr lets go only once the list has accepted the node, so a refused node is
        // still deleted here.
        if (!InsertAt(GetCount(), graph.get())) return false;
        graph.release();
        return true;
    });
}
