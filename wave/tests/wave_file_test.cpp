// Wave data in memory, RIFF reading and writing, and the wave file of the first device.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>

#include "platform/audio/pcm.h"
#include "platform/core/byte_stream.h"
#include "platform/testing/file_size_limit.h"
#include "platform/ui/message_box.h"
#include "wave/kv_wave_data.h"
#include "wave/riff.h"
#include "wave/tests/signals.h"
#include "wave/wave_file.h"

using namespace wavetest;

namespace {

// Gathers the message boxes a test causes, so their texts can be compared and silence can be
// checked. Each test gets a new presenter and an empty folder.
class Messages : public ::testing::Test {
protected:
    void SetUp() override { platform::ui::uiContext().presenter = &presenter; }
    void TearDown() override { platform::ui::uiContext().reset(); }
    std::vector<std::string> texts() const {
        std::vector<std::string> t;
        for (const auto& m : presenter.shown) t.push_back(m.text);
        return t;
    }
    platform::ui::RecordingMessagePresenter presenter;
    TempDir dir;
};

std::vector<std::uint8_t> bytesOf(std::initializer_list<int> v) {
    std::vector<std::uint8_t> b;
    for (int x : v) b.push_back(static_cast<std::uint8_t>(x));
    return b;
}

// A file built chunk by chunk.
struct RiffBuilder {
    platform::ByteWriter w;
    // Where the RIFF size stands; riff() leaves a zero there and done() fills it in once the
    // length is known.
    std::size_t riffSizeAt = 0;
    RiffBuilder& riff(const char* form = "WAVE") {
        w.bytes("RIFF", 4);
        riffSizeAt = w.size();
        w.u32(0);
        w.bytes(form, 4);
        return *this;
    }
    // The default for declared means the true size of the body. Another value writes a header that
    // disagrees with the bytes, as the tests of cut and oversized data need. The pad byte follows
    // the real body length, not the declared one.
    RiffBuilder& chunk(const char* id, const std::vector<std::uint8_t>& body, std::uint32_t declared = 0xFFFFFFFF) {
        w.bytes(id, 4);
        w.u32(declared == 0xFFFFFFFF ? static_cast<std::uint32_t>(body.size()) : declared);
        w.bytes(body.data(), body.size());
        if (body.size() & 1) w.u8(0);
        return *this;
    }
    RiffBuilder& fmt(const WAVEFORMATEX& f, std::size_t size = 16) {
        platform::ByteWriter b;
        b.u16(f.wFormatTag);
        b.u16(f.nChannels);
        b.u32(f.nSamplesPerSec);
        b.u32(f.nAvgBytesPerSec);
        b.u16(f.nBlockAlign);
        b.u16(f.wBitsPerSample);
        std::vector<std::uint8_t> body = b.take();
        // A size below 16 cuts the fields short instead: 14 drops the bits per sample.
        body.resize(size, 0x5A);  // past 16 bytes: an extension we skip
        // Bytes 16 and 17 hold the extension's length. Zero there says that no extension follows,
        // whatever filler comes after it.
        if (size >= 18) body[16] = body[17] = 0;
        return chunk("fmt ", body);
    }
    std::vector<std::uint8_t> done() {
        // The RIFF size leaves out the identifier and the size field itself, 8 bytes. riff() must
        // have run before, or the patch lands on the first bytes of something else.
        w.patchU32(riffSizeAt, static_cast<std::uint32_t>(w.size() - 8));
        return w.take();
    }
};

const WAVEFORMATEX kStereo16 = pcmFormat(2, 8000, 16);

std::vector<std::uint8_t> sampleData(std::size_t n) {
    std::vector<std::uint8_t> d(n);
    // Gives 3, 10, 17 and so on. As 7 is odd, all 256 byte values occur before the pattern
    // repeats, so data read from a shifted offset does not compare equal.
    for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return d;
}

TEST(WaveHeader, GoldenFortyFourBytes) {
    const WAVEFORMATEX f = pcmFormat(1, 11025, 16);
    // The fields are little-endian: 2C is 44, the 36 header bytes after the RIFF size plus 8 of
    // data; 11 2B is the rate 11025, and 22 56 the 22050 bytes a second.
    const std::vector<std::uint8_t> expected = bytesOf({
        'R', 'I', 'F', 'F', 0x2C, 0x00, 0x00, 0x00, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
        0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x11, 0x2B, 0x00, 0x00, 0x22, 0x56, 0x00, 0x00,
        0x02, 0x00, 0x10, 0x00, 'd', 'a', 't', 'a', 0x08, 0x00, 0x00, 0x00});
    EXPECT_EQ(vextrum::waveHeader(f, 8), expected);
}

TEST_F(Messages, SavedFileIsTheHeaderAndTheData) {
    // No format is given, so the comparison below also fixes the default one: stereo, 8000 Hz, 16
    // bits. Ten bytes are two and a half frames, and the half frame is saved too.
    CKvWaveData data(sampleData(10).data(), 10);
    ASSERT_EQ(data.SaveWaveFile(dir.file("out.wav")), 1);
    EXPECT_EQ(readFile(dir.file("out.wav")), waveFile(kStereo16, sampleData(10)));
}

// A save cut short (by the file size limit) fails and keeps the file it would have replaced.
TEST_F(Messages, FailedSavesKeepTheOldFile) {
    constexpr rlim_t kLimitBytes = 1024;  // less than the sound saved
    const std::vector<std::uint8_t> samples = sampleData(4000);
    writeFile(dir.file("in.wav"), waveFile(kStereo16, samples));
    CWaveFile source;
    ASSERT_TRUE(source.OpenRead(dir.file("in.wav")));
    const CKvWaveData data(samples.data(), static_cast<DWORD>(samples.size()));
    struct Case {
        const char* name;
        std::function<bool(const std::string&)> save;
    };
    const Case cases[] = {
        {"wave data", [&](const std::string& path) { return data.SaveWaveFile(path) == 1; }},
        {"copy of a wave file", [&](const std::string& path) { return source.SaveAs(path) == TRUE; }},
    };
    const std::vector<std::uint8_t> old{'o', 'l', 'd'};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.file("old.wav"), old);
        bool saved = true;
        {
            // The limit covers the save alone. Its scope ends before the checks, and the old file
            // is written before it starts.
            platform::testing::FileSizeLimit limit(kLimitBytes);
            saved = c.save(dir.file("old.wav"));
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(readFile(dir.file("old.wav")), old);
        // The two entries are in.wav and old.wav. A partly written file left behind by the failed
        // save would be a third.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
    }
}

TEST_F(Messages, LoadedFormatSavesBackWithTagOne) {
    struct Case {
        const char* name;
        WAVEFORMATEX format;
    };
    const Case cases[] = {
        {"mono 11025 Hz 16-bit", pcmFormat(1, 11025, 16)},
        {"mono 22050 Hz 8-bit", pcmFormat(1, 22050, 8)},
        {"stereo 48000 Hz float", pcmFormat(2, 48000, 32, WAVE_FORMAT_IEEE_FLOAT)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A hundred whole frames of the case's format, so the size changes with channels and bits.
        const std::vector<std::uint8_t> data = sampleData(c.format.nBlockAlign * 100u);
        writeFile(dir.file("in.wav"), waveFile(c.format, data));
        CKvWaveData wave;
        ASSERT_EQ(wave.LoadWaveFile(dir.file("in.wav")), 1);
        EXPECT_EQ(wave.GetFormat().nChannels, c.format.nChannels);
        EXPECT_EQ(wave.GetFormat().nSamplesPerSec, c.format.nSamplesPerSec);
        EXPECT_EQ(wave.GetFormat().wFormatTag, c.format.wFormatTag);
        ASSERT_EQ(wave.SaveWaveFile(dir.file("out.wav")), 1);
        WAVEFORMATEX saved = c.format;
        // The saved header says PCM even for the float case, while the other format fields and the
        // data bytes stay the same.
        saved.wFormatTag = WAVE_FORMAT_PCM;
        EXPECT_EQ(readFile(dir.file("out.wav")), waveFile(saved, data));
    }
    EXPECT_TRUE(presenter.shown.empty());
}

// Many recorders write 24-bit and float data in the extensible form; it is held as the plain format its
// sub-format names. An unknown sub-format keeps the extensible tag (loaded, not analysed).
TEST_F(Messages, ExtensibleFormatIsHeldAsItsPlainFormat) {
    struct Case {
        const char* name;
        std::uint16_t sub;
        // The byte right after the two that hold the tag. Changing it makes the sub-format unknown
        // although its tag still reads as PCM.
        std::uint8_t guidByte;  // byte 4 of the sub-format: 0x00 for the standard tail
        WORD expectedTag;
    } const cases[] = {
        {"24-bit PCM", WAVE_FORMAT_PCM, 0x00, WAVE_FORMAT_PCM},
        {"32-bit float", WAVE_FORMAT_IEEE_FLOAT, 0x00, WAVE_FORMAT_IEEE_FLOAT},
        {"unknown sub-format", WAVE_FORMAT_PCM, 0x07, 0xFFFE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WORD bits = c.sub == WAVE_FORMAT_PCM ? 24 : 32;
        platform::ByteWriter b;
        b.u16(0xFFFE);
        b.u16(1);
        b.u32(44100);
        b.u32(44100u * (bits / 8u));
        b.u16(static_cast<std::uint16_t>(bits / 8));
        b.u16(bits);
        // Two bytes of valid bits, four of channel mask and sixteen of sub-format. With the 18
        // bytes up to here, the chunk is 40 bytes long.
        b.u16(22);  // extra bytes
        b.u16(bits);
        b.u32(4);   // channel mask: front centre
        b.u16(c.sub);
        const std::uint8_t tail[14] = {c.guidByte, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        // The tag and these 14 bytes together form the 16-byte sub-format identifier.
        b.bytes(tail, sizeof tail);
        const std::vector<std::uint8_t> data = sampleData(bits / 8u * 100u);
        writeFile(dir.file("ext.wav"), RiffBuilder().riff().chunk("fmt ", b.take()).chunk("data", data).done());
        CKvWaveData wave;
        ASSERT_EQ(wave.LoadWaveFile(dir.file("ext.wav")), 1);
        EXPECT_EQ(wave.GetFormat().wFormatTag, c.expectedTag);
        EXPECT_EQ(wave.GetFormat().wBitsPerSample, bits);
        // The data counts as readable exactly when the sub-format was resolved to a plain tag.
        EXPECT_EQ(platform::audio::isReadableFormat(wave.GetFormat()), c.expectedTag != 0xFFFE);
    }
    EXPECT_TRUE(presenter.shown.empty());
}

TEST_F(Messages, EmptyDataSavesNoFile) {
    CKvWaveData empty;
    // Saving nothing returns 0 quietly: no file is created and no message appears, unlike the load
    // faults in the next test.
    EXPECT_EQ(empty.SaveWaveFile(dir.file("none.wav")), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.wav")));
    EXPECT_TRUE(presenter.shown.empty());
}

TEST_F(Messages, EachFaultShowsItsMessage) {
    const std::vector<std::uint8_t> data = sampleData(16);
    // Each of these formats has a single field set to zero, so a refusal can be traced to that
    // field.
    WAVEFORMATEX noChannels = kStereo16;
    noChannels.nChannels = 0;
    WAVEFORMATEX noRate = kStereo16;
    noRate.nSamplesPerSec = 0;
    WAVEFORMATEX noAlign = kStereo16;
    noAlign.nBlockAlign = 0;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        const char* message;
    };
    // The last two cases differ in what the header declares. An empty chunk declares 0 bytes and
    // contains no data; a cut one declares 100 with none present, which is a read failure.
    const Case cases[] = {
        {"not RIFF", bytesOf({'J', 'U', 'N', 'K', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}), "This is not a waveform-audio file."},
        {"RIFF of another form", RiffBuilder().riff("AVI ").fmt(kStereo16).chunk("data", data).done(),
         "This is not a waveform-audio file."},
        {"no fmt", RiffBuilder().riff().chunk("data", data).done(), "Waveform-audio file has no 'FMT' chunk."},
        {"fmt of 14 bytes", RiffBuilder().riff().fmt(kStereo16, 14).chunk("data", data).done(),
         "Failed to read format chunk."},
        {"no channels", RiffBuilder().riff().fmt(noChannels).chunk("data", data).done(), "Failed to read format chunk."},
        {"rate 0", RiffBuilder().riff().fmt(noRate).chunk("data", data).done(), "Failed to read format chunk."},
        {"block align 0", RiffBuilder().riff().fmt(noAlign).chunk("data", data).done(), "Failed to read format chunk."},
        {"no data", RiffBuilder().riff().fmt(kStereo16).chunk("LIST", data).done(), "Waveform-audio file has no data chunk."},
        {"empty data", RiffBuilder().riff().fmt(kStereo16).chunk("data", {}).done(), "The data chunk contains no data."},
        {"data cut before its bytes", RiffBuilder().riff().fmt(kStereo16).chunk("data", {}, 100).done(),
         "Failed to read data chunk."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for every case, so the comparison below demands exactly one message and not just
        // the right one among several.
        presenter.shown.clear();
        writeFile(dir.file("bad.wav"), c.file);
        CKvWaveData wave;
        EXPECT_EQ(wave.LoadWaveFile(dir.file("bad.wav")), 0);
        // A failed load must leave the object empty, without a format or data read halfway.
        EXPECT_TRUE(wave.IsEmpty());
        EXPECT_EQ(texts(), std::vector<std::string>{c.message});
    }
    presenter.shown.clear();
    CKvWaveData wave;
    EXPECT_EQ(wave.LoadWaveFile(dir.file("missing.wav")), 0);
    EXPECT_EQ(texts(), std::vector<std::string>{"Failed to open file."});
}

TEST_F(Messages, ChunksAreWalkedBySizeWithPadding) {
    const std::vector<std::uint8_t> data = sampleData(12);
    WAVEFORMATEX extensible = kStereo16;
    extensible.wFormatTag = 0xFFFE;
    // An odd-sized chunk before the format, a 40-byte format chunk, an odd chunk between format and data.
    const auto file = RiffBuilder()
                          .riff()
                          .chunk("junk", sampleData(7))
                          .fmt(extensible, 40)
                          .chunk("LIST", sampleData(3))
                          .chunk("data", data)
                          .done();
    writeFile(dir.file("walk.wav"), file);
    CKvWaveData wave;
    ASSERT_EQ(wave.LoadWaveFile(dir.file("walk.wav")), 1);
    // The filler in the extension names no known sub-format, so the extensible tag is kept.
    EXPECT_EQ(wave.GetFormat().wFormatTag, 0xFFFE);
    EXPECT_EQ(wave.GetFormat().cbSize, 0);
    ASSERT_EQ(wave.GetSize(), data.size());
    EXPECT_EQ(std::memcmp(wave.GetData(), data.data(), data.size()), 0);
    // The header must point into the object's own buffer, and dwUser back at the object, because
    // the header is what gets handed around.
    EXPECT_EQ(wave.GetHeader().lpData, wave.GetData());
    EXPECT_EQ(wave.GetHeader().dwBufferLength, data.size());
    EXPECT_EQ(wave.GetHeader().dwFlags, WHDR_DONE);
    EXPECT_EQ(wave.GetHeader().dwUser, reinterpret_cast<DWORD_PTR>(&wave));
}

TEST_F(Messages, DataNeverExceedsTheBytesInTheFile) {
    // A small file whose data chunk declares 4 GB: the bytes there are load.
    const std::vector<std::uint8_t> data = sampleData(20);
    // Just below 0xFFFFFFFF, which the builder would take to mean the true size.
    const auto file = RiffBuilder().riff().fmt(kStereo16).chunk("data", data, 0xFFFFFFF0).done();
    writeFile(dir.file("huge.wav"), file);
    CKvWaveData wave;
    ASSERT_EQ(wave.LoadWaveFile(dir.file("huge.wav")), 1);
    EXPECT_EQ(wave.GetSize(), data.size());
    // The second reader of wave files has to limit the size in the same way.
    CWaveFile wf;
    ASSERT_TRUE(wf.OpenRead(dir.file("huge.wav")));
    EXPECT_EQ(wf.GetDataSize(), data.size());
}

TEST_F(Messages, EveryTruncationFailsWithItsMessageOrLoadsWhatIsThere) {
    const std::vector<std::uint8_t> data = sampleData(40);
    // 86 bytes in all: 12 of RIFF header, 26 of format chunk, 8 of data chunk header and 40 of
    // data. The data therefore starts at 46.
    const auto full = RiffBuilder().riff().fmt(kStereo16, 18).chunk("data", data).done();
    const std::string known[] = {"This is not a waveform-audio file.", "Waveform-audio file has no 'FMT' chunk.",
                                 "Failed to read format chunk.", "Waveform-audio file has no data chunk.",
                                 "Failed to read data chunk."};
    const std::size_t dataStart = full.size() - data.size();
    // Runs from an empty file to one that lacks just its last byte.
    for (std::size_t n = 0; n < full.size(); ++n) {
        SCOPED_TRACE(n);
        presenter.shown.clear();
        writeFile(dir.file("cut.wav"), std::vector<std::uint8_t>(full.begin(), full.begin() + static_cast<long>(n)));
        CKvWaveData wave;
        if (wave.LoadWaveFile(dir.file("cut.wav")) == 1) {
            // Success needs at least one data byte. A cut at 46 keeps the data header alone and
            // must fail; a cut at 47 loads a single byte, less than a frame.
            ASSERT_GT(n, dataStart);
            EXPECT_EQ(wave.GetSize(), n - dataStart);
            EXPECT_EQ(std::memcmp(wave.GetData(), data.data(), wave.GetSize()), 0);
            EXPECT_TRUE(presenter.shown.empty());
        } else {
            ASSERT_EQ(presenter.shown.size(), 1u);
            // The message for empty data is not in the list, since the header still declares 40
            // bytes at every cut. Which of the known texts appears is not tied to the length.
            EXPECT_NE(std::find(std::begin(known), std::end(known), presenter.shown[0].text), std::end(known))
                << presenter.shown[0].text;
        }
    }
}

TEST(KvWaveData, AppendKeepsOneFormat) {
    const std::vector<std::uint8_t> a = sampleData(8), b = sampleData(4);
    CKvWaveData wave(a.data(), 8);
    CKvWaveData other;
    other.SetFormat(pcmFormat(1, 11025, 16));
    other.Append(b.data(), 4);
    // The default format differs from mono 11025 Hz, so the data is refused and the 8 bytes
    // already there stay as they were.
    EXPECT_FALSE(wave.Append(other));
    EXPECT_EQ(wave.GetSize(), 8u);

    CKvWaveData empty;
    EXPECT_TRUE(empty.Append(other));  // empty data takes the other's format
    EXPECT_EQ(empty.GetFormat().nSamplesPerSec, 11025u);
    EXPECT_EQ(empty.GetSize(), 4u);
    // Growing can move the buffer, so the header's pointer has to be renewed with it.
    EXPECT_EQ(empty.GetHeader().lpData, empty.GetData());

    CKvWaveData same(b.data(), 4);
    EXPECT_TRUE(wave.Append(same));
    EXPECT_EQ(wave.GetSize(), 12u);
    // Source and destination are the same buffer here, so growing it must not invalidate the bytes
    // being copied: 12 become 24.
    EXPECT_TRUE(wave.Append(wave));  // onto itself
    EXPECT_EQ(wave.GetSize(), 24u);
    EXPECT_EQ(wave.GetHeader().dwBufferLength, 24u);

    CKvWaveData copy(wave);
    EXPECT_EQ(copy.GetSize(), 24u);
    // A copy owns its bytes, and its header must point at them rather than at the source's buffer.
    EXPECT_NE(copy.GetData(), wave.GetData());
    EXPECT_EQ(copy.GetHeader().lpData, copy.GetData());
    // Assigning to itself must not release the data before copying it.
    copy = copy;
    EXPECT_EQ(copy.GetSize(), 24u);
    copy.Reset();
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_EQ(copy.GetHeader().lpData, nullptr);
}

TEST(KvWaveData, CursorReadsFillsAndMovesWithinTheData) {
    const std::vector<std::uint8_t> bytes = sampleData(16);  // four 4-byte frames
    CKvWaveData wave(bytes.data(), 16);
    std::uint8_t out[16];
    std::memset(out, 0xEE, sizeof out);
    // Counts go in as frames and come back as bytes. Before OpenCursor a read gives 0, even though
    // the data is there.
    EXPECT_EQ(wave.ReadSamples(out, 2), 0u);  // closed
    wave.OpenCursor();
    EXPECT_EQ(wave.ReadSamples(out, 2), 8u);
    EXPECT_EQ(std::memcmp(out, bytes.data(), 8), 0);
    EXPECT_EQ(wave.m_dwReadPos, 0u);  // reading does not move it
    // The result is the new position in bytes: three frames of 4.
    EXPECT_EQ(wave.MoveCursor(3), 12u);
    // Five frames are asked for at byte 12 of 16, so one frame is copied and 4 returned.
    EXPECT_EQ(wave.ReadSamples(out, 5), 4u);  // only what is left
    EXPECT_EQ(wave.MoveCursor(9), 16u);       // at most to the end
    // Filled again so that a read at the end can be seen to leave the destination alone.
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(wave.ReadSamples(out, 1), 0u);  // at the end: nothing, destination as it was
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_EQ(wave.MoveCursor(-2), 8u);
    // Bytes 8 to 11 get the low byte of the value, 0x34, repeated. A fill by 16-bit samples would
    // put 0x12 at byte 11.
    EXPECT_EQ(wave.FillSamples(0x1234, 1), 4u);
    EXPECT_EQ(wave.GetData()[8], 0x34);
    EXPECT_EQ(wave.GetData()[11], 0x34);
    EXPECT_EQ(wave.GetData()[12], bytes[12]);
    EXPECT_EQ(wave.MoveCursor(-100), 0u);  // at most to the start
    // A negative count reads nothing; it must not turn into a huge unsigned size.
    EXPECT_EQ(wave.ReadSamples(out, -1), 0u);
}

TEST_F(Messages, WaveFileNeedsAWavEnding) {
    writeFile(dir.file("a.wav"), waveFile(kStereo16, sampleData(8)));
    // The copies have the same content, so the ending alone decides. Its letter case does not
    // matter.
    std::filesystem::copy_file(dir.file("a.wav"), dir.file("A.WaV"));
    std::filesystem::copy_file(dir.file("a.wav"), dir.file("a.wave"));
    CWaveFile f;
    EXPECT_TRUE(f.OpenRead(dir.file("a.wav")));
    EXPECT_TRUE(f.OpenRead(dir.file("A.WaV")));
    EXPECT_FALSE(f.OpenRead(dir.file("a.wave")));
    // The object had a file open from the call before; the refused open leaves it with none.
    EXPECT_EQ(f.GetMode(), 0);
    EXPECT_TRUE(presenter.shown.empty());
}

TEST_F(Messages, WaveFileRefusesOtherTagsAndEmptyData) {
    writeFile(dir.file("float.wav"), waveFile(pcmFormat(1, 8000, 32, WAVE_FORMAT_IEEE_FLOAT), sampleData(8)));
    writeFile(dir.file("empty.wav"), RiffBuilder().riff().fmt(kStereo16).chunk("data", {}).done());
    CWaveFile f;
    // CKvWaveData accepts float data, but this class is limited to PCM and reports a refusal
    // through its result, without a message.
    EXPECT_FALSE(f.OpenRead(dir.file("float.wav")));
    EXPECT_FALSE(f.OpenRead(dir.file("empty.wav")));
    // With no file open, Read gives -1, which sets it apart from a read of 0 bytes.
    EXPECT_EQ(f.Read(nullptr, 0), -1);
    EXPECT_TRUE(presenter.shown.empty());
}

TEST_F(Messages, WaveFileWritesReadsSeeksAndCopies) {
    const WAVEFORMATEX mono = pcmFormat(1, 8000, 16);
    CWaveFile out(mono);
    ASSERT_TRUE(out.CreateWrite(dir.file("rec.wav")));
    WaveBufferBlock slot;
    ASSERT_TRUE(slot.Allocate(8));
    const std::vector<std::uint8_t> bytes = sampleData(13);
    std::memcpy(slot.GetHeader()->lpData, bytes.data(), 8);
    // WriteBuffer goes by the recorded count, not the capacity of 8, as the shorter second block
    // shows.
    slot.GetHeader()->dwBytesRecorded = 8;
    ASSERT_TRUE(out.WriteBuffer(slot));
    std::memcpy(slot.GetHeader()->lpData, bytes.data() + 8, 5);
    slot.GetHeader()->dwBytesRecorded = 5;  // odd: the chunk gets a pad byte
    ASSERT_TRUE(out.WriteBuffer(slot));
    // The sizes in the header depend on the amount written, so finishing comes after the last
    // buffer and before Close.
    ASSERT_TRUE(out.FinishWrite());
    out.Close();
    std::vector<std::uint8_t> expected = waveFile(mono, bytes);
    expected.push_back(0);
    // 36 + 13 gives 49, and the pad byte makes it 50, so the low byte changes without a carry. The
    // data chunk's own size stays 13.
    expected[4] += 1;  // the RIFF size counts the pad byte
    EXPECT_EQ(readFile(dir.file("rec.wav")), expected);

    CWaveFile in;
    ASSERT_TRUE(in.OpenRead(dir.file("rec.wav")));
    EXPECT_EQ(in.GetDataSize(), 13u);
    // Offsets go in as samples and come back as bytes, at 2 bytes a mono frame. From the end a
    // positive count goes backwards: 13 - 2 is 11. Moves before the start stop at 0.
    EXPECT_EQ(in.SeekSamples(2, CWaveFile::kFromStart), 4);
    EXPECT_EQ(in.SeekSamples(1, CWaveFile::kFromCurrent), 6);
    EXPECT_EQ(in.SeekSamples(1, CWaveFile::kFromEnd), 11);
    EXPECT_EQ(in.SeekSamples(-100, CWaveFile::kFromCurrent), 0);
    in.Rewind();
    ASSERT_TRUE(slot.Allocate(8));
    EXPECT_EQ(in.ReadBuffer(slot), 8u);
    EXPECT_EQ(in.ReadBuffer(slot), 5u);
    EXPECT_EQ(slot.GetHeader()->dwBytesRecorded, 5u);
    // A short read lowers the recorded count but leaves the buffer length, so the block can be
    // used again at its full size.
    EXPECT_EQ(slot.GetHeader()->dwBufferLength, 8u);
    EXPECT_EQ(slot.GetHeader()->lpData[5], 0);  // zeroed past what was read
    EXPECT_EQ(std::memcmp(slot.GetHeader()->lpData, bytes.data() + 8, 5), 0);

    // SaveAs runs after the reads above have used up the data, and the copy must still contain all
    // of it. The upper-case ending is accepted.
    ASSERT_TRUE(in.SaveAs(dir.file("copy.WAV")));
    CWaveFile copy;
    ASSERT_TRUE(copy.OpenRead(dir.file("copy.WAV")));
    std::vector<std::uint8_t> all;
    ASSERT_TRUE(copy.ReadAll(all));
    // The 13 data bytes come back without the pad byte.
    EXPECT_EQ(all, bytes);
    EXPECT_FALSE(in.SaveAs(dir.file("copy.snd")));
    // Onto itself, also by another spelling of the path: 1, the file untouched.
    const auto before = readFile(dir.file("rec.wav"));
    EXPECT_TRUE(in.SaveAs(dir.file("rec.wav")));
    EXPECT_TRUE(in.SaveAs((dir.path() / "." / "rec.wav").string()));
    EXPECT_EQ(readFile(dir.file("rec.wav")), before);
    in.Close();
    // Close also clears the size and the format, so values of the old file do not linger.
    EXPECT_EQ(in.GetDataSize(), 0u);
    EXPECT_EQ(in.GetFormat().nChannels, 0);
}

}  // namespace
