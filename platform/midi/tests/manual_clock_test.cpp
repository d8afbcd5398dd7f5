// The manual clock: time moves only when every thread that takes part waits, to the earliest deadline.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/manual_clock.h"

using platform::ClockCondition;
using platform::ClockThread;
using platform::ClockTime;
using platform::ManualClock;
using namespace std::chrono_literals;

namespace {

// The sleeping threads and the test body all append here, so both the append and the copy handed
// out are made under the mutex.
class Log {
public:
    void add(std::string what, ClockTime at) {
        std::lock_guard lock(mutex_);
        // An entry is the name, "@" and the time in microseconds, as in "b@10".
        entries_.push_back(what + "@" + std::to_string(at.count()));
    }
    std::vector<std::string> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
};

}  // namespace

TEST(ManualClock, SleepersWakeInDeadlineOrderAtTheirExactTimes) {
    ManualClock clock;
    Log log;
    {
        ClockThread a(clock, [&] {
            clock.sleepFor(30us);
            log.add("a", clock.now());
        });
        ClockThread b(clock, [&] {
            clock.sleepFor(10us);
            log.add("b", clock.now());
            clock.sleepFor(10us);
            log.add("b", clock.now());
        });
        // The main thread takes part too, so its wait lets time go 0, 10 (b), 20 (b), 30 (a) and
        // at last 100.
        clock.sleepFor(100us);
        log.add("main", clock.now());
    }
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"b@10", "b@20", "a@30", "main@100"}));
    EXPECT_EQ(clock.threads(), 1);
}

TEST(ManualClock, ATimeStandsStillWhileAThreadThatTakesPartRuns) {
    ManualClock clock;
    std::atomic<bool> woke{false};
    ClockThread sleeper(clock, [&] {
        clock.sleepFor(1s);
        woke = true;
    });
    // This thread takes part and does not wait: however long it runs, the sleeper stays asleep.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(clock.now(), ClockTime{0});
    EXPECT_FALSE(woke);
    // Now both threads wait: time goes to 1 s, where the sleeper wakes, and then to 2 s.
    clock.sleepFor(2s);
    EXPECT_TRUE(woke);
    EXPECT_EQ(clock.now(), ClockTime{2000000});
}

TEST(ManualClock, ANotifiedThreadRunsBeforeTimeMovesOn) {
    ManualClock clock;
    std::mutex mutex;
    ClockCondition cond(clock);
    bool ready = false;
    ClockTime seen{-1};
    ClockThread waiter(clock, [&] {
        // ready is set and tested under this mutex, so a notification given before the wait begins
        // is not missed.
        std::unique_lock lock(mutex);
        while (!ready) cond.wait(lock);
        seen = clock.now();
        clock.sleepFor(5us);  // counted from the time it was woken
    });
    // Moves the clock to 7 while the waiter, which has no deadline, stays in its wait.
    clock.sleepFor(7us);
    {
        std::lock_guard lock(mutex);
        ready = true;
    }
    cond.notifyAll();
    // The waiter must note 7 before this wait moves time; its own sleep then ends at 12 and this
    // one at 107.
    clock.sleepFor(100us);
    waiter.join();
    EXPECT_EQ(seen, ClockTime{7});
    EXPECT_EQ(clock.now(), ClockTime{107});
}

TEST(ManualClock, AWaitWithAPastDeadlineReturnsAtOnce) {
    ManualClock clock(ClockTime{50});
    std::mutex mutex;
    ClockCondition cond(clock);
    std::unique_lock lock(mutex);
    // A deadline equal to the present time already counts as past: the answer is false, with the
    // lock held again.
    EXPECT_FALSE(cond.waitUntil(lock, ClockTime{50}));
    EXPECT_TRUE(lock.owns_lock());
    EXPECT_EQ(clock.now(), ClockTime{50});
}

TEST(SteadyClock, SleepsAtLeastAsLongAsAsked) {
    platform::Clock& clock = platform::steadyClock();
    const ClockTime start = clock.now();
    clock.sleepFor(2ms);
    // Only the lower bound is tested, since a real sleep may run over by an amount the system
    // decides.
    EXPECT_GE(clock.now() - start, ClockTime{2000});
}
