// The devices on the RtAudio back end against a JACK dummy server that the test starts and stops.
// Skipped when jackd is missing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/audio/rtaudio_backend.h"
#include "platform/ui/message_box.h"
#include "wave/kv_wave_device.h"
#include "wave/tests/signals.h"
#include "wave/wave_device.h"

// posix_spawnp takes the environment as an argument. Handing it environ is what carries the JACK
// variables set in start() over to jackd.
extern char** environ;

using namespace wavetest;
using Clock = std::chrono::steady_clock;

namespace {

// These are upper limits for polling loops, not fixed delays: a quick machine leaves each loop as
// soon as its condition holds.
constexpr auto kServerStart = std::chrono::seconds(10);
constexpr auto kJackWait = std::chrono::seconds(5);
constexpr auto kServerStop = std::chrono::seconds(3);

class NullSink : public platform::audio::WaveSink {
public:
    void waveDone(WAVEHDR*, platform::audio::WaveDirection) override {}
};

// A dummy JACK server of its own name, started with the test and stopped by its pid.
class JackServer {
public:
    bool start() {
        // The pid in the name keeps test processes running side by side on separate servers. The
        // variables must be set before the spawn and before a client opens, since both look the
        // server up through them.
        name_ = "partivona-test-" + std::to_string(::getpid());
        ::setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
        ::setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        ::setenv("JACK_NO_START_SERVER", "1", 1);
        // The actions run in the child before jackd starts, so its output goes to /dev/null while
        // the test's own descriptors stay as they are.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // Synchronous, with a long client timeout: on a loaded machine a late client delays a cycle instead
        // of being dropped by the server (which ends its recording and playback).
        std::string args[] = {"jackd", "-n", name_, "-r", "-S", "-t", "10000", "-d", "dummy", "-r", "48000", "-p", "512"};
        // argv points into the strings of args, so args must outlive the spawn call. The extra
        // slot holds the null that ends the list: 13 arguments, 14 entries.
        char* argv[std::size(args) + 1];
        for (std::size_t i = 0; i < std::size(args); ++i) argv[i] = args[i].data();
        argv[std::size(args)] = nullptr;
        // The result is an error number, not -1 with errno. Zero means a process was created, not
        // that the server accepts clients; the loop below finds that out.
        const int rc = posix_spawnp(&pid_, "jackd", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) return false;
        // Ready once a client can open a stream.
        platform::audio::RtAudioBackend backend;
        NullSink sink;
        const auto until = Clock::now() + kServerStart;
        while (Clock::now() < until) {
            // A fresh pointer for each try. On success the return destroys the probe stream before
            // the backend and the sink, which were declared earlier, so the sink outlives it.
            std::unique_ptr<platform::audio::WaveIn> in;
            if (backend.openIn(platform::audio::kDefaultWaveFormat, &sink, in) == MMSYSERR_NOERROR) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    // A pid of 0 means nothing was spawned. It must not reach kill, where 0 addresses the test's
    // whole process group.
    ~JackServer() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        const auto until = Clock::now() + kServerStop;
        // With WNOHANG, 0 means the child still runs; its pid or an error ends the loop. After the
        // grace period SIGKILL cannot be ignored, so the blocking waitpid returns and leaves no
        // zombie.
        while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (Clock::now() > until) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::unsetenv("JACK_DEFAULT_SERVER");
    }

private:
    std::string name_;
    pid_t pid_ = 0;
};

// Plays the part of the window's message queue: PostMessage may be called from another thread,
// while the buffers are handled on the thread that calls pumpFor.
class JackClientWindow : public WaveNotifySink {
public:
    void PostMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        std::lock_guard lock(mutex_);
        queue_.push_back({message, wParam, lParam});
    }
    // Handles messages for the given time; returns the play-end messages seen.
    int pumpFor(CWaveDevice& device, std::chrono::milliseconds time, bool untilEnd = false) {
        int ends = 0;
        const auto until = Clock::now() + time;
        while (Clock::now() < until && !(untilEnd && ends > 0)) {
            std::deque<Msg> now;
            {
                std::lock_guard lock(mutex_);
                // Taking the whole queue at once lets the handlers run without the lock. A handler
                // that leads to another PostMessage would otherwise block on the mutex; its
                // message waits for the next round.
                now.swap(queue_);
            }
            for (const Msg& m : now) {
                if (m.message == WM_WAVE_PLAY_END) {
                    ++ends;
                } else if (m.lParam == 1) {
                    device.RecordProc(reinterpret_cast<WAVEHDR*>(m.wParam));
                } else {
                    device.PlayProc(reinterpret_cast<WAVEHDR*>(m.wParam));
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return ends;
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

}  // namespace

TEST(JackDummy, DevicesRecordAndPlayThroughRtAudio) {
    if (std::system("command -v jackd >/dev/null 2>&1") != 0) GTEST_SKIP() << "jackd is not installed";
    TempDir dir;
    platform::ui::RecordingMessagePresenter presenter;
    platform::ui::uiContext().presenter = &presenter;
    {
        // The server comes first in this block and so is destroyed last, after the devices that
        // are its clients.
        JackServer server;
        ASSERT_TRUE(server.start()) << "the JACK dummy server did not come up";

        CKvWaveDevice kv;
        ASSERT_EQ(kv.RecordStart(), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        ASSERT_EQ(kv.RecordStop(), 1);
        const DWORD recorded = kv.GetWaveData()->GetSize();
        EXPECT_GT(recorded, 8000u);  // at least a quarter of a second of 32000 bytes a second
        // 600 ms should give about 19200 bytes; the limits of a quarter second and two seconds
        // leave room for slow starts and stops.
        EXPECT_LT(recorded, 64000u);
        EXPECT_EQ(recorded % 4, 0u);
        EXPECT_LT(kv.GetMicVolume(), 0.01);  // the dummy's inputs are silent

        // 400 ms at 8000 Hz is 3200 frames, or 12800 bytes in stereo. It replaces the silent
        // recording, so playback has a known length far below the wait limit.
        const std::vector<float> tone = render({{69, 400}}, Timbre::Sine, 8000);
        CKvWaveData data;
        const auto bytes = encode(tone, pcmFormat(2, 8000, 16));
        kv.GetWaveData()->Assign(CKvWaveData(bytes.data(), static_cast<DWORD>(bytes.size())));
        ASSERT_EQ(kv.PlayStart(), 1);
        const auto until = Clock::now() + kJackWait;
        while (kv.GetState() != CKvWaveDevice::kIdle && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(kv.GetState(), CKvWaveDevice::kIdle);  // ended by itself

        JackClientWindow window;
        CWaveDevice device;
        device.SetNotifyWindow(&window);
        const WAVEFORMATEX format = pcmFormat(2, 8000, 16);
        device.RecordStart(&format);
        ASSERT_EQ(device.GetState(), CWaveDevice::kRecording);
        // The recorded buffers reach the device through RecordProc, so the queue must be pumped
        // while it records; a plain sleep would leave them unhandled. The 2048 bytes asked for
        // below are 512 frames, or 64 ms.
        window.pumpFor(device, std::chrono::milliseconds(700));
        device.RecordStop();
        ASSERT_NE(device.GetWaveFile(), nullptr);
        EXPECT_GE(device.GetWaveFile()->GetDataSize(), 2048u);
        device.PlayStart();
        ASSERT_EQ(device.GetState(), CWaveDevice::kPlaying);
        EXPECT_GE(window.pumpFor(device, kJackWait, true), 1);
        device.PlayStop();
        EXPECT_EQ(device.GetState(), CWaveDevice::kIdle);
    }
    platform::ui::uiContext().reset();
    // Checked after the devices and the server are gone, so a message shown during their shutdown
    // also fails the test.
    for (const auto& m : presenter.shown) ADD_FAILURE() << m.text;
}
