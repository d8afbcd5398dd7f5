/*
 * Keeps PCM wave data on disk and exchanges it with the audio buffers. For a recording,
 * CreateWrite lays down a header with a data size of 0, WriteBuffer appends behind it and
 * FinishWrite fills in the sizes; until then Read and ReadAll refuse. For reading, OpenRead
 * locates the format and the data, and Read, ReadBuffer and SeekSamples share one position counted
 * in bytes from the start of the data. SaveAs copies through Read into a replacement file. The
 * mutexes are recursive because methods call one another while holding them.
 */
#include "wave/wave_file.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>

#include "platform/audio/wave_format.h"
#include "platform/core/atomic_file.h"
#include "platform/core/byte_stream.h"
#include "platform/ui/message_box.h"
#include "wave/riff.h"

namespace {

constexpr std::size_t kCopyPiece = 260;               // bytes per read and write of SaveAs
constexpr std::uint32_t kFormatChunkBytes = 16;
constexpr long kRiffSizeOffset = 4;
// 12 bytes of RIFF header, 8 + 16 for the format chunk and 8 for the data chunk's header, whose
// last four bytes, from offset 40, are the data size.
constexpr std::uint32_t kHeaderBytes = 44;
constexpr long kDataSizeOffset = 40;

// Moves the file position. WriteBuffer and Read seek to their own place before each transfer, so
// they do not depend on where this leaves it.
bool writeU32At(std::FILE* f, long offset, std::uint32_t v) {
    platform::ByteWriter w;
    w.u32(v);
    return std::fseek(f, offset, SEEK_SET) == 0 && std::fwrite(w.buffer().data(), 1, 4, f) == 4;
}

// A RIFF "WAVE" form with a 16-byte format chunk and the header of a data chunk of size 0.
bool writeEmptyForm(std::FILE* f, const WAVEFORMATEX& format) {
    const std::vector<std::uint8_t> head = vextrum::waveHeader(format, 0);
    return std::fwrite(head.data(), 1, head.size(), f) == head.size();
}

// Writes the sizes of the form and the data chunk, padding odd data with one byte.
bool closeForm(std::FILE* f, std::uint32_t dataSize) {
    // The pad byte counts in the form's size but not in the data chunk's: 5 data bytes give a pad
    // of 1, a form size of 44 - 8 + 5 + 1 = 42 and a data size of 5.
    const std::uint32_t pad = dataSize & 1u;
    if (pad) {
        if (std::fseek(f, 0, SEEK_END) != 0 || std::fputc(0, f) == EOF) return false;
    }
    // The flush makes write errors still held back by buffering show up in the result.
    return writeU32At(f, kRiffSizeOffset, kHeaderBytes - 8 + dataSize + pad) && writeU32At(f, kDataSizeOffset, dataSize) &&
           std::fflush(f) == 0;
}

}  // namespace

// ---- WaveBufferBlock ----

WaveBufferBlock::WaveBufferBlock() = default;
WaveBufferBlock::~WaveBufferBlock() = default;

// Call it only while no stream holds the buffer, since lpData can move to a new block. When memory
// runs out, the old block and the header stay as they were.
BOOL WaveBufferBlock::Allocate(DWORD size) {
    std::lock_guard lock(mutex_);
    try {
        if (block_.size() == size) {
            std::fill(block_.begin(), block_.end(), BYTE{0});
        } else {
            std::vector<BYTE>(size, 0).swap(block_);
        }
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    header_.lpData = block_.empty() ? nullptr : block_.data();
    header_.dwBufferLength = size;
    header_.dwBytesRecorded = 0;
    return TRUE;
}

void WaveBufferBlock::Free() {
    std::lock_guard lock(mutex_);
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<BYTE>().swap(block_);
    header_.lpData = nullptr;
    header_.dwBufferLength = 0;
    header_.dwBytesRecorded = 0;
}

DWORD WaveBufferBlock::GetLength() const {
    std::lock_guard lock(mutex_);
    return static_cast<DWORD>(block_.size());
}

BOOL WaveBufferBlock::Prepare(platform::audio::WaveStream* device, BOOL output) {
    std::lock_guard lock(mutex_);
    // A missing stream is treated as an invalid handle, so it takes the same message path as an
    // error of the device.
    const MMRESULT r = device ? device->prepare(&header_) : MMSYSERR_INVALHANDLE;
    if (r == MMSYSERR_NOERROR) return TRUE;
    platform::ui::showMessageText(platform::audio::waveErrorText(
        r, output ? platform::audio::WaveDirection::Output : platform::audio::WaveDirection::Input));
    return FALSE;
}

BOOL WaveBufferBlock::Unprepare(platform::audio::WaveStream* device, BOOL output) {
    std::lock_guard lock(mutex_);
    const MMRESULT r = device ? device->unprepare(&header_) : MMSYSERR_INVALHANDLE;
    if (r == MMSYSERR_NOERROR) return TRUE;
    platform::ui::showMessageText(platform::audio::waveErrorText(
        r, output ? platform::audio::WaveDirection::Output : platform::audio::WaveDirection::Input));
    return FALSE;
}

// ---- CWaveFile ----

CWaveFile::CWaveFile() = default;

// The format waits here until CreateWrite puts it into the header.
CWaveFile::CWaveFile(const WAVEFORMATEX& format) : format_(format) {}

CWaveFile::~CWaveFile() { Close(); }

// The caller holds mutex_. fileName_ is left alone, so GetFileName still gives the last file after
// closing.
void CWaveFile::closeLocked() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    dataSize_ = 0;
    mode_ = 0;
    format_ = WAVEFORMATEX{};
    dataOffset_ = 0;
    position_ = 0;
    writing_ = false;
}

// Does not write the sizes: a recording needs FinishWrite first, or its header keeps a data size
// of 0.
void CWaveFile::Close() {
    std::lock_guard lock(mutex_);
    closeLocked();
}

BOOL CWaveFile::OpenRead(const std::string& path) {
    std::lock_guard lock(mutex_);
    // Comes before the checks, so a failed open leaves the object closed rather than on its
    // previous file.
    closeLocked();
    if (!vextrum::hasWavEnding(path)) return FALSE;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return FALSE;
    // The source only borrows the handle, which is closed here on failure and otherwise kept in
    // file_ after the source is gone.
    vextrum::FileSource source(f);
    vextrum::WaveLayout layout;
    if (vextrum::findWaveLayout(source, layout) != vextrum::WaveLayoutError::None ||
        layout.format.wFormatTag != WAVE_FORMAT_PCM) {
        std::fclose(f);
        return FALSE;
    }
    file_ = f;
    format_ = layout.format;
    dataOffset_ = layout.dataOffset;
    dataSize_ = layout.dataSize;
    position_ = 0;
    mode_ = 1;
    fileName_ = path;
    return TRUE;
}

BOOL CWaveFile::CreateWrite(const std::string& path) {
    std::lock_guard lock(mutex_);
    // closeLocked clears format_, so the format to be written is carried across it.
    const WAVEFORMATEX format = format_;
    closeLocked();
    format_ = format;
    std::remove(path.c_str());
    std::FILE* f = std::fopen(path.c_str(), "w+b");
    if (!f) return FALSE;
    if (!writeEmptyForm(f, format_)) {
        std::fclose(f);
        return FALSE;
    }
    file_ = f;
    dataOffset_ = kHeaderBytes;
    mode_ = 1;
    writing_ = true;
    fileName_ = path;
    return TRUE;
}

BOOL CWaveFile::WriteBuffer(WaveBufferBlock& slot) {
    std::lock_guard lock(mutex_);
    std::lock_guard slotLock(slot.Lock());
    if (!file_ || !writing_) return FALSE;
    const WAVEHDR* h = slot.GetHeader();
    const DWORD n = std::min(h->dwBytesRecorded, h->dwBufferLength);
    if (n == 0) return TRUE;
    // The sum is made in 64 bits: in 32 bits, 0xFFFFFF00 + 2048 would wrap round to 1792 and look
    // small.
    if (dataSize_ + static_cast<std::uint64_t>(n) > vextrum::kMaxDataBytes) return FALSE;
    if (std::fseek(file_, static_cast<long>(dataOffset_ + dataSize_), SEEK_SET) != 0 ||
        std::fwrite(h->lpData, 1, n, file_) != n)
        return FALSE;
    // The size grows only after a complete write. The next block's place is computed from it, so
    // whatever a failed write left behind is overwritten.
    dataSize_ += n;
    return TRUE;
}

BOOL CWaveFile::FinishWrite() {
    std::lock_guard lock(mutex_);
    if (!file_ || !writing_) return FALSE;
    // Cleared even if writing the sizes fails: from here the handle can be read, and a second call
    // returns FALSE.
    writing_ = false;
    return closeForm(file_, dataSize_) ? TRUE : FALSE;
}

void CWaveFile::Rewind() {
    std::lock_guard lock(mutex_);
    position_ = 0;
}

DWORD CWaveFile::ReadBuffer(WaveBufferBlock& slot) {
    std::lock_guard lock(mutex_);
    std::lock_guard slotLock(slot.Lock());
    WAVEHDR* h = slot.GetHeader();
    if (h->lpData) std::memset(h->lpData, 0, h->dwBufferLength);
    const LONG n = h->lpData ? Read(h->lpData, h->dwBufferLength) : 0;
    // A missing block and Read's -1 both become 0, so PlayStart and PlayProc need to look at the
    // count alone.
    h->dwBytesRecorded = n > 0 ? static_cast<DWORD>(n) : 0;
    return h->dwBytesRecorded;
}

LONG CWaveFile::Read(void* destination, DWORD n) {
    std::lock_guard lock(mutex_);
    if (destination && n > 0) std::memset(destination, 0, n);
    if (!file_ || writing_) return -1;
    // The inner min keeps the unsigned subtraction from wrapping. At position 4096 of 5000 bytes,
    // a request for 2048 leaves 904 to read, and the rest of the destination stays zero.
    const std::uint64_t left = dataSize_ - std::min<std::uint64_t>(position_, dataSize_);
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>({n, left, 0x7FFFFFFF}));
    if (want == 0 || !destination) return 0;
    if (std::fseek(file_, static_cast<long>(dataOffset_ + position_), SEEK_SET) != 0) return 0;
    const std::size_t got = std::fread(destination, 1, want, file_);
    // Advances by what really arrived, so a short read skips nothing.
    position_ += got;
    return static_cast<LONG>(got);
}

LONG CWaveFile::SeekSamples(LONG n, int origin) {
    std::lock_guard lock(mutex_);
    if (!file_) return -1;
    const std::int64_t step = static_cast<std::int64_t>(n) * format_.nBlockAlign;
    std::int64_t target = 0;
    switch (origin) {
    case kFromStart: target = step; break;
    // A positive n goes backwards here: 10 frames of 4 bytes from the end of 1000 bytes give
    // position 960. The 64-bit step keeps a large n from overflowing before the clamp.
    case kFromEnd: target = static_cast<std::int64_t>(dataSize_) - step; break;
    default: target = static_cast<std::int64_t>(position_) + step; break;
    }
    position_ = static_cast<std::uint64_t>(std::clamp<std::int64_t>(target, 0, dataSize_));
    return static_cast<LONG>(position_);
}

BOOL CWaveFile::SaveAs(const std::string& path) {
    std::lock_guard lock(mutex_);
    if (dataSize_ == 0 || path == fileName_) return TRUE;
    std::error_code ec;
    // Catches the same file under another spelling of its path. A target that does not exist only
    // sets ec, and the copy goes on.
    if (!fileName_.empty() && std::filesystem::equivalent(path, fileName_, ec)) return TRUE;
    if (!vextrum::hasWavEnding(path)) return FALSE;
    platform::AtomicFile replacement(path);
    std::FILE* out = replacement.file();
    if (!out) return FALSE;
    bool ok = writeEmptyForm(out, format_);
    DWORD copied = 0;
    if (ok && file_ && !writing_) {
        // The copy starts at the first byte wherever reading stood, and leaves the position where
        // the copying ended; Rewind before reading again.
        position_ = 0;
        std::uint8_t piece[kCopyPiece];
        for (;;) {
            // Goes on until Read returns 0 at the end of the data: 5000 bytes take 19 pieces of
            // 260 and one of 60.
            const LONG got = Read(piece, kCopyPiece);
            if (got <= 0) break;
            if (std::fwrite(piece, 1, static_cast<std::size_t>(got), out) != static_cast<std::size_t>(got)) {
                ok = false;
                break;
            }
            copied += static_cast<DWORD>(got);
        }
    }
    // The sizes come from the bytes actually copied, and commit runs only after the form is
    // complete.
    ok = ok && closeForm(out, copied) && replacement.commit();
    return ok ? TRUE : FALSE;
}

DWORD CWaveFile::GetDataSize() const {
    std::lock_guard lock(mutex_);
    return dataSize_;
}

int CWaveFile::GetMode() const {
    std::lock_guard lock(mutex_);
    return mode_;
}

BOOL CWaveFile::IsWriting() const {
    std::lock_guard lock(mutex_);
    return writing_ ? TRUE : FALSE;
}

// Returns a copy made under the lock, so a later Close does not change what the caller holds.
WAVEFORMATEX CWaveFile::GetFormat() const {
    std::lock_guard lock(mutex_);
    return format_;
}

// Converts no data: the new format just governs later frame steps in SeekSamples and the headers
// that CreateWrite and SaveAs write.
void CWaveFile::SetFormat(const WAVEFORMATEX& format) {
    std::lock_guard lock(mutex_);
    format_ = format;
}

std::string CWaveFile::GetFileName() const {
    std::lock_guard lock(mutex_);
    return fileName_;
}

bool CWaveFile::ReadAll(std::vector<std::uint8_t>& out) {
    std::lock_guard lock(mutex_);
    out.clear();
    if (!file_ || writing_) return false;
    out.resize(dataSize_);
    vextrum::FileSource source(file_);
    // Reads at an explicit offset and leaves position_ alone, so Read continues where it was. On
    // failure the caller gets an empty vector, not a partly filled one.
    if (!source.read(dataOffset_, out.data(), out.size())) {
        out.clear();
        return false;
    }
    return true;
}
