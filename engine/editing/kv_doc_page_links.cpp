// What pages and blocks ask of their engine document (engine/model/kv_page_links.h).
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_page_links.h"

namespace quorbel {

CKvFileInfo* pageDocFileInfo(const CKvDoc* doc) { return doc ? doc->m_pFileInfo : nullptr; }

int pageDocLineSpace(const CKvDoc* doc) { return doc ? doc->m_nLineSpace : 0; }

void pageDocSetChanged(CKvDoc* doc) {
    if (doc) doc->m_bChanged = 1;
}

int pageDocSlashedGrace(const CKvDoc* doc) { return doc ? static_cast<int>(doc->m_CtrlTool.slashedGrace_) : 0; }

}  // namespace quorbel
