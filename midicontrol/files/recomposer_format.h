// The layout of Recomposer files: header offsets per kind, the track head, the commands.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "midicontrol/files/recomposer.h"

namespace plindor::rcp {

inline constexpr std::string_view kRcpId = "RCM-PC98V2.0(C)COME ON MUSIC";
inline constexpr std::string_view kG36Id = "COME ON MUSIC RECOMPOSER RCP3.0";
inline constexpr std::size_t kIdBytes = 32;
inline constexpr std::size_t kRcpTitleBytes = 64;  // what recognition reads after the identification

// Header fields and the first track, by offset.
struct Layout {
    std::size_t trackCountAt;
    std::size_t timeBaseLowAt;
    std::size_t timeBaseHighAt;
    std::size_t tempoAt;
    std::size_t numeratorAt;
    std::size_t denominatorAt;
    std::size_t keyAt;  // 32 and above read as 0; the key is not kept
    std::size_t biasAt;
    std::size_t userExclusiveAt;  // eight entries of a 24-byte name and 24 data bytes
    std::size_t firstTrackAt;
};

inline constexpr Layout kRcpLayout{486, 448, 487, 449, 450, 451, 452, 453, 1030, 1414};
inline constexpr Layout kG36Layout{520, 522, 523, 524, 526, 527, 528, 529, 2920, 3304};
// G18 and G36 with 80 unused bytes at 712: rhythm at 792, user exclusives at 2840.
inline constexpr Layout kG36ShortLayout{520, 522, 523, 524, 526, 527, 528, 529, 2840, 3224};

inline constexpr std::size_t kUserExclusives = 8;
inline constexpr std::size_t kUserExclusiveNameBytes = 24;
inline constexpr std::size_t kUserExclusiveDataBytes = 24;
inline constexpr std::size_t kUserExclusiveBytes = kUserExclusiveNameBytes + kUserExclusiveDataBytes;

inline constexpr std::size_t kCommentBytes = 36;  // the track comment: its name
// Track head: size (2 bytes; 4 in G18 and G36, the low 2 used), number, rhythm flag, channel, key
// shift, step shift, mode, comment.
constexpr std::size_t trackSizeBytes(RcpKind kind) { return kind == RcpKind::Rcp || kind == RcpKind::R36 ? 2 : 4; }
constexpr std::size_t trackHeadBytes(RcpKind kind) { return trackSizeBytes(kind) + 6 + kCommentBytes; }
constexpr std::size_t eventBytes(RcpKind kind) { return kind == RcpKind::Rcp || kind == RcpKind::R36 ? 4 : 6; }

inline constexpr std::uint8_t kChannelOff = 255;
inline constexpr std::uint8_t kMaxStepShift = 99;
inline constexpr std::uint8_t kDefaultTempo = 120;  // beats per minute
inline constexpr std::uint8_t kMinTempo = 8;
inline constexpr std::uint8_t kMaxTempo = 250;
inline constexpr std::uint8_t kMaxBias = 36;
inline constexpr std::uint16_t kDefaultTimeBase = 48;  // for a time base of 0
inline constexpr int kKeyShiftWraps = 64;              // shifts above it count from -128

enum class Command : std::uint8_t {
    Note,              // 0x00-0x7F
    UserExclusive,     // 0x90-0x97
    ChannelExclusive,  // 0x98
    DeviceExclusive,   // 0xD1, 0xD3, 0xDE
    Tempo,             // 0xE7
    Control,           // 0xEB
    Program,           // 0xEC
    PitchBend,         // 0xEE
    LoopEnd,           // 0xF8
    LoopStart,         // 0xF9
    SameMeasure,       // 0xFC
    MeasureEnd,        // 0xFD
    TrackEnd,          // 0xFE
    Skipped,           // known, not played: advances by its step
    Ignored,           // 0xF5, 0xF6 comments, 0xF7 continuations and the unknown: no advance
};

constexpr Command commandOf(std::uint8_t c) {
    if (c < 0x80) return Command::Note;
    if (c >= 0x90 && c <= 0x97) return Command::UserExclusive;
    switch (c) {
    case 0x98: return Command::ChannelExclusive;
    case 0xD1:
    case 0xD3:
    case 0xDE: return Command::DeviceExclusive;
    case 0xE7: return Command::Tempo;
    case 0xEB: return Command::Control;
    case 0xEC: return Command::Program;
    case 0xEE: return Command::PitchBend;
    case 0xF8: return Command::LoopEnd;
    case 0xF9: return Command::LoopStart;
    case 0xFC: return Command::SameMeasure;
    case 0xFD: return Command::MeasureEnd;
    case 0xFE: return Command::TrackEnd;
    case 0xC0:
    case 0xC1:
    case 0xC2:
    case 0xC3:
    case 0xD0:
    case 0xD2:
    case 0xDC:
    case 0xDD:
    case 0xDF:
    case 0xE1:
    case 0xE2:
    case 0xE5:
    case 0xE6:
    case 0xEA:
    case 0xED: return Command::Skipped;
    default: return c >= 0xC5 && c <= 0xCF ? Command::Skipped : Command::Ignored;
    }
}

constexpr bool advancesTime(Command c) {
    switch (c) {
    case Command::Note:
    case Command::UserExclusive:
    case Command::ChannelExclusive:
    case Command::DeviceExclusive:
    case Command::Tempo:
    case Command::Control:
    case Command::Program:
    case Command::PitchBend:
    case Command::Skipped: return true;
    case Command::LoopEnd:
    case Command::LoopStart:
    case Command::SameMeasure:
    case Command::MeasureEnd:
    case Command::TrackEnd:
    case Command::Ignored: return false;
    }
    return false;
}

inline constexpr std::uint8_t kContinuation = 0xF7;

// Exclusive assembly.
inline constexpr std::size_t kMaxInlineExclusive = 1024;
inline constexpr std::uint8_t kFirstParameter = 0x80;
inline constexpr std::uint8_t kSecondParameter = 0x81;
inline constexpr std::uint8_t kChannelByte = 0x82;
inline constexpr std::uint8_t kChecksumStart = 0x83;
inline constexpr std::uint8_t kChecksum = 0x84;
inline constexpr std::uint8_t kExclusiveStart = 0xF0;
inline constexpr std::uint8_t kExclusiveEnd = 0xF7;

// Tempo: 0xE7's first parameter is a share of 64 of the header tempo.
inline constexpr std::int64_t kTempoScale = 3840000000;  // 60000000 x 64
inline constexpr std::uint8_t kTempoShareOne = 64;
inline constexpr int kRampTicks = 2;  // a gradual change puts a tempo event every 2 ticks

inline constexpr std::size_t kMaxLoopLevels = 16;
inline constexpr std::uint32_t kEndlessLoop = 255;  // RCP and R36: played once
inline constexpr std::int64_t kMaxLoopSeconds = 600;
inline constexpr std::size_t kMaxSameMeasureChain = 64;

// Signatures a measure of another length may take, tried in this order.
inline constexpr std::array<std::array<std::uint8_t, 2>, 7> kLookAheadSignatures = {
    {{2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}, {3, 8}, {9, 8}}};
// One look-ahead reads at most this many events, and stops once the sum passes every candidate; a file
// reads at most kLookAheadBudget events ahead in all (measures of a tick or two, crossed by the
// thousand, would otherwise each read the track's rest).
inline constexpr std::size_t kMaxLookAheadEvents = 16384;
inline constexpr std::size_t kLookAheadBudget = std::size_t{1} << 22;

}  // namespace plindor::rcp
