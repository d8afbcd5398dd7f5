// The engine operations of the pitch dialog that the score engine does not carry yet. The dialog calls
// them where it needs them through PitchOps; the default answers no octave room and changes nothing
// (available() false). When the engine gains them, the bodies here become the direct calls.
#pragma once

class CKvDoc;

namespace partivona {

struct OctaveRoom {
    int up = 0;    // whole octaves the selected notes can move up
    int down = 0;  // and down
};

class PitchOps {
public:
    virtual ~PitchOps() = default;
    virtual bool available() const { return false; }
    // The octave room of the selected notes of voice (0: every voice).
    virtual OctaveRoom GetEnableOctaveOnSelNote(CKvDoc&, int /*voice*/) { return {}; }
    // Transposes the selected notes of voice by steps of quality (0 diatonic; 1 diminished, 2 minor,
    // 3 major or perfect, 4 augmented) plus octaves, up or down; opens its own undo step.
    virtual void ChangePitchSelNote(CKvDoc&, int /*voice*/, bool /*up*/, int /*quality*/, int /*steps*/,
                                    int /*octaves*/) {}
};

// A room the engine reports below 0 counts as none.
OctaveRoom clampedRoom(OctaveRoom room);

}  // namespace partivona
