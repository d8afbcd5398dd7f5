#pragma once

#include <array>
#include <cstdint>

class CKvMeas;
class CKvMsg;

// Note values and rests: choosing a value and dots for a length, filling a voice with rests, splitting a
// note over bar lines, grace notes and the note copy.
// Note value index: 0 breve, 1 whole, 2 half, 3 quarter ... 8 128th, 9 256th.
namespace quorbel {

inline constexpr int kNoteValueCount = 10;
using DurationTable = std::array<std::uint16_t, kNoteValueCount>;

// CKvMeas::PrepGuess(quarter): entries 1..9 = 4q, 2q, q, q/2 ... (entry 0 unused).
DurationTable durationTable(std::uint32_t quarter);

// CKvMsg::CalcNoteRestKind(q, length, grid): sets value and dots of msg for a length rounded to the grid
// (4q / grid ticks). 1 found, -1 none. The table is derived from q on every call, so it never depends on
// an earlier call having prepared it.
short calcNoteRestKind(CKvMsg& msg, std::uint32_t quarter, std::uint32_t length, short grid);

// CKvDoc::GetNoteKind for a quarter of q ticks: the value and up to three dots of a length.
void noteKindForLength(int length, std::uint32_t quarter, int& value, int& dots);

// CKvMeas::FillRest(voice): rests for the unfilled end of each voice (voice 0: voices 1..8); an empty
// voice gets none.
void fillRest(CKvMeas& meas, std::uint8_t voice);
// CKvMeas::MakeRests(voice, q, grid): rests for the gaps between the notes of a voice and for its end
// once a gap exists. 1, or 0 when a rest cannot be created.
short makeRests(CKvMeas& meas, std::uint8_t voice, std::uint32_t quarter, short grid);
// CKvMeas::SplitNote(symbol, x): places a note or chord whose start (its start time, relative to meas)
// overflows the measure as pieces in meas and the following measures of the staff. symbol itself is not
// added anywhere; x is the position counter of the pieces in meas. Each piece is tied to the next with the
// document's tie shape.
void splitNote(CKvMeas& meas, CKvMsg& symbol, int& x);

// CKvMsg::IsGraceNote: a note or chord with the grace flag.
int isGraceNote(const CKvMsg& msg);
// CKvMsg::MakeGraceNote: toggles the grace state.
void makeGraceNote(CKvMsg& msg);
// CKvMsg::CopyNoteMsg: copies the note fields of src (not id, parent, children or control points).
void copyNoteMsg(CKvMsg& dst, const CKvMsg& src);

}  // namespace quorbel
