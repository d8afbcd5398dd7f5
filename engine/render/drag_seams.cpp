#include "engine/render/drag_seams.h"

#include "engine/editing/kv_doc.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"

namespace quorbel::seams {

int docDeleteMsg(CKvDoc& doc, CKvMsg* msg, int /*autoPos*/) {
    if (!msg) return 0;
    if (msg->m_nParentType == ObjType::PageSymbolParent) {
        for (short p = 0; p < doc.GetPageNum(); ++p) {
            CKvPage* page = doc.GetPage(p);
            if (!page) continue;
            for (short i = 0; i < page->GetMsgNum(); ++i) {
                if (page->m_arrMsg[static_cast<std::size_t>(i)].get() != msg) continue;
                page->RemoveMsg(i);
                doc.m_bChanged = 1;
                return 1;
            }
        }
        return 0;
    }
    CKvObject* parent = msg->m_pParent;
    if (!parent || msg->m_dwMsgID == 0) return 0;
    for (short i = 0; i < parent->GetMsgNum(); ++i) {
        const tagKvHANDLE& handle = parent->m_arrHandle[static_cast<std::size_t>(i)];
        if (handle.id != msg->m_dwMsgID) continue;
        parent->RemoveMsgAt(i);
        doc.m_bChanged = 1;
        return 1;
    }
    return 0;
}

COLORREF optionsCurrentColour(const CKvCtrlTool&) { return 0; }
int optionsCurrentLineWidth(const CKvCtrlTool&) { return 1; }

}  // namespace quorbel::seams
