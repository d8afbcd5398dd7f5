// Stream events in a buffer: reading them one by one (bounded: a cut or overlong event ends the buffer)
// and writing them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/core/byte_stream.h"
#include "platform/midi/midi_defs.h"

namespace platform::midi {

inline constexpr std::size_t kStreamEventBytes = 12;  // delta, stream id, event word

struct StreamEvent {
    std::uint32_t delta = 0;  // ticks after the previous event
    std::uint32_t event = 0;  // the event word
    std::span<const std::uint8_t> parms;  // a long event's bytes, without the padding
};

// The event at the reader's position, consumed; nullopt when the rest of the buffer cannot hold it
// (the reader is then failed).
std::optional<StreamEvent> readStreamEvent(ByteReader& in);

// Bytes of a long event with n parameter bytes.
constexpr std::size_t longStreamEventBytes(std::size_t n) { return kStreamEventBytes + ((n + 3) & ~std::size_t{3}); }

void writeStreamEvent(ByteWriter& out, std::uint32_t delta, std::uint32_t event);
// A long event (MEVT_LONGMSG with its byte count) followed by the bytes padded to 4; at most 0xFFFFFF bytes.
void writeLongStreamEvent(ByteWriter& out, std::uint32_t delta, std::span<const std::uint8_t> bytes);

// The bytes of a short message word as they go out: status and the data bytes it takes (data bytes
// masked to 7 bits); empty for a word that is no message (a data byte as status, a system exclusive
// or undefined status).
std::span<const std::uint8_t> shortMessageBytes(std::uint32_t message, std::uint8_t (&bytes)[3]);

}  // namespace platform::midi
