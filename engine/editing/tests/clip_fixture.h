#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "engine/editing/kv_doc.h"
#include "engine/editing/tests/doc_fixture.h"
#include "engine/editing/tests/entry_fixture.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/note_time.h"

namespace testing_clip {

// A score of treble staves of 4/4 measures (line spacing 20) with the caret on the first measure.
struct ClipDoc {
    CKvDoc doc;

    explicit ClipDoc(short staves = 2, long measures = 4) {
        quorbel::resetEngineContext();
        testing_doc::setGeometry(doc, 10, 4);
        doc.CreateDocument(staves, measures, 1, 4, 4);
        doc.m_nLineSpace = 20;
        doc.m_nStaffHeight78 = 70;
        caret(0, 0);
    }
    ~ClipDoc() { quorbel::resetEngineContext(); }

    CKvSystem& system() { return *doc.mainSystem(); }
    CKvStaff& staff(short s) { return *system().GetStaff(s); }
    CKvMeas& meas(short s, long i) { return *staff(s).GetMeas(i); }

    // The caret on measure `column` of the first block, staff row `row`, at x 0.
    void caret(short row, short column) {
        doc.m_pCurPage = doc.GetPage(0);
        doc.m_nCurPage = 0;
        doc.m_pCurBlock = doc.m_pCurPage->GetBlock(0);
        doc.m_nCurBlock = 0;
        doc.m_nCurStaff = row;
        doc.m_nCurMeas = column;
        doc.m_wCaretPos = 0;
    }

    // A note of a voice with a MIDI key; value 3 is a quarter, 4 an eighth.
    CKvMsg* note(CKvMeas& m, short x, short y, std::uint8_t key, std::uint8_t voice = 1, std::uint16_t value = 3) {
        auto* msg = new CKvMsg(&m);
        msg->m_nKind = MsgKind::Note;
        msg->m_nX = x;
        msg->m_nY = y;
        msg->m_nVoice = voice;
        msg->m_wType = value;
        msg->m_wStyle = 1;
        msg->m_nStem = 70;
        m.AddMsg(msg, 1, 1);
        msg->MakeMidiMsgFromY(1);
        msg->SetMidiKey(key);
        msg->CalcPlayTime();
        quorbel::updatePlayTime(m, voice);
        quorbel::updateStartTime(m, voice, false);
        return msg;
    }
    // A symbol of another kind directly in a measure, with one control point.
    CKvMsg* symbol(CKvObject& parent, std::uint8_t kind, short x, short y = 0, std::uint8_t voice = 1) {
        auto* msg = new CKvMsg(&parent);
        msg->m_nKind = kind;
        msg->m_nX = x;
        msg->m_nY = y;
        msg->m_nVoice = voice;
        parent.AddMsg(msg, 1, 1);
        if (msg->m_arrCtrlPoint.empty()) msg->m_arrCtrlPoint.push_back(std::make_unique<CKvCtrlPoint>(CRect(0, -10, 10, 10)));
        return msg;
    }
    // A tie (or slur) owned by `from`, referenced by `to`.
    static CKvMsg* tie(CKvMsg& from, CKvMsg& to, std::uint8_t kind = MsgKind::Tie) {
        auto* t = new CKvMsg(&from);
        t->m_nKind = kind;
        from.AddMsg(t, 1, 1);
        t->m_dwLinkID = from.m_dwMsgID;
        t->m_nStem = static_cast<std::int32_t>(to.m_dwMsgID);
        to.TemporaryMsg(t);
        if (kind == MsgKind::Tie) {
            from.m_wFlags |= MsgFlag::TieStart;
            to.m_wFlags |= MsgFlag::TieEnd;
        }
        return t;
    }

    // One selection record.
    void select(std::uint16_t type, CKvMeas* meas = nullptr, CKvStaff* staff = nullptr, RECT rc = {}) {
        auto* record = new tagSELRECT;
        record->nType = type;
        record->pMeas = meas;
        record->pStaff = staff;
        record->pPage = type == 1 ? doc.GetPage(0) : nullptr;
        record->pBlock = type == 3 ? doc.GetPage(0)->GetBlock(0) : nullptr;
        record->rc = rc;
        doc.m_pSelRectArray->Add(record);
    }
    void unselect() { doc.RemoveAllSelRect(1, 0); }
};

// The resolving symbols under a container, in handle order.
using testing_entry::membersOf;
inline std::vector<CKvMsg*> childrenOf(CKvObject& container) { return membersOf(container); }

// The notes of a measure (members of chords and beam groups included) in handle order.
inline std::vector<CKvMsg*> notesOf(CKvObject& container) {
    std::vector<CKvMsg*> out;
    for (CKvMsg* m : childrenOf(container)) {
        if (m->m_nKind == MsgKind::Note) out.push_back(m);
        if (m->m_nKind == MsgKind::Chord || m->m_nKind == MsgKind::Beam)
            for (CKvMsg* n : notesOf(*m)) out.push_back(n);
    }
    return out;
}

// The score's measures as text: per symbol its kind, x, y, voice, key, flags and children; ids left out.
inline void describe(std::ostringstream& out, CKvObject& container, int depth) {
    for (std::size_t i = 0; i < container.m_arrHandle.size(); ++i) {
        CKvMsg* m = container.m_pSystem ? container.m_pSystem->GetMsgFromMap(container.m_arrHandle[i].id) : nullptr;
        out << std::string(static_cast<std::size_t>(depth) * 2, ' ');
        if (!m) {
            out << "stale\n";
            continue;
        }
        out << int{m->m_nKind} << " x" << m->m_nX << " y" << m->m_nY << " v" << int{m->m_nVoice} << " k"
            << int{m->GetMidiKey()} << " f" << m->m_wFlags << " o" << int{container.m_arrHandle[i].flag} << "\n";
        if (container.m_arrHandle[i].flag && depth < 8) describe(out, *m, depth + 1);
    }
}
inline std::string describe(CKvDoc& doc) {
    std::ostringstream out;
    CKvSystem& system = *doc.mainSystem();
    for (short s = 0; s < system.GetStaffNum(); ++s)
        for (long i = 0; i < system.GetStaff(s)->GetMeasNum(); ++i) {
            out << "staff " << s << " meas " << i << "\n";
            describe(out, *system.GetStaff(s)->GetMeas(i), 1);
        }
    for (short p = 0; p < doc.GetPageNum(); ++p)
        out << "page " << p << " symbols " << doc.GetPage(p)->GetMsgNum() << "\n";
    return out.str();
}

}  // namespace testing_clip
