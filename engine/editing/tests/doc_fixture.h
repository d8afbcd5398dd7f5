#pragma once

#include <memory>

#include "engine/editing/kv_doc.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"

namespace testing_doc {

// Geometry that keeps the numbers readable: line spacing 20, staff distance 3 and block distance 4 line
// spaces, pages 1000 x 1500 with the first block at 50.
inline void setGeometry(CKvDoc& doc, int blocksPerPage = 10, int measPerBlock = 3) {
    doc.m_nLineSpace = 20;
    CKvFileInfo& info = *doc.m_pFileInfo;
    info.blocksPerPage_ = static_cast<std::uint16_t>(blocksPerPage);
    info.measPerBlock_ = static_cast<std::uint16_t>(measPerBlock);
    info.leftMargin_ = 0;
    info.topMargin_ = 0;
    info.usableWidth_ = 1000;
    info.usableHeight_ = 1500;
    info.firstLength_ = 50;
    info.secondLength_ = 0;
    info.staffDistance_ = 3;
    info.blockDistance_ = 4;
}

// A symbol of a kind, value, voice and x, not yet in a container.
inline CKvMsg* newSymbol(CKvObject& parent, std::uint8_t kind, std::uint16_t value, std::uint8_t voice, short x) {
    auto* msg = new CKvMsg(&parent);
    msg->m_nKind = kind;
    msg->m_wType = value;
    msg->m_nVoice = voice;
    msg->m_nX = x;
    return msg;
}

}  // namespace testing_doc
