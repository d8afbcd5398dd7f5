// The measure's time rules and iterator, delegated to the symbol-order rules.
#include <algorithm>

#include "engine/model/kv_meas.h"
#include "engine/model/note_iterator.h"
#include "engine/model/note_time.h"

int CKvMeas::AddMsg(CKvMsg* pMsg, std::uint8_t bOwner) { return quorbel::addToMeasure(*this, pMsg, bOwner); }

long CKvMeas::GetPeakupMeasTime(int check) {
    // The walk stops at 0 as soon as one voice is full, so an overfull voice answers 0 too.
    return std::max(0L, quorbel::unfilledTime(*this, 0, check != 0));
}

long CKvMeas::GetPeakupMeasTime(unsigned char voice, int check) {
    return quorbel::unfilledTime(*this, voice, check != 0);
}

double CKvMeas::GetCurWholeCountDouble(unsigned char voice, short x) {
    double sum = 0;
    for (short i = 0; i < GetMsgNum(); ++i) {
        CKvMsg* m = GetMsg(i);
        if (!m) {
            --i;
            continue;
        }
        if (m->m_nVoice != voice || (m->m_wFlags & MsgFlag::Grace) || (x >= 0 && m->m_nX > x)) continue;
        sum += quorbel::playTimeDouble(*m);
    }
    return sum;
}

double CKvMeas::GetCurWholeCountDouble() {
    double best = 0;
    for (unsigned char v = 1; v <= 8; ++v) best = std::max(best, GetCurWholeCountDouble(v, -1));
    return best;
}

int CKvMeas::ResetGetNextMsg(int chordsWhole, int sort, int crossStaff, int containers) {
    return quorbel::resetIteration(*this, chordsWhole, sort, crossStaff, containers);
}

CKvMsg* CKvMeas::GetNextMsg(short& index) { return quorbel::nextIterated(*this, index); }
