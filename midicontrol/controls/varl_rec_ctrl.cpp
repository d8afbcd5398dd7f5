/*
 * Answers the automation calls of the record control by looking up the DISPID in a shared table
 * and passing the work to the plindor record functions. The class adds no fields: device and
 * events belong to the record song. A caller opens the device before RecordStart, which starts
 * nothing on a closed one, and then reads the events back by index with GetMidiEvent.
 */
#include "midicontrol/controls/varl_rec_ctrl.h"

#include <algorithm>
#include <cstring>

#include "midicontrol/controls/varl_interface.h"
#include "midicontrol/devices/record_midi_dev.h"
#include "midicontrol/song/score.h"
#include "platform/midi/midi_layer.h"

namespace plindor {
namespace com = platform::com;
namespace {

const com::DispatchTable<CVarlRecCtrl>& recTable() {
    namespace v = varl::rec;
    using C = CVarlRecCtrl;
    // A function-local static, so the first Invoke or DispatchTypeInfo call builds the table and
    // later calls reuse it.
    static const auto t = [] {
        com::DispatchTable<C> d("_DVarlRec");
        d.method(v::GetMidiInNumDevs, &C::GetMidiInNumDevs)
            .method(v::GetDeviceName, &C::GetDeviceName)
            .method(v::DevOpen, &C::DevOpen)
            .method(v::DevClose, &C::DevClose)
            .method(v::RecordStart, &C::RecordStart)
            .method(v::RecordStop, &C::RecordStop)
            .method(v::RecordReset, &C::RecordReset)
            .method(v::GetRecordEventNum, &C::GetRecordEventNum)
            .method(v::GetMidiEvent, &C::GetMidiEvent)
            .method(v::SetOwnerWnd, &C::SetOwnerWnd)
            .method(v::DeleteBuffer, &C::DeleteBuffer)
            .method(v::AboutBox, &C::AboutBox);
        return d;
    }();
    return t;
}

}  // namespace

com::HRESULT CVarlRecCtrl::Invoke(com::DISPID id, com::InvokeKind kind, std::span<const com::Variant> args,
                                  com::Variant& result, com::ExcepInfo* excep) {
    return recTable().invoke(*this, id, kind, args, result, excep);
}

const com::InterfaceInfo& CVarlRecCtrl::DispatchTypeInfo() { return recTable().info(); }

const com::InterfaceInfo& CVarlRecCtrl::EventTypeInfo() {
    static const com::InterfaceInfo info{"_DVarlRecEvents", {}};
    return info;
}

CVarlRecCtrl::S CVarlRecCtrl::GetMidiInNumDevs() { return plindor::GetMidiInNumDevs(); }

CVarlRecCtrl::S CVarlRecCtrl::GetDeviceName(S nDeviceID, com::ByteBuffer name, S nSize) {
    // Both tests come before the device is asked: a negative number would turn into a huge UINT,
    // and without usable bytes there is nowhere to put the name.
    if (nDeviceID < 0 || usableBytes(name, nSize) == 0) return -1;
    MIDIINCAPS caps;
    if (platform::midi::currentMidiLayer().midiInGetDevCaps(static_cast<UINT>(nDeviceID), caps) != MMSYSERR_NOERROR)
        return -1;
    return PutDeviceName(caps.szPname, name, nSize);
}

CVarlRecCtrl::S CVarlRecCtrl::DevOpen(S nDevID) {
    // Registers before opening, so this control is already the receiver when an open error or the
    // first message arrives.
    becomeDeviceReceiver();
    return plindor::DevOpen(nDevID);
}

// The record song has a single input device, so the number passed in is ignored and one opening of
// that device is released.
CVarlRecCtrl::S CVarlRecCtrl::DevClose(S) { return plindor::DevClose(); }

void CVarlRecCtrl::RecordStart() { plindor::RecordStart(); }

void CVarlRecCtrl::RecordStop() { plindor::RecordStop(); }

CVarlRecCtrl::S CVarlRecCtrl::RecordReset() { return plindor::RecordReset(); }

CVarlRecCtrl::S CVarlRecCtrl::GetRecordEventNum() { return plindor::GetRecordEventNum(); }

CVarlRecCtrl::S CVarlRecCtrl::GetMidiEvent(L lEventID, L* plShortMsg, L* plShortMsg2, L* plDuration, S* pnMeasID,
                                           S* pnBeatID, S* pnTimeID, S* pnDelay, S* pnType, com::ByteBuffer longMsg,
                                           S* pnLongMsgSize, S* pnReserved) {
    // The event is copied out first, so filling the caller's variables works on a private copy
    // while new input may still be appended. A bad index throws; the return value is 0 in the
    // remaining cases.
    CMidiEvent e;
    if (!GetRecordedEvent(lEventID, e)) throw com::DispatchException("event out of range");
    PutEvent(e, plShortMsg, plShortMsg2, plDuration, pnMeasID, pnBeatID, pnTimeID, pnDelay, pnType, longMsg,
             pnLongMsgSize, pnReserved);
    return 0;
}

// The cast keeps all 32 bits, so a handle that arrives as -2 becomes 0xFFFFFFFE. DevClose clears
// the owner, so set it again after closing.
void CVarlRecCtrl::SetOwnerWnd(L hWnd) { plindor::SetOwnerWnd(static_cast<std::uint32_t>(hWnd)); }

void CVarlRecCtrl::DeleteBuffer(S nBufferNum) { plindorContext().recordSong().DeleteBuffer(nBufferNum); }

}  // namespace plindor
