// CKvWaveData: a block of wave audio in memory with its format and a wave header that describes the
// block, so that one object is recorded into, played from, read by the analysis, loaded and saved.
// Not locked: its owner serialises access.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/wave_format.h"

class CKvWaveData {
public:
    // Empty, in the default format (PCM, 2 channels, 8000 Hz, 16 bits); header flags done, loops 1.
    CKvWaveData();
    // A copy of the bytes in the default format; loops 0.
    CKvWaveData(const void* bytes, DWORD length);
    // Copies format and header and duplicates the block.
    CKvWaveData(const CKvWaveData& other);
    CKvWaveData& operator=(const CKvWaveData& other);
    virtual ~CKvWaveData();

    // Loads a RIFF WAVE file, any format, the data as it is; shows a message and returns 0 on failure.
    int LoadWaveFile(const std::string& path);
    // Writes the 44-byte header and the data; 0 for empty data (no file) or on failure.
    int SaveWaveFile(const std::string& path) const;

    // Resizes the block (0 frees it); false when the memory cannot be had or the size is too large.
    bool Resize(DWORD bytes);
    bool IsEmpty() const { return data_.empty(); }
    // Frees the block and restores the default format.
    void Reset();
    // Same format tag, rate, channels and bits.
    bool IsSameFormat(const CKvWaveData& other) const;
    // Frees the block, then appends other.
    void Assign(const CKvWaveData& other);
    // When empty, first takes other's format and header; then adds other's bytes when this was empty or
    // both have the same format. Returns whether bytes were added.
    bool Append(const CKvWaveData& other);
    bool Append(const void* bytes, DWORD n);

    // The sample cursor of the analysis (byte position m_dwReadPos).
    void OpenCursor();
    void CloseCursor();
    // Copies min(n x block align, bytes after the cursor) bytes; the cursor stays. 0 when closed.
    DWORD ReadSamples(void* destination, int n) const;
    // Sets that span to the value's low byte; the cursor stays. 0 when closed.
    DWORD FillSamples(int value, int n);
    // Moves by n sample frames, clamped to the data; returns the new position.
    DWORD MoveCursor(int n);

    const WAVEFORMATEX& GetFormat() const { return format_; }
    void SetFormat(const WAVEFORMATEX& format) { format_ = format; }
    WAVEHDR& GetHeader() { return header_; }
    const WAVEHDR& GetHeader() const { return header_; }
    BYTE* GetData() { return data_.data(); }
    const BYTE* GetData() const { return data_.data(); }
    DWORD GetSize() const { return static_cast<DWORD>(data_.size()); }

    BOOL m_bReading = FALSE;
    DWORD m_dwReadPos = 0;

private:
    // Points the header at the block.
    void syncHeader();
    std::uint64_t span(int n) const;

    WAVEHDR header_;
    WAVEFORMATEX format_;
    std::vector<BYTE> data_;
};
