// The MIDI device numbers the main frame keeps, and what the MIDI settings dialogs use of the play
// control (the play control's wrapper implements it; tests give their own).
#pragma once

#include <cstdint>
#include <span>

namespace partivona {

struct MidiPortNumbers {
    std::int16_t output = -1;  // the output stream device the play control opened; -1 none
    std::int16_t input = -1;   // the input device the record control opened; -1 none
};

class PlayDevices {
public:
    virtual ~PlayDevices() = default;
    virtual std::int16_t GetMidiOutNumDevs() = 0;
    // 0 and the device's name (ending within nSize bytes), or -1.
    virtual std::int16_t GetDeviceName(std::int16_t nDeviceID, std::span<std::uint8_t> name, std::int16_t nSize) = 0;
    virtual std::int16_t StrmDevOpen(std::int16_t nStrmDevID) = 0;
    virtual std::int16_t StrmDevClose(std::int16_t nStrmDevID) = 0;
    virtual void SetTickParam(std::int16_t nCh, std::int16_t nKeyMeas, std::int16_t nKeyBeat, std::int16_t nVelMeas,
                              std::int16_t nVelBeat, std::int16_t nMeasDur, std::int16_t nBeatDur) = 0;
};

}  // namespace partivona
