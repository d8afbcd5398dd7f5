// The stream's tick-to-time arithmetic: exact, and without drift however many events follow.
#include <gtest/gtest.h>

#include "platform/midi/stream_timeline.h"

using platform::ClockTime;
using platform::midi::StreamTimeline;

namespace {

StreamTimeline running(std::uint32_t division, std::uint32_t tempo, ClockTime at = ClockTime{0}) {
    StreamTimeline t;
    t.restartAt(at, true);
    t.setDivisionAt(at, division);
    t.setTempoAt(at, tempo);
    return t;
}

}  // namespace

TEST(StreamTimeline, TicksAndTimesAtOneTempo) {
    struct Case {
        std::uint32_t division, tempo;
        std::int64_t tick;
        std::int64_t micros;  // the first microsecond at which the tick is reached
    };
    const Case cases[] = {
        {480, 500000, 480, 500000},       // a quarter at 120 bpm
        {480, 500000, 1, 1042},           // 1041.67 rounds up: the tick is reached in the next microsecond
        {96, 500000, 96 * 4, 2000000},
        {480, 0xFFFFFF, 480, 0xFFFFFF},   // the slowest tempo a stream event carries
        {1, 1, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.division << " " << c.tempo << " " << c.tick);
        const StreamTimeline t = running(c.division, c.tempo, ClockTime{100});
        EXPECT_EQ(t.timeOfTick(c.tick), ClockTime{100 + c.micros});
        EXPECT_EQ(t.ticksAt(ClockTime{100 + c.micros}), c.tick);
        EXPECT_EQ(t.ticksAt(ClockTime{100 + c.micros - 1}), c.tick - 1);
    }
}

TEST(StreamTimeline, ManyOneTickStepsDoNotDrift) {
    StreamTimeline t = running(480, 500000);
    // A tempo event on every tick moves the reference each time; the times stay exact.
    ClockTime last{};
    for (std::int64_t tick = 1; tick <= 100000; ++tick) {
        last = t.timeOfTick(tick);
        t.setTempoAtTick(tick, 500000);
    }
    const double exact = 100000.0 * 500000.0 / 480.0;  // 104 166 666.67 us
    EXPECT_LE(std::abs(static_cast<double>(last.count()) - exact), 1.0);
}

TEST(StreamTimeline, ATempoEventRetimesFromItsTick) {
    StreamTimeline t = running(480, 500000);
    t.setTempoAtTick(480, 250000);  // at 500 000 us
    EXPECT_EQ(t.timeOfTick(960), ClockTime{750000});
    t.setTempoAtTick(961, 1000000);  // at 750 520.83 us
    EXPECT_EQ(t.timeOfTick(961), ClockTime{750521});
    EXPECT_EQ(t.timeOfTick(961 + 480), ClockTime{1750521});
}

TEST(StreamTimeline, APropertyChangeRetimesFromThePositionAtItsTime) {
    StreamTimeline t = running(480, 500000);
    t.setTempoAt(ClockTime{250000}, 1000000);  // at tick 240, half way to 480
    EXPECT_EQ(t.ticksAt(ClockTime{250000}), 240);
    EXPECT_EQ(t.timeOfTick(480), ClockTime{750000});
    t.setDivisionAt(ClockTime{750000}, 960);  // tick 480; from here 960 ticks to a quarter
    EXPECT_EQ(t.timeOfTick(480 + 960), ClockTime{1750000});
}

TEST(StreamTimeline, APausedStreamKeepsItsPosition) {
    StreamTimeline t = running(480, 500000);
    t.pauseAt(ClockTime{500000});
    EXPECT_EQ(t.ticksAt(ClockTime{9000000}), 480);
    t.resumeAt(ClockTime{2000000});
    EXPECT_EQ(t.timeOfTick(960), ClockTime{2500000});
    t.restartAt(ClockTime{3000000}, false);
    EXPECT_EQ(t.ticksAt(ClockTime{4000000}), 0);
}

TEST(StreamTimeline, FarTicksAndTimesStayInRange) {
    StreamTimeline t = running(1, 0xFFFFFF);
    const ClockTime far = t.timeOfTick(std::int64_t{1} << 50);
    EXPECT_LT(far, platform::kNoDeadline);
    EXPECT_GT(far, ClockTime{0});
    EXPECT_GT(t.ticksAt(ClockTime{std::int64_t{1} << 62}), 0);
}
