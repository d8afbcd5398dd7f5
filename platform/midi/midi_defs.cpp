/*
 * Turns the numeric result of a MIDI call into an English sentence for the user; both public
 * functions go through one table, so an input and an output call with the same code give the same
 * text.
 */
#include "platform/midi/midi_defs.h"

namespace platform::midi {
namespace {

// The pointer returned is to a string literal, so it stays valid for the whole run and needs no
// freeing; the two callers copy it into a std::string.
const char* resultText(MMRESULT code) {
    switch (code) {
    case MMSYSERR_NOERROR: return "The operation succeeded.";
    case MMSYSERR_ERROR: return "The MIDI device reported an error.";
    case MMSYSERR_BADDEVICEID: return "There is no MIDI device with this number.";
    case MMSYSERR_NOTENABLED: return "The MIDI driver could not be started.";
    case MMSYSERR_ALLOCATED: return "The MIDI device is in use. Close the program or window that uses it and try again.";
    case MMSYSERR_INVALHANDLE: return "The MIDI device is not open.";
    case MMSYSERR_NODRIVER: return "No MIDI device is available.";
    case MMSYSERR_NOMEM: return "There is not enough memory for the MIDI device.";
    case MMSYSERR_NOTSUPPORTED: return "The MIDI device cannot do this.";
    case MMSYSERR_INVALFLAG: return "An invalid flag was given to the MIDI device.";
    case MMSYSERR_INVALPARAM: return "An invalid buffer or value was given to the MIDI device.";
    case MIDIERR_UNPREPARED: return "The buffer was not prepared for the MIDI device.";
    case MIDIERR_STILLPLAYING: return "The MIDI device still holds buffers.";
    case MIDIERR_NOMAP: return "There is no MIDI map.";
    case MIDIERR_NOTREADY: return "The MIDI device is busy.";
    case MIDIERR_NODEVICE: return "The MIDI port is no longer there. Check that the device is connected.";
    case MIDIERR_INVALIDSETUP: return "The MIDI setup is invalid.";
    // A value without a case of its own ends here, so the result is never null.
    default: return "The MIDI device reported an unknown error.";
    }
}

}  // namespace

std::string midiOutGetErrorText(MMRESULT code) { return resultText(code); }

std::string midiInGetErrorText(MMRESULT code) { return resultText(code); }

}  // namespace platform::midi
