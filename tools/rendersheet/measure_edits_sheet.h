// A page of the measure edits made through the engine's commands: ending brackets, a multi-measure rest,
// a tempo mark, a drum staff and cross-staff notes beside a mid-measure clef change.
#pragma once

#include <memory>

class CKvDoc;

namespace rendersheet {

// Piano staves (joined by a brace) over a drum staff, three systems: endings 1 and 2, a tempo mark, a
// clef change inside a measure, lower-staff quarters drawn on the upper staff, four empty measures
// compressed into one rest. The drum table the drum staff names lives as long as the program.
std::unique_ptr<CKvDoc> makeMeasureEditsSheet();

}  // namespace rendersheet
