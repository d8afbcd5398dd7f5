// One timed MIDI event of a song: a packed message at a measure index and a tick within that
// measure, plus a delay, and for a note on its end, release message and duration. Positions are
// never absolute; the measure list of the song gives them their time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "midicontrol/song/midi_short_msg.h"

// A long message holds at most this many bytes (its size is a 16-bit field); longer payloads are cut.
inline constexpr std::size_t kMaxLongMsgBytes = 32767;

class CMidiEvent {
public:
    // A new event takes the next serial number of the module.
    CMidiEvent();
    // A copy keeps the serial number and duplicates the long-message bytes.
    CMidiEvent(const CMidiEvent& src);
    CMidiEvent& operator=(const CMidiEvent& src);
    CMidiEvent(CMidiEvent&&) noexcept = default;
    CMidiEvent& operator=(CMidiEvent&&) noexcept = default;
    ~CMidiEvent() = default;

    // Replaces the long-message bytes (cut at kMaxLongMsgBytes). raw: the bytes as a file holds them
    // (status or meta type byte, then the payload); otherwise a record the program built.
    void SetLongMsg(std::span<const std::uint8_t> bytes, bool raw);
    std::span<const std::uint8_t> GetLongMsg() const { return {longMsg_.get(), longSize_}; }
    std::int16_t GetLongMsgSize() const { return static_cast<std::int16_t>(longSize_); }
    bool IsRawLongMsg() const { return rawLong_; }

    std::int64_t playedTime() const { return static_cast<std::int64_t>(m_lTime) + m_lDelay; }
    bool IsNoteOn() const { return m_nType == MidiType::NoteOn; }
    bool IsBeatMarker() const { return m_nType == MidiType::BeatMarker; }

    std::int32_t m_lMeasID = 0;     // measure index
    std::int32_t m_lTime = 0;       // tick within the measure
    std::int32_t m_lEndMeasID = 0;  // measure of the note's end (note ons)
    std::int32_t m_lEndTime = 0;    // tick of the end within the end measure
    std::int32_t m_lDelay = 0;      // ticks added to m_lTime for ordering and output
    std::int32_t m_lEndDelay = 0;
    std::int16_t m_nType = MidiType::BeatMarker;
    std::uint16_t m_nStatus = 0;    // MidiStatus bits
    std::uint8_t m_byBeatID = 0;    // beat index within the measure (events read from a file)
    MidiShortMsg m_lShortMsg = 0;
    std::int32_t m_lDuration = 0;   // ticks (note ons)
    // Note ons: the packed note off that ends the note. Beat markers: numerator << 16 | denominator.
    MidiShortMsg m_lReleaseMsg = 0;
    // Creation order, the last key of the event order. 32 bits wide so that a long song never wraps it.
    std::uint32_t m_nSerial = 0;

private:
    std::unique_ptr<std::uint8_t[]> longMsg_;
    std::uint16_t longSize_ = 0;
    bool rawLong_ = false;
};

// The event order: measure, tick, tick + delay, a beat marker before any other event at the same
// place, then creation order (serial number); within a run of consecutive note ons at one place, the
// note ons by their end (end measure, then end tick + end delay; a note on whose end is not known
// last), ties in creation order. Stable.
//
// Note ons are compared by end only inside such a run, so a note on never moves across a note off
// or any other event at its place: reading a written file pairs every note as before, and writing
// it again gives the same bytes.
void SortEvents(std::vector<CMidiEvent>& events);
