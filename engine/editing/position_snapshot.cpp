// Position snapshots: the places of every symbol and the geometry of measures, blocks and pages kept
// aside and put back. The measure keeps its geometry in its layout bytes; blocks and pages in their own
// saved members. Our block has no scroll word, so a block keeps its rectangle and measure columns.
#include <cstring>
#include <functional>

#include "engine/editing/kv_doc.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"

namespace {

// The measure's layout bytes: left inset, top, the rectangle, header width and usable width.
struct MeasGeometry {
    std::int16_t leftInset;
    std::int16_t top;
    std::int32_t left, rectTop, right, bottom;
    std::int16_t headerWidth;
    std::uint16_t realWidth;
};
static_assert(sizeof(MeasGeometry) <= sizeof(CKvMeas::layout_), "the layout bytes hold a measure's geometry");

void saveMeas(CKvMeas& meas) {
    const MeasGeometry g{meas.m_nLeftInset,
                         meas.m_nTop,
                         static_cast<std::int32_t>(meas.m_rcMeas.left),
                         static_cast<std::int32_t>(meas.m_rcMeas.top),
                         static_cast<std::int32_t>(meas.m_rcMeas.right),
                         static_cast<std::int32_t>(meas.m_rcMeas.bottom),
                         meas.m_nHeaderWidth,
                         meas.m_nRealWidth};
    std::memcpy(meas.layout_, &g, sizeof g);
}

void restoreMeas(CKvMeas& meas) {
    MeasGeometry g{};
    std::memcpy(&g, meas.layout_, sizeof g);
    meas.m_nLeftInset = g.leftInset;
    meas.m_nTop = g.top;
    meas.m_rcMeas = CRect(g.left, g.rectTop, g.right, g.bottom);
    meas.m_nHeaderWidth = g.headerWidth;
    meas.m_nRealWidth = g.realWidth;
}

// Every measure of the staves and ossia staves, and every page.
void forEachPart(CKvDoc& doc, const std::function<void(CKvMeas&)>& meas, const std::function<void(CKvPage&)>& page) {
    if (CKvSystem* system = doc.mainSystem()) {
        for (short s = 0; s < system->GetStaffNum(); ++s)
            if (CKvStaff* staff = system->GetStaff(s))
                for (long m = 0; m < staff->GetMeasNum(); ++m)
                    if (CKvMeas* each = staff->GetMeas(m)) meas(*each);
        for (short s = 0; s < system->GetOssiaStaffNum(); ++s)
            if (CKvStaff* staff = system->GetOssiaStaff(s))
                for (long m = 0; m < staff->GetMeasNum(); ++m)
                    if (CKvMeas* each = staff->GetMeas(m)) meas(*each);
    }
    for (short p = 0; p < doc.GetPageNum(); ++p)
        if (CKvPage* each = doc.GetPage(p)) page(*each);
}

void forEachChild(CKvObject& parent, void (CKvMsg::*action)()) {
    for (short i = 0; i < parent.GetMsgNum(); ++i)
        if (CKvMsg* child = parent.GetMsg(i)) (child->*action)();
}

void forEachBlock(CKvPage& page, const std::function<void(CKvBlock&)>& visit) {
    for (auto& block : page.m_arrBlock) visit(*block);
    for (auto& block : page.m_arrOssiaBlock) visit(*block);
}

}  // namespace

void CKvMsg::BackupPosition() {
    m_posSaved = SavedPosition{m_nX, m_nY, m_nX2, m_nY2, m_nStem, m_wLayoutC, m_wLayoutD};
    forEachChild(*this, &CKvMsg::BackupPosition);
}

void CKvMsg::FeedBackPosition() {
    m_nX = m_posSaved.x;
    m_nY = m_posSaved.y;
    m_nX2 = m_posSaved.x2;
    m_nY2 = m_posSaved.y2;
    m_nStem = m_posSaved.stem;
    m_wLayoutC = m_posSaved.layoutC;
    m_wLayoutD = m_posSaved.layoutD;
    forEachChild(*this, &CKvMsg::FeedBackPosition);
}

void CKvDoc::BackupPoisition() {
    forEachPart(
        *this,
        [](CKvMeas& meas) {
            saveMeas(meas);
            forEachChild(meas, &CKvMsg::BackupPosition);
        },
        [](CKvPage& page) {
            page.m_rcPageSaved = page.m_rcPage;
            for (auto& msg : page.m_arrMsg) msg->BackupPosition();
            forEachBlock(page, [](CKvBlock& block) { block.m_savedLayout = {block.m_rcBlock, block.m_arrMeasX}; });
        });
}

void CKvDoc::FeedBackPosition() {
    forEachPart(
        *this,
        [](CKvMeas& meas) {
            restoreMeas(meas);
            forEachChild(meas, &CKvMsg::FeedBackPosition);
        },
        [](CKvPage& page) {
            page.m_rcPage = page.m_rcPageSaved;
            for (auto& msg : page.m_arrMsg) msg->FeedBackPosition();
            forEachBlock(page, [](CKvBlock& block) {
                block.m_rcBlock = block.m_savedLayout.rect;
                // A block made after the snapshot has no columns kept: it keeps its own.
                if (!block.m_savedLayout.measX.empty()) block.m_arrMeasX = block.m_savedLayout.measX;
            });
        });
}
