// Grace notes: the links from grace notes and inner clefs to the note they stand before, and the beam
// groups of runs of grace notes.
#include <algorithm>
#include <vector>

#include "engine/editing/chords.h"
#include "engine/editing/edit_support.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/measure_rules.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_system.h"

using namespace quorbel;

namespace {

// The measure's symbols in x order with beam groups and chords opened.
std::vector<CKvMsg*> flatSymbols(CKvMeas& meas, bool openChords) {
    std::vector<CKvMsg*> out;
    for (CKvMsg* m : symbolsOf(meas)) {
        if (m->m_nKind == MsgKind::Beam) {
            for (CKvMsg* member : symbolsOf(*m)) {
                if (openChords && member->m_nKind == MsgKind::Chord)
                    for (CKvMsg* n : symbolsOf(*member)) out.push_back(n);
                else
                    out.push_back(member);
            }
        } else if (openChords && m->m_nKind == MsgKind::Chord) {
            for (CKvMsg* n : symbolsOf(*m)) out.push_back(n);
        } else {
            out.push_back(m);
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const CKvMsg* a, const CKvMsg* b) { return a->m_nX < b->m_nX; });
    return out;
}

}  // namespace

// Decision: every note after a new ordinary symbol takes the pending grace notes in the same pass, so the
// links are complete without a second arrangement.
void CKvMeas::ArrangeGraceNote(CKvMsg* newSymbol) {
    CKvSystem* system = m_pSystem;
    std::vector<std::uint32_t> pending;
    bool placeholder = false;
    bool attached = false;
    int previousX = -32768;
    auto give = [&](CKvMsg& note) {
        for (std::uint32_t id : pending) {
            CKvMsg* g = id == 0 ? newSymbol : (system ? system->GetMsgFromMap(id) : nullptr);
            if (g) g->m_pMainNote = &note;
            note.m_arrGrace.push_back(id);
        }
        pending.clear();
    };
    const std::vector<CKvMsg*> walk = flatSymbols(*this, true);
    for (CKvMsg* m : walk) {
        m->m_pMainNote = nullptr;
        m->m_arrGrace.clear();
    }
    if (newSymbol) {
        newSymbol->m_pMainNote = nullptr;
        newSymbol->m_arrGrace.clear();
    }
    for (CKvMsg* m : walk) {
        if (newSymbol && !attached) {
            if (isGrace(*newSymbol)) {
                if (newSymbol->m_nX < m->m_nX && !placeholder) {
                    pending.push_back(0);
                    placeholder = true;
                }
            } else if (newSymbol->m_nX > previousX && newSymbol->m_nX <= m->m_nX) {
                give(*newSymbol);
                attached = true;
            }
        }
        if (m->m_nKind == MsgKind::Note && isGrace(*m)) {
            pending.push_back(m->m_dwMsgID);
        } else if (m->m_nKind == MsgKind::Clef && m->m_nX >= 1) {
            pending.push_back(m->m_dwMsgID);
        } else if (m->m_nKind == MsgKind::Note) {
            give(*m);
        }
        previousX = m->m_nX;
    }
    if (newSymbol && !attached && !isGrace(*newSymbol) && newSymbol->m_nX > previousX) give(*newSymbol);
}

CKvMsg* CKvMeas::BindGroupGraceNoteByBeam(unsigned char voice, short x1, short x2, int direction) {
    DisAssembleGraceNoteBeam(voice, x1, x2);
    return beamRange(*this, voice, x1, x2, direction, true, true);
}

int CKvMeas::DisAssembleGraceNoteBeam(unsigned char voice, short x1, short x2) {
    if (x1 > x2) std::swap(x1, x2);
    int broke = 0;
    for (std::uint32_t id : idsOf(*this)) {
        CKvMsg* m = childById(*this, id);
        if (!m || m->m_nKind != MsgKind::Beam || m->m_nVoice != voice || !isGraceSym(*m)) continue;
        if (m->m_nX > x2 || m->m_nX2 < x1) continue;
        const short gx = m->m_nX, gx2 = m->m_nX2;
        const int direction = m->m_nStem >= 1 ? 2 : 1;
        const short index = handleIndexOf(*this, *m);
        if (index < 0) continue;
        disAssembleBeam(*this, index);
        broke = 1;
        if (gx <= x1 - 1) BindGroupGraceNoteByBeam(voice, gx, static_cast<short>(x1 - 1), direction);
        if (x2 + 1 <= gx2) BindGroupGraceNoteByBeam(voice, static_cast<short>(x2 + 1), gx2, direction);
    }
    return broke;
}

// A run ends at its main note, so the grace notes before two different notes never share a group.
void CKvMeas::AutoBindGraceNoteByBeam(unsigned char voice) {
    int runStart = -1;
    int lastX = 0;
    // Beaming rebuilds groups and may drop a duplicate note: the walk resolves each symbol again.
    std::vector<std::uint32_t> walk;
    for (CKvMsg* m : flatSymbols(*this, false)) walk.push_back(m->m_dwMsgID);
    for (std::uint32_t id : walk) {
        CKvMsg* m = m_pSystem ? m_pSystem->GetMsgFromMap(id) : nullptr;
        if (!m) continue;
        lastX = m->m_nX;
        if (!m->isNoteRestChord()) continue;
        if (isGraceSym(*m)) {
            if (m->m_nKind != MsgKind::Rest) m->ChangeNoteDirection(0, 1);
            if (runStart < 0) runStart = m->m_nX;
            continue;
        }
        if (m->m_nKind == MsgKind::Rest || runStart < 0) continue;
        const short x = m->m_nX;
        DisAssembleGraceNoteBeam(voice, static_cast<short>(runStart), x);
        BindGroupGraceNoteByBeam(voice, static_cast<short>(runStart), x, 0);
        runStart = -1;
    }
    if (runStart >= 0) {
        DisAssembleGraceNoteBeam(voice, static_cast<short>(runStart), static_cast<short>(lastX));
        BindGroupGraceNoteByBeam(voice, static_cast<short>(runStart), static_cast<short>(lastX), 0);
    }
}

// Decision: a group carries the grace bit exactly when all its members are grace notes; the bit of a
// group and of its members and chord members is cleared otherwise.
void CKvDoc::UpdateBeamOfGraceNote() {
    CKvSystem* system = mainSystem();
    if (!system) return;
    constexpr auto kNotGrace = static_cast<std::uint16_t>(~MsgFlag::Grace);
    for (std::uint32_t i = 1; i < system->GetMapSize(); ++i) {
        CKvMsg* group = system->GetMsgFromMap(i);
        if (!group || group->m_nKind != MsgKind::Beam) continue;
        const std::vector<CKvMsg*> members = symbolsOf(*group);
        bool allGrace = !members.empty();
        for (CKvMsg* m : members) allGrace = allGrace && (m->m_wFlags & MsgFlag::Grace);
        if (allGrace) {
            group->m_wFlags |= MsgFlag::Grace;
            continue;
        }
        group->m_wFlags &= kNotGrace;
        for (CKvMsg* m : members) {
            m->m_wFlags &= kNotGrace;
            if (m->m_nKind == MsgKind::Chord)
                for (CKvMsg* n : symbolsOf(*m)) n->m_wFlags &= kNotGrace;
        }
    }
}
