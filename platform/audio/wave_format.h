// The wave format and buffer header records of the system's wave interface, and the layer's result codes.
//
// A WAVEHDR describes one buffer owned by its caller. The layer sets WHDR_INQUEUE while it holds a buffer
// and clears it, setting WHDR_DONE, before it hands the buffer back through the done notification; the
// caller reads the buffer again only after that notification.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/mm_result.h"
#include "platform/core/win_types.h"

inline constexpr WORD WAVE_FORMAT_PCM = 1;
inline constexpr WORD WAVE_FORMAT_IEEE_FLOAT = 3;

struct WAVEFORMATEX {
    WORD wFormatTag = 0;
    WORD nChannels = 0;
    DWORD nSamplesPerSec = 0;
    DWORD nAvgBytesPerSec = 0;
    WORD nBlockAlign = 0;  // bytes of one sample frame (all channels)
    WORD wBitsPerSample = 0;
    WORD cbSize = 0;       // extra format bytes after these 18
};

inline constexpr DWORD WHDR_DONE = 0x01;
inline constexpr DWORD WHDR_PREPARED = 0x02;
inline constexpr DWORD WHDR_BEGINLOOP = 0x04;
inline constexpr DWORD WHDR_ENDLOOP = 0x08;
inline constexpr DWORD WHDR_INQUEUE = 0x10;

struct WAVEHDR {
    BYTE* lpData = nullptr;
    DWORD dwBufferLength = 0;
    DWORD dwBytesRecorded = 0;
    DWORD_PTR dwUser = 0;
    DWORD dwFlags = 0;
    DWORD dwLoops = 0;
    WAVEHDR* lpNext = nullptr;
    DWORD_PTR reserved = 0;
};

inline constexpr MMRESULT WAVERR_BADFORMAT = 32;
inline constexpr MMRESULT WAVERR_STILLPLAYING = 33;
inline constexpr MMRESULT WAVERR_UNPREPARED = 34;

namespace platform::audio {

enum class WaveDirection { Input, Output };

// The text shown for a result code of an input or an output operation.
std::string waveErrorText(MMRESULT code, WaveDirection direction);

// 8000 Hz, 2 channels, 16-bit PCM: the format of recording and of the pitch analysis.
constexpr WAVEFORMATEX kDefaultWaveFormat{WAVE_FORMAT_PCM, 2, 8000, 32000, 4, 16, 0};

}  // namespace platform::audio
