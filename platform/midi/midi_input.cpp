/*
 * Carries short messages from a back end's port to the callback on a separate thread, so that a
 * slow callback does not hold up the port. receive packs and time-stamps a message and queues it
 * under mutex_; run takes messages off in order and calls the callback with the lock released.
 * close sets closing_, drops the port and then joins the thread, in that order.
 */
#include "platform/midi/midi_input.h"

#include <cassert>

namespace platform::midi {

InputDevice::InputDevice(Clock& clock, HMIDIIN handle, MidiInProc callback, DWORD_PTR instance)
    : clock_(clock), handle_(handle), callback_(callback), instance_(instance), wake_(clock) {
    thread_ = ClockThread(clock_, [this] { run(); });
}

InputDevice::~InputDevice() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    dropPort();
    wake_.notifyAll();
    assert(!thread_.joinable() || thread_.get_id() != std::this_thread::get_id());
    if (thread_.joinable()) thread_.join();
}

MMRESULT InputDevice::open(MidiBackend& backend, std::size_t index) {
    std::unique_ptr<MidiInPort> port;
    const MMRESULT result = backend.openInput(index, *this, port);
    if (result != MMSYSERR_NOERROR) return result;
    std::lock_guard lock(portMutex_);
    port_ = std::move(port);
    return MMSYSERR_NOERROR;
}

void InputDevice::dropPort() {
    std::unique_ptr<MidiInPort> port;
    {
        std::lock_guard lock(portMutex_);
        port = std::move(port_);
    }
    port.reset();  // its receive calls end here; they may be waiting on mutex_, so it is not held
}

void InputDevice::receive(std::span<const std::uint8_t> message) {
    if (message.empty() || message[0] < 0x80 || message[0] == kSysEx || message[0] == kSysExEnd) return;
    DWORD packed = message[0];
    // The status goes into the lowest byte and the data bytes above it: 90 3C 64 becomes 0x643C90.
    // Bytes after the third are ignored.
    for (std::size_t i = 1; i < message.size() && i < 3; ++i) packed |= static_cast<DWORD>(message[i] & 0x7F) << (8 * i);
    {
        std::lock_guard lock(mutex_);
        if (!started_ || closing_ || queue_.size() >= kMaxQueued) return;
        queue_.push_back(Arrived{packed, clock_.now()});
    }
    wake_.notifyAll();
}

MMRESULT InputDevice::start() {
    std::lock_guard lock(mutex_);
    if (closing_) return MMSYSERR_INVALHANDLE;
    // A second start while started keeps the old time origin; after a stop, times count from 0
    // again.
    if (!started_) {
        started_ = true;
        startedAt_ = clock_.now();
    }
    return MMSYSERR_NOERROR;
}

MMRESULT InputDevice::stop() {
    std::lock_guard lock(mutex_);
    if (closing_) return MMSYSERR_INVALHANDLE;
    started_ = false;
    queue_.clear();
    return MMSYSERR_NOERROR;
}

MMRESULT InputDevice::close(bool& ownThread) {
    ownThread = std::this_thread::get_id() == thread_.get_id();
    {
        std::lock_guard lock(mutex_);
        if (closing_) return MMSYSERR_INVALHANDLE;
        closing_ = true;
        started_ = false;
        queue_.clear();
    }
    dropPort();
    wake_.notifyAll();
    // The join is what keeps callbacks from coming after the return. The delivery thread cannot
    // join itself; it ends once its callback returns and run sees closing_.
    if (!ownThread && thread_.joinable()) thread_.join();
    return MMSYSERR_NOERROR;
}

bool InputDevice::finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

void InputDevice::run() {
    makeThisThreadTimeCritical(0);
    std::unique_lock lock(mutex_);
    while (!closing_) {
        if (queue_.empty()) {
            wake_.wait(lock);
            continue;
        }
        const Arrived arrived = queue_.front();
        queue_.pop_front();
        // Clock counts are microseconds, so 1234567 after the start gives 1234 ms. stop empties
        // the queue, so no message here is older than startedAt_.
        const auto ms = static_cast<DWORD>(((arrived.at - startedAt_).count() / 1000) & 0xFFFFFFFF);
        lock.unlock();
        if (callback_) {
            const CallbackScope scope;
            callback_(handle_, MIM_DATA, instance_, arrived.message, ms);
        }
        lock.lock();
    }
    finished_ = true;
}

}  // namespace platform::midi
