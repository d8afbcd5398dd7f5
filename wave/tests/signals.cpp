#include "wave/tests/signals.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include "platform/audio/pcm.h"
#include "wave/riff.h"

namespace wavetest {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kFadeMs = 10;
constexpr int kPartials = 6;
}  // namespace

double midiFrequency(int pitch) { return 440.0 * std::pow(2.0, (pitch - 69) / 12.0); }

std::vector<float> render(const std::vector<Note>& notes, Timbre timbre, std::uint32_t rate, double amplitude) {
    std::vector<float> out;
    double norm = 0;
    for (int k = 1; k <= (timbre == Timbre::Sine ? 1 : kPartials); ++k) norm += 1.0 / k;
    for (const Note& note : notes) {
        const auto count = static_cast<std::size_t>(static_cast<std::uint64_t>(note.ms) * rate / 1000);
        const auto fade = static_cast<std::size_t>(kFadeMs * rate / 1000);
        const double f = note.pitch > 0 ? midiFrequency(note.pitch) : 0;
        for (std::size_t i = 0; i < count; ++i) {
            double v = 0;
            if (note.pitch > 0) {
                const double t = static_cast<double>(i) / rate;
                for (int k = 1; k <= (timbre == Timbre::Sine ? 1 : kPartials); ++k)
                    if (k * f < rate / 2.0) v += std::sin(2 * kPi * k * f * t) / k;
                v /= norm;
                const double fadeIn = static_cast<double>(i) / static_cast<double>(fade);
                const double fadeOut = static_cast<double>(count - i) / static_cast<double>(fade);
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
    return signal.empty() ? 0 : std::sqrt(sum / static_cast<double>(signal.size()));
}

WAVEFORMATEX pcmFormat(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, std::uint16_t tag) {
    WAVEFORMATEX f;
    f.wFormatTag = tag;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = static_cast<std::uint16_t>(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

std::vector<std::uint8_t> encode(const std::vector<float>& mono, const WAVEFORMATEX& format, float leftGain,
                                 float rightGain) {
    std::vector<float> interleaved;
    interleaved.reserve(mono.size() * format.nChannels);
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

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vextrum-test-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
    ::setenv("PARTIVONA_DATA_DIR", path_.c_str(), 1);
}

TempDir::~TempDir() {
    ::unsetenv("PARTIVONA_DATA_DIR");
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace wavetest
