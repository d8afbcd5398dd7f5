// The workers' Qt side: engine progress and the wizard worker's end as queued events to a receiver on the
// user-interface thread, and blocking queued calls onto that thread.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>

#include "app/frontend/recognize_workers.h"
#include "recognition/frame/recognition_context.h"

namespace partivona {

// A progress post: message 1536 or 1284 with its two parameters.
class RecognitionProgressEvent : public QEvent {
public:
    static QEvent::Type eventType();
    RecognitionProgressEvent(std::uintptr_t window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
        : QEvent(eventType()), window(window), message(message), wParam(wParam), lParam(lParam) {}
    std::uintptr_t window;
    std::uint32_t message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
};

// Posts every progress call as a RecognitionProgressEvent to the receiver (never blocks; nothing once the
// receiver is gone).
class QueuedProgressSink : public recognition::ProgressSink {
public:
    explicit QueuedProgressSink(QObject* receiver) : receiver_(receiver) {}
    void PostProgress(std::uintptr_t window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;

private:
    QPointer<QObject> receiver_;
};

// Blocking queued calls onto the thread of the application object.
class QtUiThreadCalls : public UiThreadCalls {
public:
    void callBlocking(const std::function<void()>& call) override;
};

}  // namespace partivona
