/*
 * Reads and writes the events of a stream buffer and turns short message words into bytes. Both
 * directions share one layout: three 32-bit words, then for a long event its bytes, padded to a
 * multiple of four.
 */
#include "platform/midi/stream_event.h"

#include <algorithm>

namespace platform::midi {

std::optional<StreamEvent> readStreamEvent(ByteReader& in) {
    StreamEvent e;
    e.delta = in.u32();
    in.u32();  // stream id
    e.event = in.u32();
    if (in.failed()) return std::nullopt;
    if (e.event & MEVT_F_LONG) {
        const std::size_t n = MEVT_EVENTPARM(e.event);
        // Rounded up to a multiple of four: n = 5 gives 8, so 5 bytes are viewed and 3 skipped.
        // Testing the padded size also refuses a buffer cut inside the padding.
        const std::size_t padded = (n + 3) & ~std::size_t{3};
        if (padded > in.remaining()) {
            in.fail();
            return std::nullopt;
        }
        e.parms = in.view(n);
        in.skip(padded - n);
    }
    return e;
}

void writeStreamEvent(ByteWriter& out, std::uint32_t delta, std::uint32_t event) {
    out.u32(delta);
    out.u32(0);
    out.u32(event);
}

void writeLongStreamEvent(ByteWriter& out, std::uint32_t delta, std::span<const std::uint8_t> bytes) {
    // The count shares its word with the flag and type in the top byte, so it must fit in 24 bits;
    // longer input is cut.
    const std::size_t n = std::min<std::size_t>(bytes.size(), 0xFFFFFF);
    writeStreamEvent(out, delta, MEVT_F_LONG | (static_cast<std::uint32_t>(MEVT_LONGMSG) << 24) | static_cast<std::uint32_t>(n));
    out.bytes(bytes.first(n));
    out.zeros(((n + 3) & ~std::size_t{3}) - n);
}

std::span<const std::uint8_t> shortMessageBytes(std::uint32_t message, std::uint8_t (&bytes)[3]) {
    const auto status = static_cast<std::uint8_t>(message & 0xFF);
    bytes[0] = status;
    bytes[1] = static_cast<std::uint8_t>((message >> 8) & 0x7F);
    bytes[2] = static_cast<std::uint8_t>((message >> 16) & 0x7F);
    std::size_t n = 0;
    if (status < 0x80) {
        n = 0;  // running status is not taken
    } else if (status < 0xF0) {
        // Program change and channel pressure take one data byte: 0x000005C2 gives C2 05, while
        // 0x00643C90 gives 90 3C 64.
        const std::uint8_t kind = status & 0xF0;
        n = kind == 0xC0 || kind == 0xD0 ? 2 : 3;
    } else {
        switch (status) {
        case 0xF1:
        case 0xF3: n = 2; break;
        case 0xF2: n = 3; break;
        case 0xF6:
        case 0xF8:
        case 0xFA:
        case 0xFB:
        case 0xFC:
        case 0xFE:
        case 0xFF: n = 1; break;
        default: n = 0; break;  // F0, F7: system exclusive goes as a long message; F4, F5, F9, FD undefined
        }
    }
    return {bytes, n};
}

}  // namespace platform::midi
