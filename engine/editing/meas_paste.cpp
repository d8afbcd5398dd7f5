// Pasting measure contents: the staff paste over a run of measures, the measure paste that inserts the
// source's symbols at a position and shifts what follows, and the shallow copies of staves and systems.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "engine/editing/copy_links.h"
#include "engine/editing/copy_paste.h"
#include "engine/editing/edit_support.h"
#include "engine/editing/engine_limits.h"
#include "engine/editing/insert_links.h"
#include "engine/editing/measure_rules.h"
#include "engine/editing/meas_ops_links.h"
#include "engine/editing/pitch.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/note_iterator.h"
#include "engine/model/note_time.h"
#include "platform/core/rounding.h"

namespace quorbel {
namespace {

constexpr int kPasteFreeBytes = 1000000;  // free memory a staff paste asks for before it starts

// Notes, rests, beam groups, tremolos and chords: what the paste inserts at its position.
bool isTimed(const CKvMsg& msg) {
    return msg.isNoteRestChord() || msg.m_nKind == MsgKind::Beam || msg.m_nKind == MsgKind::Tremolo;
}
bool isDrumStaff(const CKvStaff* staff) { return staff && (staff->m_byStaffType == 2 || staff->m_byStaffType == 3); }

// Moves a note's key (and those of the notes it owns) by delta, kept in 0..127.
void shiftKeys(CKvMsg& msg, int delta, int depth = 0) {
    if (delta == 0 || depth > 8) return;
    if (msg.m_nKind == MsgKind::Note) msg.SetMidiKey(static_cast<unsigned char>(clampKey(msg.GetMidiKey() + delta)));
    for (CKvMsg* child : symbolsOf(msg))
        if (child->m_nKind == MsgKind::Note || child->m_nKind == MsgKind::Chord || child->m_nKind == MsgKind::Beam)
            shiftKeys(*child, delta, depth + 1);
}

// The top-level notes, rests, beam groups, chords and tremolos of a measure take it as parent.
void fixParents(CKvMeas& meas) {
    for (CKvMsg* msg : symbolsOf(meas))
        if (isTimed(*msg)) msg->ChangeParent(&meas);
}

// CKvMeas::OffsetX for one voice; notes moves the voice's notes, rests, chords and beam groups, others the
// remaining symbols of every voice.
void offsetSymbols(CKvMeas& meas, std::uint8_t voice, short from, short dx, bool notes, bool others) {
    for (CKvMsg* msg : symbolsOf(meas)) {
        if (msg->isNoteRestChord()) {
            if (notes && ofVoice(*msg, voice) && msg->m_nX >= from) offsetMsgX(*msg, dx);
        } else if (msg->m_nKind == MsgKind::Beam) {
            if (!notes || !ofVoice(*msg, voice)) continue;
            if (msg->m_nX > from) {
                offsetMsgX(*msg, dx);
            } else if (msg->m_nX2 >= from) {
                dx = platform::wrap16(dx + msg->m_nX2 - msg->m_nX);
                offsetMsgX(*msg, dx);
            }
        } else if (others && msg->m_nX >= from) {
            offsetMsgX(*msg, dx);
        }
    }
}

// Start times, the overflow cut, automatic beams and the re-layout of one voice after a paste.
void settleVoice(CKvMeas& meas, std::uint8_t voice, int cut, int beam) {
    updateStartTime(meas, voice, cut != 0);
    if (cut) measDeleteMsgByTime(meas, voice);
    if (beam) meas.AutoBindByBeam(voice, 0);
}

// A pasted tie or slur whose end note did not arrive (beyond the staff's last measure, or cut as overflow)
// leaves its start note, which loses its tie flag; one whose start note was cut as overflow leaves the end
// note's list (the tie waits, with its start note, in the deleted list).
void dropOpenTies(CKvSystem& system) {
    for (const auto& [source, id] : engineContext().globals.copiedIdMap) {
        CKvMsg* tie = system.GetMsgFromMap(static_cast<std::uint32_t>(id));
        if (!tie || (tie->m_nKind != MsgKind::Tie && tie->m_nKind != MsgKind::Slur)) continue;
        CKvMsg* start = system.GetMsgFromMap(tie->m_dwLinkID);
        CKvMsg* end = tie->m_nStem > 0 ? system.GetMsgFromMap(static_cast<std::uint32_t>(tie->m_nStem)) : nullptr;
        const auto listing = [&](CKvMsg& note) {
            const auto it = std::find_if(note.m_arrHandle.begin(), note.m_arrHandle.end(),
                                         [&](const tagKvHANDLE& h) { return h.id == tie->m_dwMsgID; });
            return it == note.m_arrHandle.end() ? -1 : static_cast<short>(it - note.m_arrHandle.begin());
        };
        if (!start || !standsInMeasure(system, *start)) {
            if (end && end != start)
                if (const short at = listing(*end); at >= 0 && end->m_arrHandle[static_cast<std::size_t>(at)].flag == 0)
                    end->m_arrHandle.erase(end->m_arrHandle.begin() + at);
            continue;
        }
        if (end && listing(*end) >= 0 && standsInMeasure(system, *end)) continue;
        if (end)
            if (const short at = listing(*end); at >= 0 && end->m_arrHandle[static_cast<std::size_t>(at)].flag == 0)
                end->m_arrHandle.erase(end->m_arrHandle.begin() + at);
        if (const short at = listing(*start); at >= 0) {
            if (tie->m_nKind == MsgKind::Tie) start->m_wFlags &= static_cast<std::uint16_t>(~MsgFlag::TieStart);
            start->RemoveMsgAt(at);
        }
    }
}

}  // namespace

// CKvStaff::Paste for the block paste.
short staffPaste(CKvStaff& target, CKvStaff& source, unsigned char voice, short x, short firstMeas, int cut, int beam,
                 int snapshot) {
    return target.Paste(&source, voice, x, firstMeas, cut, beam, snapshot);
}

}  // namespace quorbel

using namespace quorbel;

// ---- shallow copies ---------------------------------------------------------------------------------------

void CKvStaff::Copy(const CKvStaff& src) {
    if (this == &src) return;
    m_byClef = src.m_byClef;
    m_byStaffType = src.m_byStaffType;
    m_byLines = src.m_byLines;
    m_byJoinBegin = src.m_byJoinBegin;
    m_byJoinEnd = src.m_byJoinEnd;
    m_byJoinMember = src.m_byJoinMember;
    std::memcpy(m_szName, src.m_szName, sizeof m_szName);
    CKvObject::Copy(src);
}

void CKvSystem::Copy(const CKvSystem& src) {
    if (this == &src) return;
    m_nTimeBase = src.m_nTimeBase;
    CKvObject::Copy(src);
}

// ---- the staff paste ----------------------------------------------------------------------------------------

short CKvStaff::Paste(CKvStaff* pSource, unsigned char nVoice, short x, long nFirst, int bCut, int bAutoBeam,
                      int bSnapshot) {
    if (nFirst < 0 || nFirst >= GetMeasNum() || !CheckFreeMemory(kPasteFreeBytes)) return -1;
    auto& globals = engineContext().globals;
    globals.copyTranslationMap.clear();
    globals.copiedIdMap.clear();
    clearCopiedReferences();
    if (m_pSystem) m_pSystem->ReleaseKey();
    if (!pSource) return 1;
    for (long i = 0; i < pSource->GetMeasNum() && nFirst + i < GetMeasNum(); ++i) {
        CKvMeas* from = pSource->GetMeas(i);
        if (!from || from->GetMsgNum() == 0) continue;
        CKvMeas* target = GetMeas(nFirst + i);
        if (!target) continue;
        if (bSnapshot) {
            // The snapshot copy uses the pointer map; the pairs the paste collected so far must survive it.
            auto saved = globals.copyTranslationMap;
            target->ObjectBackup(1, 1);
            target = target->GetCurBackupObj();
            globals.copyTranslationMap = std::move(saved);
        }
        target->CopyMsg(x, nVoice, from, bCut, bAutoBeam);
    }
    if (m_pSystem) {
        resolveCopiedReferences(*m_pSystem);
        dropOpenTies(*m_pSystem);
    }
    clearCopiedReferences();
    return 1;
}

// ---- the measure paste -------------------------------------------------------------------------------------

CKvMsg* CKvMeas::InsertMsgByLeftShift(short& x, CKvMsg* pMsg, int bCheck) {
    if (!pMsg || IsRestCompMeas(nullptr)) return nullptr;
    if (bCheck && GetCurWholeCount(pMsg->m_nVoice, x) + pMsg->GetPlayTime() > m_nWholeCount) return nullptr;
    return pMsg->CopyToParent(this, 1);
}

void CKvMeas::OffsetX(unsigned char nVoice, short xFrom, short dx) { offsetSymbols(*this, nVoice, xFrom, dx, true, true); }

short CKvMeas::CopyMsg(short x, unsigned char nVoice, CKvMeas* pSource, int bCut, int bAutoBeam) {
    if (!pSource || !m_pSystem || IsRestCompMeas(nullptr)) return 0;
    CKvMeas& src = *pSource;
    // Head words: a target without any takes the source's; otherwise each non-zero word of the first eight.
    if (src.headSize() > 0) {
        if (headSize() == 0) {
            SetHead(static_cast<short>(src.headSize()), src.head().data());
        } else {
            const std::size_t bytes = std::min<std::size_t>({16, src.headSize(), headSize()}) & ~std::size_t{1};
            for (std::size_t b = 0; b < bytes; b += 2)
                if (src.head()[b] != 0 || src.head()[b + 1] != 0) std::copy_n(src.head().begin() + static_cast<long>(b), 2, head().begin() + static_cast<long>(b));
        }
    }
    // Beams of the target broken from x on; a single voice takes every source symbol.
    std::array<bool, kVoiceCount + 1> voiceUsed{};
    for (CKvMsg* msg : symbolsOf(src))
        if (isTimed(*msg) && msg->m_nVoice >= 1 && msg->m_nVoice <= kVoiceCount) voiceUsed[msg->m_nVoice] = true;
    if (nVoice != 0) {
        DisAssembleBeam(nVoice, x, kMeasXUnits, 0);
        for (CKvMsg* msg : symbolsOf(src)) msg->ChangeVoice(nVoice);
    } else {
        for (std::uint8_t v = 1; v <= kVoiceCount; ++v)
            if (voiceUsed[v]) DisAssembleBeam(v, x, kMeasXUnits, 0);
    }
    src.m_rcMeas = m_rcMeas;
    src.m_nRealWidth = m_nRealWidth;
    src.m_nHeaderWidth = m_nHeaderWidth;

    // The room each voice's pasted material takes, in 1/256 of the measure.
    std::array<std::int32_t, kVoiceCount + 1> need{};
    for (std::uint8_t v = 1; v <= kVoiceCount; ++v)
        for (CKvMsg* msg : symbolsOf(src)) {
            if (msg->m_nVoice != v || !isTimed(*msg) || isGrace(*msg)) continue;
            offsetMsgX(*msg, x);
            msg->CalcPlayTime();
            if (m_nWholeCount > 0) need[v] += MulDiv(msg->GetPlayTime(), kMeasXUnits, m_nWholeCount);
        }
    // What stands at or right of x (less a staff space's tolerance) makes room.
    const short from = platform::wrap16(x - engineContext().lineSpace);
    if (nVoice != 0) {
        OffsetX(nVoice, from, platform::wrap16(need[nVoice]));
    } else {
        std::int32_t widest = 0;
        for (std::uint8_t v = 1; v <= kVoiceCount; ++v) {
            if (need[v] != 0) offsetSymbols(*this, v, from, platform::wrap16(need[v]), true, false);
            widest = std::max(widest, need[v]);
        }
        offsetSymbols(*this, 0, from, platform::wrap16(widest), false, true);
    }

    // The timed symbols, transposed between the staves' playback offsets (the source keeps its keys).
    const CKvStaff* sourceStaff = src.staff();
    CKvStaff* targetStaff = staff();
    const int keyDelta = sourceStaff && targetStaff ? sourceStaff->m_byPlay - targetStaff->m_byPlay : 0;
    CKvMsg* firstCopy = nullptr;
    std::vector<CKvMsg*> copies;
    std::vector<CKvMeas*> neighbours;
    for (CKvMsg* msg : symbolsOf(src)) {
        if (!isTimed(*msg) || isGrace(*msg) || !ofVoice(*msg, nVoice)) continue;
        CKvMsg* copy = InsertMsgByLeftShift(x, msg, bCut);
        if (!copy) continue;
        // The copy takes its voice's colour from this document (the source's system has none).
        if (nVoice != 0) copy->ChangeVoice(nVoice);
        shiftKeys(*copy, keyDelta);
        if (copy->m_wFlags & (MsgFlag::CrossUp | MsgFlag::CrossDown)) {
            const bool up = (copy->m_wFlags & MsgFlag::CrossUp) != 0;
            copy->m_wFlags &= static_cast<std::uint16_t>(~(MsgFlag::CrossUp | MsgFlag::CrossDown));
            addUpDownMsgArray(*this, *copy, up ? 1 : 0);
            if (CKvMeas* other = up ? GetUpMeas() : GetDownMeas()) neighbours.push_back(other);
        }
        if (!firstCopy) firstCopy = copy;
        copies.push_back(copy);
    }
    fixParents(*this);
    if (isDrumStaff(targetStaff) && !isDrumStaff(sourceStaff)) {
        for (CKvMsg* copy : copies)
            if (copy->m_nKind == MsgKind::Note && ofVoice(*copy, nVoice)) {
                copy->m_wStyle = GetDrumHeadType(copy->m_nY);
                // The note's own key from its place reads the drum table by head and place, as notes entered
                // on the staff get theirs (the measure's key under the mouse reads a drum staff as treble).
                copy->SetMidiKey(static_cast<unsigned char>(clampKey(copy->GetMidiKeyFromPosY(nullptr, nullptr))));
            }
    }
    const auto settle = [&] {
        if (nVoice == 0) {
            if (!isDrumStaff(targetStaff)) SetParamFromMidiKey();
            // A voice without notes here has nothing to time, cut or beam.
            std::array<bool, kVoiceCount + 1> present{};
            for (CKvMsg* msg : symbolsOf(*this))
                if (isTimed(*msg) && msg->m_nVoice >= 1 && msg->m_nVoice <= kVoiceCount) present[msg->m_nVoice] = true;
            for (std::uint8_t v = 1; v <= kVoiceCount; ++v)
                if (present[v]) settleVoice(*this, v, bCut, bAutoBeam);
        } else {
            settleVoice(*this, nVoice, bCut, bAutoBeam);
            if (!isDrumStaff(targetStaff)) SetParamFromMidiKey();
        }
        if (bCut) UpdatePos(0, 3, 1, 0);
    };
    settle();

    // Marks, texts, lines and grace notes follow the first pasted symbol.
    const short shift = platform::wrap16((firstCopy ? firstCopy->m_nX : x) - src.m_nLeftInset);
    for (CKvMsg* msg : symbolsOf(src)) {
        if (isTimed(*msg) && !isGrace(*msg)) continue;
        offsetMsgX(*msg, shift);
        msg->CopyToParent(this, 1);
    }
    fixParents(*this);
    if (bCut) {
        for (short i = 0; i < GetMsgNum(); ++i) {
            CKvMsg* msg = GetMsg(i);
            if (!msg) {
                --i;
                continue;
            }
            if (!isTimed(*msg) && msg->m_nX > kMeasXUnits) {
                RemoveMsgAt(i);
                --i;
            }
        }
    }
    UpdateNoteKeySignature(0, 0, 1, 0);
    for (CKvMeas* other : neighbours) other->UpdateNoteKeySignature(0, 0, 1, 0);
    settle();
    const auto& directions = engineContext().voiceDirections;
    for (std::uint8_t v = 1; v <= kVoiceCount; ++v)
        if ((nVoice == 0 && voiceUsed[v]) || v == nVoice) MakeTupletMsg(v, directions[v - 1], 1);

    // A walk into chords and groups sets their members' flags, which the copies do not carry; left to a later
    // read-only walk, the change would escape this measure's snapshot.
    ResetGetNextMsg(0, 0, 0, 1);

    const std::uint8_t resultVoice = nVoice == 0 ? 1 : nVoice;
    engineContext().pasteLastMeas = indexInStaff();
    engineContext().pasteEndX =
        m_nWholeCount > 0 ? platform::wrap16(MulDiv(kMeasXUnits, GetCurWholeCount(resultVoice, -1), m_nWholeCount))
                          : std::int16_t{0};
    return 0;
}
