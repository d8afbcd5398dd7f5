/*
 * Holds sounded notes in the order they were added and hands the messages of those that are due to
 * a callback. Add stamps each entry with the same millisecond count that SendDueNoteOffs later
 * reads to work out its age.
 */
#include "app/shell/note_event_queue.h"

#include <chrono>

namespace partivona {

namespace {

std::uint32_t soundingMs(std::int32_t index) {
    return index >= 0 && index < 9 ? kSoundingMs[index] : kMaxSoundingMs;
}

}  // namespace

std::uint32_t NoteEventQueue::TickCount() const {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock_->now()).count();
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms));
}

void NoteEventQueue::Add(std::uint32_t message, std::int32_t lengthIndex) {
    auto event = std::make_unique<NOTE_EVENT>();
    event->message = message;
    event->time = TickCount();
    event->lengthIndex = lengthIndex;
    events_.push_back(std::move(event));
}

int NoteEventQueue::SendDueNoteOffs(const std::function<void(std::uint32_t)>& send) {
    const std::uint32_t now = TickCount();
    int sent = 0;
    auto sendHead = [&] {
        // The entry leaves the queue before send runs, so a callback that adds or clears entries
        // cannot disturb it.
        std::unique_ptr<NOTE_EVENT> head = std::move(events_.front());
        events_.pop_front();
        if (send) send(head->message);
        ++sent;
    };
    // First by each entry's own time, then by the longest time any note sounds.
    for (std::size_t n = events_.size(); n > 0 && !events_.empty(); --n) {
        const NOTE_EVENT& head = *events_.front();
        // Unsigned subtraction keeps the age right across the 32-bit wrap: from 0xFFFFFFF6 to 10
        // is 20 ms. An index 0 entry aged 301 stops this walk (limit 600), yet the loop below
        // sends it.
        if (now - head.time > soundingMs(head.lengthIndex)) sendHead();
        else break;
    }
    while (!events_.empty() && now - events_.front()->time > kMaxSoundingMs) sendHead();
    return sent;
}

}  // namespace partivona
