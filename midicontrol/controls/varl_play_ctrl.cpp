/*
 * Answers the automation calls of the play control: Invoke finds the method for a DISPID in one
 * shared table, and the method checks its measure or track where needed and passes the work on.
 * Notes and messages are collected in the staging song, and OneMeasToScore then hands a finished
 * measure to the play song, which SaveFile writes out. Both songs are reached through
 * plindorContext(), not held by the control. Device and transport calls go to the plindor
 * functions of the same name, with beats coming back as window messages. Methods that start a run,
 * open a device or save first make this control the receiver.
 */
#include "midicontrol/controls/varl_play_ctrl.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "midicontrol/controls/varl_interface.h"
#include "midicontrol/devices/stream_playback.h"
#include "midicontrol/files/smf_writer.h"
#include "midicontrol/song/score.h"
#include "platform/midi/midi_layer.h"

namespace plindor {
namespace com = platform::com;
namespace {

// Invoke and DispatchTypeInfo both go through this table, so a new method needs an entry here
// before a caller can reach it by its DISPID.
const com::DispatchTable<CVarlPlayCtrl>& playTable() {
    namespace v = varl::play;
    using C = CVarlPlayCtrl;
    // Built by the first call and then kept; C++ runs this initialization once even if two threads
    // arrive together.
    static const auto t = [] {
        com::DispatchTable<C> d("_DVarlPlay");
        d.method(v::AddMidiMsg, &C::AddMidiMsg)
            .method(v::AddNoteOff, &C::AddNoteOff)
            .method(v::AddNoteOn, &C::AddNoteOn)
            .method(v::ResetBuffer, &C::ResetBuffer)
            .method(v::PlayStart, &C::PlayStart)
            .method(v::PlayStep, &C::PlayStep)
            .method(v::PlayStop, &C::PlayStop)
            .method(v::SetNextPlayMeasID, &C::SetNextPlayMeasID)
            .method(v::SetPakToMeas, &C::SetPakToMeas)
            .method(v::SetStrmDevToTrack, &C::SetStrmDevToTrack)
            .method(v::SetTimeDiv, &C::SetTimeDiv)
            .method(v::Test, &C::Test)
            .method(v::StrmDevOpen, &C::StrmDevOpen)
            .method(v::StrmDevClose, &C::StrmDevClose)
            .method(v::GetMidiOutNumDevs, &C::GetMidiOutNumDevs)
            .method(v::GetDeviceName, &C::GetDeviceName)
            .method(v::IsOpen, &C::IsOpen)
            .method(v::SetPlayTimeToMeas, &C::SetPlayTimeToMeas)
            .method(v::GetPlayingMeasID, &C::GetPlayingMeasID)
            .method(v::IsPlaying, &C::IsPlaying)
            .method(v::OneMeasToScore, &C::OneMeasToScore)
            .method(v::GetPlayingBeatID, &C::GetPlayingBeatID)
            .method(v::DirectMidiOut, &C::DirectMidiOut)
            .method(v::SetMuteTrack, &C::SetMuteTrack)
            .method(v::Restart, &C::Restart)
            .method(v::SaveFile, &C::SaveFile)
            .method(v::SetRepeatPlay, &C::SetRepeatPlay)
            .method(v::SetMainWnd, &C::SetMainWnd)
            .method(v::SetTempoInPlay, &C::SetTempoInPlay)
            .method(v::SetMidiOutVolume, &C::SetMidiOutVolume)
            .method(v::SetChannelVol, &C::SetChannelVol)
            .method(v::SetTrackName, &C::SetTrackName)
            .method(v::SetTrackVol, &C::SetTrackVol)
            .method(v::EnableTickPlay, &C::EnableTickPlay)
            .method(v::SetTickParam, &C::SetTickParam)
            .method(v::SetChannelVolInPlay, &C::SetChannelVolInPlay)
            .method(v::AboutBox, &C::AboutBox)
            .method(v::GetPlayingTime, &C::GetPlayingTime);
        return d;
    }();
    return t;
}

CScore& playSong() { return plindorContext().playSong(); }
// Within this control, events collected here reach the play song only through OneMeasToScore.
CScore& staging() { return plindorContext().stagingSong(); }

// The staging song's measure m made current; a measure or track outside the song's range fails the call
// before anything changes.
void selectStaged(std::int32_t m, std::int16_t track) {
    if (m < 0 || m >= kMaxMeasures) throw com::DispatchException("measure out of range");
    if (track < 0) throw com::DispatchException("track out of range");
    // The selected measure is state of the staging song. The Add calls that follow take no measure
    // argument, so each of them must come after its own selection.
    staging().SelectMeas(m);
}

// Accepts 0 to kMaxMeasures - 1 and throws otherwise, so the caller stops before it touches the
// play song.
void checkMeasure(std::int32_t m) {
    if (m < 0 || m >= kMaxMeasures) throw com::DispatchException("measure out of range");
}

void checkTrack(std::int16_t track) {
    if (track < 0) throw com::DispatchException("track out of range");
}

// With n at 0 the pointer is not used at all, so a buffer without data becomes an empty span.
// Callers take n from usableBytes, which relates the size they were told to the buffer they were
// given.
std::span<const std::uint8_t> bytesOf(const com::ByteBuffer& b, std::size_t n) {
    return n ? std::span<const std::uint8_t>(b.data, n) : std::span<const std::uint8_t>{};
}

}  // namespace

CVarlPlayCtrl::CVarlPlayCtrl(com::ControlSite* site) : VarlControl(ControlKind::Play, site) { becomeReceiver(); }

// Points the play song at this control's window. The song holds one window id, so with several
// play controls the last one to call this replaces the others.
void CVarlPlayCtrl::becomeReceiver() {
    // A control without a site has no window to name, so the receiver set earlier stays in place.
    if (!site()) return;
    becomeDeviceReceiver();
    playSong().m_hPlayWnd = site()->windowId();
}

com::HRESULT CVarlPlayCtrl::Invoke(com::DISPID id, com::InvokeKind kind, std::span<const com::Variant> args,
                                   com::Variant& result, com::ExcepInfo* excep) {
    return playTable().invoke(*this, id, kind, args, result, excep);
}

const com::InterfaceInfo& CVarlPlayCtrl::DispatchTypeInfo() { return playTable().info(); }

const com::InterfaceInfo& CVarlPlayCtrl::EventTypeInfo() {
    static const com::InterfaceInfo info = com::describeInterface("_DVarlPlayEvents", varl::play::UpdatePlayPos);
    return info;
}

void CVarlPlayCtrl::OnWindowMessage(std::uint32_t message, std::uintptr_t, std::intptr_t lParam) {
    // Only lParam is handed on, still packed: measure 5, beat 2 arrives as 5 | 2 << 8, which is
    // 517.
    if (message == kWmPlayBeat) OnPlayBeat(lParam);
}

// Staging ------------------------------------------------------------------------------------------------

void CVarlPlayCtrl::AddMidiMsg(S nTrackID, L lMeasID, L lStartTime, L lShortMsg, B longMsg, S nLongMsgSize) {
    selectStaged(lMeasID, nTrackID);
    const std::size_t n = usableBytes(longMsg, nLongMsgSize);
    // A caller that announces long data must supply it, otherwise the call fails before an event
    // is added. With a size of 0 or below this test is skipped and the short message can stand
    // alone.
    if (nLongMsgSize > 0 && n == 0) throw com::DispatchException("no long message buffer");
    staging().AddMidiMsg(nTrackID, lStartTime, static_cast<MidiShortMsg>(lShortMsg), bytesOf(longMsg, n));
}

void CVarlPlayCtrl::AddNoteOff(S nTrackID, S nChannel, L lMeasID, L lTime, S nKey, S nRelease) {
    selectStaged(lMeasID, nTrackID);
    staging().AddNoteOff(nTrackID, nChannel, lTime, nKey, nRelease);
}

void CVarlPlayCtrl::AddNoteOn(S nTrack, S nChannel, L lMeasID, L lTime, L lDelay, S nKey, S nVelocity, L lDuration) {
    selectStaged(lMeasID, nTrack);
    staging().AddNoteOn(nTrack, nChannel, lTime, lDelay, nKey, nVelocity, lDuration);
}

// Clears both songs. If the staging song kept its events, a later OneMeasToScore could bring old
// notes back into the fresh play song.
void CVarlPlayCtrl::ResetBuffer() {
    playSong().ResetScore();
    staging().ResetScore();
}

void CVarlPlayCtrl::OneMeasToScore(L lMeasID) {
    checkMeasure(lMeasID);
    // Hands over the named measure alone; events staged for other measures wait for a call of
    // their own.
    playSong().OneMeasToScore(staging(), lMeasID);
}

// The first argument selects the action: 0 appends lNextMeasID to the play order, -1 takes the
// last entry off and ignores lNextMeasID, and other values do nothing. From an empty order, (0,
// 4), (0, 5), (-1, 0) leaves just measure 4.
void CVarlPlayCtrl::SetNextPlayMeasID(L lSrcMeasID, L lNextMeasID) {
    if (lSrcMeasID == 0) {
        playSong().AddPlayOrder(lNextMeasID);
    } else if (lSrcMeasID == -1) {
        playSong().RemoveLastPlayOrder();
    }
}

void CVarlPlayCtrl::SetPakToMeas(S lMeasID, S nPakUp, S nPakDown) {
    checkMeasure(lMeasID);
    playSong().SetPakToMeas(lMeasID, nPakUp, nPakDown);
}

void CVarlPlayCtrl::SetPlayTimeToMeas(L lMeasID, L lWholeCLK) {
    checkMeasure(lMeasID);
    playSong().SetPlayTimeToMeas(lMeasID, lWholeCLK);
}

void CVarlPlayCtrl::SetTimeDiv(S nDeltaTime) { playSong().SetTimeDiv(nDeltaTime); }

void CVarlPlayCtrl::SetMuteTrack(S nTrackID, S bIsMute) {
    checkTrack(nTrackID);
    playSong().SetMuteTrack(nTrackID, bIsMute);
}

void CVarlPlayCtrl::SetTrackName(S nTrackID, B name, S nSize) {
    checkTrack(nTrackID);
    const std::size_t n = usableBytes(name, nSize);
    // No usable bytes means the track keeps its present name; unlike AddMidiMsg, this is not an
    // error.
    if (n == 0) return;
    playSong().SetTrackName(nTrackID, bytesOf(name, n));
}

void CVarlPlayCtrl::SetTrackVol(S nTrackID, S nVol) {
    checkTrack(nTrackID);
    playSong().SetTrackVol(nTrackID, nVol);
}

// Devices and playing ------------------------------------------------------------------------------------

void CVarlPlayCtrl::PlayStart() {
    // Started again by the pump while stopping: refused.
    if (plindorContext().playBusy) return;
    // Registered before the run begins, so its first beat is already posted to this control's
    // window.
    becomeReceiver();
    plindor::PlayStart();
}

// Stepping goes by measure alone; the second argument is accepted for the interface and has no
// effect.
void CVarlPlayCtrl::PlayStep(L lMeasID, L) { plindor::PlayStep(lMeasID); }

void CVarlPlayCtrl::PlayStop() {
    // Holds playBusy during the stop, while window messages can be pumped. A stop called from such
    // a message returns at the next line, and PlayStart tests the same flag.
    ReentryGuard guard(plindorContext().playBusy);
    if (!guard.entered()) return;
    plindor::PlayStop();
}

CVarlPlayCtrl::S CVarlPlayCtrl::SetStrmDevToTrack(S nTrackID, S nStrmDevID) {
    // The limit is one lower than in checkTrack: -1 is passed on to the device code, while -2
    // throws.
    if (nTrackID < -1) throw com::DispatchException("track out of range");
    return plindor::SetStrmDevToTrack(nTrackID, nStrmDevID);
}

CVarlPlayCtrl::S CVarlPlayCtrl::StrmDevOpen(S nStrmDevID) {
    // Comes before the open, so this control is already the receiver if opening reports an error.
    becomeReceiver();
    return plindor::StrmDevOpen(nStrmDevID);
}

CVarlPlayCtrl::S CVarlPlayCtrl::StrmDevClose(S nStrmDevID) { return plindor::StrmDevClose(nStrmDevID); }

CVarlPlayCtrl::S CVarlPlayCtrl::GetMidiOutNumDevs() { return plindor::GetMidiOutNumDevs(); }

CVarlPlayCtrl::S CVarlPlayCtrl::GetDeviceName(S nDeviceID, B name, S nSize) {
    // The sign is tested before the cast below, because -1 as a UINT is MIDI_MAPPER and would ask
    // about the mapper instead of a device. No usable buffer also gives -1, as does a failed
    // query.
    if (nDeviceID < 0 || usableBytes(name, nSize) == 0) return -1;
    MIDIOUTCAPS caps;
    if (platform::midi::currentMidiLayer().midiOutGetDevCaps(static_cast<UINT>(nDeviceID), caps) != MMSYSERR_NOERROR)
        return -1;
    return PutDeviceName(caps.szPname, name, nSize);
}

CVarlPlayCtrl::S CVarlPlayCtrl::IsOpen(S nStrmDevID) { return plindor::IsOpen(nStrmDevID); }

// Narrowed to the 16 bits the interface returns; values up to 32767 come out unchanged.
CVarlPlayCtrl::S CVarlPlayCtrl::GetPlayingMeasID() { return static_cast<S>(plindor::GetPlayingMeasID()); }

// True is reported as 1, not as the -1 that automation uses for VARIANT_TRUE, so callers should
// compare with 0.
CVarlPlayCtrl::S CVarlPlayCtrl::IsPlaying() { return plindor::IsPlaying() ? 1 : 0; }

CVarlPlayCtrl::S CVarlPlayCtrl::GetPlayingBeatID() { return static_cast<S>(plindor::GetPlayingBeatID()); }

CVarlPlayCtrl::L CVarlPlayCtrl::GetPlayingTime() { return plindor::GetPlayingTime(); }

// Goes to the device without passing through either song. A missing long buffer raises no error
// here; the span is then empty and the short message is still passed on.
void CVarlPlayCtrl::DirectMidiOut(S nStrmDevID, L lShortMsg, B longMsg, S nLongMsgSize, S nTime) {
    plindor::DirectMidiOut(nStrmDevID, static_cast<MidiShortMsg>(lShortMsg),
                           bytesOf(longMsg, usableBytes(longMsg, nLongMsgSize)), nTime);
}

void CVarlPlayCtrl::Restart() { plindor::Restart(); }

// Writes the play song, so measures that are staged but not yet handed over are absent from the
// file. Every nonzero result of the writer is reported as -1.
CVarlPlayCtrl::S CVarlPlayCtrl::SaveFile(std::string path) {
    becomeReceiver();
    return plindor::SaveFile(playSong(), path) == 0 ? 0 : -1;
}

void CVarlPlayCtrl::SetRepeatPlay(S fIsRepeat) { plindor::SetRepeatPlay(fIsRepeat); }

void CVarlPlayCtrl::SetMainWnd(S hWnd) { plindor::SetMainWnd(hWnd); }

void CVarlPlayCtrl::SetTempoInPlay(S nTempoPer) { plindor::SetTempoInPlay(nTempoPer); }

CVarlPlayCtrl::S CVarlPlayCtrl::SetMidiOutVolume(L lVolume) { return plindor::SetMidiOutVolume(lVolume); }

void CVarlPlayCtrl::SetChannelVol(S nChannelID, S nPer) { plindor::SetChannelVol(nChannelID, nPer); }

void CVarlPlayCtrl::EnableTickPlay(S nEnable) { plindor::EnableTickPlay(nEnable); }

// The last two arguments, the measure and beat durations, are accepted so that the call matches
// the interface, but they change nothing.
void CVarlPlayCtrl::SetTickParam(S nCh, S nKeyMeas, S nKeyBeat, S nVelMeas, S nVelBeat, S, S) {
    plindor::SetTickParam(nCh, nKeyMeas, nKeyBeat, nVelMeas, nVelBeat);
}

void CVarlPlayCtrl::SetChannelVolInPlay(S nChannelID, L lMidiMsg) {
    plindor::SetChannelVolInPlay(nChannelID, static_cast<MidiShortMsg>(lMidiMsg));
}

}  // namespace plindor
