#include <dlfcn.h>
#include <link.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "midicontrol/controls/varl_interface.h"
#include "platform/com/com_module.h"
#include "platform/com/control.h"
#include "platform/midi/midi_layer.h"
#include "platform/testing/fake_midi.h"
#include "platform/testing/manual_clock.h"
#include "platform/testing/scoped_data_dir.h"
#include "platform/ui/message_box.h"

namespace {

std::vector<std::string>& unloadSteps() {
    static std::vector<std::string> steps;
    return steps;
}
void hear(const char* step) { unloadSteps().emplace_back(step); }

// Keeps the system libraries loaded that do not free what they made when they are unloaded (JACK's client
// library and the OpenMP runtime it pulls in), so that unloading the module unloads only what is ours.
// Not every library can be kept: one that has bound a symbol to the module would keep the module too.
void pinLeakyLibraries() {
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            if (info->dlpi_name && *info->dlpi_name) static_cast<std::vector<std::string>*>(data)->emplace_back(info->dlpi_name);
            return 0;
        },
        &names);
    for (const std::string& name : names)
        if (name.find("libjack.so") != std::string::npos || name.find("libgomp.so") != std::string::npos)
            dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(text.substr(start, nl - start));
    return out;
}

TEST(PlindorModule, BuildsItsObjectsInOrderAndTearsThemDownInReverse) {
    const std::vector<std::string> order = {"spare device and track", "file song", "recomposer reader",
                                            "file factories", "application", "play songs",
                                            "play factories", "record song", "record factories"};
    void* module = dlopen(PLINDOR_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(module) << dlerror();
    pinLeakyLibraries();
    auto loadTrace = reinterpret_cast<const char* (*)()>(dlsym(module, "PlindorModuleTrace"));
    auto setHook = reinterpret_cast<void (*)(void (*)(const char*))>(dlsym(module, "PlindorSetTraceHook"));
    ASSERT_TRUE(loadTrace && setHook);
    EXPECT_EQ(splitLines(loadTrace()), order);
    auto canUnload = reinterpret_cast<platform::com::DllCanUnloadNowFn>(dlsym(module, "DllCanUnloadNow"));
    ASSERT_TRUE(canUnload);
    EXPECT_EQ(canUnload(), platform::com::S_OK);
    setHook(&hear);
    ASSERT_EQ(dlclose(module), 0);
    const std::vector<std::string> reverse(order.rbegin(), order.rend());
    EXPECT_EQ(unloadSteps(), reverse);
}

// The site of a program that hands the module its own user-interface and MIDI state (no presenter of its
// own: boxes reach the program's presenter only through that state).
class ProgramSite final : public platform::com::ControlSite {
public:
    std::uint32_t windowId() const override { return 1; }
    void postMessage(std::uint32_t, std::uint32_t, std::uintptr_t, std::intptr_t) override {}
    void pumpOneMessage() override {}
    void runOnUiThread(std::function<void()> task) override { task(); }
    void invalidate() override {}
    bool hasMainWindow() const override { return true; }
    platform::ui::MessagePresenter* messagePresenter() override { return nullptr; }
    platform::ui::UiContext* programUiContext() override { return &platform::ui::uiContext(); }
    platform::midi::MidiContext* programMidiContext() override { return &platform::midi::midiContext(); }
};

// The module, loaded as the program loads it (with its own copies of the platform layers), plays on the
// devices the program installed and shows its boxes through the program's presenter with its title.
TEST(PlindorModule, UsesTheProgramsMidiAndUserInterfaceState) {
    const auto data = std::filesystem::temp_directory_path() / ("plindor_module_" + std::to_string(getpid()));
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data);
    platform::testing::ScopedDataDir dataDir(data.string());
    platform::ManualClock clock;
    platform::midi::FakeMidiSink sink{clock, {"Program Out"}};
    platform::midi::FakeMidiInput input{clock, {}};
    platform::midi::MidiLayer layer{{&sink, &input}, clock};
    platform::midi::midiContext().layer = &layer;
    platform::ui::RecordingMessagePresenter presenter;
    platform::ui::uiContext().presenter = &presenter;
    platform::ui::uiContext().applicationTitle = "Program Title";

    void* module = dlopen(PLINDOR_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(module) << dlerror();
    auto registerServer = reinterpret_cast<platform::com::DllRegisterServerFn>(dlsym(module, "DllRegisterServer"));
    ASSERT_TRUE(registerServer);
    ASSERT_EQ(registerServer(), platform::com::S_OK);
    {
        ProgramSite site;
        platform::com::ComContext context;
        std::unique_ptr<platform::com::Control> play;
        ASSERT_EQ(context.CreateControl(varl::kClsidVarlPlay, &site, play), platform::com::S_OK);
        EXPECT_EQ(platform::com::Call(*play, varl::play::GetMidiOutNumDevs).value, 1);
        std::vector<std::uint8_t> name(32, 0);
        ASSERT_EQ(platform::com::Call(*play, varl::play::GetDeviceName, std::int16_t{0},
                                      platform::com::ByteBuffer{name.data(), 32}, std::int16_t{32})
                      .value,
                  0);
        EXPECT_STREQ(reinterpret_cast<const char*>(name.data()), "Program Out");

        std::unique_ptr<platform::com::Control> file;
        ASSERT_EQ(context.CreateControl(varl::kClsidVarlFile, &site, file), platform::com::S_OK);
        platform::com::Call(*file, varl::file::LoadFile, (data / "missing.mid").string());
        ASSERT_EQ(presenter.shown.size(), 1u);
        EXPECT_EQ(presenter.shown[0].caption, "Program Title");
    }
    platform::midi::midiContext().reset();
    platform::ui::uiContext().reset();
    std::filesystem::remove_all(data);
}

}  // namespace
