// The wave devices on the fake sound device (manual clock), and the recognisers over them.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <type_traits>

#include "platform/testing/fake_audio.h"
#include "platform/ui/message_box.h"
#include "wave/kv_wave_device.h"
#include "wave/kv_wave_to_midi.h"
#include "wave/tests/signals.h"
#include "wave/wave_device.h"
#include "wave/wave_recog.h"

using namespace wavetest;
using platform::audio::FakeAudioBackend;

// Neither kind of device nor either recogniser may be copied; the build stops here if one becomes
// copyable.
static_assert(!std::is_copy_constructible_v<CKvWaveDevice> && !std::is_copy_assignable_v<CKvWaveDevice>);
static_assert(!std::is_copy_constructible_v<CWaveDevice> && !std::is_copy_assignable_v<CWaveDevice>);
static_assert(!std::is_copy_constructible_v<CKvWaveToMidi> && !std::is_copy_assignable_v<CKvWaveToMidi>);
static_assert(!std::is_copy_constructible_v<CWaveRecog> && !std::is_copy_assignable_v<CWaveRecog>);
// CWaveRecog may be deleted through a pointer to its own type even when the object is of a derived
// class. CKvWaveToMidi has no virtual destructor, so it must be destroyed as exactly what it is.
static_assert(std::has_virtual_destructor_v<CWaveRecog> && !std::has_virtual_destructor_v<CKvWaveToMidi>);

namespace {

constexpr auto kWait = std::chrono::seconds(20);  // bound of every wait for a worker thread (generous: CI machines are loaded)
// A stereo 16-bit frame takes 4 bytes, so a second is 8000 frames or 32000 bytes, and a
// millisecond is 8 frames. The sizes expected in the tests follow from this.
const WAVEFORMATEX kFormat = pcmFormat(2, 8000, 16);

// Stereo 16-bit frames of a mono signal for the fake microphone.
std::vector<std::int16_t> micFrames(const std::vector<float>& mono) {
    std::vector<std::int16_t> out;
    for (const float v : mono) {
        // The upper bound keeps the product within 16 bits: 1.0 is clamped to 32767/32768 and
        // gives 32767, where unclamped it would give 32768, one too many. The lower bound of -1.0
        // gives -32768, which fits.
        const auto s = static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 32767.0f / 32768) * 32768));
        out.push_back(s);
        out.push_back(s);
    }
    return out;
}

// Lays the samples out low byte first, as 16-bit PCM data is stored. The cast to unsigned keeps
// the sign out of the shift: -2 is 0xFFFE and becomes FE, FF.
std::vector<std::uint8_t> bytesOf(const std::vector<std::int16_t>& frames) {
    std::vector<std::uint8_t> out;
    for (const std::int16_t s : frames) {
        out.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) & 0xFF));
        out.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) >> 8));
    }
    return out;
}

// Polls on the calling thread until the condition holds. The condition is tested before the clock,
// so one that is already true succeeds without sleeping, and false comes back only after kWait has
// passed.
template <typename Pred>
bool waitFor(Pred pred) {
    const auto until = std::chrono::steady_clock::now() + kWait;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class FakeDevice : public ::testing::Test {
protected:
    // Records ms milliseconds in steps that the 16 buffers hold, each once the worker has queued
    // the buffers again.
    void recordFor(int ms) {
        // The fake clock moves only in advance(), so the worker has to catch up before the next
        // step. The last step is cut to what remains: 600 ms runs as 250, 250 and 100.
        for (int done = 0; done < ms; done += kStepMs) {
            ASSERT_TRUE(waitFor([&] { return fake.queuedBuffers() == CKvWaveDevice::kBuffers; }));
            fake.advance(std::min(kStepMs, ms - done));
        }
    }
    static constexpr int kStepMs = 250;

    void SetUp() override {
        // The global contexts are given the addresses of members of this fixture. Devices are
        // locals of the test bodies, so they are gone before TearDown resets the contexts, and the
        // members outlive both.
        platform::audio::audioContext().backend = &fake;
        platform::ui::uiContext().presenter = &presenter;
    }
    void TearDown() override {
        platform::audio::audioContext().reset();
        platform::ui::uiContext().reset();
    }
    FakeAudioBackend fake;
    platform::ui::RecordingMessagePresenter presenter;
    TempDir dir;
};

// The client's window: messages are queued and handled when the test pumps them.
class Window : public WaveNotifySink {
public:
    // Only queues the message, under the lock, so a device may post from another thread while the
    // test thread pumps. No device code runs from here.
    void PostMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        std::lock_guard lock(mutex_);
        queue_.push_back({message, wParam, lParam});
    }
    // Handles what is queued; returns how many play-end messages came.
    int pump(CWaveDevice& device) {
        int ends = 0;
        for (;;) {
            Msg m;
            {
                // The lock covers only taking the message out. Were it held during the handler, a
                // handler that posts again would lock the same non-recursive mutex twice.
                std::lock_guard lock(mutex_);
                if (queue_.empty()) return ends;
                m = queue_.front();
                queue_.pop_front();
            }
            if (m.message == WM_WAVE_PLAY_END) {
                ++ends;
            } else if (m.lParam == 1) {
                // An lParam of 1 marks a recorded buffer; other messages that are not a play end
                // are taken as played buffers.
                device.RecordProc(reinterpret_cast<WAVEHDR*>(m.wParam));
            } else {
                device.PlayProc(reinterpret_cast<WAVEHDR*>(m.wParam));
            }
        }
    }

private:
    struct Msg {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::mutex mutex_;
    std::deque<Msg> queue_;
};

TEST_F(FakeDevice, KvDeviceRecordsOneSecondIntoItsData) {
    const auto mic = micFrames(render({{69, 1000}}, Timbre::Sine, 8000, 1.0));
    fake.setMicrophone(mic);
    CKvWaveDevice device;
    ASSERT_EQ(device.RecordStart(), 1);
    EXPECT_EQ(device.GetState(), CKvWaveDevice::kRecording);
    EXPECT_EQ(device.RecordStart(), 0);  // not twice
    EXPECT_EQ(device.PlayStart(), 0);
    recordFor(1000);
    ASSERT_EQ(device.RecordStop(), 1);
    EXPECT_EQ(device.GetState(), CKvWaveDevice::kIdle);
    // One second is 8000 frames, or 15 full buffers of 512 frames and 320 frames over. All 32000
    // bytes are expected, so stopping must also deliver the part-filled last buffer.
    ASSERT_EQ(device.GetWaveData()->GetSize(), 32000u);
    EXPECT_EQ(std::vector<std::uint8_t>(device.GetWaveData()->GetData(), device.GetWaveData()->GetData() + 32000),
              bytesOf(mic));
    EXPECT_GT(device.GetMicVolume(), 0.95);
    EXPECT_EQ(fake.openStreams(), 0);
    EXPECT_TRUE(presenter.shown.empty());

    // With no microphone signal the device still records for as long as the clock runs, but hears
    // silence: 500 ms gives 16000 bytes and a volume near zero.
    fake.setMicrophone({});
    ASSERT_EQ(device.RecordStart(), 1);
    EXPECT_EQ(device.IsExistData(), 0);  // recording starts afresh
    recordFor(500);
    ASSERT_EQ(device.RecordStop(), 1);
    EXPECT_EQ(device.GetWaveData()->GetSize(), 16000u);
    EXPECT_LT(device.GetMicVolume(), 0.01);
}

TEST_F(FakeDevice, KvDevicePlaybackEndsByItself) {
    const auto frames = micFrames(render({{60, 700}}, Timbre::Harmonic, 8000));
    const auto bytes = bytesOf(frames);
    CKvWaveDevice device;
    EXPECT_EQ(device.PlayStart(), 0);  // no data
    device.GetWaveData()->Append(bytes.data(), static_cast<DWORD>(bytes.size()));
    ASSERT_EQ(device.PlayStart(), 1);
    EXPECT_EQ(device.GetState(), CKvWaveDevice::kPlaying);
    // The sound lasts 700 ms: after 400 ms it must still be playing, after 800 ms it has run out.
    fake.advance(400);
    EXPECT_EQ(device.GetState(), CKvWaveDevice::kPlaying);
    fake.advance(400);
    EXPECT_TRUE(waitFor([&] { return device.GetState() == CKvWaveDevice::kIdle; }));
    // The end is handled away from the test thread, so the idle state and the closed stream are
    // each waited for rather than expected at once.
    EXPECT_TRUE(waitFor([&] { return fake.openStreams() == 0; }));
    const auto played = fake.played();
    // The stream may run on past the data, so only the beginning of what was played is compared.
    ASSERT_GE(played.size(), frames.size());
    EXPECT_EQ(std::vector<std::int16_t>(played.begin(), played.begin() + static_cast<long>(frames.size())), frames);
    EXPECT_EQ(device.PlayStop(), 0);  // already stopped
}

TEST_F(FakeDevice, KvDeviceStopsPlayingOnRequest) {
    const auto bytes = bytesOf(micFrames(render({{60, 2000}}, Timbre::Sine, 8000)));
    CKvWaveDevice device;
    device.GetWaveData()->Append(bytes.data(), static_cast<DWORD>(bytes.size()));
    ASSERT_EQ(device.PlayStart(), 1);
    fake.advance(300);
    // Unlike the end of the data, a requested stop is complete when the call returns, so state and
    // streams are checked without waiting. The data stays for another playback.
    EXPECT_EQ(device.PlayStop(), 1);
    EXPECT_EQ(device.GetState(), CKvWaveDevice::kIdle);
    EXPECT_EQ(fake.openStreams(), 0);
    EXPECT_EQ(device.GetWaveData()->GetSize(), bytes.size());
}

TEST_F(FakeDevice, NoiseEnergySumsTheLogarithmOfEachBufferPeak) {
    // 512 frames (one buffer) of silence, then a constant of 1000 on the second channel.
    std::vector<std::int16_t> mic(512 * 2, 0);
    // The first channel stays at zero, so a peak taken from that channel alone would miss the
    // sound.
    for (int i = 0; i < 512 * 3; ++i) {
        mic.push_back(0);
        mic.push_back(1000);
    }
    fake.setMicrophone(mic);
    CKvWaveDevice device;
    // A leftover value shows that starting a measurement resets the sum.
    device.SetNoiseEnergy(99);
    ASSERT_EQ(device.StartMeasureNoise(), 1);
    EXPECT_EQ(device.GetNoiseEnergy(), 0.0);
    EXPECT_EQ(device.RecordStop(), 0);  // not a recording
    fake.advance(256);                   // 2048 frames: four buffers
    ASSERT_EQ(device.StopMeasureNoise(), 1);
    // Each of the three loud buffers adds ln 1000, about 6.908, giving about 20.72. The logarithm
    // of the silent buffer's zero peak would be minus infinity and spoil the sum.
    EXPECT_NEAR(device.GetNoiseEnergy(), 3 * std::log(1000.0), 1e-9);  // the silent buffer adds nothing
    EXPECT_TRUE(device.GetWaveData()->IsEmpty());                      // the audio is not kept
}

TEST_F(FakeDevice, FailedOpenShowsItsTextAndStaysIdle) {
    CKvWaveDevice kv;
    fake.failNextOpen = MMSYSERR_ALLOCATED;
    EXPECT_EQ(kv.RecordStart(), 0);
    EXPECT_EQ(kv.GetState(), CKvWaveDevice::kIdle);
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].text, platform::audio::waveErrorText(MMSYSERR_ALLOCATED, platform::audio::WaveDirection::Input));
    CWaveDevice device;
    const WAVEFORMATEX format = kFormat;
    fake.failNextOpen = MMSYSERR_NODRIVER;
    device.RecordStart(&format);
    EXPECT_EQ(device.GetState(), CWaveDevice::kIdle);
    ASSERT_EQ(presenter.shown.size(), 2u);
    EXPECT_NE(presenter.shown[1].text.find("Sound input"), std::string::npos);
}

TEST_F(FakeDevice, FailureAfterOpenClosesAndReportsFailure) {
    CKvWaveDevice kv;
    fake.failNextStart = MMSYSERR_ERROR;
    EXPECT_EQ(kv.RecordStart(), 0);  // not the result of closing again
    EXPECT_EQ(kv.GetState(), CKvWaveDevice::kIdle);
    EXPECT_EQ(fake.openStreams(), 0);
    const auto bytes = bytesOf(micFrames(render({{60, 300}}, Timbre::Sine, 8000)));
    // Without data PlayStart returns 0 anyway, so the failing start would not be what is tested.
    kv.GetWaveData()->Append(bytes.data(), static_cast<DWORD>(bytes.size()));
    fake.failNextStart = MMSYSERR_ERROR;
    EXPECT_EQ(kv.PlayStart(), 0);
    EXPECT_EQ(kv.GetState(), CKvWaveDevice::kIdle);
    EXPECT_EQ(fake.openStreams(), 0);
    EXPECT_EQ(presenter.shown.size(), 2u);
    ASSERT_EQ(kv.RecordStart(), 1);  // and it works again
    EXPECT_EQ(kv.RecordStop(), 1);
}

TEST_F(FakeDevice, FileDeviceRecordsIntoAFileLeftOpenForReading) {
    fake.setMicrophone(micFrames(render({{64, 1000}}, Timbre::Sine, 8000, 1.0)));
    Window window;
    std::string path;
    {
        CWaveDevice device;
        device.SetNotifyWindow(&window);
        const WAVEFORMATEX format = kFormat;
        device.RecordStart(&format);
        ASSERT_EQ(device.GetState(), CWaveDevice::kRecording);
        path = device.RecordPath();
        EXPECT_EQ(std::filesystem::path(path).parent_path(), dir.path() / "Temp");
        // This device handles its buffers in pump(), on the test thread, so the clock can move in
        // one step with no worker to wait for.
        fake.advance(1000);
        window.pump(device);
        EXPECT_GT(device.GetMicVolume(), 0.95);
        device.RecordStop();
        window.pump(device);  // buffers handed back by the stop are not recorded any more
        EXPECT_EQ(device.GetState(), CWaveDevice::kIdle);
        CWaveFile* file = device.GetWaveFile();
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->GetMode(), 1);
        EXPECT_FALSE(file->IsWriting());
        // A slot is 2048 bytes, or 512 frames. The 32000 bytes recorded fill 15 slots, 30720
        // bytes, and the remaining 1280 are lost, unlike in CKvWaveDevice, which keeps them.
        EXPECT_EQ(file->GetDataSize(), 15u * CWaveDevice::kSlotBytes);  // the part-filled 16th is dropped
        EXPECT_EQ(file->GetFormat().nSamplesPerSec, 8000u);
        EXPECT_TRUE(std::filesystem::exists(path));
        EXPECT_EQ(device.SaveFile(dir.file("kept.wav")), 1);
        // Two devices alive at once must not record into the same file.
        CWaveDevice other;
        EXPECT_NE(other.RecordPath(), path);
    }
    EXPECT_FALSE(std::filesystem::exists(path));  // removed with its device
    EXPECT_TRUE(std::filesystem::exists(dir.file("kept.wav")));
    EXPECT_TRUE(presenter.shown.empty());
}

TEST_F(FakeDevice, FileDevicePausesAndResumes) {
    const auto frames = micFrames(render({{67, 2000}}, Timbre::Sine, 8000));
    writeFile(dir.file("p.wav"), waveFile(kFormat, bytesOf(frames)));
    Window window;
    CWaveDevice device;
    device.SetNotifyWindow(&window);
    ASSERT_EQ(device.LoadFile(dir.file("p.wav")), 1);
    device.PlayStart();
    ASSERT_EQ(device.GetState(), CWaveDevice::kPlaying);
    fake.advance(500);
    window.pump(device);
    // PlayStart works as a toggle: called while playing it pauses, and called while paused it
    // resumes.
    device.PlayStart();
    EXPECT_EQ(device.GetState(), CWaveDevice::kPaused);
    // Counts single samples, two per frame, so that the stretch played during the pause can be cut
    // out below.
    const std::size_t atPause = fake.played().size();
    fake.advance(500);
    window.pump(device);
    const auto paused = fake.played();
    for (std::size_t i = atPause; i < paused.size(); ++i) ASSERT_EQ(paused[i], 0) << "sound while paused";
    device.PlayStart();
    EXPECT_EQ(device.GetState(), CWaveDevice::kPlaying);
    int ends = 0;
    for (int step = 0; step < 8; ++step) {  // 250 ms steps, each within what the queue holds
        fake.advance(250);
        ends += window.pump(device);
        // Of the 2000 ms, 500 were heard before the pause and 1500 remain. The first five steps
        // reach 1250 ms, so no end may be reported yet; the sixth uses up the data.
        if (step < 5) {
            EXPECT_EQ(ends, 0) << step;
        }
    }
    EXPECT_GE(ends, 1);  // the data is used up
    device.PlayStop();
    EXPECT_EQ(device.GetState(), CWaveDevice::kIdle);
    // Everything was heard once, the pause in between as silence.
    std::vector<std::int16_t> heard;
    const auto played = fake.played();
    for (std::size_t i = 0; i < played.size(); ++i)
        if (i < atPause || i >= paused.size()) heard.push_back(played[i]);
    ASSERT_GE(heard.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) ASSERT_EQ(heard[i], frames[i]) << i << " pause at " << atPause;
}

TEST_F(FakeDevice, FileDevicePlaysDataShorterThanItsQueue) {
    const auto frames = micFrames(render({{72, 160}}, Timbre::Sine, 8000));  // 5120 bytes: two and a half slots
    writeFile(dir.file("short.wav"), waveFile(kFormat, bytesOf(frames)));
    Window window;
    CWaveDevice device;
    device.SetNotifyWindow(&window);
    ASSERT_EQ(device.LoadFile(dir.file("short.wav")), 1);
    device.PlayStart();
    ASSERT_EQ(device.GetState(), CWaveDevice::kPlaying);
    fake.advance(400);
    // All the data fits into the first slots queued, and the end must still be reported exactly
    // once.
    EXPECT_EQ(window.pump(device), 1);
    device.PlayStop();
    const auto played = fake.played();
    ASSERT_GE(played.size(), frames.size());
    EXPECT_EQ(std::vector<std::int16_t>(played.begin(), played.begin() + static_cast<long>(frames.size())), frames);
    EXPECT_EQ(fake.openStreams(), 0);
}

TEST_F(FakeDevice, RecognisersOverRecordings) {
    std::vector<Note> scale;
    for (const int p : {60, 62, 64, 65, 67, 69, 71, 72}) scale.push_back({p, 600});
    fake.setMicrophone(micFrames(render(scale, Timbre::Harmonic, 8000)));
    CKvWaveToMidi kv;
    EXPECT_EQ(kv.IsExistData(), 0);
    kv.Initialize();
    ASSERT_EQ(kv.RecordStart(), 1);
    EXPECT_EQ(kv.CalcRecogResult(), 0);  // not while recording
    // Eight notes of 600 ms take 4800 ms, so 5000 ms covers the whole scale with a little silence
    // after it.
    recordFor(5000);
    ASSERT_EQ(kv.RecordStop(), 1);
    EXPECT_EQ(kv.IsExistData(), 1);
    ASSERT_EQ(kv.CalcRecogResult(), 1);
    ASSERT_EQ(kv.m_arrMidiBlock.size(), 8u);
    EXPECT_EQ(kv.m_arrMidiBlock[7].nPitch, 72);
    kv.ResetData();
    EXPECT_EQ(kv.IsExistData(), 0);

    fake.setMicrophone(micFrames(render(scale, Timbre::Harmonic, 8000)));
    CWaveRecog recog;
    recog.Initialize();
    Window window;
    recog.m_pDevice->SetNotifyWindow(&window);
    EXPECT_EQ(recog.IsExistData(), 1);  // no data: 1
    recog.RecordStart(0);
    EXPECT_EQ(recog.CalcRecogResult(), 0);
    // The same 5000 ms, but here the buffers are handled in pump(), so the test pumps after every
    // 500 ms instead of waiting for a worker.
    for (int i = 0; i < 10; ++i) {
        fake.advance(500);
        window.pump(*recog.m_pDevice);
    }
    recog.RecordStop();
    EXPECT_EQ(recog.IsExistData(), 0);  // data: 0
    ASSERT_EQ(recog.CalcRecogResult(), 1);
    ASSERT_EQ(recog.m_arrMidiBlock.size(), 8u);
    EXPECT_EQ(recog.m_arrMidiBlock[7].nPitch, 72);
    recog.ResetData();
    EXPECT_EQ(recog.IsExistData(), 1);
}

}  // namespace
