// The engine stream of the native score file: CKvDoc::Save, CKvDoc::Load, the upgrades of older documents
// and CKvDoc::ImportKVC.
//
// Stream: u32 length L of what follows; the system record of the first system; the 10-byte document record
// (page count, line spacing, score font size, staff height, 28/32 of it); the symbol records of the header,
// the footer and the old free text; one page record per page; from version 8240 on a u8 document-picture
// flag and, when it is 1, the picture record.
#include <algorithm>
#include <memory>
#include <new>

#include "engine/editing/engine_limits.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/kv_doc_io.h"
#include "engine/model/engine_context.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/memory_records.h"
#include "engine/model/picture_msg.h"
#include "engine/model/text_item_stream.h"
#include "platform/core/byte_stream.h"
#include "platform/core/rounding.h"
#include "platform/ui/message_box.h"

namespace {

constexpr std::uint32_t kRebuildPagesQuestion = 62186;  // string id: rebuild the pages of a damaged score?
constexpr int kProgressStart = -1;
constexpr int kProgressDone = 101;
constexpr int kFullProgress = 100;
constexpr std::uint8_t kSystemObjType = 5;
constexpr std::int16_t kVersionTextUpgrade = 8209;   // texts and lyrics converted up to this version
constexpr std::int16_t kVersionTremoloFlags = 8209;  // tremolo flags cleared below this version
constexpr std::int16_t kSixteenths = 16;             // tie and slur positions: sixteenths of a line space
constexpr std::int16_t kMarkTypeLowered = 16;        // the mark type that older documents placed 3 lower
constexpr std::int16_t kMarkLowering = 3;
constexpr std::int16_t kTextGrowth = 7;              // older text boxes grow by this on every side
constexpr std::uint8_t kStyleCurrentText = 1;        // high byte of m_wStyle of a text in the current form
constexpr std::uint8_t kBarOld = 1, kBarRepeatStart = 5;


}  // namespace

void CKvDoc::SetLoadPosInfo(int nPercent) {
    if (!loadProgress_) return;
    const int percent = std::clamp(nPercent, 0, kFullProgress);
    int& last = quorbel::engineContext().lastLoadPercent;
    if (percent == last) return;
    last = percent;
    loadProgress_(percent);
}

short CKvDoc::Save(platform::ByteWriter& out) {
    CKvSystem* system = mainSystem();
    if (!system) return -1;
    try {
        platform::ByteWriter stream;
        // Staves the write names for the moment are no edit.
        const int changed = m_bChanged;
        const int written = quorbel::writeSystemInStreamOrder(*system, stream);
        m_bChanged = changed;
        if (!written) return -1;
        stream.u16(static_cast<std::uint16_t>(GetPageNum()));
        stream.u16(m_nLineSpace);
        stream.i16(m_nScoreFontSize);
        stream.u16(m_nStaffHeight);
        stream.u16(m_nStaffHeight78);
        for (CKvMsg* symbol : {&m_MsgHeadFoot63, &m_MsgHeadFoot64, &m_MsgText})
            if (!symbol->Write(stream)) return -1;
        for (short i = 0; i < GetPageNum(); ++i)
            if (!GetPage(i)->Write(stream)) return -1;
        stream.u8(m_pDocImage ? 1 : 0);
        if (m_pDocImage && !m_pDocImage->Write(stream)) return -1;
        out.u32(static_cast<std::uint32_t>(stream.size()));
        out.bytes(stream.buffer());
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return -1;
    }
    m_bChanged = 0;
    return 1;
}

short CKvDoc::Load(platform::ByteReader& in, int /*nIgnored*/, unsigned long nTicksPerQuarter) {
    // Reading is not an edit: nothing it adds goes into the history, which would then own the pages that
    // a rebuild or the next load frees.
    struct UndoOff {
        int& flag;
        int kept;
        explicit UndoOff(int& f) : flag(f), kept(f) { flag = 0; }
        ~UndoOff() { flag = kept; }
    } undoOff(m_bUndoOn);
    SetLoadPosInfo(kProgressStart);
    const std::uint32_t length = in.u32();
    if (in.failed() || length > in.remaining()) {
        in.fail();
        return -1;
    }
    if (!CheckFreeMemory(static_cast<int>(std::min<std::uint64_t>(std::uint64_t{length} * 3 / 2, INT32_MAX)))) {
        in.fail();
        return -1;
    }
    // The stream is read from its own bounded view: no record can reach past its L bytes.
    platform::ByteReader stream(in.view(length));
    const auto failed = [&in]() -> short {
        in.fail();
        return -1;
    };
    try {
        quorbel::RecordReadContext ctx;
        ctx.doc = this;
        ctx.fileInfo = m_pFileInfo;
        ctx.fileVersion = m_nLoadVersion;
        ctx.keepMeasReserved3 = m_CtrlTool.measureWordOption_ != 0;
        ctx.progress = [this, length](std::size_t position) {
            SetLoadPosInfo(MulDiv(static_cast<int>(std::min<std::size_t>(position + 1, INT32_MAX)), kFullProgress,
                                  static_cast<int>(std::min<std::uint32_t>(length, INT32_MAX))));
        };

        auto owned = std::make_unique<CKvSystem>();
        CKvSystem* system = owned.get();
        system->m_pDoc = this;
        system->Initialize(system, kSystemObjType);
        m_arrSystem.push_back(std::move(owned));
        ctx.docSystem = system;
        if (!system->Read(stream, ctx, static_cast<std::uint32_t>(nTicksPerQuarter))) return failed();
        m_pHitBeam = nullptr;
        m_pHitChord = nullptr;

        const std::uint16_t pages = stream.u16();
        m_nLineSpace = stream.u16();
        m_nScoreFontSize = stream.i16();
        m_nStaffHeight = stream.u16();
        m_nStaffHeight78 = stream.u16();
        if (stream.failed()) return failed();

        for (CKvMsg* symbol : {&m_MsgHeadFoot63, &m_MsgHeadFoot64, &m_MsgText}) {
            symbol->Initialize(nullptr, ObjType::Symbol);
            symbol->SetPageMark(true);
            if (!symbol->Read(stream, ctx)) return failed();
        }

        bool rebuilt = false;
        for (std::uint16_t i = 0; i < pages; ++i) {
            auto* page = new CKvPage;
            page->m_pDoc = this;
            page->Create(m_pFileInfo);
            if (!AddPage(page)) return failed();
            if (page->Read(stream, ctx)) continue;
            const bool rebuild = askRebuildPages_ ? askRebuildPages_()
                                                  : platform::ui::showMessage(kRebuildPagesQuestion, platform::ui::MB_YESNO) ==
                                                        platform::ui::IDYES;
            if (!rebuild) return failed();
            for (CKvPage* p : m_pPageArray->items()) delete p;
            m_pPageArray->RemoveAll();
            MakeEndPage(system, 0, system->GetMeasNum());
            rebuilt = true;
            break;
        }
        if (!rebuilt && m_nLoadVersion >= kFirstVersionWithPictures) {
            const std::uint8_t flag = stream.u8();
            if (stream.failed()) return failed();
            delete m_pDocImage;
            m_pDocImage = nullptr;
            if (flag == 1) {
                m_pDocImage = new CKvImageMsg;
                if (!m_pDocImage->Read(stream)) return failed();
            }
        }

        // The free text of older documents becomes a text symbol of the first page.
        if (m_MsgText.headSize() > 0 && GetPageNum() > 0) {
            m_MsgText.m_nKind = MsgKind::MultiLineText;
            auto copy = std::make_unique<CKvMsg>();
            *copy = m_MsgText;
            copy->m_dwMsgID = 0;
            GetPage(0)->AddMsg(copy.release());
            m_MsgText.SetHead(0, nullptr);
        }

        m_nCurPage = m_nCurBlock = m_nCurSystem = m_nCurStaff = m_nCurMeas = 0;
        m_pCurPage = GetPageNum() > 0 ? GetPage(0) : nullptr;
        m_pCurBlock = m_pCurPage && m_pCurPage->GetBlockNum() > 0 ? m_pCurPage->GetBlock(0) : nullptr;
        m_pCurSystem = system;
        m_pCurStaff = m_pCurBlock && m_pCurBlock->GetStaffNum() > 0 ? m_pCurBlock->GetStaff(0) : nullptr;
        m_pCurMeas = m_pCurStaff ? m_pCurStaff->GetMeas(m_pCurBlock->m_nFirstMeas) : nullptr;
        m_nSelWord = 1;  // the caret is visible

        quorbel::engineContext().lineSpace = static_cast<std::int16_t>(m_nLineSpace);
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return failed();
    }
    SetLoadPosInfo(kProgressDone);
    m_bChanged = 0;
    m_bLoaded = 1;
    if (m_pCtrlToolCopy) *m_pCtrlToolCopy = m_CtrlTool;
    return 1;
}

void CKvDoc::FileVerUp(short nVersion) {
    if (nVersion < kVersionTremoloFlags) quorbel::docEraseAllTremoloFlag(*this);
    if (nVersion > kVersionTextUpgrade) return;
    if (CKvSystem* system = mainSystem()) {
        for (std::uint32_t id = 1; id < system->GetMapSize(); ++id) {
            CKvMsg* msg = system->GetMsgFromMap(id);
            if (!msg) continue;
            if (msg->m_nKind == MsgKind::OldMultiLineText || msg->m_nKind == MsgKind::MultiLineText)
                quorbel::docConvertTextMsg(*this, *msg);
            else if (msg->m_nKind == MsgKind::Note || msg->m_nKind == MsgKind::Rest)
                quorbel::docConvertLyricsMsg(*this, *msg);
        }
    }
    for (short p = 0; p < GetPageNum(); ++p)
        for (auto& msg : GetPage(p)->m_arrMsg)
            if (msg->m_nKind == MsgKind::MultiLineText || msg->m_nKind == MsgKind::OldMultiLineText)
                quorbel::docConvertTextMsg(*this, *msg);
    if (m_pCurPage)
        for (auto& msg : m_pCurPage->m_arrMsg)
            if (msg->m_nKind == MsgKind::CustomSymbol) quorbel::docConvertSymbolMsg(*this, *msg);
}

void CKvDoc::ChangeTieSlurInfo() {
    CKvSystem* system = mainSystem();
    if (!system) throw quorbel::InvalidArgument("CKvDoc::ChangeTieSlurInfo: no system");
    const int space = m_nLineSpace;
    const auto convert = [space](auto value) {
        return static_cast<decltype(value)>(MulDiv(static_cast<std::int16_t>(value), kSixteenths, space));
    };
    for (std::uint32_t id = 1; id < system->GetMapSize(); ++id) {
        CKvMsg* msg = system->GetMsgFromMap(id);
        if (!msg || (msg->m_nKind != MsgKind::Tie && msg->m_nKind != MsgKind::Slur)) continue;
        msg->m_nX = convert(msg->m_nX);
        msg->m_nY = convert(msg->m_nY);
        msg->m_nX2 = convert(msg->m_nX2);
        msg->m_nY2 = convert(msg->m_nY2);
        msg->m_wLayoutA = convert(msg->m_wLayoutA);
        msg->m_wLayoutB = convert(msg->m_wLayoutB);
    }
}

void CKvDoc::ChangeMsgInfos() {
    CKvSystem* system = mainSystem();
    if (!system) throw quorbel::InvalidArgument("CKvDoc::ChangeMsgInfos: no system");
    const auto change = [](CKvMsg& msg) {
        if (msg.m_nKind == MsgKind::Mark && msg.m_wStyle == kMarkTypeLowered) {
            msg.m_nY = static_cast<std::int16_t>(msg.m_nY - kMarkLowering);
        } else if ((msg.m_nKind == MsgKind::OldMultiLineText || msg.m_nKind == MsgKind::MultiLineText) &&
                   (msg.m_wStyle >> 8) != kStyleCurrentText) {
            msg.m_nX = static_cast<std::int16_t>(msg.m_nX - kTextGrowth);
            msg.m_nY = static_cast<std::int16_t>(msg.m_nY - kTextGrowth);
            msg.m_nX2 = static_cast<std::int16_t>(msg.m_nX2 + 2 * kTextGrowth);
            msg.m_nY2 = static_cast<std::int16_t>(msg.m_nY2 + 2 * kTextGrowth);
        }
    };
    for (std::uint32_t id = 1; id < system->GetMapSize(); ++id)
        if (CKvMsg* msg = system->GetMsgFromMap(id)) change(*msg);
    for (short p = 0; p < GetPageNum(); ++p)
        for (auto& msg : GetPage(p)->m_arrMsg) change(*msg);
}

void CKvDoc::ChangeMeasInfos() {
    for (short p = 0; p < GetPageNum(); ++p) {
        CKvPage* page = GetPage(p);
        for (short b = 0; b < page->GetBlockNum(); ++b) {
            CKvBlock* block = page->GetBlock(b);
            for (short r = 0; r < block->GetStaffNum(); ++r) {
                CKvStaff* staff = block->GetStaff(r);
                for (long m = 0; m < staff->GetMeasNum(); ++m) {
                    CKvMeas* meas = staff->GetMeas(m);
                    if (meas->m_byLeftBar == kBarOld) meas->m_byLeftBar = BarType::Normal;
                    if (meas->m_byLeftBar == kBarRepeatStart && meas->m_byRightBar == kBarOld)
                        meas->m_byRightBar = BarType::Normal;
                }
            }
        }
    }
}

int CKvDoc::GetCurrentBackupData(CKvMeas* pMeas) const {
    const auto it = std::find(m_arrDeleteMeas.begin(), m_arrDeleteMeas.end(), pMeas);
    return it == m_arrDeleteMeas.end() ? -1 : static_cast<int>(it - m_arrDeleteMeas.begin());
}

namespace {

// Renumbers the font items of an imported text: v = f - nFontMap + N (16 bits); the pair whose first byte is
// v's low byte gives the new number; unmatched items become 0 until one item of the text has matched, then
// they keep v. Only the pairs the map holds are searched, and a truncated item stream stops the walk.
void renumberImportedFonts(CKvMsg& text, const unsigned char* fontMap, unsigned char mapCount, std::size_t fontCount) {
    const std::size_t pairs = std::min<std::size_t>(fontCount, fontMap ? mapCount : 0);
    bool matched = false;
    quorbel::rewriteTextFonts(text.head(), [&](std::uint16_t f) {
        const auto v = static_cast<std::uint16_t>(f - mapCount + fontCount);
        for (std::size_t i = 0; i < pairs; ++i)
            if (fontMap[2 * i] == (v & 0xFF)) {
                matched = true;
                return static_cast<std::uint16_t>(fontMap[2 * i + 1]);
            }
        return matched ? v : std::uint16_t{0};
    });
}

}  // namespace

// Decision: the temporary document is held on the heap for the length of the call.
short CKvDoc::ImportKVC(platform::ByteReader& in, const unsigned char* pFontMap, unsigned char nFontMap, short nVersion) {
    CKvSystem* system = mainSystem();
    if (!system) return 0;
    try {
        auto imported = std::make_unique<CKvDoc>();
        if (imported->m_pFileInfo->Read(in) <= 0) return 0;
        imported->m_nLoadVersion = nVersion;
        if (imported->Load(in, 3, system->m_nTimeBase) < 0) return 0;
        CKvSystem* other = imported->mainSystem();
        const long firstMeas = system->GetMeasNum();
        if (!other || system->GetStaffNum() == 0 || system->IsEmptySystem() || other->IsEmptySystem()) return 0;
        imported->FileVerUp(nVersion);
        // Import moves the ossia staves over (appended to ours) and empties the imported list.
        const std::vector<CKvStaff*> otherOssia = other->m_pOssiaArray->items();
        const short ossiaBefore = system->GetOssiaStaffNum();
        if (!system->Import(other, pFontMap, nFontMap)) return 0;
        const std::size_t fontCount = m_FontDatas.fontCount();
        std::vector<CKvPage*> pages = imported->m_pPageArray->items();
        imported->m_pPageArray->RemoveAll();
        // Every block of an imported page moves to this system: the imported one is freed on return.
        const auto rehome = [system](CKvBlock& block, const std::vector<CKvStaff*>& from, short offset, bool ossia) {
            block.m_pSystem = system;
            for (short r = 0; r < block.GetStaffNum(); ++r) {
                const auto it = std::find(from.begin(), from.end(), block.m_pStaffArray->GetAt(r));
                const short index = static_cast<short>(offset + (it == from.end() ? r : it - from.begin()));
                block.m_pStaffArray->SetAt(r, ossia ? system->GetOssiaStaff(index) : system->GetStaff(index));
            }
        };
        for (CKvPage* page : pages) {
            page->m_pDoc = this;
            for (auto& block : page->m_arrBlock) {
                rehome(*block, other->m_pStaffArray->items(), 0, false);
                block->m_nFirstMeas = static_cast<std::uint16_t>(block->m_nFirstMeas + firstMeas);
            }
            // Ossia staves keep their own measures, so an ossia block's first measure stays as it was.
            for (auto& block : page->m_arrOssiaBlock) rehome(*block, otherOssia, ossiaBefore, true);
            for (auto& msg : page->m_arrMsg)
                if (msg->m_nKind == MsgKind::MultiLineText) renumberImportedFonts(*msg, pFontMap, nFontMap, fontCount);
            m_pPageArray->Add(page);
        }
        m_bChanged = 1;
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return 0;
    }
    return 1;
}

void CKvDoc::GetMemorySize(unsigned long& total) {
    constexpr unsigned long kDocBase = 5376, kPointerBytes = 4;
    CKvSystem* system = mainSystem();
    if (!system) throw quorbel::InvalidArgument("CKvDoc::GetMemorySize: no system");
    total += kDocBase + kPointerBytes * static_cast<unsigned long>(m_arrSystem.size() + GetPageNum());
    for (short p = 0; p < GetPageNum(); ++p) GetPage(p)->GetMemorySize(total);
    system->GetMemorySize(total);
}
