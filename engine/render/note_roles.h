// Where the note drawing finds each field it reads or writes in the symbol record, by role, and the
// calls into the editing engine that the drawing routines make through one place each.
//
// Decisions for roles the record has no field of its own for:
// - stem-anchor mode: m_byState (0 normal, 1 centred cross head, 2 stored anchor); the stored anchor of
//   mode 2 is (m_nX2, m_nY2) of a note that is not drawn on another staff, else none;
// - parenthesis byte: bit 3 (0x08) of m_byDots, which the record saves with the dot count (0..4 in
//   bits 0..2);
// - second mark offset: m_wLayoutB (3 from the note constructor), a signed offset below the head;
// - key-signature symbol (kind 21): accidental code m_wType, parenthesis byte m_byAccidental.
// Kind 1's display-key copy is no operation: one key, CKvMsg::GetMidiKey.
#pragma once

#include <cstdint>

#include "engine/model/kv_msg.h"

class CKvMeas;

namespace quorbel::roles {

inline int value(const CKvMsg& m) { return m.m_wType; }
inline void setValue(CKvMsg& m, int v) { m.m_wType = static_cast<std::uint16_t>(v); }
inline int headType(const CKvMsg& m) { return m.m_wStyle; }
inline int drawnStem(const CKvMsg& m) { return static_cast<std::int16_t>(m.m_wLayoutA); }
inline void setDrawnStem(CKvMsg& m, int v) { m.m_wLayoutA = static_cast<std::uint16_t>(v); }
inline int dotOffset(const CKvMsg& m) { return static_cast<std::int16_t>(m.m_wLayoutC); }
inline int accidentalGap(const CKvMsg& m) { return static_cast<std::int16_t>(m.m_wLayoutD); }
inline int secondMarkOffset(const CKvMsg& m) { return static_cast<std::int16_t>(m.m_wLayoutB); }
inline bool headShifted(const CKvMsg& m) { return m.m_nBeamState != 0; }
inline int stemAnchorMode(const CKvMsg& m) { return m.m_byState; }
inline bool parenthesised(const CKvMsg& m) { return (m.m_byDots & 0x08) != 0; }
inline int accidentalByte(const CKvMsg& m) { return m.m_byAccidental & 0x0F; }
inline int dotCount(const CKvMsg& m) { return m.m_byDots & 0x07; }
inline int voice(const CKvMsg& m) { return m.m_nVoice & 0x0F; }

// The system-start clef mark of a clef change (kind 31).
inline bool clefStartMark(const CKvMsg& m) { return m.m_byAccidental == 1; }

inline constexpr int kHeadStandard = 1;
inline constexpr int kHeadCross = 2;
inline constexpr int kHeadSlash = 3;
inline constexpr int kHeadBox = 4;
inline constexpr int kHeadText = 100;  // 100 and above: the number head type - 100

}  // namespace quorbel::roles

// Font request values of the digit and key-label fonts.
inline constexpr std::uint8_t kOutlinePrecision = 8;
inline constexpr std::uint8_t kAntialiasedQuality = 4;

namespace quorbel::roles {

}  // namespace quorbel::roles

namespace quorbel::seams {

// What the renderer asks of the score model and the editing engine, each at one place (render_seams.cpp).
// TRUE when two neighbouring notes of a chord lie at most half a document staff space apart.
bool chordHasReverseNote(CKvMsg& chord);
// TRUE while a note is reachable through its measure's symbols (TRUE for other kinds).
bool isValidNote(CKvMsg& note);
// The measure at the same index on the staff above or below; null on the first or last staff and on
// an ossia staff.
CKvMeas* upMeas(CKvMeas& meas);
CKvMeas* downMeas(CKvMeas& meas);
// The measure that holds a note (through its chord or beam); null when none.
CKvMeas* measOf(const CKvMsg& msg);

}  // namespace quorbel::seams
