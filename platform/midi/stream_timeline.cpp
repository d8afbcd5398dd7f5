/*
 * Converts between clock time and ticks from a reference point: a time, the whole ticks there and
 * a remainder. Queries calculate from that point without moving it; a change of tempo, division or
 * running state first moves it to where the change applies, so the time before keeps its old rate.
 */
#include "platform/midi/stream_timeline.h"

#include <limits>

namespace platform::midi {
namespace {

// Wide enough for any tick or time product; results are held to the 64-bit range.
using Wide = __int128;

// Division in C++ rounds toward zero, which is wrong for a negative remainder: -7 / 2 gives -3,
// the floor is -4.
constexpr Wide floorDivWide(Wide a, Wide b) {
    const Wide q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}
constexpr Wide ceilDivWide(Wide a, Wide b) { return -floorDivWide(-a, b); }
constexpr std::int64_t narrow(Wide v) {
    constexpr Wide lo = std::numeric_limits<std::int64_t>::min();
    constexpr Wide hi = std::numeric_limits<std::int64_t>::max() - 1;  // below kNoDeadline
    return static_cast<std::int64_t>(v < lo ? lo : v > hi ? hi : v);
}

}  // namespace

void StreamTimeline::restartAt(ClockTime t, bool running) {
    time_ = t;
    ticks_ = 0;
    rem_ = 0;
    running_ = running;
}

std::int64_t StreamTimeline::ticksAt(ClockTime t) const {
    const Wide elapsed = running_ && t > time_ ? Wide{(t - time_).count()} : 0;
    return narrow(ticks_ + floorDivWide(rem_ + elapsed * division_, tempo_));
}

ClockTime StreamTimeline::timeOfTick(std::int64_t tick) const {
    // A tick lasts tempo_ units of microseconds x division. At the defaults, tick 1 needs 500000 /
    // 96 = 5208.33, rounded up to 5209, the first microsecond at which ticksAt gives 1.
    const Wide units = Wide{tick - ticks_} * tempo_ - rem_;
    if (!running_ || units <= 0) return time_;
    return ClockTime{narrow(time_.count() + ceilDivWide(units, division_))};
}

void StreamTimeline::setTempoAtTick(std::int64_t tick, std::uint32_t tempo) {
    if (tempo == 0) return;
    const Wide units = Wide{tick - ticks_} * tempo_ - rem_;
    if (units > 0) {
        // Tick 1 at the defaults: whole is 5208 and 32 units are left, so rem_ becomes -32 and the
        // fraction of a microsecond is not lost.
        const Wide whole = floorDivWide(units, division_);
        time_ = ClockTime{narrow(time_.count() + whole)};
        rem_ = static_cast<std::int64_t>(-(units - whole * division_));  // the tick lies this far after time_
    } else {
        rem_ = 0;
    }
    ticks_ = tick;
    tempo_ = tempo;
}

void StreamTimeline::anchorAt(ClockTime t) {
    if (running_ && t > time_) {
        const Wide total = rem_ + Wide{(t - time_).count()} * division_;
        const Wide whole = floorDivWide(total, tempo_);
        ticks_ = narrow(ticks_ + whole);
        rem_ = static_cast<std::int64_t>(total - whole * tempo_);
        time_ = t;
    } else if (!running_) {
        time_ = t;
    }
}

void StreamTimeline::setTempoAt(ClockTime t, std::uint32_t tempo) {
    if (tempo == 0) return;
    anchorAt(t);
    // Halfway through a tick, 250000 of 500000 becomes 500000 of 1000000.
    rem_ = rem_ * tempo / tempo_;  // the same share of a tick
    tempo_ = tempo;
}

void StreamTimeline::setDivisionAt(ClockTime t, std::uint32_t division) {
    if (division == 0) return;
    anchorAt(t);
    // rem_ needs no scaling, as its share of a tick is measured against tempo_.
    division_ = division;
}

void StreamTimeline::pauseAt(ClockTime t) {
    if (!running_) return;
    anchorAt(t);
    running_ = false;
}

void StreamTimeline::resumeAt(ClockTime t) {
    if (running_) return;
    // ticks_ and rem_ carry over, so the paused time adds no ticks.
    time_ = t;
    running_ = true;
}

}  // namespace platform::midi
