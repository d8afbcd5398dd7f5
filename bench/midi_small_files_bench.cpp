// Small files that ask for much: reading them, with post-processing as the file control reads, must cost
// what their events cost, not what their measures or track counts could. Each file is read from memory:
//  - 10,000 empty tracks (120 KB);
//  - 45 bytes: three notes never released and an event far past the last measure a song can hold;
//  - a Recomposer file of 4 KB whose rests run past the last measure.
// Goal: each read in well under a second on one core. Reported: events and measures of the song.
#include <benchmark/benchmark.h>

#include <vector>

#include "midicontrol/files/midi_file.h"
#include "midicontrol/files/recomposer.h"
#include "midicontrol/files/smf_reader.h"
#include "midicontrol/song/score.h"
#include "midicontrol/tests/rcp_builder.h"
#include "midicontrol/tests/smf_bytes.h"
#include "platform/ui/message_box.h"

namespace {

using smf_bytes::Bytes;
using smf_bytes::cat;

class SilentPresenter : public platform::ui::MessagePresenter {
public:
    int present(const platform::ui::Message& message) override { return platform::ui::defaultAnswer(message.style); }
};

Bytes emptyTracks() {
    Bytes file = smf_bytes::header(1, 10000, 480);
    const Bytes empty = smf_bytes::track({});
    for (int i = 0; i < 10000; ++i) file.insert(file.end(), empty.begin(), empty.end());
    return file;
}

Bytes farMeasure() {
    using smf_bytes::ev;
    return cat({smf_bytes::header(0, 1, 1), smf_bytes::track(cat({ev(0, {0x90, 60, 100}), ev(0, {0x90, 64, 100}), ev(0, {0x90, 67, 100}),
                                                                  ev(0x0FFFFFFF, {0xC0, 1})}))});
}

Bytes farRecomposer() {
    using namespace rcp_builder;
    rcp_builder::Song song;
    std::vector<Event> events;
    for (int i = 0; i < 3; ++i) events.push_back(note(60 + 4 * i, 0, 65535));
    for (int i = 0; i < 194; ++i) events.push_back(rest(65535));
    song.tracks.push_back(track(0, "Far", events));
    return build(song, RcpKind::G36);
}

void report(benchmark::State& state, const CScore& song) {
    std::int64_t events = 0;
    for (const auto& t : song.m_tracks) events += t->GetEventNum();
    state.counters["events"] = static_cast<double>(events);
    state.counters["measures"] = song.GetMeasNum();
    state.counters["tracks"] = song.GetTrackCount();
}

void readSmf(benchmark::State& state, const Bytes& bytes) {
    SilentPresenter presenter;
    platform::ui::uiContext().presenter = &presenter;
    CScore song;
    for (auto _ : state) {
        CMidiFile file(bytes);
        if (plindor::LoadFile(song, file, true) != 0) {
            state.SkipWithError("read failed");
            break;
        }
    }
    report(state, song);
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
    platform::ui::uiContext().reset();
}

void BM_EmptyTracks(benchmark::State& state) { readSmf(state, emptyTracks()); }
BENCHMARK(BM_EmptyTracks)->Unit(benchmark::kMillisecond);

void BM_FarMeasure(benchmark::State& state) { readSmf(state, farMeasure()); }
BENCHMARK(BM_FarMeasure)->Unit(benchmark::kMillisecond);

void BM_FarRecomposer(benchmark::State& state) {
    SilentPresenter presenter;
    platform::ui::uiContext().presenter = &presenter;
    const Bytes bytes = farRecomposer();
    CScore song;
    for (auto _ : state) {
        if (plindor::CRecomposer().LoadFile(song, bytes, "far.g36", true) != 0) {
            state.SkipWithError("read failed");
            break;
        }
    }
    report(state, song);
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
    platform::ui::uiContext().reset();
}
BENCHMARK(BM_FarRecomposer)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
