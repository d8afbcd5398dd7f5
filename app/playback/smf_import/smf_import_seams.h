// The engine operations the MIDI file import calls where it needs them, through SmfImportOps: the
// default makes the direct engine calls. A stand-in that answers "not available" for an operation
// leaves its part out: without SetTempoSign no metronome mark is made, without SetClefType every staff
// keeps its clef. Tests install a recording stand-in.
#pragma once

#include <array>
#include <cstdint>

#include "engine/editing/kv_doc.h"
#include "engine/model/kv_staff.h"

namespace partivona {

enum class SmfImportOp : std::uint8_t { SetTempoSign, SetClefType };

class SmfImportOps {
public:
    virtual ~SmfImportOps() = default;
    virtual bool available(SmfImportOp) const { return true; }
    // CKvDoc::SetTempoSign(symbol, beat unit, bpm, second value, head record, its length, option bits):
    // fills a metronome symbol; 1 when filled.
    virtual int SetTempoSign(CKvDoc& doc, CKvMsg& mark, int beatUnit, int bpm, int second,
                             const std::array<std::uint8_t, 5>& font, int flags, int mode) {
        return doc.SetTempoSign(&mark, beatUnit, bpm, second, font.data(), flags, static_cast<unsigned char>(mode));
    }
    // CKvStaff::SetClefType(clef): the clef of the staff and its measures; their notes re-placed.
    virtual void SetClefType(CKvStaff& staff, std::uint8_t clef) { staff.SetClefType(clef); }
};

}  // namespace partivona
