// Sample codecs, rate conversion and the buffer queues of the audio layer.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/pcm.h"
#include "platform/audio/wave_queue.h"
#include "platform/testing/fake_audio.h"

using namespace platform::audio;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Derives the block align and byte rate from the rest: 2 channels of 16 bits give 4 bytes a frame,
// and at 8000 Hz 32000 bytes a second.
WAVEFORMATEX format(WORD tag, WORD channels, DWORD rate, WORD bits) {
    WAVEFORMATEX f;
    f.wFormatTag = tag;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

// A sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2), about 0.354, which the resampling tests
// compare against.
std::vector<float> sine(double freq, std::uint32_t rate, std::size_t count, double amplitude = 0.5) {
    std::vector<float> s(count);
    for (std::size_t i = 0; i < count; ++i)
        s[i] = static_cast<float>(amplitude * std::sin(2 * kPi * freq * static_cast<double>(i) / rate));
    return s;
}

// Needs n > 0, as the sum is divided by it.
double rms(const float* v, std::size_t n) {
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += static_cast<double>(v[i]) * v[i];
    return std::sqrt(sum / static_cast<double>(n));
}

// Pushes mono input in pieces of chunk frames and drains the resampler after each one, so tests
// can compare piece sizes. A chunk of 0 would loop forever.
std::vector<float> resampleAll(const std::vector<float>& in, std::uint32_t from, std::uint32_t to, std::size_t chunk) {
    Resampler r(from, to, 1);
    std::vector<float> out;
    std::vector<float> buf(4096);
    for (std::size_t at = 0; at < in.size(); at += chunk) {
        // The last piece may be shorter: 22050 frames in pieces of 37 end with one of 35.
        r.push(in.data() + at, std::min(chunk, in.size() - at));
        while (const std::size_t n = r.pull(buf.data(), buf.size())) out.insert(out.end(), buf.begin(), buf.begin() + static_cast<long>(n));
    }
    // The drain after finish() picks up the frames that come out only once the input has ended.
    r.finish();
    while (const std::size_t n = r.pull(buf.data(), buf.size())) out.insert(out.end(), buf.begin(), buf.begin() + static_cast<long>(n));
    return out;
}

}  // namespace

TEST(Pcm, ReadableFormats) {
    struct Case {
        const char* name;
        WAVEFORMATEX f;
        bool readable;
    };
    WAVEFORMATEX shortAlign = format(1, 2, 8000, 16);
    // Two 16-bit samples need 4 bytes, so 3 cannot hold a frame.
    shortAlign.nBlockAlign = 3;
    WAVEFORMATEX padded = format(1, 1, 8000, 24);
    // A 24-bit sample needs 3 bytes; the fourth is padding, which is accepted.
    padded.nBlockAlign = 4;
    const Case cases[] = {
        {"8-bit", format(1, 1, 8000, 8), true},     {"16-bit stereo", format(1, 2, 44100, 16), true},
        {"24-bit", format(1, 1, 96000, 24), true},   {"32-bit", format(1, 2, 8000, 32), true},
        {"float", format(3, 2, 48000, 32), true},    {"24 bits in 4 bytes", padded, true},
        {"12-bit", format(1, 1, 8000, 12), false},   {"3 channels", format(1, 3, 8000, 16), false},
        {"ADPCM", format(2, 1, 8000, 4), false},     {"16-bit float", format(3, 1, 8000, 16), false},
        {"rate 999", format(1, 1, 999, 16), false},  {"rate 400000", format(1, 1, 400000, 16), false},
        {"block align short of the samples", shortAlign, false}, {"no channels", format(1, 0, 8000, 16), false},
    };
    // The name is printed on failure, since the formats themselves would not show which case
    // broke.
    for (const Case& c : cases) EXPECT_EQ(isReadableFormat(c.f), c.readable) << c.name;
}

TEST(Pcm, CodecsRoundTripWithinOneStep) {
    // Besides ordinary values these hold zero, a value near one 16-bit step, and two beyond full
    // scale that must clamp.
    const float values[] = {0.0f, 0.5f, -0.5f, 0.999f, -1.0f, 0.123456f, -0.000031f, 1.5f, -2.0f};
    struct Case {
        WAVEFORMATEX f;
        double step;
    };
    // The tolerance is one code step of each format. For 32 bits it is 1e-7 instead, because the
    // float samples are coarser than the integer codes.
    const Case cases[] = {{format(1, 1, 8000, 8), 1.0 / 128}, {format(1, 1, 8000, 16), 1.0 / 32768},
                          {format(1, 1, 8000, 24), 1.0 / 8388608}, {format(1, 1, 8000, 32), 1e-7},
                          {format(3, 1, 8000, 32), 1e-7}};
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes(std::size(values) * c.f.nBlockAlign);
        encodeFrames(c.f, values, std::size(values), bytes.data());
        std::vector<float> back(std::size(values));
        decodeFrames(c.f, bytes.data(), std::size(values), back.data());
        for (std::size_t i = 0; i < std::size(values); ++i) {
            // Encoding limits samples to full scale, so 1.5 is expected back as 1.0 and -2.0 as
            // -1.0, within the step.
            const double expected = std::clamp(static_cast<double>(values[i]), -1.0, 1.0);
            EXPECT_NEAR(back[i], expected, c.step) << c.f.wBitsPerSample << " bits, value " << values[i];
        }
    }
    // 16-bit codes come back exactly.
    const WAVEFORMATEX f16 = format(1, 1, 8000, 16);
    const std::uint8_t codes[] = {0x00, 0x80, 0xFF, 0x7F, 0x01, 0x00, 0xFF, 0xFF};
    std::vector<float> decoded(4);
    decodeFrames(f16, codes, 4, decoded.data());
    std::uint8_t again[8];
    // Comparing bytes rather than floats shows that encoder and decoder use the same scale; a
    // mismatch would shift some codes.
    encodeFrames(f16, decoded.data(), 4, again);
    EXPECT_TRUE(std::equal(std::begin(codes), std::end(codes), again));
    // Float samples that are not numbers are silence.
    const std::uint8_t nan[] = {0x00, 0x00, 0xC0, 0x7F};
    decodeFrames(format(3, 1, 8000, 32), nan, 1, decoded.data());
    EXPECT_EQ(decoded[0], 0.0f);
}

TEST(Pcm, DownsamplingKeepsThePassBandAndFiltersAliases) {
    const auto pass = resampleAll(sine(1000, 44100, 44100), 44100, 8000, 44100);
    // One second of input must give about one second of output, 8000 frames, give or take two at
    // the ends.
    ASSERT_NEAR(static_cast<double>(pass.size()), 8000, 2);
    // The first and last 1000 frames are left out, because the filter runs past the signal there
    // and the level is not steady.
    EXPECT_NEAR(rms(pass.data() + 1000, 6000), 0.5 / std::sqrt(2.0), 0.005);
    // Its zero crossings: 1000 Hz, 2000 sign changes a second.
    int crossings = 0;
    // The loop compares 5999 neighbouring pairs, so 2000 changes a second over 5999 / 8000 s make
    // about 1499. A wrong pitch would pass the RMS check but fail here.
    for (std::size_t i = 1001; i < 7000; ++i) crossings += (pass[i - 1] < 0) != (pass[i] < 0);
    EXPECT_NEAR(crossings, 2 * 1000 * 5999 / 8000, 2);
    // 6 kHz lies above the new Nyquist frequency: without the filter it would fold to 2 kHz.
    const auto alias = resampleAll(sine(6000, 44100, 44100), 44100, 8000, 44100);
    // Unfiltered, the tone would keep an RMS near 0.354; the limit is about a seventieth of that.
    EXPECT_LT(rms(alias.data() + 1000, 6000), 0.005);
}

TEST(Pcm, UpsamplingAndStreamingInPieces) {
    const auto up = resampleAll(sine(440, 8000, 8000), 8000, 48000, 8000);
    // Each input frame becomes six output frames, so the tolerance of 6 is one input frame.
    ASSERT_NEAR(static_cast<double>(up.size()), 48000, 6);
    // Skips 4800 frames, a tenth of a second, at either end.
    EXPECT_NEAR(rms(up.data() + 4800, 38400), 0.5 / std::sqrt(2.0), 0.005);
    // Odd pieces give the same frames as one block.
    const std::vector<float> in = sine(523, 22050, 22050);
    // Compares floats exactly: the resampler must carry its state across pushes so that piece
    // borders leave no trace, not even in rounding.
    EXPECT_EQ(resampleAll(in, 22050, 8000, 37), resampleAll(in, 22050, 8000, in.size()));
    // With equal rates the samples must pass through untouched, with no filter applied.
    EXPECT_EQ(resampleAll(in, 22050, 22050, 100), in);
}

TEST(Pcm, ConversionToTheAnalysisFormat) {
    std::vector<std::uint8_t> out;
    const std::vector<std::uint8_t> stereo = {1, 2, 3, 4, 5, 6, 7, 8, 9};  // two frames and a byte
    ASSERT_TRUE(convertToDefaultFormat(kDefaultWaveFormat, stereo, out));
    // Frames are 4 bytes, so the ninth byte is an incomplete frame and is dropped.
    EXPECT_EQ(out, std::vector<std::uint8_t>(stereo.begin(), stereo.begin() + 8));
    const std::vector<std::uint8_t> mono = {0x34, 0x12, 0xCC, 0xED};
    ASSERT_TRUE(convertToDefaultFormat(format(1, 1, 8000, 16), mono, out));
    // Each mono sample goes to both channels, turning 4 bytes into 8. The vector still held the
    // previous result, so the match also shows that a call replaces its content.
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0x34, 0x12, 0x34, 0x12, 0xCC, 0xED, 0xCC, 0xED}));
    ASSERT_TRUE(convertToDefaultFormat(format(1, 1, 16000, 8), std::vector<std::uint8_t>(16000, 128), out));
    // One second at 16000 Hz becomes 8000 frames of 4 bytes, 32000 bytes in all; the tolerance of
    // 8 is two frames.
    EXPECT_NEAR(static_cast<double>(out.size()), 8000 * 4, 8);
    EXPECT_FALSE(convertToDefaultFormat(format(1, 3, 8000, 16), mono, out));
}

namespace {

// Records the headers in the order they come back. waveDone() runs on the notifier's thread, so
// tests hold the mutex while they read the list.
class Collect : public WaveSink {
public:
    void waveDone(WAVEHDR* h, WaveDirection) override {
        std::lock_guard lock(mutex);
        done.push_back(h);
    }
    std::mutex mutex;
    std::vector<WAVEHDR*> done;
};

// Keeps a header together with the memory it points to. The vector must not be resized, and a
// copied Buffer would still point at the first one's bytes. The bytes start as zeros.
struct Buffer {
    explicit Buffer(DWORD n) : bytes(n) {
        header.lpData = bytes.data();
        header.dwBufferLength = n;
    }
    std::vector<BYTE> bytes;
    WAVEHDR header;
};

}  // namespace

TEST(WaveQueue, BuffersFollowThePrepareQueueReturnRules) {
    FakeAudioBackend fake;
    Collect sink;
    // Declared after the sink, so the stream is destroyed first and the sink outlives it.
    std::unique_ptr<WaveIn> in;
    ASSERT_EQ(fake.openIn(kDefaultWaveFormat, &sink, in), MMSYSERR_NOERROR);
    // 2048 bytes are 512 frames of 4 bytes, or 64 ms at 8000 Hz.
    Buffer a(2048), b(2048), c(2048);
    EXPECT_EQ(in->addBuffer(&a.header), WAVERR_UNPREPARED);
    for (Buffer* x : {&a, &b, &c}) ASSERT_EQ(in->prepare(&x->header), MMSYSERR_NOERROR);
    for (Buffer* x : {&a, &b, &c}) ASSERT_EQ(in->addBuffer(&x->header), MMSYSERR_NOERROR);
    // A queued buffer can be neither queued twice nor unprepared, and it keeps the stream from
    // closing.
    EXPECT_EQ(in->addBuffer(&a.header), WAVERR_STILLPLAYING);
    EXPECT_EQ(in->unprepare(&a.header), WAVERR_STILLPLAYING);
    EXPECT_EQ(in->close(), WAVERR_STILLPLAYING);
    // 800 stereo frames of 16-bit samples are 3200 bytes, 100 ms of sound.
    fake.setMicrophone(std::vector<std::int16_t>(2 * 800, 7));
    ASSERT_EQ(in->start(), MMSYSERR_NOERROR);
    fake.advance(100);  // 800 frames: one buffer full, the second a quarter
    {
        std::lock_guard lock(sink.mutex);
        ASSERT_EQ(sink.done, std::vector<WAVEHDR*>{&a.header});
    }
    EXPECT_TRUE(a.header.dwFlags & WHDR_DONE);
    EXPECT_FALSE(a.header.dwFlags & WHDR_INQUEUE);
    EXPECT_EQ(a.header.dwBytesRecorded, 2048u);
    EXPECT_EQ(a.bytes[2], 7);
    ASSERT_EQ(in->stop(), MMSYSERR_NOERROR);  // the partial buffer comes back
    ASSERT_EQ(in->reset(), MMSYSERR_NOERROR);  // and the rest
    // openIn() gives the plain interface; the cast reaches waitDelivered() and needs the fake's
    // streams to be built on QueuedWaveIn.
    ASSERT_TRUE(static_cast<QueuedWaveIn*>(in.get())->waitDelivered(std::chrono::seconds(2)));
    {
        std::lock_guard lock(sink.mutex);
        ASSERT_EQ(sink.done, (std::vector<WAVEHDR*>{&a.header, &b.header, &c.header}));
    }
    // Of the 3200 bytes the first buffer took 2048, which leaves 1152 for the second and none for
    // the third.
    EXPECT_EQ(b.header.dwBytesRecorded, 3200u - 2048u);
    EXPECT_EQ(c.header.dwBytesRecorded, 0u);
    EXPECT_EQ(in->queued(), 0u);
    for (Buffer* x : {&a, &b, &c}) EXPECT_EQ(in->unprepare(&x->header), MMSYSERR_NOERROR);
    EXPECT_EQ(in->close(), MMSYSERR_NOERROR);
    EXPECT_EQ(fake.openStreams(), 0);
}

// A recording is stopped by a reset and read at once: the buffers it hands back have reached even a
// slow sink by then.
TEST(WaveQueue, ResetReturnsOnceTheRecordedBuffersReachedTheSink) {
    struct SlowSink : Collect {
        void waveDone(WAVEHDR* h, WaveDirection d) override {
            // Three buffers at 30 ms take at least 90 ms, far below the 2000 ms that reset() is
            // ready to wait.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            Collect::waveDone(h, d);
        }
    } sink;
    FakeAudioBackend fake;
    std::unique_ptr<WaveIn> in;
    ASSERT_EQ(fake.openIn(kDefaultWaveFormat, &sink, in), MMSYSERR_NOERROR);
    Buffer a(2048), b(2048), c(2048);
    for (Buffer* x : {&a, &b, &c}) ASSERT_EQ(in->prepare(&x->header), MMSYSERR_NOERROR);
    for (Buffer* x : {&a, &b, &c}) ASSERT_EQ(in->addBuffer(&x->header), MMSYSERR_NOERROR);
    fake.setMicrophone(std::vector<std::int16_t>(2 * 800, 7));
    ASSERT_EQ(in->start(), MMSYSERR_NOERROR);
    fake.advance(100);
    ASSERT_EQ(in->reset(), MMSYSERR_NOERROR);
    {
        std::lock_guard lock(sink.mutex);
        // There is no waitDelivered() before this check on purpose of the rule under test: the
        // wait inside reset() must be enough.
        EXPECT_EQ(sink.done, (std::vector<WAVEHDR*>{&a.header, &b.header, &c.header}));
    }
    EXPECT_EQ(in->close(), MMSYSERR_NOERROR);
}

TEST(WaveQueue, OutputPlaysInOrderAndPausesInSilence) {
    FakeAudioBackend fake;
    Collect sink;
    std::unique_ptr<WaveOut> out;
    ASSERT_EQ(fake.openOut(kDefaultWaveFormat, &sink, out), MMSYSERR_NOERROR);
    Buffer a(400), b(400);  // 100 frames each
    // Sets the low byte of each 16-bit sample, so the first buffer plays as ones and the second as
    // twos on both channels.
    for (std::size_t i = 0; i < 400; i += 2) {
        a.bytes[i] = 1;
        b.bytes[i] = 2;
    }
    for (Buffer* x : {&a, &b}) {
        ASSERT_EQ(out->prepare(&x->header), MMSYSERR_NOERROR);
        ASSERT_EQ(out->write(&x->header), MMSYSERR_NOERROR);
    }
    fake.advance(10);  // 80 frames
    out->pause();
    fake.advance(10);
    out->restart();
    // 160 frames: the 20 left of the first buffer at 160 to 179, the second at 180 to 279, then 40
    // of silence.
    fake.advance(20);
    const auto played = fake.played();
    ASSERT_EQ(played.size(), 2u * 320);
    // Samples are interleaved, so 2 * i is the first channel of frame i; frame 79 is the last
    // before the pause.
    EXPECT_EQ(played[2 * 79], 1);
    for (std::size_t i = 80; i < 160; ++i) EXPECT_EQ(played[2 * i], 0) << i;  // paused
    EXPECT_EQ(played[2 * 160], 1);
    EXPECT_EQ(played[2 * 180], 2);
    std::lock_guard lock(sink.mutex);
    EXPECT_EQ(sink.done, (std::vector<WAVEHDR*>{&a.header, &b.header}));
    EXPECT_EQ(played[2 * 279], 2);
    EXPECT_EQ(played[2 * 280], 0);  // starved: silence
}
