// The program's QApplication. An exception that leaves an event handler (an engine call refusing its
// arguments, a failed allocation) must not end the program with the user's scores unsaved: notify()
// catches it at the event loop's boundary, reports it in a message box, and the loop goes on with every
// document as it was. A failure in another thread's event loop is reported by the user-interface thread.
#pragma once

#include <QApplication>

namespace partivona {

// The report's text; %1 is the exception's own message.
inline constexpr const char* kInternalErrorText =
    "An internal error stopped the last operation:\n%1\n\nYour scores are still open. Save them, under new "
    "names if in doubt.";

class GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    void report(const QString& what);

    bool reporting_ = false;  // a box is up: a further failure goes to the log, not into a second box
};

}  // namespace partivona
