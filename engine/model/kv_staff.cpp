/*
 * Builds and edits the ordered measure list of one staff and keeps the links, bar lines and ending
 * brackets around it in step. Measures that this code creates come from newMeasure, which ties
 * them to the system and to this staff before they enter the list. Appending, inserting and
 * removing all finish by settling the last bar line and then running EndingCheck over neighbouring
 * pairs. Names are kept twice, as a short text in the staff and as a packed byte record in a
 * staff-name symbol, which is preferred when names are read back. The list owns its measures, so a
 * removed one is either handed to the system or destroyed.
 */
#include "engine/model/kv_staff.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#include "engine/model/backup_ptr_array.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_system.h"

namespace {

constexpr int kMidiChannels = 16;
constexpr std::uint8_t kLastChannel = 15;
constexpr std::uint8_t kNameRecordCount = 4;
constexpr std::size_t kMaxNameChars = kStaffNameChars - 1;
constexpr std::uint8_t kOldFinalBar = 1;           // a right bar type that InsertMeas also makes final
constexpr unsigned char kKeepClef = 255;
constexpr unsigned char kCustomKeyNoDoubleBar = 4;  // ChangeCustomKeySign flags
constexpr unsigned char kCustomKeyHidden = 16;

// Cuts the text to 31 bytes and always terminates it, so dst must have room for kStaffNameChars
// characters.
void copyName(char* dst, std::string_view src) {
    const std::size_t n = std::min(src.size(), kMaxNameChars);
    std::memmove(dst, src.data(), n);  // src may be dst itself (a read names the staff after its own field)
    dst[n] = '\0';
}

// Null gives an empty view. The limit of 255 lets the length fit the single length byte of the
// name record.
std::string_view nameOf(const char* text) {
    if (!text) return {};
    return std::string_view(text, ::strnlen(text, 255));
}

}  // namespace

CKvStaff::CKvStaff() {
    m_nObjType = ObjType::Staff;
    m_wValue = 100;
}

CKvStaff::~CKvStaff() = default;

// The snapshot pointer may lead to another staff object, to this one or to nothing. It is cleared
// before the delete so that it never dangles, and a staff that is its own snapshot is not deleted
// here.
void CKvStaff::DeleteBackupData() {
    CKvStaff* copy = dynamic_cast<CKvStaff*>(m_pCurBackup);
    m_pCurBackup = nullptr;
    if (copy != this) delete copy;
}

CKvMeas* CKvStaff::GetMeas(long i) const {
    if (i < 0) throw quorbel::InvalidArgument("CKvStaff::GetMeas: negative index");
    return i < GetMeasNum() ? m_arrMeas[static_cast<std::size_t>(i)].get() : nullptr;
}

// Allocation does not throw: a failure is reported and comes back as null, which callers turn into
// their own 0 result. Measures they added before that stay in the list.
std::unique_ptr<CKvMeas> CKvStaff::newMeasure() {
    std::unique_ptr<CKvMeas> meas(new (std::nothrow) CKvMeas());
    if (!meas) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return nullptr;
    }
    meas->Initialize(m_pSystem, ObjType::Measure);
    meas->m_pParent = this;
    meas->m_nParentType = m_nObjType;
    return meas;
}

int CKvStaff::Create(long nMeas, unsigned char nClef, short nNum, short nDen) {
    m_byClef = nClef;
    for (long i = 0; i < nMeas; ++i) {
        std::unique_ptr<CKvMeas> meas = newMeasure();
        if (!meas) return 0;
        meas->m_byClef = nClef;
        meas->m_nBeats = nNum;
        meas->m_nBeatUnit = nDen;
        // Derived from the beats and unit, so it has to run after both are set.
        meas->CalcWholeCount();
        m_arrMeas.push_back(std::move(meas));
    }
    if (!m_arrMeas.empty() && !isOssia()) m_arrMeas.back()->m_byRightBar = BarType::Final;
    chooseMidiSettings(nClef);
    return 1;
}

// Resets all eight voices to defaults and then picks one channel for the whole staff. Percussion
// keeps channel 9. Other clefs take the lowest channel that no staff of the system uses for its
// first voice, or 15 when all sixteen are in use.
void CKvStaff::chooseMidiSettings(unsigned char clef) {
    const std::uint8_t start = clef == kPercussionClef ? kPercussionChannel : 0;
    for (int v = 0; v < 8; ++v) {
        m_abyChannel[v] = start;
        m_abyVolume[v] = 127;
        m_abyProgram[v] = 1;
        m_abyPlayFlag[v] = 1;
        m_abyPan[v] = 64;
    }
    if (clef == kPercussionClef) return;

    bool taken[128] = {};
    // The voices have just been reset to channel 0, so this marks 0 as taken and the search
    // effectively starts at 1. With other staves on 1 and 2, the new staff gets 3. The mask keeps
    // the index within the 128 entries.
    taken[m_abyChannel[0] & 0x7F] = true;
    if (m_pSystem && m_pSystem->m_pStaffArray)
        for (const CKvStaff* st : m_pSystem->m_pStaffArray->items())
            if (st) taken[st->m_abyChannel[0] & 0x7F] = true;
    std::uint8_t channel = kLastChannel;
    for (int c = 0; c < kMidiChannels; ++c) {
        if (!taken[c]) {
            channel = static_cast<std::uint8_t>(c);
            break;
        }
    }
    std::fill(std::begin(m_abyChannel), std::end(m_abyChannel), channel);
}

// The measures linked to meas across staves re-place the notes they draw on its staff: the one above its
// down list, the one below its up list.
static void replaceCrossStaffNeighbours(CKvMeas& meas) {
    if (CKvMeas* above = meas.GetUpMeas()) above->SetPosByUpDownStaff(0, 1, 1);
    if (CKvMeas* below = meas.GetDownMeas()) below->SetPosByUpDownStaff(1, 0, 1);
}

// Without pRef the last measure serves as the model; on an empty staff there is none and the new
// measures keep their defaults. Stops with 0 on the first measure that cannot be made, before
// EndingCheck runs.
int CKvStaff::AddMeas(long n, CKvMeas* pRef, unsigned char nClef) {
    CKvMeas* model = pRef;
    if (!model && !m_arrMeas.empty()) {
        model = m_arrMeas.back().get();
        // The old last measure stops being the end of the piece. This comes before the copying, so
        // the new measures start from the normal bar too: adding three gives normal, normal,
        // final.
        if (model->m_byRightBar == BarType::Final) model->m_byRightBar = BarType::Normal;
    }
    for (long i = 0; i < n; ++i) {
        std::unique_ptr<CKvMeas> meas = newMeasure();
        if (!meas) return 0;
        if (model) meas->Copy(*model);
        // These fields are set after Copy so that they hold for this staff whatever the model
        // contained.
        meas->m_byLeftBar = 0;
        meas->m_pParent = this;
        meas->m_nParentType = m_nObjType;
        if (nClef < kKeepClef) meas->m_byClef = nClef;
        if (i == n - 1) meas->m_byRightBar = BarType::Final;
        // A live measure is its own current snapshot until the undo history links a copy.
        meas->m_pCurBackup = meas.get();
        m_arrMeas.push_back(std::move(meas));
        replaceCrossStaffNeighbours(*m_arrMeas.back());
    }
    EndingCheck();
    return 1;
}

// An index past the end is cut to the count, so inserting at 10 in a staff of 4 measures appends
// at 4. New measures take signatures, clef, tempo and display settings from the model, but not its
// symbols.
int CKvStaff::InsertMeas(long nAt, long n, int) {
    if (nAt < 0) throw quorbel::InvalidArgument("CKvStaff::InsertMeas: negative index");
    nAt = std::min(nAt, GetMeasNum());
    for (long i = 0; i < n; ++i) {
        const CKvMeas* model = nullptr;
        // Looked up again on each turn. For nAt above 0 it stays the same measure; for nAt 0 it is
        // the old first measure on the first turn and the one just inserted afterwards, which
        // carries the same settings. The pointer stays valid through the insert because the list
        // holds pointers to the measures.
        if (!m_arrMeas.empty()) model = m_arrMeas[static_cast<std::size_t>(nAt > 0 ? nAt - 1 : 0)].get();
        std::unique_ptr<CKvMeas> meas = newMeasure();
        if (!meas) return 0;
        if (model) {
            meas->m_byClef = model->m_byClef;
            meas->m_nBeats = model->m_nBeats;
            meas->m_nBeatUnit = model->m_nBeatUnit;
            std::memcpy(meas->m_szBeatsText, model->m_szBeatsText, sizeof meas->m_szBeatsText);
            std::memcpy(meas->m_szUnitText, model->m_szUnitText, sizeof meas->m_szUnitText);
            meas->m_nWholeCount = model->m_nWholeCount;
            meas->m_byKeyType = model->m_byKeyType;
            meas->m_byKeyCount = model->m_byKeyCount;
            meas->m_nTempo = model->m_nTempo;
            meas->m_byDisplayFlags = model->m_byDisplayFlags;
            meas->m_byTimeDisplay = model->m_byTimeDisplay;
        }
        meas->CalcWholeCount();
        m_arrMeas.insert(m_arrMeas.begin() + nAt, std::move(meas));
        // The measure pushed back by the insert now has different neighbours across the staves.
        // Nothing follows when the new measure went to the end.
        if (static_cast<std::size_t>(nAt) + 1 < m_arrMeas.size())
            replaceCrossStaffNeighbours(*m_arrMeas[static_cast<std::size_t>(nAt) + 1]);
    }
    if (!m_arrMeas.empty()) {
        CKvMeas& last = *m_arrMeas.back();
        // Other bar types at the end are left as they are.
        if (last.m_byRightBar == BarType::Normal || last.m_byRightBar == kOldFinalBar)
            last.m_byRightBar = BarType::Final;
    }
    EndingCheck();
    return 1;
}

// Takes ownership either way: release hands the measure to the system, otherwise it is destroyed
// when the parameter goes out of scope.
void CKvStaff::disposeMeasure(std::unique_ptr<CKvMeas> meas) {
    // The document keeps removed measures for the undo history; without one they go at once.
    if (m_pSystem && m_pSystem->m_pDoc)
        m_pSystem->AddDeleteMeas(meas.release());
}

long CKvStaff::RemoveMeas(long nAt, long n) {
    if (nAt < 0) throw quorbel::InvalidArgument("CKvStaff::RemoveMeas: negative index");
    if (nAt >= GetMeasNum()) return -1;
    // With 5 measures, nAt 3 and n 10 this gives 2; a negative n becomes 0.
    n = std::max(0L, std::min(n, GetMeasNum() - nAt));
    for (long i = 0; i < n; ++i) {
        // The erase below shifts later measures down, so the same index is taken on every turn.
        // Moving the pointer out first keeps the measure alive past the erase.
        std::unique_ptr<CKvMeas> meas = std::move(m_arrMeas[static_cast<std::size_t>(nAt)]);
        m_arrMeas.erase(m_arrMeas.begin() + nAt);
        disposeMeasure(std::move(meas));
    }
    if (!m_arrMeas.empty()) m_arrMeas.back()->m_byRightBar = BarType::Final;
    EndingCheck();
    return n;
}

// Walks the list once in pairs, with p and c read at the start of each pair, so a change made to
// cur is seen when it becomes prev. For example First, Middle, None becomes First, Last, None: the
// pair Middle, None closes the bracket at the Middle measure. Fewer than two measures leave
// nothing to compare.
void CKvStaff::EndingCheck() {
    using namespace EndingPart;
    for (std::size_t i = 1; i < m_arrMeas.size(); ++i) {
        CKvMeas& prev = *m_arrMeas[i - 1];
        CKvMeas& cur = *m_arrMeas[i];
        const std::uint8_t p = prev.m_byEndingPart;
        const std::uint8_t c = cur.m_byEndingPart;
        const bool prevIsFirst = i - 1 == 0;
        if (p == None || p == Single) {
            // No bracket is open after prev, so a Middle or Last here has nothing to continue.
            if (c != First && c != Single) cur.DeleteEnding();
        } else if (p == First) {
            // The bracket begins at prev and is not carried on by cur, so prev holds all of it.
            if (c == First || c == None) prev.m_byEndingPart = Single;
        } else if (p == Last) {
            if (c == Middle) cur.m_byEndingPart = None;
            else if (c == Last) cur.DeleteEnding();
        } else if (p == Middle) {
            // A middle measure at the very start has no bracket to continue.
            if (prevIsFirst && (c == Middle || c == Last)) {
                prev.DeleteEnding();
                cur.DeleteEnding();
            } else if (c == None) {
                prev.m_byEndingPart = Last;
            } else if (c == First) {
                cur.m_byEndingPart = Single;
            } else if (c == Single) {
                prev.m_byEndingPart = None;
                cur.m_byEndingPart = First;
            }
        }
    }
}

// The range may come in either order and is clipped to the staff. The keys are changed first,
// because the bar lines are then decided by comparing the new key types with those just outside
// the range.
void CKvStaff::ChangeKeySignature(int nFrom, int nTo, unsigned char nType, int nCount, unsigned long dwFlags,
                                  int bChordNames) {
    constexpr unsigned long kDoubleBarAtChange = 0x04;
    if (m_arrMeas.empty()) return;
    const int last = static_cast<int>(GetMeasNum()) - 1;
    if (nFrom > nTo) std::swap(nFrom, nTo);
    nFrom = std::clamp(nFrom, 0, last);
    nTo = std::clamp(nTo, 0, last);
    for (int i = nFrom; i <= nTo; ++i)
        m_arrMeas[static_cast<std::size_t>(i)]->ChangeKeySignature(nType, static_cast<unsigned char>(nCount), dwFlags,
                                                                   bChordNames);
    if (!(dwFlags & kDoubleBarAtChange)) return;

    auto keyType = [this](int i) { return m_arrMeas[static_cast<std::size_t>(i)]->m_byKeyType; };
    // Applies a bar line change to the whole column of measures that measure i belongs to, so the
    // bar line matches across the staves.
    auto setRightBar = [this](int i, auto change) {
        for (CKvMeas* m : m_arrMeas[static_cast<std::size_t>(i)]->measureColumn()) change(*m);
    };
    // The bar before the range becomes double only from a normal or old final bar; other types
    // stay. Where the key types now agree, an earlier double bar goes back to normal.
    if (nFrom > 0) {
        const bool changes = keyType(nFrom) != keyType(nFrom - 1);
        setRightBar(nFrom - 1, [changes](CKvMeas& m) {
            if (changes && (m.m_byRightBar == BarType::Normal || m.m_byRightBar == kOldFinalBar))
                m.m_byRightBar = BarType::Double;
            else if (!changes && m.m_byRightBar == BarType::Double)
                m.m_byRightBar = BarType::Normal;
        });
    }
    // At this end a key change replaces whatever right bar the measure had. A range that reaches
    // the last measure skips this and keeps the final bar.
    if (nTo < last) {
        const bool changes = keyType(nTo) != keyType(nTo + 1);
        setRightBar(nTo, [changes](CKvMeas& m) {
            if (changes)
                m.m_byRightBar = BarType::Double;
            else if (m.m_byRightBar == BarType::Double)
                m.m_byRightBar = BarType::Normal;
        });
    }
}

// The range must be given in ascending order, since it is clipped but not swapped. Returning 0 for
// lack of memory leaves the measures already handled changed.
int CKvStaff::ChangeCustomKeySign(int nFrom, int nTo, CKvMsg& keyMsg, unsigned char nFlags) {
    if (m_arrMeas.empty()) return 1;
    const int last = static_cast<int>(GetMeasNum()) - 1;
    nFrom = std::clamp(nFrom, 0, last);
    nTo = std::clamp(nTo, 0, last);
    for (int i = nFrom; i <= nTo; ++i) {
        CKvMeas& meas = *m_arrMeas[static_cast<std::size_t>(i)];
        meas.m_byKeyType = 0;
        // Each measure gets a symbol of its own, so keyMsg stays with the caller.
        CKvMsg* copy = new (std::nothrow) CKvMsg();
        if (!copy) {
            ReportEngineError(kEngineErrorOutOfMemory);
            return 0;
        }
        *copy = keyMsg;
        // Cleared so that the copies do not share the id of keyMsg.
        copy->m_dwMsgID = 0;
        if (meas.AddMsg(copy, 1, 1) < 0) delete copy;  // a measure outside any system keeps nothing
        if (i == nTo && !(nFlags & kCustomKeyNoDoubleBar)) meas.m_byRightBar = BarType::Double;
        // Hiding clears the shown bit and leaves KeySetHidden alone; showing sets the one and
        // clears the other.
        if (nFlags & kCustomKeyHidden) {
            meas.m_byDisplayFlags = static_cast<std::uint8_t>(meas.m_byDisplayFlags & ~MeasDisplay::KeyShown);
        } else {
            meas.m_byDisplayFlags = static_cast<std::uint8_t>((meas.m_byDisplayFlags | MeasDisplay::KeyShown) &
                                                              ~MeasDisplay::KeySetHidden);
        }
    }
    // Comes after the loop so that the final bar wins over the double bar set on the last measure
    // of the range.
    if (nTo == last) m_arrMeas.back()->m_byRightBar = BarType::Final;
    return 1;
}

void CKvStaff::DelMsg(unsigned short nVoice) {
    for (auto& meas : m_arrMeas) {
        if (nVoice == 0) {
            meas->RemoveAllMsg();
            continue;
        }
        // Runs backwards so that a removal does not shift symbols still to be visited. The check
        // against the current count covers a removal that shortens the list by more than one.
        for (short i = static_cast<short>(meas->GetMsgNum() - 1); i >= 0; --i) {
            if (i >= meas->GetMsgNum()) continue;
            CKvMsg* m = meas->GetMsg(i);
            if (m && m->m_nVoice == nVoice) meas->RemoveMsgAt(i);
        }
    }
}

// Ownership moves with the pointers, and parent and system links are redirected to this staff. The
// emptied slots left in pOther are then cleared. Bar lines and ending brackets keep their values.
// Null or the staff itself does nothing.
void CKvStaff::Import(CKvStaff* pOther) {
    if (!pOther || pOther == this) return;
    for (auto& meas : pOther->m_arrMeas) {
        meas->m_pParent = this;
        meas->m_nParentType = m_nObjType;
        meas->m_pSystem = m_pSystem;
        m_arrMeas.push_back(std::move(meas));
    }
    pOther->m_arrMeas.clear();
}

CKvStaff& CKvStaff::operator=(CKvStaff& src) {
    if (this == &src) return *this;
    CKvObject::operator=(src);
    m_byClef = src.m_byClef;
    m_byStaffType = src.m_byStaffType;
    m_byLines = src.m_byLines;
    std::memcpy(m_szName, src.m_szName, sizeof m_szName);
    m_byJoinBegin = src.m_byJoinBegin;
    m_byJoinEnd = src.m_byJoinEnd;
    m_byJoinMember = src.m_byJoinMember;
    m_arrMeas.clear();
    // The list is empty here, so this appends plain measures without a model, which are then
    // filled one by one from src. The loop checks both sizes because AddMeas can stop early when
    // memory runs out.
    AddMeas(src.GetMeasNum(), nullptr, kKeepClef);
    for (std::size_t i = 0; i < m_arrMeas.size() && i < src.m_arrMeas.size(); ++i) {
        *m_arrMeas[i] = *src.m_arrMeas[i];
        // Set again after the measure assignment so that the parent is this staff and not the one
        // in src.
        m_arrMeas[i]->m_pParent = this;
        m_arrMeas[i]->m_nParentType = m_nObjType;
    }
    return *this;
}

CKvMsg* CKvStaff::staffNameMsg() {
    for (short i = 0; i < GetMsgNum(); ++i) {
        CKvMsg* m = GetMsg(i);
        if (!m) {
            --i;
            continue;
        }
        if (m->m_nKind == MsgKind::StaffName) return m;
    }
    return nullptr;
}

// Reuses the staff-name symbol if there is one, otherwise adds it. The short name in m_szName is
// updated first and stays so even if the symbol cannot be made.
void CKvStaff::SetStaffNameToMsg(const char* pszName1, const char* pszName2, const char* pszName3,
                                 const char* pszName4, int nStyle, int nType) {
    copyName(m_szName, nameOf(pszName1));
    CKvMsg* msg = staffNameMsg();
    if (!msg) {
        msg = new (std::nothrow) CKvMsg();
        if (!msg) {
            ReportEngineError(kEngineErrorOutOfMemory);
            return;
        }
        msg->m_nKind = MsgKind::StaffName;
        // The symbol was not taken into the list, so it still belongs to this method.
        if (AddMsg(msg, 1, 1) < 1) {
            delete msg;
            return;
        }
    }
    msg->m_wStyle = static_cast<std::uint16_t>(nStyle);
    msg->m_wType = static_cast<std::uint16_t>(nType);
    // A count byte, then a length byte and the characters per name. "Vl" followed by three null
    // names gives 4, 2, 'V', 'l', 0, 0, 0, which is 7 bytes.
    std::vector<std::uint8_t> record{kNameRecordCount};
    for (const char* name : {pszName1, pszName2, pszName3, pszName4}) {
        const std::string_view text = nameOf(name);
        record.push_back(static_cast<std::uint8_t>(text.size()));
        record.insert(record.end(), text.begin(), text.end());
    }
    msg->SetHead(static_cast<short>(record.size()), record.data());
}

// Buffers that are passed are emptied first, so names that are absent read as empty; null buffers
// are skipped. Without a symbol, only the first name is filled, from m_szName, with style and type
// 0.
void CKvStaff::GetStaffNameFromMsg(char* pszName1, char* pszName2, char* pszName3, char* pszName4, int& nStyle,
                                   int& nType) {
    char* const names[4] = {pszName1, pszName2, pszName3, pszName4};
    for (char* name : names)
        if (name) name[0] = '\0';
    nStyle = 0;
    nType = 0;
    CKvMsg* msg = staffNameMsg();
    if (!msg) {
        if (pszName1) copyName(pszName1, std::string_view(m_szName, ::strnlen(m_szName, sizeof m_szName)));
        return;
    }
    nStyle = msg->m_wStyle;
    nType = msg->m_wType;
    const std::array<std::string, 4> parsed = quorbel::readStaffNameRecord(std::as_const(*msg).head());
    for (std::size_t i = 0; i < 4; ++i)
        if (names[i]) copyName(names[i], parsed[i]);
}

namespace quorbel {

// The count byte is skipped, not checked. For 4, 2, 'V', 'l', 0, 0, 0 the position goes 1, 4, 5,
// 6, 7 and yields "Vl" and three empty names.
std::array<std::string, 4> readStaffNameRecord(std::span<const std::uint8_t> head) {
    std::array<std::string, 4> names;
    std::size_t pos = 1;  // after the count byte
    for (std::string& name : names) {
        if (pos >= head.size()) break;
        const std::size_t length = head[pos];
        // The length is checked against the head before any bytes are taken. In 4, 5, 'A' the name
        // would end at 7 in a head of 3, so reading stops and the remaining names stay empty.
        if (length > kMaxNameChars || pos + 1 + length > head.size()) break;
        name.assign(reinterpret_cast<const char*>(head.data() + pos + 1), length);
        pos += 1 + length;
    }
    return names;
}

}  // namespace quorbel

// Climbs the parent links, starting at the symbol's parent, and decides by the object kind, which
// is also what makes the casts valid. A measure ends the climb: its parent is either a staff or
// the answer is null.
CKvStaff* GetParentStaffOfMsg(const CKvMsg& msg) {
    for (CKvObject* node = msg.m_pParent; node; node = node->m_pParent) {
        switch (node->m_nObjType) {
        case ObjType::Staff:
        case ObjType::OssiaStaff:
            return static_cast<CKvStaff*>(node);
        case ObjType::Measure: {
            CKvObject* staff = node->m_pParent;
            const bool isStaff = staff && (staff->m_nObjType == ObjType::Staff || staff->m_nObjType == ObjType::OssiaStaff);
            return isStaff ? static_cast<CKvStaff*>(staff) : nullptr;
        }
        case ObjType::Symbol:
            // The system object shares the symbol kind; it has no parent, so the climb ends there.
            continue;
        default:
            return nullptr;
        }
    }
    return nullptr;
}
