/*
 * Gives a score symbol its base behaviour: copying and destruction, a pixel hit test, the
 * fixed-size body record, the MIDI head of a note, and attribute and duration changes. Changes to
 * chords and beam groups are handed down by recursion, so a beam reaches the notes inside its
 * chords. Written durations are derived from the value code, dots and tuplet ratio and cached in
 * m_wPlayTime. The sounding length in the note head is rescaled against that cached duration, so
 * the rescaling has to run while the cache still holds the old value.
 */
#include "engine/model/kv_msg.h"

#include <algorithm>

#include "engine/model/engine_context.h"
#include "engine/model/kv_doc_link.h"
#include "engine/model/kv_system.h"
#include "platform/core/byte_stream.h"
#include "platform/core/rounding.h"
#include "platform/gdi/dc.h"

namespace {

constexpr std::uint16_t kStoredHeadType7 = 26;  // head type 7 is stored as 26
// Ticks of a quarter note, used for a symbol that belongs to no system.
constexpr std::uint32_t kDefaultTimeBase = 240;
constexpr std::uint8_t kMaxObjType = 10;      // validity ranges of a symbol read from the map
constexpr std::uint8_t kMaxValidKind = 100;

// The thickness word is stored in the body's 16-bit slot that older files leave zero (and older readers
// skip); a larger value saturates rather than wrapping to a thin line.
std::uint16_t storedThickness(std::uint32_t thickness) {
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(thickness, 0xFFFF));
}

bool isGroup(const CKvMsg& msg) { return msg.m_nKind == MsgKind::Chord || msg.m_nKind == MsgKind::Beam; }

// Calls fn on every member that still resolves, dropping stale handles on the way.
template <typename Fn>
void forEachMember(CKvMsg& msg, Fn fn) {
    // The count is read again on each pass, and a null result repeats the same index because the
    // next handle has moved into it. Without the step back, the member after a stale handle would
    // be skipped.
    for (short i = 0; i < msg.GetMsgNum(); ++i) {
        CKvMsg* member = msg.GetMsg(i);
        if (!member) {
            --i;
            continue;
        }
        fn(*member);
    }
}

}  // namespace

CKvMsg::CKvMsg() = default;

CKvMsg::CKvMsg(CKvObject* pParent) {
    Initialize(pParent->m_pSystem, ObjType::Symbol);
    m_pParent = pParent;
    m_nParentType = pParent->m_nObjType;
}

CKvMsg::~CKvMsg() {
    m_arrGrace.clear();
    // The chord the last insertion filled is read by later deletions (they re-link tuplets through it); an
    // undo or a dropped step may free it first.
    if (quorbel::EngineContext& context = quorbel::engineContext(); context.pInsertedChord == this)
        context.pInsertedChord = nullptr;
    // mapOwner_ is null for a symbol that no map holds, and then there is no slot to give back.
    if (mapOwner_) mapOwner_->releaseSlot(this);
}

// The map owner and slot stay those of this object as well, since they tell where it is held and
// the destructor acts on them.
CKvMsg& CKvMsg::operator=(const CKvMsg& src) {
    if (this == &src) return *this;
    CKvObject::operator=(src);
    m_clrColor = src.m_clrColor;
    m_nX = src.m_nX;
    m_nY = src.m_nY;
    m_nX2 = src.m_nX2;
    m_nY2 = src.m_nY2;
    m_byState = src.m_byState;
    m_wSize = src.m_wSize;
    m_nKind = src.m_nKind;
    m_wStyle = src.m_wStyle;
    m_wType = src.m_wType;
    m_nVoice = src.m_nVoice;
    m_wOrgStartTime = src.m_wOrgStartTime;
    m_wFlags = src.m_wFlags;
    m_nStem = src.m_nStem;
    // Both objects carry the same id after this, so a copy meant to be a separate symbol needs a
    // new one.
    m_dwMsgID = src.m_dwMsgID;
    m_wPlayTime = src.m_wPlayTime;
    m_wStartTime = src.m_wStartTime;
    m_byMark1 = src.m_byMark1;
    m_byMark2 = src.m_byMark2;
    m_byAccidental = src.m_byAccidental;
    m_byDots = src.m_byDots;
    m_wLayoutA = src.m_wLayoutA;
    m_wLayoutB = src.m_wLayoutB;
    m_wLayoutC = src.m_wLayoutC;
    m_wLayoutD = src.m_wLayoutD;
    m_dwReserved = src.m_dwReserved;
    m_nBeamState = src.m_nBeamState;
    m_bSelected = src.m_bSelected;
    return *this;
}

// ---- drawing slots -------------------------------------------------------------------------------

CSize CKvMsg::DrawMsg(CDC*, short, short, CKvDoc*, short) { return CSize(0, 0); }

CSize CKvMsg::DrawMsg(CDC*, CRect*, CKvCtrlTool*, CFontDatas*, short, int) { return CSize(0, 0); }

// A class that does not override the first DrawMsg leaves the probe white, so the answer is then
// -1.
short CKvMsg::GetCtrlIndex(POINT& pt) {
    const auto& makeScreenDC = quorbel::engineContext().makeScreenDC;
    if (!makeScreenDC) return -1;
    const std::unique_ptr<CDC> screen = makeScreenDC();
    CDC probe;
    if (!screen || !probe.CreateCompatibleDC(screen.get())) return -1;
    CBitmap pixel;
    // One plane of one bit per pixel: the probe only has to tell drawn from not drawn.
    if (!pixel.CreateBitmap(1, 1, 1, 1, nullptr)) return -1;
    probe.SelectObject(&pixel);
    probe.SetPixel(0, 0, RGB(255, 255, 255));
    // The symbol is drawn in black on the white pixel, whatever its own colour; a white symbol
    // would otherwise never be hit. The real colour is put back before returning.
    const COLORREF colour = m_clrColor;
    m_clrColor = 0;
    // The drawn origin moves so that pt falls on the probe's pixel.
    DrawMsg(&probe, static_cast<short>(static_cast<std::int16_t>(m_wLayoutD) - pt.x),
            static_cast<short>(static_cast<std::int16_t>(m_wLayoutA) - pt.y), nullptr, 100);
    // A failed GetPixel gives 0xFFFFFFFF, which the mask turns into white, so it counts as not
    // covered.
    const bool covered = (probe.GetPixel(0, 0) & 0x00FFFFFF) == 0;
    m_clrColor = colour;
    return covered ? 0 : -1;
}

// ---- body record -------------------------------------------------------------------------------

void CKvMsg::WriteBody(platform::ByteWriter& out, MsgBodyForm form) const {
    // Both forms write the same 44 bytes in the same order; the reduced form fills its gaps with
    // zeros so that every later field keeps its offset.
    const bool full = form == MsgBodyForm::Full;
    out.u8(m_nKind);
    // Voice in the low four bits, state in the high four: voice 2 with state 1 gives 0x12. Higher
    // bits of either are lost.
    out.u8(static_cast<std::uint8_t>((m_nVoice & 15) | ((m_byState & 15) << 4)));
    out.u8(static_cast<std::uint8_t>(m_wSize & 0xFF));
    if (full) {
        out.u8(m_byMark1);
        out.u8(m_byMark2);
        out.u8(static_cast<std::uint8_t>((m_byDots & 15) | ((m_byAccidental & 15) << 4)));
    } else {
        out.zeros(3);
    }
    out.u16(m_wStyle);
    out.u16(m_wType);
    out.u16(m_wFlags);
    if (full) {
        out.u16(m_wLayoutA);
        // D comes before B and C in the record; ReadBody has to follow the same order.
        out.u16(m_wLayoutD);
        out.u16(m_wLayoutB);
        out.u16(m_wLayoutC);
    } else {
        out.zeros(8);
    }
    out.i16(m_wOrgStartTime);
    out.i16(m_nX);
    out.i16(m_nY);
    out.i16(m_nX2);
    out.i16(m_nY2);
    out.u16(storedThickness(m_dwReserved));
    out.i32(m_nStem);
    out.u32(m_dwMsgID);
    out.u32(m_clrColor);
}

bool CKvMsg::ReadBody(platform::ByteReader& in, MsgBodyForm form) {
    // The length is tested before the first field is assigned, so a short record cannot leave the
    // symbol half read.
    if (in.remaining() < kMsgBodyBytes) {
        in.fail();
        return false;
    }
    const bool full = form == MsgBodyForm::Full;
    m_nKind = in.u8();
    const std::uint8_t voiceState = in.u8();
    m_nVoice = voiceState & 15;
    m_byState = static_cast<std::uint8_t>(voiceState >> 4);
    m_wSize = in.u8();
    if (full) {
        m_byMark1 = in.u8();
        m_byMark2 = in.u8();
        const std::uint8_t dotsAccidental = in.u8();
        m_byDots = dotsAccidental & 15;
        m_byAccidental = static_cast<std::uint8_t>(dotsAccidental >> 4);
    } else {
        // The skipped marks, dots and accidental keep whatever the symbol held before, and so do
        // the layout words below.
        in.skip(3);
    }
    m_wStyle = in.u16();
    m_wType = in.u16();
    m_wFlags = in.u16();
    if (full) {
        m_wLayoutA = in.u16();
        m_wLayoutD = in.u16();
        m_wLayoutB = in.u16();
        m_wLayoutC = in.u16();
    } else {
        in.skip(8);
    }
    m_wOrgStartTime = in.i16();
    m_nX = in.i16();
    m_nY = in.i16();
    m_nX2 = in.i16();
    m_nY2 = in.i16();
    m_dwReserved = in.u16();
    m_nStem = in.i32();
    m_dwMsgID = in.u32();
    m_clrColor = in.u32();
    return in.ok();
}

// ---- note head -----------------------------------------------------------------------------------

bool CKvMsg::GetNoteHead(NoteHead& out) const {
    // On a short head, out is left as the caller passed it.
    if (headSize() < kNoteHeadBytes) return false;
    platform::ByteReader in(head().first(kNoteHeadBytes));
    out.key = in.u8();
    out.velocity = in.u8();
    out.velocity2 = in.u8();
    out.voice = in.u8();
    out.length = in.u32();
    out.offset = in.u32();
    return in.ok();
}

bool CKvMsg::SetNoteHead(const NoteHead& value) {
    if (headSize() < kNoteHeadBytes) return false;
    platform::ByteWriter out;
    out.u8(value.key);
    out.u8(value.velocity);
    out.u8(value.velocity2);
    out.u8(value.voice);
    out.u32(value.length);
    out.u32(value.offset);
    // Only the first 12 bytes are replaced; a longer head keeps the rest.
    std::copy(out.buffer().begin(), out.buffer().end(), head().begin());
    return true;
}

// ---- kind-tested accessors -----------------------------------------------------------------------

short CKvMsg::GetNoteHeight() const { return m_nKind == MsgKind::Note ? platform::wrap16(m_nStem) : -1; }

// The stem side is kept; an undrawn stem (0) becomes an up stem.
void CKvMsg::SetNoteHeight(short n) {
    // With a stem of -40, n = 30 gives -30. A negative n therefore turns the stem to the other
    // side. The members of a chord are not touched.
    if (m_nKind != MsgKind::Note && m_nKind != MsgKind::Chord) return;
    m_nStem = m_nStem > 0 ? n : -n;
}

// Answers the stored distance, not the n given to the setter, which counts quarters of a line
// space.
short CKvMsg::GetTemporarySymbolGap() const {
    return m_nKind == MsgKind::Note ? static_cast<short>(m_wLayoutD) : -1;
}

void CKvMsg::SetTemporarySymbolGap(short n) {
    if (m_nKind != MsgKind::Note) return;
    const int lineSpace = quorbel::docLineSpace(m_pSystem ? m_pSystem->m_pDoc : nullptr);
    // With a line space of 24, n = 2 stores 6 * 2 = 12. The quarter is rounded down before it is
    // multiplied.
    m_wLayoutD = platform::wrapU16(static_cast<std::int64_t>(lineSpace >> 2) * n);
    // The accidental and dot rectangles are rebuilt once the new gap is stored.
    MakeNoteMarkCtrl();
}

// Answers the stored code, so a head set as type 7 reads back as 26.
short CKvMsg::GetNoteHeadType() const { return m_nKind == MsgKind::Note ? static_cast<short>(m_wStyle) : -1; }

void CKvMsg::SetNoteHeadType(short t) {
    if (m_nKind == MsgKind::Note) {
        m_wStyle = t == 7 ? kStoredHeadType7 : static_cast<std::uint16_t>(t);
    } else if (isGroup(*this)) {
        forEachMember(*this, [t](CKvMsg& member) { member.SetNoteHeadType(t); });
    }
}

short CKvMsg::GetRestType() const { return m_nKind == MsgKind::Rest ? static_cast<short>(m_wType) : -1; }

// A rest's type is the same word CalcPlayTime reads as its value code, so the cached duration is
// out of date until that runs again.
void CKvMsg::SetRestType(short t) {
    if (m_nKind == MsgKind::Rest) m_wType = static_cast<std::uint16_t>(t);
}

short CKvMsg::GetToilThick() const { return m_nKind == MsgKind::Beam ? static_cast<short>(m_wValue) : -1; }

void CKvMsg::SetToilThick(short t) {
    // In a beam group the value word holds the thickness, but in notes, rests and chords it holds
    // the tuplet ratio. The kind test keeps a thickness from overwriting a ratio.
    if (m_nKind == MsgKind::Beam) m_wValue = static_cast<std::uint16_t>(t);
}

void CKvMsg::SetTail(int on) {
    const auto apply = [on](CKvMsg& msg) {
        if (on)
            msg.m_wFlags |= MsgFlag::Tail;
        else
            msg.m_wFlags &= static_cast<std::uint16_t>(~MsgFlag::Tail);
    };
    switch (m_nKind) {
    case MsgKind::Note:
        apply(*this);
        break;
    case MsgKind::Chord:
        // A chord carries the flag itself as well as on its notes; a beam group only passes it on
        // and keeps its own flags.
        apply(*this);
        forEachMember(*this, [on](CKvMsg& member) { member.SetTail(on); });
        break;
    case MsgKind::Beam:
        forEachMember(*this, [on](CKvMsg& member) { member.SetTail(on); });
        break;
    default:
        break;
    }
}

// Rests inside a group are left as they are, because the recursive call returns at once for them.
void CKvMsg::ChangeToRaw(int unused) {
    if (m_nKind != MsgKind::Note && !isGroup(*this)) return;
    m_nStem = 0;
    m_wStyle = 1;
    if (isGroup(*this)) forEachMember(*this, [unused](CKvMsg& member) { member.ChangeToRaw(unused); });
}

void CKvMsg::SetSelect(int on) {
    // Runs for any kind of symbol with members, not only chords and beam groups.
    forEachMember(*this, [on](CKvMsg& member) { member.SetSelect(on); });
    m_bSelected = static_cast<std::uint32_t>(on);
}

void CKvMsg::ChangeNoteAttr(std::uint32_t mask, int stem, int gap, int headType, int thickness, int restType) {
    const bool note = m_nKind == MsgKind::Note;
    const bool noteOrChord = note || m_nKind == MsgKind::Chord;
    if (mask & NoteAttr::Stem) SetNoteHeight(static_cast<short>(stem));
    if ((mask & NoteAttr::Gap) && note) SetTemporarySymbolGap(static_cast<short>(gap));
    if (mask & NoteAttr::Thickness) SetToilThick(static_cast<short>(thickness));
    if (mask & NoteAttr::RestType) SetRestType(static_cast<short>(restType));
    // SetNoteHeadType would pass the type on to the members of a group; the note test here limits
    // the change to single notes.
    if ((mask & NoteAttr::HeadType) && note) SetNoteHeadType(static_cast<short>(headType));
    if ((mask & NoteAttr::TailOn) && noteOrChord) SetTail(1);
    // Tested after TailOn, so a mask with both bits ends with the tail off.
    if ((mask & NoteAttr::TailOff) && noteOrChord) SetTail(0);
}

// ---- durations and tuplets -----------------------------------------------------------------------

void CKvMsg::CalcPlayTime() {
    switch (m_nKind) {
    case MsgKind::Note:
    case MsgKind::Rest:
    case MsgKind::Chord: {
        const std::int64_t timeBase = m_pSystem ? m_pSystem->m_nTimeBase : kDefaultTimeBase;
        // Value codes beyond 128ths give 0 (256 >> 9 and up).
        const std::int64_t whole = m_wType < 16 ? (256 >> m_wType) : 0;
        // Value code 3 at time base 240: 256 >> 3 = 32, 32 * 240 = 7680, and 7680 >> 5 = 240
        // ticks.
        std::int32_t d = platform::wrap16((whole * timeBase) >> 5);
        // From 240 ticks, one dot gives 360 and two dots give 420. The halves are whole ticks,
        // rounded down.
        const std::int32_t half = d / 2;
        if (m_byDots == 1) d += half;
        else if (m_byDots == 2) d += half + half / 2;
        const std::uint8_t n = tupletCount();
        const std::uint8_t m = tupletSpan();
        // Three notes in the time of two turn 240 into 240 * 2 / 3 = 160. Multiplying first keeps
        // the precision, and a zero in either half of the ratio means no tuplet.
        if (n != 0 && m != 0) d = d * m / n;
        m_wPlayTime = platform::wrapU16(d);
        // Each member is computed from its own value code, dots and ratio; the chord's duration
        // does not depend on them.
        if (m_nKind == MsgKind::Chord) forEachMember(*this, [](CKvMsg& member) { member.CalcPlayTime(); });
        break;
    }
    case MsgKind::Beam: {
        std::int32_t sum = 0;
        forEachMember(*this, [&sum](CKvMsg& member) {
            member.CalcPlayTime();
            // Added through GetPlayTime, so grace notes in the group count as 0.
            sum += member.GetPlayTime();
        });
        m_wPlayTime = platform::wrapU16(sum);
        break;
    }
    default:
        m_wPlayTime = 0;
        break;
    }
}

short CKvMsg::GetPlayTime() {
    // A grace note takes no time in the measure, though its computed duration stays in
    // m_wPlayTime.
    if (isNoteRestChord()) return (m_wFlags & MsgFlag::Grace) ? 0 : static_cast<short>(m_wPlayTime);
    if (m_nKind == MsgKind::Beam) {
        std::int32_t sum = 0;
        forEachMember(*this, [&sum](CKvMsg& member) { sum += member.GetPlayTime(); });
        // For a beam group this call also refreshes the cached sum from its members' current
        // durations.
        m_wPlayTime = platform::wrapU16(sum);
        return static_cast<short>(m_wPlayTime);
    }
    return 0;
}

// The played-to-written ratio survives a change of the written value. A duration of 0 (not yet
// computed) keeps the ratio at 100 % instead of dividing by zero.
void CKvMsg::SetPlayTime() {
    if (m_nKind == MsgKind::Chord) {
        // The tuplet ratio and dots are handed down; each member keeps its own value code and
        // works out its own ratio of played to written length.
        forEachMember(*this, [this](CKvMsg& member) {
            member.m_wValue = m_wValue;
            member.m_byDots = m_byDots;
            member.SetPlayTime();
        });
        return;
    }
    if (m_nKind != MsgKind::Note && m_nKind != MsgKind::Rest) return;
    NoteHead noteHead;
    // A symbol without a full note head stops here, so its cached duration is not recomputed
    // either.
    if (!GetNoteHead(noteHead)) return;
    // Call this after changing the value but before CalcPlayTime: m_wPlayTime must still be the
    // old duration. A length of 216 against 240 is 90 percent, and when the new duration is 480
    // the length becomes 432.
    const std::uint16_t percent =
        m_wPlayTime == 0 ? 100
                         : platform::wrapU16(MulDiv(static_cast<std::int32_t>(noteHead.length), 100, m_wPlayTime));
    CalcPlayTime();
    noteHead.length = static_cast<std::uint32_t>(MulDiv(m_wPlayTime, percent, 100));
    SetNoteHead(noteHead);
}

void CKvMsg::SetTupletType(std::uint16_t t) {
    if (m_nKind == MsgKind::Note || m_nKind == MsgKind::Rest) {
        // Only the high half of the link id is replaced: type 2 turns 0x00010005 into 0x00020005.
        m_dwLinkID = (static_cast<std::uint32_t>(t) << 16) | (m_dwLinkID & 0xFFFF);
    } else if (isGroup(*this)) {
        forEachMember(*this, [t](CKvMsg& member) { member.SetTupletType(t); });
    }
}

// Sets the state of every tuplet mark found below this symbol to 1, at whatever depth, but does
// not look inside a mark.
void CKvMsg::TupletReset() {
    forEachMember(*this, [](CKvMsg& child) {
        if (child.m_nKind == MsgKind::MeasTuplet)
            child.m_byState = 1;
        else
            child.TupletReset();
    });
}

int CKvMsg::IsValidMsg(const CKvSystem* pSystem) const {
    // Kind 0, which a default-constructed symbol has, fails the test.
    return m_pSystem == pSystem && m_nObjType <= kMaxObjType && m_nKind >= 1 && m_nKind <= kMaxValidKind ? 1 : 0;
}
