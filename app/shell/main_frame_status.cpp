/*
 * Turns the state of the active score view into the text of each status pane. ReadStatusValues
 * gathers a snapshot from the view, its engine document and the chosen tool. StatusPaneValue
 * formats the one value a pane needs from it, and StatusPaneText sets that value into the pane's
 * resource string. The two text functions never touch the document, so without a view or document
 * the snapshot keeps its defaults and they return empty text.
 */
#include "app/shell/main_frame_status.h"

#include "app/shell/doc_services.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/dravel_view.h"
#include "app/shell/main_frame_tools.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "platform/ui/message_box.h"

namespace partivona {

namespace {

constexpr std::array<const char*, 12> kPitchNames = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
constexpr int kNoteToolGroup = 2;
constexpr int kFirstRestButton = 9;  // buttons 0-8 place notes

// {3, 1, 0} gives "3 : 1 : 0 ". The closing space stays in front of a key name, so the pane then
// reads "3 : 1 : 0 , C4".
std::string position(const MeasPosition& at) {
    return std::to_string(at.measure) + " : " + std::to_string(at.beat) + " : " + std::to_string(at.tick) + " ";
}

// The staff place and measure index of meas on the current page; false when it is not there.
bool findMeasure(const CKvPage& page, const CKvMeas* meas, int& staffPlace, int& index) {
    // The measure is compared by address and not read. When it is not found, both outputs keep
    // their old values, so callers use them only after true.
    if (!meas) return false;
    for (short b = 0; b < page.GetBlockNum(); ++b) {
        const CKvBlock* block = page.GetBlock(b);
        if (!block) continue;
        for (short s = 0; s < block->GetStaffNum(); ++s) {
            const CKvStaff* staff = block->GetStaff(s);
            if (!staff) continue;
            for (long m = 0; m < staff->GetMeasNum(); ++m)
                if (staff->GetMeas(m) == meas) {
                    // The place counts within its own block, so the first staff of every block is
                    // 1.
                    staffPlace = s + 1;
                    index = static_cast<int>(m) + 1;
                    return true;
                }
        }
    }
    return false;
}

}  // namespace

std::string MidiKeyName(int key) {
    if (key < 0 || key > 127) return {};
    // Key 61 gives 61 % 12 = 1, "C#", and 61 / 12 - 1 = 4. The range check must come first,
    // because a negative remainder would index before the array.
    return std::string(kPitchNames[static_cast<std::size_t>(key % 12)]) + std::to_string(key / 12 - 1);
}

std::string StatusPaneValue(std::uint32_t pane, const StatusValues& v) {
    if (!v.childFrame || !v.bound) return {};
    switch (pane) {
    case ID_PANE_OCTAVE:
        return "C" + std::to_string(v.octave);
    case ID_PANE_STAFF:
        return v.hasBlocks && v.staffPlace ? std::to_string(*v.staffPlace) : std::string();
    case ID_PANE_POSITION:
        // While playing, the caret's position wins even if the pointer is over a measure.
        if (v.playing || !v.pointer) return v.caret ? position(*v.caret) : std::string();
        if (!v.hasBlocks) return {};
        if (v.keyAtPointer >= 0) return position(*v.pointer) + ", " + MidiKeyName(v.keyAtPointer);
        return position(*v.pointer);
    case ID_PANE_PAGE:
        return std::to_string(v.statusPage) + "/" + std::to_string(v.pageCount);
    default:
        return {};
    }
}

std::string StatusPaneText(std::uint32_t pane, const StatusValues& v) {
    if (!v.childFrame || !v.bound) return {};
    const std::string value = StatusPaneValue(pane, v);
    const std::optional<std::string> format = platform::ui::findString(pane);
    if (!format) return value;
    std::string text = *format;
    // Only the first "%s" is replaced, as plain text, so other percent signs in the resource stay
    // as they are.
    if (const std::size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, value);
    return text;
}

StatusValues ReadStatusValues(CDravelView* view, int statusPage) {
    StatusValues v;
    CDravelDoc* doc = view ? view->GetDocument() : nullptr;
    CKvDoc* engine = doc ? &doc->engine() : nullptr;
    if (!engine) return v;
    v.childFrame = true;
    if (const ScoreEditController* editor = view->editController()) v.bound = editor->IsBoundTo(*engine);
    v.octave = view->keyboardOctave();
    v.statusPage = statusPage;
    v.pageCount = engine->GetPageNum();
    v.playing = CKvCtrlTool::m_fPlaying != 0;
    CKvPage* page = engine->m_pCurPage;
    v.hasBlocks = page && page->GetBlockNum() > 0;
    if (!page) return v;

    int staff = 0;
    int index = 0;
    if (engine->m_pCurMeas && findMeasure(*page, engine->m_pCurMeas, staff, index)) {
        v.staffPlace = staff;
        v.caret = MeasPosition{index, engine->GetCusorPak(0), engine->GetCusorTicks(0)};
    }
    // Looked up after the caret, so the pointer's staff replaces the caret's when both are on the
    // page.
    if (CKvMeas* at = engine->m_pCursorMeas; at && findMeasure(*page, at, staff, index)) {
        v.staffPlace = staff;
        v.pointer = MeasPosition{index, engine->GetCusorPak(1), engine->GetCusorTicks(1)};
        if (engine->m_nEditMode == kPlaceMode && CKvCtrlTool::m_wEditCtrlGroupID == kNoteToolGroup &&
            CKvCtrlTool::m_wEditPushButtonID < kFirstRestButton)
            v.keyAtPointer = at->GetMidiKeyFromPosY(engine->m_nCursorMeasX, engine->m_nCursorY);
    }
    return v;
}

}  // namespace partivona
