// The engine operations of the pitch dialog, through PitchOps so that tests can stand in for the engine;
// the default calls the engine document.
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
    virtual bool available() const { return true; }
    // The octave room of the selected notes of voice (0: every voice).
    virtual OctaveRoom GetEnableOctaveOnSelNote(CKvDoc& doc, int voice);
    // Transposes the selected notes of voice by steps of quality (0 diatonic; 1 diminished, 2 minor,
    // 3 major or perfect, 4 augmented) plus octaves, up or down; opens its own undo step.
    virtual void ChangePitchSelNote(CKvDoc& doc, int voice, bool up, int quality, int steps, int octaves);
};

// A room the engine reports below 0 counts as none.
OctaveRoom clampedRoom(OctaveRoom room);

}  // namespace partivona
