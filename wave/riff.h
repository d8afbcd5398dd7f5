// RIFF WAVE files: finding the format and the data of a file, and the headers we write.
//
// Chunks are walked by their sizes (odd sizes padded by one byte), never past the end of the bytes
// or of the enclosing RIFF chunk; the data chunk is the first one after the "fmt " chunk. Of a
// "fmt " chunk the first 18 bytes are the format (16 bytes: no extra-byte count); what follows is
// skipped, but for the sub-format of an extensible format (tag 0xFFFE), whose plain tag (PCM, float)
// replaces it: such data is held, analysed and saved as that plain format (the channel mask is not
// kept). The data never reaches past the bytes there are: a cut file yields the bytes present.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "platform/audio/wave_format.h"

namespace vextrum {

// The largest data block a file can describe: its RIFF size, data size + 36, must fit 32 bits.
inline constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

// Random access to the bytes of a file or of a buffer.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Reads exactly n bytes at offset; false when they are not all there or the read fails.
    virtual bool read(std::uint64_t offset, void* dst, std::size_t n) = 0;
};

class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    bool read(std::uint64_t offset, void* dst, std::size_t n) override;

private:
    std::span<const std::uint8_t> bytes_;
};

// Reads through a stdio file that the caller owns.
class FileSource : public ByteSource {
public:
    explicit FileSource(std::FILE* file);
    std::uint64_t size() const override { return size_; }
    bool read(std::uint64_t offset, void* dst, std::size_t n) override;

private:
    std::FILE* file_;
    std::uint64_t size_ = 0;
};

enum class WaveLayoutError {
    None,
    NotWave,        // no RIFF "WAVE" form
    NoFormat,       // no "fmt " chunk
    BadFormat,      // the "fmt " chunk is short, cut, or names 0 channels, rate or block align
    NoData,         // no "data" chunk
    EmptyData,      // the data chunk declares no bytes
    DataMissing,    // it declares bytes but none are in the file
};

struct WaveLayout {
    WAVEFORMATEX format;
    std::uint64_t dataOffset = 0;
    std::uint32_t dataSize = 0;      // bytes present, at most the declared size
    std::uint32_t declaredSize = 0;  // as the chunk header says
};

WaveLayoutError findWaveLayout(ByteSource& source, WaveLayout& layout);

// The 44-byte header of a file with a 16-byte "fmt " chunk and dataSize bytes of data; the RIFF size
// is dataSize + 36 and the format tag is written as given.
std::vector<std::uint8_t> waveHeader(const WAVEFORMATEX& format, std::uint32_t dataSize);

// True when the path's last three characters are "wav" in any letter case.
bool hasWavEnding(const std::string& path);

}  // namespace vextrum
