// What the host of a control gives the MIDI devices: window messages posted from any thread, the pump of
// the play control's window while stopping, and the user-interface thread for error boxes that arise on
// a device's thread. The program's control site implements it; tests give their own.
#pragma once

#include <cstdint>
#include <functional>

namespace plindor {

inline constexpr std::uint32_t kWmUser = 0x0400;
inline constexpr std::uint32_t kWmRecordRelease = kWmUser + 8;  // 1032: a note release was recorded
inline constexpr std::uint32_t kWmPlayEnd = kWmUser + 145;      // 1169: a repeated play reached its end
inline constexpr std::uint32_t kWmPlayBeat = kWmUser + 514;     // 1538: lParam = measure | beat << 8

class DeviceHost {
public:
    virtual ~DeviceHost() = default;
    // Posts a message to a window of the host; any thread; never blocks.
    virtual void postMessage(std::uint32_t window, std::uint32_t message, std::uintptr_t wParam,
                             std::intptr_t lParam) = 0;
    // Hands one pending message of the play control's window to the message loop (user-interface thread).
    virtual void pumpOneMessage() = 0;
    // Runs task on the user-interface thread soon; any thread; never blocks.
    virtual void runOnUiThread(std::function<void()> task) = 0;
    // Whether the application has a main window (error boxes are shown only then).
    virtual bool hasMainWindow() const = 0;
};

}  // namespace plindor
