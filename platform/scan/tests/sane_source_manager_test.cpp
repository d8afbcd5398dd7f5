// CTwain over the SANE source manager on SANE's "test" backend (skipped without it): the calling order of a
// host, pages handed over as DIBs after a wake-up from the worker, the close request of the source's window.
#include "platform/scan/sane_source_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/image/dib.h"
#include "platform/scan/tests/sane_test_config.h"

namespace {

using namespace platform::scan;

// A host whose factory builds the manager for CTwain and keeps a bare pointer to it, so the tests
// can start scans and close the window themselves. The pointer is good only while the manager is
// loaded.
class SaneHost : public CTwain {
public:
    explicit SaneHost(SaneSourceHooks hooks)
        : CTwain([this, hooks] {
              auto m = std::make_unique<SaneSourceManager>(hooks);
              manager = m.get();
              return m;
          }) {}
    // Unloads here, while the members and the OnImageReceived override still exist; in the base
    // destructor both would be gone.
    ~SaneHost() override { UnloadSourceManager(); }
    void OnImageReceived(std::span<const std::uint8_t> dib, const TW_IMAGEINFO& info) override {
        pages.push_back(platform::image::ImageFromDib(dib));
        infos.push_back(info);
    }
    SaneSourceManager* manager = nullptr;
    std::vector<std::optional<platform::image::LoadedImage>> pages;
    std::vector<TW_IMAGEINFO> infos;
};

// Records what the manager asks of its host: the dialog's list, window changes and wake-ups. Each
// test starts with the manager loaded and no source open.
class SaneSourceManagerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { platform::scan::testing::UseSaneTestBackend(); }
    void SetUp() override {
        hooks_.chooseDevice = [this](const std::vector<ScanDevice>& devices, int current) {
            listed_ = devices.size();
            current_ = current;
            return choice_;
        };
        hooks_.showInterface = [this](bool show) { shown_.push_back(show); };
        // Runs on the scan worker or, for a close request, on the calling thread, hence the lock.
        hooks_.wakeHost = [this] {
            std::lock_guard<std::mutex> lock(mutex_);
            ++wakes_;
            woken_.notify_all();
        };
        // The check starts and ends SANE itself, so it must come before the host opens a session.
        if (!platform::scan::testing::SaneTestBackendInstalled())
            GTEST_SKIP() << "SANE's test backend is not installed";
        host_ = std::make_unique<SaneHost>(hooks_);
        ASSERT_TRUE(host_->LoadSourceManager(1));
        ASSERT_TRUE(host_->m_bDSMOpen);
        // With no preferred device the default is the first one listed, which the first test below
        // counts on.
        TW_IDENTITY probe;
        ASSERT_TRUE(
            host_->CallSourceManager(&host_->m_AppId, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &probe));
        ASSERT_STREQ(probe.ProductName.data(), "test:0");
    }
    // The host's hooks write to the members below: it goes first.
    void TearDown() override { host_.reset(); }
    // Waits (bounded) for the n-th wake-up of the host.
    bool waitForWake(int n) {
        std::unique_lock<std::mutex> lock(mutex_);
        // Tests the running total, so a wake-up that came before the wait is not missed.
        return woken_.wait_for(lock, std::chrono::seconds(60), [&] { return wakes_ >= n; });
    }

    SaneSourceHooks hooks_;
    std::unique_ptr<SaneHost> host_;
    int choice_ = -1;
    std::size_t listed_ = 0;
    int current_ = -1;
    std::vector<bool> shown_;
    std::mutex mutex_;
    std::condition_variable woken_;
    int wakes_ = 0;
};

TEST_F(SaneSourceManagerTest, ThreeScansArriveAsDibsAndTheWindowsCloseRequestEndsTheSource) {
    // Only its address matters: the manager writes the event's message and does not read this
    // value.
    const int message = 0;
    // choice_ is still -1, so the manager answers TWRC_CANCEL; the list has two devices because
    // test.conf asks for two.
    EXPECT_TRUE(host_->ChooseSource()) << "the default source counts when the list is cancelled";
    EXPECT_EQ(listed_, 2u);
    EXPECT_EQ(current_, 0);
    EXPECT_FALSE(host_->manager->Scan()) << "not enabled";
    EXPECT_FALSE(host_->HandleTwainMessage(&message));

    ASSERT_TRUE(host_->BeginAcquire());
    EXPECT_TRUE(host_->IsSourceEnabled());
    EXPECT_EQ(host_->manager->openDevice(), "test:0");
    EXPECT_EQ(shown_, std::vector<bool>{true});
    std::uint32_t count = 0;
    ASSERT_TRUE(host_->QueryTransferCount(count));
    EXPECT_EQ(count, 1u);

    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(host_->manager->Scan());
        ASSERT_TRUE(waitForWake(i + 1));
        EXPECT_TRUE(host_->HandleTwainMessage(&message));
        ASSERT_EQ(host_->pages.size(), static_cast<std::size_t>(i + 1)) << host_->manager->lastError();
        const auto& page = host_->pages.back();
        ASSERT_TRUE(page);
        // 80 mm at 75 dpi is about 236 pixels, well above the bound.
        EXPECT_GT(page->image.width, 100);
        EXPECT_EQ(page->image.width, host_->infos.back().ImageWidth);
        EXPECT_EQ(page->image.height, host_->infos.back().ImageLength);
        EXPECT_EQ(page->bitsPerPixel, 8) << "a grey page stays grey";
        EXPECT_EQ(host_->infos.back().PixelType, TWPT_GRAY);
    }
    EXPECT_FALSE(host_->HandleTwainMessage(&message)) << "nothing more queued";

    int activations = 0;
    host_->activateHost = [&] { ++activations; };
    host_->manager->RequestClose();
    // The three scans made wake-ups 1 to 3, so the close request is the fourth.
    ASSERT_TRUE(waitForWake(4));
    EXPECT_TRUE(host_->HandleTwainMessage(&message));
    EXPECT_FALSE(host_->IsSourceEnabled());
    EXPECT_FALSE(host_->IsSourceOpen());
    EXPECT_EQ(activations, 1);
    // One false only: once the source is disabled, closing it does not call the hook again.
    EXPECT_EQ(shown_, (std::vector<bool>{true, false}));
    EXPECT_EQ(host_->manager->openDevice(), "");
}

TEST_F(SaneSourceManagerTest, ChosenSourceOpensAndClosingStopsARunningScan) {
    // Index 1 of the list, which the manager numbers as Id 2 and the backend names test:1.
    choice_ = 1;
    ASSERT_TRUE(host_->ChooseSource());
    EXPECT_STREQ(host_->m_SourceId.ProductName.data(), "test:1");
    ASSERT_TRUE(host_->BeginAcquire());
    EXPECT_EQ(host_->manager->openDevice(), "test:1");
    EXPECT_FALSE(host_->SetCapability(0x1101, TWTY_UINT16, 1)) << "only the transfer count";

    ASSERT_TRUE(host_->manager->Scan());
    host_->CloseSource();  // joins the worker, whether its page came or not
    EXPECT_FALSE(host_->IsSourceOpen());
    EXPECT_FALSE(host_->manager->scanning());
    const int message = 0;
    // If the page did arrive, its MSG_XFERREADY was cleared together with it.
    EXPECT_FALSE(host_->HandleTwainMessage(&message));
    EXPECT_TRUE(host_->pages.empty()) << "a page of a closed source is dropped";

    // Open again: the chosen device stays the default.
    ASSERT_TRUE(host_->BeginAcquire());
    EXPECT_EQ(host_->manager->openDevice(), "test:1");
}

}  // namespace
