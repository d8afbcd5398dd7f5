// The outside surface of the MIDI control module, shared by the module and the program: the type
// library, the class ids, and every member of the controls' dispatch and event interfaces with its
// dispatch id and argument types. The controls bind their members to these descriptions and the
// program's wrappers call through them, so the two sides cannot disagree.
//
// Argument types: short = std::int16_t, long = std::int32_t, string = std::string (8-bit characters),
// short* and long* out arguments, and caller-owned byte buffers (ByteBuffer: pointer and capacity) where
// the interface passes a buffer as short*.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/dispatch.h"
#include "platform/com/guid.h"

namespace varl {

using platform::com::ByteBuffer;
using platform::com::guidOf;
using platform::com::Method;
using platform::com::Property;
using S = std::int16_t;
using L = std::int32_t;
using Str = std::string;
using SP = std::int16_t*;
using LP = std::int32_t*;
using B = ByteBuffer;

// Identifiers, generated once for this module and never changed.
inline constexpr auto kTypeLibId = guidOf("{ABD5AE91-2DDD-423C-BCFE-6E85B1740C98}");
inline constexpr const char* kTypeLibName = "DUDOZULib";
// COM looks up a registered type library by its id and version together, so both numbers belong to
// its identity as much as the id does.
inline constexpr std::uint16_t kTypeLibMajor = 1;
inline constexpr std::uint16_t kTypeLibMinor = 0;

// Each of the three creatable controls has four ids: its dispatch interface, its event interface,
// its class and its property page. Clients ask an object for the interface ids and create it by
// the class id, so compiled programs carry these values and a changed one no longer finds its
// target.
inline constexpr auto kIidDVarlFile = guidOf("{F2F3B322-78A6-4097-BBAF-627F4BA4156F}");
inline constexpr auto kIidDVarlFileEvents = guidOf("{D44BE6E0-EA07-49F7-99D5-FAB6E3EE3531}");
inline constexpr auto kClsidVarlFile = guidOf("{7A9EDEF8-F6E0-4A4F-BC91-F03DF9F88ECB}");
inline constexpr auto kClsidVarlFilePropPage = guidOf("{4C4B3DA9-BA59-4BA4-AB77-64F26D248331}");
inline constexpr auto kIidDVarlPlay = guidOf("{3BE50956-22A2-4005-A648-E552FA5E09E9}");
inline constexpr auto kIidDVarlPlayEvents = guidOf("{C6EC2196-7F2E-4B74-A8C6-5FE433348830}");
inline constexpr auto kClsidVarlPlay = guidOf("{E08E2C5D-66BB-4FF7-96B4-91660B0DE6A0}");
inline constexpr auto kClsidVarlPlayPropPage = guidOf("{66BDEFA3-B7CE-4778-B077-8F3EA120FA10}");
inline constexpr auto kIidDVarlRec = guidOf("{6161220F-77BD-4BDD-A7D2-DD100041EADB}");
inline constexpr auto kIidDVarlRecEvents = guidOf("{52A97E46-7179-4870-9815-2BBBCB0CD9C2}");
inline constexpr auto kClsidVarlRec = guidOf("{F13EEEA9-FB80-429F-B12A-1686FA6F4D39}");
inline constexpr auto kClsidVarlRecPropPage = guidOf("{26EE8F94-54F2-450C-A1D5-7AC6ACAF1B4F}");
// The fourth control exists only in the type information: no class object, not registered.
inline constexpr auto kIidDVarlFunc = guidOf("{60425B7C-F2BA-4009-83E3-CDBD9D2BDEB5}");
// The func namespace describes no events for this interface.
inline constexpr auto kIidDVarlFuncEvents = guidOf("{79BA017D-EFB3-404F-95F8-F9E5CB98990B}");
inline constexpr auto kClsidVarlFunc = guidOf("{DF1079B8-01DA-437E-94D1-1167F7B58014}");

// Text names by which a caller can find a class without its class id; the last part is the
// version. The fourth control has none, since it is not registered.
inline constexpr const char* kProgIdVarlFile = "DuDozu.VarlFileCtrl.1";
inline constexpr const char* kProgIdVarlPlay = "DuDozu.VarlPlayCtrl.1";
inline constexpr const char* kProgIdVarlRec = "DuDozu.VarlRecCtrl.1";

// Miscellaneous status of every control: recompose on resize, cannot link inside, inside-out,
// activate when visible, set client site first.
inline constexpr std::uint32_t kControlMiscStatus = 0x20191;

// A stock COM id. It is negative, so it cannot collide with the positive ids given to the members
// below.
inline constexpr platform::com::DISPID kAboutBox = platform::com::DISPID_ABOUTBOX;

// File control _DVarlFile -------------------------------------------------------------------------------
namespace file {
// The number is the dispatch id. Callers may have it compiled in, so a number in use must not move
// or be given to another member. Properties and methods of one interface share the numbering:
// properties take 1 to 11 and methods go on from 12.
inline constexpr Property<1, L> lShortMsg{"lShortMsg"};
// Tells whether the other properties are current: 1 after SetCurrentEvent accepted an event, 0
// after it refused one.
inline constexpr Property<2, S> nIsShortMsg{"nIsShortMsg"};
// Measure, time and delay together place the start of the event; lEndMeasID, nEndTime and
// nEndDelay give its end in the same form.
inline constexpr Property<3, L> lMeasID{"lMeasID"};
inline constexpr Property<4, S> nTimeID{"nTimeID"};
inline constexpr Property<5, S> nDelay{"nDelay"};
inline constexpr Property<6, L> lEndMeasID{"lEndMeasID"};
inline constexpr Property<7, S> nEndTime{"nEndTime"};
inline constexpr Property<8, S> nEndDelay{"nEndDelay"};
inline constexpr Property<9, L> lStatus{"lStatus"};
inline constexpr Property<10, L> lReleaseMsg{"lReleaseMsg"};
inline constexpr Property<11, S> nType{"nType"};

inline constexpr Method<12, void> Test{"Test"};
// The template lists the id, the result type and then the arguments in call order: id 13, a short
// result, one string. The result is 0 for success and -1 both for a failed read and for a call
// made while other file work runs.
inline constexpr Method<13, S, Str> LoadFile{"LoadFile"};
inline constexpr Method<14, void> StartEvent{"StartEvent"};
inline constexpr Method<15, void, L> SetWndHandle{"SetWndHandle"};
inline constexpr Method<16, S> GetTrackNum{"GetTrackNum"};
inline constexpr Method<17, L, S> GetEventNum{"GetEventNum"};
inline constexpr Method<18, void, L, L, SP, SP, SP, LP, LP, LP> GetShortEvent{"GetShortEvent"};
// Track ids are long here, but short in GetEventNum, GetTrackName and SetCurrentEvent. The types
// are part of the interface, so each caller follows the description of the method it calls.
inline constexpr Method<19, L, L, L> GetLongEventSize{"GetLongEventSize"};
// The buffer carries its capacity beside the pointer, which lets the control cut the copy to fit.
inline constexpr Method<20, void, L, L, B> GetLongEvent{"GetLongEvent"};
inline constexpr Method<21, S, L, L, LP, LP, LP> GetNoteInfo{"GetNoteInfo"};
inline constexpr Method<22, L> GetMeasNum{"GetMeasNum"};
inline constexpr Method<23, void, L, SP, SP, LP, SP, SP, SP> GetMeasParam{"GetMeasParam"};
inline constexpr Method<24, S> GetSMFDeltaTime{"GetSMFDeltaTime"};
// Useful only while LoadFile or RcpToMidi is still running, so the call comes from a handler
// reached through their message pump.
inline constexpr Method<25, void> TerminateRead{"TerminateRead"};
inline constexpr Method<26, void> CalcMeasTime{"CalcMeasTime"};
// Fits in an EndRead handler, once the data has been taken over; during file work it raises an
// exception.
inline constexpr Method<27, void> ResetBuffer{"ResetBuffer"};
// After the track and event ids come the two short messages and the duration, then measure, beat,
// time, delay and type, and last the long message's buffer, its size and a reserved short. The
// five shorts in the middle have one type, so a swapped pair would still compile.
inline constexpr Method<28, S, L, L, LP, LP, LP, SP, SP, SP, SP, SP, B, SP, SP> GetMidiEvent{"GetMidiEvent"};
// The result is the length without the closing zero, or -1 without a usable buffer. A result of 0
// can mean an empty name or a missing track.
inline constexpr Method<29, S, S, B> GetTrackName{"GetTrackName"};
inline constexpr Method<30, S, S> GetChannelID{"GetChannelID"};
inline constexpr Method<31, S, Str> SaveFile{"SaveFile"};
inline constexpr Method<32, void, S> SetQuantNote{"SetQuantNote"};
inline constexpr Method<33, S> AnalySMF{"AnalySMF"};
// Yes or no travels as 1 or 0, since the results in these interfaces are short, long or void.
inline constexpr Method<34, S, S> ProgIsUsed{"ProgIsUsed"};
inline constexpr Method<35, S, S, S> KeyIsUsed{"KeyIsUsed"};
inline constexpr Method<36, void, S, S> ChangeProg{"ChangeProg"};
// Success is 1 here, not 0 as in LoadFile; -1 means there is no such event or that it is a long
// one.
inline constexpr Method<37, S, S, L> SetCurrentEvent{"SetCurrentEvent"};
inline constexpr Method<38, void, S> ReQuantize{"ReQuantize", false};
// Source path first, target second; both are strings, so the types do not catch a swap.
inline constexpr Method<39, S, Str, Str> RcpToMidi{"RcpToMidi", false};
// Stays outside the numbered run, so the next free id of this interface is 40.
inline constexpr Method<kAboutBox, void> AboutBox{"AboutBox"};

// Events _DVarlFileEvents.
inline constexpr platform::com::Event<1, S> UpdateProgress{"UpdateProgress"};
// Events are numbered from 1 on their own, because they belong to a separate interface: this 2
// does not clash with nIsShortMsg, also 2.
inline constexpr platform::com::Event<2> StartRead{"StartRead"};
// Comes only after a successful read, when the busy flag is already clear.
inline constexpr platform::com::Event<3> EndRead{"EndRead"};
inline constexpr platform::com::Event<4, B, S> OutMsg{"OutMsg"};  // text bytes with a zero, length + 1
}  // namespace file

// Play control _DVarlPlay -------------------------------------------------------------------------------
namespace play {
// Ids are unique within one interface only, so numbering starts again and a shared name can have
// another id: ResetBuffer is 27 in the file control and 4 here.
inline constexpr Method<1, void, S, L, L, L, B, S> AddMidiMsg{"AddMidiMsg"};
inline constexpr Method<2, void, S, S, L, L, S, S> AddNoteOff{"AddNoteOff"};
inline constexpr Method<3, void, S, S, L, L, L, S, S, L> AddNoteOn{"AddNoteOn"};
inline constexpr Method<4, void> ResetBuffer{"ResetBuffer"};
inline constexpr Method<5, void> PlayStart{"PlayStart"};
inline constexpr Method<6, void, L, L> PlayStep{"PlayStep"};
inline constexpr Method<7, void> PlayStop{"PlayStop"};
inline constexpr Method<8, void, L, L> SetNextPlayMeasID{"SetNextPlayMeasID"};
inline constexpr Method<9, void, S, S, S> SetPakToMeas{"SetPakToMeas"};
inline constexpr Method<10, S, S, S> SetStrmDevToTrack{"SetStrmDevToTrack"};
inline constexpr Method<11, void, S> SetTimeDiv{"SetTimeDiv"};
inline constexpr Method<12, void> Test{"Test"};
inline constexpr Method<13, S, S> StrmDevOpen{"StrmDevOpen"};
inline constexpr Method<14, S, S> StrmDevClose{"StrmDevClose"};
inline constexpr Method<15, S> GetMidiOutNumDevs{"GetMidiOutNumDevs"};
// PutDeviceName in varl_control.h takes a buffer and a short size in this same order and keeps
// within both the size and the buffer's capacity.
inline constexpr Method<16, S, S, B, S> GetDeviceName{"GetDeviceName"};
inline constexpr Method<17, S, S> IsOpen{"IsOpen"};
inline constexpr Method<18, void, L, L> SetPlayTimeToMeas{"SetPlayTimeToMeas"};
inline constexpr Method<19, S> GetPlayingMeasID{"GetPlayingMeasID"};
inline constexpr Method<20, S> IsPlaying{"IsPlaying"};
inline constexpr Method<21, void, L> OneMeasToScore{"OneMeasToScore"};
inline constexpr Method<22, S> GetPlayingBeatID{"GetPlayingBeatID"};
inline constexpr Method<23, void, S, L, B, S, S> DirectMidiOut{"DirectMidiOut"};
inline constexpr Method<24, void, S, S> SetMuteTrack{"SetMuteTrack"};
inline constexpr Method<25, void> Restart{"Restart"};
inline constexpr Method<26, S, Str> SaveFile{"SaveFile"};
inline constexpr Method<27, void, S> SetRepeatPlay{"SetRepeatPlay"};
inline constexpr Method<28, void, S> SetMainWnd{"SetMainWnd"};
inline constexpr Method<29, void, S> SetTempoInPlay{"SetTempoInPlay"};
inline constexpr Method<30, S, L> SetMidiOutVolume{"SetMidiOutVolume"};
inline constexpr Method<31, void, S, S> SetChannelVol{"SetChannelVol"};
inline constexpr Method<32, void, S, B, S> SetTrackName{"SetTrackName"};
inline constexpr Method<33, void, S, S> SetTrackVol{"SetTrackVol"};
inline constexpr Method<34, void, S> EnableTickPlay{"EnableTickPlay"};
inline constexpr Method<35, void, S, S, S, S, S, S, S> SetTickParam{"SetTickParam"};
inline constexpr Method<36, void, S, L> SetChannelVolInPlay{"SetChannelVolInPlay"};
inline constexpr Method<kAboutBox, void> AboutBox{"AboutBox"};
// The order of these lines does not set the ids, as each carries its own: 37 follows 36 although
// AboutBox stands between them.
inline constexpr Method<37, L> GetPlayingTime{"GetPlayingTime"};

// Events _DVarlPlayEvents (declared, never fired).
inline constexpr platform::com::Event<1, L, S, L> UpdatePlayPos{"UpdatePlayPos"};
}  // namespace play

// Record control _DVarlRec ------------------------------------------------------------------------------
namespace rec {
// Like the play interface, this one has no properties, so its methods begin at 1.
inline constexpr Method<1, S> GetMidiInNumDevs{"GetMidiInNumDevs"};
inline constexpr Method<2, S, S, B, S> GetDeviceName{"GetDeviceName"};
inline constexpr Method<3, S, S> DevOpen{"DevOpen"};
inline constexpr Method<4, S, S> DevClose{"DevClose"};
inline constexpr Method<5, void> RecordStart{"RecordStart"};
inline constexpr Method<6, void> RecordStop{"RecordStop"};
inline constexpr Method<7, S> RecordReset{"RecordReset"};
inline constexpr Method<8, S> GetRecordEventNum{"GetRecordEventNum"};
// The same arguments as the file control's GetMidiEvent without the track id: one index picks the
// event. PutEvent in varl_control.h fills a list of this shape, so the two descriptions should
// change together.
inline constexpr Method<9, S, L, LP, LP, LP, SP, SP, SP, SP, SP, B, SP, SP> GetMidiEvent{"GetMidiEvent"};
inline constexpr Method<10, void, L> SetOwnerWnd{"SetOwnerWnd"};
inline constexpr Method<11, void, S> DeleteBuffer{"DeleteBuffer"};
inline constexpr Method<kAboutBox, void> AboutBox{"AboutBox"};
}  // namespace rec

// The fourth control, type information only ---------------------------------------------------------
namespace func {
inline constexpr Method<1, S, Str> LoadFile{"LoadFile"};
// Returns nothing, while the file control's method of this name returns a short; the two belong to
// separate interfaces and need not agree.
inline constexpr Method<2, void> AnalySMF{"AnalySMF"};
inline constexpr Method<kAboutBox, void> AboutBox{"AboutBox"};
}  // namespace func

}  // namespace varl
