// Time for code that waits: the steady clock, or in tests a manual clock (platform/testing/manual_clock.h)
// whose time moves only when every thread that uses it waits.
//
// Times are microseconds. A thread waits through a ClockCondition (a condition variable that the clock
// knows), so that a manual clock sees every wait and every notification. Threads that wait through a
// clock are started with ClockThread, which tells the clock they take part before they run.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace platform {

using ClockTime = std::chrono::microseconds;
inline constexpr ClockTime kNoDeadline = ClockTime::max();

class ClockCondition;

class Clock {
public:
    virtual ~Clock() = default;

    virtual ClockTime now() const = 0;
    // Releases lock, waits until cond is notified or the clock reaches deadline, and takes lock again.
    // False when the deadline passed. It may also return without either: callers test their state again.
    virtual bool waitUntil(ClockCondition& cond, std::unique_lock<std::mutex>& lock, ClockTime deadline) = 0;
    virtual void notifyAll(ClockCondition& cond) = 0;
    // A thread that waits through the clock enters before it starts and exits when it ends.
    virtual void enterThread() {}
    virtual void exitThread() {}

    void sleepUntil(ClockTime deadline);
    void sleepFor(ClockTime duration) { sleepUntil(now() + duration); }
};

class ClockCondition {
public:
    explicit ClockCondition(Clock& clock) : clock_(&clock) {}
    ClockCondition(const ClockCondition&) = delete;
    ClockCondition& operator=(const ClockCondition&) = delete;

    bool waitUntil(std::unique_lock<std::mutex>& lock, ClockTime deadline) {
        return clock_->waitUntil(*this, lock, deadline);
    }
    void wait(std::unique_lock<std::mutex>& lock) { clock_->waitUntil(*this, lock, kNoDeadline); }
    void notifyAll() { clock_->notifyAll(*this); }
    Clock& clock() const { return *clock_; }

private:
    friend class SteadyClock;
    Clock* clock_;
    std::condition_variable cv_;  // the steady clock's wait
};

// std::chrono::steady_clock, counted from its own epoch.
class SteadyClock final : public Clock {
public:
    ClockTime now() const override {
        return std::chrono::duration_cast<ClockTime>(std::chrono::steady_clock::now().time_since_epoch());
    }
    bool waitUntil(ClockCondition& cond, std::unique_lock<std::mutex>& lock, ClockTime deadline) override {
        if (deadline == kNoDeadline) {
            cond.cv_.wait(lock);
            return true;
        }
        const std::chrono::steady_clock::time_point until(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(deadline));
        return cond.cv_.wait_until(lock, until) == std::cv_status::no_timeout;
    }
    void notifyAll(ClockCondition& cond) override { cond.cv_.notify_all(); }
};

// The one steady clock of the process (it holds no state).
inline SteadyClock& steadyClock() {
    static SteadyClock clock;
    return clock;
}

inline void Clock::sleepUntil(ClockTime deadline) {
    std::mutex mutex;
    ClockCondition cond(*this);
    std::unique_lock lock(mutex);
    while (now() < deadline) waitUntil(cond, lock, deadline);
}

// A thread that takes part in a clock from before it starts until it ends. Joined on destruction.
class ClockThread {
public:
    ClockThread() = default;
    template <class F>
    ClockThread(Clock& clock, F&& body) {
        clock.enterThread();
        try {
            thread_ = std::thread([&clock, body = std::forward<F>(body)]() mutable {
                struct Exit {
                    Clock& clock;
                    ~Exit() { clock.exitThread(); }
                } exit{clock};
                body();
            });
        } catch (...) {
            clock.exitThread();
            throw;
        }
    }
    ClockThread(ClockThread&&) noexcept = default;
    ClockThread& operator=(ClockThread&& other) noexcept {
        if (thread_.joinable()) thread_.join();
        thread_ = std::move(other.thread_);
        return *this;
    }
    ~ClockThread() {
        if (thread_.joinable()) thread_.join();
    }

    bool joinable() const { return thread_.joinable(); }
    void join() { thread_.join(); }
    std::thread::id get_id() const { return thread_.get_id(); }

private:
    std::thread thread_;
};

}  // namespace platform
