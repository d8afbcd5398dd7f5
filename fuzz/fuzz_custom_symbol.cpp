// Custom-symbol records come with the symbols of kind 80 in score files: reading any bytes must fail
// cleanly or give a drawing whose record reads back to the same record. Input: one selector byte (the text
// form and a rescaling ratio), then the record.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "engine/harmony/custom_symbol.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_msg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t selector = data[0];
    const std::span<const std::uint8_t> record(data + 1, size - 1);
    const CustomTextForm form = (selector & 1) ? CustomTextForm::CodePage : CustomTextForm::Utf16;
    std::optional<CCustomSymbol> drawing = CCustomSymbol::FromRecord(record, form);
    if (drawing) {
        const std::optional<std::vector<std::uint8_t>> written = drawing->ToRecord();
        if (written) {
            const std::optional<CCustomSymbol> again = CCustomSymbol::FromRecord(*written);
            if (!again || again->ToRecord() != written) std::abort();  // a written record must read back as itself
        }
    }
    // The stored symbol rescaled, as a change of resolution does.
    static constexpr CPoint kRatios[4][2] = {{{600, 600}, {96, 96}}, {{96, 96}, {600, 600}}, {{1, 3}, {2, 1}}, {{5, 5}, {0, 7}}};
    if (record.size() <= kMaxCustomRecordBytes) {
        CKvMsg symbol;
        symbol.m_nKind = MsgKind::CustomSymbol;
        symbol.SetHead(static_cast<short>(record.size()), record.data());
        const auto& ratio = kRatios[(selector >> 1) & 3];
        symbol.ModifyCustomSymbol(0, ratio[0], ratio[1]);
        if (symbol.headSize() != record.size() && symbol.headSize() != symbol.m_wType) std::abort();
    }
    quorbel::resetEngineContext();
    return 0;
}
