// Re-flow of a measure range into a new time signature: the notes, rests and chords of every staff are
// collected in playing order, the range gets the new signature and as many measures as the music needs,
// and the symbols are placed again; one crossing a new bar line is split into tied pieces.
//
// Decision: symbols of other kinds (clefs, texts, marks) stay in the measure that held them.
#include <algorithm>
#include <vector>

#include "engine/editing/edit_support.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/pitch.h"
#include "engine/editing/selection_links.h"
#include "engine/editing/structure_edit.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/note_values.h"
#include "platform/core/rounding.h"

namespace {

constexpr int kBeamVoices = 7;   // voices whose beams are rebuilt afterwards
constexpr char kNoText[16] = {};  // an empty 16-byte time-signature text
constexpr int kFirstX = 100;     // x counter of the symbols placed in a measure (re-spaced afterwards)

bool isPlaced(const CKvMsg& msg) {
    return msg.m_nKind == MsgKind::Note || msg.m_nKind == MsgKind::Rest || msg.m_nKind == MsgKind::Chord;
}

struct Placed {
    CKvMsg* msg;
    long start;  // ticks from the start of the range
};

// Takes a symbol, and the members of a group, off the measure's lists of notes drawn on a neighbouring
// staff; the symbols keep their cross-staff flags and are listed again where they are put.
void unlistCrossStaff(CKvMeas& meas, CKvMsg& msg, int depth = 0) {
    std::erase(meas.m_arrUpList, msg.m_dwMsgID);
    std::erase(meas.m_arrDownList, msg.m_dwMsgID);
    if (depth > 2) return;
    for (std::size_t i = 0; i < msg.m_arrHandle.size(); ++i) {
        if (msg.m_arrHandle[i].flag != 1 || !msg.m_pSystem) continue;
        if (CKvMsg* member = msg.m_pSystem->GetMsgFromMap(msg.m_arrHandle[i].id)) unlistCrossStaff(meas, *member, depth + 1);
    }
}

// The notes, rests and chords of the measure in playing order, taken out of it (they stay in the map),
// with their start in the range; returns the measure's length.
long takeSymbols(CKvMeas& meas, long offset, std::vector<Placed>& out) {
    meas.Normalize(0);
    std::vector<Placed> taken;
    for (short i = 0; i < meas.GetMsgNum(); ++i) {
        if (meas.m_arrHandle[static_cast<std::size_t>(i)].flag == 0) continue;
        CKvMsg* msg = meas.GetMsg(i);
        if (!msg) {
            --i;
            continue;
        }
        if (!isPlaced(*msg)) continue;
        msg->CalcPlayTime();
        taken.push_back({msg, offset + msg->m_wStartTime});
        unlistCrossStaff(meas, *msg);
        meas.RemoveAt(i--);
    }
    std::stable_sort(taken.begin(), taken.end(), [](const Placed& a, const Placed& b) { return a.start < b.start; });
    out.insert(out.end(), taken.begin(), taken.end());
    return meas.m_nWholeCount;
}

short handleIndex(const CKvObject& holder, const CKvMsg& msg) {
    for (std::size_t i = 0; i < holder.m_arrHandle.size(); ++i)
        if (holder.m_arrHandle[i].id == msg.m_dwMsgID) return static_cast<short>(i);
    return -1;
}

// The tuplet marks a symbol (or a member of its chord) takes part in, as their start or a later member.
void tupletMarksOf(CKvMsg& msg, std::vector<CKvMsg*>& out) {
    for (short i = 0; i < msg.GetMsgNum(); ++i) {
        CKvMsg* child = msg.GetMsg(i);
        if (!child) {
            --i;
            continue;
        }
        if (child->m_nKind == MsgKind::MeasTuplet) {
            if (std::find(out.begin(), out.end(), child) == out.end()) out.push_back(child);
        } else if (msg.m_arrHandle[static_cast<std::size_t>(i)].flag == 1 && child->m_nKind == MsgKind::Note) {
            tupletMarksOf(*child, out);
        }
    }
}

// Dissolves tuplet groups: the note that owns each mark lets it go, every symbol of the staff's re-flow drops
// its reference.
void dissolveMarks(const std::vector<CKvMsg*>& marks, const std::vector<Placed>& staffSymbols) {
    for (CKvMsg* mark : marks) {
        // The note that owns the mark lets it go to the deleted symbols (undo keeps its copy), then every
        // member drops its reference and its tuplet value.
        auto* owner = dynamic_cast<CKvMsg*>(mark->m_pParent);
        if (const short at = owner ? handleIndex(*owner, *mark) : -1; at >= 0) {
            owner->RemoveMsgAt(at);
            owner->m_wValue = 0;
            owner->SetPlayTime();
            owner->CalcPlayTime();
        }
        for (const Placed& item : staffSymbols) item.msg->RemoveTuplet(mark);
    }
}

// A symbol split at a new bar line leaves the score: the tuplet groups it belongs to are dissolved first
// (their marks would name a note that is gone).
void dissolveTuplets(CKvMsg& msg, const std::vector<Placed>& staffSymbols) {
    std::vector<CKvMsg*> marks;
    tupletMarksOf(msg, marks);
    dissolveMarks(marks, staffSymbols);
    for (CKvMsg* mark : marks) msg.RemoveTuplet(mark);
}

// A tuplet group whose members were placed in different measures is dissolved: a mark never spans a bar
// line (a measure's snapshot could not follow it into the next measure).
void dissolveSpanningTuplets(const std::vector<Placed>& staffSymbols) {
    std::vector<CKvMsg*> spanning;
    for (const Placed& item : staffSymbols) {
        std::vector<CKvMsg*> marks;
        tupletMarksOf(*item.msg, marks);
        for (CKvMsg* mark : marks) {
            const auto* owner = dynamic_cast<const CKvMsg*>(mark->m_pParent);
            const CKvMeas* ownerMeas = owner ? quorbel::measureOfNote(*owner) : nullptr;
            const bool seen = std::find(spanning.begin(), spanning.end(), mark) != spanning.end();
            if (ownerMeas != quorbel::measureOfNote(*item.msg) && !seen) spanning.push_back(mark);
        }
    }
    dissolveMarks(spanning, staffSymbols);
}

}  // namespace

void CKvMeas::Normalize(int offset) {
    quorbel::fillRest(*this, 0);
    for (int v = 1; v <= kVoiceCount; ++v) DisAssembleBeam(static_cast<unsigned char>(v));
    ResetGetNextMsg(1, 1, 0, 1);
    short index = 0;
    while (CKvMsg* msg = GetNextMsg(index))
        if (isPlaced(*msg)) msg->m_wStartTime = platform::wrap16(msg->m_wStartTime + offset);
}

int CKvDoc::SetPakMoveNote(LONG nFirst, LONG nLast, std::uint8_t nDisplay, std::uint8_t nBeats, std::uint8_t nUnit,
                           const char* pszNum, const char* pszDen, int bShown, int bBit0, int bRestart,
                           int bAllStaves) {
    static_cast<void>(bAllStaves);  // every staff is re-flowed
    CKvSystem* system = mainSystem();
    if (!system || system->GetStaffNum() == 0 || nBeats == 0 || nUnit == 0 || !pszNum || !*pszNum) return 0;
    const long measures = system->GetStaff(0)->GetMeasNum();
    if (nFirst < 0 || nLast < nFirst || nLast >= measures) return 0;
    for (short s = 0; s < system->GetStaffNum(); ++s)
        if (system->GetStaff(s)->GetMeasNum() <= nLast) return 0;
    const long length = static_cast<long>(nBeats) * 4 * static_cast<long>(system->m_nTimeBase) / nUnit;
    if (length <= 0) return 0;
    // The whole score joins the open undo step first: the measures are emptied before anything else.
    if (IsReqBackup() && !ObjectBackup(1)) return 0;
    system = mainSystem();

    std::vector<std::vector<Placed>> symbols(static_cast<std::size_t>(system->GetStaffNum()));
    long total = 0;
    for (short s = 0; s < system->GetStaffNum(); ++s) {
        long offset = 0;
        for (long m = nFirst; m <= nLast; ++m)
            offset += takeSymbols(*system->GetStaff(s)->GetMeas(m), offset, symbols[static_cast<std::size_t>(s)]);
        if (s == 0) total = offset;
    }
    const long count = nLast - nFirst + 1;
    const long needed = std::max<long>(1, (total + length - 1) / length);
    if (needed > count) {
        const std::vector<unsigned char> all(static_cast<std::size_t>(system->GetStaffNum()), 1);
        InsertMeasures(static_cast<int>(nLast), static_cast<int>(needed - count), 1, system->GetStaffNum(), all.data(),
                       0);
    }
    const long newLast = nFirst + needed - 1;
    // The staff indexes name main staves even while an ossia is selected.
    const quorbel::MainStavesOnly mainStaves;
    for (short s = 0; s < system->GetStaffNum(); ++s)
        for (long m = nFirst; m <= newLast; ++m)
            SetPakToMeas(m, s, nDisplay, nBeats, nUnit, pszNum, pszDen ? pszDen : kNoText, bShown, bBit0, bRestart, 0);

    for (short s = 0; s < system->GetStaffNum(); ++s) {
        CKvStaff* staff = system->GetStaff(s);
        long index = nFirst;
        long base = 0;
        int x = kFirstX;
        for (const Placed& item : symbols[static_cast<std::size_t>(s)]) {
            while (item.start >= base + length && index < newLast) {
                ++index;
                base += length;
                x = kFirstX;
            }
            CKvMeas* meas = staff->GetMeas(index);
            CKvMsg* msg = item.msg;
            const long relative = item.start - base;
            msg->m_wOrgStartTime = platform::wrap16(relative);
            msg->m_wStartTime = platform::wrap16(relative);
            msg->m_nX = static_cast<std::int16_t>(x);
            meas->CKvObject::AddMsg(msg, 1, 1);
            meas->AddUpDownMsgArray(msg);
            if (relative + msg->m_wPlayTime <= meas->m_nWholeCount) {
                ++x;
                continue;
            }
            // Too long for the measure: tied pieces here and in the measures after it; a rest goes, the
            // rests of the measure's end are made again below.
            if (msg->m_nKind != MsgKind::Rest) quorbel::splitNote(*meas, *msg, x);
            TieSlurMsgDelProc(msg);
            dissolveTuplets(*msg, symbols[static_cast<std::size_t>(s)]);
            unlistCrossStaff(*meas, *msg);
            if (const short at = handleIndex(*meas, *msg); at >= 0) meas->RemoveMsgAt(at);
        }
        dissolveSpanningTuplets(symbols[static_cast<std::size_t>(s)]);
    }
    if (needed < count) DeleteMeasure(static_cast<int>(newLast + 1), static_cast<int>(nLast), 0);
    for (short s = 0; s < system->GetStaffNum(); ++s) {
        CKvStaff* staff = system->GetStaff(s);
        if (CKvMeas* last = staff->GetMeas(newLast)) quorbel::fillRest(*last, 0);
        for (long m = nFirst; m <= newLast; ++m) {
            CKvMeas* meas = staff->GetMeas(m);
            for (int v = 1; v <= kBeamVoices; ++v) {
                meas->DisAssembleBeam(static_cast<unsigned char>(v));
                meas->AutoBindByBeam(static_cast<unsigned char>(v), bRestart);
            }
        }
    }
    SetNoteSpace(0, static_cast<int>(nFirst), static_cast<int>(newLast), 0, 0, 1);
    quorbel::structureEditDone(*this);
    m_bChanged = 1;
    return 1;
}
