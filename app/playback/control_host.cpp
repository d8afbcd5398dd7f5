/*
 * Carries messages and tasks from any thread to the user-interface thread. ControlHost maps window
 * ids to handlers under a mutex and delivers through Qt's queued calls; QtControlSite registers
 * one handler for its lifetime and forwards a control's requests to the host, the widget or the
 * program's shared contexts. The host and the widget must outlive the site, which keeps references
 * to them.
 */
#include "app/playback/control_host.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include "platform/midi/midi_layer.h"
#include "platform/ui/message_box.h"

namespace partivona {

ControlHost::ControlHost() = default;
ControlHost::~ControlHost() = default;

std::uint32_t ControlHost::AddWindow(WindowMessageHandler handler) {
    std::lock_guard lock(mutex_);
    // Ids start at 1, so 0 is not handed out as a window.
    const std::uint32_t id = next_++;
    windows_.emplace(id, std::move(handler));
    return id;
}

void ControlHost::RemoveWindow(std::uint32_t window) {
    std::lock_guard lock(mutex_);
    windows_.erase(window);
}

void ControlHost::PostMessage(std::uint32_t window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    // The queued call runs later from the event loop, even when the sender is already on the
    // user-interface thread, so a handler does not run inside PostMessage. The id is looked up at
    // delivery, not at posting.
    QMetaObject::invokeMethod(
        this,
        [this, window, message, wParam, lParam] {
            WindowMessageHandler handler;
            {
                std::lock_guard lock(mutex_);
                auto it = windows_.find(window);
                if (it == windows_.end()) return;
                // The handler is copied and the lock released before the call, so a handler may
                // itself add or remove windows without a deadlock.
                handler = it->second;
            }
            if (handler) handler(message, wParam, lParam);
        },
        Qt::QueuedConnection);
}

void ControlHost::RunOnUiThread(std::function<void()> task) {
    // A task is not tied to a window id, so removing a window does not cancel it; whatever it
    // captures must still be alive when it runs.
    QMetaObject::invokeMethod(this, [task = std::move(task)] { task(); }, Qt::QueuedConnection);
}

ControlHost& controlHost() {
    static ControlHost host;
    return host;
}

QtControlSite::QtControlSite(ControlHost& host, QWidget& widget, WindowMessageHandler handler)
    : host_(host), widget_(widget), window_(host.AddWindow(std::move(handler))) {}

QtControlSite::~QtControlSite() { host_.RemoveWindow(window_); }

void QtControlSite::postMessage(std::uint32_t window, std::uint32_t message, std::uintptr_t wParam,
                                std::intptr_t lParam) {
    host_.PostMessage(window, message, wParam, lParam);
}

// Handles the events that are pending and returns without waiting for new ones. Queued messages
// can be delivered inside this call.
void QtControlSite::pumpOneMessage() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void QtControlSite::runOnUiThread(std::function<void()> task) { host_.RunOnUiThread(std::move(task)); }

void QtControlSite::invalidate() { widget_.update(); }

platform::ui::MessagePresenter* QtControlSite::messagePresenter() { return platform::ui::uiContext().presenter; }

platform::ui::UiContext* QtControlSite::programUiContext() { return &platform::ui::uiContext(); }

platform::midi::MidiContext* QtControlSite::programMidiContext() { return &platform::midi::midiContext(); }

}  // namespace partivona
