// The calls the score sequencer makes on the play control, with the control's own names and argument
// lists. The program's play control wrapper, the control module reached by dispatch id, and the tests'
// recording control implement it. No Qt.
#pragma once

#include <cstdint>
#include <span>

#include "app/shell/doc_services.h"

namespace partivona {

class ScorePlayControl : public PlayControl {
public:
    using S = std::int16_t;
    using L = std::int32_t;

    // Track n goes to file track n + 1 (track 0 keeps tempo and header meta events). A long message is
    // given with its bytes; lLongMsgSize is their count.
    virtual void AddMidiMsg(S nTrackID, L lMeasID, L lStartTime, L lShortMsg, std::span<const std::uint8_t> longMsg,
                            S nLongMsgSize) = 0;
    virtual void AddNoteOn(S nTrack, S nChannel, L lMeasID, L lTime, L lDelay, S nKey, S nVelocity, L lDuration) = 0;
    virtual void AddNoteOff(S nTrackID, S nChannel, L lMeasID, L lTime, S nKey, S nRelease) = 0;
    virtual void PlayStart() = 0;
    virtual void SetNextPlayMeasID(L lSrcMeasID, L lNextMeasID) = 0;
    virtual void SetPakToMeas(S lMeasID, S nPakUp, S nPakDown) = 0;
    virtual S SetStrmDevToTrack(S nTrackID, S nStrmDevID) = 0;
    virtual void SetTimeDiv(S nDeltaTime) = 0;
    // Non-zero when the output stream device is open.
    virtual S IsOpen(S nStrmDevID) = 0;
    virtual void SetPlayTimeToMeas(L lMeasID, L lWholeCLK) = 0;
    virtual void OneMeasToScore(L lMeasID) = 0;
    virtual void DirectMidiOut(S nStrmDevID, L lShortMsg, std::span<const std::uint8_t> longMsg, S nLongMsgSize,
                               S nTime) = 0;
    virtual void SetMuteTrack(S nTrackID, S bIsMute) = 0;
    virtual void SetChannelVol(S nChannelID, S nPer) = 0;
    // nTrackID is the file track itself.
    virtual void SetTrackVol(S nTrackID, S nVol) = 0;
    // The name a file track is written with (code-page bytes, nSize of them); nTrackID is the file track.
    virtual void SetTrackName(S nTrackID, std::span<const std::uint8_t> name, S nSize) = 0;
    virtual void EnableTickPlay(S nEnable) = 0;
};

}  // namespace partivona
