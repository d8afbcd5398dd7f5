/*
 * Keeps a block of audio bytes together with a format and a wave header that points into the
 * block. Code that changes the block's storage or length ends in syncHeader, because the header
 * holds a raw pointer that a reallocation leaves dangling. Reading for the analysis goes through a
 * cursor: OpenCursor first, then ReadSamples or FillSamples at the position, with MoveCursor to
 * advance. Loading replaces block, format and header together, and a failed load leaves the object
 * empty in the default format.
 */
#include "wave/kv_wave_data.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "platform/core/atomic_file.h"
#include "platform/ui/message_box.h"
#include "wave/riff.h"

namespace {

// unique_ptr does not call its deleter for a null pointer, so fclose is not reached when fopen
// failed.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Returns 0, the failure value of load and save, so that a caller can report and leave in one
// statement.
int fail(const char* message) {
    platform::ui::showMessageText(message, platform::ui::MB_OK);
    return 0;
}

}  // namespace

CKvWaveData::CKvWaveData() : format_(platform::audio::kDefaultWaveFormat) {
    header_.dwFlags = WHDR_DONE;
    header_.dwLoops = 1;
}

CKvWaveData::CKvWaveData(const void* bytes, DWORD length) : format_(platform::audio::kDefaultWaveFormat) {
    const auto* p = static_cast<const BYTE*>(bytes);
    if (p && length > 0) data_.assign(p, p + length);
    syncHeader();
}

// The copied header still points at other's block until syncHeader turns it to this object's own
// copy.
CKvWaveData::CKvWaveData(const CKvWaveData& other) : header_(other.header_), format_(other.format_), data_(other.data_) {
    syncHeader();
}

CKvWaveData& CKvWaveData::operator=(const CKvWaveData& other) {
    Assign(other);
    return *this;
}

CKvWaveData::~CKvWaveData() = default;

void CKvWaveData::syncHeader() {
    header_.lpData = data_.empty() ? nullptr : data_.data();
    header_.dwBufferLength = static_cast<DWORD>(data_.size());
}

// Byte length of n frames from the cursor, cut at the end of the data. With a block align of 4,
// 1000 bytes of data and the cursor at 900, 50 frames ask for 200 bytes and get 100. The 64-bit
// product cannot overflow, and a zero or negative n gives 0.
std::uint64_t CKvWaveData::span(int n) const {
    const std::uint64_t pos = std::min<std::uint64_t>(m_dwReadPos, data_.size());
    if (n <= 0) return 0;
    return std::min<std::uint64_t>(static_cast<std::uint64_t>(n) * format_.nBlockAlign, data_.size() - pos);
}

bool CKvWaveData::Resize(DWORD bytes) {
    if (bytes > vextrum::kMaxDataBytes) return false;
    try {
        if (bytes == 0) {
            // Swapping with an empty vector gives the memory back, which clear or resize(0) would
            // not have to do.
            std::vector<BYTE>().swap(data_);
        } else {
            data_.resize(bytes);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    // A shrunken block must not leave the cursor beyond its end.
    m_dwReadPos = std::min<DWORD>(m_dwReadPos, bytes);
    syncHeader();
    return true;
}

void CKvWaveData::Reset() {
    std::vector<BYTE>().swap(data_);
    format_ = platform::audio::kDefaultWaveFormat;
    m_dwReadPos = 0;
    syncHeader();
}

bool CKvWaveData::IsSameFormat(const CKvWaveData& other) const {
    return format_.wFormatTag == other.format_.wFormatTag && format_.nSamplesPerSec == other.format_.nSamplesPerSec &&
           format_.nChannels == other.format_.nChannels && format_.wBitsPerSample == other.format_.wBitsPerSample;
}

void CKvWaveData::Assign(const CKvWaveData& other) {
    // Without this test, assigning an object to itself would free the bytes it is about to copy.
    if (&other == this) return;
    std::vector<BYTE>().swap(data_);
    m_dwReadPos = 0;
    syncHeader();
    Append(other);
}

bool CKvWaveData::Append(const CKvWaveData& other) {
    const bool wasEmpty = IsEmpty();
    if (wasEmpty) {
        format_ = other.format_;
        // The copied header carries other's data pointer and length, so it is synchronised at
        // once, before any bytes are added.
        header_ = other.header_;
        syncHeader();
    } else if (!IsSameFormat(other)) {
        return false;
    }
    if (&other == this) {
        // Inserting a vector's own range into itself is undefined, since growth may move the
        // source, so the bytes are copied out first.
        const std::vector<BYTE> copy = data_;
        return Append(copy.data(), static_cast<DWORD>(copy.size()));
    }
    return Append(other.GetData(), other.GetSize());
}

bool CKvWaveData::Append(const void* bytes, DWORD n) {
    // Adding zero bytes succeeds even with a null pointer; a null pointer with a length fails.
    if (n == 0 || !bytes) return n == 0;
    if (data_.size() + n > vextrum::kMaxDataBytes) return false;
    const auto* p = static_cast<const BYTE*>(bytes);
    try {
        data_.insert(data_.end(), p, p + n);
    } catch (const std::bad_alloc&) {
        return false;
    }
    syncHeader();
    return true;
}

void CKvWaveData::OpenCursor() {
    m_bReading = TRUE;
    m_dwReadPos = 0;
}

void CKvWaveData::CloseCursor() {
    m_bReading = FALSE;
    m_dwReadPos = 0;
}

DWORD CKvWaveData::ReadSamples(void* destination, int n) const {
    if (!m_bReading || !destination) return 0;
    const auto bytes = static_cast<std::size_t>(span(n));
    // A nonzero length means the cursor lies inside the data, so the source address is valid.
    if (bytes > 0) std::memcpy(destination, data_.data() + m_dwReadPos, bytes);
    return static_cast<DWORD>(bytes);
}

// Each byte gets the same value, so 0 is silence for 16-bit samples, while 8-bit PCM, being
// unsigned, needs 128.
DWORD CKvWaveData::FillSamples(int value, int n) {
    if (!m_bReading) return 0;
    const auto bytes = static_cast<std::size_t>(span(n));
    if (bytes > 0) std::memset(data_.data() + m_dwReadPos, value & 0xFF, bytes);
    return static_cast<DWORD>(bytes);
}

DWORD CKvWaveData::MoveCursor(int n) {
    // 64-bit arithmetic lets a backward step go below zero before the clamp: from byte 12, five
    // frames of 4 bytes back give -8, which becomes 0.
    const std::int64_t step = static_cast<std::int64_t>(n) * format_.nBlockAlign;
    const std::int64_t pos = std::clamp<std::int64_t>(static_cast<std::int64_t>(m_dwReadPos) + step, 0,
                                                      static_cast<std::int64_t>(data_.size()));
    m_dwReadPos = static_cast<DWORD>(pos);
    return m_dwReadPos;
}

int CKvWaveData::LoadWaveFile(const std::string& path) {
    Reset();
    CloseCursor();
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) return fail("Failed to open file.");
    vextrum::FileSource source(file.get());
    vextrum::WaveLayout layout;
    switch (vextrum::findWaveLayout(source, layout)) {
    case vextrum::WaveLayoutError::None: break;
    case vextrum::WaveLayoutError::NotWave: return fail("This is not a waveform-audio file.");
    case vextrum::WaveLayoutError::NoFormat: return fail("Waveform-audio file has no 'FMT' chunk.");
    case vextrum::WaveLayoutError::BadFormat: return fail("Failed to read format chunk.");
    case vextrum::WaveLayoutError::NoData: return fail("Waveform-audio file has no data chunk.");
    case vextrum::WaveLayoutError::EmptyData: return fail("The data chunk contains no data.");
    case vextrum::WaveLayoutError::DataMissing: return fail("Failed to read data chunk.");
    }
    format_ = layout.format;
    if (!Resize(layout.dataSize)) {
        format_ = platform::audio::kDefaultWaveFormat;
        return fail("Memory allocation error in reading the wave file.");
    }
    if (!source.read(layout.dataOffset, data_.data(), data_.size())) {
        // A partly read block is not kept.
        Reset();
        return fail("Failed to read data chunk.");
    }
    // The extra format bytes that cbSize would count are not stored with the format.
    format_.cbSize = 0;
    header_ = WAVEHDR{};
    header_.dwFlags = WHDR_DONE;
    header_.dwUser = reinterpret_cast<DWORD_PTR>(this);
    syncHeader();
    return 1;
}

int CKvWaveData::SaveWaveFile(const std::string& path) const {
    if (IsEmpty()) return 0;
    platform::AtomicFile file(path);
    if (!file.ok()) return fail("Failed to open file.");
    WAVEFORMATEX f = format_;
    // The tag is changed in a copy, so the object's own format stays as it is.
    f.wFormatTag = WAVE_FORMAT_PCM;
    const std::vector<std::uint8_t> head = vextrum::waveHeader(f, GetSize());
    if (!file.write(head) || !file.write(data_) || !file.commit()) return fail("Failed to write data chunk.");
    return 1;
}
