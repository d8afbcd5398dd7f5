// smfdump FILE [OUT]: reads a Standard MIDI File as the MIDI control module does (without
// post-processing), prints the header and every track's events, and with OUT writes the song back.
// Exit status: 0, 1 when the file cannot be read, 2 when OUT cannot be written, 64 on a wrong call.
#include <cstdio>
#include <string>

#include "midicontrol/files/smf_reader.h"
#include "midicontrol/files/smf_writer.h"
#include "midicontrol/song/score.h"

namespace {

constexpr std::size_t kLongBytesShown = 16;

// Unknown types give a question mark, so an unexpected event still gets its line in the dump.
const char* typeName(std::int16_t type) {
    switch (type) {
    case MidiType::NoteOff: return "off";
    case MidiType::NoteOn: return "on";
    case MidiType::Short: return "short";
    case MidiType::Tempo: return "tempo";
    case MidiType::BeatMarker: return "beat";
    case MidiType::CopiedMarker: return "beat copy";
    case MidiType::Filler: return "filler";
    case MidiType::SysEx: return "sysex";
    case MidiType::LongMsg: return "long";
    default: return "?";
    }
}

void printEvent(const CMidiEvent& e) {
    std::printf("  %5d:%-5d", e.m_lMeasID, e.m_lTime);
    // The delay is printed only when it is not zero, with its sign, right after the time: a delay
    // of 5 shows as +5.
    if (e.m_lDelay) std::printf("%+d", e.m_lDelay);
    std::printf(" beat %d  %-6s %08X", e.m_byBeatID, typeName(e.m_nType), e.m_lShortMsg);
    if (e.m_nType == MidiType::NoteOn) {
        // The end position, length and release message are printed only once the end is known. A
        // note without that flag shows as open.
        if (e.m_nStatus & MidiStatus::EndKnown)
            std::printf("  to %d:%d  length %d  release %06X", e.m_lEndMeasID, e.m_lEndTime, e.m_lDuration, e.m_lReleaseMsg);
        else
            std::printf("  open");
    }
    const auto bytes = e.GetLongMsg();
    if (!bytes.empty()) {
        std::printf("  [%zu]", bytes.size());
        // Stops at 16 bytes. The full count stands in brackets before them, and dots follow when
        // bytes were left out, so 20 bytes print as [20], 16 values and the dots.
        for (std::size_t i = 0; i < bytes.size() && i < kLongBytesShown; ++i) std::printf(" %02X", bytes[i]);
        if (bytes.size() > kLongBytesShown) std::printf(" ...");
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: smfdump FILE [OUT]\n");
        return 64;
    }
    CScore song;
    if (plindor::LoadFile(song, argv[1], false) != 0) {
        std::fprintf(stderr, "smfdump: %s: no Standard MIDI File (file error %d)\n", argv[1], song.m_nFileError);
        return 1;
    }
    const SmfHeader& h = song.m_header;
    std::printf("format %u, %d tracks, %u ticks per quarter, %d measures\n", h.format, song.GetTrackCount(), h.division,
                song.GetMeasNum());
    if (!song.m_strCopyright.empty()) std::printf("copyright: %s\n", song.m_strCopyright.c_str());
    if (!song.m_strMarker.empty()) std::printf("marker: %s\n", song.m_strMarker.c_str());
    for (std::int32_t m = 0; m < song.GetMeasNum(); ++m) {
        const CMeas& meas = *song.GetMeas(m);
        // The test for measure 0 comes first, so measure -1 is never asked for. Only the length in
        // ticks is compared: a change from 3/4 to 6/8 keeps the length and prints no new line.
        if (m == 0 || meas.m_lWholeCount != song.GetMeas(m - 1)->m_lWholeCount)
            std::printf("measure %d: %u/%u, %d ticks\n", m, meas.m_byPakUp, meas.m_byPakDown, meas.m_lWholeCount);
    }
    for (std::int32_t t = 0; t < song.GetTrackCount(); ++t) {
        const CTrack& track = *song.GetTrack(t);
        std::printf("track %d \"%s\": %d events\n", t, track.m_strName.c_str(), track.GetEventNum());
        for (const CMidiEvent& e : track.m_events) printEvent(e);
    }
    // Saving comes after the whole dump, so the listing is complete even when OUT cannot be
    // written. Without OUT, SaveFile is not called.
    if (argc == 3 && plindor::SaveFile(song, argv[2]) != 0) {
        std::fprintf(stderr, "smfdump: %s: cannot be written\n", argv[2]);
        return 2;
    }
    return 0;
}
