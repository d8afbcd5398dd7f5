// The calls of insert_links.h whose rules the library does not hold: each answers "nothing to do".
#include "engine/editing/chords.h"
#include "engine/editing/insert_links.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"

namespace quorbel {

void updatePos(CKvMsg& msg, int) {
    if (msg.m_nKind == MsgKind::Chord) layChord(msg);
}
void changeNoteDirection(CKvMsg&, int) {}
void chordSort(CKvMsg& chord) { chordYOrder(chord); }
int addMsgToBeam(CKvMsg&, CKvMsg*) { return -1; }
void disAssembleBeamRange(CKvMeas&, std::uint8_t, short, short) {}
void autoBindByBeam(CKvMeas&, std::uint8_t, int) {}
void makeTupletMsg(CKvMeas&, std::uint8_t, int, int) {}
void setParamFromDrumTable(CKvMeas&, int) {}
void crossStaffPlace(CKvMsg&) {}
void arrangeGraceNote(CKvMeas&, CKvMsg&) {}
void autoBindGraceNoteByBeam(CKvMeas&, std::uint8_t) {}
std::vector<CKvMsg*> tieChainOf(CKvMsg& note) { return {&note}; }
void switchTieSlur(CKvMeas&) {}


}  // namespace quorbel
