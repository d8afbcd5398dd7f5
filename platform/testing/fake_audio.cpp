/*
 * Simulates a sound card whose time moves only when advance is called. Opening a stream hands it
 * to the caller and keeps a raw pointer in streams_; advance turns milliseconds into device
 * frames, ticks every listed stream with them and then waits for the sinks. Inputs convert the
 * microphone signal into their queued buffers, and outputs render theirs into the shared played_
 * list. One mutex guards the list, the clock, the microphone and the played samples. A stream
 * takes itself off the list when it closes, so the backend must outlive its streams.
 */
#include "platform/testing/fake_audio.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "platform/audio/stream_convert.h"

namespace platform::audio {

namespace {
constexpr std::chrono::milliseconds kDeliveryWait{2000};  // bound on waiting for a sink
}

class FakeAudioBackend::Stream {
public:
    explicit Stream(FakeAudioBackend* owner) : owner_(owner) {}
    virtual ~Stream() = default;
    // Called with the backend's lock held; mic holds the frames heard meanwhile (stereo floats).
    virtual void tick(std::size_t frames, const std::vector<float>& mic) = 0;
    virtual bool recording() const { return false; }
    virtual std::size_t held() const = 0;
    virtual void waitForSink() = 0;

protected:
    // detach takes the backend's lock, so this waits for a running advance and no tick reaches the
    // stream afterwards. It must not be called with that lock held. Clearing the owner makes a
    // second call do nothing.
    void leave() {
        if (owner_) owner_->detach(this);
        owner_ = nullptr;
    }
    FakeAudioBackend* owner() const { return owner_; }

private:
    FakeAudioBackend* owner_;
};

namespace {

class FakeWaveIn final : public QueuedWaveIn, public FakeAudioBackend::Stream {
public:
    FakeWaveIn(FakeAudioBackend* owner, const WAVEFORMATEX& format, WaveSink* sink)
        : QueuedWaveIn(format, sink), Stream(owner), converter_(format, owner->deviceRate(), 2) {}
    // Shut down here because a virtual call made from a base destructor would no longer reach this
    // class's closeDevice.
    ~FakeWaveIn() override { shutdown(); }

    void tick(std::size_t frames, const std::vector<float>& mic) override {
        // Audio that passes before the stream is started is not fed to it.
        if (started()) converter_.feed(mic.data(), frames, *this);
    }
    bool recording() const override { return started(); }
    std::size_t held() const override { return queued(); }
    void waitForSink() override { waitDelivered(kDeliveryWait); }

protected:
    // The exchange takes the code and clears it in one step, so a single start fails even if two
    // streams start together.
    MMRESULT startDevice() override { return owner() ? owner()->failNextStart.exchange(MMSYSERR_NOERROR) : MMSYSERR_NOERROR; }
    void closeDevice() override { leave(); }

private:
    InputConverter converter_;
};

class FakeWaveOut final : public QueuedWaveOut, public FakeAudioBackend::Stream {
public:
    FakeWaveOut(FakeAudioBackend* owner, const WAVEFORMATEX& format, WaveSink* sink, std::vector<std::int16_t>* played)
        : QueuedWaveOut(format, sink), Stream(owner), converter_(format, owner->deviceRate(), 2), played_(played) {}
    ~FakeWaveOut() override { shutdown(); }

    void tick(std::size_t frames, const std::vector<float>&) override {
        // Before the first start nothing is added to played_, not even silence.
        if (!running_) return;
        block_.resize(frames * 2);
        converter_.render(block_.data(), frames, *this);
        // Full scale 1.0 becomes 32768, which does not fit 16 bits and is cut to 32767; -1.0 gives
        // exactly -32768. Appending needs no lock of its own, since tick runs under the backend's.
        for (const float v : block_)
            played_->push_back(static_cast<std::int16_t>(std::clamp(v * 32768.0f, -32768.0f, 32767.0f)));
    }
    void waitForSink() override { waitDelivered(kDeliveryWait); }
    std::size_t held() const override { return queued(); }

protected:
    MMRESULT startDevice() override {
        // A forced failure returns before running_ is set, so the stream stays silent until a
        // later start succeeds.
        if (const MMRESULT r = owner() ? owner()->failNextStart.exchange(MMSYSERR_NOERROR) : MMSYSERR_NOERROR) return r;
        running_ = true;
        return MMSYSERR_NOERROR;
    }
    void closeDevice() override { leave(); }

private:
    OutputConverter converter_;
    // The backend's own list, shared by all its outputs.
    std::vector<std::int16_t>* played_;
    std::vector<float> block_;
    std::atomic<bool> running_{false};  // from the first write on
};

}  // namespace

FakeAudioBackend::FakeAudioBackend(std::uint32_t deviceRate) : rate_(deviceRate) {}

FakeAudioBackend::~FakeAudioBackend() = default;

MMRESULT FakeAudioBackend::openIn(const WAVEFORMATEX& format, WaveSink* sink, std::unique_ptr<WaveIn>& stream) {
    std::lock_guard lock(mutex_);
    // The forced failure is used up before the format is looked at, so it wins over a bad format.
    // On either error the caller's stream is left untouched.
    if (const MMRESULT r = failNextOpen) {
        failNextOpen = MMSYSERR_NOERROR;
        return r;
    }
    if (!isReadableFormat(format)) return WAVERR_BADFORMAT;
    auto in = std::make_unique<FakeWaveIn>(this, format, sink);
    // Only a borrowed pointer; the caller gets the ownership, and the stream removes the entry
    // through detach.
    streams_.push_back(in.get());
    stream = std::move(in);
    return MMSYSERR_NOERROR;
}

// Outputs are not mixed: with two running, each advance appends the block of the first and then
// that of the second to played_.
MMRESULT FakeAudioBackend::openOut(const WAVEFORMATEX& format, WaveSink* sink, std::unique_ptr<WaveOut>& stream) {
    std::lock_guard lock(mutex_);
    if (const MMRESULT r = failNextOpen) {
        failNextOpen = MMSYSERR_NOERROR;
        return r;
    }
    if (!isReadableFormat(format)) return WAVERR_BADFORMAT;
    auto out = std::make_unique<FakeWaveOut>(this, format, sink, &played_);
    streams_.push_back(out.get());
    stream = std::move(out);
    return MMSYSERR_NOERROR;
}

void FakeAudioBackend::detach(Stream* stream) {
    std::lock_guard lock(mutex_);
    streams_.erase(std::remove(streams_.begin(), streams_.end(), stream), streams_.end());
}

// Replaces the old signal and starts the new one from its first frame, even in the middle of a
// recording.
void FakeAudioBackend::setMicrophone(std::vector<std::int16_t> frames) {
    std::lock_guard lock(mutex_);
    microphone_ = std::move(frames);
    micPosition_ = 0;
}

void FakeAudioBackend::advance(int ms) {
    std::lock_guard lock(mutex_);
    clockMs_ += static_cast<std::uint64_t>(std::max(ms, 0));
    // Counted from the total time so that rounding does not add up. At 11025 Hz, a hundred steps
    // of 1 ms give 1102 frames, where 11 per step would give 1100.
    const std::uint64_t target = clockMs_ * rate_ / 1000;
    const auto frames = static_cast<std::size_t>(target - clockFrames_);
    clockFrames_ = target;
    std::vector<float> mic;
    // The microphone position moves only while some stream records, so a signal set earlier is not
    // used up unheard.
    if (std::any_of(streams_.begin(), streams_.end(), [](const Stream* s) { return s->recording(); })) {
        // Filled with zeros first, so whatever lies past the end of the signal is heard as
        // silence.
        mic.assign(frames * 2, 0.0f);
        const std::size_t micFrames = microphone_.size() / 2;
        for (std::size_t i = 0; i < frames && micPosition_ < micFrames; ++i, ++micPosition_) {
            mic[2 * i] = static_cast<float>(microphone_[2 * micPosition_]) / 32768.0f;
            mic[2 * i + 1] = static_cast<float>(microphone_[2 * micPosition_ + 1]) / 32768.0f;
        }
    }
    for (Stream* s : streams_) s->tick(frames, mic);
    // Waits only after every stream had its tick, so a slow sink does not delay the others' audio.
    // The lock is still held, so a sink that calls played or openStreams blocks until advance
    // returns or the wait runs out.
    for (Stream* s : streams_) s->waitForSink();
}

// Returns a copy, which later calls to advance do not change.
std::vector<std::int16_t> FakeAudioBackend::played() const {
    std::lock_guard lock(mutex_);
    return played_;
}

std::size_t FakeAudioBackend::queuedBuffers() const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const Stream* s : streams_) n += s->held();
    return n;
}

// Counts streams from opening until they detach, whether or not they were started.
int FakeAudioBackend::openStreams() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(streams_.size());
}

}  // namespace platform::audio
