// Note attribute changes on the selected notes (kv_doc.h): look, value, pitch, vertical place, stem
// direction, voice, note-rest toggle, default look, beat positions, ties over beam groups and the tremolo
// clean-up of older files. The per-symbol work is the symbol's and the measure's; this file picks the
// symbols, opens the undo step and updates what follows.
//
// Collected symbols are kept as ids and resolved when reached: a rule may free a symbol listed later.
// With the score-wide flag the collection is the whole message map; only symbols of live measures count.
#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "engine/editing/chords.h"
#include "engine/editing/deletion.h"
#include "engine/editing/drum_staves.h"
#include "engine/editing/edit_support.h"
#include "engine/editing/engine_limits.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/kv_doc_io.h"
#include "engine/editing/measure_rules.h"
#include "engine/editing/pitch.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/note_iterator.h"
#include "engine/model/note_time.h"

using namespace quorbel;

namespace {

constexpr std::uint32_t kSizeToDefault = 0x100;  // ChangeNoteAttr: the document sets the size back to 0
constexpr std::uint16_t kNormalSize = 16;
constexpr unsigned short kPlainHead = 1;
constexpr int kAutoDirection = 3;
constexpr std::uint8_t kDrumStaffA = 2;
constexpr std::uint8_t kDrumStaffB = 3;
constexpr int kTopOctaveKey = 127;
constexpr int kOctave = 12;
constexpr std::uint16_t kAllCross = MsgFlag::CrossUp | MsgFlag::CrossDown;

bool is(const CKvMsg& m, std::uint8_t kind) { return m.m_nKind == kind; }

CKvMsg* resolve(CKvDoc& doc, std::uint32_t id) {
    CKvSystem* system = doc.mainSystem();
    return system ? system->GetMsgFromMap(id) : nullptr;
}

void forEachScoreMeasure(CKvDoc& doc, const std::function<void(CKvMeas&)>& visit);

// The ids of the collected symbols, in collection order; score-wide, the symbols that stand in the live
// measures (snapshot copies share the map, and a symbol waiting on the deleted list may name a container
// that is gone: the map itself is not walked).
std::vector<std::uint32_t> collectedIds(CKvDoc& doc) {
    std::vector<std::uint32_t> ids;
    const int count = doc.GetSelMsgCount();
    if (count <= 0) return ids;
    if (!doc.m_bAllSelected) return doc.m_arrSelElementID;
    const std::function<void(CKvObject&)> visit = [&](CKvObject& container) {
        for (short i = 0; i < container.GetMsgNum(); ++i) {
            if (container.m_arrHandle[static_cast<std::size_t>(i)].flag != 1) continue;
            CKvMsg* m = container.GetMsg(i);
            if (!m) {
                --i;
                continue;
            }
            ids.push_back(m->m_dwMsgID);
            visit(*m);
        }
    };
    forEachScoreMeasure(doc, [&](CKvMeas& meas) { visit(meas); });
    std::sort(ids.begin(), ids.end());  // map order, as the selection lists them
    return ids;
}

// The collected ids after the selection's snapshot: a measure of a collected symbol that the snapshot left
// out (a free rectangle over measures not laid out yet) joins the open step, and the ids are taken again
// from the live copies.
std::vector<std::uint32_t> liveCollectedIds(CKvDoc& doc) {
    if (doc.m_bAllSelected) {
        // Score-wide the selection's snapshot copies nothing: the whole score joins the step.
        if (doc.IsReqBackup()) doc.ObjectBackup(1);
        return collectedIds(doc);
    }
    std::vector<std::uint32_t> ids = collectedIds(doc);
    if (!doc.IsReqBackup()) return ids;
    bool snapshotted = false;
    for (std::uint32_t id : ids) {
        CKvMsg* m = resolve(doc, id);
        CKvMeas* meas = m ? measureOfNote(*m) : nullptr;
        if (meas && snapshotOnce(doc, *meas) != meas) snapshotted = true;
    }
    return snapshotted ? collectedIds(doc) : ids;
}

// Every measure of every staff of the first system, then of every ossia staff.
void forEachScoreMeasure(CKvDoc& doc, const std::function<void(CKvMeas&)>& visit) {
    CKvSystem* system = doc.mainSystem();
    if (!system) return;
    std::vector<CKvStaff*> staves;
    for (short s = 0; s < system->GetStaffNum(); ++s) staves.push_back(system->GetStaff(s));
    for (short s = 0; s < system->GetOssiaStaffNum(); ++s) staves.push_back(system->GetOssiaStaff(s));
    for (CKvStaff* staff : staves)
        for (long m = 0; m < staff->GetMeasNum(); ++m) visit(*staff->GetMeas(m));
}

// The score-wide snapshot; false only when recording is on and the copy failed.
bool scoreSnapshot(CKvDoc& doc) { return !doc.IsReqBackup() || doc.ObjectBackup(1) != 0; }

// The measure a note is drawn in: for a cross-staff note the measure above or below, else its own.
CKvMeas* drawnMeasure(CKvMsg& note) {
    CKvMeas* own = measureOfNote(note);
    if (!own) return nullptr;
    CKvMeas* other = nullptr;
    if (note.m_wFlags & MsgFlag::CrossUp) other = own->GetUpMeas();
    else if (note.m_wFlags & MsgFlag::CrossDown) other = own->GetDownMeas();
    return other ? other : own;
}

void respell(CKvMeas& meas, int mayMove) { meas.UpdateNoteKeySignature(0, mayMove, 1, 0); }

// A note or rest made in place of `old` (same measure, voice, value, dots, tuplet word, start time and
// x), taking its id in the map, which frees `old`. Null after the out-of-memory report.
CKvMsg* replaceSymbol(CKvDoc& doc, CKvMsg& old, std::uint8_t kind, std::int16_t y) {
    CKvMeas* meas = measureOfNote(old);
    CKvSystem* system = old.m_pSystem;
    if (!meas || !system) return nullptr;
    const auto valueAndDots = static_cast<unsigned short>((old.m_wType & 0xFF) | (old.m_byDots << 8));
    auto* made = new (std::nothrow) CKvMsg(meas, POINT{old.m_nX, y}, kind, kPlainHead, valueAndDots, old.m_nVoice,
                                           old.m_clrColor, 0, old.m_wValue, 0, 0);
    if (!made) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return nullptr;
    }
    made->m_pParent = old.m_pParent;
    made->m_nParentType = old.m_nParentType;
    made->m_wSize = kNormalSize;
    made->m_wStartTime = old.m_wStartTime;
    made->m_wOrgStartTime = old.m_wOrgStartTime;
    const std::uint32_t id = old.m_dwMsgID;
    forgetSymbol(doc, old);
    system->AddMsgToMap(id, made, 1);
    return made;
}

// Cuts the ties and slurs of a note, rest or chord (of each member of a chord), the measures at their other
// ends snapshotted first.
void cutLinks(CKvDoc& doc, CKvMsg& symbol) {
    snapshotLinkedMeasures(doc, symbol);
    if (is(symbol, MsgKind::Chord)) {
        for (CKvMsg* member : symbolsOf(symbol))
            if (is(*member, MsgKind::Note)) doc.TieSlurMsgDelProc(member);
    } else {
        doc.TieSlurMsgDelProc(&symbol);
    }
}

}  // namespace

// ---- look ---------------------------------------------------------------------------------------------------

void CKvDoc::ChangeNoteAttr(int nVoice, unsigned long dwMask, int nStem, int nGap, int nHeadType, int nThick,
                            int nRestType, int nSecondHead) {
    ResetBackup();
    const auto mask = static_cast<std::uint32_t>(dwMask);
    const bool setsSecondHead = (mask & (NoteAttr::HeadType | NoteAttr::RestType)) != 0;
    const auto secondHead = [&](CKvMsg& note) {
        note.m_dwLinkID = (note.m_dwLinkID & 0xFFFF0000u) | static_cast<std::uint16_t>(nSecondHead);
    };
    const auto change = [&](CKvMsg& m) { m.ChangeNoteAttr(mask, nStem, nGap, nHeadType, nThick, nRestType); };
    if (m_bAllSelected) {
        if (!scoreSnapshot(*this)) return;
        forEachScoreMeasure(*this, [&](CKvMeas& meas) {
            for (CKvMsg* m : symbolsOf(meas)) {
                if (!ofVoice(*m, nVoice)) continue;
                if (is(*m, MsgKind::Note)) {
                    if (setsSecondHead) secondHead(*m);
                    change(*m);
                } else if (is(*m, MsgKind::Rest)) {
                    // The given rest type (the whole-score form once always wrote type 2).
                    if (mask & NoteAttr::RestType) m->m_wStyle = static_cast<std::uint16_t>(nRestType);
                } else if (is(*m, MsgKind::Beam) || is(*m, MsgKind::Chord)) {
                    change(*m);
                }
            }
            if (mask & NoteAttr::Gap)
                for (CKvMsg* m : symbolsOf(meas))
                    if (is(*m, MsgKind::Chord) && ofVoice(*m, nVoice)) m->ChordKeyOrder();
        });
        m_bChanged = 1;
        return;
    }
    if (!SelMeasBackup(1)) return;
    std::vector<std::uint32_t> relay;
    for (std::uint32_t id : liveCollectedIds(*this)) {
        CKvMsg* m = resolve(*this, id);
        if (!m || !ofVoice(*m, nVoice)) continue;
        if (is(*m, MsgKind::Note)) {
            if (setsSecondHead) secondHead(*m);
            else if (mask & kSizeToDefault) m->m_wSize = 0;
            change(*m);
            if (mask & NoteAttr::Gap) relay.push_back(id);
        } else if (is(*m, MsgKind::Rest)) {
            if (mask & NoteAttr::RestType) m->m_wStyle = static_cast<std::uint16_t>(nRestType);
            else if (mask & kSizeToDefault) m->m_wSize = 0;
        } else if (is(*m, MsgKind::Chord)) {
            if (mask & NoteAttr::Gap) relay.push_back(id);
            change(*m);
        } else if (is(*m, MsgKind::Beam)) {
            change(*m);
        }
    }
    for (std::uint32_t id : relay)
        if (CKvMsg* m = resolve(*this, id)) m->ChordKeyOrder();
    m_bChanged = 1;
}

void CKvDoc::ChangeToRaw(int nVoice) {
    ResetBackup();
    if (!SelMeasBackup(1)) return;
    for (std::uint32_t id : liveCollectedIds(*this)) {
        CKvMsg* m = resolve(*this, id);
        if (!m || !ofVoice(*m, nVoice)) continue;
        if (is(*m, MsgKind::Beam)) {
            // Breaking frees the group; its notes are collected on their own.
            if (CKvMeas* meas = measureOfNote(*m))
                meas->DisAssembleBeam(m->m_nVoice, m->m_nX, m->m_nX2, 0);
        } else if (is(*m, MsgKind::Note) || is(*m, MsgKind::Chord)) {
            m->ChangeToRaw(nVoice);
        }
    }
    m_bChanged = 1;
}

// ---- value and pitch ----------------------------------------------------------------------------------------

int CKvDoc::ChangeDurationSelNote(int nVoice, int nValue, int bSetValue, unsigned long dwDots, int nPercent, int) {
    ResetBackup();
    if (!SelMeasBackup(1)) return 0;
    constexpr int kQuarter = 3;
    if (nValue <= kQuarter && bSetValue) {
        if (nVoice != 0) DisAssembleBeam(nVoice);
        else
            for (int v = 1; v <= kVoiceCount; ++v) DisAssembleBeam(v);
    }
    const std::vector<std::uint32_t> ids = liveCollectedIds(*this);
    for (std::uint32_t id : ids)
        if (CKvMsg* m = resolve(*this, id); m && ofVoice(*m, nVoice) && m->isNoteRestChord())
            m->ChangeDurationSelNote(nValue, bSetValue, dwDots, nPercent);
    for (std::uint32_t id : ids)
        if (CKvMsg* m = resolve(*this, id); m && ofVoice(*m, nVoice) && is(*m, MsgKind::Chord)) m->ChordDotOrder();
    m_bChanged = 1;
    return 1;
}

void CKvDoc::ChangePitchSelNote(int nVoice, int bUp, int nSteps, int nQuality, int nOctaves) {
    ResetBackup();
    if (m_bAllSelected) {
        m_bChanged = 1;
        return;
    }
    if (!SelMeasBackup(1)) return;
    CKvMeas* pending = nullptr;
    const auto update = [&](CKvMeas* meas) {
        if (!meas) return;
        respell(*meas, 1);
        meas->UpdatePos(static_cast<unsigned char>(nVoice), 3, 0, 0);
    };
    for (std::uint32_t id : liveCollectedIds(*this)) {
        CKvMsg* m = resolve(*this, id);
        if (!m || !is(*m, MsgKind::Note) || !ofVoice(*m, nVoice)) continue;
        m->Transpose(bUp, static_cast<short>(nQuality), static_cast<short>(nSteps), static_cast<short>(nOctaves), 1);
        CKvMeas* target = drawnMeasure(*m);
        if (target) target = snapshotOnce(*this, *target);
        if (target != pending) {
            update(pending);
            pending = target;
        }
    }
    update(pending);
    m_bChanged = 1;
}

int CKvDoc::GetEnableOctaveOnSelNote(int nVoice, short* pUp, short* pDown) {
    constexpr short kUnknown = 9;
    if (pUp) *pUp = kUnknown;
    if (pDown) *pDown = kUnknown;
    const std::vector<std::uint32_t> ids = collectedIds(*this);
    if (ids.empty()) return -1;
    int highest = 0;
    int lowest = kTopOctaveKey;
    for (std::uint32_t id : ids) {
        CKvMsg* m = resolve(*this, id);
        if (!m || !is(*m, MsgKind::Note) || !ofVoice(*m, nVoice)) continue;
        const int key = m->GetMidiKey();
        highest = std::max(highest, key);
        lowest = std::min(lowest, key);
    }
    if (pUp) *pUp = static_cast<short>((kTopOctaveKey - highest) / kOctave);
    if (pDown) *pDown = static_cast<short>(lowest / kOctave);
    return 1;
}

CKvMsg* CKvDoc::ChangeSelNoteOfY(int nVoice, short nY, unsigned char nAccidental) {
    CKvMsg* chosen = nullptr;
    CKvMeas* chosenMeas = nullptr;
    for (std::uint32_t id : collectedIds(*this)) {
        CKvMsg* m = resolve(*this, id);
        if (!m || !m->isNoteRestChord() || !ofVoice(*m, nVoice)) continue;
        CKvMeas* meas = measureOfNote(*m);
        if (!chosen) {
            chosen = m;
            chosenMeas = meas;
        } else if (meas == chosenMeas && m->m_nX < chosen->m_nX) {
            chosen = m;
        }
    }
    if (!chosen || !chosenMeas) return nullptr;
    // The Part opens no undo step here; the measure joins the open one so that undo restores it.
    CKvMeas* live = snapshotOnce(*this, *chosenMeas);
    if (live != chosenMeas) {
        chosen = live->GetNewPtr(chosen);
        chosenMeas = live;
    }
    CKvMsg* note = chosen;
    if (is(*chosen, MsgKind::Note)) {
        if (chosen->m_wFlags & kAllCross) {
            chosen->m_nY = static_cast<std::int16_t>(chosen->m_nY + (nY - chosen->m_nY2));
            chosen->m_nY2 = nY;
        } else {
            chosen->m_nY = nY;
        }
        chosen->m_byAccidental = nAccidental;
        chosen->MakeMidiMsgFromY(1);
    } else {
        // The replaced symbol goes with its members: their ties and slurs are cut first.
        const std::uint32_t id = chosen->m_dwMsgID;
        cutLinks(*this, *chosen);
        chosen = resolve(*this, id);
        if (!chosen) return nullptr;
        note = replaceSymbol(*this, *chosen, MsgKind::Note, nY);
        if (!note) return nullptr;
        note->m_byAccidental = nAccidental;
        note->MakeMidiMsgFromY(1);
        note->UpdatePos(0);
    }
    respell(*chosenMeas, 1);
    chosenMeas->UpdatePos(static_cast<unsigned char>(nVoice), 3, 0, 0);
    m_bChanged = 1;
    return note;
}

// ---- note-rest toggle ----------------------------------------------------------------------------------------

void CKvDoc::ChangeSelNoteToRest(unsigned char nVoice) {
    if (m_pSelRectArray->GetSize() == 0 && !m_bAllSelected) return;
    if (collectedIds(*this).empty()) return;
    ResetBackup();
    if (!SelMeasBackup(1)) return;
    const int autoBeam = m_CtrlTool.m_fIsAutoBeam ? 1 : 0;
    std::vector<CKvMeas*> touched;
    const auto touch = [&](CKvMeas* meas) {
        if (meas && std::find(touched.begin(), touched.end(), meas) == touched.end()) touched.push_back(meas);
    };
    std::vector<std::uint32_t> chords;
    std::vector<std::uint32_t> groups;
    for (std::uint32_t id : liveCollectedIds(*this)) {
        CKvMsg* m = resolve(*this, id);
        if (!m || !ofVoice(*m, nVoice)) continue;
        m = CKvMeas::GetNewPtr2(m);
        const std::uint32_t liveId = m->m_dwMsgID;
        CKvMeas* meas = measureOfNote(*m);
        if (is(*m, MsgKind::Note)) {
            cutLinks(*this, *m);
            m = resolve(*this, liveId);
            if (!m) continue;
            // A cross-staff note keeps its written place in the rest's second y, and the rest goes to the
            // measure the note was drawn in.
            const bool cross = (m->m_wFlags & kAllCross) != 0;
            const std::int16_t kept = cross ? m->m_nY2 : m->m_nY;
            CKvMeas* drawn = cross ? drawnMeasure(*m) : meas;
            if (drawn && drawn != meas) drawn = snapshotOnce(*this, *drawn);
            CKvMsg* rest = replaceSymbol(*this, *m, MsgKind::Rest, m->m_nY);
            if (!rest) continue;
            rest->m_nY2 = kept;
            if (drawn && meas && drawn != meas && rest->m_pParent == meas) {
                for (auto* list : {&meas->m_arrUpList, &meas->m_arrDownList})
                    list->erase(std::remove(list->begin(), list->end(), liveId), list->end());
                detachHandle(*meas, handleIndexOf(*meas, *rest));
                rest->m_pParent = drawn;
                rest->m_pSystem = drawn->m_pSystem;
                if (addToMeasure(*drawn, rest, 1) <= 0) {
                    // The measure above or below holds a multi-measure rest: the rest stays where the note was.
                    rest->m_pParent = meas;
                    addToMeasure(*meas, rest, 1);
                }
                touch(drawn);
            }
            rest->UpdateRestPosY(0);
            if (rest->m_wValue != 0 && meas) meas->MakeTupletMsg(rest->m_nVoice, kAutoDirection, autoBeam);
            touch(meas);
        } else if (is(*m, MsgKind::Rest)) {
            CKvMsg* note = replaceSymbol(*this, *m, MsgKind::Note, m->m_nY2);
            if (!note) continue;
            note->MakeMidiMsgFromY(1);
            note->ChangeNoteDirection(kAutoDirection, 0);
            if (const CKvStaff* staff = GetParentStaffOfMsg(*note);
                staff && (staff->m_byStaffType == kDrumStaffA || staff->m_byStaffType == kDrumStaffB))
                if (meas) setDrumHeadAndPosByKey(*meas, *note);
            if (note->m_wValue != 0 && meas) meas->MakeTupletMsg(note->m_nVoice, kAutoDirection, autoBeam);
            touch(meas);
        } else if (is(*m, MsgKind::Chord)) {
            chords.push_back(m->m_dwMsgID);
        } else if (is(*m, MsgKind::Beam)) {
            groups.push_back(m->m_dwMsgID);
        }
    }
    for (std::uint32_t id : chords) {
        CKvMsg* chord = resolve(*this, id);
        if (!chord) continue;
        const std::vector<CKvMsg*> members = symbolsOf(*chord);
        const std::int16_t firstY = members.empty() ? chord->m_nY : members.front()->m_nY;
        cutLinks(*this, *chord);
        chord = resolve(*this, id);
        if (!chord) continue;
        CKvMeas* meas = measureOfNote(*chord);
        CKvMsg* rest = replaceSymbol(*this, *chord, MsgKind::Rest, static_cast<std::int16_t>(-m_nLineSpace));
        if (!rest) continue;
        rest->m_nY2 = firstY;
        rest->UpdateRestPosY(0);
        touch(meas);
    }
    for (std::uint32_t id : groups) {
        if (CKvMsg* group = resolve(*this, id)) {
            CKvMeas* meas = measureOfNote(*group);
            touch(meas);
            // A group that handed every member back to the measure (all rests now, or one note left) goes.
            if (group->BeamOrder() == 0 && meas && group->m_pParent == meas)
                if (const short at = handleIndexOf(*meas, *group); at >= 0) meas->RemoveMsgAt(at);
        }
    }
    for (CKvMeas* meas : touched) respell(*meas, 0);
    m_bChanged = 1;
}

// ---- stems and voices -----------------------------------------------------------------------------------------

void CKvDoc::ChangeNoteDirection(int nVoice, int nDirection) {
    if (nDirection == 0) nDirection = kAutoDirection;
    ResetBackup();
    const auto stemmed = [](const CKvMsg& m) {
        return is(m, MsgKind::Note) || is(m, MsgKind::Beam) || is(m, MsgKind::Chord);
    };
    if (m_bAllSelected) {
        if (!scoreSnapshot(*this)) return;
        forEachScoreMeasure(*this, [&](CKvMeas& meas) {
            for (CKvMsg* m : symbolsOf(meas))
                if (stemmed(*m) && ofVoice(*m, nVoice)) m->ChangeNoteDirection(nDirection, 1);
        });
        forEachScoreMeasure(*this, [&](CKvMeas& meas) {
            if (nVoice != 0) meas.MakeTupletMsg(static_cast<unsigned char>(nVoice), nDirection, 1);
            else
                for (int v = 1; v <= kVoiceCount; ++v) meas.MakeTupletMsg(static_cast<unsigned char>(v), nDirection, 1);
        });
        m_bChanged = 1;
        return;
    }
    if (!SelMeasBackup(1)) return;
    const std::vector<std::uint32_t> ids = liveCollectedIds(*this);
    for (const bool notes : {true, false})
        for (std::uint32_t id : ids)
            if (CKvMsg* m = resolve(*this, id); m && stemmed(*m) && ofVoice(*m, nVoice) && is(*m, MsgKind::Note) == notes)
                m->ChangeNoteDirection(nDirection, 1);
    for (std::uint32_t id : ids)
        if (CKvMsg* m = resolve(*this, id); m && stemmed(*m) && ofVoice(*m, nVoice)) m->TupletPosOrderOfNote();
    m_bChanged = 1;
}

void CKvDoc::ChangeVoice(int nFrom, int nTo) {
    ResetBackup();
    const auto to = static_cast<unsigned char>(nTo);
    const auto moves = [](const CKvMsg& m) { return m.isNoteRestChord() || is(m, MsgKind::Beam) || is(m, MsgKind::Tremolo); };
    if (m_bAllSelected) {
        if (!scoreSnapshot(*this)) return;
        forEachScoreMeasure(*this, [&](CKvMeas& meas) {
            for (CKvMsg* m : symbolsOf(meas))
                if (moves(*m) && ofVoice(*m, nFrom)) m->ChangeVoice(to);
            meas.UpdateTremolo();
        });
        m_bChanged = 1;
        return;
    }
    if (!SelMeasBackup(1)) return;
    const std::vector<std::uint32_t> ids = liveCollectedIds(*this);
    std::vector<std::uint32_t> moved;
    for (std::uint32_t id : ids) {
        CKvMsg* m = resolve(*this, id);
        if (!m || !moves(*m) || !ofVoice(*m, nFrom)) continue;
        m->ChangeVoice(to);
        if (is(*m, MsgKind::Note)) m->MakeMidiMsgFromY(1);
        moved.push_back(id);
    }
    for (std::uint32_t id : moved) {
        CKvMsg* m = resolve(*this, id);
        CKvMeas* meas = m ? measureOfNote(*m) : nullptr;
        if (!meas) continue;
        if (is(*m, MsgKind::Tremolo)) {
            meas->UpdateTremolo();
            continue;
        }
        for (const int v : {nFrom, nTo}) quorbel::updateStartTime(*meas, static_cast<std::uint8_t>(v), false);
        respell(*meas, 0);
        for (const int v : {nFrom, nTo}) meas->MakeTupletMsg(static_cast<unsigned char>(v), 0, 1);
    }
    m_bChanged = 1;
}

// ---- beat positions, ties over groups, tremolo clean-up --------------------------------------------------------

void CKvDoc::SetPakPosByNote(short nValue, CKvMsg* pNote, short nNewX, int nFlag) {
    if (!pNote || !pNote->isNoteRestChord()) return;
    CKvMeas* meas = measureOfNote(*pNote);
    CKvStaff* staff = meas ? meas->staff() : nullptr;
    CKvSystem* system = mainSystem();
    if (!meas || !staff || !system || !CheckFreeMemory(kFreeBytesBeforeEdit)) return;
    const short oldX = pNote->m_nX;
    // Decision: the measures join the open undo step (the Part opens none and records nothing).
    if (staff->m_nObjType == ObjType::OssiaStaff && staff->m_pSystem == system) {
        snapshotOnce(*this, *meas)->SetPakPosByNote(nValue, oldX, nNewX, nFlag);
    } else {
        const long index = meas->indexInStaff();
        for (short s = 0; s < system->GetStaffNum(); ++s)
            if (CKvMeas* column = system->GetStaff(s)->GetMeas(index))
                snapshotOnce(*this, *column)->SetPakPosByNote(nValue, oldX, nNewX, nFlag);
    }
    m_bChanged = 1;
}

void CKvDoc::AutoTieSlur(int nHeight, int nInset, int nGap, int nSide) {
    CKvSystem* system = mainSystem();
    if (!system) return;
    m_pCurSystem = system;
    m_nCurSystem = 0;
    ResetBackup();
    if (!CheckFreeMemory(kFreeBytesBeforeEdit)) return;
    const auto endNote = [](CKvMsg* m) -> CKvMsg* {
        if (m && is(*m, MsgKind::Chord)) {
            const std::vector<CKvMsg*> notes = symbolsOf(*m);
            return notes.empty() ? nullptr : notes.front();
        }
        return m;
    };
    for (short s = 0; s < system->GetStaffNum(); ++s) {
        CKvStaff* staff = system->GetStaff(s);
        for (long i = 0; i < staff->GetMeasNum(); ++i) {
            CKvMeas* meas = staff->GetMeas(i);
            bool snapshotted = false;
            std::vector<CKvMsg*> groups;
            for (CKvMsg* m : symbolsOf(*meas))
                if (is(*m, MsgKind::Beam)) groups.push_back(m);
            for (std::size_t g = 0; g < groups.size(); ++g) {
                const std::vector<CKvMsg*> members = symbolsOf(*groups[g]);
                if (members.size() < 2 || is(*members.front(), MsgKind::Rest) || is(*members.back(), MsgKind::Rest))
                    continue;
                if (!snapshotted) {
                    snapshotted = true;
                    CKvMeas* live = snapshotOnce(*this, *meas);
                    if (live != meas) {
                        for (CKvMsg*& group : groups) group = live->GetNewPtr(group);
                        meas = live;
                        g = static_cast<std::size_t>(-1);  // again from the first group, in the live copy
                        continue;
                    }
                }
                CKvMsg* a = endNote(members.front());
                CKvMsg* b = endNote(members.back());
                if (!a || !b) continue;
                if (!BindNoteByTie(a, b, nHeight, nInset, nGap, nSide, 1, 1))
                    BindNoteBySlur(a, b, nHeight, nInset, nGap, nSide);
            }
        }
    }
    m_bChanged = 1;
}

// The symbols of the score as it stands: the copies that undo steps keep share the map and stay as they are.
void CKvDoc::EraseAllTremoloFlag() {
    const std::function<void(CKvObject&)> visit = [&](CKvObject& container) {
        for (CKvMsg* msg : symbolsOf(container)) {
            if (msg->m_pParent != &container) continue;  // a link listed by its end note
            if (is(*msg, MsgKind::Beam)) msg->ResetBeamOffset();
            else if (is(*msg, MsgKind::Note))
                msg->m_wFlags = static_cast<std::uint16_t>(msg->m_wFlags & ~(MsgFlag::TremoloStart | MsgFlag::TremoloEnd));
            visit(*msg);
        }
    };
    forEachScoreMeasure(*this, [&](CKvMeas& meas) { visit(meas); });
}

void quorbel::docEraseAllTremoloFlag(CKvDoc& doc) { doc.EraseAllTremoloFlag(); }
