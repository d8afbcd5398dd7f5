// The editing controller's selection: drawing (not-XOR dotted frames, an inverted page), clearing, the whole
// page, selecting with the mouse (a pointed symbol, a rubber band), and the deletion of a picture.
#include <algorithm>
#include <cstdlib>

#include "app/editing/score_edit.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/dravel_view.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/picture_msg.h"
#include "platform/core/rounding.h"
#include "platform/gdi/dc.h"

namespace partivona {

namespace {

// Turns mouse gestures into selection records of the document and draws those records over the
// score. A press starts a band, the moves stretch it, and the release adds one rectangle record,
// either for the band or for the symbol under the press. DrawSelection frames the records with a
// raster operation that undoes itself, so ClearSelection erases by drawing again and must do so
// before it removes them. Picture deletion works on the live copy of the page after a backup.
CKvMeas* measOfRow(const CKvBlock& block, CKvStaff& staff) {
    const long index = block.m_nFirstMeas;
    return index < staff.GetMeasNum() ? staff.GetMeas(index) : nullptr;
}

constexpr int kRectangleMode = 3;
constexpr unsigned kShiftFlag = 0x0004;
// Record type of a plain rectangle, which DrawSelection frames exactly as stored.
constexpr std::uint16_t kRectRecord = 1;
constexpr int kBandSlack = 2;  // page units a press may move and still count as a click

void drawFrame(CDC& dc, CRect r) {
    r.NormalizeRect();
    // Left and top are held at 1 or more, so a frame that starts at or beyond the page edge still
    // shows those sides.
    dc.Rectangle(std::max<int>(r.left, 1), std::max<int>(r.top, 1), r.right, r.bottom);
}

}  // namespace

CRect CScoreEdit::GetMeasureSelRect(CKvBlock& block, CKvMeas& meas, CKvStaff& staff) const {
    // Counts the spaces between staff lines: five lines give 4, six give 5, and staves of four
    // lines or fewer are treated as 4 spaces high.
    const int lines = staff.m_byLines <= 4 ? 4 : staff.m_byLines - 1;
    // The staff's m_wValue acts as a percentage: a line space of 20 with 4 spaces at 50 gives 80 *
    // 50 / 100 = 40.
    const int h = MulDiv(doc_ ? doc_->m_nLineSpace * lines : 0, std::max<int>(staff.m_wValue, 1), 100);
    const int bottom = meas.m_nTop + block.m_rcBlock.top;
    CRect r(meas.m_nLeftInset, bottom - h, meas.m_rcMeas.right, bottom);
    // Only x is shifted here, because bottom already includes the top of the block.
    r.OffsetRect(block.m_rcBlock.left, 0);
    return r;
}

void CScoreEdit::invertPageArea(CDC& dc) {
    if (!doc_) return;
    const CSize size = doc_->GetScreenSize();
    // Inverting twice restores the pixels, so the same call both shows and erases the mark.
    dc.PatBlt(0, 0, size.cx, size.cy, DSTINVERT);
}

// Draws the whole selection in not-XOR, so a second call with the same records on the same picture
// removes it. The caret is hidden meanwhile and shown again on both ways out.
void CScoreEdit::DrawSelection(CDC& dc) {
    if (!doc_) return;
    if (view_) view_->HideCaret();
    if (doc_->IsSelectAllPages()) {
        invertPageArea(dc);
        if (view_) view_->ShowCaret();
        return;
    }
    refreshPage();
    const bool multiPage = CKvCtrlTool::m_fIsMultiPage != 0;
    const int space = doc_->m_nLineSpace;
    CPen pen(PS_DOT, 0, CKvCtrlTool::m_clrSelected);
    const HPEN oldPen = dc.SelectObject(pen.handle());
    CBrush hollow;
    // The hollow brush keeps Rectangle from filling, which would change the notes inside the frame
    // as well.
    hollow.CreateStockObject(NULL_BRUSH);
    (void)0;
    const HBRUSH oldBrush = dc.SelectObject(hollow.handle());
    const int oldRop = dc.SetROP2(R2_NOTXORPEN);
    auto originOf = [](CKvPage* page) { return page ? CPoint(page->m_rcPage.left, page->m_rcPage.top) : CPoint(0, 0); };
    const int count = doc_->m_pSelRectArray ? doc_->m_pSelRectArray->GetSize() : 0;
    for (int i = 0; i < count; ++i) {
        const tagSELRECT* item = doc_->m_pSelRectArray->GetAt(i);
        if (!item || item->nType < 1 || item->nType > 4) continue;
        CKvPage* page = page_;
        // Types 1 to 3 belong to one page. With several pages on show the record names its page;
        // otherwise records of pages other than the current one are skipped.
        if (item->nType <= 3) {
            if (multiPage) page = item->pPage;
            else if (item->pPage != page_) continue;
        }
        if (item->nType == 1 || item->nType == 2) {
            CRect r(item->rc);
            const CPoint origin = originOf(page);
            r.OffsetRect(origin.x, origin.y);
            r.NormalizeRect();
            // Type 2 gets a margin of one line space on each side; type 1 has none.
            if (item->nType == 2) r.InflateRect(space, space);
            drawFrame(dc, r);
        } else if (item->nType == 3) {
            if (!item->pBlock || !item->pStaff) continue;
            CKvMeas* meas = measOfRow(*item->pBlock, *item->pStaff);
            if (!meas) continue;
            CRect r = GetMeasureSelRect(*item->pBlock, *meas, *item->pStaff);
            // The measure supplies only the height of the staff; the frame runs the full width of
            // the block.
            r.left = item->pBlock->m_rcBlock.left;
            r.right = item->pBlock->m_rcBlock.right;
            const CPoint origin = originOf(page);
            r.OffsetRect(origin.x, origin.y);
            r.NormalizeRect();
            r.InflateRect(space, space);
            drawFrame(dc, r);
        } else if (item->pStaff) {
            // Type 4 selects a whole staff, so each block that contains it gets a frame, on all
            // pages in the multi-page view and otherwise on the current page.
            std::vector<CKvPage*> pages;
            if (multiPage) {
                for (short p = 0; p < doc_->GetPageNum(); ++p) pages.push_back(doc_->GetPage(p));
            } else {
                pages.push_back(page_);
            }
            for (CKvPage* each : pages) {
                if (!each) continue;
                for (auto& block : each->m_arrBlock) {
                    CKvMeas* meas = block ? measOfRow(*block, *item->pStaff) : nullptr;
                    if (!meas || block->GetStaffIndex(item->pStaff) < 0) continue;
                    CRect r = GetMeasureSelRect(*block, *meas, *item->pStaff);
                    r.left = block->m_rcBlock.left;
                    r.right = block->m_rcBlock.right;
                    const CPoint origin = originOf(each);
                    r.OffsetRect(origin.x, origin.y);
                    r.NormalizeRect();
                    r.InflateRect(space, space);
                    drawFrame(dc, r);
                }
            }
        }
        if (multiPage) refreshPage();
    }
    // The old objects go back into the DC before the local pen and brush are destroyed, since GDI
    // objects must not be deleted while selected.
    dc.SetROP2(oldRop);
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
    if (view_) view_->ShowCaret();
}

void CScoreEdit::ClearSelection() {
    if (!doc_ || !doc_->IsSelected()) return;
    if (view_) {
        if (std::unique_ptr<CDC> dc = view_->GetZoomedDC()) {
            // This drawing erases the frames, so the records and the all-selected flag must still
            // be as they were when drawn.
            DrawSelection(*dc);
            dc.reset();
            view_->ShowWindowImage(view_->viewRect());
        }
    }
    doc_->m_bAllSelected = 0;
    pageSelected_ = 0;
    pickedImage_ = nullptr;
    doc_->RemoveAllSelRect(1, 0);
    if (view_) view_->InvalidateAll();
}

void CScoreEdit::SelectCurrentPage() {
    if (!doc_) return;
    ClearSelection();
    doc_->SelectCurrentPage();
    if (view_) view_->InvalidateAll();
    // Playback of this document keeps the mode; another document's playback does not.
    CDravelDoc* doc = view_ ? view_->GetDocument() : nullptr;
    const bool playingThis = CKvCtrlTool::m_fPlaying && doc && doc->sequencerRunning();
    if (!playingThis) doc_->SetEditMode(0);
    // Set last, because ClearSelection above may reset it.
    pageSelected_ = 1;
}

// ---- selecting with the mouse ------------------------------------------------------------------------------

bool CScoreEdit::selectsByMouse(int editMode) { return editMode == kSelectMode || editMode == kRectangleMode; }

void CScoreEdit::OnLButtonPress(unsigned keyFlags, CPoint page) {
    // Shift is stored before the press is handled, because only endSelectGesture uses it, at the
    // release.
    pressShift_ = (keyFlags & kShiftFlag) != 0;
    OnLButtonDown(page.x, page.y);
}

void CScoreEdit::beginSelectGesture(CPoint point) {
    // Left and top stay at the press point for the whole gesture; right and bottom follow the
    // mouse, so the band may be inside out until normalized.
    band_ = CRect(point.x, point.y, point.x, point.y);
    bandShown_ = false;
    bandMoved_ = false;
    gesture_ = Gesture::Select;
}

void CScoreEdit::drawSelectBand() {
    const std::unique_ptr<CDC> dc = view_ ? view_->GetZoomedDC() : nullptr;
    if (!dc) return;
    CRect r = band_;
    r.NormalizeRect();
    CPen pen(PS_SOLID, 0, RGB(255, 255, 255));
    const HPEN oldPen = dc->SelectObject(pen.handle());
    // XOR with white inverts the pixels, so drawing the same band again removes it. Callers must
    // therefore erase before they change band_.
    const int oldRop = dc->SetROP2(R2_XORPEN);
    dc->MoveTo(r.left, r.top);
    dc->LineTo(r.right, r.top);
    dc->LineTo(r.right, r.bottom);
    dc->LineTo(r.left, r.bottom);
    dc->LineTo(r.left, r.top);
    dc->SetROP2(oldRop);
    dc->SelectObject(oldPen);
    // Only the band's pixels are shown again: the page is not drawn anew while the band moves.
    CRect client = view_->DocToClientRect(r);
    client.NormalizeRect();
    client.InflateRect(2, 2);
    view_->ShowWindowImage(client);
}

void CScoreEdit::dragSelectBand(CPoint point) {
    // A press at (100, 100) that moves to (102, 98) is still a click, while (103, 100) starts a
    // band. Once started, it stays a band even if the mouse returns to the press point.
    if (!bandMoved_ && std::abs(point.x - band_.left) <= kBandSlack && std::abs(point.y - band_.top) <= kBandSlack) return;
    bandMoved_ = true;
    if (bandShown_) drawSelectBand();
    band_.right = point.x;
    band_.bottom = point.y;
    drawSelectBand();
    bandShown_ = true;
}

// Selects a clicked symbol by adding its rectangle, not the symbol itself. Returns false when
// nothing lies under the press, so the caller knows that no record was added.
bool CScoreEdit::addSymbolRecord() {
    if (!doc_) return false;
    CKvMsg* symbol = pointedMsg_;
    if (!symbol && hitKind_ == HitKind::InSelection) {
        // The press hit test stops at the selection; a click there still means the symbol under it.
        const CPoint at = engineRelative(pressPoint_);
        symbol = doc_->GetCtrlPointedMsg(at, static_cast<unsigned char>(doc_->m_CtrlTool.currentVoice_), 0, at);
    }
    if (!symbol) return false;
    RECT rc{};
    if (doc_->GetMsgSelRect(symbol, &rc) != 1) {
        // A symbol the cell walk does not hold (a note's mark, a lyric): the press point's square meets it.
        const CPoint at = engineRelative(pressPoint_);
        // A press at (50, 60) gives the square from (49, 59) to (52, 62).
        rc = RECT{at.x - 1, at.y - 1, at.x + 2, at.y + 2};
    }
    doc_->AddSelRect(kRectRecord, &rc, nullptr, nullptr, nullptr);
    return true;
}

void CScoreEdit::endSelectGesture(CPoint point) {
    const bool add = pressShift_;
    pressShift_ = false;
    // The band is erased before the page is refreshed, so that it also goes when the refresh fails
    // and the method returns early.
    if (bandShown_) drawSelectBand();
    bandShown_ = false;
    if (!refreshPage()) return;
    if (bandMoved_) {
        band_.right = point.x;
        band_.bottom = point.y;
    }
    // Read before the records are removed: a click on empty space adds nothing, yet the view must
    // be redrawn if it cleared a selection.
    const bool hadSelection = doc_->IsSelected() || doc_->IsSelectAllPages();
    // The marks go too: an undone step brings back its symbols as they were copied, marks and all.
    if (!add) {
        doc_->m_bAllSelected = 0;
        pageSelected_ = 0;
        doc_->RemoveAllSelRect(1, 0);
    }
    bool added = false;
    if (bandMoved_) {
        CRect r = band_;
        r.NormalizeRect();
        // The corners are normalized first and then converted from page coordinates to the
        // engine's, in which records are kept.
        const CPoint topLeft = engineRelative(r.TopLeft());
        const CPoint bottomRight = engineRelative(r.BottomRight());
        RECT rc{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
        doc_->AddSelRect(kRectRecord, &rc, nullptr, nullptr, nullptr);
        added = true;
    } else {
        added = addSymbolRecord();
    }
    if ((added || hadSelection) && view_) view_->InvalidateAll();
}

void CScoreEdit::DropPickedImageHighlight() { pickedImage_ = nullptr; }

void CScoreEdit::DeleteImageMsg(CKvImageMsg* image) {
    refreshPage();
    CKvPage* page = page_;
    if (!doc_ || !image || !page) return;
    // The image is looked up by address alone, so a pointer that this page does not hold is
    // refused before anything reads through it.
    const bool onPage = std::find(page->m_arrImageBack.begin(), page->m_arrImageBack.end(), image) != page->m_arrImageBack.end() ||
                        std::find(page->m_arrImageFront.begin(), page->m_arrImageFront.end(), image) != page->m_arrImageFront.end();
    if (!onPage) return;
    // ResetBackup opens the undo step and ObjectBackup puts the page into it. Only then are the
    // live page and image fetched, since the deletion must act on those and not on the saved
    // state.
    doc_->ResetBackup();
    page->ObjectBackup(1);
    CKvImageMsg* live = CKvPage::GetNewImagePtr2(image);
    CKvPage* livePage = page->GetCurBackupObj();
    if (live && livePage) {
        livePage->DeleteImageMsg(live);
        delete live;
    }
    if (pickedImage_ == image) pickedImage_ = nullptr;
    if (view_) view_->InvalidateAll();
}

}  // namespace partivona
