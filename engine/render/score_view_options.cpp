#include "engine/render/score_view_options.h"

#include <algorithm>

#include "engine/editing/kv_doc.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/render/score_view.h"

namespace quorbel {

namespace {
// Where the options record keeps the values the renderer reads (proportion k is proportions_[k - 1]).
constexpr int kBraceFirst = 0;         // proportions 1..11: the brace template
constexpr int kSpacingBase = 24;       // proportion 25
constexpr int kBlockDistance = 25;     // proportion 26
constexpr int kStaffDistance = 27;     // proportion 28
}  // namespace

// The options the document's record carries.
static void readOptions(const CKvCtrlTool& tool, RenderOptions& o);

RenderOptions renderOptions(const CKvCtrlTool* options) {
    RenderOptions o;
    if (options) readOptions(*options, o);
    if (renderServices().adjustOptions) renderServices().adjustOptions(o);
    return o;
}

static void readOptions(const CKvCtrlTool& tool, RenderOptions& o) {
    const CKvCtrlTool* options = &tool;
    // Measure numbers: shown (the byte of record offset 1104), the placement word (horizontal low,
    // vertical high), distance, interval, flags (low) and frame shape (high) of the fourth value; the font.
    o.measureNumbers = options->slotByte_;
    o.measureNumberAlign = options->fourValues_[0] & 0xFFFF;
    o.measureNumberPlace = static_cast<int>(options->fourValues_[0] >> 16);
    o.measureNumberDistance = static_cast<int>(options->fourValues_[1]);
    o.measureNumberInterval = static_cast<std::int32_t>(options->fourValues_[2]);
    o.measureNumberFlags = options->fourValues_[3] & 0xFFFF;
    o.measureNumberFrame = static_cast<int>(options->fourValues_[3] >> 16);
    o.measureNumberFont = options->measureNumberFont_;
    o.background = options->backgroundColor_;
    o.otherVoices = options->voiceColors_[0];
    o.currentVoice = options->currentVoice_;
    o.displayFlags = static_cast<std::uint8_t>(options->word255_ & 0xFF);
    o.hiddenVoiceMask = options->word255_;
    // The slot proportions whose defaults agree with the role: the digit and augmentation-dot sizes.
    o.digitSize = options->slotProportions_[0] ? options->slotProportions_[0] : o.digitSize;
    o.numberDotSize = options->slotProportions_[2] ? options->slotProportions_[2] : o.numberDotSize;
    for (int i = 0; i < 11; ++i) o.brace[static_cast<std::size_t>(i)] = options->proportions_[kBraceFirst + i];
    if (o.brace[0] == 0) o.brace[0] = 163;  // a zero reference height would divide by zero
    o.blockDistance = options->proportions_[kBlockDistance];
    o.staffDistance = options->proportions_[kStaffDistance];
}

void setOptionsSpacingBase(CKvCtrlTool& options, int value) {
    options.proportions_[kSpacingBase] = static_cast<std::int16_t>(value);
}

int staffKind(const CKvStaff* staff) {
    if (!staff) return 1;
    const int k = staff->m_byStaffType;
    return k >= 1 && k <= 6 ? k : 1;
}

int staffLineCount(const CKvStaff* staff) {
    if (!staff) return 5;
    return std::max(1, static_cast<int>(staff->m_byLines));
}

int staffSize(const CKvStaff* staff) {
    if (!staff || staff->m_wValue == 0) return 100;
    return staff->m_wValue;
}

int isConnectStaffEnd(const CKvBlock& block, int index, std::uint8_t bit) {
    const int rows = const_cast<CKvBlock&>(block).GetStaffNum();
    if (index < 0 || index >= rows) return 0;
    if (index == rows - 1) return 1;
    const CKvStaff* staff = block.m_pStaffArray->GetAt(index);
    if (!staff) return 1;
    if (staff->m_byJoinEnd & bit) return 1;
    // The next staff of the system (of the block, for an ossia block).
    const CKvStaff* next = nullptr;
    if (block.isOssia() || !block.m_pSystem) {
        next = block.m_pStaffArray->GetAt(index + 1);
    } else {
        const short count = block.m_pSystem->GetStaffNum();
        for (short i = 0; i + 1 < count; ++i)
            if (block.m_pSystem->GetStaff(i) == staff) next = block.m_pSystem->GetStaff(static_cast<short>(i + 1));
        if (!next) next = block.m_pStaffArray->GetAt(index + 1);
    }
    if (!next) return 1;
    if (!(next->m_byJoinMember & bit) && !(next->m_byJoinEnd & bit)) return 1;
    if (next->m_byJoinBegin & bit) return 1;
    return 0;
}

}  // namespace quorbel
