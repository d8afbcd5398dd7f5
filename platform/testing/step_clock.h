// A clock for single-threaded tests that moves only when the test says: it never waits, and waking
// does nothing.
#pragma once

#include <chrono>
#include <mutex>

#include "platform/core/clock.h"

namespace platform::testing {

class StepClock : public Clock {
public:
    ClockTime now() const override { return now_; }
    bool waitUntil(ClockCondition&, std::unique_lock<std::mutex>&, ClockTime) override { return false; }
    void notifyAll(ClockCondition&) override {}
    void advanceMs(int ms) { now_ += std::chrono::milliseconds(ms); }

private:
    ClockTime now_{std::chrono::milliseconds(1000)};
};

}  // namespace platform::testing
