// A source manager over SANE behind the TWAIN-shaped entry point: the SANE devices are the sources. The host
// drives it through CTwain on its user-interface thread; the source's own window (the scan dialog, the host's
// widget) is shown and taken down through a hook. A scan runs on a worker; its end queues MSG_XFERREADY and
// a closing window queues MSG_CLOSEDSREQ, and either wakes the host, which then offers a message to
// CTwain::HandleTwainMessage on its own thread. Transferred pages are device-independent bitmaps.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/scan/sane_source.h"
#include "platform/scan/twain.h"

namespace platform::scan {

struct SaneSourceHooks {
    // The selection dialog: the index of the device chosen, -1 when cancelled. Null: cancelled.
    std::function<int(const std::vector<ScanDevice>& devices, int current)> chooseDevice;
    // Shows (true) or takes down (false) the source's window; called on the host's thread.
    std::function<void(bool show)> showInterface;
    // The source has a message for the host; called from any thread, must not block.
    std::function<void()> wakeHost;
};

class SaneSourceManager : public SourceManagerEntry {
public:
    // preferredDevice: the source of the default identity while it exists, else the first device.
    explicit SaneSourceManager(SaneSourceHooks hooks, std::string preferredDevice = {});
    ~SaneSourceManager() override;
    SaneSourceManager(const SaneSourceManager&) = delete;
    SaneSourceManager& operator=(const SaneSourceManager&) = delete;

    std::uint16_t Entry(TW_IDENTITY* origin, TW_IDENTITY* destination, std::uint32_t group, std::uint16_t dataType,
                        std::uint16_t message, void* data) override;

    // The source's window: scans one page on the worker. false while a scan runs or the source is not enabled.
    bool Scan();
    // The source's window closes: a close request for the host, and a running scan stopped.
    void RequestClose();
    bool scanning() const { return running_; }
    // The device of the open source ("" when none) and the device last chosen or opened.
    const std::string& openDevice() const { return openDevice_; }
    const std::string& preferredDevice() const { return preferred_; }
    // The device of a source identity this manager gave ("" for none).
    std::string deviceOf(const TW_IDENTITY& id) const;
    // The text of the last failed scan ("" when none).
    std::string lastError() const;

private:
    struct Page {
        std::vector<std::uint8_t> dib;
        TW_IMAGEINFO info;
    };

    std::uint16_t fail(std::uint16_t condition);
    std::uint16_t control(TW_IDENTITY* destination, std::uint16_t dataType, std::uint16_t message, void* data);
    std::uint16_t image(TW_IDENTITY* destination, std::uint16_t dataType, std::uint16_t message, void* data);
    std::uint16_t identity(std::uint16_t message, TW_IDENTITY* id);
    std::uint16_t capability(std::uint16_t message, TW_CAPABILITY* cap);
    bool isOpenSource(const TW_IDENTITY* destination) const;
    void describe(std::size_t device, TW_IDENTITY& id) const;
    void stopScan();
    void closeSource();
    void post(std::uint16_t message);

    SaneSourceHooks hooks_;
    std::string preferred_;
    std::unique_ptr<SaneSession> session_;  // while the manager is open
    std::vector<ScanDevice> devices_;       // as last listed; identity Id n is devices_[n - 1]
    std::uint32_t openId_ = 0;
    std::string openDevice_;
    bool enabled_ = false;
    std::int16_t transferCount_ = -1;
    std::uint16_t condition_ = TWCC_SUCCESS;

    std::thread worker_;
    std::atomic<bool> running_{false};
    mutable std::mutex mutex_;  // guards what the worker hands over
    std::deque<Page> pages_;
    std::deque<std::uint16_t> messages_;
    std::string lastError_;
};

}  // namespace platform::scan
