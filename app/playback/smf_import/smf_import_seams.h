// The engine operations of the MIDI file import that the score engine does not carry yet. The import
// calls them where it needs them through SmfImportOps; the default answers "not available" and changes
// nothing: without SetTempoSign no metronome mark is made, without SetClefType every staff keeps its
// clef. When the engine gains an operation, its body here becomes the direct call and available()
// answers true for it. Tests install a stand-in.
#pragma once

#include <array>
#include <cstdint>

class CKvDoc;
class CKvMsg;
class CKvStaff;

namespace partivona {

enum class SmfImportOp : std::uint8_t { SetTempoSign, SetClefType };

class SmfImportOps {
public:
    virtual ~SmfImportOps() = default;
    virtual bool available(SmfImportOp) const { return false; }
    // CKvDoc::SetTempoSign(symbol, beat unit, bpm, second value, font record, flags, mode): fills a
    // metronome symbol; 1 when filled.
    virtual int SetTempoSign(CKvDoc&, CKvMsg& /*mark*/, int /*beatUnit*/, int /*bpm*/, int /*second*/,
                             const std::array<std::uint8_t, 5>& /*font*/, int /*flags*/, int /*mode*/) {
        return 0;
    }
    // CKvStaff::SetClefType(clef): the clef of the staff and its measures; their notes re-placed.
    virtual void SetClefType(CKvStaff&, std::uint8_t /*clef*/) {}
};

}  // namespace partivona
