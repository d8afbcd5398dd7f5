// Recomposer files come from anywhere: reading any bytes, in any of the four kinds (told by the first
// input byte), must end cleanly; the Standard MIDI File written from them must read back into the
// same events, and the quantised song must keep the conversion's rules.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "midicontrol/files/midi_file.h"
#include "midicontrol/files/recomposer.h"
#include "midicontrol/files/smf_reader.h"
#include "midicontrol/quantise/quantise.h"
#include "midicontrol/song/score.h"
#include "midicontrol/tests/quantise_checks.h"
#include "platform/core/byte_stream.h"
#include "platform/ui/message_box.h"

namespace {

// Answers every box at once and counts them: a read that left something out says so in one.
class SilentPresenter : public platform::ui::MessagePresenter {
public:
    int present(const platform::ui::Message& message) override {
        ++shown;
        return platform::ui::defaultAnswer(message.style);
    }
    int shown = 0;
};

constexpr const char* kNames[] = {"fuzz.rcp", "fuzz.r36", "fuzz.g18", "fuzz.g36"};
constexpr std::int32_t kSafeMeasures = 60000;  // both readers stop at 65536 measures, each of its own lengths

std::int64_t absolute(const CScore& song, std::int32_t m, std::int32_t tick) {
    std::int64_t at = tick;
    for (std::int32_t i = 0; i < m; ++i) at += song.GetMeas(i)->m_lWholeCount;
    return at;
}

// The same events at the same absolute ticks, track by track.
bool sameEvents(const CScore& a, const CScore& b) {
    if (a.GetTrackCount() != b.GetTrackCount()) return false;
    for (std::int32_t t = 0; t < a.GetTrackCount(); ++t) {
        const auto& x = a.GetTrack(t)->m_events;
        const auto& y = b.GetTrack(t)->m_events;
        if (x.size() != y.size()) return false;
        std::int64_t startX = 0, startY = 0;
        std::int32_t mx = 0, my = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            for (; mx < x[i].m_lMeasID; ++mx) startX += a.GetMeas(mx)->m_lWholeCount;
            for (; my < y[i].m_lMeasID; ++my) startY += b.GetMeas(my)->m_lWholeCount;
            if (startX + x[i].m_lTime != startY + y[i].m_lTime || x[i].m_lShortMsg != y[i].m_lShortMsg) return false;
            if (x[i].IsNoteOn() && (x[i].m_nStatus & MidiStatus::EndKnown) &&
                absolute(a, x[i].m_lEndMeasID, x[i].m_lEndTime) != absolute(b, y[i].m_lEndMeasID, y[i].m_lEndTime))
                return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static SilentPresenter presenter;
    platform::ui::uiContext().presenter = &presenter;
    if (size == 0) return 0;
    const char* name = kNames[data[0] % 4];
    const std::span<const std::uint8_t> input(data + 1, size - 1);
    plindor::CRecomposer reader;

    {  // read with post-processing
        CScore song;
        reader.LoadFile(song, input, name, true);
    }
    CScore song;
    if (reader.LoadFile(song, input, name, false) != 0) {
        platform::ByteWriter out;
        reader.RcpToMidi(input, name, out);
        return 0;
    }
    platform::ByteWriter out;
    if (reader.RcpToMidi(input, name, out) != 0) std::abort();  // what reads converts
    CMidiFile file(out.buffer());
    CScore back;
    presenter.shown = 0;
    if (plindor::LoadFile(back, file, false) != 0) std::abort();
    // The file's measures are 4/4: what lies past the last of them is left out of the song read back.
    const bool whole = presenter.shown == 0;
    if (whole && song.GetMeasNum() < kSafeMeasures && back.GetMeasNum() < kSafeMeasures && !sameEvents(song, back)) std::abort();

    const auto before = quantise_checks::copyTracks(song);
    if (plindor::QuantiseSong(song) && !quantise_checks::checkConverted(song, before, true).empty()) std::abort();
    return 0;
}
