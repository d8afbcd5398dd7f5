// The deletions the copy and paste rules call (copy_links.h).
#include "engine/editing/copy_links.h"

#include "engine/editing/kv_doc.h"
#include "engine/model/kv_meas.h"

namespace quorbel {

int docDeleteMsgOnSelRect(CKvDoc& doc, int voice) { return doc.DeleteMsgOnSelRect(voice); }

void measDeleteMsgByTime(CKvMeas& meas, std::uint8_t voice) { meas.DeleteMsgByTime(voice); }

}  // namespace quorbel
