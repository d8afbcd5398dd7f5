// One offscreen Qt application for the image tests that load files through Qt's plugins.
#pragma once

#include <QGuiApplication>

namespace platform::image::testing {

inline void EnsureGuiApplication() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "platform_image_tests";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);
}

}  // namespace platform::image::testing
