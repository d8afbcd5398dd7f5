// The converters of the second Encore pass that another part of the import builds: glyph, line and shape
// symbols, texts, lyrics, chord symbols, tempo marks, octave lines, continuing ties and staff-name
// positions. Until they are built, enc_pending_links.cpp stands in: each symbol converter drops its symbol
// (result 1, a debug log line) and the document-wide steps do nothing.
#pragma once

#include <cstdint>

#include "engine/import/enc_convert.h"

class CEncSystem;

// Point symbols: the Encore document, the symbol, the native measure, the voice v (1 to 16).
int EncToKVC_Dynamic1(CKvDoc& doc, CEncDoc& enc, const CEncSymbol& symbol, CKvMeas& meas, std::uint8_t v);
int EncToKVC_Dynamic2(CKvDoc& doc, CEncDoc& enc, const CEncSymbol& symbol, CKvMeas& meas, std::uint8_t v);
int EncToKVC_Segno(CKvDoc& doc, CEncDoc& enc, const CEncSymbol& symbol, CKvMeas& meas, std::uint8_t v);
int EncToKVC_DalSegno(CKvDoc& doc, CEncDoc& enc, const CEncSymbol& symbol, CKvMeas& meas, std::uint8_t v);
int EncToKVC_RepeatMeas(CKvDoc& doc, CEncDoc& enc, const CEncSymbol& symbol, CKvMeas& meas, std::uint8_t v);
int EncToKVC_Cesura(CKvDoc& doc, CEncDoc& enc, const CEncSymbol& symbol, CKvMeas& meas, std::uint8_t v);
int EncToKVC_Breath(CKvDoc& doc, CEncDoc& enc, const CEncSymbol& symbol, CKvMeas& meas, std::uint8_t v);
int EncToKVC_Flower(CKvDoc& doc, CEncDoc& enc, const CEncSymbol& symbol, CKvMeas& meas, std::uint8_t v);
int EncToKVC_Slide1(CKvDoc& doc, CEncDoc& enc, const CEncSymbol& symbol, CKvMeas& meas, std::uint8_t v);
int EncToKVC_Slide2(CKvDoc& doc, CEncDoc& enc, const CEncSymbol& symbol, CKvMeas& meas, std::uint8_t v);
int EncToKVC_Slide3(CKvDoc& doc, CEncDoc& enc, const CEncSymbol& symbol, CKvMeas& meas, std::uint8_t v);
int EncToKVC_Slide4(CKvDoc& doc, CEncDoc& enc, const CEncSymbol& symbol, CKvMeas& meas, std::uint8_t v);
int EncToKVC_MarkUp(CKvDoc& doc, CEncDoc& enc, const CEncSymbol& symbol, CKvMeas& meas, std::uint8_t v);
int EncToKVC_MarkDown(CKvDoc& doc, CEncDoc& enc, const CEncSymbol& symbol, CKvMeas& meas, std::uint8_t v);
int EncToKVC_MarkBigDown(CKvDoc& doc, CEncDoc& enc, const CEncSymbol& symbol, CKvMeas& meas, std::uint8_t v);
int EncToKVC_MidiMsg(CKvDoc& doc, CEncDoc& enc, const CEncSymbol& symbol, CKvMeas& meas, std::uint8_t v);
// Extent symbols: also the Encore system and measure and the current measure index n.
int EncToKVC_Graphic(CKvDoc& doc, CEncDoc& enc, const CEncSystem& system, CEncMeas& encMeas, int n, const CEncSymbol& symbol,
    CKvMeas& meas, std::uint8_t v);
int EncToKVC_Crescendo(CKvDoc& doc, CEncDoc& enc, const CEncSystem& system, CEncMeas& encMeas, int n, const CEncSymbol& symbol,
    CKvMeas& meas, std::uint8_t v);
int EncToKVC_InversN(CKvDoc& doc, CEncDoc& enc, const CEncSystem& system, CEncMeas& encMeas, int n, const CEncSymbol& symbol,
    CKvMeas& meas, std::uint8_t v);
int EncToKVC_InversM(CKvDoc& doc, CEncDoc& enc, const CEncSystem& system, CEncMeas& encMeas, int n, const CEncSymbol& symbol,
    CKvMeas& meas, std::uint8_t v);
int EncToKVC_PageSlur(CKvDoc& doc, CEncDoc& enc, const CEncSystem& system, CEncMeas& encMeas, int n, const CEncSymbol& symbol,
    CKvMeas& meas, std::uint8_t v);
int EncToKVC_Alpegio(CKvDoc& doc, CEncDoc& enc, const CEncSystem& system, CEncMeas& encMeas, int n, const CEncSymbol& symbol,
    CKvMeas& meas, std::uint8_t v);
int EncToKVC_PolyLine(CKvDoc& doc, CEncDoc& enc, const CEncSystem& system, CEncMeas& encMeas, int n, const CEncSymbol& symbol,
    CKvMeas& meas, std::uint8_t v);
int EncToKVC_TwoLines(CKvDoc& doc, CEncDoc& enc, const CEncSystem& system, CEncMeas& encMeas, int n, const CEncSymbol& symbol,
    CKvMeas& meas, std::uint8_t v);
int EncToKVC_Trill(CKvDoc& doc, CEncDoc& enc, const CEncSystem& system, CEncMeas& encMeas, int n, const CEncSymbol& symbol,
    CKvMeas& meas, std::uint8_t v);
int EncToKVC_Pedal(CKvDoc& doc, CEncDoc& enc, const CEncSystem& system, CEncMeas& encMeas, int n, const CEncSymbol& symbol,
    CKvMeas& meas, std::uint8_t v);
int EncToKVC_MeasText(CKvDoc& doc, CEncDoc& enc, const CEncSystem& system, CEncMeas& encMeas, int n, const CEncSymbol& symbol,
    CKvMeas& meas, std::uint8_t v);
int EncToKVC_Metronome(CKvDoc& doc, CEncDoc& enc, const CEncSystem& system, CEncMeas& encMeas, int n, const CEncSymbol& symbol,
    CKvMeas& meas, std::uint8_t v);
// Lyrics (kind 6) and chord symbols (kind 7): the Encore system and measure, the symbol, the measure, v.
int EncToKVC_Lyric(CKvDoc& doc, CEncDoc& enc, const CEncSystem& system, CEncMeas& encMeas, const CEncSymbol& symbol,
                   CKvMeas& meas, std::uint8_t v);
int EncToKVC_ChordSymbol(CKvDoc& doc, CEncDoc& enc, const CEncSystem& system, CEncMeas& encMeas,
                         const CEncSymbol& symbol, CKvMeas& meas, std::uint8_t v);

// The ties that leave their measure; voice is replaced by each tie's own. 1, or 0 when a free slur could
// not be added.
int EncToKVC_NoneProcTie(CKvDoc& doc, CEncDoc& enc, const quorbel::enc::ContinuingTies& ties, std::uint8_t voice);
// Octave lines of every staff (their own progress).
void EncToKVC_8vab(CKvDoc& doc, quorbel::LoadProgress* progress, CEncDoc& enc);
// Staff-name positions.
void EncToKVC_StaffNamePos_Correction(CKvDoc& doc, CEncDoc& enc);
