#pragma once

#include <cstdint>
#include <string>

class CKvMeas;
class CKvMsg;

// Musical time of symbols and measures: durations, start times and the order of symbols in a measure.
// Times are ticks from the start of the measure; the quarter note is the system's m_nTimeBase (240 for a
// new system). Durations of notes, rests, chords and beam groups come from CKvMsg::CalcPlayTime.
namespace quorbel {

inline constexpr std::uint32_t kDefaultQuarter = 240;  // ticks per quarter when a score gives none
inline constexpr int kVoiceCount = 8;                  // voices of a staff

// The MIDI-file-read switch (SetMidiFileRead / GetMidiFileRead): while it is on, start times leave the
// stored start time alone so that the MIDI import can compare against it.
void setMidiFileRead(bool on);
bool midiFileRead();

// ---- symbols ----------------------------------------------------------------------------------------

// Base duration of a note value code (0 double whole .. 8 128th): ((256 >> code) * quarter) >> 5.
int baseDuration(int code, std::uint32_t quarter);
// CKvMsg::GetPlayTimeDouble: the exact duration with the tuplet ratio in floating point; a beam group sums
// its members and stores the truncated sum; grace notes and other kinds answer 0.
double playTimeDouble(CKvMsg& msg);
// CKvMsg::GetStartTime: note, rest, chord: the start time; beam group: the smallest non-negative start of
// its members; otherwise (and an empty beam group) 32767.
short startTimeOf(CKvMsg& msg);
// CKvMsg::UpdateStartTime: sets the start time of a symbol and of what it contains.
void setStartTime(CKvMsg& msg, short time, bool midiRead, bool adjust);
// CKvMsg::SetStartTimeByXPos: a note, rest or chord takes its start from its x in its measure.
void setStartTimeByX(CKvMsg& msg);
// CKvMsg::GetSortedIndex: where member goes into this chord or beam group; -1 for a note that already
// stands at the same x and y.
short sortedMemberIndex(CKvMsg& container, const CKvMsg& member);
// CKvMsg::AddMsg on a chord or beam group: inserts at sortedMemberIndex; -1 (nothing inserted) for a
// duplicate note.
int addMember(CKvMsg& container, CKvMsg* member, std::uint8_t bOwner, int bParentIsThis);
// CKvMsg::BeamXsort: orders a beam group's members by x, takes its x and x2 from its ends and recomputes
// the start times of its voice.
void beamXsort(CKvMsg& beam, int flag);
// CKvMsg::GetUpDownPos: vertical extent.
void upDownPos(CKvMsg& msg, short* top, short* bottom);
// CKvMsg::PtInRect(x, voice): the symbol's kind when x hits it along the measure, else -1.
short hitAlongX(CKvMsg& msg, short x, std::uint8_t voice);

// ---- measures -----------------------------------------------------------------------------------------

// CKvMeas::GetPakTime: count beats of the note value 1/unit, in ticks. unit must not be 0.
std::uint32_t pakTime(const CKvMeas& meas, std::uint32_t unit, std::uint32_t count);
// CKvMeas::StringToI: the leading number of a composite time-signature text ("3+2"); the rest from the
// '+' on stays in text.
short stringToI(std::string& text);
// CKvMeas::GetStringValue: the sum of the parts ("3+2+2" gives 7); empties text.
short stringValue(std::string& text);
// CKvMeas::UpdatePlayTime: recomputes the durations of the measure's direct children of that voice
// (0 = every voice).
void updatePlayTime(CKvMeas& meas, std::uint8_t voice);
// CKvMeas::UpdateStartTime(voice, ..., adjust): start times by running sums, voice by voice (voice 0:
// voices 1 to 7).
void updateStartTime(CKvMeas& meas, std::uint8_t voice, bool adjust);
// CKvMeas::UpdateStartTimeOnMove: running sums of the integer durations in x order.
void updateStartTimeOnMove(CKvMeas& meas, std::uint8_t voice);
// CKvMeas::GetStartTime(newSymbol): the start time of a symbol about to be inserted at its x; -1 when
// there is none.
short startTimeForNew(CKvMeas& meas, CKvMsg& newSymbol);
// CKvMeas::AddMsg: adds a symbol in x order; 0 when the measure holds a multi-measure rest first.
int addToMeasure(CKvMeas& meas, CKvMsg* msg, std::uint8_t bOwner);
// CKvMeas::GetSortedIndex: the index of the first direct child whose x is not smaller.
short measSortedIndex(CKvMeas& meas, const CKvMsg& msg);
// CKvMeas::GetLeftNoteIndex.
short leftNoteIndex(CKvMeas& meas, short index, const CKvMsg& msg);
// CKvMeas::SetFlag2Note: ORs bits into the notes at x of that voice (0 = any).
void setFlagToNotes(CKvMeas& meas, short x, std::uint8_t voice, std::uint16_t bits);
// CKvMeas::GetPeakupMeasTime(voice, check): the unfilled time of a voice at the measure's end (voice 0:
// of the fullest voice); 0 with check set on a measure that is not a pickup.
long unfilledTime(CKvMeas& meas, std::uint8_t voice, bool check);

}  // namespace quorbel
