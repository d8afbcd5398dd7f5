// The seams of kv_doc_link.h that the library does not define elsewhere: they behave as for a model
// without a document.
#include "engine/model/kv_doc_link.h"

namespace quorbel {

void clearCopyMap() {}

}  // namespace quorbel
