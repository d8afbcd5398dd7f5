// One track of a song: its events in the song's measure-relative positions, and the per-track state
// that reading, writing, quantisation and playback keep on it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "midicontrol/song/midi_event.h"

class CScore;
class CStrmDev;
class CMidiFile;

// A note work table, indexed by channel x 256 + key: pending note ons while notes are paired (event
// index, absolute tick, flag); while a muted track plays, the flags count its sounding notes.
struct NoteWorkTable {
    static constexpr std::size_t kSlots = 16 * 256;
    static constexpr std::size_t slot(int channel, int key) {
        return static_cast<std::size_t>((channel & 0x0F) * 256 + (key & 0xFF));
    }
    std::array<std::int32_t, kSlots> eventIndex{};
    std::array<std::int64_t, kSlots> onTick{};
    std::array<std::uint8_t, kSlots> pending{};
};

class CTrack {
public:
    explicit CTrack(CScore* pScore = nullptr);
    virtual ~CTrack();
    CTrack(const CTrack&) = delete;
    CTrack& operator=(const CTrack&) = delete;

    std::int32_t GetEventNum() const { return static_cast<std::int32_t>(m_events.size()); }
    // The event at index i; null when i is out of range.
    CMidiEvent* GetEvent(std::int32_t i);
    const CMidiEvent* GetEvent(std::int32_t i) const;
    CMidiEvent& AddEvent(CMidiEvent event);
    // Deletes every event and empties the name.
    void RemoveAll();
    void SortEvents() { ::SortEvents(m_events); }

    // The work table, made on first use (a track that never pairs or counts notes holds none).
    NoteWorkTable& noteTable();

    std::vector<CMidiEvent> m_events;
    std::vector<std::int32_t> m_arNoteStat;  // note statistics; carried, never filled
    std::int16_t m_nSplitChannel = -1;       // channel the track was split by; -1 none
    std::int16_t m_nVolume = 127;            // 0-127, scales note on velocities when written and played
    std::int16_t m_nMute = 0;
    CScore* m_pScore = nullptr;              // owning song; not owned
    std::array<char, 4> m_chunkId{};         // chunk id and length last read from a file
    std::uint32_t m_lChunkLength = 0;
    std::int32_t m_lNextPlayEvent = 0;       // playback read position: next event to output
    CStrmDev* m_pStrmDev = nullptr;          // output device; owned by the song
    std::string m_strName;                   // bytes as read or set (code-page text)
    std::size_t m_lLengthFieldPos = 0;       // writer: offset of the chunk length written last
    std::int32_t m_lQuantFirstMeas = -1;     // measures of the current quantisation pass; -1 idle
    std::int32_t m_lQuantLastMeas = -1;
    CMidiFile* m_pFile = nullptr;            // the file being read or written; not owned
    std::int64_t m_llAbsTime = 0;            // reading: running absolute tick

private:
    std::unique_ptr<NoteWorkTable> noteTable_;
};
