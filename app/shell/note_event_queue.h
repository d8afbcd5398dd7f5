// The notes sounded directly through the play control that still wait for their note-off, oldest first, and
// the frame timer's draining of them.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "platform/core/clock.h"

namespace partivona {

// One sounded note waiting for its end.
struct NOTE_EVENT {
    std::uint32_t message = 0;     // packed short message that ends the note, sent unchanged
    std::uint32_t time = 0;        // tick count (ms) when the note was sounded
    std::int32_t lengthIndex = 0;  // 0..8: the note's sounding time
};

// Sounding time in ms of length indices 0..8.
inline constexpr std::uint32_t kSoundingMs[9] = {600, 300, 150, 75, 37, 18, 9, 4, 2};
// No entry at the head of the queue waits longer than this.
inline constexpr std::uint32_t kMaxSoundingMs = 300;

class NoteEventQueue {
public:
    // clock: the monotonic clock the tick counts come from; must outlive the queue.
    explicit NoteEventQueue(platform::Clock& clock) : clock_(&clock) {}

    // The tick count now: milliseconds of the clock, wrapping at 32 bits.
    std::uint32_t TickCount() const;
    // Appends a note sounded now (an index outside 0..8 sounds the longest time the queue allows).
    void Add(std::uint32_t message, std::int32_t lengthIndex);
    // Sends and frees every entry at the head whose age is over its sounding time (and over 300 ms at the
    // latest); an entry not yet due stops the walk. Returns how many were sent.
    int SendDueNoteOffs(const std::function<void(std::uint32_t message)>& send);
    // Frees every entry without sending it.
    void Clear() { events_.clear(); }
    std::size_t size() const { return events_.size(); }
    bool empty() const { return events_.empty(); }

private:
    platform::Clock* clock_;
    std::deque<std::unique_ptr<NOTE_EVENT>> events_;
};

}  // namespace partivona
