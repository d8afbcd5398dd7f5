// The scanner layer on SANE's "test" backend (a virtual device of sane-backends); skipped without it.
#include "platform/scan/sane_source.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/scan/tests/sane_test_config.h"

namespace {

using namespace platform::scan;

// Gives each test its own started session, ended with the fixture before the next begins, since
// SANE is held by one session at a time.
class SaneTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { platform::scan::testing::UseSaneTestBackend(); }
    void SetUp() override {
        // Asked before the session is made, because the check calls sane_init and sane_exit
        // itself.
        if (!platform::scan::testing::SaneTestBackendInstalled())
            GTEST_SKIP() << "SANE's test backend is not installed";
        session_ = std::make_unique<SaneSession>();
        ASSERT_TRUE(session_->ok());
        bool found = false;
        for (const ScanDevice& d : session_->devices()) found |= d.name == "test:0";
        ASSERT_TRUE(found) << "the session lists the test backend's device";
    }
    std::unique_ptr<SaneSession> session_;
};

TEST_F(SaneTest, ListsOpensAndScansPages) {
    const std::vector<ScanDevice> devices = session_->devices();
    ASSERT_GE(devices.size(), 2u);
    EXPECT_EQ(devices[0].vendor, "Noname");
    ASSERT_TRUE(session_->open("test:0"));
    EXPECT_TRUE(session_->isOpen());
    // Twice, to show that the device stays open and usable after a finished page.
    for (int i = 0; i < 2; ++i) {
        const auto page = session_->scanPage();
        ASSERT_TRUE(page) << session_->lastError();
        // The configured 80 x 100 mm at 75 dpi gives about 236 x 295 pixels.
        EXPECT_GT(page->width, 100);
        EXPECT_GT(page->height, 100);
        // One element per pixel, with no row padding.
        EXPECT_EQ(page->pixels.size(), static_cast<std::size_t>(page->width) * static_cast<std::size_t>(page->height));
    }
    session_->close();
    EXPECT_FALSE(session_->isOpen());
    EXPECT_FALSE(session_->scanPage()) << "no device open";
}

TEST_F(SaneTest, UnknownDeviceFailsAndCancelStopsAScan) {
    EXPECT_FALSE(session_->open("test:99"));
    EXPECT_FALSE(session_->lastError().empty());
    ASSERT_TRUE(session_->open("test:1"));
    session_->cancel();  // nothing runs: the next scan is not affected
    EXPECT_TRUE(session_->scanPage());
    // After 1 ms the scan may be over or still running, so both outcomes pass; a stopped scan must
    // leave an error text.
    std::thread stopper([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        session_->cancel();
    });
    const auto page = session_->scanPage();  // either done before the cancel or stopped cleanly
    // Joined before any check, as the thread uses the session.
    stopper.join();
    if (!page) {
        EXPECT_FALSE(session_->lastError().empty());
    }
}

}  // namespace
