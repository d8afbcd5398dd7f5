// Custom-symbol records come with the symbols of kind 80 in score files: reading any bytes must fail
// cleanly or give a drawing whose record reads back to the same record, and whatever was read whole is
// drawn (through the recording device) without harm. Input: one selector byte (the text form and a
// rescaling ratio), then the record.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/harmony/custom_symbol.h"
#include "engine/model/engine_context.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_msg.h"
#include "platform/gdi/recording_device.h"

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
    // Draw what could be read, as the renderer, the hit test and the handles do.
    {
        static platform::gdi::FixedFontEngine fonts;
        auto log = std::make_shared<platform::gdi::CallLog>();
        const std::unique_ptr<CDC> dc = platform::gdi::makeRecordingDC(fonts, log);
        CCustomSymbol partial;
        CCustomSymbol::ReadObjects(record, form, partial);
        drawCustomSymbol(partial, dc.get(), POINT{selector, -selector}, selector & 8, selector & 16);
        for (auto& object : partial.objects_) {
            object->handlesActive_ = 1;
            try {
                object->DrawToMemoryDcForPoint(dc.get());
            } catch (const quorbel::InvalidArgument&) {
            }
            try {
                object->DrawControlRect(dc.get(), selector & 32);
                int handle = 0;
                object->IsControlPoint(CPoint(0, 0), handle);
            } catch (const quorbel::InvalidArgument&) {
            }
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
