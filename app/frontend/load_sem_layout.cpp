// Page layout, page and blocks, measure attributes, key changes and staff connections of the builder.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/frontend/load_sem.h"
#include "app/frontend/load_sem_codes.h"
#include "engine/editing/drum_table.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/page_fit.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "platform/core/rounding.h"
#include "recognition/frame/recognition_context.h"

namespace {

constexpr std::int32_t kLayoutDpi = 96;
constexpr std::int32_t kTenthsPerInch = 254;
constexpr std::int32_t kPercent = 100;
constexpr std::int32_t kStaffSizeFactor = 6;       // staff size = scale x 6 / 100
constexpr std::int32_t kPaperHeightReserve = 100;  // tenths added to a page taller than the paper
constexpr std::int32_t kTopIndent = 200;           // tenths
constexpr std::int32_t kSecondIndent = 100;
constexpr std::int32_t kTopDivisor = 3;            // the first system's top is kept a third of its distance

// Layout options set for a recognised page: the signature gap and the end margin (default 4) become 3, the
// start gap (default 7) 5. The third option of default 4 has no slot in the engine's options.
constexpr std::uint16_t kRecognisedGap = 3;
constexpr std::uint16_t kRecognisedStartGap = 5;

constexpr std::uint8_t kMeasLevel = 3;
constexpr std::uint8_t kNormalBar = 16;
constexpr std::int32_t kCourtesyRoom = 16;  // engine units (a staff space) after a system's last bar line
constexpr std::uint8_t kRepeatStartBar = 2;
constexpr std::uint8_t kCommonTimeFlag = 1;
constexpr std::uint8_t kCutTimeFlag = 2;
constexpr std::uint8_t kNoOwnTimeFlag = 0x10;
constexpr std::int32_t kRepeatShift = 12;     // a start repeat's measure begins this far left (engine units)

constexpr std::uint8_t kDrumStaffKind = 2;
constexpr std::size_t kDrumHeadBytes = 2 + 64;

// Bar line type to end bar type; 0 keeps the measure's.
struct BarRule {
    std::uint8_t endBar;
    bool repeatsNext;
    bool final;
};
constexpr BarRule kBarRules[6] = {{1, false, false}, {4, false, false}, {2, false, false},
                                  {0, true, false},  {2, true, false},  {3, false, true}};

// Connection flags by bracket style.
constexpr std::uint8_t kBarJoin = 1;
constexpr std::int32_t kCurvedBrace = 1;  // bracket style of a curved brace
std::uint8_t bracketFlag(std::int32_t style) {
    switch (style) {
    case 2: return 2;
    case 3: return 8;
    default: return 4;
    }
}

// The staves one curved brace joins are one instrument and open with one key signature. Where the keys read
// on them differ in count but not in kind (all sharps or all flats), the fullest one stands for all: an
// accidental missed is likelier than one added. Staves of different instruments may be transposing parts and
// keep the keys read.
void unifyBracedKeys(SEM_SYSTEM& sys, std::int32_t first, std::int32_t last) {
    std::vector<std::int32_t*> counts;
    for (std::int32_t i = std::max(first, 0); i <= last && i < static_cast<std::int32_t>(sys.staves.size()); ++i) {
        SEM_STAFF& staff = sys.staves[static_cast<std::size_t>(i)];
        if (staff.measures.empty()) continue;
        for (SEM_ITEM& item : staff.measures.front().items) {
            if (item.kind == kSemNote) break;
            if (item.kind == kSemKey) {
                counts.push_back(&item.words[kSemKeyCount]);
                break;
            }
        }
    }
    if (counts.size() < 2) return;
    const bool sharps = *counts.front() > 0;
    std::int32_t fullest = 0;
    for (const std::int32_t* c : counts) {
        if (*c == 0 || (*c > 0) != sharps) return;
        if (std::abs(*c) > std::abs(fullest)) fullest = *c;
    }
    for (std::int32_t* c : counts) *c = fullest;
}

// The key a staff's first measure opens with, or null.
std::int32_t* openingKey(SEM_SYSTEM& sys, std::size_t place) {
    if (place >= sys.staves.size() || sys.staves[place].measures.empty()) return nullptr;
    for (SEM_ITEM& item : sys.staves[place].measures.front().items) {
        if (item.kind == kSemNote) break;
        if (item.kind == kSemKey) return &item.words[kSemKeyCount];
    }
    return nullptr;
}

// Each system repeats the key in force, and a key change shows before the system that takes it up. Where the
// staves of a system read differing keys, one at least was misread; a staff's key read there with fewer
// accidentals of the same kind than the same staff's key of the system before, which shows no key change,
// takes the key in force: an accidental missed is likelier than one added. Where every staff reads exactly
// one accidental fewer of the same kind than its key before, with no change shown, one sign was missed on
// each: the key in force stands there too. Fewer still on every staff is taken as read.
void keepKeyInForce(SEM_SYSTEM& sys, SEM_SYSTEM& before, bool changeBefore) {
    if (changeBefore || sys.staves.size() != before.staves.size()) return;
    bool differ = false, oneFewerOnEach = true;
    const std::int32_t* seen = nullptr;
    for (std::size_t place = 0; place < sys.staves.size(); ++place) {
        const std::int32_t* key = openingKey(sys, place);
        if (key == nullptr) continue;
        if (seen != nullptr && *key != *seen) differ = true;
        seen = key;
        const std::int32_t* inForce = openingKey(before, place);
        if (inForce == nullptr || *key == 0 || (*key > 0) != (*inForce > 0) || std::abs(*key) + 1 != std::abs(*inForce))
            oneFewerOnEach = false;
    }
    if (!differ && !(seen != nullptr && oneFewerOnEach)) return;
    for (std::size_t place = 0; place < sys.staves.size(); ++place) {
        std::int32_t* key = openingKey(sys, place);
        const std::int32_t* inForce = openingKey(before, place);
        if (key == nullptr || inForce == nullptr || *key == 0 || (*key > 0) != (*inForce > 0)) continue;
        if (std::abs(*key) < std::abs(*inForce)) *key = *inForce;
    }
}

// A key signature after a system's last bar line, with no note after it on its staff, is the courtesy of a key
// change that the next system opens with. So is a courtesy signature the reading did not keep (a lone sharp or
// flat, say): every staff of the system ends with a double or repeat bar line and runs on for a staff space or
// more after it, the room an engraver leaves for the signature.
bool courtesyKeyAtEnd(const recognition::RecognizedSystem& sys, const SEM_SYSTEM& semSys) {
    for (const recognition::RecognizedStaff& staff : sys.staves) {
        if (staff.measures.size() < 2) continue;
        bool key = false, notes = false;
        for (const recognition::MeasureItem& item : staff.measures.back().items) {
            key = key || item.type == recognition::kItemKeySignature;
            notes = notes || item.type == recognition::kItemNoteGroup;
        }
        if (key && !notes) return true;
    }
    bool room = !semSys.staves.empty();
    for (const SEM_STAFF& staff : semSys.staves) {
        const SEM_ITEM* bar = nullptr;
        if (!staff.measures.empty())
            for (const SEM_ITEM& item : staff.measures.back().items)
                if (item.kind == kSemBar) bar = &item;
        const std::int32_t type = bar != nullptr ? bar->words[kSemBarType] : recognition::kBarSingle;
        room = room && type != recognition::kBarSingle && type != recognition::kBarFinal &&
               staff.pos[kSemStaffRightEnd] - bar->words[kSemBarX] >= kCourtesyRoom;
    }
    return room;
}

// A staff that shows no key at a system's opening while every other staff of the system that shows one shows
// the same key, and the same staff shows that key at the next system with no key change between, lost its
// key to the reading: a part without a key (a horn's, say) shows none at the next system either. The key is
// added where the other staves show theirs.
void takeMissedOpeningKey(SEM_SYSTEM& sys, SEM_SYSTEM& next, bool changeAfter) {
    if (changeAfter || sys.staves.size() != next.staves.size()) return;
    const std::int32_t* shown = nullptr;
    for (std::size_t place = 0; place < sys.staves.size(); ++place) {
        const std::int32_t* key = openingKey(sys, place);
        if (key == nullptr) continue;
        if (shown != nullptr && *key != *shown) return;
        shown = key;
    }
    if (shown == nullptr || *shown == 0) return;
    const std::int32_t count = *shown;
    SEM_ITEM added;
    for (std::size_t place = 0; place < sys.staves.size(); ++place)
        if (openingKey(sys, place) != nullptr)
            for (const SEM_ITEM& item : sys.staves[place].measures.front().items)
                if (item.kind == kSemKey) added = item;
    for (std::size_t place = 0; place < sys.staves.size(); ++place) {
        if (sys.staves[place].measures.empty() || openingKey(sys, place) != nullptr) continue;
        const std::int32_t* later = openingKey(next, place);
        if (later == nullptr || *later != count) continue;
        std::vector<SEM_ITEM>& items = sys.staves[place].measures.front().items;
        auto at = items.begin();
        while (at != items.end() && at->kind == kSemClef) ++at;
        items.insert(at, added);
    }
}

// A staff whose key at a system's opening has fewer accidentals of the same kind than the key every other staff
// of the system shows there, and that shows that key itself at the next system with no key change between,
// lost signs to the reading. A part that differs by design (a transposing one) shows its own key there again.
void takeFullerKeyShownLater(SEM_SYSTEM& sys, SEM_SYSTEM& next, bool changeAfter) {
    if (changeAfter || sys.staves.size() != next.staves.size()) return;
    for (std::size_t place = 0; place < sys.staves.size(); ++place) {
        std::int32_t* key = openingKey(sys, place);
        const std::int32_t* later = openingKey(next, place);
        if (key == nullptr || later == nullptr || *key == 0 || (*later > 0) != (*key > 0) ||
            std::abs(*later) <= std::abs(*key))
            continue;
        bool others = false, agree = true;
        for (std::size_t other = 0; other < sys.staves.size(); ++other) {
            const std::int32_t* shown = other != place ? openingKey(sys, other) : nullptr;
            if (shown == nullptr) continue;
            others = true;
            agree = agree && *shown == *later;
        }
        if (others && agree) *key = *later;
    }
}

}  // namespace

std::uint8_t LoadSemClefType(std::int32_t code, std::int32_t variant) {
    switch (code) {
    case 0: return 1;
    case 1: return 5;
    case 2: return 6;
    case 3: return 2;
    case 4: return variant == -2 ? 4 : 3;
    default: return 1;
    }
}

void CLoadSem::SetupPageLayout() {
    if (m_Output.pages.empty()) return;
    const SEM_PAGE& page = m_Output.pages.front();
    CKvDoc& doc = *m_pDoc;
    CKvCtrlTool& options = doc.m_CtrlTool;
    const auto resX = static_cast<std::int32_t>(options.resolutionX_);
    const auto resY = static_cast<std::int32_t>(options.resolutionY_);

    // 1-5: scale, staff size and the recognised height.
    const std::int32_t width = MulDiv(LayoutX(page.width), kTenthsPerInch, resX);
    // A recognised width of 0 (or a paper too narrow for one percent) keeps the scale.
    if (width > 0 && m_nPaperWidth * kPercent / width > 0) m_nScale = m_nPaperWidth * kPercent / width;
    std::int32_t s = m_nScale * kStaffSizeFactor / kPercent;
    if (s % 2 != 0) ++s;
    if (m_nStaffSize == 0) m_nStaffSize = s;
    const auto h = static_cast<std::int32_t>(platform::floorDiv(std::int64_t{page.height} * kStaffSizeFactor, 16));
    const std::int32_t heightTenths = MulDiv(h, kTenthsPerInch, resY);
    m_nEffectiveScale = m_nStaffSize * kPercent / kStaffSizeFactor;
    // 6-7.
    const std::int64_t needed = std::int64_t{heightTenths} * m_nEffectiveScale / kPercent;
    if (m_nPaperHeight < needed) m_nPaperHeight = static_cast<std::int32_t>(needed + kPaperHeightReserve);
    options.resolutionX_ = kLayoutDpi;
    options.resolutionY_ = kLayoutDpi;
    options.paperHeight_ = m_nPaperHeight;
    options.pageValues_[2] = platform::wrapU16(m_nStaffSize);
    doc.SetScoreFontSize(static_cast<short>(m_nStaffSize));

    // 8: extent of the systems.
    std::int32_t left = 0, right = 0, top = 0, bottom = 0;
    for (std::size_t i = 0; i < page.systems.size(); ++i) {
        const SEM_SYSTEM& sys = page.systems[i];
        const std::int32_t l = LayoutX(sys.left), r = LayoutX(std::int64_t{sys.left} + sys.width);
        if (i == 0) {
            left = l;
            right = r;
            top = LayoutY(sys.top) / kTopDivisor;
        } else {
            left = std::min(left, l);
            right = std::max(right, r);
        }
        bottom = LayoutY(std::int64_t{sys.top} + sys.height);
    }
    // 9-10: margins in layout units, then in tenths.
    const std::int32_t leftLu = left;
    std::int32_t topLu = top;
    const std::int32_t rightLu = m_nPaperWidth * kLayoutDpi / kTenthsPerInch - right;
    const std::int32_t leftT = left * kTenthsPerInch / kLayoutDpi;
    const std::int32_t rightT = m_nPaperWidth - right * kTenthsPerInch / kLayoutDpi;
    const std::int32_t bottomT = m_nPaperHeight - bottom * kTenthsPerInch / kLayoutDpi;
    if (topLu > rightLu || topLu > leftLu) topLu = std::min(leftLu, rightLu) / 2;
    const std::int32_t topT = topLu * kTenthsPerInch / kLayoutDpi;
    options.margins_[0] = leftT;
    options.margins_[1] = topT;
    options.margins_[2] = rightT;
    options.margins_[3] = bottomT;
    // 11: the layout options (signature gap, end margin, start gap).
    options.word4_ = kRecognisedGap;
    options.slotWord_ = kRecognisedGap;
    options.word7_ = kRecognisedStartGap;
    // 12-13: the page geometry (values C and D as the page geometry holds them).
    CKvFileInfo& info = *doc.m_pFileInfo;
    info.SetLogicPageInfo(POINT{options.paperWidth_, m_nPaperHeight}, RECT{leftT, topT, rightT, bottomT}, kTopIndent,
                          kSecondIndent, static_cast<short>(info.blockDistance_), static_cast<short>(info.staffDistance_),
                          POINT{kLayoutDpi, kLayoutDpi});
    m_nLeftMargin = info.leftMargin_;
    m_nRightMargin = info.rightMargin_;
    m_nTopMargin = info.topMargin_;
    m_nBottomMargin = info.bottomMargin_;
    m_nSystemCount = static_cast<std::int32_t>(page.systems.size());
    // 14: the document's system.
    if (doc.m_arrSystem.empty()) {
        auto system = std::make_unique<CKvSystem>();
        system->m_pDoc = &doc;
        doc.m_arrSystem.push_back(std::move(system));
    }
    m_pCurSystem = doc.m_arrSystem.front().get();
    doc.m_nCurPage = static_cast<std::int16_t>(m_nPageNumber);
}

void CLoadSem::KeepLastBlockAboveTheMargin() {
    if (!m_pCurPage || m_pCurPage->m_arrBlock.empty() || !m_pDoc->m_pFileInfo) return;
    CKvFileInfo& info = *m_pDoc->m_pFileInfo;
    const CKvBlock& last = *m_pCurPage->m_arrBlock.back();
    const std::int64_t lowest = std::int64_t{last.m_rcBlock.top} + last.lastRowY() + quorbel::reachUnderLastRow(last);
    const std::int64_t over = lowest - m_pCurPage->m_rcPage.Height();
    const std::int32_t lower = static_cast<std::int32_t>(std::min<std::int64_t>(over, info.bottomMargin_));
    if (lower <= 0) return;
    info.bottomMargin_ = platform::wrap16(info.bottomMargin_ - lower);
    info.usableHeight_ += lower;
    m_nBottomMargin = info.bottomMargin_;
    CKvCtrlTool& options = m_pDoc->m_CtrlTool;
    options.margins_[3] = std::max(0, options.margins_[3] - lower * kTenthsPerInch / kLayoutDpi);
    for (short p = 0; p < m_pDoc->GetPageNum(); ++p) m_pDoc->GetPage(p)->m_rcPage.bottom += lower;
}

void CLoadSem::CreatePageBlocks() {
    if (m_Output.pages.empty() || !m_pCurSystem) return;
    CKvDoc& doc = *m_pDoc;
    auto page = std::make_unique<CKvPage>();
    page->m_pDoc = &doc;
    page->Create(doc.m_pFileInfo);
    m_pCurPage = page.get();
    doc.AddPage(page.release());
    SEM_PAGE& semPage = m_Output.pages.front();
    CKvSystem& system = *m_pCurSystem;
    // The blocks stand where the page has its systems and staves: a renderer opening the document does not
    // lay them out again at its options' staff and block distances.
    doc.spacingApplied_ = 1;
    // The systems that show a key change, taken before the blocks are built (building a block takes up and
    // removes the changes that cancel a key).
    std::vector<bool> changeAfter(semPage.systems.size(), false);
    if (m_pEngine != nullptr)
        for (const recognition::KeyChangeNode& n : m_pEngine->keyChanges)
            if (n.system >= 0 && static_cast<std::size_t>(n.system) < changeAfter.size())
                changeAfter[static_cast<std::size_t>(n.system)] = true;
    // The systems that end with a courtesy key signature: the next system's key is a change, not a misreading.
    std::vector<bool> courtesyAfter(semPage.systems.size(), false);
    if (m_pEngine != nullptr && !m_pEngine->output.pages.empty()) {
        const std::vector<recognition::RecognizedSystem>& engineSystems = m_pEngine->output.pages.front().systems;
        for (std::size_t si = 0; si < courtesyAfter.size() && si < engineSystems.size(); ++si)
            courtesyAfter[si] = courtesyKeyAtEnd(engineSystems[si], semPage.systems[si]);
    }
    for (std::size_t si = 0; si + 1 < semPage.systems.size(); ++si)
        takeMissedOpeningKey(semPage.systems[si], semPage.systems[si + 1], changeAfter[si]);
    for (std::size_t si = 0; si < semPage.systems.size(); ++si) {
        SEM_SYSTEM& sys = semPage.systems[si];
        const auto staffCount = static_cast<short>(sys.staves.size());
        if (staffCount == 0) continue;  // an empty record makes no block
        for (const SEM_BRACKET_SPAN& span : semPage.bracketSpans)
            if (span.style == kCurvedBrace) unifyBracedKeys(sys, span.first, span.last);
        if (si + 1 < semPage.systems.size())
            takeFullerKeyShownLater(sys, semPage.systems[si + 1], changeAfter[si] || courtesyAfter[si]);
        if (si > 0) keepKeyInForce(sys, semPage.systems[si - 1], changeAfter[si - 1] || courtesyAfter[si - 1]);
        const short had = system.GetStaffNum();
        const auto first = static_cast<LONG>(had > 0 ? system.GetStaff(0)->GetMeasNum() : 0);
        if (had < staffCount) {
            if (!system.Create(static_cast<short>(staffCount - had), first, 1, 4, 4)) return;
            if (had > 0) {
                // New staves share the time signatures of the first staff.
                CKvStaff* top = system.GetStaff(0);
                for (LONG j = 0; j < first; ++j) {
                    const CKvMeas* m = top->GetMeas(j);
                    if (!m) break;
                    const std::string num = std::to_string(m->m_nBeats), den = std::to_string(m->m_nBeatUnit);
                    doc.SetPakToMeas(j, m->m_byTimeDisplay, platform::wrapU8(m->m_nBeats), platform::wrapU8(m->m_nBeatUnit),
                                     num.c_str(), den.c_str(), 1, 0, 1, 1);
                }
            }
        }
        auto owned = std::make_unique<CKvBlock>();
        CKvBlock* block = owned.get();
        const std::int32_t top = LayoutY(sys.top) - m_nTopMargin;
        const std::int32_t left = LayoutX(sys.left) - m_nLeftMargin;
        const std::int32_t right = LayoutX(std::int64_t{sys.left} + sys.width) - m_nLeftMargin;
        block->Create(m_pCurPage, POINT{left, top}, nullptr, first, 0);
        block->m_pSystem = &system;
        block->m_rcBlock.SetRect(left, top, right, top);
        m_pCurPage->AddBlock(owned.release(), 1);
        m_nCurBlock = static_cast<std::int32_t>(m_pCurPage->GetBlockNum() - 1);
        for (short j = 0; j < staffCount; ++j) {
            SEM_STAFF& staff = sys.staves[static_cast<std::size_t>(j)];
            CKvStaff* kvStaff = system.GetStaff(j);
            if (!kvStaff) break;
            if (staff.percussionMark == 1) {
                const bool clefFirst =
                    !staff.measures.empty() &&
                    std::any_of(staff.measures[0].items.begin(), staff.measures[0].items.end(),
                                [](const SEM_ITEM& i) { return i.kind == kSemClef; });
                if (clefFirst) staff.percussionMark = 0;
                if (doc.GetPageNum() > 1 && kvStaff->m_byStaffType != kDrumStaffKind) staff.percussionMark = 0;
            }
            if (si == 0 && staff.percussionMark == 1) {
                std::array<std::uint8_t, kDrumHeadBytes> head{};
                if (const _DRUMTABLEITEM* table = GetDrumTable(nullptr))
                    std::memcpy(head.data() + 2, table->tableName, std::min(sizeof table->tableName, kDrumHeadBytes - 2));
                kvStaff->SetHead(static_cast<short>(head.size()), head.data());
                kvStaff->m_byClef = kPercussionClef;
                kvStaff->m_byStaffType = kDrumStaffKind;
                std::fill(std::begin(kvStaff->m_abyChannel), std::end(kvStaff->m_abyChannel), kPercussionChannel);
            }
            block->AddStaff(kvStaff);
            const std::int64_t y = std::int64_t{staff.pos[kSemStaffOffset]} + staff.pos[kSemStaffReferenceY] - sys.top;
            block->m_arrStaffY.back() = platform::wrapU16(LayoutY(y));
            const auto wanted = static_cast<short>(staff.measures.size());
            if (block->m_nMeasNum < wanted) {
                const auto add = static_cast<short>(wanted - block->m_nMeasNum);
                const auto need = static_cast<LONG>(LONG{block->m_nFirstMeas} + wanted - kvStaff->GetMeasNum());
                if (need > 0) system.AddMeas(need);
                block->AddMeas(add);
            }
            m_nLayoutSystem = si;
            SetMeasureAttributes(*block, j, staff);
        }
        block->m_rcBlock.bottom = block->m_rcBlock.top + block->lastRowY();
        block->UpdateMeasXY(1, 0, 1);
        m_View.VirtualDrawBlock(*block, nullptr, kLayoutDpi);
    }
    doc.m_nCurPage = static_cast<std::int16_t>(doc.GetPageNum() - 1);
}

const recognition::KeyChangeNode* CLoadSem::FindKeyChange(std::int32_t staff, std::int32_t measure) {
    if (!m_pEngine || !m_pCurPage) return nullptr;
    for (const recognition::KeyChangeNode& node : m_pEngine->keyChanges) {
        // The engine names its only page 0: the node's page is the page this builder makes.
        if (node.page != 0 || node.system < 0 || node.system >= m_pCurPage->GetBlockNum()) return nullptr;
        const CKvBlock* block = m_pCurPage->GetBlock(static_cast<short>(node.system));
        if (!block) return nullptr;
        if (node.place == staff && std::int64_t{block->m_nFirstMeas} + node.measure == measure) return &node;
    }
    return nullptr;
}

void CLoadSem::SetMeasureAttributes(CKvBlock& block, std::int32_t staffInBlock, const SEM_STAFF& staff) {
    CKvStaff* kvStaff = block.GetStaff(static_cast<short>(staffInBlock));
    const auto count = static_cast<std::int32_t>(staff.measures.size());
    std::vector<bool> repeatMarked(static_cast<std::size_t>(count) + 1, false);
    for (std::int32_t i = 0; i < count; ++i) {
        const SEM_MEAS& record = staff.measures[static_cast<std::size_t>(i)];
        const long index = static_cast<long>(block.m_nFirstMeas) + i;
        CKvMeas* meas = kvStaff->GetMeas(index);
        if (!meas) return;
        meas->m_nParentType = kMeasLevel;
        bool afterLongBar = false;
        if (index > 0) {
            if (const CKvMeas* prev = kvStaff->GetMeas(index - 1)) {
                // A long bar in an unprinted time (see LongUnprintedBars) and the bar after it, both hidden, leave
                // the time before them in force: that of the last bar before them, or the opening time when they
                // open the score.
                const CKvMeas* timeFrom = prev;
                for (long k = index - 1;
                     timeFrom && k > 0 && (timeFrom->m_byDisplayFlags & MeasDisplay::TimeSetHidden);)
                    timeFrom = kvStaff->GetMeas(--k);
                if (!timeFrom) timeFrom = prev;
                const bool opening = (timeFrom->m_byDisplayFlags & MeasDisplay::TimeSetHidden) != 0;
                meas->m_nBeats = opening ? platform::wrap16(m_nOpeningBeats) : timeFrom->m_nBeats;
                meas->m_nBeatUnit = opening ? platform::wrap16(m_nOpeningUnit) : timeFrom->m_nBeatUnit;
                meas->m_byTimeDisplay = timeFrom->m_byTimeDisplay;
                meas->CalcWholeCount();
                afterLongBar = (prev->m_byDisplayFlags & MeasDisplay::TimeSetHidden) &&
                               (prev->m_nBeats != meas->m_nBeats || prev->m_nBeatUnit != meas->m_nBeatUnit);
                meas->m_byKeyType = prev->m_byKeyType;
                meas->m_byKeyCount = prev->m_byKeyCount;
                meas->m_byClef = prev->m_byClef;
            }
            if (const recognition::KeyChangeNode* node = FindKeyChange(staffInBlock, static_cast<std::int32_t>(index - 1))) {
                if (node->kind == recognition::kKeyChangeNaturals) {
                    const std::int32_t system = node->system, place = node->place, at = node->measure;
                    auto& list = m_pEngine->keyChanges;
                    list.erase(std::remove_if(list.begin(), list.end(),
                                              [&](const recognition::KeyChangeNode& n) {
                                                  return n.system == system && n.place == place && n.measure == at;
                                              }),
                               list.end());
                    for (std::size_t k = 0; k < list.size(); ++k) {
                        list[k].previous = static_cast<std::int32_t>(k) - 1;
                        list[k].next = k + 1 < list.size() ? static_cast<std::int32_t>(k + 1) : -1;
                    }
                    meas->m_byKeyType = 0;
                    meas->m_byKeyCount = 0;
                } else {
                    meas->m_byKeyType = platform::wrapU8(node->kind);
                    meas->m_byKeyCount = platform::wrapU8(node->count);
                }
            }
            meas->m_byRightBar = kNormalBar;
            if (!repeatMarked[static_cast<std::size_t>(i)]) meas->m_byLeftBar = kNormalBar;
        }
        if (index == 0) {  // the score's first measure: the time of a first page without a signature
            meas->m_nBeats = platform::wrap16(m_nOpeningBeats);
            meas->m_nBeatUnit = platform::wrap16(m_nOpeningUnit);
            meas->CalcWholeCount();
        }
        if (i == 0) {
            if (record.merged) meas->m_byLeftBar = kRepeatStartBar;
            if (staff.percussionMark == 1) meas->m_byClef = kPercussionClef;
        }
        if (i >= 1) {
            const auto& prevItems = staff.measures[static_cast<std::size_t>(i - 1)].items;
            // A clef inside the measure before (drawn there as a clef change) is the clef this one opens with.
            for (const SEM_ITEM& item : prevItems)
                if (item.kind == kSemClef && LayoutX(item.words[kSemClefX]) >= kClefAreaSpaces * lineSpace())
                    meas->m_byClef = LoadSemClefType(item.words[kSemClefCode], item.words[kSemClefVariant]);
            const auto bar = std::find_if(prevItems.begin(), prevItems.end(), [](const SEM_ITEM& it) { return it.kind == kSemBar; });
            if (bar != prevItems.end() && bar->words[kSemBarType] == 3 && static_cast<std::size_t>(i) < block.m_arrMeasX.size())
                block.m_arrMeasX[static_cast<std::size_t>(i)] =
                    platform::wrapU16(block.m_arrMeasX[static_cast<std::size_t>(i)] - LayoutX(kRepeatShift));
        }
        bool ownTime = false;
        for (const SEM_ITEM& item : record.items) {
            switch (item.kind) {
            case kSemNote: break;
            case kSemClef:
                if (LayoutX(item.words[kSemClefX]) < kClefAreaSpaces * lineSpace())
                    meas->m_byClef = LoadSemClefType(item.words[kSemClefCode], item.words[kSemClefVariant]);
                break;
            case kSemKey: {
                const std::int32_t n = item.words[kSemKeyCount];
                meas->m_byKeyType = n > 0 ? 1 : n < 0 ? 2 : 0;
                meas->m_byKeyCount = platform::wrapU8(n > 0 ? n : -n);
                break;
            }
            case kSemTime: {
                std::uint8_t flags = 0;
                const std::int32_t beats = item.words[kSemTimeBeats], unit = item.words[kSemTimeUnit];
                if (item.words[kSemTimeSymbol] != 0) {
                    if (beats == 4 && unit == 4) flags = kCommonTimeFlag;
                    if (beats == 2 && unit == 2) flags = kCutTimeFlag;
                }
                meas->m_byTimeDisplay = flags;
                if (beats > 0 && unit > 0) {  // a zero term would make a measure without length
                    meas->m_nBeats = platform::wrap16(beats);
                    meas->m_nBeatUnit = platform::wrap16(unit);
                    meas->CalcWholeCount();
                }
                ownTime = true;
                break;
            }
            case kSemBar: {
                std::int32_t x = item.words[kSemBarX];
                if (i == count - 1) x = std::max(x, staff.pos[kSemStaffRightEnd]);
                if (static_cast<std::size_t>(i) + 1 < block.m_arrMeasX.size())
                    block.m_arrMeasX[static_cast<std::size_t>(i) + 1] = platform::wrapU16(LayoutX(x));
                const std::int32_t type = item.words[kSemBarType];
                if (type < 0 || type > 5) break;
                const BarRule& rule = kBarRules[type];
                if (rule.endBar) meas->m_byRightBar = rule.endBar;
                if (rule.repeatsNext && i + 1 < count) {
                    if (CKvMeas* next = kvStaff->GetMeas(index + 1)) next->m_byLeftBar = kRepeatStartBar;
                    repeatMarked[static_cast<std::size_t>(i) + 1] = true;
                }
                if (rule.final) m_bFinalBar = 1;
                break;
            }
            default: break;
            }
        }
        const auto longBar = [&]() -> std::pair<std::int32_t, std::int32_t> {
            if (m_nLayoutSystem >= m_LongUnprintedBars.size()) return {0, 0};
            const auto& bars = m_LongUnprintedBars[m_nLayoutSystem];
            return static_cast<std::size_t>(i) < bars.size() ? bars[static_cast<std::size_t>(i)] : std::pair{0, 0};
        }();
        if (!ownTime && longBar.first > 0) {
            meas->m_nBeats = platform::wrap16(longBar.first);
            meas->m_nBeatUnit = platform::wrap16(longBar.second);
            meas->CalcWholeCount();
        }
        // The page prints neither the long bar's time nor the return to the time before it.
        if (!ownTime && (longBar.first > 0 || afterLongBar))
            meas->m_byDisplayFlags = static_cast<std::uint8_t>((meas->m_byDisplayFlags | MeasDisplay::TimeSetHidden) &
                                                               ~MeasDisplay::TimeShown);
        if (!ownTime) meas->m_byTimeDisplay = static_cast<std::uint8_t>(meas->m_byTimeDisplay | kNoOwnTimeFlag);
        if (index == 0) kvStaff->m_byClef = meas->m_byClef;  // the staff opens with its first measure's clef
    }
}

namespace {

void applyConnection(CKvSystem& system, std::int32_t first, std::int32_t last, std::uint8_t flag) {
    const auto staff = [&](std::int32_t i) -> CKvStaff* {
        return i >= 0 && i < system.GetStaffNum() ? system.GetStaff(static_cast<short>(i)) : nullptr;
    };
    const auto clear = [flag](std::uint8_t& v) { v = static_cast<std::uint8_t>(v & ~flag); };
    CKvStaff* a = staff(first);
    if (!a) return;
    a->m_byJoinBegin |= flag;
    if (first != last) clear(a->m_byJoinEnd);
    CKvStaff* b = staff(last);
    if (!b) return;
    b->m_byJoinEnd |= flag;
    if (first != last) clear(b->m_byJoinBegin);
    for (std::int32_t i = first; i <= last; ++i) {
        CKvStaff* s = staff(i);
        if (!s) return;
        s->m_byJoinMember |= flag;
        if (i != first && i != last) {
            clear(s->m_byJoinBegin);
            clear(s->m_byJoinEnd);
        }
    }
}

}  // namespace

void CLoadSem::ApplyStaffConnections() {
    if (m_Output.pages.empty() || !m_pCurSystem) return;
    const SEM_PAGE& page = m_Output.pages.front();
    for (const SEM_BAR_SPAN& s : page.barSpans) applyConnection(*m_pCurSystem, s.first, s.last, kBarJoin);
    for (const SEM_BRACKET_SPAN& s : page.bracketSpans) applyConnection(*m_pCurSystem, s.first, s.last, bracketFlag(s.style));
}
