// Constants and small symbol tests that several editing sources share.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/note_time.h"
#include "platform/core/rect.h"

using quorbel::kVoiceCount;  // the voices of a staff, for the editing sources

// Staves of this type show a note's marks by its drawn rectangle; hit tests and selections look for them there.
inline constexpr std::uint8_t kOwnStaffType = 6;
inline constexpr int kLineStartClefInset = 3;  // a clef at the start of a line is drawn 3 units in

// A staff's record in a copied block: a 4-byte length word, then its tag.
inline constexpr std::size_t kLengthWordBytes = 4;
inline constexpr std::size_t kTagBytes = 4;
inline constexpr char kStaffTag[kTagBytes] = {'S', 'T', 'A', 'F'};

inline bool isGrace(const CKvMsg& m) { return (m.m_wFlags & MsgFlag::Grace) != 0; }
inline bool isNoteOrRest(const CKvMsg& m) { return m.m_nKind == MsgKind::Note || m.m_nKind == MsgKind::Rest; }
// Voice 0 stands for every voice.
inline bool ofVoice(const CKvMsg& m, int voice) { return voice == 0 || m.m_nVoice == voice; }
inline bool meets(const CRect& a, const CRect& b) {
    CRect common;
    return common.IntersectRect(a, b);
}
// The symbol of id in the system's map; null without a system or id.
inline CKvMsg* resolve(CKvSystem* system, std::uint32_t id) { return system && id ? system->GetMsgFromMap(id) : nullptr; }
inline void setAllChannels(CKvStaff& staff, std::uint8_t channel) {
    std::fill(std::begin(staff.m_abyChannel), std::end(staff.m_abyChannel), channel);
}
