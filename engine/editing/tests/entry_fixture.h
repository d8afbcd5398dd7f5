#pragma once

#include <vector>

#include "engine/editing/kv_doc.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"

namespace testing_entry {

// A document of two treble staves of 4/4 measures with line spacing 20 (step 10, octave 70).
struct ScoreFixture {
    CKvDoc doc;

    explicit ScoreFixture(long measures = 4, short staves = 2) {
        quorbel::resetEngineContext();
        doc.m_nLineSpace = 20;
        doc.CreateDocument(staves, measures, 1, 4, 4);
        doc.m_nLineSpace = 20;
        doc.m_nStaffHeight78 = 70;
    }
    ~ScoreFixture() { quorbel::resetEngineContext(); }

    CKvSystem& system() { return *doc.mainSystem(); }
    CKvMeas& meas(short i = 0, short staff = 0) { return *system().GetMeas(staff, i); }
    CKvStaff& staff(short i = 0) { return *system().GetStaff(i); }

    // A note (or another kind) of voice 1 placed directly in a measure.
    CKvMsg* add(CKvMeas& m, short x, short y, std::uint8_t accidental = 0, std::uint8_t kind = MsgKind::Note,
                std::uint16_t value = 3) {
        auto* msg = new CKvMsg(&m);
        msg->m_nKind = kind;
        msg->m_nX = x;
        msg->m_nY = y;
        msg->m_nVoice = 1;
        msg->m_wType = value;
        msg->m_wStyle = 1;
        msg->m_byAccidental = accidental;
        m.AddMsg(msg, 1, 1);
        return msg;
    }
    // A note that owns a MIDI head with key.
    CKvMsg* addKeyed(CKvMeas& m, short x, short y, std::uint8_t key, std::uint8_t accidental = 0) {
        CKvMsg* msg = add(m, x, y, accidental);
        msg->MakeMidiMsgFromY(1);
        msg->SetMidiKey(key);
        return msg;
    }
};

// The resolving members of a container in list order.
inline std::vector<CKvMsg*> membersOf(CKvObject& container) {
    std::vector<CKvMsg*> out;
    for (short i = 0; i < container.GetMsgNum(); ++i) {
        CKvMsg* m = container.GetMsg(i);
        if (!m) {
            --i;
            continue;
        }
        out.push_back(m);
    }
    return out;
}

}  // namespace testing_entry
