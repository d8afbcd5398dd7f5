/*
 * Implements a measure as a container of symbols: its time capacity, the conversion between
 * measure-relative and absolute x, searches by position, voice or time, and edits such as removing
 * a time range or changing the key. Symbols may hang directly under the measure or sit inside
 * beams and chords, so the searches descend through those containers. They reach symbols through
 * GetMsg, which drops handles whose symbols are gone and so can shrink a list during a walk.
 * Position conversions depend on the stored header and real width, so corrections for a new layout
 * must run while the old values are still in place.
 */
#include "engine/model/kv_meas.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/model/backup_ptr_array.h"
#include "engine/model/engine_context.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_doc_link.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "platform/core/rounding.h"

namespace {

constexpr std::int32_t kDefaultTicksPerQuarter = 240;

// Kinds whose position MsgPosCorrect keeps on the page.
constexpr std::uint8_t kFreelyPlacedKinds[] = {
    MsgKind::Metronome, MsgKind::MultiLineText, MsgKind::CodaSegno, MsgKind::RolledChord,
    MsgKind::OctaveLine, MsgKind::Hairpin, MsgKind::Line, MsgKind::TrillLine,
    MsgKind::Ellipse, MsgKind::Rectangle, MsgKind::RoundRect, MsgKind::ShapeN, MsgKind::CurvedLine,
};

bool isFreelyPlaced(std::uint8_t kind) {
    return std::find(std::begin(kFreelyPlacedKinds), std::end(kFreelyPlacedKinds), kind) != std::end(kFreelyPlacedKinds);
}

bool isNoteOrRest(const CKvMsg& m) { return m.m_nKind == MsgKind::Note || m.m_nKind == MsgKind::Rest; }
bool isContainer(const CKvMsg& m) { return m.m_nKind == MsgKind::Beam || m.m_nKind == MsgKind::Chord; }

// Calls f(symbol, index) for each symbol under obj. Handles whose symbols vanished are dropped by
// GetMsg; the walk then reads the same index again.
template <typename F>
void forEachChild(CKvObject& obj, F f) {
    // The callback must not remove symbols from obj: the next one would move into the current
    // index and be skipped. The deleting methods therefore walk backwards on their own.
    for (short i = 0; i < obj.GetMsgNum(); ++i) {
        CKvMsg* m = obj.GetMsg(i);
        if (!m) {
            --i;
            continue;
        }
        f(*m, i);
    }
}

bool lists(const CKvObject& container, std::uint32_t id) {
    // Compares ids without resolving handles, so nothing is dropped here. Id 0 stands for a symbol
    // without an id and must not match.
    return id != 0 && std::any_of(container.m_arrHandle.begin(), container.m_arrHandle.end(),
                                  [id](const tagKvHANDLE& h) { return h.id == id; });
}

// Largest x below x of the notes and rests of a symbol (through containers); -1 when none.
short leftPosOf(CKvMsg& m, short x) {
    // The limit is strict here and inclusive in rightPosOf, so a note exactly at x counts as lying
    // to the right.
    if (isNoteOrRest(m)) return m.m_nX < x ? m.m_nX : -1;
    if (!isContainer(m)) return -1;
    short best = -1;
    forEachChild(m, [&](CKvMsg& member, short) { best = std::max(best, leftPosOf(member, x)); });
    return best;
}

// Smallest x at or above x of the notes and rests of a symbol; -1 when none.
short rightPosOf(CKvMsg& m, short x) {
    if (isNoteOrRest(m)) return m.m_nX >= x ? m.m_nX : -1;
    if (!isContainer(m)) return -1;
    short best = -1;
    forEachChild(m, [&](CKvMsg& member, short) {
        const short r = rightPosOf(member, x);
        // The -1 of a member without a match has to be kept out of the minimum, or it would win
        // over real positions.
        if (r >= 0 && (best < 0 || r < best)) best = r;
    });
    return best;
}

// The time a symbol uses before x (sp: the line spacing that marks "before").
short timeBefore(CKvMsg& m, short x, std::int32_t sp) {
    // With x = 100 and a line spacing of 8, a note at 91 counts and one at 92 does not, so a
    // symbol almost at x is taken as being at x. The limit never goes below 0.
    if (m.isNoteRestChord()) return m.m_nX < std::max<std::int32_t>(x - sp, 0) ? m.GetPlayTime() : 0;
    if (m.m_nKind != MsgKind::Beam) return 0;
    std::int32_t sum = 0;
    forEachChild(m, [&](CKvMsg& member, short) { sum += timeBefore(member, x, sp); });
    return platform::wrap16(sum);
}

// Removes each member note, rest or chord of a container whose start time lies in [from, to].
void deleteMembersInRange(CKvMsg& container, std::int32_t from, std::int32_t to) {
    // Going backwards keeps the indices still to be visited valid after a removal. The bound is
    // tested again inside the loop because GetMsg may also have shortened the list.
    for (short i = container.GetMsgNum() - 1; i >= 0; --i) {
        if (i >= container.GetMsgNum()) continue;
        CKvMsg* m = container.GetMsg(i);
        if (m && m->isNoteRestChord() && m->m_wStartTime >= from && m->m_wStartTime <= to) container.RemoveMsgAt(i);
    }
}

// For a symbol with x < 0 (left of the note area) under a measure: its position re-expressed for a
// new header and width so that it stays where it is on the page.
void minusPosCorrect(CKvMsg& m, CKvMeas& meas, short left, short width) {
    if (m.m_nX >= 0) return;
    // MeasXToAbsX works with the measure's old header and width, and the result is then expressed
    // in the new ones. This is only correct before the measure's own fields are updated.
    m.m_nX = platform::wrap16(MulDiv(meas.MeasXToAbsX(m.m_nX, m.m_nKind) - left, kMeasXUnits, width));
}

bool hasChordSymbolChild(CKvMsg& m) {
    bool found = false;
    forEachChild(m, [&](CKvMsg& child, short) { found = found || child.m_nKind == MsgKind::ChordSymbol; });
    return found;
}

constexpr std::int16_t kNoLyricLine = -32768;

}  // namespace

std::optional<int> quorbel::lyricLineY(const CKvMeas& meas, int verse) {
    const auto head = meas.head();
    // Each verse takes two bytes, so verse 1 needs a head of at least 4 bytes; a shorter head
    // means that the verse has no line.
    if (verse < 0 || static_cast<std::size_t>(verse) * 2 + 2 > head.size()) return std::nullopt;
    const auto at = static_cast<std::size_t>(verse) * 2;
    // Stored low byte first and signed: bytes 0x2C 0x01 give 300, and 0x00 0x80 give the marker
    // for a verse without a line.
    const auto y = static_cast<std::int16_t>(head[at] | (head[at + 1] << 8));
    if (y == kNoLyricLine) return std::nullopt;
    return y;
}

CKvMeas::CKvMeas() = default;

CKvMeas::~CKvMeas() = default;

// The link is cleared before the delete so that no dangling pointer stays behind. A link to the
// measure itself is only cleared, since deleting it would destroy the object being worked on.
void CKvMeas::DeleteBackupData() {
    CKvMeas* copy = dynamic_cast<CKvMeas*>(m_pCurBackup);
    m_pCurBackup = nullptr;
    if (copy != this) delete copy;
}

// The subset shared by assignment, Copy and copyAllMeasureFields. Header width, ending, display
// flags and cross-staff lists are not part of it, so after a plain assignment the target keeps its
// own.
void CKvMeas::copyMeasureFields(const CKvMeas& src) {
    m_nTempo = src.m_nTempo;
    m_nWholeCount = src.m_nWholeCount;
    m_nBeats = src.m_nBeats;
    m_nBeatUnit = src.m_nBeatUnit;
    std::memcpy(m_szBeatsText, src.m_szBeatsText, sizeof m_szBeatsText);
    std::memcpy(m_szUnitText, src.m_szUnitText, sizeof m_szUnitText);
    m_nLeftInset = src.m_nLeftInset;
    m_nTop = src.m_nTop;
    m_rcMeas = src.m_rcMeas;
    m_nRealWidth = src.m_nRealWidth;
    m_byLeftBar = src.m_byLeftBar;
    m_byRightBar = src.m_byRightBar;
    m_byClef = src.m_byClef;
    m_byKeyType = src.m_byKeyType;
    m_byKeyCount = src.m_byKeyCount;
    m_byTimeDisplay = src.m_byTimeDisplay;
    m_byReserved2 = src.m_byReserved2;
}

// Extends the subset with layout, ending and cross-staff data but leaves the CKvObject part alone.
// A new measure field belongs in one of these two methods, depending on whether a plain assignment
// should carry it.
void CKvMeas::copyAllMeasureFields(const CKvMeas& src) {
    copyMeasureFields(src);
    m_nSpaceMode = src.m_nSpaceMode;
    std::memcpy(layout_, src.layout_, sizeof layout_);
    m_byKeyLayout1 = src.m_byKeyLayout1;
    m_byKeyLayout2 = src.m_byKeyLayout2;
    m_nHeaderWidth = src.m_nHeaderWidth;
    m_nNoteRightMargin = src.m_nNoteRightMargin;
    m_byEndingNo = src.m_byEndingNo;
    m_byEndingPart = src.m_byEndingPart;
    m_byEndingOption = src.m_byEndingOption;
    m_wReserved3 = src.m_wReserved3;
    m_byReserved4 = src.m_byReserved4;
    m_wReserved5 = src.m_wReserved5;
    m_wReserved6 = src.m_wReserved6;
    std::memcpy(m_szEndingText, src.m_szEndingText, sizeof m_szEndingText);
    m_byDisplayFlags = src.m_byDisplayFlags;
    m_arrUpList = src.m_arrUpList;
    m_arrDownList = src.m_arrDownList;
    std::memcpy(m_anDrawCache, src.m_anDrawCache, sizeof m_anDrawCache);
    lyricImportWord_ = src.lyricImportWord_;
    m_bRepeatSign = src.m_bRepeatSign;
}

CKvMeas& CKvMeas::operator=(const CKvMeas& src) {
    if (this == &src) return *this;
    CKvObject::operator=(src);
    copyMeasureFields(src);
    return *this;
}

void CKvMeas::Copy(const CKvMeas& src) {
    if (this == &src) return;
    copyMeasureFields(src);
    // The clef in force at the end of the source: its last clef change beyond the header width.
    CKvMeas& source = const_cast<CKvMeas&>(src);  // GetMsg drops stale handles
    forEachChild(source, [&](CKvMsg& m, short) {
        // Each match overwrites the one before, so the last in list order decides. Without a match
        // the clef copied from the source stays.
        if (m.m_nKind == MsgKind::Clef && m.m_nX > src.m_nHeaderWidth) m_byClef = static_cast<std::uint8_t>(m.m_wType);
    });
    const std::uint8_t clef = m_byClef;
    CKvObject::operator=(src);
    m_byClef = clef;
    m_pCurBackup = nullptr;
    // The count copied from the source was in its system's ticks. Recomputing uses this measure's
    // system: a 4/4 measure of 960 at time base 240 becomes 1920 at 480.
    CalcWholeCount();
}

void CKvMeas::Initialize(CKvSystem* pSystem, short nType) {
    // The base call receives the system and must come first, because CalcWholeCount reads the time
    // base through m_pSystem.
    CKvObject::Initialize(pSystem, nType);
    CalcWholeCount();
}

void CKvMeas::CalcWholeCount() {
    if (m_nBeatUnit == 0) return;  // a time signature that reading or editing never leaves
    const std::int32_t ticks = m_pSystem ? static_cast<std::int32_t>(m_pSystem->m_nTimeBase) : kDefaultTicksPerQuarter;
    // 64-bit: a damaged file's time base must not overflow the product before the stored field wraps.
    m_nWholeCount = platform::wrap16(static_cast<std::int64_t>(m_nBeats) * 4 * ticks / m_nBeatUnit);
}

std::int32_t CKvMeas::widthForKind(int kind) {
    std::int32_t real = m_nRealWidth;
    if (real == 0) {
        // A measure never laid out, or without room past its header, keeps 0 as the block layout leaves it
        // (a stored width would scale its symbols at the next layout); its positions are read unscaled.
        const std::int32_t laidOut = m_rcMeas.right - m_nHeaderWidth - m_nLeftInset;
        // Only a usable width is cached: a right edge of 600, header 60 and inset 10 store 530.
        // With a note right margin of 20, notes and rests then scale over 510 and other kinds over
        // 530.
        if (laidOut > 1) m_nRealWidth = platform::wrapU16(laidOut);
        real = laidOut > 1 ? laidOut : kMeasXUnits;
    }
    return (kind == MsgKind::Note || kind == MsgKind::Rest) ? real - m_nNoteRightMargin : real;
}

short CKvMeas::AbsXToMeasX(short x, int kind) {
    // The right edge of the header maps to 0, and anything left of it becomes negative. Pass the
    // same kind here and to MeasXToAbsX, because notes and rests use a narrower width.
    return platform::wrap16(MulDiv(x - m_nHeaderWidth, kMeasXUnits, widthForKind(kind)));
}

short CKvMeas::MeasXToAbsX(short mx, int kind) {
    // The shift by 8 divides by 256: with a header of 40 and a width of 512, position 64 lies at
    // 40 + 128 = 168.
    return platform::wrap16(m_nHeaderWidth + platform::floorShift(widthForKind(kind) * mx, 8));
}

short CKvMeas::GetCurWholeCount(unsigned char voice, short x) {
    std::int32_t sum = 0;
    forEachChild(*this, [&](CKvMsg& m, short) {
        // Only direct children are looked at, so a beam counts through its own voice and play
        // time. Grace notes take no time from the measure.
        if (m.m_nVoice != voice || (m.m_wFlags & MsgFlag::Grace)) return;
        // A negative x switches the position limit off; otherwise symbols exactly at x are
        // included.
        if (x >= 0 && m.m_nX > x) return;
        sum += m.GetPlayTime();
    });
    return platform::wrap16(sum);
}

short CKvMeas::GetCurWholeCount() {
    short best = 0;
    // Voices run side by side, so the fullest one counts and not the sum: 480 ticks in voice 1 and
    // 960 in voice 2 give 960.
    for (unsigned char v = 1; v <= 8; ++v) best = std::max(best, GetCurWholeCount(v, -1));
    return best;
}

unsigned short CKvMeas::IsRestCompMeas(CKvMsg* pOut) {
    for (short i = 0; i < GetMsgNum(); ++i) {
        CKvMsg* m = GetMsg(i);
        if (!m) {
            --i;
            continue;
        }
        // The first deciding symbol in list order settles the answer: a note, rest, chord or beam
        // met before a multi-measure rest yields 0. In that case pOut stays untouched.
        if (m->isNoteRestChord() || m->m_nKind == MsgKind::Beam) return 0;
        if (m->m_nKind == MsgKind::MultiMeasRest) {
            if (pOut) {
                *pOut = *m;
                // The caller gets a detached copy; keeping the id would make it pass for the
                // symbol in the measure.
                pOut->m_dwMsgID = 0;
            }
            return m->m_wValue;
        }
    }
    return 0;
}

CKvMsg* CKvMeas::GetChord(CKvMsg* note) {
    if (!note || note->m_nKind != MsgKind::Note) return nullptr;
    CKvMsg* found = nullptr;
    forEachChild(*this, [&](CKvMsg& m, short) {
        // forEachChild cannot stop early, so the remaining calls return at once after a hit.
        // Chords are looked for directly under the measure and one level down, inside beams.
        if (found) return;
        if (m.m_nKind == MsgKind::Chord && lists(m, note->m_dwMsgID)) found = &m;
        if (m.m_nKind == MsgKind::Beam) {
            forEachChild(m, [&](CKvMsg& member, short) {
                if (!found && member.m_nKind == MsgKind::Chord && lists(member, note->m_dwMsgID)) found = &member;
            });
        }
    });
    return found;
}

CKvMsg* CKvMeas::GetBeam(CKvMsg* note) {
    if (!note) return nullptr;
    CKvMsg* found = nullptr;
    forEachChild(*this, [&](CKvMsg& m, short) {
        if (found || m.m_nKind != MsgKind::Beam) return;
        if (lists(m, note->m_dwMsgID)) {
            found = &m;
            return;
        }
        forEachChild(m, [&](CKvMsg& member, short) {
            // A note inside a beamed chord is not listed by the beam itself, so the chord's list
            // is checked too; the answer is still the beam.
            if (!found && member.m_nKind == MsgKind::Chord && lists(member, note->m_dwMsgID)) found = &m;
        });
    });
    return found;
}

CKvStaff* CKvMeas::staff() const {
    // The parent's type is tested before the cast, as a parent of another type is no CKvStaff.
    // Callers treat nullptr as a measure standing on its own.
    if (!m_pParent || (m_pParent->m_nObjType != ObjType::Staff && m_pParent->m_nObjType != ObjType::OssiaStaff))
        return nullptr;
    return static_cast<CKvStaff*>(m_pParent);
}

unsigned char CKvMeas::GetClefType() {
    CKvStaff* st = staff();
    if (!st) return m_byClef;
    const auto& measures = st->measures();
    const auto self = std::find_if(measures.begin(), measures.end(), [this](const auto& m) { return m.get() == this; });
    // Walks back from the preceding measure, so this measure's own clef changes are ignored. The
    // nearest measure holding a clef at x >= 0 decides, with its rightmost one; if none is found,
    // the stored m_byClef applies.
    for (auto it = self; it != measures.begin();) {
        --it;
        bool found = false;
        short bestX = 0;
        unsigned char type = 0;
        forEachChild(**it, [&](CKvMsg& m, short) {
            if (m.m_nKind != MsgKind::Clef || m.m_nX < 0) return;
            if (!found || m.m_nX > bestX) {
                found = true;
                bestX = m.m_nX;
                type = static_cast<unsigned char>(m.m_wType);
            }
        });
        if (found) return type;
    }
    return m_byClef;
}

unsigned char CKvMeas::GetLastClefType() {
    bool found = false;
    short bestX = 0;
    unsigned char type = m_byClef;
    forEachChild(*this, [&](CKvMsg& m, short) {
        if (m.m_nKind != MsgKind::Clef || m.m_nX < 0) return;
        // With equal x the later symbol in the list wins, unlike in GetClefType, where the first
        // one is kept. The search starts from m_byClef, not from earlier measures.
        if (!found || m.m_nX >= bestX) {
            found = true;
            bestX = m.m_nX;
            type = static_cast<unsigned char>(m.m_wType);
        }
    });
    return type;
}

void CKvMeas::DeleteAllClefMsgs() {
    for (short i = static_cast<short>(GetMsgNum() - 1); i >= 0; --i) {
        if (i >= GetMsgNum()) continue;
        CKvMsg* m = GetMsg(i);
        if (m && m->m_nKind == MsgKind::Clef) RemoveMsgAt(i);
    }
}

short CKvMeas::GetStaffIndex() const {
    CKvStaff* st = staff();
    CKvSystem* system = st ? st->m_pSystem : nullptr;
    // -1 covers a measure outside a staff, a staff without a system or staff array, and a staff
    // that the array does not hold.
    if (!system || !system->m_pStaffArray) return -1;
    const auto& staves = system->m_pStaffArray->items();
    const auto it = std::find(staves.begin(), staves.end(), st);
    return it == staves.end() ? static_cast<short>(-1) : static_cast<short>(it - staves.begin());
}

// A measure has at least one beat; a measure that was given none steps by a whole width.
static int stepOfBeat(std::int16_t beats) { return kMeasXUnits / std::max<int>(1, beats); }

short CKvMeas::GetMsgOfLeftPos(short x) {
    short best = -1;
    // The result is an x position, not a symbol. If no note or rest lies left of x, the answer is
    // one beat step back, or -1 when that would fall before 0.
    forEachChild(*this, [&](CKvMsg& m, short) { best = std::max(best, leftPosOf(m, x)); });
    if (best >= 0) return best;
    const int step = stepOfBeat(m_nBeats);
    return x >= step ? static_cast<short>(x - step) : static_cast<short>(-1);
}

short CKvMeas::GetMsgOfRightPos(short x) {
    short best = -1;
    forEachChild(*this, [&](CKvMsg& m, short) {
        const short r = rightPosOf(m, x);
        if (r >= 0 && (best < 0 || r < best)) best = r;
    });
    if (best >= 0) return best;
    // The search above accepts a note at x itself, so pass x + 1 to get past it. The fallback of
    // one beat step must stay inside the measure, otherwise the result is -1.
    const int next = x + stepOfBeat(m_nBeats);
    return next < kMeasXUnits ? static_cast<short>(next) : static_cast<short>(-1);
}

// Stands in for the iterator walk of the symbol-order rules: the notes, rests and chords of the
// measure (beam members included, chords whole or by member) in x order.
static std::vector<CKvMsg*> notesInXOrder(CKvMeas& meas, bool chordsWhole) {
    std::vector<CKvMsg*> out;
    auto take = [&](CKvMsg& m) {
        if (m.m_nKind == MsgKind::Chord && !chordsWhole) {
            forEachChild(m, [&](CKvMsg& member, short) { out.push_back(&member); });
        } else if (m.isNoteRestChord()) {
            out.push_back(&m);
        }
    };
    forEachChild(meas, [&](CKvMsg& m, short) {
        if (m.m_nKind == MsgKind::Beam)
            forEachChild(m, [&](CKvMsg& member, short) { take(member); });
        else
            take(m);
    });
    // The sort is stable, so symbols at the same x keep their list order and the searches give
    // repeatable answers.
    std::stable_sort(out.begin(), out.end(), [](const CKvMsg* a, const CKvMsg* b) { return a->m_nX < b->m_nX; });
    return out;
}

static CKvMsg* answerOf(CKvMsg* m) {
    // A chord is answered by its last member; an empty chord stands for itself, and null passes
    // through.
    if (!m || m->m_nKind != MsgKind::Chord) return m;
    CKvMsg* last = m;
    forEachChild(*m, [&](CKvMsg& member, short) { last = &member; });
    return last;
}

static bool matches(const CKvMsg& m, unsigned char voice, int notesOnly) {
    // Voice 0 accepts every voice. With notesOnly set, rests drop out but chords still count.
    if (voice != 0 && m.m_nVoice != voice) return false;
    return notesOnly ? (m.m_nKind == MsgKind::Note || m.m_nKind == MsgKind::Chord) : m.isNoteRestChord();
}

CKvMsg* CKvMeas::GetNearestRightOfX(unsigned char voice, short x, int notesOnly, int chordsWhole) {
    for (CKvMsg* m : notesInXOrder(*this, chordsWhole != 0))
        if (m->m_nX >= x && matches(*m, voice, notesOnly)) return answerOf(m);
    return nullptr;
}

CKvMsg* CKvMeas::GetNearestLeftOfX(unsigned char voice, short x, int notesOnly, int chordsWhole) {
    CKvMsg* last = nullptr;
    for (CKvMsg* m : notesInXOrder(*this, chordsWhole != 0)) {
        if (m->m_nX >= x) break;
        if (matches(*m, voice, notesOnly)) last = m;
    }
    return answerOf(last);
}

short CKvMeas::GetTimeFromPos(unsigned char voice, short x) {
    const std::int32_t sp = quorbel::engineContext().lineSpace;
    std::int32_t sum = 0;
    forEachChild(*this, [&](CKvMsg& m, short) {
        // The voice is tested on the outer symbol only; the members of a beam are summed without
        // another test.
        if (m.m_nVoice == voice) sum += timeBefore(m, x, sp);
    });
    return platform::wrap16(sum);
}

void CKvMeas::DeleteTimeRange(unsigned char voice, short from, short to) {
    // A to of -1 (0xFFFF) means up to the end of the measure, for example 960 in 4/4 at 240 ticks
    // per quarter.
    const std::int32_t end = static_cast<std::uint16_t>(to) >= 0xFFFF ? m_nWholeCount : to;
    const std::int32_t start = from;
    for (short i = static_cast<short>(GetMsgNum() - 1); i >= 0; --i) {
        if (i >= GetMsgNum()) continue;
        CKvMsg* m = GetMsg(i);
        if (!m || m->m_nVoice != voice) continue;
        if (isNoteOrRest(*m)) {
            if (m->m_wStartTime >= start && m->m_wStartTime < end) RemoveMsgAt(i);
        } else if (m->m_nKind == MsgKind::Beam) {
            deleteMembersInRange(*m, start, end);
            // A beam that lost its last member is removed as well, so no empty container stays in
            // the measure.
            if (m->GetMsgNum() == 0) RemoveMsgAt(i);
        } else if (m->m_nKind == MsgKind::Chord) {
            CKvMsg* first = nullptr;
            for (short k = 0; k < m->GetMsgNum() && !first; ++k) {
                first = m->GetMsg(k);
                if (!first) --k;
            }
            // A chord goes or stays as a whole, decided by the start time of its first member that
            // still exists. A chord without members is removed whatever the range.
            if (!first || (first->m_wStartTime >= start && first->m_wStartTime < end)) RemoveMsgAt(i);
        }
    }
}

void CKvMeas::MsgPosCorrect(short newHeader, short newWidth) {
    // Call this before the new header and width are stored, since the old ones are needed to find
    // the present positions. A real width of 0 means there is no earlier layout to convert from.
    if ((newHeader == m_nHeaderWidth && newWidth == static_cast<short>(m_nRealWidth)) || m_nRealWidth == 0) return;
    forEachChild(*this, [&](CKvMsg& m, short) {
        if (m.m_nKind == MsgKind::FreeSlur) {
            const std::int32_t pageX = MeasXToAbsX(m.m_nX, m.m_nKind);
            // m_nX2 is the end's offset from the start in absolute units, so the end is first
            // located with the old width and then scaled to the new one. For a slur starting at 0
            // under an unchanged header, a width going from 512 to 1024 turns an offset of 100
            // into 200.
            const std::int32_t endMeasX = MulDiv(m.m_nX2 + pageX - m_nHeaderWidth, kMeasXUnits, m_nRealWidth);
            const std::int32_t e = MulDiv(endMeasX, newWidth, kMeasXUnits) + newHeader;
            const std::int16_t oldX2 = m.m_nX2;
            m.m_nX2 = platform::wrap16(e - newHeader - MulDiv(m.m_nX, newWidth, kMeasXUnits));
            // m_wValue follows the offset in proportion, so 30 becomes 60 when the offset doubles.
            // An old offset of 0 gives no ratio and would be a zero divisor.
            if (oldX2 != 0) m.m_wValue = platform::wrapU16(MulDiv(static_cast<std::int16_t>(m.m_wValue), m.m_nX2, oldX2));
        } else if (!isFreelyPlaced(m.m_nKind)) {
            return;
        }
        // Must follow the slur step, which still needs the old m_nX; the control points are
        // handled last, when the positions are final.
        minusPosCorrect(m, *this, newHeader, newWidth);
        m.MakeMsgCtrlPoint();
    });
}

long CKvMeas::indexInStaff() const {
    const CKvStaff* st = staff();
    if (!st) return -1;
    const auto& measures = st->measures();
    const auto it = std::find_if(measures.begin(), measures.end(), [this](const auto& m) { return m.get() == this; });
    return it == measures.end() ? -1 : static_cast<long>(it - measures.begin());
}

std::vector<CKvMeas*> CKvMeas::measureColumn() {
    CKvStaff* st = staff();
    const long index = indexInStaff();
    if (!st || index < 0 || st->m_nObjType == ObjType::OssiaStaff || !st->m_pSystem || !st->m_pSystem->m_pStaffArray)
        return {this};
    std::vector<CKvMeas*> column;
    // Staves with fewer measures contribute nothing to the column. A measure of an ossia staff or
    // one without a system has already been answered with itself alone.
    for (CKvStaff* other : st->m_pSystem->m_pStaffArray->items())
        if (other && index < other->GetMeasNum()) column.push_back(other->GetMeas(index));
    if (std::find(column.begin(), column.end(), this) == column.end()) column.push_back(this);
    return column;
}

void CKvMeas::ChangeKeySignature(unsigned char type, unsigned char count, unsigned long flags, int chordNames) {
    constexpr unsigned long kHidden = 0x10;
    constexpr std::uint8_t kStartRepeat = 2;
    const int oldType = m_byKeyType;
    const int oldCount = m_byKeyCount;
    m_byKeyType = type;
    m_byKeyCount = count;
    // Both bar lines are read before the loop because the column contains this measure too: once
    // it was reset, a test inside the loop would fail for the staves after it.
    const bool rightDouble = m_byRightBar == BarType::Double;
    const bool leftRepeat = m_byLeftBar == kStartRepeat;
    for (CKvMeas* m : measureColumn()) {
        if (rightDouble) m->m_byRightBar = BarType::Normal;
        if (leftRepeat) m->m_byLeftBar = BarType::Normal;
    }
    if (flags & kHidden)
        m_byDisplayFlags = static_cast<std::uint8_t>((m_byDisplayFlags | MeasDisplay::KeySetHidden) & ~MeasDisplay::KeyShown);
    else
        m_byDisplayFlags = static_cast<std::uint8_t>((m_byDisplayFlags | MeasDisplay::KeyShown) & ~MeasDisplay::KeySetHidden);
    // The notes are handled after the measure holds the new key, so the old type and count are
    // passed along. UpdatePos follows, when notes and key agree.
    quorbel::changeKeyOfNotes(*this, oldType, oldCount, flags, chordNames);
    UpdatePos(0, 3, 0, 0);
}

CKvMsg* CKvMeas::InsertNewMsg(CKvMsg& tmpl) {
    // A measure holding a multi-measure rest takes no further symbols, so the caller must be ready
    // for nullptr here as well as when memory runs out.
    if (IsRestCompMeas(nullptr)) return nullptr;
    CKvMsg* msg = new (std::nothrow) CKvMsg();
    if (!msg) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return nullptr;
    }
    *msg = tmpl;
    // The template's id belongs to another symbol, so the copy enters AddMsg without one.
    msg->m_dwMsgID = 0;
    AddMsg(msg, 1, 1);
    return msg;
}

void CKvMeas::BelongChordSymbolToNote() {
    for (short i = 0; i < GetMsgNum(); ++i) {
        CKvMsg* symbol = GetMsg(i);
        if (!symbol) {
            --i;
            continue;
        }
        if (symbol->m_nKind != MsgKind::ChordSymbol) continue;
        // Looks for a note, rest or chord of any voice at or right of the symbol first, then to
        // its left if that one is missing or already carries a chord symbol. If both fail, the
        // symbol stays in the measure.
        CKvMsg* target = GetNearestRightOfX(0, symbol->m_nX, 0, 1);
        if (!target || hasChordSymbolChild(*target)) target = GetNearestLeftOfX(0, symbol->m_nX, 0, 1);
        if (!target || hasChordSymbolChild(*target)) continue;
        symbol->m_nX = 0;
        target->AddMsg(symbol, 1, 1);
        // The handle goes without the symbol: it now hangs on the note.
        m_arrHandle.erase(m_arrHandle.begin() + i);
        --i;
    }
}

void CKvMeas::RemoveMidiMsgFromXToNextNote(short x) {
    // Searching from x + 1 keeps a note at x from ending the range. With x = 10 and the next note
    // at 40, events from 10 to 39 are removed; without a next note the range runs to kMeasXUnits.
    const CKvMsg* next = GetNearestRightOfX(0, static_cast<short>(x + 1), 0, 0);
    const std::int32_t end = next ? next->m_nX : kMeasXUnits;
    for (short i = static_cast<short>(GetMsgNum() - 1); i >= 0; --i) {
        if (i >= GetMsgNum()) continue;
        CKvMsg* m = GetMsg(i);
        if (m && (m->m_nKind == MsgKind::MidiShort || m->m_nKind == MsgKind::MidiEvent2) && m->m_nX >= x &&
            m->m_nX < end)
            RemoveMsgAt(i);
    }
}

void CKvMeas::DeleteEnding() {
    m_byEndingNo = 0;
    m_byEndingPart = EndingPart::None;
    m_szEndingText[0] = '\0';
    m_wValue &= 1;  // the pickup flag is no part of the bracket
    m_arrCtrlPoint.clear();
}

int CKvMeas::IsTrillMsg(const CKvMsg* msg) {
    return msg && (msg->m_nKind == MsgKind::TrillLike || msg->m_nKind == MsgKind::Line) ? 1 : 0;
}

void CKvMeas::Trill2Midi() {
    forEachChild(*this, [](CKvMsg&, short) {});
}
