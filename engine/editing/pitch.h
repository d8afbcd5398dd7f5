// Pitch arithmetic shared by the key, accidental, chord and insertion code: staff geometry, the step and
// signature tables, and the measure-level pitch operations.
//
// The measure-level operations are free functions over CKvMeas; each names the CKvMeas member it stands for.
#pragma once

#include <array>
#include <cstdint>

class CKvMeas;
class CKvMsg;
class CKvObject;
class CKvStaff;

namespace quorbel {

// Accidental codes (low three bits of m_byAccidental; bit 3 = the sign in parentheses).
namespace Accidental {
inline constexpr std::uint8_t None = 0;
inline constexpr std::uint8_t Sharp = 1;
inline constexpr std::uint8_t Flat = 2;
inline constexpr std::uint8_t Natural = 3;
inline constexpr std::uint8_t DoubleSharp = 4;
inline constexpr std::uint8_t DoubleFlat = 5;
inline constexpr std::uint8_t CodeMask = 7;
inline constexpr std::uint8_t Bracketed = 8;
}  // namespace Accidental

// Clef types of measures, staves and clef symbols.
namespace Clef {
inline constexpr int None = 0;
inline constexpr int Treble = 1;
inline constexpr int Bass = 2;
inline constexpr int Percussion = 8;
inline constexpr int Tablature = 9;
inline constexpr int Transposing = 10;  // written in C, sounding in the key of the signature
}  // namespace Clef

inline constexpr int kMaxMidiKey = 127;
inline constexpr int kDefaultKey = 64;  // the key of a note without a clef

// Staff geometry from the line spacing sp: one step h = sp >> 1, one octave O = 4 sp - h.
struct StaffGeometry {
    int sp = 0;
    int h = 0;
    int octave = 0;
};
StaffGeometry geometryOf(int lineSpace);
// The document's line spacing as a signed 16-bit value; 0 without a document.
int lineSpaceOf(const CKvObject& object);

// The measure a symbol stands in, through chords and beam groups; null outside a measure.
CKvMeas* measureOfNote(const CKvMsg& msg);
// The measure a note is drawn in: the neighbour above or below for a cross-staff note when it exists,
// else its own measure. crossStaff tells whether the neighbour was taken.
CKvMeas* measureInForce(const CKvMsg& msg, bool* crossStaff);
// True for the percussion staff types (2, 3 and 4).
bool isDrumStaffType(const CKvStaff* staff);

// Accidental adjustment in semitones of a code (sharp +1, flat -1, natural 0, double +-2).
int accidentalShift(int code);
// The signature steps: sig[step] = key type (1 sharps, 2 flats) for the first keyCount steps of the
// signature order; all zero for clef 10 when skipClef10 is set.
std::array<std::uint8_t, 7> signatureSteps(std::uint8_t keyType, std::uint8_t keyCount);
// Tonic offset of a key signature (1 sharps, 2 flats; count 0..7); 0 for other types or counts.
int tonicOffset(int keyType, int keyCount);
// Limits a key to 0..127.
int clampKey(int key);
// Sets the low three bits of a symbol's accidental, keeping the bracket bit.
void setAccidentalCode(CKvMsg& msg, std::uint8_t code);
std::uint8_t accidentalCode(const CKvMsg& msg);

// The clef in force for a note of meas at x: the measure's clef, replaced by each clef symbol of the
// measure not right of x, in list order.
int clefAtX(CKvMeas& meas, short x);
// CKvMeas::GetMidiKeyFromPosY(x, y): the key a note at (x, y) of this measure would have (0..127).
short measMidiKeyFromPosY(CKvMeas& meas, short x, short y);

// CKvMeas::UpdateNoteKeySignature(simplify, mayMove, reorderChords, unused).
void measUpdateNoteKeySignature(CKvMeas& meas, int simplify, int mayMove, int reorderChords, short unused);
// CKvMeas::SetParamFromMidiKey: re-places notes whose position no longer gives their key; always 1.
short measSetParamFromMidiKey(CKvMeas& meas);
// CKvMeas::RegulAccidants.
void regulAccidants(CKvMeas& meas);

}  // namespace quorbel
