// Builds Standard MIDI File bytes for tests: chunks with their lengths, delta times, events.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace smf_bytes {

using Bytes = std::vector<std::uint8_t>;

inline Bytes vlq(std::uint32_t v) {
    Bytes out{static_cast<std::uint8_t>(v & 0x7F)};
    while (v >>= 7) out.insert(out.begin(), static_cast<std::uint8_t>((v & 0x7F) | 0x80));
    return out;
}

inline Bytes be32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v)};
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A chunk: id, length, body.
inline Bytes chunk(const std::string& id, const Bytes& body) { return cat({Bytes(id.begin(), id.end()), be32(static_cast<std::uint32_t>(body.size())), body}); }

inline Bytes header(std::uint16_t format, std::uint16_t tracks, std::uint16_t division) {
    return chunk("MThd", {static_cast<std::uint8_t>(format >> 8), static_cast<std::uint8_t>(format),
                          static_cast<std::uint8_t>(tracks >> 8), static_cast<std::uint8_t>(tracks),
                          static_cast<std::uint8_t>(division >> 8), static_cast<std::uint8_t>(division)});
}

// Track body ending with an end-of-track at delta 0.
inline Bytes track(const Bytes& events) { return chunk("MTrk", cat({events, {0x00, 0xFF, 0x2F, 0x00}})); }

// One event: delta time, then the bytes.
inline Bytes ev(std::uint32_t delta, const Bytes& bytes) { return cat({vlq(delta), bytes}); }

inline Bytes meta(std::uint8_t type, const Bytes& payload) {
    return cat({{0xFF, type}, vlq(static_cast<std::uint32_t>(payload.size())), payload});
}
inline Bytes metaText(std::uint8_t type, const std::string& text) { return meta(type, Bytes(text.begin(), text.end())); }

}  // namespace smf_bytes
