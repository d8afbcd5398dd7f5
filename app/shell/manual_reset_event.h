// A manual-reset event: set and reset by a worker, waited on with a bound or only tested by the
// user-interface thread (which never blocks on it without a bound).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace partivona {

class ManualResetEvent {
public:
    explicit ManualResetEvent(bool signalled = false) : signalled_(signalled) {}

    void set() {
        {
            std::lock_guard lock(mutex_);
            signalled_ = true;
        }
        changed_.notify_all();
    }
    void reset() {
        std::lock_guard lock(mutex_);
        signalled_ = false;
    }
    bool isSet() const {
        std::lock_guard lock(mutex_);
        return signalled_;
    }
    // True when the event is set within the time.
    bool waitFor(std::chrono::milliseconds timeout) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [this] { return signalled_; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool signalled_;
};

}  // namespace partivona
