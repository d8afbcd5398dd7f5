// The recording transcription over recorded MIDI events as a device may deliver them: any messages, any
// measures and ticks, any grid, time division, range and time signatures. Every written value ends.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/playback/transcription.h"
#include "platform/core/byte_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::ByteReader in(data, size);
    // The first nine bytes fill the setup (one for k, two each for T, first and count, one each
    // for beats and unit); each further eight bytes make one event, and a shorter tail is ignored.
    const std::uint8_t k = in.u8();
    const std::int16_t T = in.i16();
    const std::int16_t first = in.i16();
    const std::int16_t count = in.i16();
    const std::uint8_t beats = in.u8();
    const std::uint8_t unit = in.u8();
    if (in.failed()) return 0;
    partivona::TranscriptionSetup setup;
    setup.noteKind = k;
    setup.ticksPerQuarter = T;
    setup.first = first;
    // The mask keeps the range to at most 1023 measures past first even for a negative count:
    // first 10 and count -1 give last 1033.
    setup.last = first + (count & 0x3FF);
    setup.signature = [beats, unit](std::int32_t m) {
        return partivona::MeasureSignature{(beats + m) % 16, unit & 0x1F};
    };
    std::vector<partivona::tagGuessItem> events;
    while (events.size() < 4096 && in.remaining() >= 8) {
        partivona::tagGuessItem e;
        e.message = in.i32();
        e.measure = in.i16();
        e.start = in.i16();
        events.push_back(e);
    }
    const partivona::TranscribedEvents result = partivona::TranscribeEvents(std::move(events), setup);
    const std::int32_t q = partivona::GridStep(k, T);
    for (const partivona::tagGuessItem& e : result.notes) {
        std::int32_t remaining = e.end - e.start;
        // The call has to take something off remaining on each pass or return false; a length
        // still not used up after 100001 values counts as a hang and is trapped.
        for (int values = 0; remaining > 0; ++values) {
            if (values > 100000) __builtin_trap();
            if (!partivona::NoteValueForLength(q, remaining, (e.flags & partivona::kGuessTriplet) != 0,
                                               setup.signature(e.measure), T))
                break;
        }
    }
    return 0;
}
