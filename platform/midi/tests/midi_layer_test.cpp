// The MIDI layer over fake devices on the manual clock: streams (timing, buffers handed back, reset,
// stop, position, properties, close), plain output, input, device numbers and result codes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <set>
#include <mutex>
#include <vector>

#include "platform/midi/midi_layer.h"
#include "platform/midi/stream_event.h"
#include "platform/testing/fake_midi.h"
#include "platform/testing/manual_clock.h"

using namespace platform;
using namespace platform::midi;
using namespace std::chrono_literals;

namespace {

// Packs the status into the low byte and the data bytes above it: (0x90, 60, 100) gives
// 0x00643C90. The top byte stays 0, which marks a short message in a stream event.
DWORD shortEvent(std::uint8_t status, std::uint8_t d1, std::uint8_t d2) {
    return static_cast<DWORD>(status) | (static_cast<DWORD>(d1) << 8) | (static_cast<DWORD>(d2) << 16);
}
// The tempo, in microseconds per quarter, must fit in 24 bits; a larger value would run into the
// event type in the top byte.
DWORD tempoEvent(std::uint32_t tempo) { return (static_cast<DWORD>(MEVT_TEMPO) << 24) | tempo; }
DWORD nopEvent(std::uint32_t parm) { return (static_cast<DWORD>(MEVT_NOP) << 24) | parm; }

// A caller-owned stream buffer.
struct Buffer {
    std::vector<std::uint8_t> bytes;
    MIDIHDR header;

    // The header keeps a raw pointer into bytes, so bytes must not grow after this, and a copied
    // Buffer would still point at the storage of the one it came from.
    explicit Buffer(const ByteWriter& events, std::size_t room = 0) : bytes(events.buffer()) {
        bytes.resize(std::max(bytes.size(), room) + 4);  // never empty
        header.lpData = bytes.data();
        header.dwBufferLength = static_cast<DWORD>(bytes.size());
        // Only the written events count as recorded. One 12-byte event gives a buffer length of 16
        // and 12 bytes recorded, so the spare bytes are not read as events.
        header.dwBytesRecorded = static_cast<DWORD>(events.size());
    }
};

// What the done callback saw, in order.
struct Returned {
    // The callback may run on a thread of the layer while the test body reads the count, so both
    // take this mutex.
    std::mutex mutex;
    std::vector<MIDIHDR*> headers;
    std::vector<ClockTime> times;
};

// The order of the members matters: the devices and the layer refer to the clock, and the layer to
// the devices. Destruction runs the other way, so the layer goes first.
struct Fixture {
    ManualClock clock;
    FakeMidiSink sink{clock, {"Out A", "Out B"}};
    FakeMidiInput input{clock, {"In A"}};
    MidiLayer layer{{&sink, &input}, clock};
};

// The callback is a plain function pointer and can capture nothing, so it finds the running test's
// record and clock through these two globals.
Returned* g_returned = nullptr;
ManualClock* g_clock = nullptr;

void recordDone(HMIDIOUT, UINT message, DWORD_PTR, DWORD_PTR param1, DWORD_PTR) {
    // Other messages, and calls that come after TearDown has cleared the pointer, leave no record.
    if (message != MOM_DONE || !g_returned) return;
    std::lock_guard lock(g_returned->mutex);
    g_returned->headers.push_back(reinterpret_cast<MIDIHDR*>(param1));
    g_returned->times.push_back(g_clock->now());
}

class Layer : public ::testing::Test {
protected:
    void SetUp() override {
        g_returned = &returned;
        g_clock = &f.clock;
    }
    // Runs before the members are destroyed. returned goes before f, so a callback made while the
    // layer shuts down must find null here and not a dead record.
    void TearDown() override {
        g_returned = nullptr;
        g_clock = nullptr;
    }

    // Opens device 0 and sets division and tempo while the stream is still paused at tick 0, so
    // both hold from the first event on.
    HMIDISTRM openStream(std::uint32_t division, std::uint32_t tempo, MidiOutProc callback = recordDone) {
        HMIDISTRM h{};
        EXPECT_EQ(f.layer.midiStreamOpen(&h, 0, callback, 0), MMSYSERR_NOERROR);
        MIDIPROPTIMEDIV div;
        div.dwTimeDiv = division;
        EXPECT_EQ(f.layer.midiStreamProperty(h, div, MIDIPROP_SET | MIDIPROP_TIMEDIV), MMSYSERR_NOERROR);
        MIDIPROPTEMPO t;
        t.dwTempo = tempo;
        EXPECT_EQ(f.layer.midiStreamProperty(h, t, MIDIPROP_SET | MIDIPROP_TEMPO), MMSYSERR_NOERROR);
        return h;
    }
    // A failed ASSERT leaves only this helper, not the test that called it. The buffer must
    // outlive its time in the queue, because the layer is given the address of its header.
    void queue(HMIDISTRM h, Buffer& b) {
        ASSERT_EQ(f.layer.midiOutPrepareHeader(h, &b.header), MMSYSERR_NOERROR);
        ASSERT_EQ(f.layer.midiStreamOut(h, &b.header), MMSYSERR_NOERROR);
    }
    std::vector<ClockTime> sentTimes() const {
        std::vector<ClockTime> times;
        for (const auto& s : f.sink.sent()) times.push_back(s.at);
        return times;
    }
    std::size_t returnedCount() {
        std::lock_guard lock(returned.mutex);
        return returned.headers.size();
    }

    Fixture f;
    Returned returned;
};

TEST_F(Layer, StreamEventsSoundAtTheTimesTheTempoMapGives) {
    struct Case {
        const char* name;
        std::uint32_t division, tempo;
        void (*events)(ByteWriter&);
        std::vector<std::int64_t> micros;  // of the sent messages, from the restart
    };
    // The second case: 480 ticks at 500000 take 500000 us, 480 more at 250000 end at 750000, and
    // one further tick of 520.83 us is rounded up to 750521.
    const Case cases[] = {
        {"a quarter at 120 bpm", 480, 500000, [](ByteWriter& w) { writeStreamEvent(w, 480, shortEvent(0x90, 60, 100)); },
         {500000}},
        {"a tempo event re-times what follows", 480, 500000,
         [](ByteWriter& w) {
             writeStreamEvent(w, 480, tempoEvent(250000));
             writeStreamEvent(w, 480, shortEvent(0x90, 60, 100));
             writeStreamEvent(w, 0, nopEvent(0x0100));
             writeStreamEvent(w, 1, shortEvent(0x80, 60, 0));
         },
         {750000, 750521}},
        {"a no-operation event still takes its delta", 96, 500000,
         [](ByteWriter& w) {
             // The first 96 ticks make no sound but take 500000 us, so the program change comes
             // two quarters in, at 1000000.
             writeStreamEvent(w, 96, nopEvent(0));
             writeStreamEvent(w, 96, shortEvent(0xC0, 5, 0));
         },
         {1000000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.sink.clearSent();
        const HMIDISTRM h = openStream(c.division, c.tempo);
        ByteWriter w;
        c.events(w);
        Buffer b(w);
        queue(h, b);
        // Time stands still while this thread runs, so this is also the moment at which the stream
        // starts from tick 0.
        const ClockTime start = f.clock.now();
        ASSERT_EQ(f.layer.midiStreamRestart(h), MMSYSERR_NOERROR);
        f.clock.sleepFor(5s);
        std::vector<std::int64_t> micros;
        for (const ClockTime t : sentTimes()) micros.push_back((t - start).count());
        EXPECT_EQ(micros, c.micros);
        // A buffer handed back has the done flag set and the queue flag cleared; the mask leaves
        // its other flags out of the comparison.
        EXPECT_EQ(b.header.dwFlags & (MHDR_DONE | MHDR_INQUEUE), MHDR_DONE);
        // Each case opens device 0 anew, which would be refused as allocated if this stream stayed
        // open.
        EXPECT_EQ(f.layer.midiStreamClose(h), MMSYSERR_NOERROR);
    }
}

// One tick lasts 1041.67 us here. Rounding each delta up to 1042 by itself would end about 33333
// us late after 100000 events, so the rounding must not add up.
TEST_F(Layer, AHundredThousandOneTickDeltasEndWithinAMicrosecondOfTheExactSum) {
    const HMIDISTRM h = openStream(480, 500000);
    // The layer holds header addresses, so each Buffer lives on the heap and stays in place when
    // the vector grows.
    std::vector<std::unique_ptr<Buffer>> buffers;
    constexpr int kEvents = 100000;
    constexpr int kPerBuffer = 5000;  // 60 000 bytes
    for (int first = 0; first < kEvents; first += kPerBuffer) {
        ByteWriter w;
        // Only the last event of the last buffer (first 95000, i 4999) is a note; the rest are
        // silent, so exactly one message reaches the sink.
        for (int i = 0; i < kPerBuffer; ++i) writeStreamEvent(w, 1, i + first + 1 == kEvents ? shortEvent(0x90, 60, 1) : nopEvent(0));
        buffers.push_back(std::make_unique<Buffer>(w));
        queue(h, *buffers.back());
    }
    const ClockTime start = f.clock.now();
    f.layer.midiStreamRestart(h);
    // The last event is due after about 104.2 s, so 200 s leaves time for every buffer to come
    // back.
    f.clock.sleepFor(200s);
    ASSERT_EQ(f.sink.sent().size(), 1u);
    const double exact = kEvents * 500000.0 / 480.0;
    EXPECT_LE(std::abs(static_cast<double>((f.sink.sent()[0].at - start).count()) - exact), 1.0);
    EXPECT_EQ(returnedCount(), buffers.size());
}

// Two deltas of 96 ticks make each buffer last one second. Deltas run on from one buffer to the
// next, so the buffers come back at 1, 2 and 3 s.
TEST_F(Layer, BuffersComeBackInOrderAfterTheirLastEvent) {
    const HMIDISTRM h = openStream(96, 500000);
    std::vector<std::unique_ptr<Buffer>> buffers;
    for (int i = 0; i < 3; ++i) {
        ByteWriter w;
        writeStreamEvent(w, 96, shortEvent(0x90, static_cast<std::uint8_t>(60 + i), 90));
        writeStreamEvent(w, 96, shortEvent(0x80, static_cast<std::uint8_t>(60 + i), 0));
        buffers.push_back(std::make_unique<Buffer>(w));
        queue(h, *buffers.back());
    }
    const ClockTime start = f.clock.now();
    f.layer.midiStreamRestart(h);
    f.clock.sleepFor(10s);
    ASSERT_EQ(returned.headers.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(returned.headers[static_cast<std::size_t>(i)], &buffers[static_cast<std::size_t>(i)]->header);
        EXPECT_EQ(returned.times[static_cast<std::size_t>(i)] - start, ClockTime{1000000 * (i + 1)});
    }
    EXPECT_EQ(f.sink.sent().size(), 6u);
}

TEST_F(Layer, ResetAndStopHandBackEveryBufferAndEndTheSoundingNotes) {
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stop" : "reset");
        f.sink.clearSent();
        returned.headers.clear();
        const HMIDISTRM h = openStream(96, 500000);
        ByteWriter first;
        writeStreamEvent(first, 0, shortEvent(0x91, 64, 100));
        writeStreamEvent(first, 0, shortEvent(0x91, 67, 100));
        // 9600 ticks are 50 s, so after one second the first buffer is still in play, the second
        // has not begun and notes 64 and 67 sound.
        writeStreamEvent(first, 96 * 100, shortEvent(0x81, 64, 0));
        ByteWriter second;
        writeStreamEvent(second, 96, shortEvent(0x91, 72, 100));
        Buffer a(first);
        Buffer b(second);
        queue(h, a);
        queue(h, b);
        f.layer.midiStreamRestart(h);
        f.clock.sleepFor(1s);
        // Close is refused while buffers are queued and leaves the stream usable; the next call
        // still works on the same handle.
        EXPECT_EQ(f.layer.midiStreamClose(h), MIDIERR_STILLPLAYING);
        ASSERT_EQ(stop ? f.layer.midiStreamStop(h) : f.layer.midiOutReset(h), MMSYSERR_NOERROR);
        // A short wait lets the other threads run, so that the callbacks and note-offs have
        // happened before the checks.
        f.clock.sleepFor(1ms);
        EXPECT_EQ(returned.headers, (std::vector<MIDIHDR*>{&a.header, &b.header}));
        const auto sent = f.sink.sent();
        // Two note-ons and two note-offs made by the layer. Note 72 was never sent, so it gets no
        // note-off.
        ASSERT_EQ(sent.size(), 4u);
        EXPECT_EQ(sent[2].bytes[0] & 0xF0, 0x80);
        EXPECT_EQ(sent[3].bytes[0] & 0xF0, 0x80);
        EXPECT_EQ((std::vector<std::uint8_t>{sent[2].bytes[1], sent[3].bytes[1]}), (std::vector<std::uint8_t>{64, 67}));
        MMTIME position;
        f.clock.sleepFor(1s);
        ASSERT_EQ(f.layer.midiStreamPosition(h, position), MMSYSERR_NOERROR);
        // After a reset 1.001 s have passed at 192 ticks a second, which is 192.19 and reads as
        // 192.
        EXPECT_EQ(position.ticks, stop ? 0u : 192u);  // stop pauses at 0; reset runs on from 0
        EXPECT_EQ(f.layer.midiStreamClose(h), MMSYSERR_NOERROR);
    }
}

TEST_F(Layer, PositionFollowsTheClockWhileRunningOnly) {
    const HMIDISTRM h = openStream(480, 500000);
    MMTIME position;
    // Asks for milliseconds; the layer answers in ticks and changes the type to say so, which
    // callers must look at.
    position.wType = TIME_MS;
    f.clock.sleepFor(1s);
    ASSERT_EQ(f.layer.midiStreamPosition(h, position), MMSYSERR_NOERROR);
    EXPECT_EQ(position.wType, TIME_TICKS);
    EXPECT_EQ(position.ticks, 0u);  // opened paused
    f.layer.midiStreamRestart(h);
    f.clock.sleepFor(250ms);
    f.layer.midiStreamPosition(h, position);
    // 250 ms is half a quarter at this tempo, so half of 480 ticks.
    EXPECT_EQ(position.ticks, 240u);
    f.layer.midiStreamPause(h);
    f.clock.sleepFor(1s);
    f.layer.midiStreamPosition(h, position);
    EXPECT_EQ(position.ticks, 240u);
    MIDIPROPTEMPO tempo;
    ASSERT_EQ(f.layer.midiStreamProperty(h, tempo, MIDIPROP_GET | MIDIPROP_TEMPO), MMSYSERR_NOERROR);
    EXPECT_EQ(tempo.dwTempo, 500000u);
    f.layer.midiStreamClose(h);
}

// A callback that uses the layer from its own thread: queues once more, reads the position, and
// closes its stream when the second buffer comes back.
struct Reentrant {
    MidiLayer* layer;
    Buffer* again;
    int done = 0;
    // Starts as an error, so the test fails if the callback never gets as far as closing.
    MMRESULT closed = MMSYSERR_ERROR;
};
Reentrant* g_reentrant = nullptr;

void reenter(HMIDIOUT h, UINT message, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
    if (message != MOM_DONE) return;
    Reentrant& r = *g_reentrant;
    MMTIME position;
    // These calls come from inside a callback: a layer that held a plain mutex around the callback
    // and took it again here would deadlock.
    r.layer->midiStreamPosition(h, position);
    if (++r.done == 1) {
        r.layer->midiOutPrepareHeader(h, &r.again->header);
        r.layer->midiStreamOut(h, &r.again->header);
    } else {
        // By now the second buffer has been handed back and nothing is queued, so close succeeds
        // instead of answering that the stream still plays.
        r.closed = r.layer->midiStreamClose(h);
    }
}

TEST_F(Layer, ACallbackMayQueueReadAndCloseItsOwnStream) {
    ByteWriter w;
    writeStreamEvent(w, 10, shortEvent(0x90, 60, 1));
    Buffer first(w);
    // Both buffers hold their own copy of the same event. Its delta of 10 ticks is about 52 ms, so
    // both are done well within the second slept below.
    Buffer again(w);
    Reentrant r{&f.layer, &again};
    g_reentrant = &r;
    const HMIDISTRM h = openStream(96, 500000, reenter);
    queue(h, first);
    f.layer.midiStreamRestart(h);
    f.clock.sleepFor(1s);
    EXPECT_EQ(r.done, 2);
    EXPECT_EQ(r.closed, MMSYSERR_NOERROR);
    MMTIME position;
    EXPECT_EQ(f.layer.midiStreamPosition(h, position), MMSYSERR_INVALHANDLE);
    HMIDISTRM reopened{};
    // Device 0 can be opened again only if the close made inside the callback really gave it up.
    EXPECT_EQ(f.layer.midiStreamOpen(&reopened, 0, nullptr, 0), MMSYSERR_NOERROR);
    f.layer.midiStreamClose(reopened);
    g_reentrant = nullptr;
}

TEST_F(Layer, NoCallbackComesAfterCloseReturns) {
    const HMIDISTRM h = openStream(96, 500000);
    ByteWriter w;
    writeStreamEvent(w, 96, shortEvent(0x90, 60, 1));
    Buffer b(w);
    queue(h, b);
    f.layer.midiStreamRestart(h);
    // The note is due at 500 ms and no time has passed, so the buffer is still queued and the
    // close is refused.
    EXPECT_EQ(f.layer.midiStreamClose(h), MIDIERR_STILLPLAYING);
    f.clock.sleepFor(2s);
    ASSERT_EQ(returnedCount(), 1u);
    // A header can be unprepared once it is back, and this must be done before the close, while
    // the handle is still valid.
    EXPECT_EQ(f.layer.midiOutUnprepareHeader(h, &b.header), MMSYSERR_NOERROR);
    EXPECT_EQ(f.layer.midiStreamClose(h), MMSYSERR_NOERROR);
    EXPECT_EQ(f.layer.midiStreamClose(h), MMSYSERR_INVALHANDLE);
    f.clock.sleepFor(2s);
    EXPECT_EQ(returnedCount(), 1u);
    EXPECT_EQ(f.sink.openPorts(), 0);
}

// The order of the calls carries the test: the stream stays open and paused on device 0 through
// the first half, which is what makes the "allocated" and "still playing" answers come about.
TEST_F(Layer, CallsAnswerWithTheirResultCodes) {
    HMIDISTRM h{};
    HMIDIOUT out{};
    ByteWriter w;
    writeStreamEvent(w, 0, nopEvent(0));
    Buffer b(w);
    EXPECT_EQ(f.layer.midiOutGetNumDevs(), 2u);
    // With two outputs the valid numbers are 0 and 1, so 2 is the first bad one.
    EXPECT_EQ(f.layer.midiStreamOpen(&h, 2, nullptr, 0), MMSYSERR_BADDEVICEID);
    ASSERT_EQ(f.layer.midiStreamOpen(&h, 0, nullptr, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(f.layer.midiOutOpen(&out, 0), MMSYSERR_ALLOCATED);
    EXPECT_EQ(f.layer.midiStreamOut(h, &b.header), MIDIERR_UNPREPARED);
    ASSERT_EQ(f.layer.midiOutPrepareHeader(h, &b.header), MMSYSERR_NOERROR);
    ASSERT_EQ(f.layer.midiStreamOut(h, &b.header), MMSYSERR_NOERROR);
    // The stream was never restarted, so the buffer stays queued and can be neither queued again
    // nor unprepared.
    EXPECT_EQ(f.layer.midiStreamOut(h, &b.header), MIDIERR_STILLPLAYING);
    EXPECT_EQ(f.layer.midiOutUnprepareHeader(h, &b.header), MIDIERR_STILLPLAYING);
    MIDIPROPTEMPO tempo;
    // The structure takes 8 bytes, and a stated size of 4 has no room for the tempo.
    tempo.cbStruct = 4;
    EXPECT_EQ(f.layer.midiStreamProperty(h, tempo, MIDIPROP_SET | MIDIPROP_TEMPO), MMSYSERR_INVALPARAM);
    tempo.cbStruct = 8;
    tempo.dwTempo = 0;
    EXPECT_EQ(f.layer.midiStreamProperty(h, tempo, MIDIPROP_SET | MIDIPROP_TEMPO), MMSYSERR_INVALPARAM);
    // The flags name the property but neither get nor set.
    EXPECT_EQ(f.layer.midiStreamProperty(h, tempo, MIDIPROP_TEMPO), MMSYSERR_INVALFLAG);
    MIDIPROPTIMEDIV division;
    // 0xE7 is -25 as a signed byte, for 25 frames a second, and 0x28 is 40 ticks a frame. The
    // layer refuses this form.
    division.dwTimeDiv = 0xE728;  // the SMPTE form
    EXPECT_EQ(f.layer.midiStreamProperty(h, division, MIDIPROP_SET | MIDIPROP_TIMEDIV), MMSYSERR_INVALPARAM);
    // Hands the queued buffer back; without this the close of the stream further down would be
    // refused.
    f.layer.midiOutReset(h);
    f.clock.sleepFor(1ms);

    ASSERT_EQ(f.layer.midiOutOpen(&out, 1), MMSYSERR_NOERROR);
    // The header is still prepared, so it is the handle that is refused here.
    EXPECT_EQ(f.layer.midiStreamOut(out, &b.header), MMSYSERR_INVALHANDLE);  // a plain output is no stream
    // Status 0x90, key 0x3C (60) and velocity 0x40 (64), packed as in shortEvent.
    EXPECT_EQ(f.layer.midiOutShortMsg(out, 0x00403C90), MMSYSERR_NOERROR);
    EXPECT_EQ(f.layer.midiOutShortMsg(out, 0x3C), MMSYSERR_INVALPARAM);  // a data byte as status
    EXPECT_EQ(f.layer.midiOutSetVolume(out, 0x80008000), MMSYSERR_NOERROR);
    EXPECT_EQ(f.sink.volumes(), (std::vector<DWORD>{0x80008000}));
    EXPECT_EQ(f.layer.midiOutClose(out), MMSYSERR_NOERROR);
    EXPECT_EQ(f.layer.midiOutShortMsg(out, 0x00403C90), MMSYSERR_INVALHANDLE);  // handles are never reused
    EXPECT_EQ(f.layer.midiStreamClose(h), MMSYSERR_NOERROR);

    // The stream on device 0 is closed by now, so this refusal comes from the sink and shows that
    // the layer passes its code on.
    f.sink.refuseOpens(MMSYSERR_ALLOCATED);
    EXPECT_EQ(f.layer.midiOutOpen(&out, 0), MMSYSERR_ALLOCATED);
    f.sink.refuseOpens(MMSYSERR_NOERROR);
    f.sink.failCaps(1);
    MIDIOUTCAPS caps;
    EXPECT_EQ(f.layer.midiOutGetDevCaps(0, caps), MMSYSERR_NOERROR);
    EXPECT_EQ(caps.szPname, "Out A");
    EXPECT_NE(f.layer.midiOutGetDevCaps(1, caps), MMSYSERR_NOERROR);

    // Without any device the answer is "no driver", not "bad device number", for outputs and
    // inputs alike.
    MidiLayer empty({}, f.clock);
    EXPECT_EQ(empty.midiOutGetNumDevs(), 0u);
    EXPECT_EQ(empty.midiStreamOpen(&h, 0, nullptr, 0), MMSYSERR_NODRIVER);
    HMIDIIN in{};
    EXPECT_EQ(empty.midiInOpen(&in, 0, nullptr, 0), MMSYSERR_NODRIVER);
}

TEST_F(Layer, CutAndForeignEventsEndTheirBufferQuietly) {
    struct Case {
        const char* name;
        void (*events)(ByteWriter&);
        std::size_t sent;
    };
    const Case cases[] = {
        {"an event cut short", [](ByteWriter& w) {
             writeStreamEvent(w, 0, shortEvent(0x90, 60, 1));
             // Eight bytes follow the whole event, but an event needs twelve: the word with its
             // type and data is missing.
             w.u32(0);
             w.u32(0);
         },
         1},
        {"a long event longer than its buffer", [](ByteWriter& w) {
             // The event claims 16777215 bytes of data and only 8 follow.
             writeStreamEvent(w, 0, MEVT_F_LONG | (DWORD{MEVT_LONGMSG} << 24) | 0xFFFFFF);
             w.zeros(8);
         },
         0},
        {"meta and cut system exclusive records are not sent", [](ByteWriter& w) {
             // This record begins with 3, which is no MIDI status byte; the next one lacks the
             // closing 0xF7. Only the third is complete, hence one message sent.
             const std::uint8_t name[] = {3, 'P', 'i', 'a', 'n', 'o'};
             writeLongStreamEvent(w, 0, name);
             const std::uint8_t cut[] = {0xF0, 0x7E, 0x7F};
             writeLongStreamEvent(w, 0, cut);
             const std::uint8_t whole[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
             writeLongStreamEvent(w, 0, whole);
         },
         1},
        {"undefined status bytes and running status", [](ByteWriter& w) {
             writeStreamEvent(w, 0, shortEvent(0xF4, 0, 0));
             // 0x40 is a data byte. Each stream event must carry its own status, so it is not
             // joined to an earlier one.
             writeStreamEvent(w, 0, shortEvent(0x40, 1, 2));
             writeStreamEvent(w, 0, (DWORD{0x84} << 24));  // a version event
         },
         0},
    };
    const HMIDISTRM h = openStream(96, 500000);
    // The stream runs before anything is queued and is shared by all cases, so a bad buffer must
    // not stop those that follow.
    f.layer.midiStreamRestart(h);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.sink.clearSent();
        const std::size_t before = returnedCount();
        ByteWriter w;
        c.events(w);
        Buffer b(w);
        queue(h, b);
        // b ends with this turn of the loop, so it must be back before then; the wait gives the
        // layer time to return it.
        f.clock.sleepFor(1s);
        EXPECT_EQ(f.sink.sent().size(), c.sent);
        EXPECT_EQ(returnedCount(), before + 1);
    }
    f.layer.midiStreamClose(h);
}

TEST(ShortMessageBytes, TakeTheDataBytesTheStatusCalls) {
    struct Case {
        DWORD message;
        std::vector<std::uint8_t> bytes;
    };
    // Data bytes are cut to 7 bits, so 0xFF becomes 0x7F, and the status sets how many are taken:
    // 0xC3 takes one and drops the rest. 0xF0, 0xF7 and a low byte below 0x80 give an empty
    // result.
    const Case cases[] = {
        {0x00647F90, {0x90, 0x7F, 0x64}}, {0x0000FFC3, {0xC3, 0x7F}}, {0x00001FD0, {0xD0, 0x1F}},
        {0x00402CE5, {0xE5, 0x2C, 0x40}}, {0x00FFFFB0, {0xB0, 0x7F, 0x7F}}, {0x000001F1, {0xF1, 0x01}},
        {0x00000AF2, {0xF2, 0x0A, 0x00}}, {0x000000F8, {0xF8}},             {0x000000FE, {0xFE}},
        {0x000000F0, {}},                 {0x000000F7, {}},                 {0x0000007F, {}},
    };
    for (const Case& c : cases) {
        std::uint8_t buffer[3];
        const auto bytes = shortMessageBytes(c.message, buffer);
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), c.bytes) << std::hex << c.message;
    }
}

struct Heard {
    std::mutex mutex;
    std::vector<std::pair<DWORD, DWORD>> messages;  // message, milliseconds
    // When set, the callback closes the input it was called for through this layer.
    MidiLayer* closeFrom = nullptr;
};
Heard* g_heard = nullptr;

void hear(HMIDIIN h, UINT message, DWORD_PTR, DWORD_PTR param1, DWORD_PTR param2) {
    if (message != MIM_DATA) return;
    {
        std::lock_guard lock(g_heard->mutex);
        g_heard->messages.emplace_back(static_cast<DWORD>(param1), static_cast<DWORD>(param2));
    }
    // The mutex is released before this call, so it is not held while the layer closes the input.
    if (g_heard->closeFrom) g_heard->closeFrom->midiInClose(h);
}

TEST_F(Layer, InputArrivesOnlyWhileStartedWithItsTime) {
    Heard heard;
    g_heard = &heard;
    HMIDIIN h{};
    ASSERT_EQ(f.layer.midiInOpen(&h, 0, hear, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(f.input.openPorts(), 1);
    const std::uint8_t early[] = {0x90, 60, 100};
    f.input.send(0, early);  // not started: lost
    f.clock.sleepFor(100ms);
    ASSERT_EQ(f.layer.midiInStart(h), MMSYSERR_NOERROR);
    // The clock already stands at 100 ms, yet the first message is expected at 250: script times
    // count from this call and message times from midiInStart.
    f.input.play(0, {{250ms, {0x90, 62, 100}},
                     {300ms, {0xF0, 0x7E, 0xF7}},  // system exclusive: no input buffers
                     {400ms, {0xFE}},
                     {500ms, {0x80, 62, 0x40}},
                     {600ms, {0x3C, 0x40}}});  // no status byte
    f.clock.sleepFor(1s);
    EXPECT_TRUE(f.input.scriptDone());
    EXPECT_EQ(heard.messages,
              (std::vector<std::pair<DWORD, DWORD>>{{0x00643E90, 250}, {0x000000FE, 400}, {0x00403E80, 500}}));
    f.layer.midiInStop(h);
    f.input.send(0, early);
    f.clock.sleepFor(1s);
    EXPECT_EQ(heard.messages.size(), 3u);

    f.layer.midiInStart(h);
    heard.closeFrom = &f.layer;  // the callback closes its own input
    f.input.send(0, early);
    // The callback for the message before closes the input, so this one must not be heard: the
    // count goes from 3 to 4, not 5.
    f.input.send(0, early);
    f.clock.sleepFor(1s);
    EXPECT_EQ(heard.messages.size(), 4u);
    EXPECT_EQ(f.layer.midiInStart(h), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(f.input.openPorts(), 0);
    HMIDIIN again{};
    EXPECT_EQ(f.layer.midiInOpen(&again, 0, hear, 0), MMSYSERR_NOERROR);
    // Keeps the callback from closing this handle, so the explicit close below is the one that
    // succeeds.
    heard.closeFrom = nullptr;
    EXPECT_EQ(f.layer.midiInClose(again), MMSYSERR_NOERROR);
    g_heard = nullptr;
}

TEST(MidiErrorText, EveryCodeHasAShortTextOfItsOwn) {
    const MMRESULT codes[] = {MMSYSERR_NOERROR,     MMSYSERR_ERROR,       MMSYSERR_BADDEVICEID, MMSYSERR_NOTENABLED,
                              MMSYSERR_ALLOCATED,   MMSYSERR_INVALHANDLE, MMSYSERR_NODRIVER,    MMSYSERR_NOMEM,
                              MMSYSERR_NOTSUPPORTED, MMSYSERR_INVALFLAG,  MMSYSERR_INVALPARAM,  MIDIERR_UNPREPARED,
                              MIDIERR_STILLPLAYING, MIDIERR_NOMAP,        MIDIERR_NOTREADY,     MIDIERR_NODEVICE,
                              MIDIERR_INVALIDSETUP};
    std::set<std::string> texts;
    for (const MMRESULT code : codes) {
        const std::string text = midiOutGetErrorText(code);
        EXPECT_FALSE(text.empty());
        EXPECT_LE(text.size(), 400u);
        texts.insert(text);
        EXPECT_EQ(midiInGetErrorText(code), text);
    }
    // The set drops equal texts, so the sizes agree only if no two codes share one.
    EXPECT_EQ(texts.size(), std::size(codes));
    // A code outside the list still gets some text, so callers can show the result without testing
    // for an empty string.
    EXPECT_FALSE(midiOutGetErrorText(1234).empty());
}

}  // namespace
