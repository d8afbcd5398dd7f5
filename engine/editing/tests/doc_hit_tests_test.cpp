// The document's hit tests: pages on screen, the nearest block and measure, notes and handles under a
// point, picture corners, the MIDI key at a point and staff connections; a round trip over a generated score.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "engine/editing/drum_table.h"
#include "engine/editing/tests/selection_fixture.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_system.h"
#include "engine/model/picture_msg.h"

using testing_doc::SelDoc;

namespace {

// Scoped switch for the static multi-page flag: the destructor clears it even when an assertion
// leaves the block early, so later tests start in single-page mode. It sets 0 rather than the
// former value, so two of these must not be nested.
struct MultiPage {
    explicit MultiPage(int on) { CKvCtrlTool::m_fIsMultiPage = on; }
    ~MultiPage() { CKvCtrlTool::m_fIsMultiPage = 0; }
};

// In single-page mode all three pages sit at left 0. In multi-page mode they stand side by side
// with a gap of 50, so page p starts at p * (w + 50).
TEST(DocHitTests, PagesOnScreenAndThePageUnderAPoint) {
    SelDoc d(1, 18);  // three pages
    ASSERT_EQ(d.doc.GetPageNum(), 3);
    const int w = d.doc.GetOnePageScreenSize().cx;
    for (short p = 0; p < 3; ++p) EXPECT_EQ(d.doc.GetPageScreenPos(&d.page(p)).left, 0);
    {
        MultiPage multi(1);
        EXPECT_EQ(d.doc.GetPageScreenPos(&d.page(1)).left, w + 50);
        EXPECT_EQ(d.doc.GetPageScreenPos(&d.page(2)), CRect(2 * (w + 50), 0, 2 * (w + 50) + w,
                                                             d.doc.GetOnePageScreenSize().cy));
        // The two points lie on either side of the 50 gap's width past the last page. Both answer
        // page 2, because a point right of all pages falls to the last one.
        const int right = d.doc.GetPageScreenPos(&d.page(2)).right;
        for (const int beyond : {40, 60}) {
            EXPECT_EQ(d.doc.GetCurrentPage(POINT{right + beyond, 10}), &d.page(2)) << beyond;
            EXPECT_EQ(d.doc.m_nCurPage, 2);
        }
        // Page 1 starts at w + 50, so this point is 10 inside it. The next one, left of page 0,
        // falls to the first page. GetCurrentPage also stores the index it found, which the last
        // check reads back.
        EXPECT_EQ(d.doc.GetCurrentPage(POINT{w + 60, 10}), &d.page(1));
        EXPECT_EQ(d.doc.GetCurrentPage(POINT{-60, 10}), &d.page(0));
        EXPECT_EQ(d.doc.m_nCurPage, 0);
    }
    // A current page index beyond the pages answers null.
    d.doc.m_nCurPage = 7;
    // Three pages give the indices 0 to 2, so 7 points past the page list. Each of the three hit
    // tests has to check the index before it fetches the page.
    EXPECT_EQ(d.doc.GetPointedSystem(POINT{10, 10}), nullptr);
    EXPECT_EQ(d.doc.GetPointedNoteMsg(POINT{10, 10}, 0), nullptr);
    EXPECT_EQ(d.doc.GetPointedMeas(POINT{10, 10}, nullptr, 1, nullptr), nullptr);
}

TEST(DocHitTests, NearestBlockByEdgeDistanceAndTheOssiaBlock) {
    SelDoc d(1, 12);
    d.doc.JumpToPage(0);
    CKvPage& page = d.page(0);
    ASSERT_EQ(page.GetBlockNum(), 2);
    CKvBlock& upper = *page.GetBlock(0);
    CKvBlock& lower = *page.GetBlock(1);
    // The rectangles are set by hand after layout, so the distances below can be read off: the
    // upper block ends at 200, the lower one begins at 240.
    upper.m_rcBlock = CRect(0, 100, 1000, 200);
    lower.m_rcBlock = CRect(0, 240, 1000, 340);
    const int x = 500;
    CKvBlock* chosen = nullptr;
    // Edge distances 10 (upper's bottom) and 30 (lower's top): the first.
    EXPECT_NE(d.doc.GetPointedMeas(POINT{x, 210}, nullptr, 0, &chosen), nullptr);
    EXPECT_EQ(chosen, &upper);
    // Inside the upper block but close to the lower block's top.
    d.doc.GetPointedMeas(POINT{x, 235}, nullptr, 0, &chosen);
    // At y 235 the distance to upper's bottom edge is 35 and to lower's top edge 5, so lower is
    // chosen.
    EXPECT_EQ(chosen, &lower);
    // Outside every horizontal range: still the nearest.
    d.doc.GetPointedMeas(POINT{5000, 190}, nullptr, 0, &chosen);
    // x 5000 is far past the right edge at 1000, and y 190 is 10 from upper's bottom but 50 from
    // lower's top. Only the vertical distance decides.
    EXPECT_EQ(chosen, &upper);

    // The unique_ptr frees the block if the assertion on Create fails. After release the page
    // holds it, and the raw pointer taken just before serves for the comparisons.
    auto ossia = std::make_unique<CKvBlock>();
    ASSERT_EQ(ossia->Create(&page, POINT{0, 0}, &d.system(), 3, 2), 1);
    ossia->m_nBlockType = CKvBlock::kOssiaBlock;
    ossia->m_rcBlock = CRect(0, 220, 1000, 230);
    CKvBlock* ossiaBlock = ossia.get();
    page.AddOssiaBlock(ossia.release());
    // 215: upper 15, ossia 5: the ossia block; 205: upper 5, ossia 15: the normal one; equal distances: ossia.
    d.doc.GetPointedMeas(POINT{x, 215}, nullptr, 1, &chosen);
    EXPECT_EQ(chosen, ossiaBlock);
    // This call passes 1 as third argument, and the block it hits becomes the current one.
    EXPECT_EQ(d.doc.m_pCurBlock, ossiaBlock);
    d.doc.GetPointedMeas(POINT{x, 205}, nullptr, 0, &chosen);
    EXPECT_EQ(chosen, &upper);
    d.doc.GetPointedMeas(POINT{x, 210}, nullptr, 0, &chosen);
    EXPECT_EQ(chosen, ossiaBlock);
    EXPECT_EQ(d.doc.GetPointedMeasOfPage(POINT{x, 215}, nullptr, &page), ossiaBlock->GetStaff(0)->GetMeas(3));
    // The two calls before with 0 as third argument hit the upper and the ossia block without
    // changing the current block. It is still the one set by the call with 1, so OneStep refuses
    // with -2.
    EXPECT_EQ(d.doc.OneStep(1), -2) << "no moving up and down in an ossia block";
    EXPECT_EQ(d.doc.GetCurrentStaffNum(), 0);

    // Outside every block: no staff, no current block.
    EXPECT_EQ(d.doc.GetPointedStaff(POINT{x, 5000}), nullptr);
    EXPECT_EQ(d.doc.m_pCurBlock, nullptr);
}

// The same point is tested twice with only the third argument changed. With 0 the note is found
// but caret, beam and chord fields stay as they were; with 1 the caret moves to the note's measure
// and its beam is recorded.
TEST(DocHitTests, HandleTestWithoutTheCaretFlagLeavesCaretAndContext) {
    SelDoc d(2, 12);
    d.doc.JumpToPage(0);
    CKvMeas& m = d.meas(1, 1);
    // The note sits in a beam group, so the hit test has to descend into the container and can
    // report it as m_pHitBeam.
    CKvMsg* beam = d.add(m, MsgKind::Beam, 40, 0, 1, 4);
    CKvMsg* a = d.add(*beam, MsgKind::Note, 40, 0, 1, 4);
    d.add(*beam, MsgKind::Note, 120, 0, 1, 4);
    const CPoint head = d.headCentre(m, *a);
    CKvMsg* const before = d.doc.m_pHitChord;
    CKvMeas* const caret = d.doc.m_pCurMeas;
    EXPECT_EQ(d.doc.GetCtrlPointedMsg(head, 0, 0, head), a);
    EXPECT_EQ(d.doc.m_pCurMeas, caret);
    EXPECT_EQ(d.doc.m_pHitBeam, nullptr);
    EXPECT_EQ(d.doc.m_pHitChord, before);
    EXPECT_EQ(d.doc.GetCtrlPointedMsg(head, 0, 1, head), a);
    EXPECT_EQ(d.doc.m_pCurMeas, &m);
    EXPECT_EQ(d.doc.m_pHitBeam, beam);
    EXPECT_EQ(d.doc.m_nCurStaff, 1);
    // The staff index counts from 0 but the caret's measure number from 1: measure index 1 on
    // staff 1 gives 1 and 2.
    EXPECT_EQ(d.doc.m_wCaretMeasNo, 2);

    // The handle under the screen point decides the pointer: any tool outside entry mode, else by palette.
    const CRect screen = d.doc.GetPageScreenPos(&d.page(0));
    // headCentre gives page coordinates, while IsCtrlPoint expects a screen point, so the page's
    // screen offset is added.
    const CPoint onScreen(head.x + screen.left, head.y + screen.top);
    EXPECT_EQ(d.doc.IsCtrlPoint(onScreen), 1);
    // From here entry mode is on and the selected tool decides: the same head handle counts for
    // button 4 but not for 28 or 20.
    d.doc.m_CtrlTool.editMode_ = 2;
    CKvCtrlTool::m_wEditCtrlGroupID = 2;
    CKvCtrlTool::m_wEditPushButtonID = 28;
    EXPECT_EQ(d.doc.IsCtrlPoint(onScreen), 0) << "tie tool";
    CKvCtrlTool::m_wEditPushButtonID = 4;
    EXPECT_EQ(d.doc.IsCtrlPoint(onScreen), 1);
    CKvCtrlTool::m_wEditPushButtonID = 20;
    EXPECT_EQ(d.doc.IsCtrlPoint(onScreen), 0) << "head handle with a mark tool";
    CKvCtrlTool::m_wEditCtrlGroupID = 2;
    // Button 4 accepted the handle above, so the 0 that follows can only come from the point being
    // far off the page.
    CKvCtrlTool::m_wEditPushButtonID = 4;
    EXPECT_EQ(d.doc.IsCtrlPoint(CPoint(-5000, -5000)), 0);
}

TEST(DocHitTests, PictureCornersAndConnections) {
    const CRect rc(100, 100, 200, 150);
    struct Case {
        POINT p;
        int status;
    };
    // The rectangle spans 100 to 200 by 100 to 150. Corners run clockwise from 1201 at the top
    // left to 1204 at the bottom left, 1200 is the inside and -1 a miss. A corner still catches a
    // point 3 units off (97) but not 4 (96).
    for (const Case& c : std::initializer_list<Case>{{{100, 100}, 1201}, {{97, 100}, 1201}, {{96, 100}, -1},
                                                     {{200, 100}, 1202}, {{202, 152}, 1203}, {{100, 150}, 1204},
                                                     {{150, 120}, 1200}, {{300, 120}, -1}})
        EXPECT_EQ(CKvDoc::GetPtInRectStatus(c.p, rc), c.status) << c.p.x << "," << c.p.y;

    SelDoc d(3, 6);
    d.doc.JumpToPage(0);
    auto* picture = new CKvImageMsg();
    picture->x_ = 100;
    picture->y_ = 100;
    picture->width_ = 100;
    picture->height_ = 50;
    // The picture has the same rectangle as rc above, so (150, 120) is inside it again. The second
    // argument picks the list it goes into, and the lookup below must name the same one.
    d.page(0).AddImageMsg(picture, 1);
    short status = 0;
    EXPECT_EQ(d.doc.GetCtrlPointedImageMsgStatus(CPoint(150, 120), status, 1), picture);
    EXPECT_EQ(status, 1200);
    EXPECT_EQ(d.doc.GetCtrlPointedImageMsgStatus(CPoint(150, 120), status, 0), nullptr) << "the other list";
    // A miss must overwrite the status too: it still held 1200 from the successful call.
    EXPECT_EQ(status, -1);

    CKvBlock& block = *d.page(0).GetBlock(0);
    for (const unsigned char bit : {1, 2, 4, 8}) EXPECT_EQ(d.doc.IsConnectStaffEnd(block, 2, bit), 1);
    CKvStaff& s0 = *d.system().GetStaff(0);
    CKvStaff& s1 = *d.system().GetStaff(1);
    CKvStaff& s2 = *d.system().GetStaff(2);
    // The join bytes are masks with one bit per kind of connection. Here bit 2 joins all three
    // staves: begin on the first, member on the middle, end on the last.
    s0.m_byJoinBegin = 2;
    s1.m_byJoinMember = 2;
    s2.m_byJoinEnd = 2;
    EXPECT_EQ(d.doc.IsConnectStaffEnd(block, 0, 2), 0);
    EXPECT_EQ(d.doc.IsConnectStaffEnd(block, 1, 2), 0);
    EXPECT_EQ(d.doc.IsConnectStaff(block, 0, 2), 0) << "a group's first staff";
    EXPECT_EQ(d.doc.IsConnectStaff(block, 1, 2), 1);
    EXPECT_EQ(d.doc.IsConnectStaff(block, 2, 2), 1);
    EXPECT_EQ(d.doc.IsConnectStaff(block, 1, 4), 0) << "no group of that kind";
    // A block that does not show the middle staff still looks through it.
    block.DeleteStaff(1, 1);
    EXPECT_EQ(d.doc.IsConnectStaffEnd(block, 0, 2), 0);
    // The block now shows only the first and last staff, yet clearing the hidden staff's member
    // bit ends the group at staff 0, although the last staff still carries its end bit.
    s1.m_byJoinMember = 0;
    EXPECT_EQ(d.doc.IsConnectStaffEnd(block, 0, 2), 1) << "the hidden staff ends it";
}

TEST(DocHitTests, MidiKeyAtStaffSteps) {
    SelDoc d(1, 6);
    d.doc.JumpToPage(0);
    CKvMeas& m = d.meas(0, 0);
    const SelDoc::Place at = d.placeOf(m);
    // Block left, measure offset and header width add up to where the notes begin; 40 more puts
    // the point clear of the clef.
    const int x = at.block->m_rcBlock.left + at.block->m_arrMeasX[0] + m.m_nHeaderWidth + 40;
    // The staff's y in the block is its bottom line. Each step up is 10 units, so 80 above it is
    // eight steps, from E4 to F5.
    const int bottom = at.block->m_rcBlock.top + at.block->m_arrStaffY[0];
    // Treble clef: bottom line E4 (64), one step up F4, the top line F5.
    EXPECT_EQ(d.doc.GetMidiKey(POINT{x, bottom - 10}), 65);
    EXPECT_EQ(d.doc.GetMidiKey(POINT{x, bottom - 20}), 67);
    EXPECT_EQ(d.doc.GetMidiKey(POINT{x, bottom - 80}), 77);
    EXPECT_EQ(d.doc.GetMidiKey(POINT{-500, -500}), 0) << "outside every measure";

    // A drum staff: a step above the table's steps takes the plain head instead of reading outside it.
    std::vector<std::unique_ptr<_DRUMTABLEITEM>> tables;
    tables.push_back(std::make_unique<_DRUMTABLEITEM>());
    SetDrumTable(&tables);
    // Type 2 makes it a drum staff, so the key now comes from the table instead of the clef. The
    // point 200 above the bottom line is 20 steps up. Only a non-negative result is asked for.
    d.system().GetStaff(0)->m_byStaffType = 2;
    EXPECT_GE(d.doc.GetMidiKey(POINT{x, bottom - 200}), 0);
    EXPECT_GE(d.doc.GetMidiKey(POINT{x, bottom - 10}), 0);
    // The table pointer refers to the local vector, so it must be cleared before the vector goes
    // out of scope.
    SetDrumTable(nullptr);
}

// Every note whose head overlaps no other is found at its head's centre, and the caret goes there.
TEST(DocHitTests, RoundTripOverAGeneratedThreePageScore) {
    SelDoc d(2, 18);
    ASSERT_EQ(d.doc.GetPageNum(), 3);
    // The seed is fixed, but the standard leaves the distributions' algorithm to the library, so
    // the score may differ between standard libraries.
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> xs(0, 15);
    std::uniform_int_distribution<int> ys(-8, 0);
    std::uniform_int_distribution<int> shape(0, 3);
    struct Placed {
        CKvMsg* note;
        CKvMsg* container;
        CKvMeas* meas;
    };
    std::vector<Placed> placed;
    for (short s = 0; s < 2; ++s) {
        for (short i = 0; i < 18; ++i) {
            CKvMeas& m = d.meas(s, i);
            for (int k = 0; k < 3; ++k) {
                // x falls on a grid of 16 from 0 to 240, y on staff steps of 10 from the bottom
                // line (0) up to the top line (-80). The coarse grid makes overlapping heads
                // likely, and these are sorted out below.
                const auto x = static_cast<short>(16 * xs(rng));
                const auto y = static_cast<short>(10 * ys(rng));
                switch (shape(rng)) {
                case 0: {
                    CKvMsg* chord = d.add(m, MsgKind::Chord, x, y);
                    placed.push_back({d.add(*chord, MsgKind::Note, x, y), chord, &m});
                    placed.push_back({d.add(*chord, MsgKind::Note, x, static_cast<short>(y - 40)), chord, &m});
                    break;
                }
                case 1: {
                    CKvMsg* beam = d.add(m, MsgKind::Beam, x, y, 1, 4);
                    placed.push_back({d.add(*beam, MsgKind::Note, x, y, 1, 4), beam, &m});
                    break;
                }
                default: placed.push_back({d.add(m, MsgKind::Note, x, y), nullptr, &m}); break;
                }
            }
        }
    }
    int tested = 0;
    for (const Placed& p : placed) {
        const SelDoc::Place at = d.placeOf(*p.meas);
        const CPoint c = d.headCentre(*p.meas, *p.note);
        // Where heads overlap, the hit test may rightly answer the other note, so such notes are
        // skipped. Only heads of the same measure are compared; the test relies on heads of
        // different measures not meeting.
        bool alone = true;
        for (const Placed& q : placed) {
            if (q.note == p.note || q.meas != p.meas) continue;
            CRect a, b, meet;
            // Control point 0 is the head's rectangle relative to its note. Shifted by the note's
            // real x and its y, both rectangles share the measure's origin and can be intersected.
            p.note->ConvertRectByZoom(*p.note->m_arrCtrlPoint[0], a, 0);
            q.note->ConvertRectByZoom(*q.note->m_arrCtrlPoint[0], b, 0);
            a.OffsetRect(p.meas->GetRealPosX(p.note), p.note->m_nY);
            b.OffsetRect(q.meas->GetRealPosX(q.note), q.note->m_nY);
            if (meet.IntersectRect(a, b)) alone = false;
        }
        if (!alone) continue;
        short pageIndex = 0;
        for (short i = 0; i < d.doc.GetPageNum(); ++i)
            if (&d.page(i) == at.block->m_pPage) pageIndex = i;
        // The hit test searches the current page only and c is in page coordinates, so the note's
        // page must be made current first.
        d.doc.m_nCurPage = pageIndex;
        // Cleared for each note, so that a chord or beam left from the previous hit cannot satisfy
        // the checks below.
        d.doc.m_pHitBeam = d.doc.m_pHitChord = nullptr;
        ASSERT_EQ(d.doc.GetPointedNoteMsg(c, 0), p.note) << "at " << c.x << "," << c.y;
        EXPECT_EQ(d.doc.m_pCurBlock, at.block);
        EXPECT_EQ(d.doc.m_nCurStaff, at.row);
        EXPECT_EQ(d.doc.m_nCurMeas, at.col);
        EXPECT_EQ(d.doc.m_pCurMeas, p.meas);
        EXPECT_EQ(d.doc.m_wCaretMeasNo, p.meas->indexInStaff() + 1);
        if (p.container && p.container->m_nKind == MsgKind::Chord) {
            EXPECT_EQ(d.doc.m_pHitChord, p.container);
        }
        if (p.container && p.container->m_nKind == MsgKind::Beam) {
            EXPECT_EQ(d.doc.m_pHitBeam, p.container);
        }
        ++tested;
    }
    // Guards against an empty pass: 2 staves, 18 measures and 3 symbols each give at least 108
    // notes, and more than 60 of them must have been free of overlap.
    EXPECT_GT(tested, 60);
}

}  // namespace
