/*
 * Carries calls from recognition worker threads to Qt's side: progress is posted as events without
 * waiting, while callBlocking returns only when its call has run.
 */
#include "app/frontend/qt_recognition_events.h"

#include <QCoreApplication>
#include <QThread>

namespace partivona {

// The type number is registered on the first call; later calls return the same one.
QEvent::Type RecognitionProgressEvent::eventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void QueuedProgressSink::PostProgress(std::uintptr_t window, std::uint32_t message, std::uintptr_t wParam,
                                      std::intptr_t lParam) {
    // postEvent takes ownership of the event.
    if (QObject* receiver = receiver_.data())
        QCoreApplication::postEvent(receiver, new RecognitionProgressEvent(window, message, wParam, lParam));
}

void QtUiThreadCalls::callBlocking(const std::function<void()>& call) {
    QCoreApplication* app = QCoreApplication::instance();
    // A blocking queued call to the caller's own thread would deadlock, so it runs directly.
    if (!app || QThread::currentThread() == app->thread()) {
        call();
        return;
    }
    QMetaObject::invokeMethod(app, [&call] { call(); }, Qt::BlockingQueuedConnection);
}

}  // namespace partivona
