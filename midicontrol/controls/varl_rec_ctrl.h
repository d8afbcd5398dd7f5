// The record control: opens a MIDI input device, stamps each incoming message with the play control's
// position, and hands the recorded events out. It fires no events; the first note release after each
// arming is posted to the owner window.
#pragma once

#include <cstdint>

#include "midicontrol/controls/varl_control.h"

namespace plindor {

class CVarlRecCtrl : public VarlControl {
public:
    explicit CVarlRecCtrl(platform::com::ControlSite* site) : VarlControl(ControlKind::Rec, site) {}

    platform::com::HRESULT Invoke(platform::com::DISPID id, platform::com::InvokeKind kind,
                                  std::span<const platform::com::Variant> args, platform::com::Variant& result,
                                  platform::com::ExcepInfo* excep) override;
    const platform::com::InterfaceInfo& DispatchInfo() const override { return DispatchTypeInfo(); }
    const platform::com::InterfaceInfo& EventInfo() const override { return EventTypeInfo(); }
    static const platform::com::InterfaceInfo& DispatchTypeInfo();
    static const platform::com::InterfaceInfo& EventTypeInfo();

    using S = std::int16_t;
    using L = std::int32_t;
    S GetMidiInNumDevs();
    S GetDeviceName(S nDeviceID, platform::com::ByteBuffer name, S nSize);
    S DevOpen(S nDevID);
    S DevClose(S nDevID);
    void RecordStart();
    void RecordStop();
    S RecordReset();
    S GetRecordEventNum();
    S GetMidiEvent(L lEventID, L* plShortMsg, L* plShortMsg2, L* plDuration, S* pnMeasID, S* pnBeatID, S* pnTimeID,
                   S* pnDelay, S* pnType, platform::com::ByteBuffer longMsg, S* pnLongMsgSize, S* pnReserved);
    void SetOwnerWnd(L hWnd);
    void DeleteBuffer(S nBufferNum);
    void AboutBox() { VarlControl::AboutBox(); }
};

}  // namespace plindor
