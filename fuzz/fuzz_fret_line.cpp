// Fret diagrams come from hand-edited profiles as one-line texts: reading any line must be safe, give a
// diagram that draws, and write a line that reads back to the same diagram.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/harmony/fret_board.h"
#include "platform/gdi/recording_device.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

template <typename Info>
void roundTrip(const std::string& text, Info& info) {
    info.LineStringToFretInfo(text);
    std::string line;
    info.FretInfoToLineString(line);
    Info once;
    check(once.LineStringToFretInfo(line) == 1);
    std::string again;
    once.FretInfoToLineString(again);
    check(again == line);
    for (int i = -1; i <= static_cast<int>(Info::kStrings); ++i) {
        const int key = info.GetMidiKeyOfString(i);
        check(key >= -1 && key < 40 + 255 + 32768);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CFretBoard board;
    roundTrip(text, board.m_FretInfo);
    roundTrip(text, board.m_FretUkuleleInfo);
    (void)quorbel::fretProfileSection(text);

    static platform::gdi::FixedFontEngine fonts({"TessarinC"});
    auto log = std::make_shared<platform::gdi::CallLog>();
    auto dc = platform::gdi::makeRecordingDC(fonts, log);
    for (const std::uint16_t instrument : {kFretGuitar, kFretUkulele}) {
        board.m_wType = instrument;
        const CRect rect = board.DrawFrame(dc.get(), size > 0 ? static_cast<short>(data[0] + 1) : 100, 0, 0);
        check(rect.left == -3 && rect.top == 0);
    }
    return 0;
}
