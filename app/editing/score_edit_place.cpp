// Placing by mouse: a press starts a gesture that its moves carry and its release ends. The tools whose
// template commits its own symbol (dynamics, chord symbols, the text template) drag that template; the text
// tools stretch a frame and open the text editor in it; the note and rest tools insert at the caret the
// release set, as the ',' key does; a press on a symbol's handle moves the symbol (Alt: a copy) through its
// kind's template. Each gesture is one undo step.
#include <QGuiApplication>

#include "app/editing/score_edit.h"
#include "app/shell/app_context.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/dravel_view.h"
#include "app/shell/frame_services.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_msg.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"

namespace partivona {

namespace {

constexpr std::uint16_t kNoteGroup = 2;
constexpr std::uint16_t kDynamicGroup = 5;

// The template of a tool that commits its own symbol.
bool toolTemplate(std::uint16_t group, std::uint16_t button, DragTemplate& out) {
    if (group == kDynamicGroup && button <= 13) out = DragTemplate::Dynamic;
    else if (group == kTextGroup && button == 20) out = DragTemplate::ChordSymbol;
    else if (group == kTextGroup && button == 25) out = DragTemplate::Text;
    else return false;
    return true;
}

// The template that moves a symbol of this kind.
bool kindTemplate(std::uint8_t kind, DragTemplate& out) {
    switch (kind) {
    case MsgKind::Dynamic: out = DragTemplate::Dynamic; return true;
    case MsgKind::ChordSymbol: out = DragTemplate::ChordSymbol; return true;
    case MsgKind::MultiLineText: out = DragTemplate::Text; return true;
    default: return false;
    }
}

// Note and rest tools: what the ',' key inserts.
bool isNoteAtCaretTool(std::uint16_t group, std::uint16_t button) { return group == kNoteGroup && button >= 1 && button <= 17; }

}  // namespace

CPoint CScoreEdit::templatePoint(CPoint page) {
    const CPoint rel = engineRelative(page);
    const CRect screen = doc_ && page_ ? doc_->GetPageScreenPos(page_) : CRect();
    return CPoint(rel.x + screen.left, rel.y + screen.top);
}

std::unique_ptr<CDC> CScoreEdit::templateDC() {
    std::unique_ptr<CDC> dc = view_ ? view_->GetZoomedDC() : nullptr;
    if (dc && doc_ && page_) {
        const CPoint zero = templatePoint(CPoint(0, 0));
        dc->OffsetWindowOrg(zero.x, zero.y);
    }
    return dc;
}

void CScoreEdit::beginGesture(CPoint pagePoint) {
    gesture_ = Gesture::None;
    textFrameShown_ = false;
    if (!doc_ || !view_ || !page_) return;
    if (CKvCtrlTool::m_fPlaying || CKvCtrlTool::m_fRecording) return;
    const CPoint point = templatePoint(pagePoint);
    DragTemplates* templates = docServices().frame.dragTemplates;
    const std::uint16_t group = CKvCtrlTool::m_wEditCtrlGroupID;
    const std::uint16_t button = CKvCtrlTool::m_wEditPushButtonID;
    DragTemplate which{};
    if (pointedMsg_ && hitKind_ >= 0 && (doc_->m_nEditMode == kSelectMode || doc_->m_nEditMode == kInputMode)) {
        if (!templates || !kindTemplate(pointedMsg_->m_nKind, which)) return;
        hidePreviews();
        if (templates->BeginDrag(which, point, *doc_, zoom_, pointedMsg_, hitKind_) != 1) return;
    } else if (doc_->m_nEditMode != kInputMode) {
        return;
    } else if (toolTemplate(group, button, which)) {
        if (!templates) return;
        hidePreviews();
        if (templates->BeginDrag(which, point, *doc_, zoom_, nullptr, 0) != 1) return;
        // The new symbol's ghost is shown at the press; the moves carry it from there.
        templates->Park(which, kOffPage);
        if (const std::unique_ptr<CDC> dc = templateDC()) {
            templates->OnMouseMove(which, point, *dc, *doc_, zoom_);
            view_->ShowWindowImage(view_->viewRect());
        }
    } else if (TextTool::placesTextFrame(group, button)) {
        textFrame_ = CRect(pagePoint.x, pagePoint.y, pagePoint.x, pagePoint.y);
        gesture_ = Gesture::TextFrame;
        return;
    } else if (isNoteAtCaretTool(group, button)) {
        gesture_ = Gesture::NoteAtRelease;
        return;
    } else {
        return;
    }
    gesture_ = Gesture::Template;
    gestureTemplate_ = static_cast<std::uint8_t>(which);
}

void CScoreEdit::dragGesture(CPoint point) {
    if (!view_) return;
    if (gesture_ == Gesture::Template) {
        DragTemplates* templates = docServices().frame.dragTemplates;
        const std::unique_ptr<CDC> dc = templateDC();
        if (!templates || !dc) return;
        templates->Drag(static_cast<DragTemplate>(gestureTemplate_), *dc, templatePoint(point));
        view_->ShowWindowImage(view_->viewRect());
    } else if (gesture_ == Gesture::TextFrame) {
        if (textFrameShown_) drawTextFrame(textFrame_);
        textFrame_.right = point.x;
        textFrame_.bottom = point.y;
        drawTextFrame(textFrame_);
        textFrameShown_ = true;
    } else if (gesture_ == Gesture::Select) {
        dragSelectBand(point);
    }
}

void CScoreEdit::drawTextFrame(const CRect& frame) {
    const std::unique_ptr<CDC> dc = view_ ? view_->GetZoomedDC() : nullptr;
    if (!dc) return;
    CPen pen(PS_DOT, 0, 0);
    const HPEN oldPen = dc->SelectObject(pen.handle());
    const int oldRop = dc->SetROP2(R2_NOTXORPEN);
    dc->MoveTo(frame.left, frame.top);
    dc->LineTo(frame.right, frame.top);
    dc->LineTo(frame.right, frame.bottom);
    dc->LineTo(frame.left, frame.bottom);
    dc->LineTo(frame.left, frame.top);
    dc->SetROP2(oldRop);
    dc->SelectObject(oldPen);
    view_->ShowWindowImage(view_->viewRect());
}

void CScoreEdit::OnLButtonUp(int x, int y) {
    const Gesture gesture = gesture_;
    gesture_ = Gesture::None;
    if (!doc_ || !view_ || gesture == Gesture::None) return;
    const CPoint point(x, y);
    switch (gesture) {
    case Gesture::Template: {
        DragTemplates* templates = docServices().frame.dragTemplates;
        if (!templates) return;
        refreshPage();
        const short made = templates->EndDrag(static_cast<DragTemplate>(gestureTemplate_), templatePoint(point));
        if (made == 1) {
            doc_->ResetBackup();
            if (CDravelDoc* doc = view_->GetDocument()) doc->SetModifiedFlag(true);
        }
        view_->InvalidateAll();
        break;
    }
    case Gesture::TextFrame: {
        if (textFrameShown_) drawTextFrame(textFrame_);
        textFrameShown_ = false;
        textFrame_.right = x;
        textFrame_.bottom = y;
        CRect frame = textFrame_;
        frame.NormalizeRect();
        if (refreshPage()) OpenTextEditor(page_, nullptr, frame);
        break;
    }
    case Gesture::NoteAtRelease:
        // The note takes the height of the release point, where its preview was last shown.
        if (refreshPage()) doc_->SetCusorInfo(engineRelative(point));
        view_->PlaceNoteAtCaret();
        break;
    case Gesture::Select: endSelectGesture(point); break;
    case Gesture::None: break;
    }
}

}  // namespace partivona
