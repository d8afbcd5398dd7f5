/*
 * Binds the file control's dispatch ids to its members and turns automation calls into work on one
 * shared song, the context's file song. A caller loads a file first, then reads tracks, measures
 * and events by index, or has SetCurrentEvent copy one event into the properties. LoadFile,
 * SaveFile, RcpToMidi and ReQuantize share the context's fileBusy flag, so a call that arrives
 * through a pumped message while one of them runs is turned away. Progress and text flow back
 * through the FileEvents overrides, which fire them to the sinks.
 */
#include "midicontrol/controls/varl_file_ctrl.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "midicontrol/controls/varl_interface.h"
#include "midicontrol/files/recomposer.h"
#include "midicontrol/files/smf_writer.h"
#include "midicontrol/quantise/quantise.h"
#include "midicontrol/song/score.h"

namespace plindor {
namespace com = platform::com;
namespace {

constexpr std::size_t kMaxTrackNameBytes = 32;  // GetTrackName copies at most this, then a zero

// The table is built on the first call and then shared by all instances. Invoke and
// DispatchTypeInfo both read it, so what is described and what can be called come from the same
// entries.
const com::DispatchTable<CVarlFileCtrl>& fileTable() {
    namespace v = varl::file;
    using C = CVarlFileCtrl;
    static const auto t = [] {
        com::DispatchTable<C> d("_DVarlFile");
        // Pairs each description, which carries the dispatch id and argument types, with the
        // member that serves it. A member added to the file namespace of varl_interface.h needs
        // its line here too, or the table does not know it.
        d.property(v::lShortMsg, &C::lShortMsg_)
            .property(v::nIsShortMsg, &C::nIsShortMsg_)
            .property(v::lMeasID, &C::lMeasID_)
            .property(v::nTimeID, &C::nTimeID_)
            .property(v::nDelay, &C::nDelay_)
            .property(v::lEndMeasID, &C::lEndMeasID_)
            .property(v::nEndTime, &C::nEndTime_)
            .property(v::nEndDelay, &C::nEndDelay_)
            .property(v::lStatus, &C::lStatus_)
            .property(v::lReleaseMsg, &C::lReleaseMsg_)
            .property(v::nType, &C::nType_)
            .method(v::Test, &C::Test)
            .method(v::LoadFile, &C::LoadFile)
            .method(v::StartEvent, &C::StartEvent)
            .method(v::SetWndHandle, &C::SetWndHandle)
            .method(v::GetTrackNum, &C::GetTrackNum)
            .method(v::GetEventNum, &C::GetEventNum)
            .method(v::GetShortEvent, &C::GetShortEvent)
            .method(v::GetLongEventSize, &C::GetLongEventSize)
            .method(v::GetLongEvent, &C::GetLongEvent)
            .method(v::GetNoteInfo, &C::GetNoteInfo)
            .method(v::GetMeasNum, &C::GetMeasNum)
            .method(v::GetMeasParam, &C::GetMeasParam)
            .method(v::GetSMFDeltaTime, &C::GetSMFDeltaTime)
            .method(v::TerminateRead, &C::TerminateRead)
            .method(v::CalcMeasTime, &C::CalcMeasTime)
            .method(v::ResetBuffer, &C::ResetBuffer)
            .method(v::GetMidiEvent, &C::GetMidiEvent)
            .method(v::GetTrackName, &C::GetTrackName)
            .method(v::GetChannelID, &C::GetChannelID)
            .method(v::SaveFile, &C::SaveFile)
            .method(v::SetQuantNote, &C::SetQuantNote)
            .method(v::AnalySMF, &C::AnalySMF)
            .method(v::ProgIsUsed, &C::ProgIsUsed)
            .method(v::KeyIsUsed, &C::KeyIsUsed)
            .method(v::ChangeProg, &C::ChangeProg)
            .method(v::SetCurrentEvent, &C::SetCurrentEvent)
            .method(v::ReQuantize, &C::ReQuantize)
            .method(v::RcpToMidi, &C::RcpToMidi)
            .method(v::AboutBox, &C::AboutBox);
        return d;
    }();
    return t;
}

}  // namespace

CVarlFileCtrl::CVarlFileCtrl(com::ControlSite* site) : VarlControl(ControlKind::File, site) { becomeReceiver(); }

CVarlFileCtrl::~CVarlFileCtrl() {
    // Only the current receiver clears the pointer: if a newer control has registered since, its
    // registration must outlive this one.
    if (song().m_pEventCtrl == this) song().m_pEventCtrl = nullptr;
}

// Looked up through the context at each call, so the control keeps no pointer to the song.
CScore& CVarlFileCtrl::song() { return plindorContext().fileSong(); }

void CVarlFileCtrl::becomeReceiver() { song().m_pEventCtrl = this; }

com::HRESULT CVarlFileCtrl::Invoke(com::DISPID id, com::InvokeKind kind, std::span<const com::Variant> args,
                                   com::Variant& result, com::ExcepInfo* excep) {
    return fileTable().invoke(*this, id, kind, args, result, excep);
}

const com::InterfaceInfo& CVarlFileCtrl::DispatchTypeInfo() { return fileTable().info(); }

const com::InterfaceInfo& CVarlFileCtrl::EventTypeInfo() {
    namespace v = varl::file;
    // Built from the same descriptions whose ids the FireEvent calls use, so described and fired
    // events match.
    static const com::InterfaceInfo info =
        com::describeInterface("_DVarlFileEvents", v::UpdateProgress, v::StartRead, v::EndRead, v::OutMsg);
    return info;
}

// Events ---------------------------------------------------------------------------------------------

void CVarlFileCtrl::UpdateProgress(std::int16_t nPercent) { FireEvent(varl::file::UpdateProgress.id, {nPercent}); }

// The bytes belong to a local vector and are gone when this returns, so a sink must copy what it
// wants to keep.
void CVarlFileCtrl::OutMsg(const std::string& text) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    // The zero counts in both sizes: "abc" goes out as 4 bytes with size 4, an empty text as 1
    // byte with size 1.
    bytes.push_back(0);
    // The event's size is a signed 16-bit number, so it stops at 32767; the buffer's capacity
    // still gives the full length.
    const auto size = static_cast<std::int16_t>(std::min<std::size_t>(bytes.size(), 0x7FFF));
    FireEvent(varl::file::OutMsg.id,
              {com::ByteBuffer{bytes.data(), static_cast<std::int32_t>(bytes.size())}, size});
}

// A message handled here can call back into the control in the middle of a read, the case the
// ReentryGuard in the file methods is there for.
void CVarlFileCtrl::pumpOneMessage() {
    if (site()) site()->pumpOneMessage();
}

// LoadFile fires EndRead itself but leaves StartRead to this method, so a program that wants the
// pair calls this before loading.
void CVarlFileCtrl::StartEvent() { FireEvent(varl::file::StartRead.id, {}); }

// Reading and writing ------------------------------------------------------------------------------------

std::int16_t CVarlFileCtrl::LoadFile(std::string path) {
    {
        // The guard lives in this inner block so that fileBusy is clear again when EndRead fires;
        // otherwise a sink's ResetBuffer would throw.
        ReentryGuard guard(plindorContext().fileBusy);
        if (!guard.entered()) return -1;
        becomeReceiver();
        // TerminateRead leaves the flag set, so an old request is cleared here. This comes after
        // the guard check, so a refused nested call cannot wipe out a stop meant for the running
        // read.
        song().m_fStop = false;
        // A failed read returns before EndRead is fired, so sinks waiting for that event get none.
        if (LoadSequenceFile(song(), path, true) != 0) return -1;
    }
    // The read is over before EndRead: its sinks build from the song and then free it (ResetBuffer).
    FireEvent(varl::file::EndRead.id, {});
    return 0;
}

std::int16_t CVarlFileCtrl::SaveFile(std::string path) {
    ReentryGuard guard(plindorContext().fileBusy);
    if (!guard.entered()) return -1;
    becomeReceiver();
    // Both calls act on the file song itself, not on a copy, and must come before the write for
    // their effect to reach the file.
    song().MoveConductorAside();
    song().AddSongBeatMarkers();
    // The qualifier is needed: inside the class the plain name would find this member, not the
    // free function.
    return plindor::SaveFile(song(), path) == 0 ? 0 : -1;
}

std::int16_t CVarlFileCtrl::RcpToMidi(std::string source, std::string target) {
    ReentryGuard guard(plindorContext().fileBusy);
    if (!guard.entered()) return -1;
    becomeReceiver();
    song().m_fStop = false;
    // The converter gets this control for its events and the address of the stop flag, so a
    // TerminateRead arriving through the pump can reach a running conversion.
    return CRecomposer().RcpToMidi(source, target, this, &song().m_fStop) == 0 ? 0 : -1;
}

// Takes both songs, the play song first and the file song second. While file work runs the call is
// dropped, and with no result the caller is not told.
void CVarlFileCtrl::ReQuantize(std::int16_t nQNote) {
    ReentryGuard guard(plindorContext().fileBusy);
    if (!guard.entered()) return;
    plindor::ReQuantize(plindorContext().playSong(), song(), nQNote);
}

// Takes no guard, since it has to get through while fileBusy is set. LoadFile and RcpToMidi clear
// the flag as they start, so a request made before them is lost.
void CVarlFileCtrl::TerminateRead() { song().m_fStop = true; }

void CVarlFileCtrl::ResetBuffer() {
    // Emptying the song under a running read or save would pull its data away, so the call fails
    // loudly.
    if (plindorContext().fileBusy) throw com::DispatchException("the file song is being read");
    song().ResetScore();
}

// Queries ------------------------------------------------------------------------------------------------

std::int16_t CVarlFileCtrl::GetTrackNum() { return static_cast<std::int16_t>(song().m_header.tracks); }

// A missing track throws here and in eventAt, while GetTrackName returns 0 and SetCurrentEvent -1
// for it.
std::int32_t CVarlFileCtrl::GetEventNum(std::int16_t nTrackID) {
    const CTrack* track = song().GetTrack(nTrackID);
    if (!track) throw com::DispatchException("track out of range");
    return track->GetEventNum();
}

namespace {
// Throws instead of returning null, so callers use the result unchecked. The reference points into
// the song and must not be kept across a ResetBuffer or a new load.
const CMidiEvent& eventAt(CScore& song, std::int32_t lTrackID, std::int32_t lEventID) {
    CTrack* track = song.GetTrack(lTrackID);
    if (!track) throw com::DispatchException("track out of range");
    const CMidiEvent* event = track->GetEvent(lEventID);
    if (!event) throw com::DispatchException("event out of range");
    return *event;
}
}  // namespace

std::int32_t CVarlFileCtrl::GetLongEventSize(std::int32_t lTrackID, std::int32_t lEventID) {
    return eventAt(song(), lTrackID, lEventID).GetLongMsgSize();
}

void CVarlFileCtrl::GetLongEvent(std::int32_t lTrackID, std::int32_t lEventID, com::ByteBuffer data) {
    const std::span<const std::uint8_t> bytes = eventAt(song(), lTrackID, lEventID).GetLongMsg();
    // Cut to the buffer: a 12-byte message with capacity 8 copies 8 bytes. The caller is not told
    // of the cut, so it asks GetLongEventSize first.
    const std::size_t n = usableBytes(data, static_cast<std::int32_t>(bytes.size()));
    if (n) std::memcpy(data.data, bytes.data(), n);
}

std::int32_t CVarlFileCtrl::GetMeasNum() { return song().GetMeasNum(); }

void CVarlFileCtrl::GetMeasParam(std::int32_t lMeasID, std::int16_t* pnPakUp, std::int16_t* pnPakDown,
                                 std::int32_t* plWholeCount, std::int16_t* pnKeySign, std::int16_t*,
                                 std::int16_t* pnMi) {
    // Looked up before anything is stored, so a bad index leaves the caller's variables untouched.
    const CMeas* meas = song().GetMeas(lMeasID);
    if (!meas) throw com::DispatchException("measure out of range");
    // With the type named, the field converts to the out argument's width; deduction would demand
    // that both types agree. A null pointer skips that field.
    put<std::int16_t>(pnPakUp, meas->m_byPakUp);
    put<std::int16_t>(pnPakDown, meas->m_byPakDown);
    put<std::int32_t>(plWholeCount, meas->m_lWholeCount);
    put<std::int16_t>(pnKeySign, meas->m_chKeySign);
    put<std::int16_t>(pnMi, meas->m_byMi);
}

// Despite the name, the value is the song's division.
std::int16_t CVarlFileCtrl::GetSMFDeltaTime() { return static_cast<std::int16_t>(song().GetDivision()); }

std::int16_t CVarlFileCtrl::GetMidiEvent(std::int32_t lTrackID, std::int32_t lEventID, std::int32_t* plShortMsg,
                                         std::int32_t* plShortMsg2, std::int32_t* plDuration, std::int16_t* pnMeasID,
                                         std::int16_t* pnBeatID, std::int16_t* pnTimeID, std::int16_t* pnDelay,
                                         std::int16_t* pnType, com::ByteBuffer longMsg, std::int16_t* pnLongMsgSize,
                                         std::int16_t* pnReserved) {
    // A bad index leaves by exception before any out argument is written, so a normal return is 1.
    PutEvent(eventAt(song(), lTrackID, lEventID), plShortMsg, plShortMsg2, plDuration, pnMeasID, pnBeatID, pnTimeID,
             pnDelay, pnType, longMsg, pnLongMsgSize, pnReserved);
    return 1;
}

std::int16_t CVarlFileCtrl::GetTrackName(std::int16_t nTrackID, com::ByteBuffer name) {
    const CTrack* track = song().GetTrack(nTrackID);
    if (!track) return 0;
    if (!name.data || name.capacity <= 0) return -1;
    // The name and its zero end within the buffer.
    const std::size_t room = static_cast<std::size_t>(name.capacity) - 1;
    // With a 40-byte name, capacity 16 gives room 15, so 15 bytes are copied and the zero lands at
    // index 15; capacity 64 gives 32 bytes. A 33-byte buffer therefore holds the longest answer.
    const std::size_t n = std::min({track->m_strName.size(), kMaxTrackNameBytes, room});
    std::memcpy(name.data, track->m_strName.data(), n);
    name.data[n] = 0;
    return static_cast<std::int16_t>(n);
}

std::int16_t CVarlFileCtrl::GetChannelID(std::int16_t nTrackID) {
    // The bound is the count GetTrackNum reports, so ids run from 0 to one less than it.
    if (nTrackID < 0 || nTrackID >= song().m_header.tracks) return -1;
    return song().GetChannelID(nTrackID);
}

// Only stores the value; ReQuantize takes its own as an argument.
void CVarlFileCtrl::SetQuantNote(std::int16_t nQNote) { song().m_nQuantNote = nQNote; }

std::int16_t CVarlFileCtrl::AnalySMF() {
    song().AnalySMF();
    return 0;
}

std::int16_t CVarlFileCtrl::ProgIsUsed(std::int16_t nProgID) { return song().ProgIsUsed(nProgID) ? 1 : 0; }

std::int16_t CVarlFileCtrl::KeyIsUsed(std::int16_t, std::int16_t nKey) { return song().KeyIsUsed(nKey) ? 1 : 0; }

void CVarlFileCtrl::ChangeProg(std::int16_t nChannel, std::int16_t nProgID) { song().ChangeProg(nChannel, nProgID); }

std::int16_t CVarlFileCtrl::SetCurrentEvent(std::int16_t nTrackID, std::int32_t lEventID) {
    // Cleared first and set again only once an event is accepted. After a -1 the other properties
    // still hold the earlier event, so callers check this one or the result.
    nIsShortMsg_ = 0;
    const CTrack* track = song().GetTrack(nTrackID);
    const CMidiEvent* e = track ? track->GetEvent(lEventID) : nullptr;
    // Long messages are refused because the properties have no place for their bytes; GetLongEvent
    // hands those out.
    if (!e || e->GetLongMsgSize() > 0) return -1;
    // Direct assignment bypasses OnPropertyChanged, so filling the properties does not mark the
    // control modified.
    lShortMsg_ = static_cast<std::int32_t>(e->m_lShortMsg);
    nIsShortMsg_ = 1;
    lMeasID_ = e->m_lMeasID;
    nTimeID_ = static_cast<std::int16_t>(e->m_lTime);
    nDelay_ = static_cast<std::int16_t>(e->m_lDelay);
    lEndMeasID_ = e->m_lEndMeasID;
    nEndTime_ = static_cast<std::int16_t>(e->m_lEndTime);
    nEndDelay_ = static_cast<std::int16_t>(e->m_lEndDelay);
    lStatus_ = e->m_nStatus;
    lReleaseMsg_ = static_cast<std::int32_t>(e->m_lReleaseMsg);
    nType_ = e->m_nType;
    return 1;
}

}  // namespace plindor
