/*
 * Builds test input from lists of notes and gives tests a scratch folder. Samples start as mono
 * floats from render or noise, encode turns them into interleaved bytes of a format made by
 * pcmFormat, and waveFile puts the header in front for writeFile. The other path turns the same
 * kind of note list into a MIDI file, which an external synthesizer renders to a wave file. The
 * functions keep no state between calls, but TempDir sets an environment variable for the whole
 * process, so two living at once would disturb each other.
 */
#include "wave/tests/signals.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include "platform/audio/pcm.h"
#include "platform/core/byte_stream.h"
#include "wave/riff.h"

namespace wavetest {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kFadeMs = 10;
constexpr int kPartials = 6;
constexpr int kTicksPerQuarter = 480;
constexpr int kRenderTimeoutS = 60;

// Writes a MIDI variable-length number: seven bits a byte, highest group first, the top bit set on
// all but the last. The groups come out lowest first, hence the stack. 480 is 3 * 128 + 96 and
// becomes 83 60 in hex.
void varLen(platform::ByteWriter& w, std::uint32_t v) {
    // Five groups of seven bits are enough for a 32-bit value.
    std::uint8_t stack[5];
    int n = 0;
    stack[n++] = static_cast<std::uint8_t>(v & 0x7F);
    while (v >>= 7) stack[n++] = static_cast<std::uint8_t>((v & 0x7F) | 0x80);
    while (n > 0) w.u8(stack[--n]);
}
}  // namespace

double midiFrequency(int pitch) { return 440.0 * std::pow(2.0, (pitch - 69) / 12.0); }

std::vector<float> render(const std::vector<Note>& notes, Timbre timbre, std::uint32_t rate, double amplitude) {
    std::vector<float> out;
    double norm = 0;
    // The sum of the partial amplitudes, 2.45 for six. Dividing by it keeps the sample within
    // -1..1 even if the peaks coincide.
    for (int k = 1; k <= (timbre == Timbre::Sine ? 1 : kPartials); ++k) norm += 1.0 / k;
    for (const Note& note : notes) {
        // The product is taken in 64 bits, since milliseconds times rate can pass 32 bits for long
        // notes. 400 ms at 8000 Hz gives 3200 samples.
        const auto count = static_cast<std::size_t>(static_cast<std::uint64_t>(note.ms) * rate / 1000);
        const auto fade = static_cast<std::size_t>(kFadeMs * rate / 1000);
        const double f = note.pitch > 0 ? midiFrequency(note.pitch) : 0;
        for (std::size_t i = 0; i < count; ++i) {
            double v = 0;
            if (note.pitch > 0) {
                // Time restarts with each note, so the phase does too; the fades hide the jump.
                // Partials at or above half the rate are left out because they would alias, while
                // norm stays the same, so very high notes come out quieter.
                const double t = static_cast<double>(i) / rate;
                for (int k = 1; k <= (timbre == Timbre::Sine ? 1 : kPartials); ++k)
                    if (k * f < rate / 2.0) v += std::sin(2 * kPi * k * f * t) / k;
                v /= norm;
                const double fadeIn = static_cast<double>(i) / static_cast<double>(fade);
                const double fadeOut = static_cast<double>(count - i) / static_cast<double>(fade);
                // The lower ramp wins, so a note shorter than two fades peaks below full level
                // instead of jumping.
                const double edge = std::min({1.0, fadeIn, fadeOut});
                v *= edge;
            }
            out.push_back(static_cast<float>(v * amplitude));
        }
    }
    return out;
}

std::vector<float> noise(std::size_t count, double level, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, level);
    std::vector<float> out(count);
    for (float& v : out) v = static_cast<float>(gauss(rng));
    return out;
}

double rms(const std::vector<float>& signal) {
    double sum = 0;
    for (const float v : signal) sum += static_cast<double>(v) * v;
    // The empty case is answered first to avoid dividing zero by zero.
    return signal.empty() ? 0 : std::sqrt(sum / static_cast<double>(signal.size()));
}

WAVEFORMATEX pcmFormat(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, std::uint16_t tag) {
    WAVEFORMATEX f;
    f.wFormatTag = tag;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    // Bytes per frame, from which the byte rate follows: stereo 16-bit gives 4, and at 8000 Hz
    // 32000 bytes a second.
    f.nBlockAlign = static_cast<std::uint16_t>(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

std::vector<std::uint8_t> encode(const std::vector<float>& mono, const WAVEFORMATEX& format, float leftGain,
                                 float rightGain) {
    std::vector<float> interleaved;
    interleaved.reserve(mono.size() * format.nChannels);
    // Any channel count but 1 yields two samples a frame, so the format must be mono or stereo to
    // match the buffer size below.
    for (const float v : mono) {
        if (format.nChannels == 1) {
            interleaved.push_back(v);
        } else {
            interleaved.push_back(v * leftGain);
            interleaved.push_back(v * rightGain);
        }
    }
    std::vector<std::uint8_t> bytes(mono.size() * format.nBlockAlign);
    platform::audio::encodeFrames(format, interleaved.data(), mono.size(), bytes.data());
    return bytes;
}

// No pad byte follows data of odd length; a test that expects one adds it itself.
std::vector<std::uint8_t> waveFile(const WAVEFORMATEX& format, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> file = vextrum::waveHeader(format, static_cast<std::uint32_t>(data.size()));
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> midiFile(const std::vector<Note>& notes, int tempo, int program, int soundingPercent) {
    platform::ByteWriter track;
    // Microseconds per quarter note, 600000 at tempo 100, stored below as three bytes, highest
    // first.
    const auto micros = static_cast<std::uint32_t>(60000000 / std::max(1, tempo));
    varLen(track, 0);
    track.bytes("\xFF\x51\x03", 3);
    for (int s = 16; s >= 0; s -= 8) track.u8(static_cast<std::uint8_t>(micros >> s));
    varLen(track, 0);
    track.u8(0xC0);
    track.u8(static_cast<std::uint8_t>(program & 0x7F));
    // Ticks of silence not yet written. MIDI events carry the time since the previous event, so
    // rests and the unsounded end of a note pile up here until the next note-on.
    std::uint32_t rest = 0;
    for (const Note& note : notes) {
        // At tempo 100, 300 ms become 240 ticks, an eighth. With 90 percent sounding, the note-off
        // comes after 216 ticks and 24 go into rest.
        const auto length = static_cast<std::uint32_t>(static_cast<std::int64_t>(note.ms) * kTicksPerQuarter * tempo / 60000);
        if (note.pitch <= 0) {
            rest += length;
            continue;
        }
        const auto sounding = static_cast<std::uint32_t>(length * static_cast<std::uint64_t>(soundingPercent) / 100);
        varLen(track, rest);
        track.u8(0x90);
        track.u8(static_cast<std::uint8_t>(note.pitch & 0x7F));
        track.u8(100);
        varLen(track, sounding);
        track.u8(0x80);
        track.u8(static_cast<std::uint8_t>(note.pitch & 0x7F));
        track.u8(0);
        rest = length - sounding;
    }
    varLen(track, rest + kTicksPerQuarter);
    track.bytes("\xFF\x2F\x00", 3);
    platform::ByteWriter file;
    file.bytes("MThd", 4);
    file.u32be(6);
    file.u16be(0);  // format 0
    file.u16be(1);  // one track
    file.u16be(kTicksPerQuarter);
    file.bytes("MTrk", 4);
    // The chunk header needs the track's length, which is why the track is built in a writer of
    // its own first.
    file.u32be(static_cast<std::uint32_t>(track.size()));
    file.bytes(track.buffer());
    return file.take();
}

bool haveProgram(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

bool renderWithFluidSynth(const std::string& midiPath, const std::string& wavePath, std::uint32_t rate) {
    const std::string command = "timeout " + std::to_string(kRenderTimeoutS) + " fluidsynth -q -n -i -R 0 -C 0 -g 0.8 -r " +
                                std::to_string(rate) + " -T wav -O s16 -F '" + wavePath + "' '" + kSoundFont + "' '" +
                                midiPath + "' >/dev/null 2>&1";
    // timeout exits with a nonzero status when it has to stop the program, so a hanging render
    // also counts as a failure.
    return std::system(command.c_str()) == 0;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vextrum-test-XXXXXX").string();
    // mkdtemp writes the chosen name into the buffer itself. path_ is set only when the folder was
    // made, so the destructor removes nothing else.
    if (::mkdtemp(pattern.data())) path_ = pattern;
    ::setenv("PARTIVONA_DATA_DIR", path_.c_str(), 1);
}

TempDir::~TempDir() {
    ::unsetenv("PARTIVONA_DATA_DIR");
    // With an error code, remove_all reports a failed removal there instead of throwing out of a
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace wavetest
