// Page data comes from an outside caller: loading any bytes must end cleanly, with allocations bounded by
// the input, and give a model whose every accessor can be walked; both conversion passes must end cleanly
// on it and leave a document that saves. The input is the converter's buffer (the envelope around the
// page data).
#include <cstdint>
#include <vector>

#include "engine/editing/kv_doc.h"
#include "engine/import/page_convert.h"
#include "engine/import/page_data.h"
#include "platform/core/byte_stream.h"

namespace {

volatile std::int64_t sink;

void walkStaff(const CUStaff& staff) {
    std::int64_t s = staff.GetSize() + staff.GetHeight() + staff.GetLeftX() + staff.GetLineSpace();
    for (std::int16_t step = -12; step <= 12; step += 3) s += staff.YToStep(staff.StepToY(step));
    CUMacRect band;
    for (std::int16_t k = -1; k <= 10; ++k) staff.GetBandRect(k, band);
    s += band.bottom;
    const CUChordList& chords = *staff.m_pChords;
    s += chords.CountMeasures();
    const std::int16_t count = chords.GetCount();
    for (std::int16_t i = 0; i < count && i < 64; ++i) {
        const CUChord* chord = chords.GetChord(i);
        s += chord->m_nX + chord->m_nMeasure + chord->GetWidth(staff.GetSize()) + staff.GetHalfGlyphWidth(i);
        s += staff.XToChordIndex(chord->m_nX) + chord->m_pSpecials->GetCount();
        if (const auto* note = dynamic_cast<const CUNote*>(chord)) {
            for (const auto& h : note->m_heads) s += h.step;
            for (const auto& p : note->m_properties) s += p.value;
            for (const auto& l : note->m_lyrics) s += l.text[l.length == 0 ? 0 : l.length - 1] + l.Colour();
        }
    }
    s += staff.GetChordRight(count) + staff.m_pSpecials->GetCount() + staff.m_pGraphs->GetCount();
    sink = s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto envelope = ReadPageEnvelope(PageBytes(data, size));
    if (!envelope) return 0;
    const PageBytes pageData = envelope->pageData;
    CUPage page;
    page.SetNewInfos(pageData, CUPage::kRevision);
    if (!page.m_pStaffList || !page.m_pGraphList) __builtin_trap();
    for (std::int16_t i = 0; i < page.m_pStaffList->GetCount(); ++i) walkStaff(*page.m_pStaffList->GetStaff(i));
    // A second load of the same bytes reads the same model.
    const std::int16_t staves = page.m_pStaffList->GetCount();
    page.SetNewInfos(pageData, CUPage::kRevision);
    if (page.m_pStaffList->GetCount() != staves) __builtin_trap();

    // Both passes, on a copy of the buffer (the exported form takes a writable pointer; it only reads).
    std::vector<unsigned char> buffer(data, data + size);
    CKvDoc doc;
    CUPage converted;
    if (FirstConvertPendrixToKvc(doc, nullptr, buffer.data(), buffer.size(), &converted) != 1) __builtin_trap();
    if (SecondConvertPendrixToKvc(doc, nullptr, &converted) != 1) __builtin_trap();
    platform::ByteWriter out;
    if (doc.Save(out) != 1) __builtin_trap();
    return 0;
}
