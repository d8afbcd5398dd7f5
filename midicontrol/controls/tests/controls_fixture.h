// The controls' test bench: the module registered in a private data folder, controls made by class id
// through the component layer on a recording site, the module's songs over fake MIDI devices.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "midicontrol/controls/plindor_module.h"
#include "midicontrol/controls/varl_interface.h"
#include "midicontrol/song/plindor_context.h"
#include "midicontrol/song/score.h"
#include "platform/com/com_module.h"
#include "platform/com/com_registry.h"
#include "platform/midi/midi_layer.h"
#include "platform/testing/fake_midi.h"
#include "platform/testing/manual_clock.h"
#include "platform/testing/scoped_data_dir.h"
#include "platform/testing/scratch_dir.h"
#include "platform/ui/message_box.h"

namespace controltest {

namespace com = platform::com;
using S = std::int16_t;
using L = std::int32_t;

// Stands in for the host of a control: messages, tasks and redraw requests are only noted, so a
// test can look at them afterwards. Tasks for the UI thread are queued and do not run unless a
// test takes them out and calls them.
class RecordingSite : public com::ControlSite {
public:
    struct Post {
        std::uint32_t window, message;
        std::uintptr_t wParam;
        std::intptr_t lParam;
    };
    explicit RecordingSite(std::uint32_t window) : window_(window) {}
    std::uint32_t windowId() const override { return window_; }
    void postMessage(std::uint32_t window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override {
        posts.push_back({window, message, wParam, lParam});
    }
    void pumpOneMessage() override {
        ++pumps;
        // Lets a test call back into a control while one of its methods is still pumping, which is
        // how the re-entry tests work.
        if (onPump) onPump();
    }
    void runOnUiThread(std::function<void()> task) override { tasks.push_back(std::move(task)); }
    void invalidate() override { ++invalidations; }
    bool hasMainWindow() const override { return true; }
    platform::ui::MessagePresenter* messagePresenter() override { return &presenter; }

    std::vector<Post> posts;
    std::deque<std::function<void()>> tasks;
    std::function<void()> onPump;
    int pumps = 0;
    int invalidations = 0;
    platform::ui::RecordingMessagePresenter presenter;

private:
    std::uint32_t window_;
};

class RecordingSink : public com::EventSink {
public:
    struct Heard {
        com::DISPID id;
        std::vector<com::Variant> args;
        std::string text;  // OutMsg: the bytes up to their zero
    };
    void OnEvent(com::DISPID id, std::span<const com::Variant> args) override {
        // The variants are copied, but a ByteBuffer is only a pointer and a size. The message text
        // is therefore copied out at once, relying on its closing zero.
        Heard h{id, {args.begin(), args.end()}, {}};
        if (id == varl::file::OutMsg.id && args.size() == 2) {
            const auto& b = std::get<com::ByteBuffer>(args[0]);
            h.text.assign(reinterpret_cast<const char*>(b.data));
        }
        heard.push_back(std::move(h));
    }
    int count(com::DISPID id) const {
        int n = 0;
        for (const Heard& h : heard) n += h.id == id;
        return n;
    }
    std::vector<Heard> heard;
};

using platform::testing::ScopedDataDir;

inline std::filesystem::path freshDir(const std::string& name) {
    return platform::testing::freshScratchDir("plindor_controls", name);
}

// The module registered in a fresh data folder, with fake devices "Out A", "Out B" and "In A".
class Controls : public ::testing::Test {
public:
    void SetUp() override {
        // The context is emptied first, then the fake devices and the recording presenter are put
        // in place, and only then is the module registered, into the folder that dataDir has
        // already set.
        plindor::resetPlindorContext();
        platform::midi::midiContext().layer = &layer;
        platform::ui::uiContext().presenter = &site.presenter;
        ASSERT_EQ(DllRegisterServer(), com::S_OK);
    }
    void TearDown() override {
        // The controls go first, while the songs they use still exist; the songs and devices
        // follow while the fake layer is still in place.
        controls_.clear();
        plindor::resetPlindorContext();
        platform::midi::midiContext().reset();
        platform::ui::uiContext().reset();
    }

    com::Control& make(const com::Guid& clsid, com::ControlSite* where = nullptr) {
        std::unique_ptr<com::Control> control;
        EXPECT_EQ(context.CreateControl(clsid, where ? where : &site, control), com::S_OK);
        // The expectation above does not stop the test, so the throw keeps a null control from
        // being dereferenced below.
        if (!control) throw std::runtime_error("no control");
        // Held by unique_ptr, so references returned earlier stay valid when the vector grows.
        controls_.push_back(std::move(control));
        return *controls_.back();
    }
    // Finds the control by its address; the caller's reference is dead afterwards.
    void destroy(com::Control& control) {
        std::erase_if(controls_, [&](const auto& c) { return c.get() == &control; });
    }

    CScore& fileSong() { return plindor::plindorContext().fileSong(); }
    CScore& playSong() { return plindor::plindorContext().playSong(); }

    std::string writeFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const auto path = data / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    // Members are built in this order, and the order matters: dataDir needs data, both fake
    // devices need clock, and layer needs all three. The folder is named after the running test,
    // so tests do not share files.
    std::filesystem::path data = freshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ScopedDataDir dataDir{data.string()};
    platform::ManualClock clock;
    platform::midi::FakeMidiSink sink{clock, {"Out A", "Out B"}};
    platform::midi::FakeMidiInput input{clock, {"In A"}};
    platform::midi::MidiLayer layer{{&sink, &input}, clock};
    RecordingSite site{7};
    com::ComContext context;

private:
    std::vector<std::unique_ptr<com::Control>> controls_;
};

}  // namespace controltest
