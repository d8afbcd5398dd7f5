// CWaveFile: a RIFF WAVE file on disk, written while recording and read while playing or analysing;
// WaveBufferBlock: one buffer of the first wave device's queue. Each holds its own lock during every
// operation, since the device uses them from the notification path and from the caller's thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/wave_device.h"

class WaveBufferBlock {
public:
    WaveBufferBlock();
    ~WaveBufferBlock();
    WaveBufferBlock(const WaveBufferBlock&) = delete;
    WaveBufferBlock& operator=(const WaveBufferBlock&) = delete;

    // A zero-filled block of that size (the same size only zeroes the block); FALSE without memory.
    BOOL Allocate(DWORD size);
    void Free();
    DWORD GetLength() const;
    WAVEHDR* GetHeader() { return &header_; }
    // Prepares or unprepares the buffer for an input or output stream; on an error shows the
    // stream's text for it and returns 0.
    BOOL Prepare(platform::audio::WaveStream* device, BOOL output);
    BOOL Unprepare(platform::audio::WaveStream* device, BOOL output);

    std::recursive_mutex& Lock() { return mutex_; }

private:
    WAVEHDR header_;
    std::vector<BYTE> block_;
    mutable std::recursive_mutex mutex_;
};

class CWaveFile {
public:
    // Seek origins of SeekSamples.
    static constexpr int kFromCurrent = 0;
    static constexpr int kFromStart = 1;
    static constexpr int kFromEnd = 2;

    CWaveFile();
    explicit CWaveFile(const WAVEFORMATEX& format);
    ~CWaveFile();
    CWaveFile(const CWaveFile&) = delete;
    CWaveFile& operator=(const CWaveFile&) = delete;

    // The path must end in "wav" (any case); needs format tag 1 and data. No message.
    BOOL OpenRead(const std::string& path);
    // Replaces the file with a RIFF "WAVE" form, a 16-byte "fmt " chunk of the format and an open data chunk.
    BOOL CreateWrite(const std::string& path);
    // Appends the slot's recorded bytes to the data chunk.
    BOOL WriteBuffer(WaveBufferBlock& slot);
    // Closes the data chunk and the form: their sizes are written.
    BOOL FinishWrite();
    void Rewind();
    // Zeroes the slot's block and reads up to its length; the count read goes to dwBytesRecorded.
    DWORD ReadBuffer(WaveBufferBlock& slot);
    // Zeroes the destination and reads up to n bytes; -1 when no file is open for reading.
    LONG Read(void* destination, DWORD n);
    // Moves by n sample frames from the current position, the start, or back from the end, clamped to
    // the data; returns the new byte position in the data, -1 when nothing is open.
    LONG SeekSamples(LONG n, int origin);
    // Copies the data into a new file; 1 at once without data or onto itself. No message.
    BOOL SaveAs(const std::string& path);
    // Closes the handle and clears size and format.
    void Close();

    DWORD GetDataSize() const;
    int GetMode() const;  // 0 closed, 1 open
    BOOL IsWriting() const;
    WAVEFORMATEX GetFormat() const;
    void SetFormat(const WAVEFORMATEX& format);
    std::string GetFileName() const;
    // All data bytes, the position kept; false when nothing is open for reading.
    bool ReadAll(std::vector<std::uint8_t>& out);

private:
    void closeLocked();

    mutable std::recursive_mutex mutex_;
    std::FILE* file_ = nullptr;
    DWORD dataSize_ = 0;
    int mode_ = 0;
    WAVEFORMATEX format_;
    std::uint64_t dataOffset_ = 0;  // first data byte in the file
    std::uint64_t position_ = 0;    // read position inside the data
    bool writing_ = false;
    std::string fileName_;
};
