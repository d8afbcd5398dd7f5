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

short CScoreView::DrawRest(CKvMsg& msg, BYTE) { PENDING_MSG("DrawRest"); }
short CScoreView::DrawMark(CKvMsg& msg) { PENDING_MSG("DrawMark"); }
short CScoreView::DrawCoda(CKvMsg& msg) { PENDING_MSG("DrawCoda"); }
short CScoreView::DrawRolled_chord(CKvMsg& msg) { PENDING_MSG("DrawRolled_chord"); }
short CScoreView::DrawVabPedal(CKvMsg& msg) { PENDING_MSG("DrawVabPedal"); }
short CScoreView::DrawMeasTuplet(CKvMsg& msg) { PENDING_MSG("DrawMeasTuplet"); }
short CScoreView::DrawCDCrescendo(CKvMsg& msg) { PENDING_MSG("DrawCDCrescendo"); }
short CScoreView::DrawBeam(CKvMsg& msg) { PENDING_MSG("DrawBeam"); }
short CScoreView::DrawFretboard(CKvMsg& msg, int) { PENDING_MSG("DrawFretboard"); }
short CScoreView::DrawChordText(CKvMsg& msg) { PENDING_MSG("DrawChordText"); }
short CScoreView::DrawMsgLine(CKvMsg& msg) { PENDING_MSG("DrawMsgLine"); }
short CScoreView::DrawTrills(CKvMsg& msg) { PENDING_MSG("DrawTrills"); }
short CScoreView::DrawTremolo(CKvMsg& msg) { PENDING_MSG("DrawTremolo"); }
short CScoreView::DrawGerneralFont(CKvMsg& msg) { PENDING_MSG("DrawGerneralFont"); }
short CScoreView::DrawLongrest(CKvMsg& msg) { PENDING_MSG("DrawLongrest"); }
short CScoreView::DrawSlur(CKvMsg& msg, int, int, int, int, int, int, int) { PENDING_MSG("DrawSlur"); }
short CScoreView::DrawSingle_Msg(CKvMsg& msg) { PENDING_MSG("DrawSingle_Msg"); }
short CScoreView::DrawMidiShortMsg(CKvMsg& msg) { PENDING_MSG("DrawMidiShortMsg"); }
short CScoreView::DrawCurvedLine(CKvMsg& msg) { PENDING_MSG("DrawCurvedLine"); }
short CScoreView::DrawBitmapMsg(CKvMsg& msg) { PENDING_MSG("CBitmapMsg::Draw"); }

// The curve is drawn by the ties and slurs; here only its ends are resolved: -1 when one is gone.
short CScoreView::DrawTieSlur(CKvMsg& msg, int) {
    CKvSystem* system = msg.m_pSystem;
    if (system && (!system->GetMsgFromMap(msg.m_dwLinkID) ||
                   !system->GetMsgFromMap(static_cast<std::uint32_t>(msg.m_nStem))))
        return -1;
    PENDING_MSG("DrawTieSlur");
}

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
