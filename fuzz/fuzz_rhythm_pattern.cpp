// Accompaniment patterns come from files the user copies in and from documents: any bytes read as a pattern
// score file, as a pattern record and as a rhythm record must be refused cleanly or give data that survives
// its record and turns into play data within the MIDI ranges.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "engine/harmony/chord_symbol.h"
#include "engine/harmony/rtm_data.h"
#include "engine/model/engine_context.h"
#include "platform/core/byte_stream.h"
#include "platform/ui/message_box.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

class SilentPresenter : public platform::ui::MessagePresenter {
public:
    int present(const platform::ui::Message&) override { return platform::ui::IDOK; }
};

// The record round trip and the play data of every pattern measure for a chord with a bass.
void exercise(CRtmData& data) {
    platform::ByteWriter out;
    check(data.WriteToMem(out) == 1);
    CRtmData back;
    platform::ByteReader in(out.buffer());
    check(back.ReadFromMem(in) == 1 && in.atEnd());
    check(back.events() == data.events() && back.staffInfos() == data.staffInfos());

    CChordSymbol chord;
    chord.m_nRootNo = 13;
    chord.m_nBassNo = 7;
    chord.m_Surfix.InfoFromString("34Z");
    const int measures = data.measureCount() > 0 ? data.measureCount() : 1;
    for (int m = 0; m < measures && m < 70; ++m) {
        const int count = data.ConvertToPlayData(&chord, 0, 1024, m);
        check(count >= 0 && static_cast<std::size_t>(count) == data.playData().size());
        for (const tagMidiMsg& e : data.playData()) {
            check(e.key <= 127);
            check(e.staff < data.staffInfos().size());
            check(e.start < 1024);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static SilentPresenter presenter;
    platform::ui::uiContext().presenter = &presenter;
    const std::span<const std::uint8_t> bytes(data, size);

    CRtmData file;
    if (file.ReadRtmBytes(bytes) == 1) {
        check(file.isLoaded());
        check(file.measureCount() >= 0 && file.measureCount() <= static_cast<int>(kMaxRtmMeasures));
        check(file.staffInfos().size() <= kMaxRtmStaves);
        exercise(file);
    } else {
        check(!file.isLoaded() && file.events().empty() && file.staffInfos().empty());
    }

    CRtmData record;
    platform::ByteReader in(bytes);
    if (record.ReadFromMem(in) == 1) exercise(record);

    auto rhythm = std::make_unique<CRhythm>();
    platform::ByteReader rhythmIn(bytes);
    if (rhythm->ReadFromMem(rhythmIn) == 1) {
        platform::ByteWriter out;
        check(rhythm->WriteToMem(out) == 1);
        CRhythm back;
        platform::ByteReader again(out.buffer());
        check(back.ReadFromMem(again) == 1 && again.atEnd());
        check(back.GetRtmPatName() == rhythm->GetRtmPatName());
    }
    platform::ui::uiContext().presenter = nullptr;
    quorbel::resetEngineContext();
    return 0;
}
