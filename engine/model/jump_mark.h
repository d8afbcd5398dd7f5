// The words of a sign or jump mark (kind 12: segno, coda and the jump texts), one meaning for the importers
// that write them, the renderer that draws them and the play order that follows them. All of them are
// words every stored form of a symbol keeps.
//
//   m_wType     the form: kJumpMarkTextForm is a text (head bytes: u16 font number, u16 point size, style
//               byte, the text) with an optional sign before or after it, drawn with two control points;
//               any other value is the plain form of the value word m_wValue (sign index in the low byte,
//               content bits in the high byte: 1 the head text, 2 the sign).
//   m_wStyle    of the text form, the sign word: low byte kJumpMarkSignOn when a sign is drawn, high byte
//               the sign's index in the coda glyph table. 512 is a text alone, 513 the segno, 769 the coda.
//   m_dwLinkID  the jump type that playback follows (JumpMarkType).
//   m_wLayoutC  of the text form, the order: 0 the sign before the text, otherwise after it.
#pragma once

#include <cstdint>

namespace quorbel {

inline constexpr std::uint16_t kJumpMarkTextForm = 1;
inline constexpr std::uint8_t kJumpMarkSignOn = 1;

// The sign word of the text form: whether a sign is drawn and its index in the coda glyph table.
inline bool jumpMarkHasSign(std::uint16_t signWord) { return (signWord & 0xFF) == kJumpMarkSignOn; }
inline std::uint8_t jumpMarkSignIndex(std::uint16_t signWord) { return static_cast<std::uint8_t>(signWord >> 8); }

// Jump types (m_dwLinkID of kind 12).
namespace JumpMarkType {
inline constexpr std::uint32_t ToStartForCoda = 1;   // D.C. al Coda
inline constexpr std::uint32_t ToSignForCoda = 2;    // D.S. al Coda
inline constexpr std::uint32_t ToStartForFine = 3;   // D.C. al Fine
inline constexpr std::uint32_t ToSignForFine = 4;    // D.S. al Fine
inline constexpr std::uint32_t Fine = 5;
inline constexpr std::uint32_t ToStart = 6;          // D.C.
inline constexpr std::uint32_t ToSign = 7;           // D.S.
inline constexpr std::uint32_t Coda = 8;             // the coda sign, where a jump to the coda lands
inline constexpr std::uint32_t ToCoda = 9;           // To Coda
inline constexpr std::uint32_t Segno = 10;           // the segno sign, the target of D.S.
}  // namespace JumpMarkType

}  // namespace quorbel
