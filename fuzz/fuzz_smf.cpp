// MIDI files come from anywhere: reading any bytes must end cleanly, a song read from them must
// write a file that reads back into the same file, and quantising it must keep the conversion's rules.
#include <cstdint>
#include <cstdlib>

#include "midicontrol/files/midi_file.h"
#include "midicontrol/files/smf_reader.h"
#include "midicontrol/files/smf_writer.h"
#include "midicontrol/quantise/quantise.h"
#include "midicontrol/song/score.h"
#include "midicontrol/tests/quantise_checks.h"
#include "platform/core/byte_stream.h"
#include "platform/ui/message_box.h"

namespace {

// Answers every box at once (the default presenter would print each one).
class SilentPresenter : public platform::ui::MessagePresenter {
public:
    int present(const platform::ui::Message& message) override { return platform::ui::defaultAnswer(message.style); }
};

// Reads bytes without post-processing and writes the song; false when either step fails.
bool readAndWrite(std::span<const std::uint8_t> bytes, platform::ByteWriter& out, bool* ownSignature = nullptr) {
    CScore song;
    CMidiFile file(bytes);
    if (plindor::LoadFile(song, file, false) != 0) return false;
    if (ownSignature) *ownSignature = song.m_fFileWritten;
    return plindor::WriteSmf(song, out) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static SilentPresenter presenter;
    platform::ui::uiContext().presenter = &presenter;
    const std::span<const std::uint8_t> input(data, size);

    {  // post-processing: split or merge, quantisation, then writing
        CScore song;
        CMidiFile file(input);
        plindor::LoadFile(song, file, true);
        platform::ByteWriter out;
        plindor::WriteSmf(song, out);
    }
    {  // the same steps one by one, the quantised song checked against the song before
        CScore song;
        CMidiFile file(input);
        if (plindor::LoadFile(song, file, false) == 0) {
            if (song.GetTrackCount() < 2)
                plindor::SplitByChannel(song);
            else
                plindor::MergeConductor(song);
            const auto before = quantise_checks::copyTracks(song);
            if (plindor::QuantiseSong(song) && !quantise_checks::checkConverted(song, before, true).empty()) std::abort();
        }
    }

    platform::ByteWriter first;
    bool ownSignature = false;
    if (!readAndWrite(input, first, &ownSignature)) return 0;
    platform::ByteWriter second;
    if (!readAndWrite(first.buffer(), second)) std::abort();
    if (ownSignature) {
        // A file with the module's own signature text loses its other meta events on reading, and so
        // their measures; compare from the first file without it.
        first = std::move(second);
        second = platform::ByteWriter();
        if (!readAndWrite(first.buffer(), second)) std::abort();
    }
    if (first.buffer() != second.buffer()) std::abort();
    return 0;
}
