#pragma once

#include <vector>

#include "engine/editing/tests/entry_fixture.h"
#include "engine/model/note_time.h"

namespace testing_rules {

using testing_entry::membersOf;
using testing_entry::ScoreFixture;

// The line spacing of ScoreFixture's documents.
inline constexpr int s = 20;

// One symbol of a voice laid out by time: kind, note value and tuplet word.
struct Item {
    std::uint8_t kind = MsgKind::Note;
    std::uint16_t value = 4;
    std::uint16_t tuplet = 0;
    short y = -30;
};
inline Item n(std::uint16_t value, short y = -30) { return {MsgKind::Note, value, 0, y}; }
inline Item r(std::uint16_t value) { return {MsgKind::Rest, value, 0, -40}; }
inline Item t3(std::uint16_t value, short y = -30) { return {MsgKind::Note, value, 3 | (2 << 8), y}; }

// Gives the measure a time signature and lays the items one after the other, x from the start time.
inline std::vector<CKvMsg*> lay(ScoreFixture& f, CKvMeas& m, short beats, short unit, const std::vector<Item>& items,
                                std::uint8_t voice = 1) {
    m.m_nBeats = beats;
    m.m_nBeatUnit = unit;
    m.CalcWholeCount();
    std::vector<CKvMsg*> out;
    double t = 0;
    for (const Item& it : items) {
        CKvMsg* msg = f.add(m, static_cast<short>(t * 256 / m.m_nWholeCount), it.y, 0, it.kind, it.value);
        msg->m_nVoice = voice;
        msg->m_wValue = it.tuplet;
        msg->m_nStem = it.kind == MsgKind::Rest ? -21 : 70;
        msg->CalcPlayTime();
        t += quorbel::playTimeDouble(*msg);
        out.push_back(msg);
    }
    quorbel::updatePlayTime(m, voice);
    quorbel::updateStartTime(m, voice, false);
    return out;
}

// Member counts of the measure's beam groups in x order.
inline std::vector<int> groups(CKvMeas& m) {
    std::vector<int> out;
    for (CKvMsg* s : membersOf(m))
        if (s->m_nKind == MsgKind::Beam) out.push_back(s->GetMsgNum());
    return out;
}

}  // namespace testing_rules
