/*
 * Copies events deeply, holds their long-message bytes and puts event lists into their order. Copy
 * assignment passes the bytes through SetLongMsg, so a copy gets its own buffer under the same
 * size limit. SortEvents works in two passes, first by place and creation order, then by end
 * within runs of note ons.
 */
#include "midicontrol/song/midi_event.h"

#include <algorithm>
#include <limits>

#include "midicontrol/song/plindor_context.h"

CMidiEvent::CMidiEvent() : m_nSerial(plindor::plindorContext().nextEventSerial()) {}

CMidiEvent::CMidiEvent(const CMidiEvent& src) { *this = src; }

CMidiEvent& CMidiEvent::operator=(const CMidiEvent& src) {
    if (this == &src) return *this;
    m_lMeasID = src.m_lMeasID;
    m_lTime = src.m_lTime;
    m_lEndMeasID = src.m_lEndMeasID;
    m_lEndTime = src.m_lEndTime;
    m_lDelay = src.m_lDelay;
    m_lEndDelay = src.m_lEndDelay;
    m_nType = src.m_nType;
    m_nStatus = src.m_nStatus;
    m_byBeatID = src.m_byBeatID;
    m_lShortMsg = src.m_lShortMsg;
    m_lDuration = src.m_lDuration;
    m_lReleaseMsg = src.m_lReleaseMsg;
    m_nSerial = src.m_nSerial;
    SetLongMsg(src.GetLongMsg(), src.rawLong_);
    return *this;
}

void CMidiEvent::SetLongMsg(std::span<const std::uint8_t> bytes, bool raw) {
    const std::size_t n = std::min(bytes.size(), kMaxLongMsgBytes);
    std::unique_ptr<std::uint8_t[]> copy;
    if (n) {
        copy = std::make_unique_for_overwrite<std::uint8_t[]>(n);
        std::copy_n(bytes.begin(), n, copy.get());
    }
    // The new buffer is filled before the old one is released, so bytes may point into this
    // event's own long message.
    longMsg_ = std::move(copy);
    longSize_ = static_cast<std::uint16_t>(n);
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
    // The largest key puts open notes behind the closed ones, and two open notes compare equal, so
    // the stable sort keeps their serial order.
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
        // Note ons ending at 480 and 240, a note off, then a note on ending at 120, all at one
        // place and created in that order, come out as 240, 480, note off, 120.
        auto end = run + 1;
        while (end != events.end() && end->IsNoteOn() && samePlace(*run, *end)) ++end;
        if (end - run > 1)
            std::stable_sort(run, end, [](const CMidiEvent& a, const CMidiEvent& b) { return endKey(a) < endKey(b); });
        run = end;
    }
}
