// The object part of a symbol record held inside a chord symbol (a fret board, a rhythm pattern).
#pragma once

#include "engine/model/kv_msg.h"
#include "engine/model/memory_records.h"
#include "platform/core/byte_stream.h"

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

}  // namespace quorbel
