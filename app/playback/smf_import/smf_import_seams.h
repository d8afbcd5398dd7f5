// The engine operations of the MIDI file import that the score engine does not carry yet. The import
// calls them where it needs them through SmfImportOps; the default answers "not available" and changes
// nothing: without SetTempoSign no metronome mark is made, without SetClefType every staff keeps its
// clef. When the engine gains an operation, its body here becomes the direct call and available()
// answers true for it. Tests install a stand-in.
#pragma once

#include <array>
#include <cstdint>

#include "engine/editing/kv_doc.h"

class CKvStaff;

namespace partivona {

enum class SmfImportOp : std::uint8_t { SetTempoSign, SetClefType };

class SmfImportOps {
public:
    virtual ~SmfImportOps() = default;
    virtual bool available(SmfImportOp op) const { return op == SmfImportOp::SetTempoSign; }
    // CKvDoc::SetTempoSign(symbol, beat unit, bpm, second value, head record, its length, option bits):
    // fills a metronome symbol; 1 when filled.
    virtual int SetTempoSign(CKvDoc& doc, CKvMsg& mark, int beatUnit, int bpm, int second,
                             const std::array<std::uint8_t, 5>& font, int flags, int mode) {
        return doc.SetTempoSign(&mark, beatUnit, bpm, second, font.data(), flags, static_cast<unsigned char>(mode));
    }
    // CKvStaff::SetClefType(clef): the clef of the staff and its measures; their notes re-placed.
    virtual void SetClefType(CKvStaff&, std::uint8_t /*clef*/) {}
};

}  // namespace partivona
