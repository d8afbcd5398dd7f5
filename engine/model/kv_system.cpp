/*
 * Builds and edits the staves of a score system: it creates, adds, inserts and removes ordinary
 * and ossia staves, changes the measure count of the ordinary ones, and merges another system into
 * this one. The public add, insert and remove calls hand their target list to shared routines, so
 * both kinds take the same path: make a staff, put it in the list, apply its type code, then fill
 * its measures from a reference staff. The lists hold plain pointers, so this code decides whether
 * a staff is deleted or left to the document's backup. Measures refer to symbols by map id, which
 * is why a merge moves the symbols first and then shifts the ids in the handles.
 */
#include "engine/model/kv_system.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "engine/model/engine_error.h"
#include "engine/model/kv_doc_link.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"
#include "engine/model/note_time.h"
#include "platform/core/byte_stream.h"

namespace {

constexpr std::size_t kMapReserve = 2048;  // the map grows in steps of this many slots
constexpr std::uint8_t kClefTreble = 1;
constexpr std::uint8_t kClefBass = 2;
constexpr std::uint8_t kClefOwnLines = 9;
constexpr std::uint8_t kClefC10 = 10;
constexpr std::uint8_t kJoinBrace = 4;
constexpr int kImportLines = 5;
constexpr int kImportSize = 100;

// The staff type code that recreates a staff of this staff type (0: none).
short codeForStaffType(std::uint8_t staffType) {
    switch (staffType) {
    case 1: return StaffCode::Ordinary;
    case 2: return StaffCode::Drum;
    case 3: return StaffCode::Drum3;
    case 4: return StaffCode::DrumOwnClef;
    default: return 0;
    }
}

void setAllChannels(CKvStaff& staff, std::uint8_t channel) {
    for (std::size_t v = 0; v < quorbel::kVoiceCount; ++v) staff.m_abyChannel[v] = channel;
}

// The settings a staff type code gives a new staff. Codes 1006 and 1007 give their staff kind through
// AddStaff as well (there is no line count or size: five lines, the created size); any other code leaves
// the created staff as it is (reference clef, staff type 1).
struct TypeSettings {
    // Callers fill these four fields by position, so a change of their order has to be repeated in
    // addStaves and insertStaves.
    bool insert = false;  // InsertStaff / InsertOssiaStaff (else AddStaff / AddOssiaStaff)
    bool ossia = false;
    int lines = 5;
    int size = 100;
};

// Must run before the measures are filled, because they take their clef from the staff. A brace
// pair has no case here and keeps the clefs its caller gave it.
void applyType(CKvStaff& staff, short code, const TypeSettings& s) {
    switch (code) {
    case StaffCode::Ordinary:
        // An added staff keeps the clef of its reference; only an inserted one is reset to treble.
        if (s.insert) staff.m_byClef = kClefTreble;
        staff.m_byStaffType = 1;
        break;
    case StaffCode::DrumOwnClef:
        staff.m_byStaffType = 4;
        quorbel::setCurrentDrumHead(staff);
        setAllChannels(staff, kPercussionChannel);
        break;
    case StaffCode::Drum:
    case StaffCode::Drum3:
        staff.m_byClef = kPercussionClef;
        staff.m_byStaffType = code == StaffCode::Drum ? 2 : 3;
        quorbel::setCurrentDrumHead(staff);
        setAllChannels(staff, kPercussionChannel);
        break;
    case StaffCode::OwnLines:
        staff.m_byClef = kClefOwnLines;
        staff.m_byStaffType = 5;
        if (s.insert) {
            staff.m_byLines = static_cast<std::uint8_t>(s.lines);
            // An ossia staff keeps the value insertStaves copied from the reference just before
            // this call, so the size must not overwrite it.
            if (!s.ossia) staff.m_wValue = static_cast<std::uint16_t>(s.size);
        }
        break;
    case StaffCode::Clef10:
        staff.m_byClef = kClefC10;
        staff.m_byStaffType = 6;
        if (s.insert && s.ossia) staff.m_byLines = static_cast<std::uint8_t>(s.lines);
        break;
    default:
        break;
    }
    // The drum codes are left out because they have just put every voice on the percussion
    // channel.
    if (s.ossia && (code == StaffCode::Ordinary || code == StaffCode::OwnLines || code == StaffCode::Clef10))
        setAllChannels(staff, 0);
}

// Copies the whole-measure rest of ref, if it is one, into meas.
void copyRestMeasure(CKvMeas& ref, CKvMeas& meas) {
    auto rest = std::make_unique<CKvMsg>();
    if (ref.IsRestCompMeas(rest.get()) == 0) return;
    // With id 0, AddMsgToMap gives a symbol a fresh slot and also makes its control points; a
    // stale non-zero id would get the slot but not the control points.
    rest->m_dwMsgID = 0;
    // Ownership passes to the measure only when AddMsg returns 1; otherwise the unique_ptr still
    // deletes the rest.
    if (meas.AddMsg(rest.get(), 1, 1) == 1) rest.release();
}

// Handles hold map ids, so this has to run exactly once per object, with the offset that
// importSymbols returned.
void shiftHandles(CKvObject& object, std::uint32_t offset) {
    for (tagKvHANDLE& handle : object.m_arrHandle) handle.id += offset;
}

}  // namespace

CKvSystem::CKvSystem()
    : m_pStaffArray(new CBackupPtrArray<CKvStaff>), m_pOssiaArray(new CBackupPtrArray<CKvStaff>) {
    m_pStaffArray->m_ppOwner = &m_pStaffArray;
    m_pOssiaArray->m_ppOwner = &m_pOssiaArray;
    m_arrMsgMap.reserve(kMapReserve);
    // Fills the reserved slot, so the first registered symbol gets id 1 and 0 can mean "no id".
    m_arrMsgMap.push_back(nullptr);
}

// Symbols left in the map belong to no container any more; the map owns them and deletes them last.
CKvSystem::~CKvSystem() {
    for (CBackupPtrArray<CKvStaff>* list : {m_pStaffArray, m_pOssiaArray}) {
        if (!list) continue;
        for (CKvStaff* staff : list->items()) delete staff;
        list->RemoveAll();
    }
    RemoveAllMsg();
    delete m_pStaffArray;
    delete m_pOssiaArray;
    m_pStaffArray = nullptr;
    m_pOssiaArray = nullptr;
    // Not the same as RemoveAllMsg above: this one deletes what still sits in the map slots and
    // resets the map to its single null slot.
    RemoveMsgAll();
}

int CKvSystem::Create(short nStaff, LONG nMeas, std::uint8_t nClef, short nNum, short nDen) {
    for (short i = 0; i < nStaff; ++i) {
        CKvStaff* staff = nullptr;
        try {
            staff = new CKvStaff;
        } catch (const std::bad_alloc&) {
            ReportEngineError(kEngineErrorOutOfMemory);
            return 0;
        }
        staff->Initialize(this, ObjType::Staff);
        staff->m_pParent = this;
        staff->m_nParentType = m_nObjType;
        // The staff joins the list before its own Create runs, so one that fails there is still
        // deleted by the destructor.
        m_pStaffArray->Add(staff);
        if (!staff->Create(nMeas, nClef, nNum, nDen)) return 0;
    }
    if (nMeas == 1) {
        if (CKvMeas* first = GetMeas(0, 0)) first->m_byLeftBar = 0;
    }
    return 1;
}

short CKvSystem::GetStaffNum() const { return static_cast<short>(m_pStaffArray ? m_pStaffArray->GetSize() : 0); }

CKvStaff* CKvSystem::GetStaff(short i) const { return m_pStaffArray ? m_pStaffArray->GetAt(i) : nullptr; }

short CKvSystem::GetOssiaStaffNum() const {
    return static_cast<short>(m_pOssiaArray ? m_pOssiaArray->GetSize() : 0);
}

CKvStaff* CKvSystem::GetOssiaStaff(short i) const { return m_pOssiaArray ? m_pOssiaArray->GetAt(i) : nullptr; }

// Staff 0 speaks for the whole system, which relies on all ordinary staves having the same number
// of measures. Without staves the count is 0.
LONG CKvSystem::GetMeasNum() const {
    const CKvStaff* first = GetStaff(0);
    return first ? static_cast<LONG>(first->GetMeasNum()) : 0;
}

CKvMeas* CKvSystem::GetMeas(short nStaff, short nMeas) const {
    CKvStaff* staff = GetStaff(nStaff);
    return staff ? staff->GetMeas(nMeas) : nullptr;
}

// The answer comes from the document's pages, not from the staff lists of this system.
BOOL CKvSystem::IsEmptySystem() const { return quorbel::docHasStaffPage(m_pDoc) ? FALSE : TRUE; }

// Works on the ordinary staves only, as do InsertMeas and RemoveMeas. The first negative result
// ends the loop and is returned, and staves handled before it keep their change.
LONG CKvSystem::AddMeas(LONG n) {
    for (CKvStaff* staff : m_pStaffArray->items()) {
        const LONG r = staff->AddMeas(n, nullptr, 255);
        if (r < 0) return r;
    }
    return n;
}

LONG CKvSystem::InsertMeas(LONG nAt, LONG n) {
    for (CKvStaff* staff : m_pStaffArray->items()) {
        const LONG r = staff->InsertMeas(nAt, n, 0);
        if (r < 0) return r;
    }
    return n;
}

LONG CKvSystem::RemoveMeas(LONG nAt, LONG n) {
    for (CKvStaff* staff : m_pStaffArray->items()) {
        const auto r = static_cast<LONG>(staff->RemoveMeas(nAt, n));
        if (r < 0) return r;
    }
    return n;
}

// ---- staff insertion -----------------------------------------------------------------------------------

namespace {

// Makes one new staff of the system, linked and created like ref; null after the out-of-memory report.
CKvStaff* newStaff(CKvSystem& system, std::uint8_t kind, LONG nMeas, std::uint8_t clef) {
    CKvStaff* staff = nullptr;
    try {
        staff = new CKvStaff;
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return nullptr;
    }
    // The flag tells the document that the staff is being added; removeStaves passes false for one
    // that is leaving.
    quorbel::docBackupStaff(system.m_pDoc, staff, true);
    staff->Initialize(&system, kind);
    staff->m_pParent = &system;
    staff->m_nParentType = system.m_nObjType;
    // 4/4 is only a starting value: addStaves overwrites the beats of each measure that has a
    // counterpart in the reference staff.
    staff->Create(nMeas, clef, 4, 4);
    return staff;
}

// The clefs of the staves that one code makes: two for a brace pair.
std::vector<std::uint8_t> clefsFor(short code, std::uint8_t refClef) {
    if (code == StaffCode::BracePair) return {kClefTreble, kClefBass};
    return {refClef};
}

void joinPair(std::vector<CKvStaff*>& made) {
    // Codes that make a single staff end here without a join.
    if (made.size() != 2) return;
    made[0]->m_byJoinBegin = kJoinBrace;
    made[1]->m_byJoinEnd = kJoinBrace;
}

}  // namespace

short CKvSystem::AddStaff(short nCount, short nType) {
    return addStaves(*m_pStaffArray, ObjType::Staff, nCount, nType);
}

short CKvSystem::AddOssiaStaff(short nCount, short nType) {
    return addStaves(*m_pOssiaArray, ObjType::OssiaStaff, nCount, nType);
}

short CKvSystem::addStaves(CBackupPtrArray<CKvStaff>& list, std::uint8_t kind, short nCount, short nType) {
    // The last staff of the list is the model for all new ones and is looked up once, before the
    // list grows. Without it nothing is made and the result is -1.
    CKvStaff* ref = list.GetAt(list.GetUpperBound());
    if (!ref) return -1;
    const TypeSettings settings{false, kind == ObjType::OssiaStaff, 5, 100};
    for (short k = 0; k < nCount; ++k) {
        std::vector<CKvStaff*> made;
        // nCount counts uses of the type code, not staves: a count of 2 with BracePair makes four
        // staves, joined two by two because the made list starts empty on each round.
        for (const std::uint8_t clef : clefsFor(nType, ref->m_byClef)) {
            CKvStaff* staff = newStaff(*this, kind, static_cast<LONG>(ref->GetMeasNum()), clef);
            if (!staff) return -1;
            list.Add(staff);
            applyType(*staff, nType, settings);
            made.push_back(staff);
            for (short i = 0; i < staff->GetMeasNum(); ++i) {
                CKvMeas* meas = staff->GetMeas(i);
                CKvMeas* refMeas = ref->GetMeas(i);
                if (!meas || !refMeas) continue;
                meas->m_byClef = staff->m_byClef;
                meas->m_byTimeDisplay = refMeas->m_byTimeDisplay;
                meas->m_nBeats = refMeas->m_nBeats;
                meas->m_nBeatUnit = refMeas->m_nBeatUnit;
                std::memcpy(meas->m_szBeatsText, refMeas->m_szBeatsText, sizeof meas->m_szBeatsText);
                std::memcpy(meas->m_szUnitText, refMeas->m_szUnitText, sizeof meas->m_szUnitText);
                meas->m_byDisplayFlags = refMeas->m_byDisplayFlags;
                meas->m_byLeftBar = refMeas->m_byLeftBar;
                meas->m_byRightBar = refMeas->m_byRightBar;
                meas->CalcWholeCount();
                copyRestMeasure(*refMeas, *meas);
                quorbel::deleteAllUpDownMsg(*refMeas, 0, 1);
            }
        }
        joinPair(made);
    }
    // The result is the new length of the list, not the number of staves added.
    return static_cast<short>(list.GetSize());
}

short CKvSystem::InsertStaff(short nAt, short nCount, short nType, int nLines, int nSize) {
    // A position past the end borrows the last staff as reference: with 3 staves and nAt 5 the
    // reference is staff 2, and the new staff is appended at index 3.
    CKvStaff* ref = GetStaff(std::min<short>(nAt, static_cast<short>(GetStaffNum() - 1)));
    if (!ref) return -1;
    return insertStaves(*m_pStaffArray, ObjType::Staff, ref, nAt, nCount, nType, nLines, nSize, true);
}

short CKvSystem::InsertOssiaStaff(short nAt, short nCount, short nType, int nLines, int nSize) {
    CKvStaff* ref = GetOssiaStaff(std::min<short>(nAt, static_cast<short>(GetOssiaStaffNum() - 1)));
    if (!ref) return -1;
    return InsertOssiaStaff(ref, nAt, nCount, nType, nLines, nSize);
}

short CKvSystem::InsertOssiaStaff(CKvStaff* pRef, short nAt, short nCount, short nType, int nLines, int nSize) {
    if (!pRef) return -1;
    // Since the caller supplies the reference, this overload also works while the ossia list is
    // empty. Cross-staff clearing is off because GetMeas looks up ordinary staves, while the
    // positions here are indices into the ossia list.
    return insertStaves(*m_pOssiaArray, ObjType::OssiaStaff, pRef, nAt, nCount, nType, nLines, nSize, false);
}

// A negative position inserts at the front.
short CKvSystem::insertStaves(CBackupPtrArray<CKvStaff>& list, std::uint8_t kind, CKvStaff* ref, short nAt,
                              short nCount, short nType, int nLines, int nSize, bool clearCrossStaff) {
    const bool ossia = kind == ObjType::OssiaStaff;
    const TypeSettings settings{true, ossia, nLines, nSize};
    int pos = std::max<int>(nAt, 0);
    for (short k = 0; k < nCount; ++k) {
        std::vector<CKvStaff*> made;
        for (const std::uint8_t clef : clefsFor(nType, ref->m_byClef)) {
            CKvStaff* staff = newStaff(*this, kind, static_cast<LONG>(ref->GetMeasNum()), ref->m_byClef);
            if (!staff) return -1;
            // applyType does nothing for a pair, so its two clefs are set here, before the
            // measures copy them.
            if (nType == StaffCode::BracePair) staff->m_byClef = clef;
            if (ossia) staff->m_wValue = ref->m_wValue;
            // An ossia staff of any type but a pair is appended.
            const bool append = pos >= list.GetSize() || (ossia && nType != StaffCode::BracePair);
            const int at = append ? list.GetSize() : pos;
            list.InsertAt(at, staff);
            // Moves past the staff just placed so that new staves keep their order: inserting 2
            // ordinary staves at 1 puts them at 1 and 2, and the old staff 1 ends up at 3.
            pos = at + 1;
            applyType(*staff, nType, settings);
            made.push_back(staff);
            for (short i = 0; i < staff->GetMeasNum(); ++i) {
                CKvMeas* meas = staff->GetMeas(i);
                CKvMeas* refMeas = ref->GetMeas(i);
                if (!meas || !refMeas) continue;
                meas->Copy(*refMeas);
                // Parent and clef are set after Copy so that they name the new staff whatever was
                // taken over from the reference measure.
                meas->m_pParent = staff;
                meas->m_nParentType = staff->m_nObjType;
                meas->m_byClef = staff->m_byClef;
                copyRestMeasure(*refMeas, *meas);
                if (!clearCrossStaff) continue;
                // The new staff now stands between its old neighbours, so cross-staff messages are
                // cleared on both sides, with the two flags mirrored for the measure above and the
                // one below.
                if (CKvMeas* above = GetMeas(static_cast<short>(at - 1), i)) quorbel::deleteAllUpDownMsg(*above, 0, 1);
                if (CKvMeas* below = GetMeas(static_cast<short>(at + 1), i)) quorbel::deleteAllUpDownMsg(*below, 1, 0);
            }
        }
        joinPair(made);
    }
    return static_cast<short>(list.GetSize());
}

short CKvSystem::RemoveStaff(short nAt, short nCount) { return removeStaves(*m_pStaffArray, nAt, nCount); }

short CKvSystem::RemoveOssiaStaff(short nAt, short nCount) { return removeStaves(*m_pOssiaArray, nAt, nCount); }

short CKvSystem::removeStaves(CBackupPtrArray<CKvStaff>& list, short nAt, short nCount) {
    // The whole range is checked before anything is deleted, so a refused call changes nothing.
    // With 3 staves, nAt 2 and nCount 2 give 4 > 3 and return -1.
    if (nAt < 0 || nCount < 0 || nAt + nCount > list.GetSize()) return -1;
    for (short i = nAt; i < nAt + nCount; ++i) {
        CKvStaff* staff = list.GetAt(i);
        // A non-zero result means the document has taken the staff over, so it may be deleted here
        // only on zero. The list still holds these pointers until RemoveAt below, so nothing may
        // read them in between.
        if (!quorbel::docBackupStaff(m_pDoc, staff, false)) delete staff;
    }
    list.RemoveAt(nAt, nCount);
    return static_cast<short>(list.GetSize());
}

// ---- maintenance -------------------------------------------------------------------------------------

void CKvSystem::UpdateOtherMsgPos(CKvStaff* pStaff) {
    // Marks the ties, slurs and measure tuplets whose linked symbol lies in a measure of pStaff,
    // wherever they themselves sit. Finding them takes a walk over the whole map, from id 1
    // because slot 0 is always null.
    for (std::uint32_t id = 1; id < GetMapSize(); ++id) {
        CKvMsg* msg = GetMsgFromMap(id);
        if (!msg || (msg->m_nKind != MsgKind::Tie && msg->m_nKind != MsgKind::Slur &&
                     msg->m_nKind != MsgKind::MeasTuplet))
            continue;
        // A link id of 0 leads to the reserved null slot, so an unlinked symbol drops out here.
        const CKvMsg* linked = GetMsgFromMap(msg->m_dwLinkID);
        const CKvObject* meas = linked ? linked->m_pParent : nullptr;
        if (meas && meas->m_nObjType == ObjType::Measure && meas->m_pParent == pStaff) msg->m_byState = 1;
    }
}

void CKvSystem::UpdateMidiKey(CKvStaff* pStaff) {
    for (std::uint32_t id = 1; id < GetMapSize(); ++id) {
        CKvMsg* note = GetMsgFromMap(id);
        if (!note || note->m_nKind != MsgKind::Note || note->headSize() < 1) continue;
        auto* meas = dynamic_cast<CKvMeas*>(note->m_pParent);
        // The clef tested is that of the measure, so a staff can have some measures updated and
        // others skipped.
        if (!meas || meas->m_pParent != pStaff || meas->m_byClef != kClefC10) continue;
        const std::uint8_t key =
            quorbel::clef10BaseKey(note->head()[0], meas->m_byKeyType, meas->m_byKeyCount, note->m_byAccidental);
        // Saved and put back around setParamFromMidiKey so that the note keeps its written
        // accidental whatever that call stores.
        const std::uint8_t accidental = note->m_byAccidental;
        quorbel::setParamFromMidiKey(*note, kClefC10, key, pStaff);
        note->m_byAccidental = accidental;
    }
}

// For example, key 62 with two sharps and accidental 1 gives 62 - 2 - 1 = 59, and key 65 with one
// flat and no accidental gives 65 - 5 = 60.
std::uint8_t quorbel::clef10BaseKey(std::uint8_t key, std::uint8_t keyType, std::uint8_t keyCount,
                                    std::uint8_t accidental) {
    // Tonic offsets of the signatures by their number of accidentals; 11 is kept as -1 and 10 as -2.
    static constexpr std::array<std::int8_t, 8> kSharpTonic = {0, 7, 2, 9, 4, -1, 6, 1};
    // A negative entry raises the key when subtracted: with two flats, key 58 becomes 58 + 2 = 60
    // rather than 48.
    static constexpr std::array<std::int8_t, 8> kFlatTonic = {0, 5, -2, 3, 8, 1, 6, -1};
    int k = key;
    // Guards the table lookup; a count above 7 leaves the key without a signature correction.
    if (keyCount < kSharpTonic.size()) {
        if (keyType == 1) k -= kSharpTonic[keyCount];
        else if (keyType == 2) k -= kFlatTonic[keyCount];
    }
    // Only the low three bits select a correction, and the values 0, 3, 6 and 7 leave the key as
    // it is.
    switch (accidental & 7) {
    case 1: k -= 1; break;
    case 2: k += 1; break;
    case 4: k -= 2; break;
    case 5: k += 2; break;
    default: break;
    }
    // Wraps instead of clamping: key 0 with accidental 1 becomes 255.
    return static_cast<std::uint8_t>(k & 0xFF);
}

// ---- import --------------------------------------------------------------------------------------------

// Refused with 0 (nothing merged) when the staff counts cannot be made equal: measures of a staff without
// a partner would keep ids of the other map.
int CKvSystem::Import(CKvSystem* pOther, const std::uint8_t* pFontMap, std::uint8_t nFontMap) {
    if (!pOther || pOther == this) return 0;
    // Appends staves until every staff of pOther has a partner at the same index, each made with
    // the type code of that partner. With 2 staves here and 4 there, indices 2 and 3 are created.
    // A refused insertion ends the loop, and the count check below then rejects the import.
    while (GetStaffNum() < pOther->GetStaffNum()) {
        const short index = GetStaffNum();
        const short code = codeForStaffType(pOther->GetStaff(index)->m_byStaffType);
        if (!quorbel::docInsertStaves(m_pDoc, GetStaffNum() - 1, 1, 0, 1, code, kImportLines, kImportSize)) break;
    }
    // Undo is switched off for pOther's document only when staves have to be inserted there, and
    // it stays off afterwards.
    if (pOther->GetStaffNum() < GetStaffNum()) quorbel::docSetUndoOn(pOther->m_pDoc, false);
    while (pOther->GetStaffNum() < GetStaffNum()) {
        const short index = pOther->GetStaffNum();
        const short code = codeForStaffType(GetStaff(index)->m_byStaffType);
        if (!quorbel::docInsertStaves(pOther->m_pDoc, pOther->GetStaffNum() - 1, 1, 0, 1, code, kImportLines,
                                      kImportSize))
            break;
    }
    if (GetStaffNum() != pOther->GetStaffNum()) return 0;

    quorbel::clearCopyMap();
    // The offset is the size of this map before the move, so every id of pOther lands beyond the
    // existing ones: with 101 slots in use, its symbol 5 becomes 106. The handles shifted below
    // must use this same value.
    const std::uint32_t offset = importSymbols(pOther, pFontMap, nFontMap);

    for (short s = 0; s < GetStaffNum(); ++s) {
        CKvStaff* staff = GetStaff(s);
        const auto before = static_cast<short>(staff->GetMeasNum());
        // Remembered before the staff grows, because afterwards this measure is no longer the last
        // one.
        CKvMeas* lastBefore = before > 0 ? staff->GetMeas(static_cast<short>(before - 1)) : nullptr;
        staff->Import(pOther->GetStaff(s));
        // Only the appended measures are shifted; those before them already hold ids of this map.
        for (short i = before; i < staff->GetMeasNum(); ++i)
            if (CKvMeas* meas = staff->GetMeas(i)) shiftHandles(*meas, offset);
        // The old end of the piece now lies in its middle, so its final bar line becomes a normal
        // one.
        if (lastBefore && lastBefore->m_byRightBar == BarType::Final) lastBefore->m_byRightBar = BarType::Normal;
    }

    // Ossia staves are handed over as whole objects, not copied, so they and their measures must
    // be pointed at this system and have their handles shifted.
    for (CKvStaff* ossia : pOther->m_pOssiaArray->items()) {
        ossia->m_pSystem = this;
        ossia->m_pParent = this;
        shiftHandles(*ossia, offset);  // its staff-name symbol moved with the others
        for (short i = 0; i < ossia->GetMeasNum(); ++i) {
            CKvMeas* meas = ossia->GetMeas(i);
            if (!meas) continue;
            meas->m_pSystem = this;
            shiftHandles(*meas, offset);
        }
        m_pOssiaArray->Add(ossia);
    }
    // Empties the list without deleting the staves, which now belong to this system; otherwise the
    // destructor of pOther would delete them as well.
    pOther->m_pOssiaArray->RemoveAll();
    return 1;
}
