/*
 * Turns a result code of the audio layer into an English message that says whether input or output
 * failed.
 */
#include "platform/audio/wave_format.h"

namespace platform::audio {

std::string waveErrorText(MMRESULT code, WaveDirection direction) {
    // Set on each path through the switch, the default included, so the string built at the end
    // does not get a null pointer.
    const char* what = nullptr;
    switch (code) {
    case MMSYSERR_NOERROR: what = "The operation succeeded."; break;
    case MMSYSERR_BADDEVICEID: what = "There is no such sound device."; break;
    case MMSYSERR_ALLOCATED: what = "The sound device is in use by another program."; break;
    case MMSYSERR_INVALHANDLE: what = "The sound device is not open."; break;
    case MMSYSERR_NODRIVER: what = "No sound device is available."; break;
    case MMSYSERR_NOMEM: what = "There is not enough memory for the sound device."; break;
    case MMSYSERR_INVALPARAM: what = "An invalid buffer was given to the sound device."; break;
    case WAVERR_BADFORMAT: what = "The sound device does not support this wave format."; break;
    case WAVERR_STILLPLAYING: what = "The sound device still holds buffers."; break;
    case WAVERR_UNPREPARED: what = "The buffer was not prepared for the sound device."; break;
    default: what = "The sound device reported an error."; break;
    }
    // An input that returns WAVERR_STILLPLAYING reads "Sound input: The sound device still holds
    // buffers."
    return std::string(direction == WaveDirection::Input ? "Sound input: " : "Sound output: ") + what;
}

}  // namespace platform::audio
