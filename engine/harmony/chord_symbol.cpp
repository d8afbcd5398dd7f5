#include "engine/harmony/chord_symbol.h"

#include "engine/model/engine_context.h"

CFretBoard::CFretBoard(std::int16_t glyphSize, const char* face)
    : m_nGlyphSize(glyphSize), m_strFaceName(face ? face : "") {
    m_nKind = MsgKind::FretBoard;
}

CFretBoard& CFretBoard::operator=(const CFretBoard& src) {
    if (this == &src) return *this;
    CKvMsg::operator=(src);
    m_nGlyphSize = src.m_nGlyphSize;
    m_strFaceName = src.m_strFaceName;
    return *this;
}

CRhythm::CRhythm() {
    m_nKind = MsgKind::Rhythm;
    m_clrColor = 0;
}

CRhythm& CRhythm::operator=(const CRhythm& src) {
    if (this == &src) return *this;
    CKvMsg::operator=(src);
    m_strGroupName = src.m_strGroupName;
    m_strPatternName = src.m_strPatternName;
    m_strFileName = src.m_strFileName;
    return *this;
}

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
    if (src.m_pRhythm) {
        if (!m_pRhythm) m_pRhythm = std::make_unique<CRhythm>();
        *m_pRhythm = *src.m_pRhythm;
    } else {
        m_pRhythm.reset();
    }
}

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
