#include "midicontrol/song/midi_event.h"

#include <algorithm>
#include <limits>

#include "midicontrol/song/plindor_context.h"

CMidiEvent::CMidiEvent() : m_nSerial(plindor::plindorContext().nextEventSerial()) {}

void CMidiEvent::SetLongMsg(std::span<const std::uint8_t> bytes, bool raw) {
    const std::size_t n = std::min(bytes.size(), kMaxLongMsgBytes);
    longMsg_.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    rawLong_ = raw;
}

namespace {

bool samePlace(const CMidiEvent& a, const CMidiEvent& b) {
    return a.m_lMeasID == b.m_lMeasID && a.m_lTime == b.m_lTime && a.playedTime() == b.playedTime();
}

bool placeOrder(const CMidiEvent& a, const CMidiEvent& b) {
    if (a.m_lMeasID != b.m_lMeasID) return a.m_lMeasID < b.m_lMeasID;
    if (a.m_lTime != b.m_lTime) return a.m_lTime < b.m_lTime;
    if (a.playedTime() != b.playedTime()) return a.playedTime() < b.playedTime();
    if (a.IsBeatMarker() != b.IsBeatMarker()) return a.IsBeatMarker();
    return a.m_nSerial < b.m_nSerial;
}

// (end measure, end tick + end delay); a note on without a known end sorts after every known end.
std::pair<std::int64_t, std::int64_t> endKey(const CMidiEvent& e) {
    if (!(e.m_nStatus & MidiStatus::EndKnown))
        return {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max()};
    return {e.m_lEndMeasID, static_cast<std::int64_t>(e.m_lEndTime) + e.m_lEndDelay};
}

}  // namespace

void SortEvents(std::vector<CMidiEvent>& events) {
    std::stable_sort(events.begin(), events.end(), placeOrder);
    for (auto run = events.begin(); run != events.end();) {
        if (!run->IsNoteOn()) {
            ++run;
            continue;
        }
        auto end = run + 1;
        while (end != events.end() && end->IsNoteOn() && samePlace(*run, *end)) ++end;
        if (end - run > 1)
            std::stable_sort(run, end, [](const CMidiEvent& a, const CMidiEvent& b) { return endKey(a) < endKey(b); });
        run = end;
    }
}
