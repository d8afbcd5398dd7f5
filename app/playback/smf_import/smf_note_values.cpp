/*
 * Turns a length in ticks into notated values. makeSmfDurations builds the tick table of a
 * division, and chooseSmfPiece takes one piece at a time from it; the caller feeds the piece's
 * rest back in as the next length until it is 0. carryOverMeasures finds the measure in which a
 * tick count ends.
 */
#include "app/playback/smf_import/smf_note_values.h"

#include <algorithm>

namespace partivona {
namespace {

constexpr int kHalfCode = 2;
constexpr int kEighthCode = 4;

bool isCompoundLong(int numerator, int denominator) { return denominator == 8 && (numerator == 12 || numerator == 9); }

}  // namespace

SmfDurations makeSmfDurations(std::int32_t division, int quantCode) {
    SmfDurations table;
    // For division 480 the table runs 1920, 960, 480 down to 7, and quantCode 5 makes 120 the
    // minimum.
    const std::int64_t whole = 4 * static_cast<std::int64_t>(std::max<std::int32_t>(division, 1));
    for (int k = 0; k < kSmfValueCodes; ++k)
        table.ticks[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(std::max<std::int64_t>(whole >> k, 1));
    table.minimum = table.of(std::clamp(quantCode, kSmfWholeCode, kSmfValueCodes));
    return table;
}

SmfPiece chooseSmfPiece(const SmfDurations& table, std::int32_t r, bool triplet, int numerator, int denominator) {
    SmfPiece piece;
    piece.triplet = triplet;
    const std::int64_t a = table.minimum;
    // A triplet is looked up by its written value: 160 ticks become 240, an eighth at division
    // 480, whose piece then takes 160 again.
    std::int64_t c = triplet ? static_cast<std::int64_t>(r) * 3 / 2 : r;
    c = std::max(c, triplet ? 2 * a / 3 : a);
    std::int64_t rest = 0;
    const std::int64_t quarter = table.of(kSmfQuarterCode);
    if (!triplet && isCompoundLong(numerator, denominator) &&
        (c == table.of(kHalfCode) || c == table.of(kHalfCode) + table.of(kEighthCode))) {
        piece.code = kSmfQuarterCode;
        piece.dotted = true;
        piece.length = static_cast<std::int32_t>(quarter + quarter / 2);
        rest = c - piece.length;
    } else {
        piece.code = kSmfValueCodes;
        for (int code = kSmfWholeCode; code <= kSmfValueCodes; ++code) {
            if (table.of(code) <= c) {
                piece.code = code;
                break;
            }
        }
        std::int64_t v = table.of(piece.code);
        if (triplet) {
            // Every piece takes at least a tick: a tiny division would otherwise make pieces of 0.
            v = std::max<std::int64_t>(2 * v / 3, 1);
            rest = r - v;
        } else {
            rest = c - v;
        }
        // At division 480, 720 ticks leave 240 after a quarter, just half of it, so the piece is
        // dotted; 700 leave 220 and it is not.
        if (v >= 2 && rest >= v / 2) {
            piece.dotted = true;
            rest -= v / 2;
            v += v / 2;
        }
        piece.length = static_cast<std::int32_t>(v);
    }
    // What is shorter than the minimum is dropped instead of becoming a piece.
    piece.rest = rest < a ? 0 : static_cast<std::int32_t>(std::min<std::int64_t>(rest, r - 1));
    return piece;
}

std::optional<std::pair<std::int32_t, std::int32_t>> carryOverMeasures(std::span<const std::int32_t> lengths,
                                                                       std::int32_t meas, std::int64_t ticks) {
    if (meas < 0 || ticks < 0) return std::nullopt;
    for (auto at = static_cast<std::size_t>(meas); at < lengths.size(); ++at) {
        const std::int32_t length = std::max<std::int32_t>(lengths[at], 0);
        // A count that equals the measure's length belongs to tick 0 of the next one.
        if (ticks < length) return std::make_pair(static_cast<std::int32_t>(at), static_cast<std::int32_t>(ticks));
        ticks -= length;
    }
    return std::nullopt;
}

}  // namespace partivona
