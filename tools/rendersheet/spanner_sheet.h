// The rest, beam, tie, slur, tuplet, tremolo and line sheet of the render sheet.
#pragma once

#include <memory>

class CKvDoc;

namespace rendersheet {

// One staff, sixteen measures over four systems: every rest value (dotted, off the staff, slash form), a
// multi-measure rest, every beam level with breaks, partial, grace and cross-column beams, ties within and
// across systems, slurs and a free slur, two-note tremolos, every tuplet style, hairpins both ways, straight
// and bent lines of each thickness, octave, pedal and trill lines, rolls and glissandi.
std::unique_ptr<CKvDoc> makeSpannerSheet();

}  // namespace rendersheet
