// A symbol held inside a chord symbol (a fret board, a rhythm pattern): its record's object part and its
// drawing in the selection colour.
#pragma once

#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_msg.h"
#include "engine/model/memory_records.h"
#include "platform/core/byte_stream.h"
#include "platform/gdi/dc.h"

namespace quorbel {

// Reads the object part of an embedded symbol, which owns nothing, refers to nothing and never joins a
// system's map. False, with the reader failed, when the record lists handles or is damaged.
inline bool readEmbeddedSymbol(CKvMsg& msg, platform::ByteReader& in) {
    if (in.remaining() > kMsgBodyBytes && in.data()[in.position() + kMsgBodyBytes] != 0) {
        in.fail();
        return false;
    }
    msg.m_pSystem = nullptr;
    msg.m_pParent = nullptr;
    RecordReadContext ctx;
    if (!msg.Read(in, ctx)) {
        in.fail();
        return false;
    }
    return true;
}

// Draws an embedded symbol through frame() in its colour (the selection colour when selected and not plain)
// on a transparent background; the device's colour and mode are put back. frame gives the drawn rectangle.
template <typename Frame>
CRect drawEmbeddedSymbol(const CKvMsg& msg, CDC* dc, int bPlain, Frame frame) {
    if (!dc) return CRect();
    const COLORREF colour = (msg.m_bSelected && !bPlain) ? CKvCtrlTool::m_clrSelected : msg.m_clrColor;
    const COLORREF oldColour = dc->SetTextColor(colour);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const CRect rect = frame();
    dc->SetBkMode(oldMode);
    dc->SetTextColor(oldColour);
    return rect;
}

}  // namespace quorbel
