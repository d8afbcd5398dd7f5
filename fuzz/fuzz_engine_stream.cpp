// The engine stream comes from score files on disk: reading any bytes must fail cleanly or give a document
// that can be drawn and written again. Input: one selector byte (file version, the answer to the
// page-rebuild question, the ticks override and the drawing resolution), then the stream without its length
// word; the length is set to what follows, so every mutation reaches the records themselves. A document that
// loads also has its multi-measure rests expanded.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/editing/drum_table.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/engine_context.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/render/score_view.h"
#include "platform/core/byte_stream.h"
#include "platform/gdi/recording_device.h"

namespace {

// Every page through the renderer into a recording device, on screen or as printed.
void drawPages(CKvDoc& doc, std::uint8_t selector) {
    platform::gdi::FixedFontEngine fonts({"Liberation Sans", "TessarinC"});
    platform::gdi::RecordingCaps caps;
    caps.dpiX = caps.dpiY = (selector & 16) ? 600 : 96;
    const int printing = (selector & 32) ? 1 : 0;
    caps.technology = printing ? DT_RASPRINTER : DT_RASDISPLAY;
    auto log = std::make_shared<platform::gdi::CallLog>();
    std::unique_ptr<CDC> dc = platform::gdi::makeRecordingDC(fonts, log, caps);
    CScoreView& view = *doc.m_ScoreView;
    if (view.KvOpen(dc.get(), &doc, printing, 0) != 1) return;
    for (short p = 0; p < doc.GetPageNum(); ++p) {
        if (CKvPage* page = doc.GetPage(p)) view.KvDrawPage(*page, CRect(-100000, -100000, 100000, 100000), p);
        log->clear();
    }
    view.KvClose();
}

// A drum kit with every key on a place of its own and some places without a default head.
DrumTableArray drumKit() {
    auto kit = std::make_unique<_DRUMTABLEITEM>();
    std::memcpy(kit->tableName, "Kit", 4);
    std::memset(kit->keyMap, kDrumNone, sizeof kit->keyMap);
    for (std::size_t key = 0; key < kDrumKeyCount; ++key) {
        const std::size_t place = key % kDrumStepCount;
        const std::size_t head = key % 5;
        kit->keyEntries[key] = static_cast<std::uint16_t>(place | (head << kDrumHeadShift) | (key & 1 ? 0x8000 : 0));
        kit->keyMap[head][place] = static_cast<std::uint8_t>(key);
    }
    for (std::size_t place = 0; place < kDrumStepCount; ++place)
        kit->defaultHeads[place] = place % 4 == 0 ? kDrumNone : static_cast<std::uint8_t>(place % 5);
    DrumTableArray tables;
    tables.push_back(std::move(kit));
    return tables;
}

// The drum staves of the file re-derived from the drum table: by key (as a change of drum table does), then by
// position.
void refreshDrumStaves(CKvDoc& doc) {
    CKvSystem* system = doc.mainSystem();
    if (!system) return;
    for (short s = 0; s < system->GetStaffNum(); ++s) {
        CKvStaff* staff = system->GetStaff(s);
        if (!staff || (staff->m_byStaffType != 2 && staff->m_byStaffType != 3) || staff->headSize() == 0) continue;
        for (const auto& meas : staff->measures()) {
            meas->SetParamFromDrumTable(0);
            meas->SetParamFromDrumTable(1);
        }
    }
}

// The document-wide queries over what was read: the titles of the first page, the measure each line's far
// end lies in, and the drum staves re-derived from their keys.
void queryDocument(CKvDoc& doc) {
    std::string lyricist, composer;
    if (doc.GetPageNum() > 0) doc.GetTittle(lyricist, composer);
    if (CKvSystem* system = doc.mainSystem()) {
        for (short s = 0; s < system->GetStaffNum(); ++s) {
            CKvStaff* staff = system->GetStaff(s);
            for (long m = 0; staff && m < staff->GetMeasNum(); ++m) {
                CKvMeas* meas = staff->GetMeas(m);
                for (short i = 0; meas && i < meas->GetMsgNum(); ++i) {
                    CKvMsg* msg = meas->GetMsg(i);
                    if (!msg) continue;
                    short end = 0;
                    try {
                        doc.GetMeasActedBy8va(msg, end);
                        doc.GetMeasActedByCrescendo(msg, end);
                    } catch (const quorbel::InvalidArgument&) {
                        // A block whose boundaries do not cover its columns: the documented refusal.
                    }
                }
            }
        }
    }
    doc.ChangeDrumTable(0, 2);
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

    CKvDoc doc;
    doc.m_nLoadVersion = kVersions[selector & 3];
    doc.askRebuildPages_ = [selector] { return (selector & 4) != 0; };
    platform::ByteReader in(bytes);
    if (doc.Load(in, 3, (selector & 8) ? 480 : 0) == 1) {
        drawPages(doc, selector);
        queryDocument(doc);
        platform::ByteWriter out;
        doc.Save(out);
        doc.FileVerUp(8200);
        doc.ChangeMsgInfos();
        doc.ChangeMeasInfos();
        DrumTableArray tables = drumKit();
        SetDrumTable(&tables);
        refreshDrumStaves(doc);
        SetDrumTable(nullptr);
        // The multi-measure rests of the file expanded: their counts come from the file.
        doc.UnCompressRestMeas(2);
    }
    quorbel::resetEngineContext();
    return 0;
}
