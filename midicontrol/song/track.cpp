/*
 * Keeps a track's events in one vector and hands out direct pointers into it.
 */
#include "midicontrol/song/track.h"

CTrack::CTrack(CScore* pScore) : m_pScore(pScore) {}

CTrack::~CTrack() = default;

CMidiEvent* CTrack::GetEvent(std::int32_t i) {
    return i >= 0 && i < GetEventNum() ? &m_events[static_cast<std::size_t>(i)] : nullptr;
}

const CMidiEvent* CTrack::GetEvent(std::int32_t i) const {
    return i >= 0 && i < GetEventNum() ? &m_events[static_cast<std::size_t>(i)] : nullptr;
}

// A later append may reallocate the vector, which invalidates this reference and pointers from
// GetEvent.
CMidiEvent& CTrack::AddEvent(CMidiEvent event) {
    m_events.push_back(std::move(event));
    return m_events.back();
}

// Volume, mute, play position and work table stay as they were.
void CTrack::RemoveAll() {
    m_events.clear();
    m_strName.clear();
}

NoteWorkTable& CTrack::noteTable() {
    // Zeroed only when made; later calls see what the last use left.
    if (!noteTable_) noteTable_ = std::make_unique<NoteWorkTable>();
    return *noteTable_;
}
