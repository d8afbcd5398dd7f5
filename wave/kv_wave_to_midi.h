// CKvWaveToMidi: the recogniser over CKvWaveDevice (data in memory). Analyses the second channel,
// drops notes of no length, and can silence the quiet parts of the data (RemoveNoise).
//
// The noise recording that CalcNoiseEnergy measures is given with SetNoiseData (for example the wave
// data of a device that recorded the room's silence).
#pragma once

#include <memory>
#include <string>

#include "wave/kv_wave_data.h"
#include "wave/kv_wave_device.h"
#include "wave/pitch_recogniser.h"

class CKvWaveToMidi : public vextrum::PitchRecogniser {
public:
    CKvWaveToMidi();
    ~CKvWaveToMidi();

    // Creates the device (replacing one made before) and clears the analysis buffers.
    void Initialize();
    // Empties the data and records; the argument is not used.
    int RecordStart(int unused = 0);
    int RecordStop();
    int PlayStart();
    int PlayStop();
    int LoadWaveFile(const std::string& path);
    int SaveWaveFile(const std::string& path);
    void ResetData();
    // 1 when the device holds wave data.
    int IsExistData() const;
    double GetMicLevel() const;

    // Sets to zero every 256-sample block of the data whose energy is under m_dNoiseThreshold
    // (in another format than the analysis's: the same stretch of time, as silence).
    void RemoveNoise();
    // Sets m_dNoiseThreshold from the noise recording (twice the mean energy of a 256-sample block),
    // then empties it. A recording under 256 samples sets no threshold.
    void CalcNoiseEnergy();
    void SetNoiseData(const CKvWaveData& noise);
    double GetNoiseEnergy() const;
    void SetNoiseEnergy(double energy);

    std::unique_ptr<CKvWaveDevice> m_pDevice;
    double m_dNoiseThreshold = 0;

protected:
    HeldAudio heldAudio(std::vector<std::uint8_t>& scratch) override;

private:
    CKvWaveData noise_;
};
