// Breaking the secondary beams of beam groups at the notes a selection rectangle covers.
#include <functional>
#include <vector>

#include "engine/editing/kv_doc.h"
#include "engine/editing/measure_rules.h"
#include "engine/editing/selection_walk.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"

using namespace quorbel;

namespace {

// The centre of a note's head on the page: its first control rectangle scaled to the staff.
bool headInside(const CKvBlock& block, int row, int col, CKvMeas& meas, CKvMsg& note, const CRect& area) {
    // A note without a first control rectangle counts as outside the selection.
    if (note.m_arrCtrlPoint.empty() || !note.m_arrCtrlPoint[0]) return false;
    CRect rc;
    note.ConvertRectByZoom(*note.m_arrCtrlPoint[0], rc, 0);
    // The scaled rectangle is relative to the note, so it is moved by the block's corner, the
    // column boundary and row bottom, and then the note's own place.
    rc.OffsetRect(block.m_rcBlock.left + boundaryX(block, col) + meas.GetRealPosX(&note),
                  block.m_rcBlock.top + rowBottomY(block, row) + note.ConvertYbyZoom(note.m_nY));
    return area.PtInRect(CPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2)) != 0;
}

// Walks the members from left to right. The first covered note gets MakeSubBeam with 1, later
// covered ones get 0, and the first note after the run gets 1 again. With members 0 to 5 and notes
// 2 and 3 covered, note 2 gets 1, note 3 gets 0 and note 4 gets 1.
void breakGroup(CKvMsg& group, short kind, const std::function<bool(CKvMsg&)>& inside) {
    const std::vector<CKvMsg*> members = symbolsOf(group);
    bool found = false;
    int last = -1;
    for (int i = 0; i < static_cast<int>(members.size()); ++i) {
        CKvMsg& m = *members[static_cast<std::size_t>(i)];
        const bool noteLike = m.m_nKind == MsgKind::Note || m.m_nKind == MsgKind::Chord;
        if (noteLike && inside(m)) {
            // Member 0 has no left neighbour to be parted from, so it opens the run without a
            // call.
            if (found) {
                m.MakeSubBeam(0, kind);
            } else if (i != 0) {
                m.MakeSubBeam(1, kind);
                // A dotted rhythm keeps its stub on the note before the break.
                if (i == 1 && members[0]->m_byDots != 0) m.SetTail(1);
                if (i >= 2 && members[static_cast<std::size_t>(i - 2)]->m_byDots != 0)
                    members[static_cast<std::size_t>(i - 1)]->SetTail(1);
            }
            last = i;
            found = true;
        } else if (found && i == last + 1) {
            // A rest right behind the run extends it, which moves the closing break to the next
            // note. With note 1 covered and a rest at 2, note 3 gets the call.
            if (m.m_nKind == MsgKind::Rest)
                last = i;
            else
                m.MakeSubBeam(1, kind);
        }
    }
}

}  // namespace

// Voice 0 stands for voices 1 to 8. The backup comes before any change, and a refused backup
// leaves the score as it was.
void CKvDoc::MakeSubBeam(short voice, short kind) {
    ResetBackup();
    if (!SelMeasBackup(0)) return;
    CKvPage* page = m_pCurPage;
    if (!page) return;
    for (int v = 1; v <= 8; ++v) {
        if (voice != 0 && voice != v) continue;
        for (const tagSELRECT* record : m_pSelRectArray->items()) {
            if (!record || record->nType != SelType::Rect) continue;
            const CRect area(record->rc);
            forEachBlockOf(*page, [&](CKvBlock& block, bool) {
                forEachCell(block, [&](int row, int col, CKvStaff&, CKvMeas& meas) {
                    CRect measRect = meas.m_rcMeas;
                    measRect.OffsetRect(block.m_rcBlock.left, block.m_rcBlock.top);
                    CRect meet;
                    // Measures that do not meet the selection rectangle are left before their
                    // notes are examined.
                    if (!meet.IntersectRect(measRect, area)) return;
                    const auto inside = [&](CKvMsg& m) {
                        if (m.m_nKind == MsgKind::Note) return headInside(block, row, col, meas, m, area);
                        // A chord counts as covered as soon as the head of one of its notes is.
                        for (CKvMsg* n : symbolsOf(m))
                            if (n->m_nKind == MsgKind::Note && headInside(block, row, col, meas, *n, area))
                                return true;
                        return false;
                    };
                    // The voice is compared with that of the beam group, not with those of its
                    // members.
                    for (CKvMsg* g : symbolsOf(meas))
                        if (g->m_nKind == MsgKind::Beam && g->m_nVoice == v) breakGroup(*g, kind, inside);
                });
            });
        }
    }
    m_bChanged = 1;
}
