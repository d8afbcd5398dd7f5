// Drawing a loaded score: any document the engine stream reader accepts is drawn page by page and laid out
// block by block (VirtualDrawBlock) into recording devices without a fault. Input: one selector byte
// (bits 0-1 the file version, 2 zoom 200, 3 ticks override, 4 a 600 dpi device, 5 printing, 6-7 the
// key cancellation style and the measure-number interval; bit 3 also frames the numbers), then the stream
// without its length word.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/editing/kv_doc.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_page.h"
#include "engine/render/score_view.h"
#include "engine/render/score_view_options.h"
#include "platform/core/byte_stream.h"
#include "platform/gdi/recording_device.h"

namespace {

void drawAll(CKvDoc& doc, std::uint8_t selector) {
    platform::gdi::FixedFontEngine fonts({"Liberation Sans", "TessarinC"});
    platform::gdi::RecordingCaps caps;
    caps.dpiX = caps.dpiY = (selector & 16) ? 600 : 96;
    const int printing = (selector & 32) ? 1 : 0;
    caps.technology = printing ? DT_RASPRINTER : DT_RASDISPLAY;
    auto log = std::make_shared<platform::gdi::CallLog>();
    std::unique_ptr<CDC> dc = platform::gdi::makeRecordingDC(fonts, log, caps);
    CScoreView& view = *doc.m_ScoreView;
    // Lay every block out as the host does after loading.
    platform::gdi::RecordingCaps screenCaps;
    std::unique_ptr<CDC> screen = platform::gdi::makeRecordingDC(fonts, log, screenCaps);
    for (short p = 0; p < doc.GetPageNum(); ++p)
        if (CKvPage* page = doc.GetPage(p))
            for (short b = 0; b < page->GetBlockNum(); ++b)
                if (CKvBlock* block = page->GetBlock(b)) view.VirtualDrawBlock(*block, screen.get());
    log->clear();
    if (view.KvOpen(dc.get(), &doc, printing, 0) != 1) return;
    if (selector & 4) view.KvSetExpandTimes(200, 200);
    for (short p = 0; p < doc.GetPageNum(); ++p) {
        if (CKvPage* page = doc.GetPage(p)) view.KvDrawPage(*page, CRect(-100000, -100000, 100000, 100000), p);
        log->clear();
    }
    view.KvClose();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t selector = data[0];
    static constexpr std::int16_t kVersions[] = {8246, 8240, 8239, -1};
    platform::ByteWriter stream;
    stream.u32(static_cast<std::uint32_t>(size - 1));
    stream.bytes(data + 1, size - 1);
    const std::vector<std::uint8_t> bytes = stream.take();

    const int style = (selector >> 6) % 3;
    const bool framed = (selector & 8) != 0;
    quorbel::renderServices().adjustOptions = [style, framed](quorbel::RenderOptions& o) {
        o.naturalSetting = style;
        o.measureNumbers = 1;
        o.measureNumberInterval = style - 1;
        o.measureNumberFlags = framed ? quorbel::kMeasNumFramed | quorbel::kMeasNumPickup : 0;
    };
    CKvDoc doc;
    doc.m_nLoadVersion = kVersions[selector & 3];
    doc.askRebuildPages_ = [] { return false; };
    platform::ByteReader in(bytes);
    if (doc.Load(in, 3, (selector & 8) ? 480 : 0) == 1) drawAll(doc, selector);
    quorbel::renderServices() = quorbel::RenderServices{};
    quorbel::resetEngineContext();
    return 0;
}
