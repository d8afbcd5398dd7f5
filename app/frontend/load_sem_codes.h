// Codes of the recognition result that several steps of the page-to-score builder read.
#pragma once

#include <cstdint>

// Duration codes: 5 and above are rests, 6 the whole rest.
inline constexpr std::int32_t kFirstRestCode = 5;
inline constexpr std::int32_t kWholeRestCode = 6;
// The staff symbol kinds up to this one are hairpins.
inline constexpr std::int32_t kLastHairpinKind = 1;
// The text mode of dynamics.
inline constexpr std::int32_t kDynamicsMode = 27;
// Clefs left of this many line spacings belong to the measure.
inline constexpr std::int32_t kClefAreaSpaces = 8;
