/*
 * Shows a chord symbol as a ghost during a drag and puts the result into the document on release.
 * InitDragingParameter fixes the anchor, grab offset and scale, UpdateDragingParameter moves the
 * anchor, DrawDraging paints a copy there, and EndDrag turns the distance moved into new offsets
 * or builds a symbol through MakeChordTextMsg. m_pOrgMsg tells a moved symbol from a new one, and
 * m_nCtrlIndex picks the whole symbol, its diagram or its rhythm pattern. Owners are backed up
 * before they change, after which pointers have to be exchanged through GetNewPtr2.
 */
#include "engine/render/drag_chord.h"

#include <memory>
#include <utility>

#include "engine/editing/insert_links.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/render/drag_seams.h"
#include "platform/core/rounding.h"
#include "platform/gdi/dc.h"

using namespace quorbel;

namespace {

constexpr int kNoChordRow = 65535;
constexpr int kDiagramHandle = 1;
constexpr int kRhythmHandle = 2;

// The note or rest a chord symbol hangs on, null for measure-level and page-level symbols.
CKvMsg* holdingNote(const CKvMsg& msg) {
    // The cast also yields null when the parent is no message at all, such as a measure, so one
    // test covers every other owner.
    auto* note = dynamic_cast<CKvMsg*>(msg.m_pParent);
    return note && (note->m_nKind == MsgKind::Note || note->m_nKind == MsgKind::Rest) ? note : nullptr;
}

}  // namespace

CTempChordSymbol::CTempChordSymbol() { m_nKind = MsgKind::ChordSymbol; }

// Asks the dragged symbol if it is a chord symbol, else the prototype. A pattern must exist, and
// either the tool's or the document's switch must be on. The answer depends on m_pOrgMsg, so
// EndDrag has to call it before clearing that pointer.
bool CTempChordSymbol::rhythmShown() const {
    const auto* chord = dynamic_cast<const CChordSymbol*>(m_pOrgMsg);
    if (!chord) chord = this;
    if (!chord->m_pRhythm) return false;
    return CKvCtrlTool::m_bShowRhythm || (m_pDoc && m_pDoc->showRhythm_);
}

// The first row for the staff wins. A distance of 100 with a line space of 10 gives -(100 + 4 *
// 10) = -140; without a document the space counts as 0.
int CTempChordSymbol::GetChordPos(CKvBlock* pBlock, CKvMeas* pMeas) {
    if (!pBlock || !pMeas || pBlock->m_arrChordPos.empty()) return kNoChordRow;
    const CKvStaff* staff = pMeas->staff();
    const int space = m_pDoc ? static_cast<int>(m_pDoc->m_nLineSpace) : 0;
    for (const auto& row : pBlock->m_arrChordPos)
        if (row && row->pStaff == staff) return -(row->nDistance + 4 * space);
    return kNoChordRow;
}

// Decision: the anchor is the view point the symbol draws from (its measure's or note's place plus its own
// x and its y at the scale s); the drawn box is part of the ghost's rectangle, so the ghost covers the
// symbol exactly. A new symbol stands at the mouse.
void CTempChordSymbol::InitDragingParameter(CPoint pt) {
    m_fBoundReady = 0;
    m_nScale = 100;
    // With no source or no document the anchor is the mouse itself, and the zero grab offset keeps
    // it there.
    if (!m_pOrgMsg || !m_pDoc) {
        m_ptOrg = pt;
        m_ptHit = CPoint(0, 0);
        m_ptEnd = m_ptOrg;
        return;
    }
    CKvMsg& source = *m_pOrgMsg;
    CKvMsg* note = holdingNote(source);
    CKvMeas* meas = ownerMeas(source);
    // A stored size of 0 counts as 16, the neutral size; this also keeps the later divisions by
    // size from dividing by zero.
    const int size = source.m_wSize ? source.m_wSize : 16;
    // A staff at 80 % and a symbol of size 24 give 80 * 24 / 16 = 120.
    m_nScale = MulDiv(dragStaffPercent(meas), size, 16);
    const POINT pageOrigin = dragPageOrigin(*m_pDoc, CTempMsg::m_pPage);
    POINT measOrigin{};
    const bool placed = meas && CTempMsg::m_pPage && dragMeasOrigin(*CTempMsg::m_pPage, *meas, measOrigin);
    // Page-level place, also kept when the measure's origin cannot be found. Only y is scaled; x
    // is taken as stored.
    CPoint anchor(pageOrigin.x + source.m_nX, pageOrigin.y + MulDiv(source.m_nY, m_nScale, 100));
    if (placed && note) {
        anchor.x = pageOrigin.x + measOrigin.x + meas->MeasXToAbsX(note->m_nX, note->m_nKind) + source.m_nX;
        // The note's y follows the staff percentage alone, the symbol's own y the combined scale.
        // With a staff at 50 % and size 32 the scale is 100: a note y of 40 adds 20, a symbol y of
        // -60 adds -60.
        anchor.y = pageOrigin.y + measOrigin.y + MulDiv(note->m_nY, dragStaffPercent(meas), 100) +
                   MulDiv(source.m_nY, m_nScale, 100);
    } else if (placed) {
        anchor.x = pageOrigin.x + measOrigin.x + meas->GetRealPosX(&source);
        anchor.y = pageOrigin.y + measOrigin.y + MulDiv(source.m_nY, m_nScale, 100);
    }
    m_ptOrg = anchor;
    // m_ptEnd keeps the starting anchor for the whole drag; EndDrag measures the movement against
    // it.
    m_ptEnd = anchor;
    m_ptHit = CPoint(pt.x - anchor.x, pt.y - anchor.y);
    const auto* chord = dynamic_cast<const CChordSymbol*>(&source);
    // UpdateDragingParameter takes off the same part offset again, so the two cancel out. With the
    // mouse at 130, the anchor at 100 and a diagram offset of 20, the grab offset is 10; at 135
    // the anchor becomes 135 - 10 - 20 = 105, a move of 5. Both places must change together.
    if (CTempMsg::m_nCtrlIndex == kDiagramHandle && chord)
        m_ptHit.Offset(-chord->m_FretBoard.m_nX, -chord->m_FretBoard.m_nY);
    if (CTempMsg::m_nCtrlIndex == kRhythmHandle && chord && chord->m_pRhythm && rhythmShown())
        m_ptHit.Offset(-chord->m_pRhythm->m_nX, -chord->m_pRhythm->m_nY);
}

void CTempChordSymbol::UpdateDragingParameter(CPoint pt) {
    CPoint anchor(pt.x - m_ptHit.x, pt.y - m_ptHit.y);
    const auto* chord = dynamic_cast<const CChordSymbol*>(m_pOrgMsg);
    if (CTempMsg::m_nCtrlIndex == kDiagramHandle && chord)
        anchor.Offset(-chord->m_FretBoard.m_nX, -chord->m_FretBoard.m_nY);
    if (CTempMsg::m_nCtrlIndex == kRhythmHandle && chord && chord->m_pRhythm) {
        // With the pattern hidden the anchor stays put; InitDragingParameter left out the
        // pattern's offset in the same case.
        if (!rhythmShown()) return;
        anchor.Offset(-chord->m_pRhythm->m_nX, -chord->m_pRhythm->m_nY);
    }
    m_ptOrg = anchor;
}

// The symbol draws itself at the anchor with its place cleared: handle 1 the diagram alone, handle 2 the
// rhythm pattern alone, handle 0 everything (the rhythm when shown), at the scale s.
void CTempChordSymbol::DrawDraging(CDC* pDC) {
    if (!pDC) return;
    CChordSymbol shown;
    // Works on a copy, so the changes below do not reach the document's symbol. A source that is
    // no chord symbol is drawn as the prototype.
    if (const auto* source = dynamic_cast<const CChordSymbol*>(m_pOrgMsg)) shown = *source;
    else shown = *this;
    // The anchor already includes the symbol's own x and y, so the copy's are zeroed.
    shown.m_nX = 0;
    shown.m_nY = 0;
    shown.m_pParent = nullptr;
    shown.m_pSystem = nullptr;
    shown.CKvMsg::m_clrColor = 0;
    shown.m_FretBoard.m_clrColor = 0;
    shown.m_bSelected = 0;
    const int handle = CTempMsg::m_nCtrlIndex;
    if (m_pOrgMsg && handle == kDiagramHandle) {
        shown.m_bShowName = 0;
        shown.m_bShowFret = 1;
        shown.m_pRhythm.reset();
    } else if (m_pOrgMsg && handle == kRhythmHandle) {
        shown.m_bShowName = 0;
        shown.m_bShowFret = 0;
    }
    // Handle 2 is exempt because the pattern is then the very thing being dragged.
    if (!rhythmShown() && !(m_pOrgMsg && handle == kRhythmHandle)) shown.m_pRhythm.reset();
    const int size = shown.m_wSize ? shown.m_wSize : 16;
    // Takes the symbol size back out of the scale: 120 at size 24 gives 120 * 16 / 24 = 80, the
    // staff percentage again.
    const int zoom = MulDiv(m_nScale, 16, size);
    m_rcBound = shown.Draw(pDC, nullptr, static_cast<short>(zoom), m_ptOrg.x, m_ptOrg.y, 1);
    m_fBoundReady = 1;
}

// Sets the place, colour and diagram offset of pMsg itself, then adds it. The point is relative to
// the page, so callers subtract the page origin first. Returns null before changing anything when
// the document, message, page or measure is missing.
CKvMsg* CTempChordSymbol::MakeChordTextMsg(short x, short y, CKvMsg* pMsg, int fNewStep) {
    if (!m_pDoc || !pMsg || !CTempMsg::m_pPage) return nullptr;
    CKvDoc& doc = *m_pDoc;
    POINT inMeas{};
    CKvMeas* meas = doc.GetPointedMeas(POINT{x, y}, &inMeas, 1, nullptr);
    if (!meas) return nullptr;
    const std::uint8_t voice = m_pCtrlTool ? static_cast<std::uint8_t>(m_pCtrlTool->currentVoice_) : 0;
    CKvMsg* note = doc.GetPointedNoteMsg(POINT{x, y}, voice);
    const int row = GetChordPos(doc.m_pCurBlock, meas);
    // Decision: a block without a chord row for the staff keeps the point's own height.
    const int rowY = row == kNoChordRow ? MulDiv(inMeas.y, 100, dragStaffPercent(meas)) : row;
    // On a note, y is stored relative to the note: a row at -140 and a note y of 20 give -160. In
    // a measure the row is used as it is, with x converted to the measure's own scale.
    if (note) {
        pMsg->m_nX = 0;
        pMsg->m_nY = platform::wrap16(rowY - note->m_nY);
    } else {
        pMsg->m_nX = meas->AbsXToMeasX(static_cast<short>(inMeas.x), 0);
        pMsg->m_nY = platform::wrap16(rowY);
    }
    auto* chord = dynamic_cast<CChordSymbol*>(pMsg);
    if (pMsg->m_nKind == MsgKind::ChordSymbol && chord) {
        if (note && pMsg->m_nX > 0) pMsg->m_nX = 0;
        if (chord->m_bShowFret) {
            const int space = static_cast<int>(doc.m_nLineSpace);
            // Lifts the symbol by an amount that grows with the diagram. Glyph size 48 and line
            // space 10 give 48 * 10 * 5 / 240 = 10; the ukulele type makes it 10 * 7 / 6 = 11,
            // rounded down.
            int raise = chord->m_FretBoard.m_nGlyphSize * space * 5 / 240;
            if (chord->m_FretBoard.m_wType == kFretUkulele) raise = raise * 7 / 6;
            pMsg->m_nY = platform::wrap16(pMsg->m_nY - raise);
        }
        chord->m_FretBoard.m_nX = 0;
        chord->m_FretBoard.m_nY = 0;
    }
    if (m_pCtrlTool) pMsg->m_clrColor = seams::optionsCurrentColour(*m_pCtrlTool);
    if (chord) chord->m_FretBoard.m_clrColor = pMsg->m_clrColor;
    pMsg->MakeMsgCtrlPoint();
    // A move passes 0 here, so the source's backup, already made by EndDrag, stays in the same
    // undo step as the insertion.
    if (fNewStep) doc.ResetBackup();
    CKvMeas* live = measObjectBackup(*meas, 1, 1);
    if (!live) live = meas;
    // The note was found before the backup, so it is exchanged for its live counterpart before
    // anything is attached to it.
    if (note) note = CKvMeas::GetNewPtr2(note);
    if (!note) return doc.AddMsg(live, pMsg, 1, 0);
    pMsg->m_nVoice = note->m_nVoice;
    // The first chord symbol already on the note is replaced, and its place overrides the row and
    // lift worked out above. The loop stops after the deletion, so the index is not used on the
    // changed list.
    for (short i = 0; i < note->GetMsgNum(); ++i) {
        auto* old = dynamic_cast<CChordSymbol*>(note->GetMsg(i));
        if (!old || old->m_nKind != MsgKind::ChordSymbol) continue;
        pMsg->m_nX = old->m_nX;
        pMsg->m_nY = old->m_nY;
        if (chord) {
            chord->m_FretBoard.m_nX = old->m_FretBoard.m_nX;
            chord->m_FretBoard.m_nY = old->m_FretBoard.m_nY;
        }
        seams::docDeleteMsg(doc, old, CKvCtrlTool::m_fIsAutoPos);
        break;
    }
    return doc.AddMsg(note, pMsg, 1, 0);
}

// Decision: a note-attached symbol follows the mouse vertically (its y grows downwards like the drag).
short CTempChordSymbol::EndDrag(CPoint pt) {
    if (!m_pDoc) return -1;
    CKvDoc& doc = *m_pDoc;
    // The page under the release point is chosen before its origin is read, since the page
    // coordinates below depend on it.
    if (CKvCtrlTool::m_fIsMultiPage) CTempMsg::m_pPage = doc.GetCurrentPage(POINT{pt.x, pt.y});
    doc.ResetBackup();
    const POINT origin = dragPageOrigin(doc, CTempMsg::m_pPage);
    if (!m_pOrgMsg) {
        CChordSymbol local;
        local = *this;
        local.m_nKind = MsgKind::ChordSymbol;
        local.m_dwMsgID = 0;
        const CKvMsg* made = MakeChordTextMsg(static_cast<short>(pt.x - origin.x), static_cast<short>(pt.y - origin.y), &local, 1);
        return made ? 1 : -1;
    }
    const int handle = CTempMsg::m_nCtrlIndex;
    auto* sourceChord = dynamic_cast<CChordSymbol*>(m_pOrgMsg);
    // Tested ahead of any backup and while m_pOrgMsg is still set, because rhythmShown reads it.
    if (handle == kRhythmHandle && (!sourceChord || !sourceChord->m_pRhythm || !rhythmShown())) {
        m_pOrgMsg = nullptr;
        return -1;
    }
    // Back up the owner and continue on the live symbol.
    CKvMsg* source = m_pOrgMsg;
    POINT oldOrigin{};
    CKvMeas* oldMeas = ownerMeas(*source);
    if (oldMeas && CTempMsg::m_pPage) dragMeasOrigin(*CTempMsg::m_pPage, *oldMeas, oldOrigin);
    if (oldMeas) {
        measObjectBackup(*oldMeas, 1, 1);
        source = CKvMeas::GetNewPtr2(source);
    } else if (CKvPage* home = source->m_pPage) {
        pageObjectBackup(*home);
        source = CKvPage::GetNewPtr2(source);
    }
    // The pointer dates from before the backup, so it is dropped; the code below works with source
    // only.
    m_pOrgMsg = nullptr;
    if (!source) return -1;
    sourceChord = dynamic_cast<CChordSymbol*>(source);
    // The movement of the anchor, not of the mouse: from 100 to 105 gives 5, wherever the symbol
    // was grabbed.
    const int dx = m_ptOrg.x - m_ptEnd.x;
    const int dy = m_ptOrg.y - m_ptEnd.y;
    const int size = source->m_wSize ? source->m_wSize : 16;
    if (handle == kDiagramHandle && sourceChord) {
        sourceChord->m_FretBoard.m_nX = platform::wrap16(sourceChord->m_FretBoard.m_nX + dx);
        // The diagram's y is kept in units of size 16: a drag of 30 at size 24 is stored as 30 *
        // 16 / 24 = 20. Its x is not scaled.
        sourceChord->m_FretBoard.m_nY = platform::wrap16(sourceChord->m_FretBoard.m_nY + dy * 16 / size);
        return 1;
    }
    if (handle == kRhythmHandle && sourceChord) {
        sourceChord->m_pRhythm->m_nX = platform::wrap16(sourceChord->m_pRhythm->m_nX + dx);
        sourceChord->m_pRhythm->m_nY = platform::wrap16(sourceChord->m_pRhythm->m_nY + dy * 16 / size);
        return 1;
    }
    // Moving a symbol held by a note only shifts its offsets, and it stays on that note. Copies,
    // and symbols without a note, go on to be rebuilt at the drop point.
    if (holdingNote(*source) && m_nCopyState == kDragMove) {
        source->m_nX = platform::wrap16(source->m_nX + dx);
        source->m_nY = platform::wrap16(source->m_nY + source->InvertYbyZoom(static_cast<short>(dy)));
        return 1;
    }
    CChordSymbol local;
    if (sourceChord) local = *sourceChord;
    else local.CKvMsg::operator=(*source);
    local.m_dwMsgID = 0;
    // MakeChordTextMsg clears the diagram's offset or takes it from a replaced symbol, so the
    // source's values are saved here and put back afterwards.
    const std::int16_t keptX = local.m_FretBoard.m_nX;
    const std::int16_t keptY = local.m_FretBoard.m_nY;
    // Uses the ghost's anchor rather than the mouse, so the grab offset does not shift the drop.
    const CPoint at(m_ptOrg.x - origin.x, m_ptOrg.y - origin.y);
    CKvMsg* made = MakeChordTextMsg(static_cast<short>(at.x), static_cast<short>(at.y), &local, 0);
    if (!made) {
        dragMessageBeep(static_cast<unsigned>(-1));
        return -1;
    }
    // MakeChordTextMsg may have applied the tool's current colour; the source's own is put back.
    made->m_clrColor = source->m_clrColor;
    // A symbol made in a measure stays where it was dropped; one made on a note keeps the note's row.
    auto* newMeas = made->m_nParentType == ObjType::Measure ? dynamic_cast<CKvMeas*>(made->m_pParent) : nullptr;
    if (newMeas && !holdingNote(*source)) {
        POINT newOrigin{};
        if (CTempMsg::m_pPage) dragMeasOrigin(*CTempMsg::m_pPage, *newMeas, newOrigin);
        const int scale = m_nScale > 0 ? m_nScale : 100;
        // Replaces the row height with the old y plus the drag, corrected for the change of
        // measure. From an origin at 200 to one at 500, a y of -60 becomes -60 + (200 - 500) =
        // -360 before the drag is added. Within one measure the origins cancel out.
        made->m_nY = platform::wrap16(MulDiv(source->InvertYbyZoom(static_cast<short>(dy)), 100, scale) +
                                      (oldOrigin.y - newOrigin.y) + source->m_nY);
    }
    if (auto* madeChord = dynamic_cast<CChordSymbol*>(made)) {
        madeChord->m_FretBoard.m_nX = keptX;
        madeChord->m_FretBoard.m_nY = keptY;
        madeChord->m_FretBoard.m_clrColor = source->m_clrColor;
    }
    // The source goes only after the new symbol exists; a failed insertion has already returned
    // with the source in place.
    if (m_nCopyState == kDragMove) seams::docDeleteMsg(doc, source, CKvCtrlTool::m_fIsAutoPos);
    return 1;
}
