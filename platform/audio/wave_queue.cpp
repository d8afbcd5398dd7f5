/*
 * Keeps the buffer queues behind wave input and output and hands finished buffers back on a thread
 * of their own. Callers queue headers, the device thread fills or empties the front one through
 * deliver() or consume(), and finishFront() marks it done and posts it to the DoneNotifier. A
 * stream's mutex guards its queue and flags. It is released around calls that start, stop or close
 * the device, because the device thread needs it to finish its block.
 */
#include "platform/audio/wave_queue.h"

#include <algorithm>
#include <cstring>

namespace platform::audio {

namespace {
// Bound on a reset waiting for the buffers it hands back to reach the sink.
constexpr std::chrono::milliseconds kResetDeliveryWait{2000};
}  // namespace

// The thread may run before the constructor ends, so the members run() uses must be declared ahead
// of thread_.
DoneNotifier::DoneNotifier(WaveSink* sink, WaveDirection direction)
    : sink_(sink), direction_(direction), thread_([this] { run(); }) {}

DoneNotifier::~DoneNotifier() { stop(); }

void DoneNotifier::post(WAVEHDR* header) {
    {
        std::lock_guard lock(mutex_);
        // Headers posted after stop() are dropped; those already pending are still delivered.
        if (stopping_) return;
        pending_.push_back(header);
    }
    wake_.notify_one();
}

void DoneNotifier::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    // A sink that ends the stream from waveDone() is on this very thread, which cannot join
    // itself. A second stop() finds nothing to join.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool DoneNotifier::waitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // busy_ covers the header that has left pending_ but is still inside waveDone(). The result is
    // false when the timeout passes first.
    return idle_.wait_for(lock, timeout, [this] { return pending_.empty() && !busy_; });
}

void DoneNotifier::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
        // Tested instead of stopping_, so the thread empties the list before it ends.
        if (pending_.empty()) {  // stopping, everything delivered
            idle_.notify_all();
            return;
        }
        WAVEHDR* header = pending_.front();
        pending_.pop_front();
        busy_ = true;
        // The sink runs unlocked, so it can queue the buffer again or reset the stream, which
        // posts to this notifier.
        lock.unlock();
        if (sink_) sink_->waveDone(header, direction_);
        lock.lock();
        busy_ = false;
        if (pending_.empty()) idle_.notify_all();
    }
}

namespace {

MMRESULT prepareHeader(WAVEHDR* h) {
    if (!h || !h->lpData) return MMSYSERR_INVALPARAM;
    if (h->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    h->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT unprepareHeader(WAVEHDR* h) {
    if (!h) return MMSYSERR_INVALPARAM;
    if (h->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    h->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

// Unprepared is reported before still playing. The two do not overlap, as a queued header cannot
// be unprepared.
MMRESULT checkQueueable(const WAVEHDR* h) {
    if (!h || (!h->lpData && h->dwBufferLength != 0)) return MMSYSERR_INVALPARAM;
    if (!(h->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    if (h->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    return MMSYSERR_NOERROR;
}

}  // namespace

// ---- input ----

QueuedWaveIn::QueuedWaveIn(const WAVEFORMATEX& format, WaveSink* sink)
    : format_(format), notifier_(sink, WaveDirection::Input) {}

QueuedWaveIn::~QueuedWaveIn() { shutdown(); }

// The order matters: closing the device ends the callbacks, then the remaining buffers are posted,
// and stop() lets the notifier deliver them before it joins. Once closed_ is set, further calls
// from close() or the destructors do nothing.
void QueuedWaveIn::shutdown() {
    if (closed_) return;
    closeDevice();
    {
        std::lock_guard lock(mutex_);
        started_ = false;
        while (!queue_.empty()) finishFront();
        closed_ = true;
    }
    notifier_.stop();
}

MMRESULT QueuedWaveIn::prepare(WAVEHDR* h) {
    std::lock_guard lock(mutex_);
    return prepareHeader(h);
}

MMRESULT QueuedWaveIn::unprepare(WAVEHDR* h) {
    std::lock_guard lock(mutex_);
    return unprepareHeader(h);
}

std::size_t QueuedWaveIn::queued() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

bool QueuedWaveIn::started() const {
    std::lock_guard lock(mutex_);
    return started_;
}

MMRESULT QueuedWaveIn::addBuffer(WAVEHDR* h) {
    std::lock_guard lock(mutex_);
    if (closed_) return MMSYSERR_INVALHANDLE;
    if (const MMRESULT r = checkQueueable(h)) return r;
    h->dwFlags = (h->dwFlags | WHDR_INQUEUE) & ~WHDR_DONE;
    h->dwBytesRecorded = 0;
    queue_.push_back(h);
    return MMSYSERR_NOERROR;
}

MMRESULT QueuedWaveIn::start() {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return MMSYSERR_INVALHANDLE;
        if (started_) return MMSYSERR_NOERROR;
    }
    // Blocks that arrive before started_ is set below are dropped by deliver().
    if (const MMRESULT r = startDevice()) return r;
    std::lock_guard lock(mutex_);
    started_ = true;
    return MMSYSERR_NOERROR;
}

MMRESULT QueuedWaveIn::stop() {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return MMSYSERR_INVALHANDLE;
        if (!started_) return MMSYSERR_NOERROR;
        started_ = false;
        // A partly filled front buffer goes back with what it has; untouched ones stay queued for
        // the next start().
        if (!queue_.empty() && queue_.front()->dwBytesRecorded > 0) finishFront();
    }
    stopDevice();
    return MMSYSERR_NOERROR;
}

MMRESULT QueuedWaveIn::reset() {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return MMSYSERR_INVALHANDLE;
        started_ = false;
        while (!queue_.empty()) finishFront();
    }
    stopDevice();
    // The recorded buffers reach the sink before the reset returns, so that a caller stopping a
    // recording finds all of them (except on the notifier's own thread, where the sink resets).
    if (!notifier_.onOwnThread()) notifier_.waitIdle(kResetDeliveryWait);
    return MMSYSERR_NOERROR;
}

MMRESULT QueuedWaveIn::close() {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return MMSYSERR_INVALHANDLE;
        // Buffers still queued refuse the close; reset() is the way to get them back first.
        if (!queue_.empty()) return WAVERR_STILLPLAYING;
    }
    shutdown();
    return MMSYSERR_NOERROR;
}

// Call with mutex_ held. The flags change before the post, since the sink may look at the header
// or queue it again at once.
void QueuedWaveIn::finishFront() {
    WAVEHDR* h = queue_.front();
    queue_.pop_front();
    h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    notifier_.post(h);
}

// Spreads a block over the queued buffers: 3200 bytes into buffers of 2048 fill the first and
// leave 1152 in the second. Bytes that find no buffer are lost.
void QueuedWaveIn::deliver(const std::uint8_t* bytes, std::size_t count) {
    std::lock_guard lock(mutex_);
    if (!started_) return;
    const std::size_t align = std::max<std::size_t>(1, format_.nBlockAlign);
    while (count > 0 && !queue_.empty()) {
        WAVEHDR* h = queue_.front();
        // Only whole frames are stored: with 4-byte frames a buffer of 2050 bytes counts as full
        // at 2048.
        const std::size_t usable = h->dwBufferLength / align * align;
        // The inner min keeps the unsigned subtraction from wrapping if the recorded count exceeds
        // the usable size.
        const std::size_t n = std::min(count, usable - std::min<std::size_t>(usable, h->dwBytesRecorded));
        if (n > 0) std::memcpy(h->lpData + h->dwBytesRecorded, bytes, n);
        h->dwBytesRecorded += static_cast<DWORD>(n);
        bytes += n;
        count -= n;
        if (h->dwBytesRecorded >= usable) finishFront();
    }
}

// ---- output ----

QueuedWaveOut::QueuedWaveOut(const WAVEFORMATEX& format, WaveSink* sink)
    : format_(format), notifier_(sink, WaveDirection::Output) {}

QueuedWaveOut::~QueuedWaveOut() { shutdown(); }

void QueuedWaveOut::shutdown() {
    if (closed_) return;
    closeDevice();
    {
        std::lock_guard lock(mutex_);
        while (!queue_.empty()) finishFront();
        closed_ = true;
    }
    notifier_.stop();
}

MMRESULT QueuedWaveOut::prepare(WAVEHDR* h) {
    std::lock_guard lock(mutex_);
    return prepareHeader(h);
}

MMRESULT QueuedWaveOut::unprepare(WAVEHDR* h) {
    std::lock_guard lock(mutex_);
    return unprepareHeader(h);
}

std::size_t QueuedWaveOut::queued() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

bool QueuedWaveOut::paused() const {
    std::lock_guard lock(mutex_);
    return paused_;
}

MMRESULT QueuedWaveOut::write(WAVEHDR* h) {
    bool startNow = false;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return MMSYSERR_INVALHANDLE;
        if (const MMRESULT r = checkQueueable(h)) return r;
        h->dwFlags = (h->dwFlags | WHDR_INQUEUE) & ~WHDR_DONE;
        queue_.push_back(h);
        // Decided under the lock, so of two threads writing at once just one starts the device.
        startNow = !deviceStarted_;
        deviceStarted_ = true;
    }
    // The device runs from the first write until the stream closes; it plays silence when starved.
    if (startNow) {
        if (const MMRESULT r = startDevice()) {
            std::lock_guard lock(mutex_);
            deviceStarted_ = false;
            queue_.erase(std::find(queue_.begin(), queue_.end(), h));
            h->dwFlags &= ~WHDR_INQUEUE;
            return r;
        }
    }
    return MMSYSERR_NOERROR;
}

// The device keeps running while consume() gives nothing. offset_ is kept, so restart() goes on in
// the middle of the buffer.
MMRESULT QueuedWaveOut::pause() {
    std::lock_guard lock(mutex_);
    if (closed_) return MMSYSERR_INVALHANDLE;
    paused_ = true;
    return MMSYSERR_NOERROR;
}

MMRESULT QueuedWaveOut::restart() {
    std::lock_guard lock(mutex_);
    if (closed_) return MMSYSERR_INVALHANDLE;
    paused_ = false;
    return MMSYSERR_NOERROR;
}

// Also ends a pause. Unlike input, it leaves the device running and does not wait for the sink.
MMRESULT QueuedWaveOut::reset() {
    std::lock_guard lock(mutex_);
    if (closed_) return MMSYSERR_INVALHANDLE;
    while (!queue_.empty()) finishFront();
    paused_ = false;
    return MMSYSERR_NOERROR;
}

MMRESULT QueuedWaveOut::close() {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return MMSYSERR_INVALHANDLE;
        if (!queue_.empty()) return WAVERR_STILLPLAYING;
    }
    shutdown();
    return MMSYSERR_NOERROR;
}

void QueuedWaveOut::finishFront() {
    WAVEHDR* h = queue_.front();
    queue_.pop_front();
    // offset_ counts bytes taken from the front buffer, so it starts over with the next one.
    offset_ = 0;
    h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    notifier_.post(h);
}

// Returns fewer bytes than asked when the queue runs dry. With two buffers of 400 bytes, a call
// for 640 finishes the first and leaves offset_ at 240 in the second.
std::size_t QueuedWaveOut::consume(std::uint8_t* dst, std::size_t count) {
    std::lock_guard lock(mutex_);
    if (paused_) return 0;
    std::size_t done = 0;
    while (!queue_.empty()) {
        WAVEHDR* h = queue_.front();
        const std::size_t n = std::min<std::size_t>(count - done, h->dwBufferLength - offset_);
        if (n > 0) std::memcpy(dst + done, h->lpData + offset_, n);
        offset_ += n;
        done += n;
        // A buffer is done once its last byte is copied out, slightly before it is heard. An empty
        // one is handed back here without a copy.
        if (offset_ >= h->dwBufferLength) finishFront();
        if (done == count) break;
    }
    return done;
}

}  // namespace platform::audio
