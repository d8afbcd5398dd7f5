// The renderer's calls into the editing engine's chord, note and neighbouring-measure rules.
#include "engine/editing/kv_doc.h"
#include "engine/editing/pitch.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/render/note_roles.h"

namespace quorbel::seams {

bool chordHasReverseNote(CKvMsg& chord) { return chord.ChordHasReverseNote() != 0; }

bool isValidNote(CKvMsg& note) { return note.IsValidNote() != 0; }

CKvMeas* upMeas(CKvMeas& meas) { return meas.GetUpMeas(); }
CKvMeas* downMeas(CKvMeas& meas) { return meas.GetDownMeas(); }

CKvMeas* measOf(const CKvMsg& msg) { return measureOfNote(msg); }

}  // namespace quorbel::seams
