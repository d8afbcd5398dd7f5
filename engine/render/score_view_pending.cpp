// The symbol routines the renderer does not hold: each draws nothing, says so in the debug log and answers
// "nothing to draw" (1), or a width of 0.
#include <string>

#include "engine/model/kv_msg.h"
#include "engine/model/kv_system.h"
#include "engine/render/score_view.h"

void CScoreView::dispatchPending(const char* routine, const CKvMsg* msg) const {
    std::string text = "CScoreView::";
    text += routine;
    text += ": not drawn yet";
    if (msg) text += " (kind " + std::to_string(msg->m_nKind) + ")";
    quorbel::renderDebug(text);
}

#define PENDING_MSG(name) dispatchPending(name, &msg); return 1

short CScoreView::DrawMark(CKvMsg& msg) { PENDING_MSG("DrawMark"); }
short CScoreView::DrawCoda(CKvMsg& msg) { PENDING_MSG("DrawCoda"); }
short CScoreView::DrawFretboard(CKvMsg& msg, int) { PENDING_MSG("DrawFretboard"); }
short CScoreView::DrawChordText(CKvMsg& msg) { PENDING_MSG("DrawChordText"); }
short CScoreView::DrawGerneralFont(CKvMsg& msg) { PENDING_MSG("DrawGerneralFont"); }
short CScoreView::DrawSingle_Msg(CKvMsg& msg) { PENDING_MSG("DrawSingle_Msg"); }
short CScoreView::DrawMidiShortMsg(CKvMsg& msg) { PENDING_MSG("DrawMidiShortMsg"); }
short CScoreView::DrawBitmapMsg(CKvMsg& msg) { PENDING_MSG("CBitmapMsg::Draw"); }

#undef PENDING_MSG

short CScoreView::DrawMeasNum(CKvBlock&) {
    dispatchPending("DrawMeasNum", nullptr);
    return 1;
}
short CScoreView::DrawEndings(int) {
    dispatchPending("DrawEndings", nullptr);
    return 1;
}
short CScoreView::DrawHeaderFooterMsg(CKvPage&, CKvMsg& msg, int) {
    dispatchPending("DrawHeaderFooterMsg", &msg);
    return 1;
}
short CScoreView::DrawPictures(CKvPage&, bool) {
    dispatchPending("DrawImageMsg", nullptr);
    return 1;
}
