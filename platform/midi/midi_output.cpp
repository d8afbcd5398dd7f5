/*
 * Plays short messages at once and stream buffers on time. For a stream, out puts a buffer in
 * queue_, the scheduler thread sends its events as they fall due, and a finished buffer moves to
 * done_, from where the delivery thread hands it to the callback with the lock released; while the
 * port keeps buffers it goes to kept_ instead. The timeline turns ticks into clock times, and
 * eventTick_ is the tick of the last event taken, so the two are reset together. All of this state
 * is under mutex_, and a plain output runs without the two threads.
 */
#include "platform/midi/midi_output.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

#include <algorithm>
#include <cassert>

#include "platform/core/byte_stream.h"
#include "platform/midi/stream_event.h"

namespace platform::midi {
namespace {

thread_local int t_callbackDepth = 0;
constexpr int kTimeCriticalPriority = 10;  // above the lowest real-time priority, below audio servers' threads
constexpr int kCallbackRank = 0;
// Where the lowest SCHED_FIFO priority is 1, as on Linux, the delivery thread gets 11 and the
// scheduler 12, so a long callback does not hold back events that are due.
constexpr int kSchedulerRank = 1;

constexpr std::uint8_t kNoteOff = 0x80;
constexpr std::uint8_t kNoteOn = 0x90;
// A tempo event with the callback bit has the type byte 0x41; masked, it is 0x01 and is handled
// like any other tempo event.
constexpr BYTE kEventTypeMask = 0xBF;  // the event type without MEVT_F_CALLBACK

// Status 0x91 with key 60 gives 1 * 128 + 60 = 188, and 16 channels of 128 keys fill 0 to 2047.
// endSoundingNotesLocked divides by 128 to get channel and key back.
std::size_t noteSlot(std::uint8_t status, std::uint8_t key) {
    return static_cast<std::size_t>((status & 0x0F) * 128 + (key & 0x7F));
}

}  // namespace

bool inMidiCallback() { return t_callbackDepth > 0; }

void makeThisThreadTimeCritical(int rank) {
    sched_param param{};
    param.sched_priority = std::min(sched_get_priority_min(SCHED_FIFO) + kTimeCriticalPriority + rank,
                                    sched_get_priority_max(SCHED_FIFO));
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);  // refused without the right: stays as it is
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);               // wake at the deadline, not up to 50 us later
}

CallbackScope::CallbackScope() { ++t_callbackDepth; }

CallbackScope::~CallbackScope() { --t_callbackDepth; }

OutputDevice::OutputDevice(Clock& clock, std::unique_ptr<MidiOutPort> port, HMIDIOUT handle, bool stream,
                           MidiOutProc callback, DWORD_PTR instance)
    : clock_(clock), port_(std::move(port)), handle_(handle), stream_(stream), callback_(callback),
      instance_(instance), wake_(clock) {
    timeline_.restartAt(clock_.now(), false);
    if (stream_) {
        // Set before the threads start, because each takes one off as it ends and finished() waits
        // for 0.
        running_ = 2;
        scheduler_ = ClockThread(clock_, [this] { schedule(); });
        deliverer_ = ClockThread(clock_, [this] { deliver(); });
    }
}

OutputDevice::~OutputDevice() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    wake_.notifyAll();
    assert(!deliverer_.joinable() || deliverer_.get_id() != std::this_thread::get_id());
    if (scheduler_.joinable()) scheduler_.join();
    if (deliverer_.joinable()) deliverer_.join();
}

// Counts the note-ons still open for each channel and key, so that reset and stop know what to
// end. A note-on with velocity 0 counts as a note-off: 90 3C 64 followed by 90 3C 00 brings the
// count back to 0. The count stops at both ends of its range instead of wrapping, and the message
// is sent in either case.
void OutputDevice::sendLocked(ClockTime due, std::span<const std::uint8_t> message) {
    if (message.empty()) return;
    const std::uint8_t kind = message[0] & 0xF0;
    if (message.size() == 3 && (kind == kNoteOn || kind == kNoteOff)) {
        std::uint16_t& count = sounding_[noteSlot(message[0], message[1])];
        if (kind == kNoteOn && message[2] != 0) {
            if (count < 0xFFFF) ++count;
        } else if (count > 0) {
            --count;
        }
    }
    port_->send(due, message);
}

// Sends one note-off for each slot still sounding, however many note-ons it has counted. It goes
// straight to the port, since the count is already cleared.
void OutputDevice::endSoundingNotesLocked() {
    const ClockTime now = clock_.now();
    for (std::size_t slot = 0; slot < sounding_.size(); ++slot) {
        if (sounding_[slot] == 0) continue;
        sounding_[slot] = 0;
        const std::uint8_t off[3] = {static_cast<std::uint8_t>(kNoteOff | (slot / 128)),
                                     static_cast<std::uint8_t>(slot % 128), 0};
        port_->send(now, off);
    }
}

MMRESULT OutputDevice::shortMsg(DWORD message) {
    std::uint8_t bytes[3];
    const std::span<const std::uint8_t> m = shortMessageBytes(message, bytes);
    std::lock_guard lock(mutex_);
    if (closing_) return MMSYSERR_INVALHANDLE;
    if (m.empty()) return MMSYSERR_INVALPARAM;
    sendLocked(clock_.now(), m);
    return MMSYSERR_NOERROR;
}

MMRESULT OutputDevice::setVolume(DWORD volume) {
    std::lock_guard lock(mutex_);
    if (closing_) return MMSYSERR_INVALHANDLE;
    return port_->setVolume(volume);
}

MMRESULT OutputDevice::prepare(MIDIHDR* header) const {
    if (!header || !header->lpData || header->dwBufferLength == 0) return MMSYSERR_INVALPARAM;
    if (stream_ && header->dwBufferLength > kMaxStreamBuffer) return MMSYSERR_INVALPARAM;
    std::lock_guard lock(mutex_);
    if (closing_) return MMSYSERR_INVALHANDLE;
    header->dwFlags |= MHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT OutputDevice::unprepare(MIDIHDR* header) const {
    if (!header) return MMSYSERR_INVALPARAM;
    std::lock_guard lock(mutex_);
    if (closing_) return MMSYSERR_INVALHANDLE;
    if (header->dwFlags & MHDR_INQUEUE) return MIDIERR_STILLPLAYING;
    header->dwFlags &= ~MHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT OutputDevice::out(MIDIHDR* header) {
    if (!header) return MMSYSERR_INVALPARAM;
    {
        std::lock_guard lock(mutex_);
        if (closing_ || !stream_) return MMSYSERR_INVALHANDLE;
        if (!(header->dwFlags & MHDR_PREPARED)) return MIDIERR_UNPREPARED;
        if (header->dwFlags & MHDR_INQUEUE) return MIDIERR_STILLPLAYING;
        // The fields are checked again because the caller may have changed them since prepare. A
        // buffer with 0 recorded bytes is accepted; the scheduler passes it on when it reaches it.
        if (!header->lpData || header->dwBytesRecorded > header->dwBufferLength ||
            header->dwBufferLength > kMaxStreamBuffer)
            return MMSYSERR_INVALPARAM;
        header->dwFlags = (header->dwFlags & ~MHDR_DONE) | MHDR_INQUEUE | MHDR_ISSTRM;
        header->dwOffset = 0;
        queue_.push_back(Queued{header});
        reportHeldLocked();
    }
    wake_.notifyAll();
    return MMSYSERR_NOERROR;
}

// Tells the port how many buffers the device holds in its three lists. A buffer whose callback is
// running has already left them and is not counted.
void OutputDevice::reportHeldLocked() { port_->buffersHeld(queue_.size() + done_.size() + kept_.size()); }

void OutputDevice::finishFrontLocked() {
    MIDIHDR* header = queue_.front().header;
    queue_.pop_front();
    (port_->keepsBuffers() ? kept_ : done_).push_back(header);
    wake_.notifyAll();  // the callback thread
}

void OutputDevice::returnAllLocked() {
    while (!queue_.empty()) finishFrontLocked();
    // Once the port no longer keeps buffers, those it kept are handed back too. Otherwise they
    // stay in kept_, and close goes on answering MIDIERR_STILLPLAYING.
    if (!port_->keepsBuffers()) {
        done_.insert(done_.end(), kept_.begin(), kept_.end());
        kept_.clear();
    }
}

// Keeps a running stream running and a paused one paused, whereas stop leaves it paused. The
// buffers' callbacks come from the delivery thread and may follow after this returns.
MMRESULT OutputDevice::reset() {
    {
        std::lock_guard lock(mutex_);
        if (closing_) return MMSYSERR_INVALHANDLE;
        if (stream_) {
            returnAllLocked();
            timeline_.restartAt(clock_.now(), timeline_.running());
            // Has to go along with the timeline: if it stayed at 960, a new event with delta 0
            // would wait for tick 960 instead of playing at once.
            eventTick_ = 0;
        }
        endSoundingNotesLocked();
    }
    wake_.notifyAll();
    return MMSYSERR_NOERROR;
}

MMRESULT OutputDevice::stop() {
    {
        std::lock_guard lock(mutex_);
        if (closing_ || !stream_) return MMSYSERR_INVALHANDLE;
        returnAllLocked();
        timeline_.restartAt(clock_.now(), false);
        eventTick_ = 0;
        endSoundingNotesLocked();
    }
    wake_.notifyAll();
    return MMSYSERR_NOERROR;
}

// Needs no wake-up: a scheduler asleep until a due time finds the timeline stopped when it wakes,
// and sends nothing.
MMRESULT OutputDevice::pause() {
    std::lock_guard lock(mutex_);
    if (closing_ || !stream_) return MMSYSERR_INVALHANDLE;
    timeline_.pauseAt(clock_.now());
    return MMSYSERR_NOERROR;
}

MMRESULT OutputDevice::restart() {
    {
        std::lock_guard lock(mutex_);
        if (closing_ || !stream_) return MMSYSERR_INVALHANDLE;
        timeline_.resumeAt(clock_.now());
    }
    wake_.notifyAll();
    return MMSYSERR_NOERROR;
}

MMRESULT OutputDevice::position(MMTIME& time) {
    std::lock_guard lock(mutex_);
    if (closing_ || !stream_) return MMSYSERR_INVALHANDLE;
    time.wType = TIME_TICKS;
    time.ticks = static_cast<DWORD>(timeline_.ticksAt(clock_.now()) & 0xFFFFFFFF);
    return MMSYSERR_NOERROR;
}

MMRESULT OutputDevice::tempo(MIDIPROPTEMPO& property, DWORD flags) {
    const DWORD action = flags & (MIDIPROP_SET | MIDIPROP_GET);
    if (action != MIDIPROP_SET && action != MIDIPROP_GET) return MMSYSERR_INVALFLAG;
    if (property.cbStruct != sizeof(DWORD) * 2) return MMSYSERR_INVALPARAM;
    {
        std::lock_guard lock(mutex_);
        if (closing_ || !stream_) return MMSYSERR_INVALHANDLE;
        if (action == MIDIPROP_GET) {
            property.dwTempo = timeline_.tempo();
            return MMSYSERR_NOERROR;
        }
        if (property.dwTempo == 0) return MMSYSERR_INVALPARAM;
        timeline_.setTempoAt(clock_.now(), property.dwTempo);
    }
    // The scheduler may be asleep until a time worked out with the old tempo. At division 96, an
    // event 96 ticks ahead is 500 ms away at tempo 500000 but 250 ms away at 250000.
    wake_.notifyAll();
    return MMSYSERR_NOERROR;
}

MMRESULT OutputDevice::timeDiv(MIDIPROPTIMEDIV& property, DWORD flags) {
    const DWORD action = flags & (MIDIPROP_SET | MIDIPROP_GET);
    if (action != MIDIPROP_SET && action != MIDIPROP_GET) return MMSYSERR_INVALFLAG;
    if (property.cbStruct != sizeof(DWORD) * 2) return MMSYSERR_INVALPARAM;
    {
        std::lock_guard lock(mutex_);
        if (closing_ || !stream_) return MMSYSERR_INVALHANDLE;
        if (action == MIDIPROP_GET) {
            property.dwTimeDiv = timeline_.division();
            return MMSYSERR_NOERROR;
        }
        // Ticks per quarter note only: 0 and the SMPTE form (bit 15) are refused.
        if (property.dwTimeDiv == 0 || property.dwTimeDiv > 0x7FFF) return MMSYSERR_INVALPARAM;
        timeline_.setDivisionAt(clock_.now(), property.dwTimeDiv);
    }
    wake_.notifyAll();
    return MMSYSERR_NOERROR;
}

MMRESULT OutputDevice::close(bool& ownThread) {
    ownThread = false;
    std::unique_ptr<MidiOutPort> port;  // closed here, out of the lock (nothing uses it once closing)
    {
        std::unique_lock lock(mutex_);
        if (closing_) return MMSYSERR_INVALHANDLE;
        const bool own = stream_ && std::this_thread::get_id() == deliverer_.get_id();
        // The buffer whose callback is running is in none of the lists, so a stream can be closed
        // from the callback of its last buffer.
        const auto holding = [this] { return !queue_.empty() || !done_.empty() || !kept_.empty(); };
        if (holding()) return MIDIERR_STILLPLAYING;
        // A buffer's callback still running on the stream's thread ends first (it may queue again).
        while (delivering_ && !own) {
            wake_.wait(lock);
            if (closing_) return MMSYSERR_INVALHANDLE;
            if (holding()) return MIDIERR_STILLPLAYING;
        }
        closing_ = true;
        ownThread = own;
        // The threads use port_ only with mutex_ held and closing_ false, so it can be taken away
        // before they are joined.
        port = std::move(port_);
    }
    port.reset();
    wake_.notifyAll();
    // Joined even when called from a callback: callbacks run on the delivery thread, so the
    // scheduler is never the caller.
    if (scheduler_.joinable()) scheduler_.join();
    if (!ownThread && deliverer_.joinable()) deliverer_.join();
    return MMSYSERR_NOERROR;
}

bool OutputDevice::finished() const {
    std::lock_guard lock(mutex_);
    return running_ == 0;
}

void OutputDevice::deliver() {
    makeThisThreadTimeCritical(kCallbackRank);
    std::unique_lock lock(mutex_);
    while (!closing_) {
        if (done_.empty()) {
            wake_.wait(lock);
            continue;
        }
        MIDIHDR* header = done_.front();
        done_.pop_front();
        // The flags change before the callback, so the callback can queue the same buffer again at
        // once. The header is not read after the callback, which may have freed it.
        header->dwFlags = (header->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE;
        delivering_ = header;
        reportHeldLocked();
        lock.unlock();
        if (callback_) {
            const CallbackScope scope;
            callback_(handle_, MOM_DONE, instance_, reinterpret_cast<DWORD_PTR>(header), 0);
        }
        lock.lock();
        delivering_ = nullptr;
        wake_.notifyAll();  // a close may wait for this callback
    }
    --running_;
}

void OutputDevice::schedule() {
    makeThisThreadTimeCritical(kSchedulerRank);
    std::unique_lock lock(mutex_);
    while (!closing_) {
        if (!timeline_.running() || queue_.empty()) {
            wake_.wait(lock);
            continue;
        }
        Queued& current = queue_.front();
        MIDIHDR& header = *current.header;
        ByteReader in(std::span<const std::uint8_t>(header.lpData, header.dwBytesRecorded).subspan(current.offset));
        const std::optional<StreamEvent> event = readStreamEvent(in);
        if (!event) {  // the buffer is walked, or the rest of it holds no whole event
            finishFrontLocked();
            continue;
        }
        // Deltas count from the event before, also across buffers: deltas 0, 48, 48 give ticks 0,
        // 48, 96, which at tempo 500000 and division 96 lie 250 ms apart.
        const std::int64_t tick = eventTick_ + event->delta;
        const ClockTime due = timeline_.timeOfTick(tick);
        if (due > clock_.now()) {
            // The wait releases the lock, so the buffer may be gone or the tempo changed
            // afterwards. Nothing has been advanced yet, and the loop reads the event afresh.
            wake_.waitUntil(lock, due);
            continue;
        }
        current.offset += in.position();
        header.dwOffset = static_cast<DWORD>(current.offset);
        // Moves on for ignored event types too, so their deltas still delay what follows.
        eventTick_ = tick;
        switch (MEVT_EVENTTYPE(event->event) & kEventTypeMask) {
        case MEVT_SHORTMSG: {
            std::uint8_t bytes[3];
            // The port gets the due time, not the current one, so a late wake-up does not change
            // the time stamp.
            sendLocked(due, shortMessageBytes(event->event, bytes));
            break;
        }
        // Takes effect at the event's own tick, so waking late does not shift later events.
        case MEVT_TEMPO: timeline_.setTempoAtTick(tick, MEVT_EVENTPARM(event->event)); break;
        case MEVT_LONGMSG:
            // Only a whole system exclusive message reaches a port.
            if (event->parms.size() >= 2 && event->parms.front() == kSysEx && event->parms.back() == kSysExEnd)
                sendLocked(due, event->parms);
            break;
        default: break;  // no-operation, comments, versions
        }
        if (current.offset >= header.dwBytesRecorded) finishFrontLocked();
    }
    --running_;
}

}  // namespace platform::midi
