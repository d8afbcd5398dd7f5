// Stand-ins for the seams of kv_doc_link.h while the engine document, the control-point builders and the
// pitch rules are not in the library yet: they behave as for a model without a document. Each of those
// parts defines its seam when it arrives and removes the stand-in from this file.
#include "engine/model/kv_doc_link.h"

namespace quorbel {

DrumTableRef currentDrumTable() { return {}; }
void makeMsgCtrlPoints(CKvMsg&) {}
void makeNoteMarkCtrl(CKvMsg&) {}
void updateRestPosY(CKvMsg&, int) {}

void deleteAllUpDownMsg(CKvMeas&, int, int) {}
void clearCopyMap() {}

}  // namespace quorbel
