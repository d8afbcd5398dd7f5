// The program's side of the component layer: window ids for the program's windows and for each hosted
// control, message posting between them from any thread, and the site each control is given.
//
// Window ids are small integers handed out in order and never reused in a run, so a 16-bit value carries
// one exactly. A message posted to an id reaches its window on the user-interface thread; a message to an
// id whose window is gone is dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include <QObject>

#include "platform/com/control.h"

class QWidget;

namespace partivona {

using WindowMessageHandler = std::function<void(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)>;

class ControlHost : public QObject {
public:
    ControlHost();
    ~ControlHost() override;

    // A new window id for handler (user-interface thread); messages posted to it reach the handler until
    // it is removed.
    std::uint32_t AddWindow(WindowMessageHandler handler);
    void RemoveWindow(std::uint32_t window);
    // Any thread.
    void PostMessage(std::uint32_t window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
    void RunOnUiThread(std::function<void()> task);

    // Whether the program has its main window (MIDI error boxes are shown only then).
    bool hasMainWindow = true;

private:
    std::mutex mutex_;
    std::uint32_t next_ = 1;
    std::map<std::uint32_t, WindowMessageHandler> windows_;
};

// The host of the program (made on first use, on the user-interface thread).
ControlHost& controlHost();

// The site of one hosted control: its window id, the host's posting, one pass of the event loop as the
// pump, repainting of its widget.
class QtControlSite final : public platform::com::ControlSite {
public:
    QtControlSite(ControlHost& host, QWidget& widget, WindowMessageHandler handler);
    ~QtControlSite() override;
    QtControlSite(const QtControlSite&) = delete;
    QtControlSite& operator=(const QtControlSite&) = delete;

    std::uint32_t windowId() const override { return window_; }
    void postMessage(std::uint32_t window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;
    void pumpOneMessage() override;
    void runOnUiThread(std::function<void()> task) override;
    void invalidate() override;
    bool hasMainWindow() const override { return host_.hasMainWindow; }
    platform::ui::MessagePresenter* messagePresenter() override;
    platform::ui::UiContext* programUiContext() override;
    platform::midi::MidiContext* programMidiContext() override;

private:
    ControlHost& host_;
    QWidget& widget_;
    std::uint32_t window_;
};

}  // namespace partivona
