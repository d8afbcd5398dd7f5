// The file control: reads a Standard MIDI File or a Recomposer file into the file song, analyses and
// quantises it, hands its events out one by one, and writes the file song as a Standard MIDI File.
// Its events (UpdateProgress, StartRead, EndRead, OutMsg) go to the connected sinks while it is the file
// song's receiver.
#pragma once

#include <cstdint>
#include <string>

#include "midicontrol/controls/varl_control.h"
#include "midicontrol/song/file_events.h"

class CScore;

namespace plindor {

class CVarlFileCtrl : public VarlControl, public FileEvents {
public:
    explicit CVarlFileCtrl(platform::com::ControlSite* site);
    ~CVarlFileCtrl() override;

    platform::com::HRESULT Invoke(platform::com::DISPID id, platform::com::InvokeKind kind,
                                  std::span<const platform::com::Variant> args, platform::com::Variant& result,
                                  platform::com::ExcepInfo* excep) override;
    const platform::com::InterfaceInfo& DispatchInfo() const override { return DispatchTypeInfo(); }
    const platform::com::InterfaceInfo& EventInfo() const override { return EventTypeInfo(); }
    static const platform::com::InterfaceInfo& DispatchTypeInfo();
    static const platform::com::InterfaceInfo& EventTypeInfo();

    // Properties 1-11 (SetCurrentEvent fills them; each put marks the control modified).
    std::int32_t lShortMsg_ = 0;
    std::int16_t nIsShortMsg_ = 0;
    std::int32_t lMeasID_ = 0;
    std::int16_t nTimeID_ = 0;
    std::int16_t nDelay_ = 0;
    std::int32_t lEndMeasID_ = 0;
    std::int16_t nEndTime_ = 0;
    std::int16_t nEndDelay_ = 0;
    std::int32_t lStatus_ = 0;
    std::int32_t lReleaseMsg_ = 0;
    std::int16_t nType_ = 0;
    void OnPropertyChanged(platform::com::DISPID) { modified_ = true; }
    bool IsModified() const { return modified_; }

    // Methods, by their dispatch descriptions (varl_interface.h).
    void Test() {}
    std::int16_t LoadFile(std::string path);
    void StartEvent();
    void SetWndHandle(std::int32_t hWnd) { wnd_ = hWnd; }
    std::int16_t GetTrackNum();
    std::int32_t GetEventNum(std::int16_t nTrackID);
    void GetShortEvent(std::int32_t, std::int32_t, std::int16_t*, std::int16_t*, std::int16_t*, std::int32_t*,
                       std::int32_t*, std::int32_t*) {}
    std::int32_t GetLongEventSize(std::int32_t lTrackID, std::int32_t lEventID);
    void GetLongEvent(std::int32_t lTrackID, std::int32_t lEventID, platform::com::ByteBuffer data);
    std::int16_t GetNoteInfo(std::int32_t, std::int32_t, std::int32_t*, std::int32_t*, std::int32_t*) { return 0; }
    std::int32_t GetMeasNum();
    void GetMeasParam(std::int32_t lMeasID, std::int16_t* pnPakUp, std::int16_t* pnPakDown, std::int32_t* plWholeCount,
                      std::int16_t* pnKeySign, std::int16_t* pnClockPerMtr, std::int16_t* pnMi);
    std::int16_t GetSMFDeltaTime();
    void TerminateRead();
    void CalcMeasTime() {}
    void ResetBuffer();
    std::int16_t GetMidiEvent(std::int32_t lTrackID, std::int32_t lEventID, std::int32_t* plShortMsg,
                              std::int32_t* plShortMsg2, std::int32_t* plDuration, std::int16_t* pnMeasID,
                              std::int16_t* pnBeatID, std::int16_t* pnTimeID, std::int16_t* pnDelay,
                              std::int16_t* pnType, platform::com::ByteBuffer longMsg, std::int16_t* pnLongMsgSize,
                              std::int16_t* pnReserved);
    std::int16_t GetTrackName(std::int16_t nTrackID, platform::com::ByteBuffer name);
    std::int16_t GetChannelID(std::int16_t nTrackID);
    std::int16_t SaveFile(std::string path);
    void SetQuantNote(std::int16_t nQNote);
    std::int16_t AnalySMF();
    std::int16_t ProgIsUsed(std::int16_t nProgID);
    std::int16_t KeyIsUsed(std::int16_t nTrackID, std::int16_t nKey);
    void ChangeProg(std::int16_t nChannel, std::int16_t nProgID);
    std::int16_t SetCurrentEvent(std::int16_t nTrackID, std::int32_t lEventID);
    void ReQuantize(std::int16_t nQNote);
    std::int16_t RcpToMidi(std::string source, std::string target);
    void AboutBox() { VarlControl::AboutBox(); }

    // FileEvents: what the song reports while this control receives its events.
    void UpdateProgress(std::int16_t nPercent) override;
    void OutMsg(const std::string& text) override;
    void pumpOneMessage() override;

private:
    CScore& song();
    void becomeReceiver();

    bool modified_ = false;
    std::int32_t wnd_ = 0;
};

}  // namespace plindor
