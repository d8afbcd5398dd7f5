// The play control: stages the events of a song measure by measure, plays them on MIDI output stream
// devices, reports the playing measure and beat, sends single messages at once, and writes the play
// song as a Standard MIDI File. Its event (UpdatePlayPos) is declared and never fired.
#pragma once

#include <cstdint>
#include <string>

#include "midicontrol/controls/varl_control.h"

namespace plindor {

class CVarlPlayCtrl : public VarlControl {
public:
    explicit CVarlPlayCtrl(platform::com::ControlSite* site);

    platform::com::HRESULT Invoke(platform::com::DISPID id, platform::com::InvokeKind kind,
                                  std::span<const platform::com::Variant> args, platform::com::Variant& result,
                                  platform::com::ExcepInfo* excep) override;
    const platform::com::InterfaceInfo& DispatchInfo() const override { return DispatchTypeInfo(); }
    const platform::com::InterfaceInfo& EventInfo() const override { return EventTypeInfo(); }
    static const platform::com::InterfaceInfo& DispatchTypeInfo();
    static const platform::com::InterfaceInfo& EventTypeInfo();
    // Message 1538 (a beat came back) feeds the next step; others pass. (Returned stream buffers come
    // back through the stream callback here, so message 969 is never posted to the window.)
    void OnWindowMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;

    using S = std::int16_t;
    using L = std::int32_t;
    using B = platform::com::ByteBuffer;
    void AddMidiMsg(S nTrackID, L lMeasID, L lStartTime, L lShortMsg, B longMsg, S nLongMsgSize);
    void AddNoteOff(S nTrackID, S nChannel, L lMeasID, L lTime, S nKey, S nRelease);
    void AddNoteOn(S nTrack, S nChannel, L lMeasID, L lTime, L lDelay, S nKey, S nVelocity, L lDuration);
    void ResetBuffer();
    void PlayStart();
    void PlayStep(L lMeasID, L lTimeID);
    void PlayStop();
    void SetNextPlayMeasID(L lSrcMeasID, L lNextMeasID);
    void SetPakToMeas(S lMeasID, S nPakUp, S nPakDown);
    S SetStrmDevToTrack(S nTrackID, S nStrmDevID);
    void SetTimeDiv(S nDeltaTime);
    void Test() {}
    S StrmDevOpen(S nStrmDevID);
    S StrmDevClose(S nStrmDevID);
    S GetMidiOutNumDevs();
    S GetDeviceName(S nDeviceID, B name, S nSize);
    S IsOpen(S nStrmDevID);
    void SetPlayTimeToMeas(L lMeasID, L lWholeCLK);
    S GetPlayingMeasID();
    S IsPlaying();
    void OneMeasToScore(L lMeasID);
    S GetPlayingBeatID();
    void DirectMidiOut(S nStrmDevID, L lShortMsg, B longMsg, S nLongMsgSize, S nTime);
    void SetMuteTrack(S nTrackID, S bIsMute);
    void Restart();
    S SaveFile(std::string path);
    void SetRepeatPlay(S fIsRepeat);
    void SetMainWnd(S hWnd);
    void SetTempoInPlay(S nTempoPer);
    S SetMidiOutVolume(L lVolume);
    void SetChannelVol(S nChannelID, S nPer);
    void SetTrackName(S nTrackID, B name, S nSize);
    void SetTrackVol(S nTrackID, S nVol);
    void EnableTickPlay(S nEnable);
    void SetTickParam(S nCh, S nKeyMeas, S nKeyBeat, S nVelMeas, S nVelBeat, S nMeasDur, S nBeatDur);
    void SetChannelVolInPlay(S nChannelID, L lMidiMsg);
    void AboutBox() { VarlControl::AboutBox(); }
    L GetPlayingTime();

private:
    void becomeReceiver();
};

}  // namespace plindor
