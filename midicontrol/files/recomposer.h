// Recomposer sequence files: reading into a song, and converting straight into a Standard MIDI File.
//
// Four kinds, told by the first 32 bytes and the file name's extension (any case): "RCM-PC98V2.0(C)COME
// ON MUSIC" is RCP, or R36 with ".r36"; "COME ON MUSIC RECOMPOSER RCP3.0" is G36, or G18 with ".g18".
// The file is read whole; each track's events are interpreted in file order (loops, same-measure
// references, gradual tempo changes, pending note offs) into timed MIDI events. In the song every
// event gets its measure, tick and beat; notes are paired as in a Standard MIDI File. The measures
// take the header's time signature; while the first track is read, a measure whose events add up to
// another length takes the first matching signature of 2/4, 3/4, 4/4, 5/4, 6/4, 3/8 and 9/8.
//
// Decisions, where the format leaves room:
//  - G18 and G36: the first track stands at 3304 (user exclusives at 2920); when no valid track head
//    stands there and one does at 3224 (80 unused bytes at 712, rhythm at 792, user exclusives at
//    2840), the file is read in that layout. A valid head: it fits, its size is at least the head and
//    within the file, and its events fill it in whole 6-byte steps.
//  - G18 and G36 events carry 16-bit step and gate values (bytes 2-3 and 4-5).
//  - A command's first parameter is its gate byte (byte 2; byte 4 in G18 and G36), its second the
//    velocity byte (byte 3; byte 1). A loop end's count is its step value.
//  - Exclusive messages are kept: system exclusive events (type 129, F0 ... F7). 0xD1 and 0xD3 build
//    messages of maker id 0x43, 0xDE of maker id 0x41; their checksum covers the bytes after 0x12.
//    The inline data of a channel exclusive (0x98) is the parameters of the command and of each 0xF7
//    continuation that follows it.
//  - A gradual tempo change moves linearly in microseconds per quarter note, one tempo event every 2
//    ticks, and reaches its target after as many steps as the second parameter says.
//  - A note of velocity 0 sounds nothing and makes no events.
//  - A track's step shift delays it by at most 99 ticks: a byte above 99 reads as 99, not as a
//    shift towards the start (the layout gives it no sign, unlike the key shift).
//  - A key struck again while an earlier note of it still sounds gets its note off at the new stroke,
//    before the new note on: the earlier note's pending note off would otherwise end the new note
//    long before its gate. Every note command keeps its stroke and its velocity.
//
// Hardening: the time base 0 reads as 48; tempo arithmetic is 64-bit; a track's size is bounded by the
// file and a size below the head gives an empty track; keys leaving 0-127 after key shift and play
// bias are dropped; a same-measure chain that comes back to a place, a loop end without a start and
// a 17th loop level are ignored; after kRepeatBudget interpreted commands loops and same-measure
// references are not followed any further; a file that would make more than kMaxEvents events fails with a
// message box that says so; the note offs still pending at a track's end are played out there (they
// would leave notes sounding). A track that runs past the last measure a song can hold ends there, a
// message box tells the user how many tracks were not read to their end, and the song ends with the
// last measure its events reach.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class CScore;

namespace platform {
class ByteWriter;
}

namespace plindor {

class FileEvents;

enum class RcpKind : std::uint8_t { Rcp = 1, R36 = 2, G18 = 3, G36 = 4 };

// Commands interpreted in one file after which loops and same-measure references play on straight.
inline constexpr std::size_t kRepeatBudget = std::size_t{1} << 20;
// Events one file may make.
inline constexpr std::size_t kMaxEvents = std::size_t{1} << 21;

// The kind of a Recomposer file, from its first bytes and its file name; nullopt when it is none (it
// must hold its 32-byte identification and its title).
std::optional<RcpKind> RecognizeRecomposer(std::span<const std::uint8_t> bytes, std::string_view fileName);

// The reader. It keeps nothing between calls.
class CRecomposer {
public:
    // Reads a Recomposer file into the song (tracks as in the file, division the time base). With
    // postProcess the tracks are quantised on the song's grid (no channel split, no merge). 0, or -1
    // when the file is not a Recomposer file (the song as it was; file error 2 when it cannot be
    // opened), is cut in its header (the song as it was) or in a track head, would make too many
    // events (a message box says so), or the song's stop request or a failed quantisation ends it.
    int LoadFile(CScore& song, const std::string& path, bool postProcess);
    int LoadFile(CScore& song, std::span<const std::uint8_t> bytes, std::string_view fileName, bool postProcess);

    // Writes the file as a Standard MIDI File (format 1, a track per file track, a track that is off as
    // an empty one) through a temporary file that then replaces target. 0, or -1 when the source is
    // not a Recomposer file, cannot be read whole, or the target cannot be written.
    int RcpToMidi(const std::string& source, const std::string& target, FileEvents* events = nullptr,
                  const std::atomic<bool>* stop = nullptr);
    // The same into memory (out holds an unfinished file after a failure).
    int RcpToMidi(std::span<const std::uint8_t> bytes, std::string_view fileName, platform::ByteWriter& out,
                  FileEvents* events = nullptr, const std::atomic<bool>* stop = nullptr);
};

// The file control's reading: a Recomposer file when the reader recognises it, else a Standard MIDI
// File (LoadFile of smf_reader.h, with its messages and file errors).
int LoadSequenceFile(CScore& song, const std::string& path, bool postProcess);

}  // namespace plindor
