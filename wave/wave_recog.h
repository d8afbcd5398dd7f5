// CWaveRecog: the recogniser over CWaveDevice (data in a wave file). Analyses the mean of both
// channels and keeps notes of no length. The client drives the device's messages: it sets the
// notify sink on m_pDevice and calls its RecordProc / PlayProc for WM_WAVE_NOTIFY.
#pragma once

#include <memory>
#include <string>

#include "wave/pitch_recogniser.h"
#include "wave/wave_device.h"

class CWaveRecog : public vextrum::PitchRecogniser {
public:
    CWaveRecog();
    virtual ~CWaveRecog();

    void Initialize();
    // Empties the data and records 8000 Hz 16-bit stereo; the argument is not used.
    void RecordStart(int unused = 0);
    void RecordStop();
    void PlayStart();
    void PlayStop();
    int LoadWaveFile(const std::string& path);
    int SaveWaveFile(const std::string& path);
    void ResetData();
    // Compat: 1 when there is NO data (no file, or a file without data), else 0; the reversed sense
    // is the exported behaviour (pinned by FakeDevice.RecognisersOverRecordings).
    int IsExistData() const;
    double GetMicLevel() const;

    std::unique_ptr<CWaveDevice> m_pDevice;

protected:
    HeldAudio heldAudio(std::vector<std::uint8_t>& scratch) override;
};
