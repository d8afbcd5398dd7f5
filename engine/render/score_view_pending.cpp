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


#undef PENDING_MSG
