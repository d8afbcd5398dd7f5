/*
 * Copies chord symbols and their optional rhythms, and moves them to and from the engine stream. A
 * chord's root, bass and show flags travel packed in two words of the base message, while suffix,
 * fret board and rhythm follow as extra data. PackRecordWords must therefore run before the base
 * record is written, and the base words must be filled before ReadFromMem unpacks them. After a
 * read, the suffix steps are taken from the engine's suffix table where it knows the name.
 */
#include "engine/harmony/chord_symbol.h"

#include <algorithm>

#include "engine/harmony/chord_root_bass.h"
#include "engine/harmony/embedded_symbol.h"
#include "engine/harmony/harmony_files.h"
#include "engine/model/engine_context.h"
#include "engine/model/memory_records.h"
#include "platform/core/byte_stream.h"

CRhythm::CRhythm() {
    m_nKind = MsgKind::Rhythm;
    m_clrColor = 0;
}

CRhythm& CRhythm::operator=(const CRhythm& src) {
    if (this == &src) return *this;
    // A hand-written assignment does not copy the base part by itself, so it is called explicitly.
    CKvMsg::operator=(src);
    m_strGroupName = src.m_strGroupName;
    m_RhythmInfo = src.m_RhythmInfo;
    m_RtmData = src.m_RtmData;
    return *this;
}

namespace {

// The length field has 16 bits, so text beyond 65535 bytes is cut, keeping length and data in
// step.
void writeString(platform::ByteWriter& out, const std::string& text) {
    const std::size_t length = std::min<std::size_t>(text.size(), 0xFFFF);
    out.u16(static_cast<std::uint16_t>(length));
    out.bytes(text.data(), length);
}

bool readString(platform::ByteReader& in, std::string& text) {
    const std::uint16_t length = in.u16();
    // The length is checked against what is left before the text is read, and the reader is marked
    // failed so that the callers' later checks see it too.
    if (in.failed() || length > in.remaining()) {
        in.fail();
        return false;
    }
    text = in.fixedString(length);
    return true;
}

}  // namespace

int CRhythm::WriteToMem(platform::ByteWriter& out) {
    // The order is base record, group name, rhythm name, file name, rhythm data; ReadFromMem must
    // follow the same order.
    if (!Write(out)) return 0;
    writeString(out, m_strGroupName);
    writeString(out, m_RhythmInfo.m_strRhythmName);
    writeString(out, m_RhythmInfo.m_strFileName);
    return m_RtmData.WriteToMem(out);
}

int CRhythm::ReadFromMem(platform::ByteReader& in) {
    if (!quorbel::readEmbeddedSymbol(*this, in)) return 0;
    // Set again after the base record has been read, so the kind is Rhythm whatever that step left
    // in it.
    m_nKind = MsgKind::Rhythm;
    if (!readString(in, m_strGroupName) || !readString(in, m_RhythmInfo.m_strRhythmName) ||
        !readString(in, m_RhythmInfo.m_strFileName))
        return 0;
    return m_RtmData.ReadFromMem(in);
}

// The font size is taken from the engine setting at construction; a later change of the setting
// does not reach existing symbols.
CChordSymbol::CChordSymbol() : m_nFontSize(quorbel::engineContext().nChordFretPtSize) {
    m_nKind = MsgKind::ChordSymbol;
    m_dwMsgID = 0;
}

CChordSymbol::~CChordSymbol() = default;

CChordSymbol& CChordSymbol::operator=(const CChordSymbol& src) {
    if (this == &src) return *this;
    CKvMsg::operator=(src);
    copyChordData(src);
    m_nFontSize = src.m_nFontSize;
    m_strFaceName = src.m_strFaceName;
    return *this;
}

// Takes over chord data and position but not the font, and not this symbol's own colour: only the
// fret board gets the source symbol's colour.
void CChordSymbol::Initialize(const CChordSymbol* pSource) {
    if (!pSource || pSource == this) return;
    copyChordData(*pSource);
    m_FretBoard.m_clrColor = pSource->m_clrColor;
    m_nX = pSource->m_nX;
    m_nY = pSource->m_nY;
    m_nX2 = pSource->m_nX2;
    m_nY2 = pSource->m_nY2;
}

// A null source or one of another kind changes nothing, and the result is 1 all the same.
int CChordSymbol::CreateFrom(CKvMsg* pSource) {
    const auto* src = dynamic_cast<const CChordSymbol*>(pSource);
    if (src && src != this) copyChordData(*src);
    return 1;
}

void CChordSymbol::copyChordData(const CChordSymbol& src) {
    m_nRootNo = src.m_nRootNo;
    m_nBassNo = src.m_nBassNo;
    m_Surfix = src.m_Surfix;
    m_FretBoard = src.m_FretBoard;
    m_bShowName = src.m_bShowName;
    m_bShowFret = src.m_bShowFret;
    // Each chord owns its rhythm, so the contents are copied and the pointer is not shared. A
    // source without a rhythm removes the one held here.
    if (src.m_pRhythm) {
        if (!m_pRhythm) m_pRhythm = std::make_unique<CRhythm>();
        *m_pRhythm = *src.m_pRhythm;
    } else {
        m_pRhythm.reset();
    }
}

// The fret board keeps a colour of its own; setting only m_clrColor would leave the board in the
// old one.
void CChordSymbol::SetColor(COLORREF color) {
    m_clrColor = color;
    m_FretBoard.m_clrColor = color;
}

// Bass goes in the high half and root in the low half: root 10 (G) with bass 17 (B) gives
// 0x0011000A. The casts to 16 bits keep a negative root from spilling into the bass half. Name
// shown and fret hidden gives 0x0100.
void CChordSymbol::PackRecordWords() {
    m_dwLinkID = (static_cast<std::uint32_t>(static_cast<std::uint16_t>(m_nBassNo)) << 16) |
                 static_cast<std::uint16_t>(m_nRootNo);
    m_wValue = static_cast<std::uint16_t>((static_cast<std::uint8_t>(m_bShowName) << 8) |
                                          static_cast<std::uint8_t>(m_bShowFret));
}

void CChordSymbol::UnpackRecordWords() {
    m_nRootNo = static_cast<std::int16_t>(m_dwLinkID & 0xFFFF);
    m_nBassNo = static_cast<std::int16_t>(m_dwLinkID >> 16);
    m_bShowFret = (m_wValue & 0xFF) != 0 ? 1 : 0;
    m_bShowName = (m_wValue >> 8) != 0 ? 1 : 0;
}

int CChordSymbol::WriteToMem(platform::ByteWriter& out) {
    if (!m_Surfix.WriteToMem(out) || !m_FretBoard.WriteToMem(out)) return 0;
    // A presence word comes before the rhythm; on reading, any value but 0 means that a rhythm
    // follows.
    out.u16(m_pRhythm ? 1 : 0);
    return m_pRhythm ? m_pRhythm->WriteToMem(out) : 1;
}

int CChordSymbol::ReadFromMem(platform::ByteReader& in) {
    UnpackRecordWords();
    // Mend: a damaged document may hold numbers that name no note; they index the name tables.
    if (m_nRootNo < 0 || static_cast<std::size_t>(m_nRootNo) >= kChordRootCount) m_nRootNo = 0;
    // The fallback 0 means C for the root but "no bass" here. Both numbers are mended before the
    // first early return, so they are valid even when the rest of the read fails.
    if (m_nBassNo < 0 || static_cast<std::size_t>(m_nBassNo) >= kChordBassCount) m_nBassNo = 0;
    if (!m_Surfix.ReadFromMem(in) || !m_FretBoard.ReadFromMem(in)) return 0;
    const std::uint16_t hasRhythm = in.u16();
    if (in.failed()) return 0;
    if (hasRhythm == 0) {
        m_pRhythm.reset();
        return 1;
    }
    // Read into a separate object first, so a failed read leaves the rhythm held before in place.
    auto rhythm = std::make_unique<CRhythm>();
    if (!rhythm->ReadFromMem(in)) {
        in.fail();
        return 0;
    }
    m_pRhythm = std::move(rhythm);
    return 1;
}

int CChordSymbol::ReadFretInfo(const std::string& profilePath) {
    const std::string& name = m_Surfix.GetShortName();
    if (m_FretBoard.isUkulele())
        return m_FretBoard.m_FretUkuleleInfo.ReadInfoFromProfile(m_nRootNo, m_nBassNo, name, profilePath);
    return m_FretBoard.m_FretInfo.ReadInfoFromProfile(m_nRootNo, m_nBassNo, name, profilePath);
}

// Uses the same instrument test as ReadFretInfo, so path and fret data belong together as long as
// the board's instrument does not change between the two calls.
std::string CChordSymbol::fretProfilePath() const {
    if (m_FretBoard.isUkulele())
        return quorbel::harmonyFilePath(quorbel::kUkuleleFretFileStringId, quorbel::kDefaultUkuleleFretFile);
    return quorbel::harmonyFilePath(quorbel::kGuitarFretFileStringId, quorbel::kDefaultGuitarFretFile);
}

namespace quorbel {

CChordSurfixProc& chordSurfixTable() { return engineContext().globals.procChordSurfix; }

// The chord symbol's part of the engine stream (memory_records.h).
int writeChordSymbolExtra(CChordSymbol& chord, platform::ByteWriter& out) { return chord.WriteToMem(out); }

int readChordSymbolExtra(CChordSymbol& chord, platform::ByteReader& in) {
    if (!chord.ReadFromMem(in)) return 0;
    CChordSurfixProc& table = chordSurfixTable();
    // The table's steps replace those from the stream, so a known suffix follows the current
    // definitions; an unknown one keeps its own. The name stays as read. This lookup may load the
    // default definition file if the table is empty.
    if (const CChordSurfix* known = table.GetAt(table.FindSurfixRealName(chord.m_Surfix.GetRealName())))
        chord.m_Surfix.SetInfo(known->m_Info);
    return 1;
}

void convertOldChordSymbol(CChordSymbol& chord) { chord.MakeFromOldChordSymbol(); }

}  // namespace quorbel
