// Drum staves: head types and positions of notes from the staff's drum table, the clef change of a whole
// staff, the drum connection and voice colours of the selection, and the split of a staff in two.
#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <string_view>
#include <vector>

#include "engine/editing/drum_staves.h"
#include "engine/editing/deletion.h"
#include "engine/editing/drum_table.h"
#include "engine/editing/edit_support.h"
#include "engine/editing/insert_links.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/pitch.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_doc_link.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/note_iterator.h"
#include "platform/core/codepage.h"
#include "platform/core/rounding.h"

using namespace quorbel;

namespace {

constexpr unsigned short kNoTableHead = 2;          // head type without a table or outside its positions
constexpr std::uint8_t kBraceBits = 1 | 4;          // connection bits a bass split joins the two staves with
constexpr std::uint16_t kSplitFlagsCleared = MsgFlag::CrossUp | MsgFlag::CrossDown | 0x0001 | 0x0002 | 0x0008 | 0x0020;

// The notes (with mode notesAndRests also the rests) of a measure in play order, chords expanded, own
// notes only. The measure's iteration list is left as it was.
std::vector<CKvMsg*> playOrder(CKvMeas& meas, bool notesAndRests) {
    std::vector<std::uint32_t> saved = meas.m_arrIter;
    resetIteration(meas, 0, 1, 0, 0);
    const std::vector<std::uint32_t> ids = meas.m_arrIter;
    meas.m_arrIter = std::move(saved);
    std::vector<CKvMsg*> out;
    if (!meas.m_pSystem) return out;
    for (std::uint32_t id : ids) {
        CKvMsg* m = meas.m_pSystem->GetMsgFromMap(id);
        if (m && (m->m_nKind == MsgKind::Note || (notesAndRests && m->m_nKind == MsgKind::Rest))) out.push_back(m);
    }
    return out;
}

// The table of a measure's staff; null without a staff (GetDrumTable would answer the current table).
const _DRUMTABLEITEM* tableOf(CKvMeas& meas) {
    CKvStaff* staff = meas.staff();
    return staff ? GetDrumTable(staff) : nullptr;
}

// The ids of the selection's collected symbols (the map's slots under the score-wide flag).
std::vector<std::uint32_t> collectedIds(CKvDoc& doc) {
    const int count = doc.GetSelMsgCount();
    std::vector<std::uint32_t> out;
    if (count <= 0) return out;
    if (doc.m_bAllSelected) {
        for (int i = 0; i < count; ++i) out.push_back(static_cast<std::uint32_t>(i));
        return out;
    }
    return doc.m_arrSelElementID;
}

// The collected symbols after the measure of each has joined the open undo step (a symbol can be marked in
// a measure the selection snapshot did not copy); the snapshots replace measures, so the list is made again.
std::vector<std::uint32_t> liveCollectedIds(CKvDoc& doc) {
    doc.SelMeasBackup(0);
    std::vector<std::uint32_t> ids = collectedIds(doc);
    CKvSystem* system = doc.mainSystem();
    if (!system || !doc.IsReqBackup() || doc.m_bAllSelected) return ids;
    bool snapshotted = false;
    for (std::uint32_t id : ids) {
        CKvMsg* m = system->GetMsgFromMap(id);
        CKvMeas* meas = m ? measureOfNote(*m) : nullptr;
        if (meas && snapshotOnce(doc, *meas) != meas) snapshotted = true;
    }
    return snapshotted ? collectedIds(doc) : ids;
}

bool holdsNote(CKvMeas& meas) { return !playOrder(meas, false).empty(); }

}  // namespace

// ---- lookups in the drum table ----------------------------------------------------------------------------

namespace quorbel {

DrumTableRef currentDrumTable() {
    DrumTableRef ref;
    ref.index = engineContext().drumTableIndex;
    if (const _DRUMTABLEITEM* table = GetDrumTable(nullptr)) {
        const std::string_view field(table->tableName, kDrumNameChars);
        const std::string_view name = field.substr(0, std::min(field.find('\0'), field.size()));
        // The staff keeps the name with its NUL in 64 bytes: a longer name is cut before a whole character.
        ref.name = std::string(platform::cutCodePage(name, kDrumNameChars - 1));
    }
    return ref;
}

void setCurrentDrumHead(CKvStaff& staff) {
    const DrumTableRef table = currentDrumTable();
    std::array<std::uint8_t, kDrumStaffHeadBytes> head{};
    head[0] = static_cast<std::uint8_t>(table.index & 0xFF);
    head[1] = static_cast<std::uint8_t>(table.index >> 8);
    std::memcpy(head.data() + 2, table.name.data(), std::min(table.name.size(), kDrumStaffHeadBytes - 3));  // keeps the NUL
    staff.SetHead(static_cast<short>(head.size()), head.data());
}

void setParamFromDrumTable(CKvMeas& meas, int flag) { meas.SetParamFromDrumTable(flag); }

void setDrumHeadAndPosByKey(CKvMeas& meas, CKvMsg& note) {
    // A note without a MIDI head has no key to place it by: it keeps its head and place.
    if (note.m_nKind != MsgKind::Note || note.headSize() < kNoteHeadBytes) return;
    int y = note.m_nY;
    note.m_wStyle = meas.GetDrumHeadAndPosByMidi(0, note.GetMidiKey(), y);
    note.m_nY = platform::wrap16(y);
}

}  // namespace quorbel

unsigned short CKvMeas::GetDrumHeadType(int y) {
    const _DRUMTABLEITEM* table = tableOf(*this);
    const int h = geometryOf(lineSpaceOf(*this)).h;
    if (!table || h == 0) return kNoTableHead;
    const int index = y / h + kDrumStepBias;
    if (index < 0 || index >= kDrumPlaces) return kNoTableHead;
    return static_cast<unsigned short>(table->defaultHeads[static_cast<std::size_t>(index)] + 1);
}

unsigned short CKvMeas::GetDrumHeadAndPosByMidi(int onlyMarked, int key, int& y) {
    const _DRUMTABLEITEM* table = tableOf(*this);
    if (!table) return kNoTableHead;
    const std::uint16_t entry = table->keyEntries[static_cast<std::size_t>(clampKey(key))];
    const auto head = static_cast<unsigned short>(((entry >> kDrumHeadShift) & kDrumHeadMask) + 1);
    if (onlyMarked == 0 || (entry & kDrumSoundingKeyBit))
        y = ((entry & kDrumStepMask) - kDrumStepBias) * geometryOf(lineSpaceOf(*this)).h;
    return head;
}

short CKvMeas::SetParamFromDrumTable(int byPosition) {
    for (CKvMsg* note : playOrder(*this, false)) {
        if (byPosition == 1) {
            note->m_wStyle = GetDrumHeadType(note->m_nY);
            note->MakeMidiMsgFromY(1);
        } else {
            setDrumHeadAndPosByKey(*this, *note);
            setAccidentalCode(*note, Accidental::None);
            note->MakeNoteMarkCtrl();
        }
    }
    return 1;
}

// ---- the clef of a staff ----------------------------------------------------------------------------------

// Decision: a staff that becomes a drum staff takes its drum head before its notes are re-placed, so that
// the notes it already holds take their places from the drum table.
void CKvStaff::SetClefType(unsigned char clef) {
    CKvStaff* staff = this;
    if (ObjectBackup(1, 0)) {
        if (auto* live = dynamic_cast<CKvStaff*>(m_pCurBackup); live && live->IsCurrentObj()) staff = live;
    }
    staff->m_byClef = clef;
    if (clef == kPercussionClef) {
        staff->m_byStaffType = kDrumStaffType;
        setCurrentDrumHead(*staff);
        std::fill(std::begin(staff->m_abyChannel), std::end(staff->m_abyChannel), kPercussionChannel);
    }
    for (const auto& meas : staff->m_arrMeas) {
        meas->m_byClef = clef;
        // The notes of the staves above and below drawn here move too; their measures join the step.
        quorbel::snapshotCrossingNeighbours(*meas);
        meas->SetParamFromMidiKey();
        meas->UpdatePos(0, 3, 0, 0);
    }
    docSetChanged(staff->m_pSystem ? staff->m_pSystem->m_pDoc : nullptr);
}

// ---- commands on the selection --------------------------------------------------------------------------

// Decision: the drum connection value is kept where a note keeps its second head value, the low 16 bits of
// its link id.
void CKvDoc::SetDrumNoteConnect(unsigned short nValue) {
    const std::vector<std::uint32_t> ids = liveCollectedIds(*this);
    CKvSystem* system = mainSystem();
    if (!system) return;
    for (std::uint32_t id : ids) {
        CKvMsg* m = system->GetMsgFromMap(id);
        if (!m || m->m_nKind != MsgKind::Note) continue;
        m->m_dwLinkID = (m->m_dwLinkID & 0xFFFF0000u) | nValue;
    }
    m_bChanged = 1;
}

void CKvDoc::SetVoiceColor(const unsigned long* pColors, const int* pEnabled) {
    if (!pColors || !pEnabled) return;
    const std::vector<std::uint32_t> ids = liveCollectedIds(*this);
    CKvSystem* system = mainSystem();
    if (!system) return;
    for (std::uint32_t id : ids) {
        CKvMsg* m = system->GetMsgFromMap(id);
        if (!m) continue;
        const int kind = m->m_nKind;
        if (kind != MsgKind::Note && kind != MsgKind::Rest && kind != MsgKind::Beam && kind != MsgKind::Chord &&
            kind != MsgKind::MultiMeasRest)
            continue;
        const int v = m->m_nVoice;
        if (v < 1 || v > kVoiceCount || pEnabled[v - 1] != 1) continue;
        m->m_clrColor = static_cast<std::uint32_t>(pColors[v]);
    }
    m_bChanged = 1;
}

// ---- the split of a staff ---------------------------------------------------------------------------------

namespace {

// A symbol for the lower measure made from one of the upper measure: no id, no children, no links.
void makeScratch(CKvMsg& scratch, const CKvMsg& source, CKvMeas& lower) {
    scratch = source;
    scratch.m_dwMsgID = 0;
    scratch.m_arrHandle.clear();
    scratch.m_pSystem = lower.m_pSystem;
    scratch.m_pParent = &lower;
    scratch.m_nParentType = ObjType::Measure;
    scratch.m_wFlags = static_cast<std::uint16_t>(scratch.m_wFlags & ~kSplitFlagsCleared);
    scratch.m_bSelected = 0;
}

// A note turned into a rest of its value: no MIDI head, no accidental, placed as a rest.
void turnToRest(CKvMsg& msg) {
    msg.m_nKind = MsgKind::Rest;
    msg.SetHead(0, nullptr);
    msg.m_byAccidental = 0;
    msg.m_wStyle = 1;
    msg.m_wFlags = static_cast<std::uint16_t>(msg.m_wFlags & ~(MsgFlag::CrossUp | MsgFlag::CrossDown | 0x0001 | 0x0002));
    msg.UpdateRestPosY(0);
}

// Inserts a scratch symbol into the lower measure where it stands (as a MIDI read places it).
CKvMsg* insertBelow(CKvDoc& doc, short lowerIndex, long meas, CKvMsg& scratch) {
    const bool reading = engineContext().midiFileRead;
    CKvMsg* inserted = doc.InsertNewNoteMsg(lowerIndex, meas, &scratch, 0, 0, 0, 0, nullptr, 1, 0);
    engineContext().midiFileRead = reading;
    return inserted;
}

}  // namespace

namespace quorbel {

void splitStaffInto(CKvDoc& doc, short upperIndex, short lowerIndex, const SplitOptions& options) {
    CKvSystem* system = doc.mainSystem();
    CKvStaff* upper = system ? system->GetStaff(upperIndex) : nullptr;
    CKvStaff* lower = system ? system->GetStaff(lowerIndex) : nullptr;
    if (!upper || !lower || upper == lower) return;

    // The new staff shows and plays like the one it came from.
    lower->m_byVisible = upper->m_byVisible;
    std::copy(std::begin(upper->m_abyChannel), std::end(upper->m_abyChannel), lower->m_abyChannel);
    std::copy(std::begin(upper->m_abyVolume), std::end(upper->m_abyVolume), lower->m_abyVolume);
    std::copy(std::begin(upper->m_abyProgram), std::end(upper->m_abyProgram), lower->m_abyProgram);
    std::copy(std::begin(upper->m_abyPlayFlag), std::end(upper->m_abyPlayFlag), lower->m_abyPlayFlag);
    std::copy(std::begin(upper->m_abyPan), std::end(upper->m_abyPan), lower->m_abyPan);
    lower->transposition_ = upper->transposition_;

    std::uint8_t clef = options.clef;
    if (options.bass == 1) {
        clef = Clef::Bass;
        upper->m_byJoinBegin |= kBraceBits;
        upper->m_byJoinMember |= kBraceBits;
        lower->m_byJoinEnd |= kBraceBits;
        lower->m_byJoinMember |= kBraceBits;
    }
    lower->DelMsg(0);
    lower->m_byClef = clef;
    for (const auto& meas : lower->m_arrMeas) meas->m_byClef = clef;

    const long count = std::min(upper->GetMeasNum(), lower->GetMeasNum());
    for (long i = 0; i < count; ++i) {
        CKvMeas* top = upper->GetMeas(i);
        CKvMeas* bottom = lower->GetMeas(i);
        std::set<short> served;  // x positions the lower measure holds a symbol at
        bool moved = false;
        for (CKvMsg* msg : playOrder(*top, true)) {
            const bool isNote = msg->m_nKind == MsgKind::Note;
            bool move = false;
            bool copyRest = false;
            bool restForNote = false;
            if (options.mode == 1) {
                const int v = msg->m_nVoice;
                const bool inMask = v >= 1 && v <= kVoiceCount && ((options.voiceMask >> (v - 1)) & 1);
                if (options.voiceMask == 0) copyRest = !isNote;
                else if (inMask) (isNote ? move : copyRest) = true;
            } else if (!isNote) {
                copyRest = true;
            } else if (msg->GetMidiKey() > options.splitKey) {
                restForNote = served.count(msg->m_nX) == 0;
            } else {
                move = true;
            }
            if (!move && !copyRest && !restForNote) continue;

            CKvMsg scratch;
            makeScratch(scratch, *msg, *bottom);
            if (move) {
                scratch.SetParamFromMidiKey(static_cast<short>(clef), msg->GetMidiKey(), lower);
            } else if (restForNote) {
                turnToRest(scratch);
            }
            CKvMsg* inserted = insertBelow(doc, lowerIndex, i, scratch);
            if (!inserted) continue;
            served.insert(msg->m_nX);
            if (restForNote) inserted->UpdateRestPosY(0);
            if (move) {
                moved = true;
                if (!options.keep) {
                    doc.TieSlurMsgDelProc(msg);
                    std::erase(top->m_arrUpList, msg->m_dwMsgID);
                    std::erase(top->m_arrDownList, msg->m_dwMsgID);
                    turnToRest(*msg);
                }
            }
        }
        if (moved && !options.keep) {
            for (int v = 1; v <= kVoiceCount; ++v) {
                top->DisAssembleBeam(static_cast<unsigned char>(v));
                top->AutoBindByBeam(static_cast<unsigned char>(v), 0);
            }
        }
        top->UpdateChord();
        bottom->UpdateChord();
        top->UpdatePos(0, 3, 0, 0);
        for (CKvMeas* meas : {top, bottom}) {
            for (short k = 0; k < meas->GetMsgNum(); ++k)
                if (CKvMsg* m = meas->GetMsg(k)) m->ChangeNoteDirection(3, 0);
            if (!holdsNote(*meas)) meas->DelRestMsg();
        }
    }
    doc.m_bChanged = 1;
}

}  // namespace quorbel

// Decision: the lower staff is made with the upper staff's line count and size; the last argument is not
// used.
void CKvDoc::SplitStaff(int nStaff, int nMode, unsigned char nSplitKey, unsigned char nClef, unsigned long dwVoiceMask,
                        int bBass, int bKeep, unsigned char*) {
    CKvSystem* system = mainSystem();
    CKvStaff* staff = system && nStaff >= 0 ? system->GetStaff(static_cast<short>(nStaff)) : nullptr;
    if (!staff) return;
    const int lines = staff->m_byLines;
    const int size = staff->m_wValue;
    ResetBackup();
    ObjectBackup(1);
    if (!InsertStaves(nStaff, 1, 0, 1, kSplitStaffCode, lines, size)) return;
    quorbel::SplitOptions options;
    options.mode = nMode;
    options.splitKey = nSplitKey;
    options.clef = nClef;
    options.voiceMask = static_cast<std::uint32_t>(dwVoiceMask);
    options.bass = bBass;
    options.keep = bKeep;
    quorbel::splitStaffInto(*this, static_cast<short>(nStaff), static_cast<short>(nStaff + 1), options);
}
