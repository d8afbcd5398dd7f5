/*
 * Opens wave streams on real sound devices through RtAudio. Opening checks the format, lets
 * findDevice() pick a sound system, and builds a stream object that owns the RtAudio instance from
 * then on. On RtAudio's callback thread an input stream feeds device floats through its converter
 * into the queued buffers, and an output stream renders from them. The queue base classes decide
 * when the device starts, stops and closes; exceptions from those calls become result codes or are
 * dropped here.
 */
#include "platform/audio/rtaudio_backend.h"

#include <RtAudio.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>
#include <string>

#include "platform/audio/stream_convert.h"

namespace platform::audio {
namespace {

constexpr std::array kApis = {RtAudio::UNIX_JACK, RtAudio::LINUX_PULSE, RtAudio::LINUX_ALSA};
constexpr unsigned kDeviceFrames = 512;        // device frames per callback asked for
constexpr unsigned kFallbackRate = 48000;      // when the device names no preferred rate

// Inputs and outputs share one counter, so two streams of the process do not get the same name: an
// input opened first ends in "-in-1", an output after it in "-out-2".
std::string clientName(const char* what) {
    static std::atomic<int> counter{0};
    return std::string("Partivona-") + what + "-" + std::to_string(++counter);
}

struct Opened {
    std::unique_ptr<RtAudio> audio;
    unsigned device = 0;
    unsigned channels = 0;
    unsigned rate = 0;
};

// The first sound system with a default device of that direction.
std::optional<Opened> findDevice(bool input) {
    std::vector<RtAudio::Api> compiled;
    RtAudio::getCompiledApi(compiled);
    for (const RtAudio::Api api : kApis) {
        // RtAudio falls back to an API of its own choice when asked for one it was built without,
        // which would upset the order of kApis.
        if (std::find(compiled.begin(), compiled.end(), api) == compiled.end()) continue;
        try {
            auto audio = std::make_unique<RtAudio>(api);
            audio->showWarnings(false);
            if (audio->getDeviceCount() == 0) continue;
            const unsigned id = input ? audio->getDefaultInputDevice() : audio->getDefaultOutputDevice();
            const RtAudio::DeviceInfo info = audio->getDeviceInfo(id);
            const unsigned channels = input ? info.inputChannels : info.outputChannels;
            // Leaving the turn destroys this RtAudio object, and the next sound system is tried.
            if (!info.probed || channels == 0) continue;
            unsigned rate = info.preferredSampleRate;
            // A device that lists 44100 and 48000 but prefers neither runs at 48000, the last
            // entry.
            if (rate == 0) rate = info.sampleRates.empty() ? kFallbackRate : info.sampleRates.back();
            // At most two channels are opened: a device with 8 gets 2, a mono one stays at 1. The
            // converters map them to the stream's count.
            return Opened{std::move(audio), id, std::min(channels, 2u), rate};
        } catch (const std::exception&) {
            continue;
        }
    }
    return std::nullopt;
}

class RtWaveIn final : public QueuedWaveIn {
public:
    RtWaveIn(const WAVEFORMATEX& format, WaveSink* sink, Opened device)
        : QueuedWaveIn(format, sink), device_(std::move(device)), converter_(format, device_.rate, device_.channels) {}
    // The device must be closed while this class is still whole: the callback uses converter_, and
    // the base destructor could no longer reach the closeDevice() below.
    ~RtWaveIn() override { shutdown(); }

    MMRESULT open() {
        RtAudio::StreamParameters params;
        params.deviceId = device_.device;
        params.nChannels = device_.channels;
        RtAudio::StreamOptions options;
        options.streamName = clientName("in");
        // RtAudio may write another block size back here. The value isn't kept, since the callback
        // goes by the frame count it is given.
        unsigned frames = kDeviceFrames;
        try {
            // The null output parameters make this a recording-only stream; it stays idle until
            // startDevice().
            device_.audio->openStream(nullptr, &params, RTAUDIO_FLOAT32, device_.rate, &frames, &RtWaveIn::callback,
                                      this, &options);
        } catch (const std::exception&) {
            return MMSYSERR_ALLOCATED;
        }
        return MMSYSERR_NOERROR;
    }

protected:
    MMRESULT startDevice() override {
        try {
            // RtAudio reports starting a running stream as an error or warning, so a running one
            // is left as it is and counts as success.
            if (!device_.audio->isStreamRunning()) device_.audio->startStream();
        } catch (const std::exception&) {
            return MMSYSERR_ERROR;
        }
        return MMSYSERR_NOERROR;
    }
    // Leaves the stream open, so a later start() can run it again without another openStream().
    void stopDevice() override {
        try {
            if (device_.audio->isStreamRunning()) device_.audio->stopStream();
        } catch (const std::exception&) {
        }
    }
    void closeDevice() override {
        try {
            if (device_.audio->isStreamOpen()) device_.audio->closeStream();
        } catch (const std::exception&) {
        }
    }

private:
    static int callback(void*, void* input, unsigned frames, double, RtAudioStreamStatus, void* self) {
        auto* in = static_cast<RtWaveIn*>(self);
        // Runs on RtAudio's thread; the converter passes the bytes on to deliver(), which takes
        // the queue's mutex.
        if (input) in->converter_.feed(static_cast<const float*>(input), frames, *in);
        return 0;
    }

    // Declared before converter_, whose constructor reads the rate and channel count from it after
    // the move.
    Opened device_;
    InputConverter converter_;
};

class RtWaveOut final : public QueuedWaveOut {
public:
    RtWaveOut(const WAVEFORMATEX& format, WaveSink* sink, Opened device)
        : QueuedWaveOut(format, sink), device_(std::move(device)), converter_(format, device_.rate, device_.channels) {}
    // As for input, closing here keeps the callback from running into a converter_ that is already
    // destroyed.
    ~RtWaveOut() override { shutdown(); }

    MMRESULT open() {
        RtAudio::StreamParameters params;
        params.deviceId = device_.device;
        params.nChannels = device_.channels;
        RtAudio::StreamOptions options;
        options.streamName = clientName("out");
        unsigned frames = kDeviceFrames;
        try {
            device_.audio->openStream(&params, nullptr, RTAUDIO_FLOAT32, device_.rate, &frames, &RtWaveOut::callback,
                                      this, &options);
        } catch (const std::exception&) {
            return MMSYSERR_ALLOCATED;
        }
        return MMSYSERR_NOERROR;
    }

protected:
    MMRESULT startDevice() override {
        try {
            if (!device_.audio->isStreamRunning()) device_.audio->startStream();
        } catch (const std::exception&) {
            return MMSYSERR_ERROR;
        }
        return MMSYSERR_NOERROR;
    }
    // Output has no stop step of its own: a pause keeps the device running on silence, and it is
    // stopped just before it closes.
    void closeDevice() override {
        try {
            if (device_.audio->isStreamRunning()) device_.audio->stopStream();
            if (device_.audio->isStreamOpen()) device_.audio->closeStream();
        } catch (const std::exception&) {
        }
    }

private:
    static int callback(void* output, void*, unsigned frames, double, RtAudioStreamStatus, void* self) {
        auto* out = static_cast<RtWaveOut*>(self);
        // render() fills the whole block, with silence where data is short, so no old samples stay
        // in the output buffer.
        if (output) out->converter_.render(static_cast<float*>(output), frames, *out);
        return 0;
    }

    Opened device_;
    OutputConverter converter_;
};

}  // namespace

// The caller's pointer is set on success only. When open() fails, the new stream is destroyed on
// return and takes its RtAudio object with it.
MMRESULT RtAudioBackend::openIn(const WAVEFORMATEX& format, WaveSink* sink, std::unique_ptr<WaveIn>& stream) {
    if (!isReadableFormat(format)) return WAVERR_BADFORMAT;
    auto device = findDevice(true);
    if (!device) return MMSYSERR_NODRIVER;
    auto in = std::make_unique<RtWaveIn>(format, sink, std::move(*device));
    if (const MMRESULT r = in->open()) return r;
    stream = std::move(in);
    return MMSYSERR_NOERROR;
}

MMRESULT RtAudioBackend::openOut(const WAVEFORMATEX& format, WaveSink* sink, std::unique_ptr<WaveOut>& stream) {
    if (!isReadableFormat(format)) return WAVERR_BADFORMAT;
    auto device = findDevice(false);
    if (!device) return MMSYSERR_NODRIVER;
    auto out = std::make_unique<RtWaveOut>(format, sink, std::move(*device));
    if (const MMRESULT r = out->open()) return r;
    stream = std::move(out);
    return MMSYSERR_NOERROR;
}

AudioContext& audioContext() {
    static AudioContext context;
    return context;
}

AudioBackend& currentAudioBackend() {
    static RtAudioBackend rtaudio;
    // Read on each call, so a back end installed later serves the next open; streams already open
    // stay with the one that made them.
    AudioBackend* installed = audioContext().backend;
    return installed ? *installed : rtaudio;
}

}  // namespace platform::audio
