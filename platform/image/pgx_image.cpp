/*
 * Reads a PGX picture, which is a one-line text header followed by raw samples. HeaderText walks
 * the text, readPgxHeader turns it into fields and the offset of the first sample, and DecodePgx
 * compares the claimed size with the bytes after that offset before it allocates. Each sample is
 * then assembled from its bytes, moved to an unsigned range and scaled to grey.
 */
#include "platform/image/pgx_image.h"

#include <algorithm>
#include <string_view>

namespace platform::image {

namespace {

constexpr std::size_t kMaxPgxHeaderBytes = 256;  // "PG ML + 16 65536 65536" and generous spacing
constexpr std::uint32_t kMaxDepth = 32;
constexpr std::uint64_t kGreyLevels = 255;

// A cursor over the text header.
class HeaderText {
public:
    explicit HeaderText(std::span<const std::uint8_t> bytes) : bytes_(bytes.first(std::min(bytes.size(), kMaxPgxHeaderBytes))) {}
    // A mismatch leaves the cursor after the characters that did match. Trying "ML" and then "LM"
    // still works, because a failed "ML" either did not move or stands after an M that no L
    // follows.
    bool literal(std::string_view text) {
        for (const char c : text) {
            if (at_ >= bytes_.size() || bytes_[at_] != static_cast<std::uint8_t>(c)) return false;
            ++at_;
        }
        return true;
    }
    void blanks() {
        while (at_ < bytes_.size() && (bytes_[at_] == ' ' || bytes_[at_] == '\t')) ++at_;
    }
    bool peek(char c) const { return at_ < bytes_.size() && bytes_[at_] == static_cast<std::uint8_t>(c); }
    // Makes no bounds check, so call it only after peek has returned true.
    void advance() { ++at_; }
    // A decimal number of 1 to 9 digits.
    bool number(std::uint32_t& value) {
        value = 0;
        std::size_t digits = 0;
        while (at_ < bytes_.size() && bytes_[at_] >= '0' && bytes_[at_] <= '9') {
            // Nine digits stay below 2^32, so value cannot overflow; a tenth digit fails the
            // number.
            if (++digits > 9) return false;
            value = value * 10 + static_cast<std::uint32_t>(bytes_[at_++] - '0');
        }
        return digits > 0;
    }
    // The end of the header line: a line feed, optionally after a carriage return.
    bool endOfLine() {
        if (peek('\r')) ++at_;
        return literal("\n");
    }
    std::size_t position() const { return at_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

struct PgxHeader {
    bool bigEndian = true;
    bool isSigned = false;
    std::uint32_t depth = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t dataOffset = 0;
};

std::optional<PgxHeader> readPgxHeader(std::span<const std::uint8_t> bytes) {
    HeaderText text(bytes);
    PgxHeader h;
    if (!text.literal("PG")) return std::nullopt;
    text.blanks();
    if (text.literal("ML")) h.bigEndian = true;
    else if (text.literal("LM")) h.bigEndian = false;
    else return std::nullopt;
    text.blanks();
    if (text.peek('+') || text.peek('-')) {
        h.isSigned = text.peek('-');
        text.advance();
        text.blanks();
    }
    if (!text.number(h.depth)) return std::nullopt;
    text.blanks();
    if (!text.number(h.width)) return std::nullopt;
    text.blanks();
    if (!text.number(h.height)) return std::nullopt;
    text.blanks();
    if (!text.endOfLine()) return std::nullopt;
    if (h.depth == 0 || h.depth > kMaxDepth || h.width == 0 || h.height == 0) return std::nullopt;
    // For "PG ML +8 640 480" and a line feed, the samples start at byte 17.
    h.dataOffset = text.position();
    return h;
}

}  // namespace

bool LooksLikePgx(std::span<const std::uint8_t> bytes) {
    HeaderText text(bytes);
    if (!text.literal("PG")) return false;
    text.blanks();
    return text.literal("ML") || text.literal("LM");
}

std::optional<LoadedImage> DecodePgx(std::span<const std::uint8_t> bytes) {
    const std::optional<PgxHeader> header = readPgxHeader(bytes);
    if (!header) return std::nullopt;
    const PgxHeader& h = *header;
    if (std::uint64_t{h.width} * h.height > static_cast<std::uint64_t>(kMaxImagePixels)) return std::nullopt;
    // A sample takes 1, 2 or 4 whole bytes: 12 bits are stored in 2.
    const std::size_t sampleBytes = h.depth <= 8 ? 1 : h.depth <= 16 ? 2 : 4;
    const std::span<const std::uint8_t> data = bytes.subspan(h.dataOffset);
    if (std::uint64_t{h.width} * h.height * sampleBytes > data.size()) return std::nullopt;

    LoadedImage out;
    out.bitsPerPixel = 8;
    out.image = makeImage(static_cast<int>(h.width), static_cast<int>(h.height));
    if (out.image.empty()) return std::nullopt;
    const std::int64_t levels = (std::int64_t{1} << h.depth) - 1;
    const std::int64_t offset = h.isSigned ? std::int64_t{1} << (h.depth - 1) : 0;
    for (std::size_t i = 0; i < out.image.pixels.size(); ++i) {
        const std::uint8_t* p = data.data() + i * sampleBytes;
        std::uint32_t raw = 0;
        // Builds the value from its most significant byte down, taken from the front or the back:
        // 0F FF in big-endian order and FF 0F in little-endian order both give 4095.
        for (std::size_t b = 0; b < sampleBytes; ++b)
            raw |= std::uint32_t{p[h.bigEndian ? b : sampleBytes - 1 - b]} << (8 * (sampleBytes - 1 - b));
        // Signed samples are sign-extended from the width they are stored in.
        const unsigned storedBits = static_cast<unsigned>(8 * sampleBytes);
        std::int64_t value = raw;
        // For 12 signed bits in 2 bytes, 0xF800 is 63488; less 65536 it is -2048, and adding the
        // offset 2048 gives 0, the darkest level.
        if (h.isSigned && storedBits < 64 && (raw >> (storedBits - 1)) & 1) value -= std::int64_t{1} << storedBits;
        // Two stored bytes can hold more than a 12-bit depth allows, so the value is limited
        // before scaling.
        value = std::clamp<std::int64_t>(value + offset, 0, levels);
        // Rounded to nearest, in 64 bits because a 32-bit sample times 255 needs more than 32: at
        // 12 bits, 2048 gives (522240 + 2047) / 4095 = 128.
        const auto grey = static_cast<std::uint32_t>((value * static_cast<std::int64_t>(kGreyLevels) + levels / 2) / levels);
        out.image.pixels[i] = 0xFF000000u | grey << 16 | grey << 8 | grey;
    }
    return out;
}

}  // namespace platform::image
