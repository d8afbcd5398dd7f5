// What the three controls share: their site, the module's router of device host calls to the site of the
// control that receives the play song's events, the about box and the drawing.
//
// Receivers: a song remembers the control that receives its events (the file song the last file control
// that called LoadFile, SaveFile or RcpToMidi, or was constructed; the play song the last play control
// constructed or that called PlayStart, StrmDevOpen or SaveFile; the record song the last record control
// that called DevOpen). A control that is destroyed stops being a receiver: its song then has none (or,
// for the device host, the previous living control), so no event reaches a destroyed control.
//
// Threads: the controls run on the host's user-interface thread; the router is called from any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "midicontrol/devices/device_host.h"
#include "platform/com/control.h"

class CDC;
class CMidiEvent;

namespace plindor {

// The device host of the module: forwards to the site of the receiving control, drops calls while
// there is none.
class SiteRouter final : public DeviceHost {
public:
    void postMessage(std::uint32_t window, std::uint32_t message, std::uintptr_t wParam,
                     std::intptr_t lParam) override;
    void pumpOneMessage() override;
    void runOnUiThread(std::function<void()> task) override;
    bool hasMainWindow() const override;

    // The site calls go to (null: none).
    void setSite(platform::com::ControlSite* site);
    // Forgets site when it is the current one.
    void forget(platform::com::ControlSite* site);
    platform::com::ControlSite* site() const;

private:
    mutable std::recursive_mutex mutex_;
    platform::com::ControlSite* site_ = nullptr;
};

enum class ControlKind : std::uint8_t { File, Play, Rec };

// Stores value where the caller asked for it; a null place asks for nothing.
template <typename T> void put(T* out, T value) {
    if (out) *out = value;
}

class VarlControl : public platform::com::Control {
public:
    VarlControl(ControlKind kind, platform::com::ControlSite* site);
    ~VarlControl() override;
    VarlControl(const VarlControl&) = delete;
    VarlControl& operator=(const VarlControl&) = delete;

    std::uint32_t MiscStatus() const override;
    // White background; the file control writes "SMF Read Ctrl" at (10, 10), the others draw an ellipse.
    void OnDraw(CDC& dc, int left, int top, int right, int bottom) override;
    // Shows the control's about box (caption "About VarlFile Control", text "VarlFile Control, Version 1.0").
    void AboutBox();
    ControlKind kind() const { return kind_; }
    platform::com::ControlSite* site() const { return site_; }

protected:
    // Makes this control's site the one the devices talk to.
    void becomeDeviceReceiver();
    // How many of n bytes a buffer argument can take: n, cut to its capacity (0 without a buffer or for n <= 0).
    static std::size_t usableBytes(const platform::com::ByteBuffer& buffer, std::int32_t n);
    // Writes an event's fields to the out arguments of GetMidiEvent (any may be null) and its long message
    // into the buffer, never past it.
    static void PutEvent(const CMidiEvent& e, std::int32_t* plShortMsg, std::int32_t* plShortMsg2,
                         std::int32_t* plDuration, std::int16_t* pnMeasID, std::int16_t* pnBeatID,
                         std::int16_t* pnTimeID, std::int16_t* pnDelay, std::int16_t* pnType,
                         platform::com::ByteBuffer longMsg, std::int16_t* pnLongMsgSize, std::int16_t* pnReserved);
    // A device name into nSize bytes of the buffer (never past its capacity), zero-filled, ending within
    // them: 0, or -1 when nSize <= 0 or there is no buffer.
    static std::int16_t PutDeviceName(const std::string& name, platform::com::ByteBuffer out, std::int16_t nSize);

    // Guards a method against being entered again by the pump while it runs.
    class ReentryGuard {
    public:
        explicit ReentryGuard(bool& busy) : busy_(busy), entered_(!busy) { busy_ = true; }
        ~ReentryGuard() {
            if (entered_) busy_ = false;
        }
        bool entered() const { return entered_; }

    private:
        bool& busy_;
        bool entered_;
    };

private:
    ControlKind kind_;
    platform::com::ControlSite* site_;
};

// The module's router (a module-wide object).
SiteRouter& siteRouter();

}  // namespace plindor
