// A clock for tests whose time moves only when every thread that takes part in it waits: it then jumps
// to the earliest deadline among the waiting threads and wakes the threads due then. Runs are exact and
// repeatable and take no real time.
//
// The thread that makes the clock takes part until the clock is destroyed; other threads take part
// while they run as ClockThread (or between enterThread and exitThread). A thread that takes part waits
// only through the clock, or briefly on a lock.
//
// A run that cannot move (every thread waits without a deadline, or a thread that takes part blocks
// elsewhere for longer than kStallLimit of real time while the others wait) is reported on the standard
// error stream and aborted, so that a faulty test fails instead of hanging.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/core/clock.h"

namespace platform {

class ManualClock final : public Clock {
public:
    static constexpr std::chrono::seconds kStallLimit{60};

    explicit ManualClock(ClockTime start = ClockTime{0});
    ~ManualClock() override;
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    ClockTime now() const override;
    bool waitUntil(ClockCondition& cond, std::unique_lock<std::mutex>& lock, ClockTime deadline) override;
    void notifyAll(ClockCondition& cond) override;
    void enterThread() override;
    void exitThread() override;

    // Threads taking part, and those of them waiting now.
    int threads() const;
    int waiting() const;

private:
    struct Waiter;
    // With the lock held: when every thread that takes part waits, moves time and wakes who is due.
    void moveWhenIdle();

    mutable std::mutex mutex_;
    ClockTime now_;
    int threads_ = 1;
    std::vector<Waiter*> waiters_;  // asleep: not yet woken
    std::uint64_t activity_ = 0;    // counts waits, wakes and moves (the stall check)
};

}  // namespace platform
