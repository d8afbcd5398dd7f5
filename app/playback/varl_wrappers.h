// The program's wrappers of the three MIDI controls: widgets whose Create makes the control of their class
// id (through the component layer, from the per-user registry) and paints it, with one typed method per
// dispatch id of the control (midicontrol/controls/varl_interface.h).
//
// Without a control, or when a call fails, a wrapper logs the first such failure and the method returns
// its neutral value: 0, or nothing; -1 for the methods whose 0 means success or a found channel
// (LoadFile, SaveFile, RcpToMidi, GetDeviceName, GetChannelID, SetCurrentEvent, StrmDevOpen). Buffers are spans: a control never reads or writes past them.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <QWidget>

#include "app/playback/control_host.h"
#include "app/playback/midi_ports.h"
#include "midicontrol/controls/varl_interface.h"
#include "platform/com/control.h"

namespace partivona {

class CVarlControl : public QWidget {
public:
    ~CVarlControl() override;

    // Creates the control in parent at rect with the control id; false (and no control) when it cannot be
    // made. The window name becomes the widget's name; the style is not read.
    bool Create(const std::string& windowName, std::uint32_t style, const QRect& rect, QWidget* parent, int id);
    bool hasControl() const { return control_ != nullptr; }
    platform::com::Control* control() const { return control_.get(); }
    int controlId() const { return id_; }
    // The control's window id (0 without a control).
    std::uint32_t windowId() const { return site_ ? site_->windowId() : 0; }
    // How many calls failed or found no control (each is logged the first time only).
    int failedCalls() const { return failed_; }

protected:
    explicit CVarlControl(const platform::com::Guid& clsid);
    void paintEvent(QPaintEvent* event) override;

    // The method's result; fallback without a control or when the call fails.
    template <platform::com::DISPID Id, typename R, typename... Args, typename... Given>
    typename platform::com::Returned<R>::type callOr(typename platform::com::Returned<R>::type fallback,
                                                     const platform::com::Method<Id, R, Args...>& method,
                                                     Given&&... given) {
        if (!control_) {
            failed(method.name, platform::com::E_POINTER);
            return fallback;
        }
        auto result = platform::com::Call(*control_, method, std::forward<Given>(given)...);
        if (!result.ok()) {
            failed(method.name, result.hr);
            return fallback;
        }
        return result.value;
    }
    // The neutral value is 0 (nothing for methods without a result).
    template <platform::com::DISPID Id, typename R, typename... Args, typename... Given>
    typename platform::com::Returned<R>::type call(const platform::com::Method<Id, R, Args...>& method, Given&&... given) {
        return callOr(typename platform::com::Returned<R>::type{}, method, std::forward<Given>(given)...);
    }
    template <platform::com::DISPID Id, typename T> T get(const platform::com::Property<Id, T>& property) {
        if (!control_) return failed(property.name, platform::com::E_POINTER), T{};
        auto result = platform::com::Get(*control_, property);
        if (!result.ok()) return failed(property.name, result.hr), T{};
        return result.value;
    }
    template <platform::com::DISPID Id, typename T> void put(const platform::com::Property<Id, T>& property, T value) {
        if (!control_) return failed(property.name, platform::com::E_POINTER);
        const platform::com::HRESULT hr = platform::com::Put(*control_, property, value);
        if (!platform::com::succeeded(hr)) failed(property.name, hr);
    }
    static platform::com::ByteBuffer bytes(std::span<std::uint8_t> data) {
        return {data.data(), static_cast<std::int32_t>(std::min<std::size_t>(data.size(), INT32_MAX))};
    }
    // A buffer the control only reads.
    static platform::com::ByteBuffer bytes(std::span<const std::uint8_t> data) {
        return bytes(std::span<std::uint8_t>(const_cast<std::uint8_t*>(data.data()), data.size()));
    }

private:
    void failed(const char* member, platform::com::HRESULT hr);

    platform::com::Guid clsid_;
    std::unique_ptr<QtControlSite> site_;
    std::unique_ptr<platform::com::Control> control_;  // destroyed before its site
    int id_ = 0;
    int failed_ = 0;
};

class CVarlPlay : public CVarlControl, public PlayDevices {
public:
    CVarlPlay() : CVarlControl(varl::kClsidVarlPlay) {}
    using S = std::int16_t;
    using L = std::int32_t;

    void AddMidiMsg(S nTrackID, L lMeasID, L lStartTime, L lShortMsg, std::span<const std::uint8_t> longMsg, S nLongMsgSize);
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
    void Test();
    S StrmDevOpen(S nStrmDevID) override;
    S StrmDevClose(S nStrmDevID) override;
    S GetMidiOutNumDevs() override;
    S GetDeviceName(S nDeviceID, std::span<std::uint8_t> name, S nSize) override;
    S IsOpen(S nStrmDevID);
    void SetPlayTimeToMeas(L lMeasID, L lWholeCLK);
    S GetPlayingMeasID();
    S IsPlaying();
    void OneMeasToScore(L lMeasID);
    S GetPlayingBeatID();
    void DirectMidiOut(S nStrmDevID, L lShortMsg, std::span<const std::uint8_t> longMsg, S nLongMsgSize, S nTime);
    void SetMuteTrack(S nTrackID, S bIsMute);
    void Restart();
    S SaveFile(const std::string& path);
    void SetRepeatPlay(S fIsRepeat);
    // The window for the end-of-play message: a window id of the program's control host.
    void SetMainWnd(S hWnd);
    void SetTempoInPlay(S nTempoPer);
    S SetMidiOutVolume(L lVolume);
    void SetChannelVol(S nChannelID, S nPer);
    void SetTrackName(S nTrackID, std::span<const std::uint8_t> name, S nSize);
    void SetTrackVol(S nTrackID, S nVol);
    void EnableTickPlay(S nEnable);
    void SetTickParam(S nCh, S nKeyMeas, S nKeyBeat, S nVelMeas, S nVelBeat, S nMeasDur, S nBeatDur) override;
    void SetChannelVolInPlay(S nChannelID, L lMidiMsg);
    void AboutBox();
    L GetPlayingTime();
};

class CVarlRec : public CVarlControl {
public:
    CVarlRec() : CVarlControl(varl::kClsidVarlRec) {}
    using S = std::int16_t;
    using L = std::int32_t;

    S GetMidiInNumDevs();
    S GetDeviceName(S nDeviceID, std::span<std::uint8_t> name, S nSize);
    S DevOpen(S nDevID);
    S DevClose(S nDevID);
    void RecordStart();
    void RecordStop();
    S RecordReset();
    S GetRecordEventNum();
    S GetMidiEvent(L lEventID, L* plShortMsg, L* plShortMsg2, L* plDuration, S* pnMeasID, S* pnBeatID, S* pnTimeID,
                   S* pnDelay, S* pnType, std::span<std::uint8_t> longMsg, S* pnLongMsgSize, S* pnReserved);
    void SetOwnerWnd(L hWnd);
    void DeleteBuffer(S nBufferNum);
    void AboutBox();
};

class CVarlFile : public CVarlControl {
public:
    CVarlFile() : CVarlControl(varl::kClsidVarlFile) {}
    using S = std::int16_t;
    using L = std::int32_t;

    // Properties.
    L GetlShortMsg() { return get(varl::file::lShortMsg); }
    void SetlShortMsg(L v) { put(varl::file::lShortMsg, v); }
    S GetnIsShortMsg() { return get(varl::file::nIsShortMsg); }
    void SetnIsShortMsg(S v) { put(varl::file::nIsShortMsg, v); }
    L GetlMeasID() { return get(varl::file::lMeasID); }
    void SetlMeasID(L v) { put(varl::file::lMeasID, v); }
    S GetnTimeID() { return get(varl::file::nTimeID); }
    void SetnTimeID(S v) { put(varl::file::nTimeID, v); }
    S GetnDelay() { return get(varl::file::nDelay); }
    void SetnDelay(S v) { put(varl::file::nDelay, v); }
    L GetlEndMeasID() { return get(varl::file::lEndMeasID); }
    void SetlEndMeasID(L v) { put(varl::file::lEndMeasID, v); }
    S GetnEndTime() { return get(varl::file::nEndTime); }
    void SetnEndTime(S v) { put(varl::file::nEndTime, v); }
    S GetnEndDelay() { return get(varl::file::nEndDelay); }
    void SetnEndDelay(S v) { put(varl::file::nEndDelay, v); }
    L GetlStatus() { return get(varl::file::lStatus); }
    void SetlStatus(L v) { put(varl::file::lStatus, v); }
    L GetlReleaseMsg() { return get(varl::file::lReleaseMsg); }
    void SetlReleaseMsg(L v) { put(varl::file::lReleaseMsg, v); }
    S GetnType() { return get(varl::file::nType); }
    void SetnType(S v) { put(varl::file::nType, v); }

    void Test();
    S LoadFile(const std::string& path);
    void StartEvent();
    void SetWndHandle(L hWnd);
    S GetTrackNum();
    L GetEventNum(S nTrackID);
    void GetShortEvent(L lTrackID, L lEventID, S* a, S* b, S* c, L* d, L* e, L* f);
    L GetLongEventSize(L lTrackID, L lEventID);
    void GetLongEvent(L lTrackID, L lEventID, std::span<std::uint8_t> data);
    S GetNoteInfo(L lTrackID, L lEventID, L* a, L* b, L* c);
    L GetMeasNum();
    void GetMeasParam(L lMeasID, S* pnPakUp, S* pnPakDown, L* plWholeCount, S* pnKeySign, S* pnClockPerMtr, S* pnMi);
    S GetSMFDeltaTime();
    void TerminateRead();
    void CalcMeasTime();
    void ResetBuffer();
    S GetMidiEvent(L lTrackID, L lEventID, L* plShortMsg, L* plShortMsg2, L* plDuration, S* pnMeasID, S* pnBeatID,
                   S* pnTimeID, S* pnDelay, S* pnType, std::span<std::uint8_t> longMsg, S* pnLongMsgSize, S* pnReserved);
    S GetTrackName(S nTrackID, std::span<std::uint8_t> name);
    S GetChannelID(S nTrackID);
    S SaveFile(const std::string& path);
    void SetQuantNote(S nQNote);
    S AnalySMF();
    S ProgIsUsed(S nProgID);
    S KeyIsUsed(S nTrackID, S nKey);
    void ChangeProg(S nChannel, S nProgID);
    S SetCurrentEvent(S nTrackID, L lEventID);
    void ReQuantize(S nQNote);
    S RcpToMidi(const std::string& source, const std::string& target);
    void AboutBox();

    // Connects a sink to the control's events (UpdateProgress, StartRead, EndRead, OutMsg); false without a
    // control.
    bool Advise(platform::com::EventSink* sink);
    void Unadvise(platform::com::EventSink* sink);
};

// Dynamic creation: an empty wrapper of the run-time class named "CVarlFile", "CVarlPlay" or "CVarlRec";
// null for any other name.
std::unique_ptr<CVarlControl> CreateVarlControl(std::string_view className);

}  // namespace partivona
