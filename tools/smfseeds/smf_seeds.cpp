// Writes the seed inputs of the MIDI file fuzz target: smf_seeds OUTDIR writes OUTDIR/smf/ with songs the
// writer made and small files of the forms other writers use (format 0 under running status, SMPTE time,
// junk before the header and between chunks, system common messages, a system exclusive message longer
// than an event holds, notes never released before an event past the last measure). The build target
// update_smf_seeds runs it into fuzz/corpus.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "midicontrol/files/smf_writer.h"
#include "midicontrol/song/score.h"
#include "midicontrol/tests/random_song.h"
#include "midicontrol/tests/smf_bytes.h"
#include "platform/core/byte_stream.h"

namespace {

namespace fs = std::filesystem;
using smf_bytes::Bytes;

bool writeFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file) std::fprintf(stderr, "smf_seeds: cannot write %s\n", path.c_str());
    return static_cast<bool>(file);
}

bool writtenSong(const fs::path& path, std::uint32_t seed) {
    plindor::PlindorContext& context = plindor::plindorContext();
    context.reset();
    random_song::build(context.playSong(), context.stagingSong(), seed, {.measures = 10, .parts = 2, .notesPerMeasure = 2});
    platform::ByteWriter out;
    if (plindor::WriteSmf(context.playSong(), out) != 0) return false;
    return writeFile(path, out.take());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: smf_seeds OUTDIR\n");
        return 2;
    }
    const fs::path folder = fs::path(argv[1]) / "smf";
    std::error_code ec;
    fs::create_directories(folder, ec);
    using namespace smf_bytes;
    bool ok = writtenSong(folder / "song_3.mid", 3);
    ok &= writtenSong(folder / "song_7.mid", 7);
    ok &= writeFile(folder / "format0_running_status.mid",
                    cat({header(0, 1, 96),
                         track(cat({ev(0, metaText(0x03, "Solo")), ev(0, meta(0x58, {6, 3, 24, 8})),
                                    ev(0, meta(0x51, {0x07, 0xA1, 0x20})), ev(0, {0xC0, 5}), ev(0, {0x90, 60, 100}),
                                    ev(48, {64, 100}), ev(48, {60, 0}), ev(0, {64, 0}), ev(0, {0xF0, 0x03, 0x7E, 0x7F, 0xF7}),
                                    ev(10, metaText(0x05, "ah")), ev(0, {0xB1, 7, 90}), ev(0, {0xE1, 0, 64})}))}));
    ok &= writeFile(folder / "smpte_two_tracks.mid",
                    cat({Bytes(20, 0), header(1, 2, 0xE728),
                         track(cat({ev(0, metaText(0x01, "VelquartonPro2")), ev(0, meta(0x59, {1, 0}))})),
                         chunk("Junk", {1, 2, 3}),
                         track(cat({ev(0, {0x99, 36, 100}), ev(10, {0x89, 36, 0}), ev(5, {0xA9, 36, 3}), ev(0, {0xD9, 9})}))}));
    ok &= writeFile(folder / "system_common.mid",
                    cat({header(0, 1, 96), track(cat({ev(0, {0x90, 60, 100}), ev(16, {0xF1, 0x20}), ev(16, {0xF2, 1, 2}),
                                                      ev(16, {0xF3, 5}), ev(16, {0xF4}), ev(16, {0xFE}), ev(32, {62, 80}),
                                                      ev(64, {0x80, 60, 0}), ev(0, {62, 0})}))}));
    ok &= writeFile(folder / "long_sysex.mid", cat({header(0, 1, 96), track(cat({ev(0, cat({{0xF0}, vlq(33000), Bytes(32999, 0x41), {0xF7}})),
                                                                                 ev(0, {0x90, 60, 100}), ev(96, {0x80, 60, 0})}))}));
    ok &= writeFile(folder / "far_measure.mid", cat({header(0, 1, 1), track(cat({ev(0, {0x90, 60, 100}), ev(0, {64, 100}), ev(0, {67, 100}),
                                                                                 ev(0x0FFFFFFF, {0xC0, 1})}))}));
    return ok ? 0 : 1;
}
