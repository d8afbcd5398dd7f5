// Writes the seed inputs of the Recomposer fuzz target: rcp_seeds OUTDIR writes OUTDIR/recomposer/ with
// files of every kind (the first byte of each input tells the kind: 0 RCP, 1 R36, 2 G18, 3 G36) holding
// notes, loops, same-measure references, exclusives, tempo changes and measures of other lengths, and
// a G36 file in the layout whose first track stands at 3224. The build target update_rcp_seeds runs it
// into fuzz/corpus.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "midicontrol/tests/rcp_builder.h"

namespace {

namespace fs = std::filesystem;
using namespace rcp_builder;

bool writeSeed(const fs::path& path, RcpKind kind, const Bytes& file) {
    Bytes bytes{static_cast<std::uint8_t>(static_cast<int>(kind) - 1)};
    bytes.insert(bytes.end(), file.begin(), file.end());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) std::fprintf(stderr, "rcp_seeds: cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}

Song sample() {
    Song song;
    song.tempo = 96;
    song.bias = 2;
    song.userExclusive[0] = {"Reverb", {0xF0, 0x41, 0x10, 0x42, 0x12, 0x83, 0x40, 0x01, 0x80, 0x81, 0x82, 0x84, 0xF7}};
    std::vector<Event> lead = {command(0x90, 0, 0x30, 0x05), command(0xEC, 0, 12), command(0xEB, 0, 7, 100), loopStart()};
    for (int i = 0; i < 4; ++i) lead.insert(lead.end(), {note(60 + i, 24, 20), note(64 + i, 24, 40), note(67, 0, 48)});
    lead.insert(lead.end(), {measureEnd(), loopEnd(2), note(72, 36, 30), note(74, 36, 30), note(76, 72, 70), measureEnd(),
                             tempo(80, 6, 0), sameMeasure(4), measureEnd(), command(0x98, 0, 0x41, 0x10),
                             command(0xF7, 0, 0x80, 0xF7), command(0xD1, 4, 1, 2), command(0xEE, 12, 0, 80), rest(48), measureEnd()});
    song.tracks.push_back(track(0, "Lead", lead, 0, 3));
    song.tracks.push_back(track(255, "Off", {note(40, 10, 10)}));
    song.tracks.push_back(track(9, "Drums", {note(36, 12, 6), note(42, 12, 6), note(38, 12, 6), note(42, 12, 6), measureEnd()}, 128 - 2));
    return song;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: rcp_seeds OUTDIR\n");
        return 2;
    }
    const fs::path folder = fs::path(argv[1]) / "recomposer";
    std::error_code ec;
    fs::create_directories(folder, ec);
    const Song song = sample();
    bool ok = true;
    for (const RcpKind kind : {RcpKind::Rcp, RcpKind::R36, RcpKind::G18, RcpKind::G36})
        ok &= writeSeed(folder / (std::string("sample_") + fileName(kind)), kind, build(song, kind));
    ok &= writeSeed(folder / "sample_short_layout.g36", RcpKind::G36, build(song, RcpKind::G36, true));
    Song wide = song;
    wide.trackCount = 36;
    wide.timeBase = 480;
    ok &= writeSeed(folder / "wide_36_tracks.r36", RcpKind::R36, build(wide, RcpKind::R36));
    return ok ? 0 : 1;
}
