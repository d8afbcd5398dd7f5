// Stand-ins for the seams of kv_doc_link.h while the engine document, the control-point builders and the
// pitch rules are not in the library yet: they behave as for a model without a document. Each of those
// parts defines its seam when it arrives and removes the stand-in from this file.
#include "engine/model/kv_doc_link.h"

namespace quorbel {

void docSetChanged(CKvDoc*) {}
void docAddDeleteMsg(CKvDoc*, std::uint32_t) {}
void docAddDeleteMeas(CKvDoc*, CKvMeas*) {}
bool docHasStaffPage(const CKvDoc*) { return false; }
int docInsertStaves(CKvDoc*, int, int, int, std::uint32_t, int, int, int) { return 0; }
void docSetUndoOn(CKvDoc*, bool) {}
bool docBackupStaff(CKvDoc*, CKvStaff*, bool) { return false; }
int docLineSpace(const CKvDoc*) { return 0; }
DrumTableRef currentDrumTable() { return {}; }
void makeMsgCtrlPoints(CKvMsg&) {}
void makeNoteMarkCtrl(CKvMsg&) {}

void deleteAllUpDownMsg(CKvMeas&, int, int) {}
void clearCopyMap() {}

}  // namespace quorbel
