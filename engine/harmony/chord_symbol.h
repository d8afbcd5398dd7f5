#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/harmony/chord_surfix.h"
#include "engine/harmony/fret_board.h"
#include "engine/harmony/rtm_data.h"
#include "engine/model/kv_msg.h"
#include "engine/model/text_helpers.h"

// The chord symbol family: a chord name written above a staff (Am7/G) with its root, bass, suffix, an
// embedded fret diagram and an optional accompaniment pattern.

// An accompaniment pattern attached to a chord symbol (kind 71): its group, its entry and its data. x and
// y are offsets from the chord symbol.
//
// Record: the common symbol record, the group name, the pattern name and the file name (each a 16-bit
// length and the bytes), then the pattern data's record.
class CRhythm : public CKvMsg {
public:
    CRhythm();
    CRhythm(const CRhythm& src) : CRhythm() { *this = src; }
    CRhythm& operator=(const CRhythm& src);

    // In the selection colour when selected and bPlain is 0, else its own; the device context is left as
    // found. Returns DrawFrame's rectangle.
    virtual CRect Draw(CDC* pDC, short nZoom, int dx, int dy, int bPlain);
    // The pattern name in a bold font of string 62132's face, nZoom tenths of a point, top-left aligned at
    // (x + dx, y x nZoom / 100 + dy); returns (0, 0, text width, text height).
    virtual CRect DrawFrame(CDC* pDC, short nZoom, int dx, int dy);
    // 1, or 0 when the common record or a field does not fit.
    virtual int ReadFromMem(platform::ByteReader& in);
    virtual int WriteToMem(platform::ByteWriter& out);

    std::string GetRtmGrpName() const { return m_strGroupName; }
    std::string GetRtmPatName() const { return m_RhythmInfo.m_strRhythmName; }
    std::string GetRtmFileName() const { return m_RhythmInfo.m_strFileName; }

    std::string m_strGroupName;
    RHYTHM_INFO m_RhythmInfo;
    CRtmData m_RtmData;
};

// A chord name above a staff (kind 69). Control point 0 belongs to the name, 1 to the fret board, 2 to the
// rhythm pattern. Owns its rhythm pattern. Its drawing stores its two drawing-origin words in m_nX2 and
// m_nY2.
//
// Record in a document: the common symbol record, whose link id carries (bass << 16) | root and whose
// value word carries (show name << 8) | show diagram, then WriteToMem's record: the suffix record, the fret
// board record, a 16-bit has-rhythm word (1 or 0) and the rhythm's record when it is 1.
class CChordSymbol : public CKvMsg {
public:
    CChordSymbol();
    ~CChordSymbol() override;
    CChordSymbol& operator=(const CChordSymbol& src);

    // Draws the name, the diagram and the rhythm (chord_symbol_draw.cpp). pChordFont is the document's
    // chord font, or null for the built-in fonts. Rebuilds control points 0 (name), 1 (diagram) and 2
    // (rhythm; empty when none is shown), stores (dx, dy) in m_nX2 and m_nY2, and returns the union of
    // the parts' rectangles relative to the drawing origin. The device context is left as found.
    virtual CRect Draw(CDC* pDC, const LOGFONTA* pChordFont, short nZoom, int dx, int dy, int bPlain);
    // Draws the chord name at zoom nZoom with its base line at (x, y), the origin of Draw; returns its
    // rectangle relative to that point.
    virtual CRect DrawFrame(CDC* pDC, const LOGFONTA* pChordFont, short nZoom, int dx, int dy);

    using CKvMsg::Initialize;
    // Fills this symbol from the chord picker's preview: root, bass, suffix, flags, fret board (in the
    // source's colour), rhythm, the x and y positions and the drawing-origin words.
    void Initialize(const CChordSymbol* pSource);
    // Copies the chord data (not the common symbol part) from another chord symbol; returns 1.
    int CreateFrom(CKvMsg* pSource);
    // The symbol's colour and its fret board's.
    void SetColor(COLORREF color);

    // Record packing of the common record's words (before writing, after reading).
    void PackRecordWords();
    void UnpackRecordWords();
    // The record after the common one. Reading takes root, bass and flags from the common record's words
    // (a root or bass outside its range becomes 0) and fails on a damaged part.
    int WriteToMem(platform::ByteWriter& out);
    int ReadFromMem(platform::ByteReader& in);

    // Reads the diagram of this chord for the board's instrument from the fret profile at path; TRUE when
    // a non-empty diagram was found.
    int ReadFretInfo(const std::string& profilePath);
    // The fret profile of the board's instrument; empty without a current folder.
    std::string fretProfilePath() const;

    // Root number from an older letter index (0 C .. 6 B) and accidental (1 sharp, 2 flat).
    static std::int16_t RootNoFromOldVersion(int nLetter, int nAccidental);

    // Completes a chord made by the foreign score import, which sets beforehand: m_nRootNo the root's letter
    // index, m_nBassNo the bass's letter index (-1 for none), m_wValue the root's accidental in its low byte
    // and the bass's in its high byte, m_bShowFret 1 when the chord shows its diagram; and the position.
    // suffixKey is the imported suffix text (code-page bytes). Returns 1.
    int MakeFromEncChordSymbol(const std::string& suffixKey);
    // Replaces name by its entry in the conversion profile's old-name section; TRUE when there is one.
    int ConvertSurfixFromOld(std::string& name) const;
    // Builds the suffix's mark-up from an old flat suffix text.
    void AnalyzeOldSurfixName(const std::string& oldName);
    // Converts a chord name of an older document (kind 22 or 23 fields and head, as read) into this form.
    int MakeFromOldChordSymbol();
    // Re-aligns the suffix's name and steps with the engine's suffix table.
    void CorrectSufixInfo();

    std::int16_t m_nRootNo = 0;  // 0 (C) .. 21 (Fb), see chord_root_bass.h
    std::int16_t m_nBassNo = 0;  // 0 = no bass, else 1 .. 22
    CChordSurfix m_Surfix;
    CFretBoard m_FretBoard;
    std::int16_t m_nFontSize = 0;  // tenths of a point; the engine-wide chord point size when created
    std::string m_strFaceName = kMusicFontFace;
    std::int32_t m_bShowName = 1;
    std::int32_t m_bShowFret = 0;
    std::unique_ptr<CRhythm> m_pRhythm;

private:
    void copyChordData(const CChordSymbol& src);
    void takeTableSteps(const CChordSurfix* tableSurfix);
};

namespace quorbel {
// The suffix table the engine completes chord symbols from (engine_globals.h).
CChordSurfixProc& chordSurfixTable();
}  // namespace quorbel
