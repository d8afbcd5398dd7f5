/*
 * Runs the program's side of the MIDI controls: the hidden dialog that holds the play and record
 * controls, the wrappers that call them, their registration and the window that receives their
 * messages. The fixture puts fake ports, a manual clock and a recording message presenter into the
 * global contexts, so no real device or message box is involved. A wrapper gets its control
 * through the registry in the data folder. A test that needs controls therefore makes its own
 * folder and registers the module before creating a wrapper; without that the wrapper stays empty
 * and answers with neutral values.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <QApplication>

#include "app/playback/dlg_varnelo.h"
#include "app/playback/melody_dialog.h"
#include "midicontrol/controls/plindor_module.h"
#include "midicontrol/devices/record_midi_dev.h"
#include "midicontrol/devices/stream_playback.h"
#include "midicontrol/song/plindor_context.h"
#include "midicontrol/song/score.h"
#include "platform/com/com_module.h"
#include "platform/com/com_registry.h"
#include "platform/midi/midi_layer.h"
#include "platform/testing/fake_midi.h"
#include "platform/testing/manual_clock.h"
#include "platform/testing/scratch_dir.h"
#include "platform/ui/message_box.h"

namespace partivona {
namespace {

namespace fs = std::filesystem;

// Points the data folder at a fresh scratch directory for as long as the object lives. It has to
// be made before anything is registered or created, so that one test's registrations do not reach
// another.
class DataFolder {
public:
    explicit DataFolder(const std::string& name)
        : dir_(platform::testing::freshScratchDir("partivona_playback", name)) {
        setenv("PARTIVONA_DATA_DIR", dir_.c_str(), 1);
    }
    ~DataFolder() { unsetenv("PARTIVONA_DATA_DIR"); }
    const fs::path& path() const { return dir_; }

private:
    fs::path dir_;
};

// The global contexts hold plain pointers to the members here. TearDown runs before the members
// are destroyed, and clears those pointers in time.
class HostDialog : public ::testing::Test {
public:
    void SetUp() override {
        plindor::resetPlindorContext();
        platform::midi::midiContext().layer = &layer;
        platform::ui::uiContext().presenter = &presenter;
    }
    void TearDown() override {
        // The control context goes first, while the MIDI layer its devices may still use is in
        // place.
        plindor::resetPlindorContext();
        platform::midi::midiContext().reset();
        platform::ui::uiContext().reset();
    }

    // The order of these members matters: both fakes take the clock, and the layer takes the clock
    // and the addresses of both fakes. Members are destroyed in reverse order, so nothing outlives
    // what it refers to.
    platform::ManualClock clock;
    platform::midi::FakeMidiSink sink{clock, {"Out A", "Out B"}};
    platform::midi::FakeMidiInput input{clock, {"In A"}};
    platform::midi::MidiLayer layer{{&sink, &input}, clock};
    platform::ui::RecordingMessagePresenter presenter;
};

TEST_F(HostDialog, HostsBothControlsAndClosesTheFramesDevicesWhenDestroyed) {
    DataFolder data("registered");
    ASSERT_EQ(DllRegisterServer(), platform::com::S_OK);
    // Filled in after the dialog has been built. The dialog has to look at the current numbers
    // when it is destroyed to know which ports to close.
    MidiPortNumbers ports;
    auto dialog = std::make_unique<CDlgVarnelo>(ports, nullptr);
    EXPECT_FALSE(dialog->isVisible());
    ASSERT_TRUE(dialog->m_varlPlay.hasControl());
    ASSERT_TRUE(dialog->m_varlRec.hasControl());
    EXPECT_EQ(dialog->m_varlPlay.controlId(), 3030);
    EXPECT_EQ(dialog->m_varlRec.controlId(), 3020);
    EXPECT_NE(dialog->m_varlPlay.windowId(), dialog->m_varlRec.windowId());

    ASSERT_EQ(dialog->m_varlPlay.StrmDevOpen(1), 1);
    ports.output = 1;
    ASSERT_EQ(dialog->m_varlRec.DevOpen(0), 0);
    ports.input = 0;
    EXPECT_EQ(dialog->m_varlPlay.GetMidiOutNumDevs(), 2);
    std::vector<std::uint8_t> name(32);
    EXPECT_EQ(dialog->m_varlPlay.GetDeviceName(1, name, 32), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(name.data()), "Out B");
    ASSERT_TRUE(plindor::plindorContext().recordSong().m_pRecordDev->IsOpen());

    // No close call is made before this. The checks that follow find the output, the input and the
    // fake port closed by the destructor alone.
    dialog.reset();
    EXPECT_EQ(plindor::IsOpen(1), 0);
    EXPECT_FALSE(plindor::plindorContext().recordSong().m_pRecordDev->IsOpen());
    EXPECT_EQ(sink.openPorts(), 0);
    // S_OK means that no control object is left alive in the module.
    EXPECT_EQ(DllCanUnloadNow(), platform::com::S_OK);
}

TEST_F(HostDialog, WithoutTheModuleTheWrappersAreEmptyAndNeutral) {
    DataFolder data("unregistered");
    // Both numbers name a port, so the destructor has something to close even though no control
    // exists to do it.
    MidiPortNumbers ports{0, 0};
    {
        CDlgVarnelo dialog(ports, nullptr);
        EXPECT_FALSE(dialog.m_varlPlay.hasControl());
        EXPECT_FALSE(dialog.m_varlRec.hasControl());
        EXPECT_EQ(dialog.m_varlPlay.GetMidiOutNumDevs(), 0);
        EXPECT_EQ(dialog.m_varlPlay.StrmDevOpen(0), -1);
        EXPECT_EQ(dialog.m_varlPlay.IsOpen(0), 0);
        dialog.m_varlPlay.PlayStop();
        // The three queries and PlayStop are counted, one each. Asking hasControl is not a call
        // into the control and adds nothing.
        EXPECT_EQ(dialog.m_varlPlay.failedCalls(), 4);
    }  // closing the devices finds no control either
    EXPECT_EQ(sink.openPorts(), 0);
}

// A registration naming a module that is gone does not count: the program registers its module again.
TEST_F(HostDialog, ARegistrationWhoseModuleIsGoneIsMadeAgain) {
    DataFolder data("stale");
    const std::string gone = (data.path() / "old" / "libplindor.so").string();
    platform::com::ClassRegistration stale;
    stale.clsid = varl::kClsidVarlPlay;
    stale.progId = "VarlPlay";
    stale.modulePath = gone;
    ASSERT_TRUE(platform::com::RegisterClass(stale));
    const std::string missing = (data.path() / "missing" / "libplindor.so").string();
    // The registered path and the one offered here both lack a file. Had the old entry been
    // accepted the answer would be true, so false shows that a new registration was tried and
    // failed.
    EXPECT_FALSE(EnsureMidiControlsRegistered(missing)) << "the stale registration was taken as it stands";
    EXPECT_FALSE(EnsureMidiControlsRegistered(""));

    // A registration whose module exists stands.
    const fs::path present = data.path() / "present.so";
    { std::ofstream(present) << "x"; }
    stale.modulePath = present.string();
    ASSERT_TRUE(platform::com::RegisterClass(stale));
    // True although the offered path is missing, because the registered file exists. Its content
    // of a single "x" shows that only its existence counts here.
    EXPECT_TRUE(EnsureMidiControlsRegistered(missing));
}

TEST_F(HostDialog, FailedCallsGiveTheNeutralValue) {
    DataFolder data("failed");
    ASSERT_EQ(DllRegisterServer(), platform::com::S_OK);
    CVarlFile fileCtrl;
    ASSERT_TRUE(fileCtrl.Create("VarlFile", 0, QRect(0, 0, 120, 40), nullptr, 1201));
    EXPECT_EQ(fileCtrl.GetEventNum(7), 0) << "a track out of range raises in the control";
    EXPECT_EQ(fileCtrl.LoadFile((data.path() / "missing.mid").string()), -1);
    // Only the call that raised counts as failed. The -1 for the missing file is the control's own
    // answer, so the count stays at 1.
    EXPECT_EQ(fileCtrl.failedCalls(), 1);

    // The file control paints itself.
    fileCtrl.show();
    const QImage picture = fileCtrl.grab().toImage();
    if (const char* look = std::getenv("PARTIVONA_LOOK_DIR")) picture.save(QString(look) + "/varl_file.png");
    EXPECT_EQ(picture.pixelColor(2, 2), QColor(Qt::white));
    int ink = 0;
    // Looks at the inner part of the 120 by 40 control, away from its edges, so that a border
    // alone cannot pass for text.
    for (int y = 10; y < 30; ++y)
        for (int x = 10; x < 110; ++x) ink += picture.pixelColor(x, y) != QColor(Qt::white);
    EXPECT_GT(ink, 20) << "the text";
}

TEST_F(HostDialog, PostsReachTheWindowOfTheirIdOnly) {
    ControlHost host;
    std::vector<std::uint32_t> heardA, heardB;
    const std::uint32_t a = host.AddWindow([&](std::uint32_t m, std::uintptr_t, std::intptr_t) { heardA.push_back(m); });
    const std::uint32_t b = host.AddWindow([&](std::uint32_t m, std::uintptr_t, std::intptr_t) { heardB.push_back(m); });
    EXPECT_LT(a, b);
    host.PostMessage(a, 1169, 0, 0);
    // Window b is removed before its message is posted, so the post has no receiver and must
    // vanish without an error.
    host.RemoveWindow(b);
    host.PostMessage(b, 1032, 0, 0);
    const std::uint32_t c = host.AddWindow({});
    EXPECT_GT(c, b) << "ids are never reused";
    // Posts are queued and delivered by the event loop, so nothing has been heard before this
    // call.
    QApplication::processEvents();
    EXPECT_EQ(heardA, std::vector<std::uint32_t>{1169});
    EXPECT_TRUE(heardB.empty());
}

}  // namespace
}  // namespace partivona

namespace partivona {
namespace {

TEST(VarlCreation, WrappersAreMadeByTheirClassName) {
    struct Case {
        const char* name;
        bool made;
    } cases[] = {{"CVarlFile", true}, {"CVarlPlay", true}, {"CVarlRec", true}, {"CVarlFunc", false}, {"", false}};
    // The factory goes by the wrapper's class name. An unknown or empty name gives null, which a
    // caller has to check.
    for (const Case& c : cases) {
        const std::unique_ptr<CVarlControl> made = CreateVarlControl(c.name);
        EXPECT_EQ(made != nullptr, c.made) << c.name;
        if (made) {
            EXPECT_FALSE(made->hasControl()) << "empty until Create";
        }
    }
    // Checks the real type as well, since a factory that returned the wrong wrapper would still
    // pass the test for null.
    EXPECT_NE(dynamic_cast<CVarlPlay*>(CreateVarlControl("CVarlPlay").get()), nullptr);
}

}  // namespace
}  // namespace partivona
