#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/model/kv_msg.h"

// The chord-symbol family as the score model uses it: the symbol classes, their embedded parts and the
// packing of the chord data into the common symbol record. Drawing, the suffix table, fret profiles and
// the extra records of each part are the harmony subsystem's own and are added to these classes there.

inline constexpr char kMusicFontFace[] = "TessarinC";
inline constexpr std::int16_t kDefaultFretGlyphSize = 240;  // tenths of a point

// The suffix of a chord name (the part after the root), e.g. "m7".
class CChordSurfix {
public:
    std::string m_strFullName;
};

// A fret diagram symbol (kind 70). Inside a chord symbol its x and y are offsets from the chord symbol.
class CFretBoard : public CKvMsg {
public:
    explicit CFretBoard(std::int16_t glyphSize = kDefaultFretGlyphSize, const char* face = kMusicFontFace);
    CFretBoard& operator=(const CFretBoard& src);

    std::int16_t m_nGlyphSize = kDefaultFretGlyphSize;  // tenths of a point
    std::string m_strFaceName;
};

// An accompaniment pattern attached to a chord symbol (kind 71); x and y are offsets from the chord symbol.
class CRhythm : public CKvMsg {
public:
    CRhythm();
    CRhythm& operator=(const CRhythm& src);

    std::string m_strGroupName;
    std::string m_strPatternName;
    std::string m_strFileName;
};

// A chord name written above a staff (kind 69). Control point 0 belongs to the name, 1 to the fret board,
// 2 to the rhythm pattern. Owns its rhythm pattern.
class CChordSymbol : public CKvMsg {
public:
    CChordSymbol();
    ~CChordSymbol() override;
    CChordSymbol& operator=(const CChordSymbol& src);

    // Copies the chord data (not the common symbol part) from another chord symbol; returns 1.
    int CreateFrom(CKvMsg* pSource);

    // Record packing: before the common symbol record is written, the link id carries
    // (bass << 16) | root and the value word (show name << 8) | show fret board; the reader takes them back.
    void PackRecordWords();
    void UnpackRecordWords();

    std::int16_t m_nRootNo = 0;  // root index
    std::int16_t m_nBassNo = 0;  // 0 = no bass, else bass index + 1
    CChordSurfix m_Surfix;
    CFretBoard m_FretBoard;
    std::int16_t m_nFontSize = 0;  // tenths of a point; the engine-wide chord point size when created
    std::string m_strFaceName = kMusicFontFace;
    std::int32_t m_bShowName = 1;
    std::int32_t m_bShowFret = 0;
    std::unique_ptr<CRhythm> m_pRhythm;

private:
    void copyChordData(const CChordSymbol& src);
};
