// The converters of the second Encore pass for glyph, line and shape symbols (enc_glyphs.cpp), texts,
// lyrics, chord symbols and tempo marks (enc_texts.cpp), and its document-wide steps: continuing ties,
// octave lines and staff-name positions (enc_document_steps.cpp); and the document texts of the Encore
// title block, which the import route calls after the passes.
//
// Every symbol converter answers 1 when the symbol was added or dropped by a rule, 0 when an add failed.
// A symbol is dropped when its data is too short for a field the converter reads, when an index it holds
// (text entry, root letter, staff, verse above 8) lies outside what the score has, or when its extent
// reaches past the last Encore measure. Font indexes outside the font map give font 0.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/import/enc_convert.h"
#include "engine/import/enc_records.h"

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

// The beat unit of a metronome byte: the low seven bits, plus 4 (the dotted unit) when bit 7 is set.
std::uint8_t EncBeatUnit(std::uint8_t beat);

// Text lines of title or copyright records: the text-run items of each non-empty record (cut to 64 or 128
// bytes on a character boundary) appended to out; the number of bytes written. width and height are set to 0.
int EncToKVC_MakeText(CKvDoc& doc, CEncDoc& enc, const ENC_SUBTITTLE* first, int count, std::vector<std::uint8_t>& out,
                      std::int32_t& width, std::int32_t& height);
int EncToKVC_MakeText(CKvDoc& doc, CEncDoc& enc, const ENC_COPYRIGHT* first, int count, std::vector<std::uint8_t>& out,
                      std::int32_t& width, std::int32_t& height);
// The title lines as up to three text groups of the first page; the copyright on every step-th page; the
// page header and footer symbols' head bytes. The progress argument is not used.
void EncToKVC_Title(CKvDoc& doc, quorbel::LoadProgress* progress, CEncDoc& enc);
void EncToKVC_Copyright(CKvDoc& doc, quorbel::LoadProgress* progress, CEncDoc& enc);
void EncToKVC_Header(CKvDoc& doc, quorbel::LoadProgress* progress, CEncDoc& enc);
void EncToKVC_Footer(CKvDoc& doc, quorbel::LoadProgress* progress, CEncDoc& enc);
