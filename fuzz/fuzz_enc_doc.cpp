// Encore files come from outside: reading any bytes must fail cleanly or give a model that every accessor
// the conversion uses can walk, and that both conversion passes turn into an engine document (an invalid
// argument or an allocation failure is the pass failing, as the program's route takes it). The input is the
// whole file. The conversion reaches every symbol converter and the title block's texts.
#include <cstdint>
#include <string>

#include <memory>
#include <new>

#include "engine/editing/kv_doc.h"
#include "engine/import/enc_convert.h"
#include "engine/import/enc_convert_links.h"
#include "engine/import/enc_doc.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_file_info.h"
#include "engine/import/load_progress.h"
#include "engine/model/engine_context.h"

namespace {

struct Progress : quorbel::LoadProgress {
    int last = -1;
    void OnLoadProgress(int percent, const char* text) override {
        last = percent;
        if (text && !*text) __builtin_trap();
    }
};

void walkSymbols(const CEncMeas& meas, std::string& s) {
    for (const auto* list : {&meas.m_arrSymKind1, &meas.m_arrSymKind2, &meas.m_arrSymNote, &meas.m_arrSymKind4,
                             &meas.m_arrSymKind3, &meas.m_arrSymKind5Low, &meas.m_arrSymOther}) {
        for (const auto& symbol : *list) {
            // Symbols of missing tracks or staves were dropped, so this never throws.
            s += std::to_string(symbol->GetStaffIndex());
            symbol->GetSufix(s);
            for (std::size_t at = 0; at <= 28; ++at) {
                s += static_cast<char>(symbol->dataU8(at).value_or(0));
                s += static_cast<char>(symbol->dataI16(at).value_or(0));
                s += static_cast<char>(symbol->dataU32(at).value_or(0));
            }
            s += static_cast<char>(symbol->dataFrom(10).size());
            s += static_cast<char>(meas.AbsXToMeasX(symbol->dataI16(0).value_or(0)));
        }
    }
}

void convert(CEncDoc& enc) {
    auto doc = std::make_unique<CKvDoc>();
    doc->m_nLineSpace = 16;
    doc->m_nStaffHeight = 64;
    doc->m_pFileInfo->topMargin_ = 40;
    doc->m_pFileInfo->usableWidth_ = 2000;
    doc->m_pFileInfo->usableHeight_ = 3000;
    Progress progress;
    try {
        LONG width = 0, height = 0;
        // Every other name maps to a font: indexes inside and outside the map both occur.
        for (std::size_t i = 0; i < enc.m_saFontName.size(); i += 2) enc.m_waFontMap.push_back(static_cast<std::uint16_t>(i));
        if (FirstConvertEncToKvc(*doc, &progress, enc, width, height) == 1 && SecondConvertEncToKvc(*doc, &progress, enc) == 1) {
            // The title block as the program's route adds it.
            EncToKVC_Title(*doc, &progress, enc);
            EncToKVC_Copyright(*doc, &progress, enc);
            EncToKVC_Header(*doc, &progress, enc);
            EncToKVC_Footer(*doc, &progress, enc);
        }
    } catch (const quorbel::InvalidArgument&) {
    } catch (const std::bad_alloc&) {
    }
    if (quorbel::engineContext().bEncConverting) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quorbel::engineContext().freeMemoryProbe = [] { return std::int64_t{1} << 40; };
    CEncDoc doc;
    Progress progress;
    const int ok = doc.Read(&progress, {data, size});
    std::string s;
    doc.PrintOutOfStatus(s);
    doc.PrintOutText(s);
    doc.Test();
    if (ok == 1) {
        if (progress.last != 100) __builtin_trap();
        for (const auto& meas : doc.m_arrMeas) walkSymbols(*meas, s);
        for (int p = 0; p < doc.GetPageNum(); ++p)
            for (const auto& system : doc.GetPage(p)->m_arrSystem)
                for (int i = 0; i < system->GetStaffNum(); ++i) s += static_cast<char>(system->GetStaff(i)->m_Staff.byEnha);
        convert(doc);
    }
    quorbel::resetEngineContext();
    return 0;
}
