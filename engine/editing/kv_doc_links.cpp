// The engine document's side of the model's seams (engine/model/kv_doc_link.h).
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_doc_link.h"
#include "engine/model/kv_page.h"

namespace quorbel {

void docSetChanged(CKvDoc* doc) {
    if (doc) doc->m_bChanged = 1;
}

void docAddDeleteMsg(CKvDoc* doc, std::uint32_t id) {
    if (doc) doc->m_arrDeleteMsg.push_back(id);
}

bool docHasStaffPage(const CKvDoc* doc) {
    if (!doc) return false;
    for (short i = 0; i < doc->GetPageNum(); ++i)
        if (!doc->GetPage(i)->IsNoStaffPage()) return true;
    return false;
}

int docInsertStaves(CKvDoc* doc, int nPos, int nCount, int nSystem, std::uint32_t bAfter, int nType, int nLines,
                    int nSize) {
    return doc ? doc->InsertStaves(nPos, nCount, nSystem, bAfter, nType, nLines, nSize) : 0;
}

void docSetUndoOn(CKvDoc* doc, bool on) {
    if (doc) doc->m_bUndoOn = on ? 1 : 0;
}

int docLineSpace(const CKvDoc* doc) { return doc ? doc->m_nLineSpace : 0; }

// The shape is laid out by the notes (keepShape), from the gap, inset and curve height of the options.
int docTieNotes(CKvDoc* doc, CKvMsg& a, CKvMsg& b) {
    if (!doc) return 0;
    const std::int16_t* shape = doc->m_CtrlTool.proportions_ + CKvCtrlTool::kTieShapeFirst;
    return doc->BindNoteByTie(&a, &b, shape[2], shape[1], shape[0], 1, 0, 0);
}

}  // namespace quorbel
