#include "tools/rendersheet/measure_edits_sheet.h"

#include <cstring>

#include "engine/editing/drum_table.h"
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

// A kit of three instruments: bass drum in the bottom space, snare in the third space, closed hi-hat
// (cross head) above the staff. Positions count staff steps from 13 on the bottom line, smaller is higher;
// the head code is the head type minus one.
DrumTableArray& drumKit() {
    static DrumTableArray tables = [] {
        DrumTableArray out;
        auto kit = std::make_unique<_DRUMTABLEITEM>();
        std::strcpy(kit->tableName, "Kit");
        std::memset(kit->keyMap, kDrumNone, sizeof kit->keyMap);
        std::memset(kit->defaultHeads, kDrumNone, sizeof kit->defaultHeads);
        struct Entry {
            std::uint8_t key, step, head;
        };
        for (const Entry& e : {Entry{36, 12, 0}, Entry{38, 8, 0}, Entry{42, 4, 1}}) {
            kit->keyEntries[e.key] = static_cast<std::uint16_t>(e.step | (e.head << kDrumHeadShift) | kDrumSoundingKeyBit);
            kit->keyMap[e.head][e.step] = e.key;
        }
        out.push_back(std::move(kit));
        return out;
    }();
    return tables;
}

// A quarter of voice 1 at x with its key, placed by its staff (a drum staff through the drum table).
CKvMsg* quarter(CKvMeas& meas, short x, std::uint8_t key) {
    auto* msg = new CKvMsg(&meas, POINT{x, 0}, MsgKind::Note, 1, 3, 1, 0, 0, 0, 0, 0);
    const std::uint8_t head[12] = {key, 100, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    msg->SetHead(12, head);
    msg->SetParamFromMidiKey(meas.m_byClef, key, meas.staff());
    msg->ChangeNoteDirection(0, 0);
    meas.AddMsg(msg, 1);
    msg->MakeMsgCtrlPoint();
    return msg;
}

void selectMeasure(CKvDoc& doc, CKvMeas& meas) {
    doc.RemoveAllSelRect(1, 0);
    auto* record = new tagSELRECT;
    record->nType = 2;
    record->pMeas = &meas;
    doc.m_pSelRectArray->Add(record);
    doc.SetSelectedMsg();
}

}  // namespace

std::unique_ptr<CKvDoc> makeMeasureEditsSheet() {
    SetDrumTable(&drumKit());
    SetDrumIndex(0);
    auto doc = std::make_unique<CKvDoc>();
    doc->m_pFileInfo->usableWidth_ = 628;
    doc->m_pFileInfo->usableHeight_ = 953;
    doc->m_pFileInfo->blocksPerPage_ = 3;
    doc->m_pFileInfo->measPerBlock_ = 4;
    doc->m_pFileInfo->staffDistance_ = 8;
    if (!doc->CreateDocument(3, 12, 1, 4, 4)) return nullptr;
    CKvSystem& system = *doc->mainSystem();
    CKvStaff& upper = *system.GetStaff(0);
    CKvStaff& lower = *system.GetStaff(1);
    upper.m_byJoinBegin = 4 | 1;
    lower.m_byJoinEnd = 4 | 1;
    for (long i = 0; i < lower.GetMeasNum(); ++i) lower.GetMeas(i)->m_byClef = kBassClef;
    system.GetStaff(2)->SetClefType(kPercussionClef);

    const std::uint8_t highKeys[] = {72, 76, 79, 84};
    const std::uint8_t lowKeys[] = {48, 52, 55, 60};
    const std::uint8_t drumKeys[] = {36, 42, 38, 42};
    for (long i = 0; i < 6; ++i) {
        for (short q = 0; q < 4; ++q) {
            const auto x = static_cast<short>(20 + 60 * q);
            quarter(*upper.GetMeas(i), x, highKeys[q]);
            quarter(*lower.GetMeas(i), x, static_cast<std::uint8_t>(lowKeys[q] + (i == 1 ? 12 : 0)));
            quarter(*system.GetStaff(2)->GetMeas(i), x, drumKeys[q]);
        }
    }
    // The tempo mark over the first measure: quarter = 96.
    CKvMeas& first = *upper.GetMeas(0);
    auto* mark = new CKvMsg(&first, POINT{10, static_cast<LONG>(-7 * doc->m_nLineSpace)}, MsgKind::Metronome, 0, 0, 1,
                            0, 0, 0, 0, 0);
    first.AddMsg(mark, 1);
    doc->SetTempoSign(mark, 2, 96, 96, nullptr, 0, 0x08 | 0x02);
    // A clef change in the middle of measure 3 of the upper staff, carried on to the measures after it.
    CKvMeas& third = *upper.GetMeas(2);
    doc->InsertNewClefMsg(&third, kAltoClef, third.MeasXToAbsX(110, MsgKind::Clef));
    // The lower staff's second measure drawn on the upper staff.
    selectMeasure(*doc, *lower.GetMeas(1));
    doc->SetMsgUpStaffView(0);
    doc->RemoveAllSelRect(1, 0);
    // Endings: 1. over measures 3 and 4, 2. over measure 5.
    doc->m_pCurStaff = &upper;
    doc->SetEndingRepeat(2, 3, 1, "1.", 0);
    doc->SetEndingRepeat(4, 4, 2, "2.", 0);
    // Measures 7 to 10 (empty) become one rest of four.
    LOGFONTA font;
    font.lfHeight = -24;
    font.lfWeight = FW_BOLD;
    font.setFaceName("Serif");
    doc->CompressRest(6, 4, 100, font);
    doc->AutoSetBlockCount(0, -1);
    return doc;
}

}  // namespace rendersheet
