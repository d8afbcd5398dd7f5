// The operations of EngineOps that the engine carries: direct calls.
#include "app/shell/engine_seams.h"

#include <algorithm>
#include <climits>

#include "engine/editing/kv_doc.h"

namespace partivona {

bool EngineOps::available(EngineOp op) const {
    return op == EngineOp::Open || op == EngineOp::JumpToPage || op == EngineOp::JumpToMeas;
}

int EngineOps::Open(CKvDoc& doc) { return doc.Open(); }

void EngineOps::JumpToPage(CKvDoc& doc, int page) { doc.JumpToPage(page); }

int EngineOps::JumpToMeas(CKvDoc& doc, long measure) {
    return doc.JumpToMeas(static_cast<int>(std::clamp<long>(measure, INT_MIN, INT_MAX)));
}

}  // namespace partivona
