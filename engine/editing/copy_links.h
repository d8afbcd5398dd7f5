// What the copy and paste rules ask of the deletion rules: the deletion of the selection's content and the
// cut of what overflows a measure.
#pragma once

#include <cstdint>

class CKvDoc;
class CKvMeas;

namespace quorbel {

// CKvDoc::DeleteMsgOnSelRect(voice): deletes what the selection covers; 0 when the selection snapshot
// fails for lack of memory, else 1.
int docDeleteMsgOnSelRect(CKvDoc& doc, int voice);
// CKvMeas::DeleteMsgByTime(voice): removes the voice's notes, rests and chords (every voice for 0) after
// which the summed play times exceed the measure length.
void measDeleteMsgByTime(CKvMeas& meas, std::uint8_t voice);

}  // namespace quorbel
