#include "tools/rendersheet/sample_score.h"

#include "engine/editing/kv_doc.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"

namespace rendersheet {

namespace {

CKvMeas* meas(CKvDoc& doc, short staff, short index) { return doc.mainSystem()->GetMeas(staff, index); }

// A4 at the document's 96 dots per inch, inside the margins.
void a4(CKvDoc& doc) {
    doc.m_pFileInfo->usableWidth_ = 628;
    doc.m_pFileInfo->usableHeight_ = 953;
}

void forStaves(CKvDoc& doc, short index, void (*set)(CKvMeas&)) {
    for (short s = 0; s < doc.mainSystem()->GetStaffNum(); ++s)
        if (CKvMeas* m = meas(doc, s, index)) set(*m);
}

}  // namespace

std::unique_ptr<CKvDoc> makeSampleScore() {
    auto doc = std::make_unique<CKvDoc>();
    a4(*doc);
    doc->m_pFileInfo->blocksPerPage_ = 3;
    doc->m_pFileInfo->measPerBlock_ = 4;
    if (!doc->CreateDocument(2, 36, 1, 4, 4)) return nullptr;
    CKvSystem& system = *doc->mainSystem();
    system.GetStaff(0)->m_byJoinBegin = 4 | 1;
    system.GetStaff(1)->m_byJoinEnd = 4 | 1;

    // Bar types along the first page.
    forStaves(*doc, 0, [](CKvMeas& m) { m.m_byRightBar = 4; });   // double
    forStaves(*doc, 1, [](CKvMeas& m) { m.m_byRightBar = 2; });   // end repeat
    forStaves(*doc, 2, [](CKvMeas& m) { m.m_byLeftBar = 2; });    // start repeat mid-system
    forStaves(*doc, 2, [](CKvMeas& m) { m.m_byRightBar = 6; });   // dashed
    forStaves(*doc, 4, [](CKvMeas& m) { m.m_byLeftBar = 2; });    // start repeat at a system start
    forStaves(*doc, 5, [](CKvMeas& m) { m.m_byRightBar = 3; });   // final bar mid-score
    forStaves(*doc, 6, [](CKvMeas& m) { m.m_byLeftBar = 4; });    // double at the measure start
    forStaves(*doc, 7, [](CKvMeas& m) { m.m_byRightBar = 1; });
    // A key change after the second system (courtesy column) and a time change after the third.
    for (short i = 8; i < 36; ++i)
        forStaves(*doc, i, [](CKvMeas& m) {
            m.m_byKeyType = 1;
            m.m_byKeyCount = 2;
        });
    for (short i = 12; i < 36; ++i)
        forStaves(*doc, i, [](CKvMeas& m) {
            m.m_nBeats = 3;
            m.m_nBeatUnit = 4;
        });
    return doc;
}

std::unique_ptr<CKvDoc> makeFullPage() {
    auto doc = std::make_unique<CKvDoc>();
    a4(*doc);
    doc->m_pFileInfo->blocksPerPage_ = 4;
    doc->m_pFileInfo->measPerBlock_ = 4;
    doc->m_pFileInfo->staffDistance_ = 6;
    doc->m_pFileInfo->blockDistance_ = 8;
    if (!doc->CreateDocument(3, 16, 1, 4, 4)) return nullptr;
    CKvSystem& system = *doc->mainSystem();
    system.GetStaff(0)->m_byJoinBegin = 2 | 1;
    system.GetStaff(0)->m_byJoinEnd = 2 | 1;
    system.GetStaff(1)->m_byJoinBegin = 4 | 1;
    system.GetStaff(2)->m_byJoinEnd = 4 | 1;
    return doc;
}

}  // namespace rendersheet
