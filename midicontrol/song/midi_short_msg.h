// The packed 32-bit MIDI event word shared by the program and the MIDI control module, the event
// type codes and the event status bits. Header-only: the program includes it without the module.
//
// Word layout: bits 0-7 status byte, 8-15 first data byte, 16-23 second data byte, 24-31 tag.
// Tag 1 carries microseconds per quarter note in bits 0-23; tag 2 a measure index in bits 8-23 and
// a beat number in bits 0-7; tag 0x80 a long message whose bytes travel beside the word.
#pragma once

#include <cstdint>

using MidiShortMsg = std::uint32_t;

namespace MidiTag {
inline constexpr std::uint8_t Short = 0;
inline constexpr std::uint8_t Tempo = 1;
inline constexpr std::uint8_t BeatMarker = 2;
inline constexpr std::uint8_t Long = 0x80;
}  // namespace MidiTag

// Event type codes (nType).
namespace MidiType {
inline constexpr std::int16_t NoteOff = 1;     // also a note on with velocity 0 read from a file
inline constexpr std::int16_t NoteOn = 2;
inline constexpr std::int16_t Short = 3;       // other channel message, or a short message of a caller
inline constexpr std::int16_t Tempo = 4;       // read from a file
inline constexpr std::int16_t BeatMarker = 5;  // also the type of a new event
inline constexpr std::int16_t CopiedMarker = 6;  // beat marker copied into track 0 by the writer
inline constexpr std::int16_t Filler = 16;     // rest gap inserted by quantisation
inline constexpr std::int16_t SysEx = 129;     // system exclusive read from a file (first byte 0xF0)
inline constexpr std::int16_t LongMsg = 130;   // meta event or escaped system exclusive
}  // namespace MidiType

// Event status bits (lStatus).
namespace MidiStatus {
inline constexpr std::uint16_t TiedOn = 0x01;      // piece of a split note continued by a later piece
inline constexpr std::uint16_t Continues = 0x02;   // piece continuing an earlier one
inline constexpr std::uint16_t Triplet = 0x10;     // moved by triplet detection
inline constexpr std::uint16_t EndKnown = 0x20;    // note on whose end is known
inline constexpr std::uint16_t Filler = 0x40;
}  // namespace MidiStatus

inline constexpr std::uint32_t kDefaultTempo = 500000;  // microseconds per quarter note

constexpr MidiShortMsg packShortMsg(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    return static_cast<MidiShortMsg>(status) | (static_cast<MidiShortMsg>(data1) << 8) |
           (static_cast<MidiShortMsg>(data2) << 16);
}
constexpr std::uint8_t msgStatus(MidiShortMsg m) { return static_cast<std::uint8_t>(m & 0xFF); }
constexpr std::uint8_t msgData1(MidiShortMsg m) { return static_cast<std::uint8_t>((m >> 8) & 0xFF); }
constexpr std::uint8_t msgData2(MidiShortMsg m) { return static_cast<std::uint8_t>((m >> 16) & 0xFF); }
constexpr std::uint8_t msgTag(MidiShortMsg m) { return static_cast<std::uint8_t>(m >> 24); }
constexpr std::uint8_t msgChannel(MidiShortMsg m) { return static_cast<std::uint8_t>(m & 0x0F); }

constexpr MidiShortMsg noteOnMsg(int channel, int key, int velocity) {
    return packShortMsg(static_cast<std::uint8_t>(0x90 | (channel & 0x0F)), static_cast<std::uint8_t>(key),
                        static_cast<std::uint8_t>(velocity));
}
constexpr MidiShortMsg noteOffMsg(int channel, int key, int velocity) {
    return packShortMsg(static_cast<std::uint8_t>(0x80 | (channel & 0x0F)), static_cast<std::uint8_t>(key),
                        static_cast<std::uint8_t>(velocity));
}
constexpr MidiShortMsg tempoMsg(std::uint32_t microsPerQuarter) {
    return (static_cast<MidiShortMsg>(MidiTag::Tempo) << 24) | (microsPerQuarter & 0xFFFFFF);
}
constexpr std::uint32_t tempoOf(MidiShortMsg m) { return m & 0xFFFFFF; }
// A beat marker: measure index in bits 8-23, beat number in bits 0-7.
constexpr MidiShortMsg beatMarkerMsg(std::int32_t measure, int beat) {
    return (static_cast<MidiShortMsg>(MidiTag::BeatMarker) << 24) |
           ((static_cast<MidiShortMsg>(measure) & 0xFFFF) << 8) | (static_cast<MidiShortMsg>(beat) & 0xFF);
}
constexpr std::uint8_t markerBeat(MidiShortMsg m) { return static_cast<std::uint8_t>(m & 0xFF); }
constexpr std::uint16_t markerMeasure(MidiShortMsg m) { return static_cast<std::uint16_t>((m >> 8) & 0xFFFF); }
// The word of a long message: tag 0x80 and the byte size.
constexpr MidiShortMsg longMsgWord(std::uint32_t size) {
    return (static_cast<MidiShortMsg>(MidiTag::Long) << 24) | (size & 0xFFFFFF);
}

// A channel message: tag 0 and a status byte 0x80-0xEF.
constexpr bool isChannelMsg(MidiShortMsg m) {
    return msgTag(m) == MidiTag::Short && msgStatus(m) >= 0x80 && msgStatus(m) < 0xF0;
}
// Note on with a velocity above 0.
constexpr bool isSoundingNoteOn(MidiShortMsg m) {
    return msgTag(m) == MidiTag::Short && (msgStatus(m) & 0xF0) == 0x90 && msgData2(m) != 0;
}
// Note off, or note on with velocity 0.
constexpr bool isNoteRelease(MidiShortMsg m) {
    return msgTag(m) == MidiTag::Short &&
           ((msgStatus(m) & 0xF0) == 0x80 || ((msgStatus(m) & 0xF0) == 0x90 && msgData2(m) == 0));
}
