// Drum tables (drum kits) and the two direction preferences that the program pushes into the engine.
//
// The program owns the drum tables: it reads them from its drum table file, keeps them in one array for
// its whole life and hands the engine a pointer to that array (SetDrumTable). The engine keeps the
// pointer and the index of the current table in the engine context, and finds the table of a drum staff
// by the index and name stored in the staff's head bytes. All of it is used from the user-interface
// thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/model/engine_error.h"
#include "platform/core/win_types.h"

class CKvStaff;

inline constexpr std::size_t kDrumKeyCount = 128;   // MIDI keys 0..127
inline constexpr std::size_t kDrumStepCount = 18;   // staff steps 0..17 of the maps
inline constexpr std::size_t kDrumHeadCount = 18;   // head codes (note-head type - 1) of the key map
inline constexpr std::size_t kDrumPathChars = 140;
inline constexpr std::size_t kDrumNameChars = 64;
inline constexpr std::uint8_t kDrumStaffType = 2;   // staff type of a drum staff
inline constexpr int kDrumStepBias = 13;            // the step of a drum staff's bottom line in the maps
inline constexpr int kDrumPlaces = static_cast<int>(kDrumStepCount);

// Bits of a key entry.
inline constexpr std::uint16_t kDrumStepMask = 0x003F;     // bits 0-5: staff step
inline constexpr int kDrumHeadShift = 8;                   // bits 8-11: head code
inline constexpr std::uint16_t kDrumHeadMask = 0x000F;
inline constexpr std::uint16_t kDrumDefaultKeyBit = 0x4000;   // its head is the default of its step
inline constexpr std::uint16_t kDrumSoundingKeyBit = 0x8000;  // the key written for its (head, step)
inline constexpr std::uint8_t kDrumNone = 0xFF;             // empty place of the key map and default heads

// One drum table. The layout (8994 bytes, offsets pinned below) is the interface between the program,
// which fills the record, and the engine, which reads it in place. Texts are NUL-terminated code-page
// bytes; the name is what a drum staff stores to refer to the table.
struct _DRUMTABLEITEM {
    char filePath[kDrumPathChars] = {};                  // the drum table file it came from (engine: unused)
    char tableName[kDrumNameChars] = {};
    char keyNames[kDrumKeyCount][kDrumNameChars] = {};   // instrument name per MIDI key (engine: unused)
    std::uint16_t keyEntries[kDrumKeyCount] = {};        // see the kDrum*Bit / mask constants
    std::uint8_t keyMap[kDrumHeadCount][kDrumStepCount] = {};  // MIDI key by [head code][step], kDrumNone
    std::uint8_t defaultHeads[kDrumStepCount] = {};      // default head code by step, kDrumNone
};
static_assert(offsetof(_DRUMTABLEITEM, tableName) == 140);
static_assert(offsetof(_DRUMTABLEITEM, keyNames) == 204);
static_assert(offsetof(_DRUMTABLEITEM, keyEntries) == 8396);
static_assert(offsetof(_DRUMTABLEITEM, keyMap) == 8652);
static_assert(offsetof(_DRUMTABLEITEM, defaultHeads) == 8976);
static_assert(sizeof(_DRUMTABLEITEM) == 8994);

// The program's drum table array: it owns the records; the engine only reads them through the pointer
// it was given, so the array object must stay where it is while the engine may use it.
using DrumTableArray = std::vector<std::unique_ptr<_DRUMTABLEITEM>>;

// Head bytes of a drum staff: the u16 table index, then the table name (NUL-terminated).
inline constexpr std::size_t kDrumStaffHeadBytes = 2 + kDrumNameChars;

extern "C" {
// Stores the pointer to the program's drum table array (null forgets it).
void SetDrumTable(DrumTableArray* pArray);
// Stores the index of the current drum table.
void SetDrumIndex(WORD nIndex);
// The drum table of a drum staff, or with a null staff the current table (null when the current index
// is outside the array). A staff whose stored index and name do not name a table of the array is switched
// to table 0 (its head bytes rewritten) and gets table 0. Null without a staff head or without an array.
// Throws quorbel::InvalidArgument when the staff must fall back to table 0 of an empty array.
_DRUMTABLEITEM* GetDrumTable(CKvStaff* pStaff);
// Tie and slur direction preference: 0 by voice, 1 above, 2 below.
void SetTieSlurDirection(int nDirection);
// Copies the eight voice stem-direction preferences (byte v-1 for voice v: 0 automatic, 1 up, 2 down).
// A null pointer changes nothing.
void SetNoteTailTieUpDown(const BYTE* pDirections);
}

namespace quorbel {

// Readers of the preferences for the editing code.
int tieSlurDirection();
// Stem-direction preference of voice 1..8; other voices give 0 (automatic).
std::uint8_t voiceDirection(int voice);

}  // namespace quorbel
