#include "app/shell/encore_import.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "engine/editing/kv_doc.h"
#include "engine/import/enc_convert.h"
#include "engine/import/enc_convert_links.h"
#include "engine/import/enc_doc.h"
#include "engine/import/enc_records.h"
#include "engine/model/engine_context.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/render/score_view.h"
#include "platform/core/rounding.h"

namespace partivona {

namespace {

constexpr int kEncoreResolution = 96;
constexpr short kEncoreStaffSize = 6;
constexpr std::int16_t kEncoreStaffUnit = 17;  // 6 x 2.83, rounded
constexpr std::int32_t kTenthsPerInch = 254;

void setPageGeometry(CKvDoc& doc, POINT paper) {
    CKvCtrlTool& options = doc.m_CtrlTool;
    CKvFileInfo& info = *doc.m_pFileInfo;
    const RECT margins{options.margins_[0], options.margins_[1], options.margins_[2], options.margins_[3]};
    info.SetLogicPageInfo(paper, margins, static_cast<short>(options.pageValues_[1]),
                          static_cast<short>(options.pageValues_[0]), static_cast<short>(info.blockDistance_),
                          static_cast<short>(info.staffDistance_), POINT{kEncoreResolution, kEncoreResolution});
}

int braceWidth(CScoreView& renderer, CKvDoc& doc, CKvBlock& block) {
    const auto& makeScreen = quorbel::engineContext().makeScreenDC;
    std::unique_ptr<CDC> screen = makeScreen ? makeScreen() : nullptr;
    if (!screen || renderer.KvOpen(screen.get(), &doc, 0, 0) != 1) return 0;
    const int width = renderer.GetDispXByBrace(block);
    renderer.KvClose();
    return width;
}

// The block as a read of the saved score holds it: a first column right of the left edge moves the edge
// there, and the block's measures are placed again.
void startColumnsAtLeftEdge(CKvBlock& block) {
    if (block.m_arrMeasX.empty() || block.m_arrMeasX.front() == 0) return;
    const std::uint16_t c0 = block.m_arrMeasX.front();
    block.m_rcBlock.left += c0;
    for (std::uint16_t& x : block.m_arrMeasX) x = static_cast<std::uint16_t>(x - c0);
    block.m_nIndent = 0;
    block.MakeStaffNameRect();
    block.UpdateMeasXY(0, 0, 0);
}

// A pass that throws fails.
template <class Pass>
int guarded(Pass&& pass) {
    try {
        return pass();
    } catch (const quorbel::InvalidArgument&) {
        return 0;
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return 0;
    }
}

}  // namespace

int alignBlockWithFirstMeasure(CKvBlock& block) {
    CKvStaff* top = block.GetStaffNum() > 0 ? block.GetStaff(0) : nullptr;
    const CKvMeas* first = top ? top->GetMeas(block.m_nFirstMeas) : nullptr;
    if (!first || !block.m_pSystem) return 0;
    // The layout starts the first measure's content its header width right of the measure's left edge, so
    // what lies before the content beyond that header is the measure's distance from the block's edge.
    const int amount = first->m_nLeftInset;
    if (amount <= 0) return 0;
    std::vector<std::pair<CKvMeas*, int>> firsts;
    for (short s = 0; s < block.m_pSystem->GetStaffNum(); ++s)
        if (CKvStaff* staff = block.m_pSystem->GetStaff(s))
            if (CKvMeas* meas = staff->GetMeas(block.m_nFirstMeas)) firsts.emplace_back(meas, meas->m_nLeftInset);
    if (!block.SetMeasPos(0, POINT{amount, 0}, 0)) return 0;
    for (const auto& [meas, left] : firsts) meas->m_nLeftInset = platform::wrap16(left - amount);
    return amount;
}

std::int32_t encoreExtentToTenths(std::int32_t logical) { return MulDiv(logical, kTenthsPerInch, kEncoreResolution); }

std::string unsupportedEncoreVersionText(std::uint16_t version) {
    char text[64];
    std::snprintf(text, sizeof text, "Encore file version 0x%X is not supported", static_cast<unsigned>(version));
    return text;
}

std::string encoreLeftOutText(const EncoreLeftOut& leftOut) {
    if (leftOut.notes <= 0 && leftOut.rests <= 0) return {};
    const auto counted = [](int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); };
    std::string what;
    if (leftOut.notes > 0) what = counted(leftOut.notes, "note", "notes");
    if (leftOut.rests > 0) what += (what.empty() ? "" : " and ") + counted(leftOut.rests, "rest", "rests");
    return what + " of the file were left out: each stands on the place of another note of its voice (a note on the "
                  "same staff position, a rest on a note), and no other voice of its staff was free there.";
}

EncoreImport importEncore(CKvDoc& doc, CScoreView& renderer, std::span<const std::uint8_t> bytes,
                          quorbel::LoadProgress* progress, std::uint16_t* version, EncoreLeftOut* leftOut) {
    quorbel::enc::ImportModeGuard guard(doc);
    guard.setSwitchAtExit(false);
    CKvCtrlTool& options = doc.m_CtrlTool;
    options.resolutionX_ = kEncoreResolution;
    options.resolutionY_ = kEncoreResolution;
    doc.SetScoreFontSize(kEncoreStaffSize);
    doc.m_nScoreFontSize = kEncoreStaffUnit;
    setPageGeometry(doc, POINT{options.paperWidth_, options.paperHeight_});

    auto reader = std::make_unique<CEncDoc>();
    const int read = reader->Read(progress, bytes);
    if (version) *version = reader->m_Header.wVersion;
    if (!read) {
        return quorbel::enc::isReadableVersion(reader->m_Header.wVersion) ? EncoreImport::ReadFailed
                                                                           : EncoreImport::UnsupportedVersion;
    }

    doc.SetSymbolSize();
    doc.m_bUndoOn = 0;
    LONG width = 0;
    LONG height = 0;
    if (!guarded([&] { return FirstConvertEncToKvc(doc, progress, *reader, width, height); }))
        return EncoreImport::StructureFailed;
    // The staves and blocks stand where the file puts them, and the pages are sized to hold them: the
    // renderer lays no staff or block distance of its options over them.
    doc.spacingApplied_ = 1;

    // Fonts: every named Encore font takes the next number from 0; an unnamed one maps to 0.
    doc.m_FontDatas.Initalize();
    reader->m_waFontMap.assign(reader->m_saFontName.size(), 0);
    short next = 0;
    for (std::size_t i = 0; i < reader->m_saFontName.size(); ++i) {
        const std::string& name = reader->m_saFontName[i];
        if (name.empty()) continue;
        doc.m_FontDatas.AddNewFont(next, name.c_str(), static_cast<unsigned char>(std::min<std::size_t>(name.size(), 255)));
        reader->m_waFontMap[i] = static_cast<std::uint16_t>(next++);
    }
    doc.MakeAllPageStaffName();
    // The staff names stand where the file shows them: a page whose first line shows none (its line flag
    // 0; such lines start at the margin and leave the names no room) keeps none.
    for (short p = 0; p < doc.GetPageNum() && p < reader->GetPageNum(); ++p) {
        const auto& lines = reader->GetPage(p)->m_arrSystem;
        CKvPage* page = doc.GetPage(p);
        if (lines.empty() || !lines.front() || !page || page->GetBlockNum() == 0) continue;
        if (lines.front()->m_Line.byPakzaDispNo == 0) page->GetBlock(0)->RemoveStaffNamePoint();
    }

    // Page size: the margins and the extents, in tenths of a millimetre.
    const POINT paper{options.margins_[0] + options.margins_[2] + encoreExtentToTenths(width),
                      options.margins_[1] + options.margins_[3] + encoreExtentToTenths(height)};
    setPageGeometry(doc, paper);
    for (short p = 0; p < doc.GetPageNum(); ++p) {
        CKvPage* page = doc.GetPage(p);
        page->Create(doc.m_pFileInfo);
        for (short b = 0; b < page->GetBlockNum(); ++b) {
            renderer.VirtualDrawBlock(*page->GetBlock(b), nullptr, kEncoreResolution);
            alignBlockWithFirstMeasure(*page->GetBlock(b));
        }
    }
    const int converted = guarded([&] { return SecondConvertEncToKvc(doc, progress, *reader); });
    if (leftOut) *leftOut = EncoreLeftOut{reader->m_nLeftOutNotes, reader->m_nLeftOutRests};
    if (!converted) return EncoreImport::SymbolsFailed;
    // The title, copyright, page header and footer of the Encore title block.
    guarded([&] {
        EncToKVC_Title(doc, progress, *reader);
        EncToKVC_Copyright(doc, progress, *reader);
        EncToKVC_Header(doc, progress, *reader);
        EncToKVC_Footer(doc, progress, *reader);
        return 1;
    });
    // The brace of every block moves its measure columns right.
    for (short p = 0; p < doc.GetPageNum(); ++p) {
        CKvPage* page = doc.GetPage(p);
        page->Create(doc.m_pFileInfo);
        for (short b = 0; b < page->GetBlockNum(); ++b) {
            CKvBlock& block = *page->GetBlock(b);
            const int brace = braceWidth(renderer, doc, block);
            for (std::uint16_t& x : block.m_arrMeasX) x = platform::wrapU16(std::int64_t{x} + brace);
            startColumnsAtLeftEdge(block);
        }
    }
    return EncoreImport::Converted;
}

}  // namespace partivona
