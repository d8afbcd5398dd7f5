// The values the Encore symbol converters share: the measure-relative x of an Encore x, the two height
// rules, the distance over measures and the colour of a symbol.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/import/enc_convert.h"
#include "engine/import/enc_doc.h"
#include "engine/model/kv_meas.h"
#include "platform/core/rounding.h"

namespace quorbel::enc {

// A beam group's data: a 4-byte head, then 16-byte entries whose first two words are the Encore x of the
// beam's first and last note.
inline constexpr std::size_t kBeamEntryStart = 4;
inline constexpr std::size_t kBeamEntryBytes = 16;

// X(a): the measure-relative x (1/256 of the usable width) of the Encore x a, for a symbol of that kind.
inline short measX(CKvMeas& meas, std::int32_t a, int kind) { return meas.AbsXToMeasX(platform::wrap16(a), kind); }
// Yh(b) = S - (S/2) b, heights in half staff spaces.
inline std::int16_t heightHalf(std::int32_t s, std::int32_t b) { return platform::wrap16(s - std::int64_t{s / 2} * b); }
// Yl(b) = S + b, heights in logical units.
inline std::int16_t heightLogical(std::int32_t s, std::int32_t b) { return platform::wrap16(std::int64_t{s} + b); }

// D(a, e, k): from x a in Encore measure n to x e in measure n + k. None when a measure it needs lies
// outside the score or k is negative.
inline std::optional<std::int32_t> distance(const CEncDoc& enc, long n, std::int32_t a, std::int32_t e, std::int32_t k) {
    if (k == 0) return e - a;
    const auto count = static_cast<long>(enc.m_arrMeas.size());
    if (k < 0 || n < 0 || n >= count || k >= count - n) return std::nullopt;
    std::int64_t d = std::int64_t{enc.m_arrMeas[static_cast<std::size_t>(n)]->m_Meas.wMeasDistance} - a;
    for (long i = n + 1; i < n + k; ++i) d += enc.m_arrMeas[static_cast<std::size_t>(i)]->m_Meas.wMeasDistance;
    return static_cast<std::int32_t>(d + e);
}

// wMeasDistance of Encore measure n; none outside the score.
inline std::optional<std::int32_t> measureWidth(const CEncDoc& enc, long n) {
    if (n < 0 || n >= static_cast<long>(enc.m_arrMeas.size())) return std::nullopt;
    return enc.m_arrMeas[static_cast<std::size_t>(n)]->m_Meas.wMeasDistance;
}

}  // namespace quorbel::enc
