/*
 * Takes a position snapshot of a small score, disturbs coordinates at several levels and checks
 * that restoring brings them back. BackupPoisition must run before the changes and
 * FeedBackPosition after them, on the same objects.
 */
#include <gtest/gtest.h>

#include "engine/editing/tests/doc_fixture.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_page.h"

using testing_doc::newSymbol;
using testing_doc::setGeometry;

namespace {

// Everything a position snapshot keeps, moved after the snapshot, comes back; a chord's member too.
TEST(PositionSnapshot, FeedBackPutsEveryPlaceAndGeometryBack) {
    CKvDoc doc;
    // Two measures per block split the four measures into two blocks, so block 1 exists on page 0.
    setGeometry(doc, 10, 2);
    ASSERT_EQ(doc.CreateDocument(2, 4, 1, 4, 4), 1);
    CKvMeas& meas = *doc.mainSystem()->GetStaff(1)->GetMeas(3);
    CKvMsg* chord = newSymbol(meas, MsgKind::Chord, 3, 1, 40);
    meas.CKvObject::AddMsg(chord, 1, 1);
    // The member is a child of the chord, so restoring it requires the snapshot to go below the
    // measure's direct children.
    CKvMsg* member = newSymbol(*chord, MsgKind::Note, 3, 1, 40);
    chord->CKvObject::AddMsg(member, 1, 1);
    member->m_nY = -30;
    member->m_nStem = -70;
    member->m_wLayoutD = 9;
    meas.m_rcMeas = CRect(5, 6, 300, 90);
    meas.m_nHeaderWidth = 33;
    meas.m_nRealWidth = 250;
    CKvPage& page = *doc.GetPage(0);
    CKvBlock& block = *page.GetBlock(1);
    const CRect pageRect = page.m_rcPage;
    const CRect blockRect = block.m_rcBlock;
    const std::vector<std::uint16_t> columns = block.m_arrMeasX;

    doc.BackupPoisition();
    member->m_nX = 99;
    member->m_nY = 7;
    member->m_nStem = 70;
    member->m_wLayoutD = 1;
    chord->m_nX = 120;
    meas.m_rcMeas = CRect(0, 0, 1, 1);
    meas.m_nHeaderWidth = 0;
    meas.m_nRealWidth = 1;
    // The earlier value of m_nTop is not recorded here, so the check below only asks that 555 is
    // gone.
    meas.m_nTop = 555;
    page.m_rcPage.OffsetRect(10, 10);
    block.m_rcBlock.OffsetRect(0, 200);
    block.m_arrMeasX.back() = 1;
    doc.FeedBackPosition();

    EXPECT_EQ(chord->m_nX, 40);
    EXPECT_EQ(member->m_nX, 40);
    EXPECT_EQ(member->m_nY, -30);
    EXPECT_EQ(member->m_nStem, -70);
    EXPECT_EQ(member->m_wLayoutD, 9);
    EXPECT_EQ(meas.m_rcMeas, CRect(5, 6, 300, 90));
    EXPECT_EQ(meas.m_nHeaderWidth, 33);
    EXPECT_EQ(meas.m_nRealWidth, 250);
    EXPECT_NE(meas.m_nTop, 555);
    EXPECT_EQ(page.m_rcPage, pageRect);
    EXPECT_EQ(block.m_rcBlock, blockRect);
    EXPECT_EQ(block.m_arrMeasX, columns);
}

}  // namespace
