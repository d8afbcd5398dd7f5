// The play control reached through the component layer: each call goes to the control's method of the
// same name by its dispatch id. The program binds the control of its play control wrapper; tools and
// tests bind a control made by class id. A failed call gives the neutral value (0, or nothing). No Qt.
#pragma once

#include <string>

#include "app/playback/score_play_control.h"

namespace platform::com {
class Control;
}

namespace partivona {

class DispatchPlayControl final : public ScorePlayControl {
public:
    // control is not owned; null makes every call do nothing.
    explicit DispatchPlayControl(platform::com::Control* control) : control_(control) {}

    void SetTickParam(const std::array<std::int16_t, 7>& values) override;
    void PlayStop() override;
    void ResetBuffer() override;
    // A meta event of that type on track 0 at measure 0, time 0, in the long-message form of the header texts.
    void AddMetaEvent(int type, const std::string& bytes) override;
    bool SaveFile(const std::string& path) override;

    void AddMidiMsg(S nTrackID, L lMeasID, L lStartTime, L lShortMsg, std::span<const std::uint8_t> longMsg,
                    S nLongMsgSize) override;
    void AddNoteOn(S nTrack, S nChannel, L lMeasID, L lTime, L lDelay, S nKey, S nVelocity, L lDuration) override;
    void AddNoteOff(S nTrackID, S nChannel, L lMeasID, L lTime, S nKey, S nRelease) override;
    void PlayStart() override;
    void SetNextPlayMeasID(L lSrcMeasID, L lNextMeasID) override;
    void SetPakToMeas(S lMeasID, S nPakUp, S nPakDown) override;
    S SetStrmDevToTrack(S nTrackID, S nStrmDevID) override;
    void SetTimeDiv(S nDeltaTime) override;
    S IsOpen(S nStrmDevID) override;
    void SetPlayTimeToMeas(L lMeasID, L lWholeCLK) override;
    void OneMeasToScore(L lMeasID) override;
    void DirectMidiOut(S nStrmDevID, L lShortMsg, std::span<const std::uint8_t> longMsg, S nLongMsgSize,
                       S nTime) override;
    void SetMuteTrack(S nTrackID, S bIsMute) override;
    void SetChannelVol(S nChannelID, S nPer) override;
    void SetTrackVol(S nTrackID, S nVol) override;
    void SetTrackName(S nTrackID, std::span<const std::uint8_t> name, S nSize) override;
    void EnableTickPlay(S nEnable) override;

private:
    platform::com::Control* control_;
};

}  // namespace partivona
