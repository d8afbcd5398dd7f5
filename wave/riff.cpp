/*
 * Finds the format and the sample data in the bytes of a RIFF WAVE file, and builds the header for
 * one being written. findWaveLayout goes in three stages, each starting from what the last one
 * found: the WAVE form, its format chunk, then the data chunk behind that. Its reads go through a
 * ByteSource, which refuses a range that is not wholly there, so a false chunk size ends the
 * search instead of overrunning the bytes. A stage that fails returns its own error and may leave
 * the layout partly filled.
 */
#include "wave/riff.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/core/ascii.h"
#include "platform/core/byte_stream.h"

namespace vextrum {
namespace {

constexpr std::size_t kChunkHeaderBytes = 8;
constexpr std::uint32_t kMinFormatBytes = 16;   // a format chunk without its extra-byte count
constexpr std::uint32_t kHeldFormatBytes = 18;  // the format we keep
constexpr std::uint32_t kRiffBaseBytes = 36;    // "WAVE", the format chunk, the data chunk's header
constexpr WORD kFormatExtensible = 0xFFFE;       // the format names its sample type in a sub-format
constexpr std::uint32_t kExtensibleBytes = 40;   // 18 bytes, valid bits, channel mask, sub-format
constexpr std::uint32_t kSubFormatAt = 24;
// The sub-format is a GUID whose first two bytes are a format tag and whose other 14 are these.
constexpr std::array<std::uint8_t, 14> kSubFormatTail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                         0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

using FourCC = std::array<char, 4>;

struct Chunk {
    FourCC id{};
    std::uint64_t start = 0;  // first byte of the chunk's data
    std::uint32_t size = 0;
};

bool readChunk(ByteSource& src, std::uint64_t at, Chunk& chunk) {
    std::uint8_t head[kChunkHeaderBytes];
    if (!src.read(at, head, sizeof head)) return false;
    std::memcpy(chunk.id.data(), head, 4);
    platform::ByteReader r(head + 4, 4);
    chunk.size = r.u32();
    chunk.start = at + kChunkHeaderBytes;
    return true;
}

// The sum is 64-bit, so a size near 4 GB does not wrap it. start lies 8 bytes past the start of
// the chunk's header, so even a chunk of size 0 moves the walk on and the loops end.
std::uint64_t nextChunk(const Chunk& c) { return c.start + c.size + (c.size & 1u); }

bool is(const FourCC& id, const char (&name)[5]) { return std::memcmp(id.data(), name, 4) == 0; }

// The first chunk with that id from `from` on, inside [from, end).
bool findChunk(ByteSource& src, std::uint64_t from, std::uint64_t end, const char (&name)[5], Chunk& found) {
    // Only the header has to lie before end; the found chunk's data may run past it, which is why
    // findWaveLayout cuts the data size itself.
    for (std::uint64_t at = from; at + kChunkHeaderBytes <= end;) {
        Chunk c;
        if (!readChunk(src, at, c)) return false;
        if (is(c.id, name)) {
            found = c;
            return true;
        }
        at = nextChunk(c);
    }
    return false;
}

}  // namespace

bool MemorySource::read(std::uint64_t offset, void* dst, std::size_t n) {
    // Testing offset first keeps the subtraction from wrapping; offset + n could itself overflow.
    if (offset > bytes_.size() || n > bytes_.size() - offset) return false;
    // An empty span may have a null pointer, which memcpy does not allow even for 0 bytes.
    if (n > 0) std::memcpy(dst, bytes_.data() + offset, n);
    return true;
}

// The size is measured once, here. With a null file or a failed seek it stays 0, and reads of one
// byte or more fail.
FileSource::FileSource(std::FILE* file) : file_(file) {
    if (file_ && std::fseek(file_, 0, SEEK_END) == 0) {
        const long end = std::ftell(file_);
        if (end > 0) size_ = static_cast<std::uint64_t>(end);
    }
}

bool FileSource::read(std::uint64_t offset, void* dst, std::size_t n) {
    if (!file_ || offset > size_ || n > size_ - offset) return false;
    if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) return false;
    return std::fread(dst, 1, n, file_) == n;
}

WaveLayoutError findWaveLayout(ByteSource& src, WaveLayout& layout) {
    layout = WaveLayout{};
    const std::uint64_t fileEnd = src.size();

    // The RIFF form of type "WAVE" among the top-level chunks.
    Chunk riff;
    bool found = false;
    for (std::uint64_t at = 0; at + kChunkHeaderBytes + 4 <= fileEnd;) {
        if (!readChunk(src, at, riff)) break;
        char form[4];
        if (is(riff.id, "RIFF") && src.read(riff.start, form, 4) && std::memcmp(form, "WAVE", 4) == 0) {
            found = true;
            break;
        }
        at = nextChunk(riff);
    }
    if (!found) return WaveLayoutError::NotWave;
    const std::uint64_t formEnd = std::min<std::uint64_t>(riff.start + riff.size, fileEnd);

    Chunk fmt;
    if (!findChunk(src, riff.start + 4, formEnd, "fmt ", fmt)) return WaveLayoutError::NoFormat;
    if (fmt.size < kMinFormatBytes) return WaveLayoutError::BadFormat;
    std::uint8_t raw[kHeldFormatBytes] = {};
    const std::uint32_t held = std::min(fmt.size, kHeldFormatBytes);
    if (!src.read(fmt.start, raw, held)) return WaveLayoutError::BadFormat;
    platform::ByteReader r(raw, held);
    WAVEFORMATEX& f = layout.format;
    f.wFormatTag = r.u16();
    f.nChannels = r.u16();
    f.nSamplesPerSec = r.u32();
    f.nAvgBytesPerSec = r.u32();
    f.nBlockAlign = r.u16();
    f.wBitsPerSample = r.u16();
    // A chunk of 16 or 17 bytes has no whole extra-byte count, so the count is taken as 0.
    f.cbSize = held >= kHeldFormatBytes ? r.u16() : 0;
    if (f.nChannels == 0 || f.nSamplesPerSec == 0 || f.nBlockAlign == 0) return WaveLayoutError::BadFormat;
    // An extensible format whose sub-format is a plain tag (PCM, float) is held as that plain format.
    if (f.wFormatTag == kFormatExtensible && fmt.size >= kExtensibleBytes) {
        std::uint8_t sub[2 + kSubFormatTail.size()];
        if (src.read(fmt.start + kSubFormatAt, sub, sizeof sub) &&
            std::memcmp(sub + 2, kSubFormatTail.data(), kSubFormatTail.size()) == 0) {
            // The tag is stored low byte first: the bytes 1, 0 give 1, which is PCM. When the tail
            // does not match or cannot be read, the tag stays 0xFFFE.
            f.wFormatTag = static_cast<WORD>(sub[0] | (sub[1] << 8));
            f.cbSize = 0;
        }
    }

    Chunk data;
    if (!findChunk(src, nextChunk(fmt), formEnd, "data", data)) return WaveLayoutError::NoData;
    if (data.size == 0) return WaveLayoutError::EmptyData;
    layout.dataOffset = data.start;
    layout.declaredSize = data.size;
    // With 1000 bytes in the file, data from 44 on and a declared size of 2000, the result is 956.
    // The inner min keeps the subtraction from going below zero.
    layout.dataSize = static_cast<std::uint32_t>(std::min<std::uint64_t>(data.size, fileEnd - std::min(fileEnd, data.start)));
    if (layout.dataSize == 0) return WaveLayoutError::DataMissing;
    return WaveLayoutError::None;
}

std::vector<std::uint8_t> waveHeader(const WAVEFORMATEX& f, std::uint32_t dataSize) {
    platform::ByteWriter w;
    w.bytes("RIFF", 4);
    // dataSize must not exceed kMaxDataBytes, or this 32-bit sum wraps and the header states a
    // small RIFF size.
    w.u32(dataSize + kRiffBaseBytes);
    w.bytes("WAVEfmt ", 8);
    w.u32(kMinFormatBytes);
    w.u16(f.wFormatTag);
    w.u16(f.nChannels);
    w.u32(f.nSamplesPerSec);
    w.u32(f.nAvgBytesPerSec);
    w.u16(f.nBlockAlign);
    w.u16(f.wBitsPerSample);
    w.bytes("data", 4);
    w.u32(dataSize);
    return w.take();
}

bool hasWavEnding(const std::string& path) {
    return path.size() >= 3 && platform::equalNoCase(std::string_view(path).substr(path.size() - 3), "wav");
}

}  // namespace vextrum
