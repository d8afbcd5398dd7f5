/*
 * Connects the drag templates to the editing engine and the tool options. A deletion reports 1 or
 * 0, with 0 for a null symbol, and the other calls read drawing defaults.
 */
#include "engine/render/drag_seams.h"

#include "engine/editing/deletion.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"

namespace quorbel::seams {

int docDeleteMsg(CKvDoc& doc, CKvMsg* msg, int autoPos) {
    return msg && quorbel::deleteSymbol(doc, msg, autoPos) ? 1 : 0;
}

COLORREF optionsCurrentColour(const CKvCtrlTool& options) { return options.currentColor_; }
int optionsCurrentLineWidth(const CKvCtrlTool& options) { return options.currentLineWidth_; }

}  // namespace quorbel::seams
