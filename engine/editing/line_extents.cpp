// Where the far end of an octave, pedal or trill line or of a hairpin lies: the measure of its staff that
// the end falls in, and the end's position in that measure. Lines keep their length in block units from
// their start; the walk follows the measure columns of the block that shows the line's measure.
#include <cstdlib>

#include "engine/editing/insert_links.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_staff.h"
#include "platform/core/rounding.h"

namespace {

constexpr short kNotFound = -1;
constexpr short kMeasEnd = 255;  // the end of a measure, in measure units

bool isExtentLine(std::uint8_t kind) {
    return kind == MsgKind::OctaveLine || kind == MsgKind::PedalLine || kind == MsgKind::Hairpin ||
           kind == MsgKind::TrillLine || kind == MsgKind::Flower;
}

// The walk shared by both members; length is the line's signed extent in block units.
short measActedBy(CKvDoc& doc, CKvMsg& line, int length, short& endX) {
    auto* meas = line.m_pParent && line.m_pParent->m_nObjType == ObjType::Measure
                     ? dynamic_cast<CKvMeas*>(line.m_pParent)
                     : nullptr;
    CKvBlock* block = meas ? doc.GetBlockByMeas(meas) : nullptr;
    CKvStaff* staff = meas ? meas->staff() : nullptr;
    if (!block || !staff) return kNotFound;
    const long j0 = meas->indexInStaff() - block->m_nFirstMeas;
    if (j0 < 0 || static_cast<std::size_t>(j0) >= block->m_arrMeasX.size())
        throw quorbel::InvalidArgument("CKvDoc::GetMeasActedBy8va: block column out of range");
    const auto x = [&](long j) { return static_cast<int>(block->m_arrMeasX[static_cast<std::size_t>(j)]); };
    const std::int16_t start = platform::wrap16(x(j0) + meas->MeasXToAbsX(line.m_nX, line.m_nKind));
    std::int16_t end = platform::wrap16(start + length);
    if (j0 >= block->m_nMeasNum) return kNotFound;
    int count = 0;
    for (long j = j0; j < block->m_nMeasNum; ++j) {
        CKvMeas* column = staff->GetMeas(block->m_nFirstMeas + j);
        if (!column) break;
        const CRect& rc = column->m_rcMeas;
        if (rc.left > end || rc.right < start) continue;
        ++count;
        if (rc.right >= end) {
            if (static_cast<std::size_t>(j) >= block->m_arrMeasX.size())
                throw quorbel::InvalidArgument("CKvDoc::GetMeasActedBy8va: block column out of range");
            endX = column->AbsXToMeasX(platform::wrap16(end - x(j)), 0);
            return static_cast<short>(block->m_nFirstMeas + j0 + count - 1);
        }
    }
    if (count == 0) return kNotFound;
    endX = kMeasEnd;
    return static_cast<short>(block->m_nFirstMeas + j0 + count - 1);
}

}  // namespace

short CKvDoc::GetMeasActedBy8va(CKvMsg* pLine, short& endX) {
    if (!pLine || !isExtentLine(pLine->m_nKind)) return kNotFound;
    const int length = pLine->m_nKind == MsgKind::Hairpin ? std::abs(static_cast<int>(platform::wrap16(pLine->m_wValue)))
                                                          : static_cast<std::uint16_t>(pLine->m_nX2);
    return measActedBy(*this, *pLine, length, endX);
}

short CKvDoc::GetMeasActedByCrescendo(CKvMsg* pHairpin, short& endX) {
    if (!pHairpin || pHairpin->m_nKind != MsgKind::Hairpin) return kNotFound;
    return measActedBy(*this, *pHairpin, platform::wrap16(pHairpin->m_wValue), endX);
}

namespace quorbel {

long docMeasActedBy8va(CKvDoc& doc, CKvMsg& line, short& endX) { return doc.GetMeasActedBy8va(&line, endX); }
long docMeasActedByCrescendo(CKvDoc& doc, CKvMsg& hairpin, short& endX) {
    return doc.GetMeasActedByCrescendo(&hairpin, endX);
}

}  // namespace quorbel
