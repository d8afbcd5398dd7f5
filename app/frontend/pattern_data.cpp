/*
 * Turns the enciphered pattern resource into a buffer the recognition engine can load.
 * loadPatternData runs the steps in order and stops at the first that fails, leaving that step's
 * status and an empty buffer. The key text is parsed to 16 bytes, the data is deciphered into a
 * new vector, and a trial load of the template tables decides whether the result is handed over.
 */
#include "app/frontend/pattern_data.h"

#include <algorithm>
#include <memory>
#include <new>

#include "app/frontend/rijndael.h"
#include "recognition/frame/engine_table.h"
#include "recognition/frame/pattern_data.h"
#include "recognition/frame/recognition_context.h"
#include "recognition/heads/templates.h"

#ifndef PARTIVONA_PATTERN_KEY
#error "PARTIVONA_PATTERN_KEY (32 hexadecimal digits) is set by the build"
#endif

namespace partivona {
namespace {

// Deciphering keeps the length, so the resource must already have the size of the engine's buffer.
static_assert(kPatternResourceBytes == recognition::kPatternBufferBytes);
// Pieces must end on block boundaries: 351 * 2048 leaves 1664 bytes, which is 104 whole blocks.
static_assert(kPatternPieceBytes % CRijndael::kBlockBytes == 0 && kPatternResourceBytes % CRijndael::kBlockBytes == 0);

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Two digits make one byte, high digit first: "1F" gives 1 * 16 + 15 = 31. The length check comes
// first because the loop reads hex[2 * i + 1] unchecked.
std::optional<PatternKey> parsePatternKey(std::string_view hex) {
    PatternKey key{};
    if (hex.size() != 2 * key.size()) return std::nullopt;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const int high = hexDigit(hex[2 * i]);
        const int low = hexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        key[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return key;
}

std::string defaultPatternKeyText() { return PARTIVONA_PATTERN_KEY; }

std::vector<std::uint8_t> decipherPatternData(std::span<const std::uint8_t> enciphered, const PatternKey& key) {
    std::vector<std::uint8_t> buffer(enciphered.begin(), enciphered.end());
    CRijndael cipher;
    cipher.ExpandKey(key.data());
    std::array<std::uint8_t, kPatternPieceBytes> scratch{};
    for (std::size_t offset = 0; offset < buffer.size(); offset += kPatternPieceBytes) {
        const std::size_t piece = std::min(kPatternPieceBytes, buffer.size() - offset);
        // The cipher writes to scratch, so its input and output never overlap; only the bytes of
        // this piece are copied back.
        cipher.DecryptBuffer(buffer.data() + offset, scratch.data(), piece);
        std::copy_n(scratch.begin(), piece, buffer.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    return buffer;
}

// The trial load uses a context of its own, and the tables it builds are freed again before the
// answer is returned.
bool patternTablesReadable(std::span<const std::uint8_t> buffer) {
    if (!recognition::PatternDataUsable(buffer)) return false;
    auto context = std::make_unique<recognition::RecognitionContext>();
    context->PatternBuffer = buffer;
    try {
        recognition::LoadTemplateTables(*context);
        // Wrongly deciphered bytes may load without raising a failure, so two header fields must
        // hold plausible values as well.
        const bool ok = context->templates.header.version != 0 && context->templates.header.reserved == 0;
        recognition::FreeTemplateTables(*context);
        return ok;
    } catch (const recognition::RecognitionFailure&) {
        return false;
    }
}

PatternData loadPatternData(std::optional<std::span<const std::uint8_t>> resource, std::string_view keyText) {
    PatternData result;
    // The status is still Missing here, its initial value.
    if (!resource) return result;
    if (resource->size() != kPatternResourceBytes) {
        result.status = PatternStatus::WrongSize;
        return result;
    }
    const std::optional<PatternKey> key = parsePatternKey(keyText);
    if (!key) {
        result.status = PatternStatus::BadKey;
        return result;
    }
    std::vector<std::uint8_t> buffer = decipherPatternData(*resource, *key);
    if (!patternTablesReadable(buffer)) {
        result.status = PatternStatus::Undecipherable;
        return result;
    }
    result.status = PatternStatus::Ok;
    result.buffer = std::move(buffer);
    return result;
}

}  // namespace partivona
