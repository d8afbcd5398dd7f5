// The command ids the program document answers (the resource's menu, tool-bar and accelerator ids).
#pragma once

#include <cstdint>

namespace partivona::DocCmd {

// Framework edit commands.
inline constexpr std::uint32_t Clear = 57632;
inline constexpr std::uint32_t Copy = 57634;
inline constexpr std::uint32_t Cut = 57635;
inline constexpr std::uint32_t Paste = 57637;
inline constexpr std::uint32_t Undo = 57643;
inline constexpr std::uint32_t Redo = 57644;

// Structure dialogs.
inline constexpr std::uint32_t MeasureNumbers = 25075;
inline constexpr std::uint32_t ScoreType = 25085;
inline constexpr std::uint32_t MeasuresPerBlock = 26263;
inline constexpr std::uint32_t InsertPages = 25077;
inline constexpr std::uint32_t DeletePages = 25082;
inline constexpr std::uint32_t ConnectStaves = 25081;
inline constexpr std::uint32_t KeySignature = 25071;
inline constexpr std::uint32_t InsertMeasures = 25068;
inline constexpr std::uint32_t DeleteMeasures = 25069;
inline constexpr std::uint32_t Pitch = 25060;
inline constexpr std::uint32_t Tempo = 25070;
inline constexpr std::uint32_t TimeSignature = 25072;
inline constexpr std::uint32_t InsertStaves = 25078;
inline constexpr std::uint32_t DeleteStaves = 25079;
inline constexpr std::uint32_t StaffView = 26253;
inline constexpr std::uint32_t NoteReport = 30801;
inline constexpr std::uint32_t FileInfo = 26308;

// Voice-wise note operations on the selection.
inline constexpr std::uint32_t StemUp = 25053;
inline constexpr std::uint32_t StemDown = 25054;
inline constexpr std::uint32_t StemAuto = 25055;
inline constexpr std::uint32_t VoiceFirst = 25910;  // 25910..25917: move to voice 1..8
inline constexpr std::uint32_t VoiceLast = 25917;
inline constexpr std::uint32_t Enharmonic = 25050;
inline constexpr std::uint32_t Sharp = 25051;
inline constexpr std::uint32_t Flat = 25052;
inline constexpr std::uint32_t SubBeam = 26261;
inline constexpr std::uint32_t Unbeam = 26288;
inline constexpr std::uint32_t Tie = 25056;
inline constexpr std::uint32_t Slur = 25057;
inline constexpr std::uint32_t BeamGroup = 25058;
inline constexpr std::uint32_t BeamBeat = 25059;
inline constexpr std::uint32_t Chord = 25063;
inline constexpr std::uint32_t Grace = 25065;
inline constexpr std::uint32_t MoveUp = 25900;
inline constexpr std::uint32_t MoveDown = 25901;
inline constexpr std::uint32_t MoveLeft = 25902;
inline constexpr std::uint32_t MoveRight = 25903;
inline constexpr std::uint32_t StaffBelow = 30803;
inline constexpr std::uint32_t StaffAbove = 30804;

// Block measure counts and ossias.
inline constexpr std::uint32_t BlockMoreMeasures = 26283;
inline constexpr std::uint32_t BlockFewerMeasures = 26284;
inline constexpr std::uint32_t DeleteOssia = 26257;

// Options and view commands.
inline constexpr std::uint32_t OptionsFirst = 25039;  // 25039..25041 mapped as one range
inline constexpr std::uint32_t AutoBeam = 25040;
inline constexpr std::uint32_t AutoPosition = 25041;
inline constexpr std::uint32_t ScoreOption = 26319;
inline constexpr std::uint32_t Redraw = 26307;
// A new score that holds the caret's staff of this one as a part.
inline constexpr std::uint32_t ExtractPart = 30842;

}  // namespace partivona::DocCmd
