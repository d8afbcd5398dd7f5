// Writing a song as a Standard MIDI File.
//
// Measure-relative positions become delta times; time signatures are made from the song's beat
// markers where they change; note on velocities are scaled by the track volume (127 writes them
// unchanged) and channel volume controllers by the module's channel volumes. Running status is
// never written. Writing sorts every track and drops the tracks without events. An event sorted after
// one that plays later is written at that later time (a delta time is never negative); an event in a
// measure past the song's last one counts that measure with the last one's length.
#pragma once

#include <cstdint>
#include <string>

namespace platform {
class ByteWriter;
}
class CScore;

namespace plindor {

// The largest delta time a file can hold (a 4-byte variable-length quantity).
inline constexpr std::uint32_t kMaxDeltaTime = 0x0FFFFFFF;

// Appends the file's bytes to out. 0, or -1 when two written events lie more than kMaxDeltaTime
// apart (out then holds an unfinished file).
int WriteSmf(CScore& song, platform::ByteWriter& out);
// Writes the file through a temporary file in the same folder that then replaces path. 0, or -1
// when the song cannot be written or the file cannot be created (an old file at path stays).
int SaveFile(CScore& song, const std::string& path);

// A variable-length quantity (7 bits a byte, the high group first).
void writeVlq(platform::ByteWriter& out, std::uint32_t v);

}  // namespace plindor
