/*
 * Turns symbol measurements into four feature bytes, a numeric code for two stacked digits, and a
 * yes or no on size, through three functions that share no state and check their input first.
 */
#include "recognition/page/symbol_features.h"

#include <algorithm>

#include "recognition/frame/fixed_math.h"
#include "recognition/frame/recognition_context.h"

namespace recognition {

namespace {

constexpr std::int32_t kLogOffset = 1453635;  // ln 4 * 2^20

// The shifts by 8 and 10 leave the quotient a factor of 4 short and kLogOffset adds that back, so
// the result follows ln(1 + 4096 * value / d). A value of 0 gives 0.
std::uint8_t logRatioByte(std::int64_t value, std::uint32_t d) {
    const auto numerator = static_cast<std::uint32_t>((value * 4096 + d) << 8);
    const std::int64_t r = (static_cast<std::int64_t>(FixedLog(numerator)) - FixedLog(d << 10) + kLogOffset) >> 14;
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(r, 0, 255));
}

}  // namespace

void ProportionFeature(std::int32_t a, std::uint8_t* out, std::int32_t b, std::int32_t c) {
    EngineCheck(out != nullptr, "missing feature record");
    out[0] = static_cast<std::uint8_t>(std::clamp(RoundDiv(29 * static_cast<std::int64_t>(FixedAngleDegrees(b, a)), 1024), 0, 255));
    const auto d = static_cast<std::uint32_t>(c) & 0xFFFFFFu;
    out[1] = logRatioByte(a, d);
    // The sign is tested before masking, since -1 & 0xFFFF would count as 65535.
    out[2] = b < 0 ? 0 : logRatioByte(b & 0xFFFF, d);
    out[3] = 0;
}

std::int32_t StackedTimeSignatureCode(std::int32_t upper, std::int32_t lower) {
    std::int32_t beats;
    switch (upper) {
    case 402: beats = 2; break;
    case 403: beats = 3; break;
    case 404: beats = 4; break;
    case 405: beats = 5; break;
    case 406: beats = 6; break;
    case 407: beats = 7; break;
    case 409: beats = 9; break;
    case 412: beats = 12; break;
    default: InternalFailure("no stacked time signature for this upper digit");
    }
    std::int32_t unit;
    switch (lower) {
    case 402: unit = 1; break;
    case 404: unit = 2; break;
    case 408: unit = 3; break;
    case 416: unit = 4; break;
    default: InternalFailure("no stacked time signature for this lower digit");
    }
    // 406 over 408 gives 1000 + 60 + 3 = 1063. Twelve beats carry into the hundreds, as in 1123,
    // and codes stay distinct because unit is below 10.
    return 1000 + 10 * beats + unit;
}

bool TemplateSizeFits(const RecognitionContext& ctx, std::int32_t a, std::int32_t b, std::int32_t kind, std::int32_t d) {
    EngineCheck(kind >= 0 && static_cast<std::size_t>(kind) < ctx.TemplateSizeTable.size(), "no template size entry");
    const TemplateSizeEntry& e = ctx.TemplateSizeTable[static_cast<std::size_t>(kind)];
    const std::int64_t widen = kind >= 2 && kind <= 4 ? 4 : 0;
    // Multiplying b by the bounds avoids a division: with b = 0, only sizes that are 0 after
    // widening fit.
    const std::int64_t av = (a + widen) * 102400;
    const std::int64_t dv = (d + widen) * 102400;
    const std::int64_t bv = b;
    return av >= bv * e.firstMin && av <= bv * e.firstMax && dv >= bv * e.secondMin && dv <= bv * e.secondMax;
}

}  // namespace recognition
