// Text runs and lyric records come from score files and imports. Decoding must stay inside the bytes, and
// what decodes must encode again within the head limit. Input: the run (or record) itself.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/model/text_run_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const std::vector<quorbel::RunPiece> pieces = quorbel::decodeTextRun(bytes);
    std::vector<quorbel::RunChar> chars;
    std::int16_t x = 0;
    for (const quorbel::RunPiece& piece : pieces) {
        for (char16_t ch : piece.text) {
            if (chars.size() >= 4096) break;
            quorbel::RunChar c;
            c.ch = ch;
            c.format = piece.format;
            c.gap = piece.gap;
            c.x = x++;
            chars.push_back(c);
        }
    }
    (void)quorbel::encodeTextRun(chars, (size & 1) != 0);
    if (const auto record = quorbel::decodeLyricRecord(bytes)) (void)quorbel::encodeLyricRecord(*record);
    return 0;
}
