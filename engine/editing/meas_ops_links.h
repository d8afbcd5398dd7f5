// What the stem, measure and paste rules ask of editing rules built elsewhere: the tremolo bar, the
// measure's removal of a symbol, the cross-staff lists and the staff paste.
#pragma once

#include <cstdint>

class CKvMeas;
class CKvMsg;
class CKvStaff;

namespace quorbel {

// CKvMsg::SetTremoloPosY2Default(left, right): re-places the tremolo bar of a tremolo note between the
// voice's note at or left of it and the note at its end.
void setTremoloPosY2Default(CKvMsg& note, CKvMsg* left, CKvMsg* right);
// CKvMeas::DeleteMsg(msg, free): takes a symbol out of the measure (free 0: without deleting it).
void measDeleteMsg(CKvMeas& meas, CKvMsg* msg, int free);
// CKvMeas::AddUpDownMsgArray(note, up): records a note moved in from the staff above or below.
void addUpDownMsgArray(CKvMeas& meas, CKvMsg& note, int up);
// CKvStaff::Paste(source, voice, x, firstMeas, cut, beam, snapshot).
short staffPaste(CKvStaff& target, CKvStaff& source, unsigned char voice, short x, short firstMeas, int cut,
                 int beam, int snapshot);

}  // namespace quorbel
