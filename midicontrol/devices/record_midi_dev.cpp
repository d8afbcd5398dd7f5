/*
 * Takes MIDI input from opening to closing and turns arriving short messages into events on the
 * record track. DevOpen and DevClose count openings, so several users can share one input handle.
 * DevOpen passes the device object to the layer as the callback's instance value, and through it
 * the callback finds the song to append to. m_nState decides whether start, stop and close act on
 * the handle.
 */
#include "midicontrol/devices/record_midi_dev.h"

#include <algorithm>
#include <mutex>

#include "midicontrol/devices/device_error.h"
#include "midicontrol/devices/device_host.h"
#include "midicontrol/devices/stream_playback.h"
#include "midicontrol/song/plindor_context.h"
#include "midicontrol/song/score.h"

using platform::midi::currentMidiLayer;
using platform::midi::HMIDIIN;

namespace {

constexpr DWORD kActiveSensing = 0xFE;

CRecordMidiDev& recorder() { return *plindor::plindorContext().recordSong().m_pRecordDev; }

// The instance is the record device.
void inputCallback(HMIDIIN, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
    if (message != MIM_DATA || !instance) return;
    // Keeps the status byte and two data bytes: 0x403C90 is status 0x90, key 0x3C (60) and
    // velocity 0x40 (64).
    const auto msg = static_cast<MidiShortMsg>(param1 & 0xFFFFFF);
    // Active sensing is a keep-alive that some instruments repeat several times a second;
    // recorded, it would fill the track with events that carry no music.
    if ((msg & 0xFF) == kActiveSensing) return;
    CRecordMidiDev& device = *reinterpret_cast<CRecordMidiDev*>(instance);
    plindor::PlindorContext& context = plindor::plindorContext();
    CScore& play = context.playSong();
    CScore& record = *device.m_pScore;
    std::int32_t meas = 0;
    std::int32_t tick = 0;
    {
        // The play lock keeps the output device from closing under the echo.
        plindor::PlayLock lock(play);
        if (!play.m_strmDevs.empty() && play.m_strmDevs.front()->IsOpen())
            currentMidiLayer().midiOutShortMsg(play.m_strmDevs.front()->m_hStrm, msg);
        // The position is read before waiting for the record lock, so a reader holding that lock
        // cannot delay the time stamp.
        meas = plindor::GetPlayingMeasID();
        tick = plindor::GetPositionInMeasure();
    }
    {
        // The play lock has been released by now. The two locks are not held together here, so
        // this callback sets no lock order that other code must follow.
        std::lock_guard lock(record.m_recordLock);
        CMidiEvent e;
        e.m_nType = MidiType::Short;
        e.m_lShortMsg = msg;
        e.m_lMeasID = meas;
        e.m_lTime = tick;
        record.m_pRecordTrack->AddEvent(std::move(e));
    }
    // exchange tests and sets in one step. After one arming, the first release reads 0 and goes
    // on, the second reads 1 and stops. The arming is used up even when no owner window is set.
    if (isNoteRelease(msg) && device.m_nNotified.exchange(1) == 0) {
        // Read once, so the test and the post use the same window even if DevClose clears the
        // owner meanwhile.
        const std::uint32_t owner = context.ownerWnd;
        if (owner && context.deviceHost) context.deviceHost->postMessage(owner, plindor::kWmRecordRelease, 0, msg);
    }
}

}  // namespace

CRecordMidiDev::~CRecordMidiDev() { CloseInput(); }

void CRecordMidiDev::CloseInput() {
    const HMIDIIN handle = m_hMidiIn;
    if (handle == HMIDIIN{}) return;
    // Leaving Open first makes IsOpen false, so RecordStart and RecordStop no longer act on a
    // handle that is going away.
    m_nState = RecordState::Resetting;
    currentMidiLayer().midiInReset(handle);
    m_nState = RecordState::Closing;
    const MMRESULT result = currentMidiLayer().midiInClose(handle);
    if (result != MMSYSERR_NOERROR)
        plindor::ShowMidiError(result, static_cast<UINT>(m_nDeviceID), handle);
    // Handle, state and count return to their closed values whether or not the close succeeded, so
    // the next DevOpen takes the opening path again.
    m_hMidiIn = HMIDIIN{};
    m_nState = RecordState::Closed;
    m_nOpenCount = 0;
}

namespace plindor {

// Capped before narrowing: 40000 would otherwise come out as -25536 instead of 32767.
std::int16_t GetMidiInNumDevs() { return static_cast<std::int16_t>(std::min<UINT>(currentMidiLayer().midiInGetNumDevs(), 0x7FFF)); }

std::int16_t DevOpen(std::int16_t nDevID) {
    CScore& song = plindorContext().recordSong();
    CRecordMidiDev& device = *song.m_pRecordDev;
    device.m_pScore = &song;
    platform::midi::MidiLayer& layer = currentMidiLayer();
    if (layer.midiInGetNumDevs() == 0) return 0;
    // While the device is open, nDevID is not looked at: asking for another number only adds one
    // to the count.
    if (!device.IsOpen()) {
        if (nDevID != -1) device.m_nDeviceID = nDevID;
        // A handle can remain although the state is not Open; it is closed here so that the new
        // one does not overwrite it.
        if (device.m_hMidiIn.load() != HMIDIIN{}) {
            layer.midiInClose(device.m_hMidiIn);
            device.m_hMidiIn = HMIDIIN{};
        }
        HMIDIIN handle{};
        const MMRESULT result = layer.midiInOpen(&handle, static_cast<UINT>(device.m_nDeviceID), inputCallback,
                                                 reinterpret_cast<DWORD_PTR>(&device));
        // A failed open stores no handle and adds no opening. The overload without a handle is
        // used because there is nothing to reset.
        if (result != MMSYSERR_NOERROR) {
            ShowMidiError(result, static_cast<UINT>(device.m_nDeviceID), MidiDirection::Input);
            return 0;
        }
        // Stored before the state becomes Open, so a thread that sees Open also finds the handle.
        device.m_hMidiIn = handle;
        device.m_nState = RecordState::Open;
    }
    ++device.m_nOpenCount;
    return 0;
}

std::int16_t DevClose() {
    PlindorContext& context = plindorContext();
    CRecordMidiDev& device = recorder();
    // Cleared by every close, even when other openings keep the input running.
    context.ownerWnd = 0;
    // Held at 0 so that surplus closes do no harm to later counting. Two opens and one close leave
    // 1, and the input stays open.
    device.m_nOpenCount = std::max(device.m_nOpenCount - 1, 0);
    if (device.m_nOpenCount == 0 && device.IsOpen()) device.CloseInput();
    return 0;
}

void RecordStart() {
    CRecordMidiDev& device = recorder();
    // Armed before input starts, so a release arriving at once is still announced.
    device.ReArm();
    if (device.IsOpen()) currentMidiLayer().midiInStart(device.m_hMidiIn);
}

void RecordStop() {
    CRecordMidiDev& device = recorder();
    if (device.IsOpen()) currentMidiLayer().midiInStop(device.m_hMidiIn);
}

// Only re-arms the notification; the input and the events recorded so far stay as they are.
std::int16_t RecordReset() {
    recorder().ReArm();
    return 0;
}

std::int16_t GetRecordEventNum() {
    CScore& song = plindorContext().recordSong();
    std::lock_guard lock(song.m_recordLock);
    // The count stops at 32767, while GetRecordedEvent takes a 32-bit index and can reach beyond
    // it.
    return static_cast<std::int16_t>(std::min(song.m_pRecordTrack->GetEventNum(), 0x7FFF));
}

bool GetRecordedEvent(std::int32_t i, CMidiEvent& event) {
    CScore& song = plindorContext().recordSong();
    std::lock_guard lock(song.m_recordLock);
    const CMidiEvent* recorded = song.m_pRecordTrack->GetEvent(i);
    if (!recorded) return false;
    // Copied while the lock is held, because an append or delete by another caller could leave the
    // pointer dangling.
    event = *recorded;
    return true;
}

void SetOwnerWnd(std::uint32_t hWnd) { plindorContext().ownerWnd = hWnd; }

}  // namespace plindor
