// The calls of insert_links.h that the re-laying, stem, beam, tuplet and grace-note rules answer.
#include <algorithm>

#include "engine/editing/insert_links.h"
#include "engine/editing/pitch.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"

namespace quorbel {

void updatePos(CKvMsg& msg, int autoPos) { msg.UpdatePos(autoPos); }
void changeNoteDirection(CKvMsg& msg, int direction) { msg.ChangeNoteDirection(direction, 0); }
void chordSort(CKvMsg& chord) { chord.ChordSort(); }
int addMsgToBeam(CKvMsg& beam, CKvMsg* note) { return beam.AddMsgToBeam(note); }
void disAssembleBeamRange(CKvMeas& meas, std::uint8_t voice, short x1, short x2) {
    meas.DisAssembleBeam(voice, x1, x2, 0);
}
void autoBindByBeam(CKvMeas& meas, std::uint8_t voice, int autoPos) { meas.AutoBindByBeam(voice, autoPos); }
void makeTupletMsg(CKvMeas& meas, std::uint8_t voice, int direction, int autoBeam) {
    meas.MakeTupletMsg(voice, direction, autoBeam);
}
// A note already in the measure is linked by the walk itself; a note about to be inserted is placed at its x.
void arrangeGraceNote(CKvMeas& meas, CKvMsg& note) {
    const bool inMeasure = note.m_dwMsgID != 0 && measureOfNote(note) == &meas;
    meas.ArrangeGraceNote(inMeasure ? nullptr : &note);
}
void autoBindGraceNoteByBeam(CKvMeas& meas, std::uint8_t voice) { meas.AutoBindGraceNoteByBeam(voice); }
std::vector<CKvMsg*> tieChainOf(CKvMsg& note) {
    std::vector<CKvMsg*> chain;
    note.GetMsgBindedByTie(chain);
    if (std::find(chain.begin(), chain.end(), &note) == chain.end()) chain.insert(chain.begin(), &note);
    return chain;
}
void switchTieSlur(CKvMeas& meas) { meas.SwitchTieSlur(); }

}  // namespace quorbel
