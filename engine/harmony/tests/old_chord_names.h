// Chord names as older documents store them (kind 23), the fixture that pins the encoding the text
// conversion writes and the chord-symbol conversion reads:
//  - m_wType the root letter (C 0 .. B 6; 7 for a name starting with a blank), the value word the root's
//    accidental (1 sharp, 2 flat), the link id the suffix length s, m_nY2 the tension count, m_nX2 the
//    bass accidental (-1 for no bass);
//  - head: the suffix (s bytes, then a zero byte), each tension as a length byte and its characters (the
//    first overwriting that zero byte), then the bass letter when there is a bass.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/model/kv_msg.h"

namespace old_chord_names {

struct OldChordName {
    const char* text;
    std::uint16_t rootLetter;
    std::uint16_t rootAccidental;
    std::uint32_t suffixLength;
    std::int16_t tensionCount;
    std::int16_t bassAccidental;
    std::vector<std::uint8_t> head;
};

inline const std::vector<OldChordName>& kind23Names() {
    static const std::vector<OldChordName> names = {
        {"C#m7(9,11)/Bb", 0, 1, 2, 2, 2, {'m', '7', 1, '9', 2, '1', '1', 6}},
        {"Am7/G", 5, 0, 2, 0, 0, {'m', '7', 4, 0, 0}},
        {" ", 7, 0, 0, 0, -1, {0}},
        {"Cmaj7/9", 0, 0, 6, 0, -1, {'m', 'a', 'j', '7', '/', '9', 0}},
        {"C(9", 0, 0, 0, 1, -1, {1, '9', 0}},
        {"C(9,)", 0, 0, 0, 2, -1, {1, '9', 0, 0, 0}},
        {"Ebsus4/Bb", 2, 2, 4, 0, 2, {'s', 'u', 's', '4', 6, 0, 0, 0, 0}},
        {"G", 4, 0, 0, 0, -1, {0}},
    };
    return names;
}

// The fields and head of a kind-23 symbol.
inline void fill(CKvMsg& msg, const OldChordName& name) {
    msg.m_nKind = MsgKind::ChordNameText;
    msg.m_wStyle = 0;
    msg.m_wType = name.rootLetter;
    msg.m_wValue = name.rootAccidental;
    msg.m_dwLinkID = name.suffixLength;
    msg.m_nY2 = name.tensionCount;
    msg.m_nX2 = name.bassAccidental;
    msg.SetHead(static_cast<short>(name.head.size()), name.head.data());
}

}  // namespace old_chord_names
