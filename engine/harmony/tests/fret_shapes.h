// Fingerings the fret-diagram tests share.
#pragma once

#include "engine/harmony/fret_info.h"

namespace fret_shapes {

// C major at the nut: lowest string not played, frets 3 and 2, open, fret 1, open.
inline CFretInfo cShape() {
    CFretInfo f;
    f.m_byString = {kFretNotPlayed, 3, 2, kFretOpen, 1, kFretOpen};
    return f;
}

// F major barred across the first fret.
inline CFretInfo barredF() {
    CFretInfo f;
    f.m_byString = {1, 3, 3, 2, 1, 1};
    f.m_byBarre[0] = {0, 5};
    return f;
}

// A shape five frets up (label "5fr."): strings 2-5 barred on the first row.
inline CFretInfo fifthFret() {
    CFretInfo f;
    f.m_byString = {kFretNotPlayed, 3, 1, 1, 1, kFretOpen};
    f.m_byBarre[0] = {1, 4};
    f.m_nBaseFret = 4;
    return f;
}

// C major on the ukulele: G C E open, A string at fret 3.
inline CFretUkuleleInfo ukuleleC() {
    CFretUkuleleInfo f;
    f.m_byString = {kFretOpen, kFretOpen, kFretOpen, 3};
    return f;
}

}  // namespace fret_shapes
