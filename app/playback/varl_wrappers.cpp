/*
 * Puts three MIDI controls (play, record, file) behind Qt widgets and gives them typed C++
 * methods. CreateVarlControl picks a wrapper by class name, and Create then builds the real
 * control together with the site that hosts it; until that succeeds the wrapper is an empty
 * widget. From there the typed methods pass their arguments with a member descriptor to call or
 * callOr, while window messages reach the control through the site and painting goes through an
 * off-screen bitmap. Events from the file control take a separate path through Advise and
 * Unadvise.
 */
#include "app/playback/varl_wrappers.h"

#include <QPainter>
#include <QtGlobal>

#include "platform/com/com_module.h"
#include "platform/gdi/qt_device.h"
#include "platform/gdi/qt_font_engine.h"

namespace partivona {
namespace com = platform::com;
namespace file = varl::file;
namespace play = varl::play;
namespace rec = varl::rec;

// Only the class id is kept here. The control itself needs a site and a parent, so it waits for
// Create.
CVarlControl::CVarlControl(const com::Guid& clsid) : clsid_(clsid) {}

// The control goes before the site because it was created with a raw pointer to that site; the
// other order would leave it holding a dangling pointer while it shuts down.
CVarlControl::~CVarlControl() {
    control_.reset();
    site_.reset();
}

// May be called again on the same wrapper: the old control and site are dropped first, in the same
// order as in the destructor. The second parameter is ignored. Returns false when the control
// cannot be created; parent, object name, geometry and id then stay set, but control_ and site_
// are both empty.
bool CVarlControl::Create(const std::string& windowName, std::uint32_t, const QRect& rect, QWidget* parent, int id) {
    control_.reset();
    site_.reset();
    setParent(parent);
    setObjectName(QString::fromStdString(windowName));
    setGeometry(rect);
    id_ = id;
    // The site must exist before CreateControl, which receives its pointer.
    site_ = std::make_unique<QtControlSite>(controlHost(), *this,
                                            [this](std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
                                                // A message can arrive while CreateControl is still
                                                // running or after the control was dropped. control_
                                                // is empty then and the message is ignored.
                                                if (control_) control_->OnWindowMessage(message, wParam, lParam);
                                            });
    // The new control is held in a local until creation has succeeded, so painting and message
    // forwarding never meet a control that failed or is only partly set up.
    std::unique_ptr<com::Control> control;
    const com::HRESULT hr = com::comContext().CreateControl(clsid_, site_.get(), control);
    if (!com::succeeded(hr)) {
        qWarning("MIDI control %s cannot be created (0x%08X)", com::toString(clsid_).c_str(), static_cast<unsigned>(hr));
        site_.reset();
        return false;
    }
    control_ = std::move(control);
    // Only queues a repaint. The control draws once the event loop delivers the paint event.
    update();
    return true;
}

// Draws the control into a bitmap of the widget's size and copies that to the widget one to one.
// Without a control, or with a width or height of 0, nothing is drawn and no bitmap is allocated.
void CVarlControl::paintEvent(QPaintEvent*) {
    if (!control_ || width() <= 0 || height() <= 0) return;
    // One font engine serves the painting of all wrappers. It is built at the first paint that
    // gets this far and then kept until the program ends.
    static platform::gdi::QtFontEngine fonts;
    auto bitmap = std::make_shared<platform::gdi::GdiBitmap>(width(), height(), false);
    auto dc = platform::gdi::makeImageDC(fonts, bitmap);
    control_->OnDraw(*dc, 0, 0, width(), height());
    // The device context is released before the pixels are read, so nothing is still drawing on
    // the bitmap. The bitmap survives this because the function holds its own shared pointer to
    // it.
    dc.reset();
    QPainter painter(this);
    painter.drawImage(0, 0, platform::gdi::imageOf(*bitmap));
}

// Logs the first failure and then only counts. The counter is not kept per member: if PlayStart
// fails first, a later failure of SetTimeDiv on the same control is silent.
void CVarlControl::failed(const char* member, com::HRESULT hr) {
    if (failed_++ == 0)
        qWarning("MIDI control call %s failed (0x%08X); later failures are not logged", member,
                 static_cast<unsigned>(hr));
}

// The play control -----------------------------------------------------------------------------------------

void CVarlPlay::AddMidiMsg(S nTrackID, L lMeasID, L lStartTime, L lShortMsg, std::span<const std::uint8_t> longMsg,
                           S nLongMsgSize) {
    // The size is passed as given and not taken from the span, so the caller has to keep the two
    // in agreement. The same holds for DirectMidiOut and SetTrackName.
    call(play::AddMidiMsg, nTrackID, lMeasID, lStartTime, lShortMsg, bytes(longMsg), nLongMsgSize);
}
// The channel comes before the measure here and in AddNoteOn, while AddMidiMsg has no channel and
// takes the measure second. Check the order when changing a call from one to another.
void CVarlPlay::AddNoteOff(S nTrackID, S nChannel, L lMeasID, L lTime, S nKey, S nRelease) {
    call(play::AddNoteOff, nTrackID, nChannel, lMeasID, lTime, nKey, nRelease);
}
void CVarlPlay::AddNoteOn(S nTrack, S nChannel, L lMeasID, L lTime, L lDelay, S nKey, S nVelocity, L lDuration) {
    call(play::AddNoteOn, nTrack, nChannel, lMeasID, lTime, lDelay, nKey, nVelocity, lDuration);
}
void CVarlPlay::ResetBuffer() { call(play::ResetBuffer); }
void CVarlPlay::PlayStart() { call(play::PlayStart); }
void CVarlPlay::PlayStep(L lMeasID, L lTimeID) { call(play::PlayStep, lMeasID, lTimeID); }
void CVarlPlay::PlayStop() { call(play::PlayStop); }
void CVarlPlay::SetNextPlayMeasID(L lSrcMeasID, L lNextMeasID) { call(play::SetNextPlayMeasID, lSrcMeasID, lNextMeasID); }
void CVarlPlay::SetPakToMeas(S lMeasID, S nPakUp, S nPakDown) { call(play::SetPakToMeas, lMeasID, nPakUp, nPakDown); }
CVarlPlay::S CVarlPlay::SetStrmDevToTrack(S nTrackID, S nStrmDevID) {
    return call(play::SetStrmDevToTrack, nTrackID, nStrmDevID);
}
void CVarlPlay::SetTimeDiv(S nDeltaTime) { call(play::SetTimeDiv, nDeltaTime); }
void CVarlPlay::Test() { call(play::Test); }
// -1 is the result when the call itself fails, which keeps a failure apart from a 0 returned by
// the control. StrmDevClose names no such value.
CVarlPlay::S CVarlPlay::StrmDevOpen(S nStrmDevID) { return callOr(S{-1}, play::StrmDevOpen, nStrmDevID); }
CVarlPlay::S CVarlPlay::StrmDevClose(S nStrmDevID) { return call(play::StrmDevClose, nStrmDevID); }
CVarlPlay::S CVarlPlay::GetMidiOutNumDevs() { return call(play::GetMidiOutNumDevs); }
// The control writes the name into the caller's buffer, so nSize must not exceed the length of the
// span.
CVarlPlay::S CVarlPlay::GetDeviceName(S nDeviceID, std::span<std::uint8_t> name, S nSize) {
    return callOr(S{-1}, play::GetDeviceName, nDeviceID, bytes(name), nSize);
}
CVarlPlay::S CVarlPlay::IsOpen(S nStrmDevID) { return call(play::IsOpen, nStrmDevID); }
void CVarlPlay::SetPlayTimeToMeas(L lMeasID, L lWholeCLK) { call(play::SetPlayTimeToMeas, lMeasID, lWholeCLK); }
CVarlPlay::S CVarlPlay::GetPlayingMeasID() { return call(play::GetPlayingMeasID); }
CVarlPlay::S CVarlPlay::IsPlaying() { return call(play::IsPlaying); }
void CVarlPlay::OneMeasToScore(L lMeasID) { call(play::OneMeasToScore, lMeasID); }
CVarlPlay::S CVarlPlay::GetPlayingBeatID() { return call(play::GetPlayingBeatID); }
// Addressed by stream device, not by track, and takes no measure.
void CVarlPlay::DirectMidiOut(S nStrmDevID, L lShortMsg, std::span<const std::uint8_t> longMsg, S nLongMsgSize, S nTime) {
    call(play::DirectMidiOut, nStrmDevID, lShortMsg, bytes(longMsg), nLongMsgSize, nTime);
}
void CVarlPlay::SetMuteTrack(S nTrackID, S bIsMute) { call(play::SetMuteTrack, nTrackID, bIsMute); }
void CVarlPlay::Restart() { call(play::Restart); }
CVarlPlay::S CVarlPlay::SaveFile(const std::string& path) { return callOr(S{-1}, play::SaveFile, path); }
void CVarlPlay::SetRepeatPlay(S fIsRepeat) { call(play::SetRepeatPlay, fIsRepeat); }
void CVarlPlay::SetMainWnd(S hWnd) { call(play::SetMainWnd, hWnd); }
void CVarlPlay::SetTempoInPlay(S nTempoPer) { call(play::SetTempoInPlay, nTempoPer); }
CVarlPlay::S CVarlPlay::SetMidiOutVolume(L lVolume) { return call(play::SetMidiOutVolume, lVolume); }
void CVarlPlay::SetChannelVol(S nChannelID, S nPer) { call(play::SetChannelVol, nChannelID, nPer); }
void CVarlPlay::SetTrackName(S nTrackID, std::span<const std::uint8_t> name, S nSize) {
    call(play::SetTrackName, nTrackID, bytes(name), nSize);
}
void CVarlPlay::SetTrackVol(S nTrackID, S nVol) { call(play::SetTrackVol, nTrackID, nVol); }
void CVarlPlay::EnableTickPlay(S nEnable) { call(play::EnableTickPlay, nEnable); }
void CVarlPlay::SetTickParam(S nCh, S nKeyMeas, S nKeyBeat, S nVelMeas, S nVelBeat, S nMeasDur, S nBeatDur) {
    call(play::SetTickParam, nCh, nKeyMeas, nKeyBeat, nVelMeas, nVelBeat, nMeasDur, nBeatDur);
}
void CVarlPlay::SetChannelVolInPlay(S nChannelID, L lMidiMsg) { call(play::SetChannelVolInPlay, nChannelID, lMidiMsg); }
void CVarlPlay::AboutBox() { call(play::AboutBox); }
CVarlPlay::L CVarlPlay::GetPlayingTime() { return call(play::GetPlayingTime); }

// The record control ---------------------------------------------------------------------------------------

CVarlRec::S CVarlRec::GetMidiInNumDevs() { return call(rec::GetMidiInNumDevs); }
CVarlRec::S CVarlRec::GetDeviceName(S nDeviceID, std::span<std::uint8_t> name, S nSize) {
    return callOr(S{-1}, rec::GetDeviceName, nDeviceID, bytes(name), nSize);
}
// Unlike StrmDevOpen, no -1 is set here for a call that fails.
CVarlRec::S CVarlRec::DevOpen(S nDevID) { return call(rec::DevOpen, nDevID); }
CVarlRec::S CVarlRec::DevClose(S nDevID) { return call(rec::DevClose, nDevID); }
void CVarlRec::RecordStart() { call(rec::RecordStart); }
void CVarlRec::RecordStop() { call(rec::RecordStop); }
CVarlRec::S CVarlRec::RecordReset() { return call(rec::RecordReset); }
CVarlRec::S CVarlRec::GetRecordEventNum() { return call(rec::GetRecordEventNum); }
// The results come back through the pointers and the span. Their order is the same as in
// CVarlFile::GetMidiEvent, which only adds a track in front of the event number, so a change to
// one list usually concerns both.
CVarlRec::S CVarlRec::GetMidiEvent(L lEventID, L* plShortMsg, L* plShortMsg2, L* plDuration, S* pnMeasID, S* pnBeatID,
                                   S* pnTimeID, S* pnDelay, S* pnType, std::span<std::uint8_t> longMsg, S* pnLongMsgSize,
                                   S* pnReserved) {
    return call(rec::GetMidiEvent, lEventID, plShortMsg, plShortMsg2, plDuration, pnMeasID, pnBeatID, pnTimeID, pnDelay,
                pnType, bytes(longMsg), pnLongMsgSize, pnReserved);
}
void CVarlRec::SetOwnerWnd(L hWnd) { call(rec::SetOwnerWnd, hWnd); }
void CVarlRec::DeleteBuffer(S nBufferNum) { call(rec::DeleteBuffer, nBufferNum); }
void CVarlRec::AboutBox() { call(rec::AboutBox); }

// The file control -----------------------------------------------------------------------------------------

void CVarlFile::Test() { call(file::Test); }
CVarlFile::S CVarlFile::LoadFile(const std::string& path) {
    return callOr(S{-1}, file::LoadFile, path);
}
void CVarlFile::StartEvent() { call(file::StartEvent); }
void CVarlFile::SetWndHandle(L hWnd) { call(file::SetWndHandle, hWnd); }
CVarlFile::S CVarlFile::GetTrackNum() { return call(file::GetTrackNum); }
CVarlFile::L CVarlFile::GetEventNum(S nTrackID) { return call(file::GetEventNum, nTrackID); }
// The six results are passed on by position: three S pointers first, then three L pointers.
void CVarlFile::GetShortEvent(L lTrackID, L lEventID, S* a, S* b, S* c, L* d, L* e, L* f) {
    call(file::GetShortEvent, lTrackID, lEventID, a, b, c, d, e, f);
}
CVarlFile::L CVarlFile::GetLongEventSize(L lTrackID, L lEventID) { return call(file::GetLongEventSize, lTrackID, lEventID); }
// Takes no separate length. Ask GetLongEventSize for the same track and event first and size the
// span from its answer.
void CVarlFile::GetLongEvent(L lTrackID, L lEventID, std::span<std::uint8_t> data) {
    call(file::GetLongEvent, lTrackID, lEventID, bytes(data));
}
CVarlFile::S CVarlFile::GetNoteInfo(L lTrackID, L lEventID, L* a, L* b, L* c) {
    return call(file::GetNoteInfo, lTrackID, lEventID, a, b, c);
}
CVarlFile::L CVarlFile::GetMeasNum() { return call(file::GetMeasNum); }
void CVarlFile::GetMeasParam(L lMeasID, S* pnPakUp, S* pnPakDown, L* plWholeCount, S* pnKeySign, S* pnClockPerMtr,
                             S* pnMi) {
    call(file::GetMeasParam, lMeasID, pnPakUp, pnPakDown, plWholeCount, pnKeySign, pnClockPerMtr, pnMi);
}
CVarlFile::S CVarlFile::GetSMFDeltaTime() { return call(file::GetSMFDeltaTime); }
void CVarlFile::TerminateRead() { call(file::TerminateRead); }
void CVarlFile::CalcMeasTime() { call(file::CalcMeasTime); }
void CVarlFile::ResetBuffer() { call(file::ResetBuffer); }
CVarlFile::S CVarlFile::GetMidiEvent(L lTrackID, L lEventID, L* plShortMsg, L* plShortMsg2, L* plDuration, S* pnMeasID,
                                     S* pnBeatID, S* pnTimeID, S* pnDelay, S* pnType, std::span<std::uint8_t> longMsg,
                                     S* pnLongMsgSize, S* pnReserved) {
    return call(file::GetMidiEvent, lTrackID, lEventID, plShortMsg, plShortMsg2, plDuration, pnMeasID, pnBeatID,
                pnTimeID, pnDelay, pnType, bytes(longMsg), pnLongMsgSize, pnReserved);
}
CVarlFile::S CVarlFile::GetTrackName(S nTrackID, std::span<std::uint8_t> name) {
    return call(file::GetTrackName, nTrackID, bytes(name));
}
// The fallback is -1 and not 0, so that a failed call is not taken for channel 0.
CVarlFile::S CVarlFile::GetChannelID(S nTrackID) {
    return callOr(S{-1}, file::GetChannelID, nTrackID);
}
CVarlFile::S CVarlFile::SaveFile(const std::string& path) {
    return callOr(S{-1}, file::SaveFile, path);
}
void CVarlFile::SetQuantNote(S nQNote) { call(file::SetQuantNote, nQNote); }
CVarlFile::S CVarlFile::AnalySMF() { return call(file::AnalySMF); }
CVarlFile::S CVarlFile::ProgIsUsed(S nProgID) { return call(file::ProgIsUsed, nProgID); }
CVarlFile::S CVarlFile::KeyIsUsed(S nTrackID, S nKey) { return call(file::KeyIsUsed, nTrackID, nKey); }
void CVarlFile::ChangeProg(S nChannel, S nProgID) { call(file::ChangeProg, nChannel, nProgID); }
CVarlFile::S CVarlFile::SetCurrentEvent(S nTrackID, L lEventID) {
    return callOr(S{-1}, file::SetCurrentEvent, nTrackID, lEventID);
}
void CVarlFile::ReQuantize(S nQNote) { call(file::ReQuantize, nQNote); }
// Both paths are plain strings, so swapping them still compiles: the file to read comes first, the
// one to write second.
CVarlFile::S CVarlFile::RcpToMidi(const std::string& source, const std::string& target) {
    return callOr(S{-1}, file::RcpToMidi, source, target);
}
void CVarlFile::AboutBox() { call(file::AboutBox); }

// Returns false while there is no control, so subscribe after Create has succeeded. True only says
// that the request was passed on. A further Create replaces the control, and the sink then has to
// be advised again on the new one.
bool CVarlFile::Advise(com::EventSink* sink) {
    if (!control()) return false;
    control()->Advise(sink);
    return true;
}

// Does nothing without a control, so it may also be called after a failed Create.
void CVarlFile::Unadvise(com::EventSink* sink) {
    if (control()) control()->Unadvise(sink);
}

// The name must match exactly, including case: "CVarlPlay" gives a player, "cvarlplay" gives
// nullptr. The returned wrapper has no control yet; the caller owns it and still has to call
// Create.
std::unique_ptr<CVarlControl> CreateVarlControl(std::string_view className) {
    if (className == "CVarlFile") return std::make_unique<CVarlFile>();
    if (className == "CVarlPlay") return std::make_unique<CVarlPlay>();
    if (className == "CVarlRec") return std::make_unique<CVarlRec>();
    return nullptr;
}

}  // namespace partivona
