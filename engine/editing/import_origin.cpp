// Where the score came from: the imported-from-MIDI option bit (kv_doc.h).
#include "engine/editing/kv_doc.h"

void CKvDoc::SetImportedFromMidi() { importedFromMidi_ = true; }

int CKvDoc::IsImportedFromMidi() const { return importedFromMidi_ ? 1 : 0; }
