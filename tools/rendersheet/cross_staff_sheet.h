// A piano page of cross-staff notes, made through the engine's commands.
#pragma once

#include <memory>

class CKvDoc;

namespace rendersheet {

// Two staves (treble over bass) joined by a brace, two systems of four measures: quarters of the lower
// staff drawn on the upper one, of the upper staff drawn on the lower one, a rest moved up, a clef change
// of the upper staff that the moved notes follow, and after the move the lower row pushed down.
std::unique_ptr<CKvDoc> makeCrossStaffSheet();

}  // namespace rendersheet
