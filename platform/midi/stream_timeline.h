// The tick position of a stream over time, for the tempo and division in force: where the stream is at
// a time, and when it reaches a tick. Exact in 64-bit integers: the position is held as whole ticks plus
// a remainder, so any number of events adds no drift, and a tempo event moves the reference to the exact
// time of its tick.
#pragma once

#include <cstdint>

#include "platform/core/clock.h"

namespace platform::midi {

inline constexpr std::uint32_t kStreamDefaultTempo = 500000;  // microseconds per quarter note
inline constexpr std::uint32_t kStreamDefaultDivision = 96;   // ticks per quarter note

class StreamTimeline {
public:
    // Position 0 at time t, running or paused.
    void restartAt(ClockTime t, bool running);
    std::int64_t ticksAt(ClockTime t) const;
    // The first time at which the position has reached tick (the present position when paused).
    ClockTime timeOfTick(std::int64_t tick) const;

    // A tempo event at tick (not before the position): what follows runs at the new tempo from the
    // exact time of that tick.
    void setTempoAtTick(std::int64_t tick, std::uint32_t tempo);
    // A property change at time t: from the position at t on.
    void setTempoAt(ClockTime t, std::uint32_t tempo);
    void setDivisionAt(ClockTime t, std::uint32_t division);
    void pauseAt(ClockTime t);
    void resumeAt(ClockTime t);

    bool running() const { return running_; }
    std::uint32_t tempo() const { return tempo_; }
    std::uint32_t division() const { return division_; }

private:
    // Moves the reference to time t, keeping the position.
    void anchorAt(ClockTime t);

    // Position at time t: ticks_ + floor((rem_ + (t - time_) * division) / tempo) while running.
    ClockTime time_{0};
    std::int64_t ticks_ = 0;
    std::int64_t rem_ = 0;  // in microseconds x division; (-division, tempo)
    std::uint32_t tempo_ = kStreamDefaultTempo;
    std::uint32_t division_ = kStreamDefaultDivision;
    bool running_ = false;
};

}  // namespace platform::midi
