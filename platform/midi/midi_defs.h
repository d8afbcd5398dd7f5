// The records, messages, flags and result codes of the system's MIDI interface (output, streams, input),
// and the texts of the result codes.
//
// A MIDIHDR describes a buffer owned by its caller. The layer sets MHDR_INQUEUE while it holds the buffer,
// and clears it and sets MHDR_DONE just before it hands the buffer back through the done callback; the
// caller must not free or change a buffer the layer holds.
//
// A stream buffer holds stream events: delta ticks (32-bit), stream id (32-bit, 0), event word (32-bit),
// all little-endian; an event word with MEVT_F_LONG is followed by its parameter bytes (as many as the
// word's low 24 bits say), padded to a multiple of 4.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/mm_result.h"
#include "platform/core/win_types.h"

inline constexpr MMRESULT MIDIERR_UNPREPARED = 64;
inline constexpr MMRESULT MIDIERR_STILLPLAYING = 65;
inline constexpr MMRESULT MIDIERR_NOMAP = 66;
inline constexpr MMRESULT MIDIERR_NOTREADY = 67;
inline constexpr MMRESULT MIDIERR_NODEVICE = 68;
inline constexpr MMRESULT MIDIERR_INVALIDSETUP = 69;

// Callback messages.
inline constexpr UINT MIM_DATA = 0x3C3;  // input: a short message (param1), its time in ms since start (param2)
inline constexpr UINT MOM_DONE = 0x3C9;  // output: a buffer handed back (param1: the MIDIHDR)

inline constexpr DWORD MHDR_DONE = 0x01;
inline constexpr DWORD MHDR_PREPARED = 0x02;
inline constexpr DWORD MHDR_INQUEUE = 0x04;
inline constexpr DWORD MHDR_ISSTRM = 0x08;

struct MIDIHDR {
    BYTE* lpData = nullptr;
    DWORD dwBufferLength = 0;
    DWORD dwBytesRecorded = 0;  // stream buffers: bytes of events
    DWORD_PTR dwUser = 0;
    DWORD dwFlags = 0;
    MIDIHDR* lpNext = nullptr;
    DWORD_PTR reserved = 0;
    DWORD dwOffset = 0;
};

// A stream buffer holds at most this many bytes.
inline constexpr DWORD kMaxStreamBuffer = 65536;

// Stream event words.
inline constexpr DWORD MEVT_F_LONG = 0x80000000;
inline constexpr DWORD MEVT_F_CALLBACK = 0x40000000;
inline constexpr BYTE MEVT_SHORTMSG = 0x00;
inline constexpr BYTE MEVT_TEMPO = 0x01;
inline constexpr BYTE MEVT_NOP = 0x02;
inline constexpr BYTE MEVT_LONGMSG = 0x80;
constexpr BYTE MEVT_EVENTTYPE(DWORD event) { return static_cast<BYTE>((event >> 24) & 0xFF); }
constexpr DWORD MEVT_EVENTPARM(DWORD event) { return event & 0x00FFFFFF; }

// Stream properties.
inline constexpr DWORD MIDIPROP_SET = 0x80000000;
inline constexpr DWORD MIDIPROP_GET = 0x40000000;
inline constexpr DWORD MIDIPROP_TIMEDIV = 0x00000001;
inline constexpr DWORD MIDIPROP_TEMPO = 0x00000002;

struct MIDIPROPTIMEDIV {
    DWORD cbStruct = 8;
    DWORD dwTimeDiv = 0;  // ticks per quarter note (the SMPTE form is not supported)
};

struct MIDIPROPTEMPO {
    DWORD cbStruct = 8;
    DWORD dwTempo = 0;  // microseconds per quarter note
};

inline constexpr UINT TIME_MS = 0x0001;
inline constexpr UINT TIME_TICKS = 0x0020;

// A stream position. Streams give ticks: a position asked in another format comes back as ticks.
struct MMTIME {
    UINT wType = TIME_TICKS;
    DWORD ticks = 0;
};

// Technology of an output device.
inline constexpr WORD MOD_MIDIPORT = 1;
inline constexpr WORD MOD_SWSYNTH = 7;

inline constexpr DWORD MIDICAPS_VOLUME = 0x0001;
inline constexpr DWORD MIDICAPS_LRVOLUME = 0x0002;
inline constexpr DWORD MIDICAPS_STREAM = 0x0008;

struct MIDIOUTCAPS {
    std::string szPname;  // product name (UTF-8, as the back end gives it)
    WORD wTechnology = MOD_MIDIPORT;
    DWORD dwSupport = MIDICAPS_STREAM;
};

struct MIDIINCAPS {
    std::string szPname;
};

namespace platform::midi {

// The status bytes that open and close a system-exclusive message.
inline constexpr std::uint8_t kSysEx = 0xF0;
inline constexpr std::uint8_t kSysExEnd = 0xF7;

// The text of a result code of an output or an input call; unknown codes get a general text.
std::string midiOutGetErrorText(MMRESULT code);
std::string midiInGetErrorText(MMRESULT code);

}  // namespace platform::midi
