// The TWAIN-state scanner access over a scripted source manager: every call recorded, answers from a script.
#include "platform/scan/twain.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <tuple>
#include <vector>

#include "platform/image/dib.h"

namespace {

using namespace platform::scan;

// One recorded triplet. toSource is true when a destination identity was passed, so the call was
// meant for a source and not for the manager itself.
struct Call {
    std::uint32_t group;
    std::uint16_t dataType;
    std::uint16_t message;
    bool toSource;
};

// A source manager with one default source; pending images and answers as the test sets them.
class ScriptedManager : public SourceManagerEntry {
public:
    // Logs the call first, then picks the answer by data type. Whatever no branch handles, such as
    // opening the manager or enabling a source, falls through to success, so a test scripts only
    // the answers it cares about.
    std::uint16_t Entry(TW_IDENTITY*, TW_IDENTITY* destination, std::uint32_t group, std::uint16_t dataType,
                        std::uint16_t message, void* data) override {
        calls.push_back({group, dataType, message, destination != nullptr});
        // CTwain sends this query after each answer other than success, so such queries also land
        // in the log.
        if (dataType == DAT_STATUS) return TWRC_SUCCESS;
        if (dataType == DAT_IDENTITY && message == MSG_GETDEFAULT) return hasDefault ? TWRC_SUCCESS : TWRC_FAILURE;
        if (dataType == DAT_IDENTITY && message == MSG_USERSELECT) return userSelects ? TWRC_SUCCESS : TWRC_CANCEL;
        if (dataType == DAT_CAPABILITY) {
            auto& cap = *static_cast<TW_CAPABILITY*>(data);
            if (message == MSG_GET) {
                // The type is unsigned and the default count 7 differs from the 1 that the tests
                // ask for, so a value read back can be told from the one first sent.
                cap.hContainer = MakeOneValue(TWTY_UINT16, sourceCount);
                return TWRC_SUCCESS;
            }
            // Anything but a get is taken as a set: the container is decoded and its type and item
            // are kept in order.
            std::uint16_t type = 0;
            std::uint32_t item = 0;
            ReadOneValue(cap.hContainer, type, item);
            sets.emplace_back(type, item);
            // Only the signed type gets the check-status answer, so a second set with TWTY_UINT16
            // goes through.
            return checkStatusOnSigned && type == TWTY_INT16 ? TWRC_CHECKSTATUS : TWRC_SUCCESS;
        }
        if (dataType == DAT_EVENT) {
            auto& event = *static_cast<TW_EVENT*>(data);
            // TWMessage is left as the caller set it, which is MSG_NULL in HandleTwainMessage, so
            // no transfer or close starts.
            if (events.empty()) return TWRC_NOTDSEVENT;
            event.TWMessage = events.front();
            events.pop_front();
            return TWRC_DSEVENT;
        }
        if (dataType == DAT_IMAGEINFO) {
            static_cast<TW_IMAGEINFO*>(data)->ImageWidth = 4;
            // With nothing pending the query fails, which breaks the loop in TransferImages.
            return pending > 0 ? TWRC_SUCCESS : TWRC_FAILURE;
        }
        if (dataType == DAT_IMAGENATIVEXFER) {
            // The height tells which image this was: with 3 pending it is 6, then 5, then 4.
            static_cast<TW_NATIVEIMAGE*>(data)->hDib = platform::image::DibFromImage(platform::image::makeImage(4, 3 + pending));
            return TWRC_XFERDONE;
        }
        if (dataType == DAT_PENDINGXFERS) {
            // A reset drops everything; any other message ends one transfer. From 3 pending,
            // MSG_ENDXFER leaves 2 and reports that as Count, and the transfer loop runs on until
            // Count is 0.
            pending = message == MSG_RESET ? 0 : pending - 1;
            static_cast<TW_PENDINGXFERS*>(data)->Count = static_cast<std::uint16_t>(pending);
            return TWRC_SUCCESS;
        }
        return TWRC_SUCCESS;
    }
    int count(std::uint16_t dataType, std::uint16_t message) const {
        int n = 0;
        for (const Call& c : calls) n += c.dataType == dataType && c.message == message;
        return n;
    }

    std::vector<Call> calls;
    bool hasDefault = true;
    bool userSelects = false;
    bool checkStatusOnSigned = false;
    std::uint32_t sourceCount = 7;
    // Type and item of each capability set, oldest first.
    std::vector<std::pair<std::uint16_t, std::uint32_t>> sets;
    std::deque<std::uint16_t> events;
    int pending = 0;
};

// A CTwain whose loader builds a ScriptedManager and hands the test a raw pointer to it. CTwain
// owns the manager, so that pointer is good only until the manager is unloaded.
class Host : public CTwain {
public:
    // The lambda captures this before the members exist, which works because the loader runs only
    // in LoadSourceManager, after construction. The caller's pointer is held by reference and is
    // overwritten at each load.
    explicit Host(ScriptedManager*& manager)
        : CTwain([this, &manager] {
              ++loads;
              auto m = std::make_unique<ScriptedManager>();
              manager = m.get();
              return m;
          }) {}
    // The base destructor's own unload then finds no manager and returns at once.
    ~Host() override { UnloadSourceManager(); }
    void OnImageReceived(std::span<const std::uint8_t> dib, const TW_IMAGEINFO&) override {
        const auto image = platform::image::ImageFromDib(dib);
        // A bitmap that cannot be read back shows up as -1 and not as a missing entry.
        heights.push_back(image ? image->image.height : -1);
    }
    int loads = 0;
    std::vector<int> heights;
};

TEST(Twain, LoadsOnceAndFillsItsIdentity) {
    ScriptedManager* m = nullptr;
    Host host(m);
    // Window 0 is refused before the loader runs, which is why loads is still 1 after the two good
    // calls below.
    EXPECT_FALSE(host.LoadSourceManager(0)) << "no window";
    ASSERT_TRUE(host.LoadSourceManager(42));
    ASSERT_TRUE(host.LoadSourceManager(42));
    EXPECT_EQ(host.loads, 1);
    EXPECT_EQ(host.m_bDSMOpen, 1);
    EXPECT_EQ(m->count(DAT_PARENT, MSG_OPENDSM), 1);
    EXPECT_EQ(host.m_AppId.Version.Language, TWLG_USA);
    EXPECT_EQ(host.m_AppId.ProtocolMinor, 8);
    EXPECT_EQ(host.m_AppId.SupportedGroups, 3u);
    EXPECT_STREQ(host.m_AppId.ProductName.data(), "Twain Test");
    EXPECT_STREQ(host.m_AppId.Manufacturer.data(), "MOBRE");

    // An empty loader stands for a missing library: loading fails, and a direct call reports
    // TWRC_FAILURE without reaching any entry point.
    struct NoLibrary : CTwain {
        NoLibrary() : CTwain(nullptr) {}
        void OnImageReceived(std::span<const std::uint8_t>, const TW_IMAGEINFO&) override {}
    } absent;
    EXPECT_FALSE(absent.LoadSourceManager(42));
    EXPECT_FALSE(absent.BeginAcquire());
    EXPECT_FALSE(absent.CallSourceManager(&absent.m_AppId, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr));
    EXPECT_EQ(absent.m_nLastRC, TWRC_FAILURE);
}

TEST(Twain, DefaultSourceCountsAsChosenWhenTheDialogIsCancelled) {
    ScriptedManager* m = nullptr;
    Host host(m);
    ASSERT_TRUE(host.LoadSourceManager(1));
    // The script cancels the dialog, but the default query before it has already marked a source
    // as selected.
    EXPECT_TRUE(host.ChooseSource());
    EXPECT_EQ(m->count(DAT_IDENTITY, MSG_USERSELECT), 1);
    // Loading this host points m at its own new manager; the first one lives on inside host.
    Host other(m);
    ASSERT_TRUE(other.LoadSourceManager(1));
    m->hasDefault = false;
    EXPECT_FALSE(other.ChooseSource());
    m->userSelects = true;
    EXPECT_TRUE(other.ChooseSource());
}

// The signed 1 is answered with check status, the get returns 7, and 7 is then set as unsigned,
// which makes two recorded sets.
TEST(Twain, CheckStatusGetsTheSourcesValueBackUnsigned) {
    ScriptedManager* m = nullptr;
    Host host(m);
    ASSERT_TRUE(host.LoadSourceManager(1));
    ASSERT_TRUE(host.OpenSource());
    m->checkStatusOnSigned = true;
    ASSERT_TRUE(host.SetImageCount(1));
    ASSERT_EQ(m->sets.size(), 2u);
    EXPECT_EQ(m->sets[0], std::make_pair(TWTY_INT16, std::uint32_t{1}));
    EXPECT_EQ(m->sets[1], std::make_pair(TWTY_UINT16, std::uint32_t{7}));
    host.CloseSource();
    // With the source closed, SetCapability returns before calling the manager, so the list of
    // sets does not grow.
    EXPECT_FALSE(host.SetImageCount(1)) << "no call without an open source";
    EXPECT_EQ(m->sets.size(), 2u);
}

TEST(Twain, EventsReachTheSourceOnlyWhileEnabledAndTransferEveryPendingImage) {
    ScriptedManager* m = nullptr;
    Host host(m);
    ASSERT_TRUE(host.LoadSourceManager(1));
    const int message = 0;
    EXPECT_FALSE(host.HandleTwainMessage(&message));
    EXPECT_EQ(m->count(DAT_EVENT, MSG_PROCESSEVENT), 0);
    ASSERT_TRUE(host.BeginAcquire());
    EXPECT_TRUE(host.IsSourceEnabled());
    m->pending = 3;
    m->events = {MSG_XFERREADY};
    EXPECT_TRUE(host.HandleTwainMessage(&message));
    // Three pending images give heights 3+3, 3+2 and 3+1, all fetched within the one
    // HandleTwainMessage call.
    EXPECT_EQ(host.heights, (std::vector<int>{6, 5, 4}));
    EXPECT_FALSE(host.HandleTwainMessage(&message)) << "not the source's";

    int activations = 0;
    host.activateHost = [&] { ++activations; };
    // The close request runs the whole way down: CloseSource disables the source, closes it, and
    // the host is then activated.
    m->events = {MSG_CLOSEDSREQ};
    EXPECT_TRUE(host.HandleTwainMessage(&message));
    EXPECT_FALSE(host.IsSourceOpen());
    EXPECT_FALSE(host.IsSourceEnabled());
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(m->count(DAT_USERINTERFACE, MSG_DISABLEDS), 1);
    EXPECT_EQ(m->count(DAT_IDENTITY, MSG_CLOSEDS), 1);
}

TEST(Twain, SkippedAndCancelledImages) {
    ScriptedManager* m = nullptr;
    struct Picky : Host {
        using Host::Host;
        // Once the scripted answers run out, each further image is transferred.
        int ShouldTransfer(const TW_IMAGEINFO&) override { return answers.empty() ? 0 : next(); }
        int next() {
            const int a = answers.front();
            answers.erase(answers.begin());
            return a;
        }
        std::vector<int> answers;
    } host(m);
    ASSERT_TRUE(host.LoadSourceManager(1));
    ASSERT_TRUE(host.BeginAcquire());
    m->pending = 3;
    // With 3 pending, the first image is skipped, the second arrives with height 3+2, and the last
    // answer resets the remaining one.
    host.answers = {1, 0, 2};
    host.TransferImages();
    EXPECT_EQ(host.heights, (std::vector<int>{5}));
    EXPECT_EQ(m->count(DAT_PENDINGXFERS, MSG_RESET), 1);
    // This destroys the manager, so m must not be used after it.
    host.UnloadSourceManager();
    EXPECT_FALSE(host.IsLoaded());
}

}  // namespace
