// A scanner over SANE: the devices, one opened device, and pages scanned into the image kit's images.
// Scanning blocks: callers run scanPage on a worker and stop it with cancel() from any thread.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/image/image_kit.h"

namespace platform::scan {

struct ScanDevice {
    std::string name;    // "test:0"
    std::string vendor;
    std::string model;
    std::string type;
};

// The SANE library for the life of the object (sane_init / sane_exit); one at a time in a process.
class SaneSession {
public:
    SaneSession();
    ~SaneSession();
    SaneSession(const SaneSession&) = delete;
    SaneSession& operator=(const SaneSession&) = delete;

    bool ok() const { return ok_; }
    // The devices SANE finds now (local and network ones as its configuration says).
    std::vector<ScanDevice> devices();

    // Opens a device (closing the one open before); false when it cannot be opened.
    bool open(const std::string& name);
    void close();
    bool isOpen() const;
    const std::string& openName() const { return openName_; }

    // Scans one page from the open device: gray, colour or line-art frames of 1, 8 or 16 bits. nullopt on
    // failure, on cancel() and for pages above kMaxImagePixels.
    std::optional<image::Image> scanPage();
    // The depth of the last page scanPage gave: 1 for line art, 8 for grey, 24 for colour. For the
    // scanning thread.
    int lastBitsPerPixel() const { return lastBitsPerPixel_; }
    // Stops a running scanPage (any thread) after its current read; nothing when none runs.
    void cancel();
    // The text of the last failure ("" when none).
    std::string lastError() const;

private:
    bool ok_ = false;
    void* handle_ = nullptr;  // SANE_Handle
    std::string openName_;
    std::atomic<bool> cancelled_{false};
    int lastBitsPerPixel_ = 24;
    mutable std::mutex mutex_;  // guards handle_ and the error text
    std::string lastError_;
};

}  // namespace platform::scan
