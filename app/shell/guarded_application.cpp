/*
 * Passes each event through a try block in notify() and hands what it catches to report(), which
 * moves to the user-interface thread and shows one box at a time, logging the rest.
 */
#include "app/shell/guarded_application.h"

#include <exception>
#include <new>

#include <QThread>

#include "app/shell/dravel_app.h"
#include "platform/ui/message_box.h"

namespace partivona {

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        // std::bad_alloc is a std::exception too, so its handler has to come first to be reached.
        report(QString::fromUtf8(kOutOfMemoryText));
    } catch (const std::exception& e) {
        report(QString::fromUtf8(e.what()));
    } catch (...) {
        report(QStringLiteral("unknown error"));
    }
    return false;
}

void GuardedApplication::report(const QString& what) {
    const QString text = QString::fromUtf8(kInternalErrorText).arg(what);
    // Message boxes belong to the user-interface thread.
    if (QThread::currentThread() != thread()) {
        // The text is captured by value because the reference may be gone when the queued call
        // runs.
        QMetaObject::invokeMethod(this, [this, what] { report(what); }, Qt::QueuedConnection);
        return;
    }
    if (reporting_) {
        qWarning("%s", qPrintable(text));
        return;
    }
    reporting_ = true;
    // Catching here keeps a failed box from throwing out of notify() and lets reporting_ be
    // cleared afterwards.
    try {
        platform::ui::showMessageText(text.toStdString(), platform::ui::MB_OK | platform::ui::MB_ICONSTOP);
    } catch (...) {
        qWarning("%s", qPrintable(text));
    }
    reporting_ = false;
}

}  // namespace partivona
