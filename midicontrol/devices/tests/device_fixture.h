// The devices' test bench: the module's songs over a MIDI layer of fake devices on the manual clock, a
// host that records what it is given, and helpers that stage a song the way the score sequencer does.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "midicontrol/devices/device_host.h"
#include "midicontrol/devices/record_midi_dev.h"
#include "midicontrol/devices/stream_playback.h"
#include "midicontrol/song/score.h"
#include "platform/midi/midi_layer.h"
#include "platform/testing/fake_midi.h"
#include "platform/testing/manual_clock.h"
#include "platform/ui/message_box.h"

namespace devicetest {

class FakeHost : public plindor::DeviceHost {
public:
    struct Post {
        std::uint32_t window, message;
        std::uintptr_t wParam;
        std::intptr_t lParam;
    };

    void postMessage(std::uint32_t window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override {
        std::lock_guard lock(mutex_);
        posts_.push_back({window, message, wParam, lParam});
    }
    void pumpOneMessage() override { ++pumps; }
    void runOnUiThread(std::function<void()> task) override {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    bool hasMainWindow() const override { return mainWindow; }

    std::vector<Post> posts() const {
        std::lock_guard lock(mutex_);
        return posts_;
    }
    int postsOf(std::uint32_t message) const {
        int n = 0;
        for (const Post& p : posts())
            if (p.message == message) ++n;
        return n;
    }
    // Runs what was handed to the user-interface thread; how many tasks ran.
    int runUiTasks() {
        std::deque<std::function<void()>> tasks;
        {
            std::lock_guard lock(mutex_);
            tasks.swap(tasks_);
        }
        for (auto& task : tasks) task();
        return static_cast<int>(tasks.size());
    }

    int pumps = 0;
    bool mainWindow = true;

private:
    mutable std::mutex mutex_;
    std::vector<Post> posts_;
    std::deque<std::function<void()>> tasks_;
};

// Installs a layer for the module while it lives; when it goes (also after a failed assertion) the
// module's devices close before the layer does.
class InstalledLayer {
public:
    explicit InstalledLayer(platform::midi::MidiLayer& layer) {
        plindor::resetPlindorContext();
        platform::midi::midiContext().layer = &layer;
    }
    ~InstalledLayer() {
        plindor::resetPlindorContext();
        platform::midi::midiContext().reset();
    }
    InstalledLayer(const InstalledLayer&) = delete;
    InstalledLayer& operator=(const InstalledLayer&) = delete;
};

struct Note {
    std::int16_t track;  // as the sequencer passes it (the song's track is this + 1)
    std::int16_t channel;
    std::int32_t time;
    std::int32_t length;
    std::int16_t key;
    std::int16_t velocity = 100;
};

// The module with fake devices: output devices "Out A" and "Out B", input device "In A".
class Devices : public ::testing::Test {
public:
    void SetUp() override {
        plindor::resetPlindorContext();
        platform::midi::midiContext().layer = &layer;
        platform::ui::uiContext().presenter = &presenter;
        plindor::plindorContext().deviceHost = &host;
    }
    void TearDown() override {
        plindor::resetPlindorContext();  // closes the devices
        platform::midi::midiContext().reset();
        platform::ui::uiContext().reset();
        EXPECT_LE(sink.mostBuffersHeld(), 2u) << "more than two buffers at the driver";
    }

    CScore& play() { return plindor::plindorContext().playSong(); }
    CScore& staging() { return plindor::plindorContext().stagingSong(); }
    CScore& record() { return plindor::plindorContext().recordSong(); }

    // Stages notes (and tempo changes, microseconds per quarter at a tick) as measure m of the play song,
    // with signature num/den and the given length, and appends m to the play order when listed.
    void addMeasure(std::int32_t m, const std::vector<Note>& notes, std::uint8_t num = 4, std::uint8_t den = 4,
                    std::int32_t length = 1920, const std::vector<std::pair<std::int32_t, std::uint32_t>>& tempos = {},
                    bool listed = true) {
        play().SetPlayTimeToMeas(m, length);
        play().SetPakToMeas(m, num, den);
        staging().SelectMeas(m);  // as the play control stages: in the measure given
        for (const auto& [tick, tempo] : tempos) staging().AddMidiMsg(0, tick, tempoMsg(tempo), {});
        for (const Note& n : notes) {
            staging().AddNoteOn(n.track, n.channel, n.time, 0, n.key, n.velocity, n.length);
            staging().AddNoteOff(n.track, n.channel, n.time + n.length, n.key, 0);
        }
        play().OneMeasToScore(staging(), m);
        if (listed) play().AddPlayOrder(m);
    }

    // Plays until playback ends (at most `limit`); false when it did not end.
    bool playToEnd(std::chrono::microseconds limit = std::chrono::seconds(600)) {
        const platform::ClockTime until = clock.now() + limit;
        while (plindor::IsPlaying() && clock.now() < until) clock.sleepFor(std::chrono::milliseconds(10));
        return !plindor::IsPlaying();
    }

    // The sent messages of one status kind (0x90 ...), as (time from start, key or data 1, data 2).
    struct Heard {
        std::int64_t micros;
        std::uint8_t status, data1, data2;
    };
    std::vector<Heard> heard(platform::ClockTime start, std::uint8_t kind = 0) const {
        std::vector<Heard> out;
        for (const auto& s : sink.sent()) {
            if (s.bytes.empty() || (kind && (s.bytes[0] & 0xF0) != kind)) continue;
            out.push_back({(s.at - start).count(), s.bytes[0], s.bytes.size() > 1 ? s.bytes[1] : std::uint8_t{0},
                           s.bytes.size() > 2 ? s.bytes[2] : std::uint8_t{0}});
        }
        return out;
    }
    // Notes started and not ended, over everything sent.
    int soundingNotes() const {
        std::map<int, int> on;
        for (const auto& s : sink.sent()) {
            if (s.bytes.size() < 3) continue;
            const int slot = (s.bytes[0] & 0x0F) * 128 + s.bytes[1];
            if ((s.bytes[0] & 0xF0) == 0x90 && s.bytes[2] > 0)
                ++on[slot];
            else if ((s.bytes[0] & 0xF0) == 0x80 || (s.bytes[0] & 0xF0) == 0x90)
                on[slot] = 0;
        }
        int n = 0;
        for (const auto& [slot, count] : on) n += count > 0;
        return n;
    }

    platform::ManualClock clock;
    platform::midi::FakeMidiSink sink{clock, {"Out A", "Out B"}};
    platform::midi::FakeMidiInput input{clock, {"In A"}};
    platform::midi::MidiLayer layer{{&sink, &input}, clock};
    platform::ui::RecordingMessagePresenter presenter;
    FakeHost host;
};

}  // namespace devicetest
