// The Qt side of the front end's test binaries: one application object (offscreen unless QT_QPA_PLATFORM
// says otherwise) and one font engine for the whole run, and the engine's drawing pointed at them.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "engine/model/engine_context.h"
#include "engine/render/score_view.h"
#include "platform/gdi/qt_device.h"
#include "platform/gdi/qt_font_engine.h"

namespace partivona::testing {

template <class Application>
class QtTestEnvironment : public ::testing::Environment {
public:
    explicit QtTestEnvironment(std::string name) : name_(std::move(name)) {}

    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        argv_[0] = name_.data();
        if (!QCoreApplication::instance()) app_ = std::make_unique<Application>(argc_, argv_);
        fonts_ = std::make_unique<platform::gdi::QtFontEngine>();
    }
    void TearDown() override {
        fonts_.reset();
        app_.reset();
    }
    static platform::gdi::QtFontEngine& fonts() { return *fonts_; }

    // The engine draws with these fonts, the music font of the source tree and an 800 x 600 screen.
    static void useForEngine() {
        quorbel::renderServices().fontEngine = &fonts();
        quorbel::renderServices().fontFolder = std::string(PARTIVONA_SOURCE_DIR) + "/resources/fonts";
        quorbel::engineContext().makeScreenDC = [] { return platform::gdi::makeScreenDC(fonts(), 800, 600); };
    }

private:
    std::string name_;
    int argc_ = 1;
    char* argv_[2] = {nullptr, nullptr};
    std::unique_ptr<Application> app_;
    static inline std::unique_ptr<platform::gdi::QtFontEngine> fonts_;
};

// How long a wait for a run lasts before it counts as hung: far above any run's time, which depends on the
// machine's load (a sanitizer build on two busy cores takes minutes where a quiet machine takes seconds).
inline constexpr int kHangSeconds = 300;

// Pumps events until done() or the given seconds have passed; false on the timeout. Between turns of the loop
// the thread sleeps a millisecond instead of spinning, so that a worker thread it waits for gets the processor.
inline bool pumpUntil(const std::function<bool()>& done, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace partivona::testing
