#pragma once

#include <memory>

#include "engine/editing/tests/doc_fixture.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_page.h"

namespace testing_doc {

// A laid-out score for the selection, hit-test and caret tests: staves x measures, blocks per page and
// measures per block as given, glyphs 12 x 10, line spacing 20.
struct SelDoc {
    CKvDoc doc;
    explicit SelDoc(short staves = 2, long measures = 12, int blocksPerPage = 2, int measPerBlock = 3) {
        quorbel::resetEngineContext();
        setGeometry(doc, blocksPerPage, measPerBlock);
        EXPECT_EQ(doc.CreateDocument(staves, measures, 1, 4, 4), 1);
        doc.m_nLineSpace = 20;
        doc.m_CtrlTool.resolutionX_ = doc.m_CtrlTool.resolutionY_ = 96;
        for (int e = 0; e < SymbolEntry::Count; ++e) doc.SymbolSize(e) = CSize(12, 10);
    }
    ~SelDoc() { quorbel::resetEngineContext(); }
    CKvSystem& system() { return *doc.mainSystem(); }
    CKvMeas& meas(short staff, short m) { return *system().GetMeas(staff, m); }
    CKvPage& page(short p) { return *doc.GetPage(p); }

    // A symbol of a measure (or of a beam group or chord) with its control points.
    CKvMsg* add(CKvObject& parent, std::uint8_t kind, short x, short y, std::uint8_t voice = 1, std::uint16_t type = 3) {
        CKvMsg* m = newSymbol(parent, kind, type, voice, x);
        m->m_nY = y;
        parent.CKvObject::AddMsg(m, 1, 1);
        m->MakeMsgCtrlPoint();
        return m;
    }

    // Where a measure is drawn: its block, row and column (the first normal block showing it).
    struct Place {
        CKvBlock* block = nullptr;
        int row = -1;
        int col = -1;
    };
    Place placeOf(CKvMeas& m) {
        for (short p = 0; p < doc.GetPageNum(); ++p)
            for (auto& block : page(p).m_arrBlock)
                for (short r = 0; r < block->GetStaffNum(); ++r)
                    for (int c = 0; c < block->m_nMeasNum; ++c) {
                        CKvStaff* staff = block->GetStaff(r);
                        if (staff->GetMeas(block->m_nFirstMeas + c) == &m) return Place{block.get(), r, c};
                    }
        return {};
    }
    // The page point of a symbol of measure m plus its head rectangle's centre (the note's head centre).
    CPoint headCentre(CKvMeas& m, CKvMsg& note) {
        const Place at = placeOf(m);
        CRect head;
        note.ConvertRectByZoom(*note.m_arrCtrlPoint[0], head, 0);
        const CPoint c = head.CenterPoint();
        return CPoint(at.block->m_rcBlock.left + at.block->m_arrMeasX[static_cast<std::size_t>(at.col)] +
                          m.GetRealPosX(&note) + c.x,
                      at.block->m_rcBlock.top + at.block->m_arrStaffY[static_cast<std::size_t>(at.row)] +
                          note.ConvertYbyZoom(note.m_nY) + c.y);
    }
    // A small rectangle around a note's head.
    RECT around(CKvMeas& m, CKvMsg& note, int reach = 8) {
        const CPoint c = headCentre(m, note);
        return RECT{c.x - reach, c.y - reach, c.x + reach, c.y + reach};
    }
    // The page rectangle of a measure cell.
    CRect cellRect(CKvMeas& m) {
        const Place at = placeOf(m);
        CRect rc = m.m_rcMeas;
        rc.OffsetRect(at.block->m_rcBlock.left, at.block->m_rcBlock.top);
        return rc;
    }
};

}  // namespace testing_doc
