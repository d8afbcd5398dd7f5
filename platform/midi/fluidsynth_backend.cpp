#include "platform/midi/fluidsynth_backend.h"

#include <fluidsynth.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>

#include "platform/core/byte_stream.h"
#include "platform/midi/jack_probe.h"

namespace platform::midi {

namespace {

constexpr const char* kSf2Folder = "/usr/share/sounds/sf2";
constexpr const char* kDefaultSf2 = "/usr/share/sounds/sf2/default-GM.sf2";
constexpr double kRealTimeRate = 44100.0;
constexpr std::array kDrivers = {"jack", "pulseaudio", "alsa"};  // in this order
constexpr std::uint32_t kFullVolume = 0xFFFF;

// The synthesizer keeps its messages to itself: the layer reports failures by result codes.
void silenceLog() {
    for (const int level : {FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) fluid_set_log_function(level, nullptr, nullptr);
}

}  // namespace

std::string findSoundFont(const std::string& named) {
    std::error_code error;
    if (!named.empty() && std::filesystem::is_regular_file(named, error)) return named;
    if (std::filesystem::is_regular_file(kDefaultSf2, error)) return kDefaultSf2;
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(kSf2Folder, error)) {
        if (entry.path().extension() == ".sf2" && entry.is_regular_file(error)) found.push_back(entry.path().string());
    }
    std::sort(found.begin(), found.end());
    return found.empty() ? std::string() : found.front();
}

// One synthesizer with its settings and, in real time, its audio driver.
class FluidSynthEngine {
public:
    FluidSynthEngine(const std::string& soundFont, double sampleRate) {
        silenceLog();
        settings_ = new_fluid_settings();
        if (!settings_) return;
        fluid_settings_setnum(settings_, "synth.sample-rate", sampleRate);
        fluid_settings_setint(settings_, "synth.threadsafe-api", 1);
        synth_ = new_fluid_synth(settings_);
        const std::string path = findSoundFont(soundFont);
        if (synth_ && !path.empty()) loaded_ = fluid_synth_sfload(synth_, path.c_str(), 1) != FLUID_FAILED;
        baseGain_ = synth_ ? fluid_synth_get_gain(synth_) : 0.0f;
    }
    ~FluidSynthEngine() {
        if (driver_) delete_fluid_audio_driver(driver_);
        if (synth_) delete_fluid_synth(synth_);
        if (settings_) delete_fluid_settings(settings_);
    }
    FluidSynthEngine(const FluidSynthEngine&) = delete;
    FluidSynthEngine& operator=(const FluidSynthEngine&) = delete;

    bool loaded() const { return loaded_; }

    // Starts the first driver that runs; its name, or empty.
    std::string startDriver() {
        if (!loaded_) return {};
        for (const char* name : kDrivers) {
            if (std::string(name) == "jack") {
                if (!jackServerAnswers()) continue;
                fluid_settings_setstr(settings_, "audio.jack.id", "Partivona");
                fluid_settings_setint(settings_, "audio.jack.autoconnect", 1);
            }
            fluid_settings_setstr(settings_, "audio.driver", name);
            driver_ = new_fluid_audio_driver(settings_, synth_);
            if (driver_) return name;
        }
        return {};
    }

    void play(std::span<const std::uint8_t> m) {
        if (m.empty()) return;
        const std::uint8_t status = m[0];
        if (status == 0xF0) {
            if (m.size() > 2)  // without F0 and F7
                fluid_synth_sysex(synth_, reinterpret_cast<const char*>(m.data() + 1), static_cast<int>(m.size() - 2),
                                  nullptr, nullptr, nullptr, 0);
            return;
        }
        if (status == 0xFF) {
            fluid_synth_system_reset(synth_);
            return;
        }
        if (status < 0x80 || status >= 0xF0) return;
        const int channel = status & 0x0F;
        const int d1 = m.size() > 1 ? m[1] & 0x7F : 0;
        const int d2 = m.size() > 2 ? m[2] & 0x7F : 0;
        switch (status & 0xF0) {
        case 0x80: fluid_synth_noteoff(synth_, channel, d1); break;
        case 0x90:
            if (d2 == 0)
                fluid_synth_noteoff(synth_, channel, d1);
            else
                fluid_synth_noteon(synth_, channel, d1, d2);
            break;
        case 0xA0: fluid_synth_key_pressure(synth_, channel, d1, d2); break;
        case 0xB0: fluid_synth_cc(synth_, channel, d1, d2); break;
        case 0xC0: fluid_synth_program_change(synth_, channel, d1); break;
        case 0xD0: fluid_synth_channel_pressure(synth_, channel, d1); break;
        case 0xE0: fluid_synth_pitch_bend(synth_, channel, d1 | (d2 << 7)); break;
        default: break;
        }
    }

    void setVolume(DWORD volume) {
        const std::uint32_t left = volume & 0xFFFF;
        const std::uint32_t right = (volume >> 16) & 0xFFFF;
        const float share = static_cast<float>(left + right) / (2.0f * kFullVolume);
        fluid_synth_set_gain(synth_, baseGain_ * share);
    }

    // Renders frames into out (interleaved stereo).
    void write(std::int16_t* out, std::size_t frames) {
        fluid_synth_write_s16(synth_, static_cast<int>(frames), out, 0, 2, out, 1, 2);
    }

private:
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    fluid_audio_driver_t* driver_ = nullptr;
    bool loaded_ = false;
    float baseGain_ = 0.0f;
};

namespace {

MMRESULT synthCaps(std::size_t index, MIDIOUTCAPS& caps) {
    if (index != 0) return MMSYSERR_BADDEVICEID;
    caps = MIDIOUTCAPS{};
    caps.szPname = kSynthDeviceName;
    caps.wTechnology = MOD_SWSYNTH;
    caps.dwSupport = MIDICAPS_VOLUME | MIDICAPS_LRVOLUME | MIDICAPS_STREAM;
    return MMSYSERR_NOERROR;
}

class RealTimePort final : public MidiOutPort {
public:
    explicit RealTimePort(FluidSynthEngine& engine) : engine_(engine) {}
    void send(ClockTime, std::span<const std::uint8_t> message) override { engine_.play(message); }
    MMRESULT setVolume(DWORD volume) override {
        engine_.setVolume(volume);
        return MMSYSERR_NOERROR;
    }

private:
    FluidSynthEngine& engine_;
};

}  // namespace

FluidSynthBackend::FluidSynthBackend(const std::string& soundFont)
    : engine_(std::make_unique<FluidSynthEngine>(soundFont, kRealTimeRate)) {
    driver_ = engine_->startDriver();
}

FluidSynthBackend::~FluidSynthBackend() = default;

std::size_t FluidSynthBackend::outputCount() const { return driver_.empty() ? 0 : 1; }

MMRESULT FluidSynthBackend::outputCaps(std::size_t index, MIDIOUTCAPS& caps) const {
    return index < outputCount() ? synthCaps(index, caps) : MMSYSERR_BADDEVICEID;
}

MMRESULT FluidSynthBackend::openOutput(std::size_t index, std::unique_ptr<MidiOutPort>& port) {
    if (index >= outputCount()) return MMSYSERR_BADDEVICEID;
    port = std::make_unique<RealTimePort>(*engine_);
    return MMSYSERR_NOERROR;
}

class FluidSynthRenderer::Port final : public MidiOutPort {
public:
    explicit Port(FluidSynthRenderer& owner) : owner_(owner) {}
    void send(ClockTime due, std::span<const std::uint8_t> message) override {
        std::lock_guard lock(owner_.mutex_);
        owner_.renderToLocked(owner_.frameAt(due));
        owner_.engine_->play(message);
    }
    MMRESULT setVolume(DWORD volume) override {
        std::lock_guard lock(owner_.mutex_);
        owner_.engine_->setVolume(volume);
        return MMSYSERR_NOERROR;
    }

private:
    FluidSynthRenderer& owner_;
};

FluidSynthRenderer::FluidSynthRenderer(const std::string& soundFont, Clock& clock, std::uint32_t sampleRate)
    : clock_(clock), start_(clock.now()), rate_(sampleRate),
      engine_(std::make_unique<FluidSynthEngine>(soundFont, static_cast<double>(sampleRate))) {}

FluidSynthRenderer::~FluidSynthRenderer() = default;

bool FluidSynthRenderer::ready() const { return engine_->loaded(); }

MMRESULT FluidSynthRenderer::outputCaps(std::size_t index, MIDIOUTCAPS& caps) const {
    return index < outputCount() ? synthCaps(index, caps) : MMSYSERR_BADDEVICEID;
}

MMRESULT FluidSynthRenderer::openOutput(std::size_t index, std::unique_ptr<MidiOutPort>& port) {
    if (index >= outputCount()) return MMSYSERR_BADDEVICEID;
    port = std::make_unique<Port>(*this);
    return MMSYSERR_NOERROR;
}

std::uint64_t FluidSynthRenderer::frameAt(ClockTime t) const {
    if (t <= start_) return 0;
    const auto micros = static_cast<std::uint64_t>((t - start_).count());
    const std::uint64_t limit = std::uint64_t{kMaxSeconds} * 1000000;
    return std::min(micros, limit) * rate_ / 1000000;
}

void FluidSynthRenderer::renderToLocked(std::uint64_t frame) {
    const std::uint64_t have = frames_.size() / 2;
    if (frame <= have) return;
    const auto add = static_cast<std::size_t>(frame - have);
    frames_.resize(frames_.size() + add * 2);
    engine_->write(frames_.data() + have * 2, add);
}

std::vector<std::int16_t> FluidSynthRenderer::render(ClockTime until) {
    std::lock_guard lock(mutex_);
    renderToLocked(frameAt(until));
    return frames_;
}

bool FluidSynthRenderer::writeWav(const std::string& path, ClockTime until) {
    const std::vector<std::int16_t> frames = render(until);
    constexpr std::uint16_t kChannels = 2;
    constexpr std::uint16_t kBits = 16;
    constexpr std::uint16_t kBlockAlign = kChannels * kBits / 8;
    const auto dataBytes = static_cast<std::uint32_t>(frames.size() * sizeof(std::int16_t));
    ByteWriter out;
    out.bytes("RIFF", 4);
    out.u32(36 + dataBytes);
    out.bytes("WAVE", 4);
    out.bytes("fmt ", 4);
    out.u32(16);
    out.u16(1);  // PCM
    out.u16(kChannels);
    out.u32(rate_);
    out.u32(rate_ * kBlockAlign);
    out.u16(kBlockAlign);
    out.u16(kBits);
    out.bytes("data", 4);
    out.u32(dataBytes);
    for (const std::int16_t v : frames) out.i16(v);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(out.buffer().data(), 1, out.size(), file) == out.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace platform::midi
