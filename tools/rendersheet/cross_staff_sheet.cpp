#include "tools/rendersheet/cross_staff_sheet.h"

#include "engine/editing/kv_doc.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"

namespace rendersheet {
namespace {

constexpr std::uint8_t kBassClef = 2;
constexpr std::uint8_t kAltoClef = 3;

// A quarter of voice 1 at x with its key, placed by the key under its measure's clef, stem by its place.
CKvMsg* quarter(CKvDoc& doc, CKvMeas& meas, short x, std::uint8_t key, std::uint8_t kind = MsgKind::Note) {
    auto* msg = new CKvMsg(&meas, POINT{x, 0}, kind, 1, 3, 1, 0, 0, 0, 0, 0);
    if (kind == MsgKind::Note) {
        const std::uint8_t head[12] = {key, 100, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
        msg->SetHead(12, head);
        msg->SetParamFromMidiKey(meas.m_byClef, key, meas.staff());
        msg->ChangeNoteDirection(0, 0);
    } else {
        msg->m_nY = static_cast<std::int16_t>(-2 * doc.m_nLineSpace);
    }
    meas.AddMsg(msg, 1);
    msg->MakeMsgCtrlPoint();
    return msg;
}

// The measure as the selection and the selected notes moved by the command.
void move(CKvDoc& doc, CKvMeas& meas, bool up) {
    doc.RemoveAllSelRect(1, 0);
    auto* record = new tagSELRECT;
    record->nType = 2;
    record->pMeas = &meas;
    doc.m_pSelRectArray->Add(record);
    doc.SetSelectedMsg();
    if (up) doc.SetMsgUpStaffView(0);
    else doc.SetMsgDownStaffView(0);
    doc.RemoveAllSelRect(1, 0);
}

}  // namespace

std::unique_ptr<CKvDoc> makeCrossStaffSheet() {
    auto doc = std::make_unique<CKvDoc>();
    doc->m_pFileInfo->usableWidth_ = 628;
    doc->m_pFileInfo->usableHeight_ = 953;
    doc->m_pFileInfo->blocksPerPage_ = 2;
    doc->m_pFileInfo->measPerBlock_ = 4;
    doc->m_pFileInfo->staffDistance_ = 8;
    if (!doc->CreateDocument(2, 8, 1, 4, 4)) return nullptr;
    CKvSystem& system = *doc->mainSystem();
    CKvStaff& upper = *system.GetStaff(0);
    CKvStaff& lower = *system.GetStaff(1);
    upper.m_byJoinBegin = 4 | 1;
    lower.m_byJoinEnd = 4 | 1;
    for (long i = 0; i < lower.GetMeasNum(); ++i) lower.GetMeas(i)->m_byClef = kBassClef;
    const std::uint8_t lowKeys[] = {48, 52, 55, 60};
    const std::uint8_t highKeys[] = {60, 64, 67, 72};
    for (long i = 0; i < 8; ++i) {
        CKvMeas& top = *upper.GetMeas(i);
        CKvMeas& bottom = *lower.GetMeas(i);
        for (short q = 0; q < 4; ++q) {
            const short x = static_cast<short>(20 + 60 * q);
            if (i % 2 == 0) quarter(*doc, bottom, x, static_cast<std::uint8_t>(lowKeys[q] + 12));
            else quarter(*doc, top, x, static_cast<std::uint8_t>(highKeys[q] - 12));
        }
        if (i == 2) {
            auto* clef = new CKvMsg(&top, POINT{100, 0}, MsgKind::Clef, 0, kAltoClef, 1, 0, 0, 0, 0, 0);
            clef->m_wType = kAltoClef;
            top.AddMsg(clef, 1);
        }
        if (i > 2) top.m_byClef = kAltoClef;  // the clef change holds on in the measures after it
        if (i == 6) quarter(*doc, bottom, 230, 0, MsgKind::Rest);
    }
    for (long i = 0; i < 8; ++i) move(*doc, i % 2 == 0 ? *lower.GetMeas(i) : *upper.GetMeas(i), i % 2 == 0);
    // The second system's lower row pushed down: its moved notes stay on the upper staff.
    if (CKvPage* page = doc->GetPage(0); page && page->GetBlockNum() > 1) page->GetBlock(1)->SetStaffPosByDelta(1, 60, 0);
    return doc;
}

}  // namespace rendersheet
