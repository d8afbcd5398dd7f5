// An exception that leaves an event handler is reported in a box and the event loop goes on.
#include "app/shell/guarded_application.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <vector>

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTest>
#include <QThread>
#include <QWidget>

#include "app/shell/dravel_app.h"
#include "engine/model/engine_error.h"
#include "platform/ui/message_box.h"

namespace partivona {
namespace {

constexpr int kWaitMs = 5000;  // bound on waiting for another thread's event

// Throws from its key handler while it has something to throw; counts the keys it handled.
class ThrowingWidget : public QWidget {
public:
    std::function<void()> thrower;
    int handled = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (thrower) {
            // The function is taken out and the member cleared before the call, because nothing
            // after a throw would run. Without this the next key would throw again. A moved-from
            // function has no defined content, hence the explicit null.
            auto pending = std::move(thrower);
            thrower = nullptr;
            pending();
        }
        // Reached only when nothing was thrown, so a count of 0 shows that the exception left the
        // handler.
        ++handled;
        event->accept();
    }
};

class GuardedApplicationTest : public ::testing::Test {
protected:
    void SetUp() override { platform::ui::uiContext().presenter = &presenter; }
    // The presenter is a member of this fixture, so the global context must not keep its address.
    void TearDown() override { platform::ui::uiContext().reset(); }
    platform::ui::RecordingMessagePresenter presenter;
};

TEST_F(GuardedApplicationTest, ExceptionsFromHandlersAreReportedAndTheLoopGoesOn) {
    // The exceptions are caught by the application object, so the test ends here unless the
    // process runs with a GuardedApplication.
    ASSERT_NE(dynamic_cast<GuardedApplication*>(QCoreApplication::instance()), nullptr);
    struct Case {
        const char* label;
        std::function<void()> thrower;
        QString shown;  // what the box names as the failure
    };
    // Three kinds of failure: an exception with its own text, an allocation failure that gets a
    // fixed text, and a thrown int that carries no text.
    const Case cases[] = {
        {"engine contract", [] { throw quorbel::InvalidArgument("GetDrumTable: the drum table array is empty"); },
         "GetDrumTable: the drum table array is empty"},
        {"allocation", [] { throw std::bad_alloc(); }, kOutOfMemoryText},
        {"not a standard exception", [] { throw 7; }, "unknown error"},
    };
    ThrowingWidget widget;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        presenter.shown.clear();
        widget.handled = 0;
        // Copied, because the widget empties its own function when it throws.
        widget.thrower = c.thrower;
        QTest::keyClick(&widget, Qt::Key_A);
        ASSERT_EQ(presenter.shown.size(), 1u);
        EXPECT_EQ(QString::fromStdString(presenter.shown[0].text), QString::fromUtf8(kInternalErrorText).arg(c.shown));
        EXPECT_EQ(presenter.shown[0].style, platform::ui::MB_OK | platform::ui::MB_ICONSTOP);
        EXPECT_EQ(widget.handled, 0);
        // The same widget gets a second key with nothing left to throw: it is handled normally and
        // adds no box.
        QTest::keyClick(&widget, Qt::Key_B);
        EXPECT_EQ(widget.handled, 1);
        EXPECT_EQ(presenter.shown.size(), 1u);
    }
}

// Throws from its handler of user events.
class ThrowingObject : public QObject {
protected:
    bool event(QEvent* event) override {
        // Thrown before the base class sees the event, in whichever thread the object lives.
        if (event->type() == QEvent::User) throw quorbel::InvalidArgument("worker event");
        return QObject::event(event);
    }
};

// Notes the thread that shows each box.
class ThreadNotingPresenter : public platform::ui::RecordingMessagePresenter {
public:
    int present(const platform::ui::Message& message) override {
        // Noted before the base class records the message, so entry i here belongs to entry i of
        // the shown messages.
        threads.push_back(QThread::currentThread());
        return RecordingMessagePresenter::present(message);
    }
    std::vector<QThread*> threads;
};

TEST_F(GuardedApplicationTest, AFailureInAnotherThreadIsReportedByTheUserInterfaceThread) {
    ThreadNotingPresenter noting;
    platform::ui::uiContext().presenter = &noting;
    QThread worker;
    worker.start();
    auto* object = new ThrowingObject;
    // The object moves before the event is posted, so its handler runs in the worker. It has no
    // parent, which Qt requires for such a move.
    object->moveToThread(&worker);
    QCoreApplication::postEvent(object, new QEvent(QEvent::User));
    QElapsedTimer waited;
    waited.start();
    // The box is to come from this thread, so its event loop has to turn here; merely sleeping
    // would never let the report arrive.
    while (noting.shown.empty() && waited.elapsed() < kWaitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(noting.shown.size(), 1u);
    EXPECT_EQ(QString::fromStdString(noting.shown[0].text), QString::fromUtf8(kInternalErrorText).arg("worker event"));
    EXPECT_EQ(noting.threads[0], QCoreApplication::instance()->thread());
    // The object is deleted in its own thread and before quit: with the worker's loop ended, this
    // blocking call would never return.
    QMetaObject::invokeMethod(object, [object] { delete object; }, Qt::BlockingQueuedConnection);
    worker.quit();
    // A QThread must not be destroyed while it still runs.
    worker.wait();
}

}  // namespace
}  // namespace partivona
