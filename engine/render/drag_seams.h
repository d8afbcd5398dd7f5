// Engine calls the drag templates need, one place each.
#pragma once

#include "platform/core/colorref.h"

class CKvCtrlTool;
class CKvDoc;
class CKvMsg;

namespace quorbel::seams {

// CKvDoc::DeleteMsg(msg, autoPos): takes a symbol out of the score through the editing engine's deletion.
// 1 when it left the score, else 0.
int docDeleteMsg(CKvDoc& doc, CKvMsg* msg, int autoPos);

// The options' current colour and current line width (points; 0 a hairline) for new symbols, as the colour
// bar sets them.
COLORREF optionsCurrentColour(const CKvCtrlTool& options);
int optionsCurrentLineWidth(const CKvCtrlTool& options);

}  // namespace quorbel::seams
