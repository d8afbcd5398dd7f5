// Codes of the recognition result that several steps of the page-to-score builder read.
#pragma once

#include <cstdint>

// Duration codes: 5 and above are rests, 6 the whole rest.
inline constexpr std::int32_t kFirstRestCode = 5;
inline constexpr std::int32_t kWholeRestCode = 6;
// Codes up to 4 are notes: 3 a filled head (its value from flags or beams), 4 a grace note.
inline constexpr std::int32_t kLastNoteCode = 4;
inline constexpr std::int32_t kGraceCode = 4;
inline constexpr std::int32_t kFilledCode = 3;
// The staff symbol kinds up to this one are hairpins.
inline constexpr std::int32_t kLastHairpinKind = 1;
// Staff symbol kinds of octave lines (their notes sound an octave up or down), spanning startX..endX.
inline constexpr std::int32_t kOctaveUpKind = 11;
inline constexpr std::int32_t kOctaveDownKind = 12;
// The text mode of dynamics.
inline constexpr std::int32_t kDynamicsMode = 27;
// Clefs left of this many line spacings belong to the measure.
inline constexpr std::int32_t kClefAreaSpaces = 8;
