/*
 * Gives the controls their shared behaviour and sends device callbacks to one control's site at a
 * time. Constructing a control lists it and adopts the program's user-interface and MIDI state if
 * its site offers them; it takes over the devices only when becomeDeviceReceiver is called. From
 * then on the device host is the single SiteRouter, which forwards to the current site under a
 * mutex. The destructor passes that role to another living control. The remaining methods draw the
 * control, show its about box and copy event data or device names into caller buffers.
 */
#include "midicontrol/controls/varl_control.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "midicontrol/controls/varl_interface.h"
#include "midicontrol/song/midi_event.h"
#include "midicontrol/song/plindor_context.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/midi/midi_layer.h"
#include "platform/ui/message_box.h"

namespace plindor {
namespace {

// The living controls in construction order: when the receiving control goes, the one made before it
// that still lives takes over the device host.
std::vector<VarlControl*>& livingControls() {
    // No lock guards this list, unlike the router's site, so controls must be created and
    // destroyed on one thread.
    static std::vector<VarlControl*> controls;
    return controls;
}

const char* controlName(ControlKind kind) {
    switch (kind) {
    case ControlKind::File: return "VarlFile";
    case ControlKind::Play: return "VarlPlay";
    case ControlKind::Rec: return "VarlRec";
    }
    return "";
}

constexpr int kTextX = 10;
constexpr int kTextY = 10;

}  // namespace

void SiteRouter::postMessage(std::uint32_t window, std::uint32_t message, std::uintptr_t wParam,
                             std::intptr_t lParam) {
    // Held across the call, so another thread's forget() or setSite() cannot return while the old
    // site is still handling the message.
    std::lock_guard lock(mutex_);
    if (site_) site_->postMessage(window, message, wParam, lParam);
}

void SiteRouter::pumpOneMessage() {
    platform::com::ControlSite* site;
    {
        // Held only while copying the pointer, because a control destroyed inside the pump locks
        // this mutex again through site() and forget().
        std::lock_guard lock(mutex_);
        site = site_;
    }
    // The pump may destroy the control; the user-interface thread is the only one that does.
    if (site) site->pumpOneMessage();
}

void SiteRouter::runOnUiThread(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    // With no site the task is dropped, not queued for a later one.
    if (site_) site_->runOnUiThread(std::move(task));
}

bool SiteRouter::hasMainWindow() const {
    std::lock_guard lock(mutex_);
    return site_ && site_->hasMainWindow();
}

void SiteRouter::setSite(platform::com::ControlSite* site) {
    std::lock_guard lock(mutex_);
    site_ = site;
}

void SiteRouter::forget(platform::com::ControlSite* site) {
    std::lock_guard lock(mutex_);
    if (site_ == site) site_ = nullptr;
}

platform::com::ControlSite* SiteRouter::site() const {
    std::lock_guard lock(mutex_);
    return site_;
}

SiteRouter& siteRouter() {
    static SiteRouter router;
    return router;
}

VarlControl::VarlControl(ControlKind kind, platform::com::ControlSite* site) : kind_(kind), site_(site) {
    livingControls().push_back(this);
    if (site) {
        if (platform::ui::UiContext* program = site->programUiContext()) platform::ui::useProgramUiContext(program);
        if (platform::midi::MidiContext* program = site->programMidiContext())
            platform::midi::useProgramMidiContext(program);
    }
    // Follows the context switch above so the presenter is set on the state now in use. A null
    // presenter leaves the existing one in place.
    if (site && site->messagePresenter()) platform::ui::uiContext().presenter = site->messagePresenter();
}

VarlControl::~VarlControl() {
    // Leaves the list first, so the search below cannot choose the dying control. With A, B and C
    // alive and C receiving, destroying C selects B, or A if B has no site.
    std::erase(livingControls(), this);
    SiteRouter& router = siteRouter();
    if (site_ && router.site() == site_) {
        router.forget(site_);
        // The latest living control with a site takes over, so the devices still reach the host.
        for (auto it = livingControls().rbegin(); it != livingControls().rend(); ++it)
            if ((*it)->site_) {
                router.setSite((*it)->site_);
                break;
            }
    }
    // After a handover the host pointer stays valid, since it names the router and not a control.
    // A host installed by other code is left alone.
    if (plindorContext().deviceHost == &router && !router.site()) plindorContext().deviceHost = nullptr;
}

void VarlControl::becomeDeviceReceiver() {
    if (!site_) return;
    siteRouter().setSite(site_);
    plindorContext().deviceHost = &siteRouter();
}

std::uint32_t VarlControl::MiscStatus() const { return varl::kControlMiscStatus; }

void VarlControl::OnDraw(CDC& dc, int left, int top, int right, int bottom) {
    const RECT bounds{left, top, right, bottom};
    dc.FillRect(&bounds, GetStockBrush(WHITE_BRUSH));
    if (kind_ == ControlKind::File) {
        dc.TextOutA(left + kTextX, top + kTextY, std::string_view("SMF Read Ctrl"));
    } else {
        dc.Ellipse(left, top, right, bottom);
    }
}

void VarlControl::AboutBox() {
    const std::string name = controlName(kind_);
    platform::ui::showMessageText(name + " Control, Version 1.0", platform::ui::MB_OK, "About " + name + " Control");
}

void VarlControl::PutEvent(const CMidiEvent& e, std::int32_t* plShortMsg, std::int32_t* plShortMsg2,
                           std::int32_t* plDuration, std::int16_t* pnMeasID, std::int16_t* pnBeatID,
                           std::int16_t* pnTimeID, std::int16_t* pnDelay, std::int16_t* pnType,
                           platform::com::ByteBuffer longMsg, std::int16_t* pnLongMsgSize, std::int16_t* pnReserved) {
    put(plShortMsg, static_cast<std::int32_t>(e.m_lShortMsg));
    put(plShortMsg2, static_cast<std::int32_t>(e.m_lReleaseMsg));
    put(plDuration, e.m_lDuration);
    put(pnMeasID, static_cast<std::int16_t>(e.m_lMeasID));
    put<std::int16_t>(pnBeatID, e.m_byBeatID);
    put(pnTimeID, static_cast<std::int16_t>(e.m_lTime));
    put(pnDelay, static_cast<std::int16_t>(e.m_lDelay));
    put(pnType, e.m_nType);
    const std::span<const std::uint8_t> bytes = e.GetLongMsg();
    // The copy stops at the smaller of message and buffer: 20 bytes into a capacity of 8 copies 8.
    // The size reported below comes from the event, not from this count.
    const std::size_t n = usableBytes(longMsg, static_cast<std::int32_t>(bytes.size()));
    if (n) std::memcpy(longMsg.data, bytes.data(), n);
    put(pnLongMsgSize, e.GetLongMsgSize());
    put(pnReserved, static_cast<std::int16_t>(e.m_nStatus));
}

std::int16_t VarlControl::PutDeviceName(const std::string& name, platform::com::ByteBuffer out, std::int16_t nSize) {
    const std::size_t usable = usableBytes(out, nSize);
    if (usable == 0) return -1;
    std::memset(out.data, 0, usable);
    // One byte is kept for the terminating zero: with 8 usable bytes, "Program Out" becomes
    // "Program".
    std::memcpy(out.data, name.data(), std::min(name.size(), usable - 1));
    return 0;
}

std::size_t VarlControl::usableBytes(const platform::com::ByteBuffer& buffer, std::int32_t n) {
    // Rejects negative sizes before the cast, which would turn them into huge unsigned counts.
    if (!buffer.data || n <= 0 || buffer.capacity <= 0) return 0;
    return static_cast<std::size_t>(std::min(n, buffer.capacity));
}

}  // namespace plindor
