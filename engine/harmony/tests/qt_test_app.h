// The Qt application of the pixel tests: made once, offscreen unless a platform is set, kept until the
// process ends.
#pragma once

#include <QGuiApplication>

namespace harmony_test {

inline void startQtApp() {
    if (QGuiApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "engine_harmony_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

}  // namespace harmony_test
