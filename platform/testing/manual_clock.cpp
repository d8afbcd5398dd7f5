/*
 * Keeps simulated time that advances only when as many threads sleep in waitUntil() as take part.
 * Each sleeper puts a record in a shared list; a notification or a move of time takes the record
 * out and wakes its thread. One mutex guards the time, the list and the thread count.
 */
#include "platform/testing/manual_clock.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>

namespace platform {

// Lives on the stack of waitUntil(). Whoever wakes the thread removes the pointer first, under the
// mutex, so the list holds no finished waits.
struct ManualClock::Waiter {
    const ClockCondition* cond = nullptr;
    ClockTime deadline{};
    bool woken = false;
    bool timedOut = false;
    std::condition_variable cv;
};

ManualClock::ManualClock(ClockTime start) : now_(start) {}

ManualClock::~ManualClock() = default;

ClockTime ManualClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

bool ManualClock::waitUntil(ClockCondition& cond, std::unique_lock<std::mutex>& userLock, ClockTime deadline) {
    std::unique_lock lock(mutex_);
    if (deadline <= now_) return false;
    Waiter self;
    self.cond = &cond;
    self.deadline = deadline;
    waiters_.push_back(&self);
    ++activity_;
    // Released only once the wait is listed and with mutex_ still held, so a notification sent
    // after the caller's state changes finds this waiter.
    userLock.unlock();
    // May wake this very thread: with one thread, time 0 and deadline 5, time becomes 5 and the
    // loop below is skipped.
    moveWhenIdle();
    while (!self.woken) {
        const std::uint64_t seen = activity_;
        if (self.cv.wait_for(lock, kStallLimit) == std::cv_status::timeout && !self.woken && activity_ == seen) {
            std::fprintf(stderr, "ManualClock: nothing moved for %lld s of real time (%d threads take part, %zu wait)\n",
                         static_cast<long long>(kStallLimit.count()), threads_, waiters_.size());
            std::abort();
        }
    }
    // Released before the caller's lock is taken again, since a thread holding that lock may be
    // waiting for mutex_ in notifyAll().
    lock.unlock();
    userLock.lock();
    return !self.timedOut;
}

void ManualClock::notifyAll(ClockCondition& cond) {
    std::lock_guard lock(mutex_);
    ++activity_;
    // Removed here and not by the woken thread, so that it counts as running at once and time
    // cannot jump before it gets going.
    std::erase_if(waiters_, [&cond](Waiter* w) {
        if (w->cond != &cond) return false;
        w->woken = true;
        w->cv.notify_one();
        return true;
    });
}

void ManualClock::enterThread() {
    std::lock_guard lock(mutex_);
    ++threads_;
    ++activity_;
}

void ManualClock::exitThread() {
    std::lock_guard lock(mutex_);
    --threads_;
    ++activity_;
    // The leaving thread may have been the last one not waiting.
    moveWhenIdle();
}

int ManualClock::threads() const {
    std::lock_guard lock(mutex_);
    return threads_;
}

int ManualClock::waiting() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(waiters_.size());
}

void ManualClock::moveWhenIdle() {
    if (waiters_.empty() || static_cast<int>(waiters_.size()) < threads_) return;
    const auto earliest = std::min_element(waiters_.begin(), waiters_.end(),
                                           [](const Waiter* a, const Waiter* b) { return a->deadline < b->deadline; });
    const ClockTime next = (*earliest)->deadline;
    if (next == kNoDeadline) {
        std::fprintf(stderr, "ManualClock: all %zu waiting threads wait without a deadline at %lld us\n",
                     waiters_.size(), static_cast<long long>(now_.count()));
        std::abort();
    }
    now_ = std::max(now_, next);
    ++activity_;
    // Wakes all that are due, not just the earliest: deadlines 5, 5 and 9 move time to 5, wake two
    // and leave the third asleep.
    std::erase_if(waiters_, [this](Waiter* w) {
        if (w->deadline > now_) return false;
        w->woken = true;
        w->timedOut = true;
        w->cv.notify_one();
        return true;
    });
}

}  // namespace platform
