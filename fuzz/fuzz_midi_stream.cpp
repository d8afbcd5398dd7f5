// Stream buffers and MIDI input come from outside the layer: any bytes as a stream buffer must be walked
// and handed back (no read past the buffer, no endless wait), and any bytes arriving as input must be
// taken or dropped cleanly. Runs on the manual clock with fake devices.
//
// Input: byte 0 picks the division, bytes 1-3 the tempo, the rest is the buffer (and, cut into pieces of
// 1-3 bytes, the input).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/midi/midi_layer.h"
#include "platform/testing/fake_midi.h"
#include "platform/testing/manual_clock.h"

namespace {

std::atomic<int> g_returned{0};
std::atomic<int> g_heard{0};

void onDone(platform::midi::HMIDIOUT, UINT message, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
    if (message == MOM_DONE) ++g_returned;
}

void onInput(platform::midi::HMIDIIN, UINT message, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
    if (message == MIM_DATA) ++g_heard;
}

struct Bench {
    platform::ManualClock clock;
    platform::midi::FakeMidiSink sink{clock};
    platform::midi::FakeMidiInput input{clock};
    platform::midi::MidiLayer layer{{&sink, &input}, clock};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace platform::midi;
    if (size < 4) return 0;
    Bench bench;  // a clock of its own from 0: far deltas cannot carry time past its end
    MidiLayer& layer = bench.layer;

    HMIDIIN in{};
    if (layer.midiInOpen(&in, 0, onInput, 0) != MMSYSERR_NOERROR) std::abort();
    layer.midiInStart(in);
    for (std::size_t at = 4; at < size;) {
        const std::size_t n = std::min<std::size_t>(1 + data[at] % 3, size - at);
        bench.input.send(0, std::span<const std::uint8_t>(data + at, n));
        at += n;
    }
    bench.clock.sleepFor(std::chrono::seconds(1));
    if (layer.midiInClose(in) != MMSYSERR_NOERROR) std::abort();

    HMIDISTRM stream{};
    if (layer.midiStreamOpen(&stream, 0, onDone, 0) != MMSYSERR_NOERROR) std::abort();
    MIDIPROPTIMEDIV division;
    division.dwTimeDiv = 1u + data[0];
    layer.midiStreamProperty(stream, division, MIDIPROP_SET | MIDIPROP_TIMEDIV);
    MIDIPROPTEMPO tempo;
    tempo.dwTempo = static_cast<DWORD>(data[1]) << 16 | static_cast<DWORD>(data[2]) << 8 | data[3];
    layer.midiStreamProperty(stream, tempo, MIDIPROP_SET | MIDIPROP_TEMPO);

    std::vector<std::uint8_t> buffer(data + 4, data + std::min<std::size_t>(size, 4 + kMaxStreamBuffer));
    if (buffer.empty()) buffer.push_back(0);
    MIDIHDR header;
    header.lpData = buffer.data();
    header.dwBufferLength = static_cast<DWORD>(buffer.size());
    header.dwBytesRecorded = header.dwBufferLength;
    const int before = g_returned;
    if (layer.midiOutPrepareHeader(stream, &header) != MMSYSERR_NOERROR) std::abort();
    if (layer.midiStreamOut(stream, &header) != MMSYSERR_NOERROR) std::abort();
    layer.midiStreamRestart(stream);
    // However far its events lie, the clock moves from one to the next: the buffer must come back.
    bench.clock.sleepUntil(platform::kNoDeadline - platform::ClockTime{1});
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (g_returned == before && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    if (g_returned != before + 1) std::abort();
    if ((header.dwFlags & (MHDR_DONE | MHDR_INQUEUE)) != MHDR_DONE) std::abort();
    if (layer.midiStreamClose(stream) != MMSYSERR_NOERROR) std::abort();
    return 0;
}
