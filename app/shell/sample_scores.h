// The scores that come with the program, made through the engine at build time: the sample score (the
// opening of the Minuet in G major, BWV Anh. 114, public domain, on two braced staves with notes, rests, a
// chord and chord symbols) and the piano template. make_samples writes them into the program folder.
#pragma once

#include <memory>
#include <string>

class CKvDoc;

namespace partivona {

struct ScoreFileBlocks;

// Fills doc (a fresh engine document) and the file blocks with the sample score; false when the engine
// refuses a step.
bool MakeSampleScore(CKvDoc& doc, ScoreFileBlocks& blocks);
// Two braced staves (treble and bass) of 4/4, 32 measures, empty.
bool MakePianoTemplate(CKvDoc& doc, ScoreFileBlocks& blocks);

// File names inside the program folder.
inline constexpr const char* kSampleScorePath = "Sample/Minuet.zmf";
inline constexpr const char* kPianoTemplatePath = "Template/Piano.tpl";

}  // namespace partivona
