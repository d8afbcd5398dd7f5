// Test signals: tones, scales, noise, and wave files written in any format.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/audio/wave_format.h"

namespace wavetest {

enum class Timbre { Sine, Harmonic };  // harmonic: partials 1..6 with amplitudes 1/k

struct Note {
    int pitch;  // MIDI note number; 0 = rest
    int ms;
};

double midiFrequency(int pitch);
// Mono samples in -1..1 at the rate: the notes one after another, each with 10 ms fades.
std::vector<float> render(const std::vector<Note>& notes, Timbre timbre, std::uint32_t rate, double amplitude = 0.5);
// White noise of the given RMS (seeded).
std::vector<float> noise(std::size_t count, double rms, unsigned seed);
double rms(const std::vector<float>& signal);

// Encodes mono samples in the format (mono: as is; stereo: left * leftGain, right * rightGain).
std::vector<std::uint8_t> encode(const std::vector<float>& mono, const WAVEFORMATEX& format, float leftGain = 1.0f,
                                 float rightGain = 1.0f);
WAVEFORMATEX pcmFormat(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                       std::uint16_t tag = WAVE_FORMAT_PCM);
// A whole file: 44-byte header with the format's tag, then the data.
std::vector<std::uint8_t> waveFile(const WAVEFORMATEX& format, const std::vector<std::uint8_t>& data);
void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> readFile(const std::filesystem::path& path);

// A format-0 Standard MIDI File at 480 ticks a quarter: the tempo, the General MIDI program (0-based),
// then the notes one after another (pitch 0: a rest), each sounding the given percentage of its length.
std::vector<std::uint8_t> midiFile(const std::vector<Note>& notes, int tempo, int program, int soundingPercent = 90);
// True when the shell finds the program.
bool haveProgram(const char* name);
// The soundfont the rendered melodies are played with.
inline constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
// Renders a MIDI file into a 16-bit stereo wave file at the rate with the fluidsynth program and
// kSoundFont, reverb and chorus off, within a minute; false when it fails.
bool renderWithFluidSynth(const std::string& midiPath, const std::string& wavePath, std::uint32_t rate);

// A fresh folder under the system's temporary folder, removed with the object; also the data folder
// (PARTIVONA_DATA_DIR) while it lives.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

}  // namespace wavetest
