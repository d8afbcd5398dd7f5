// Capacity checks of the engine document; the rules live with the engine limits.
#include "engine/editing/engine_limits.h"
#include "engine/editing/kv_doc.h"

int CKvDoc::CreateNewScoreEnable(short nStaff, short nMeas) { return quorbel::createNewScoreEnable(nStaff, nMeas); }

int CKvDoc::InsertMeasEnble(short nMeas) { return quorbel::insertMeasEnable(*this, nMeas); }

int CKvDoc::InsertPageEnable(int nPage, int nCount, std::uint8_t nOptions) {
    return quorbel::insertPageEnable(*this, nPage, nCount, nOptions);
}
