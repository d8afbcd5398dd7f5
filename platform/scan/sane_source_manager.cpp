/*
 * Answers TWAIN-style calls with SANE devices. Entry sends each call to control or image, and a
 * failed call leaves its condition for a later status request. The expected order is to open the
 * manager, open a source, enable it, scan, collect pages, then disable and close. The worker
 * started by Scan puts a page and its ready message into queues guarded by mutex_ and wakes the
 * host, which takes the message through DAT_EVENT and the page through image, then drops it with
 * DAT_PENDINGXFERS.
 */
#include "platform/scan/sane_source_manager.h"

#include <optional>

#include "platform/image/dib.h"

namespace platform::scan {

SaneSourceManager::SaneSourceManager(SaneSourceHooks hooks, std::string preferredDevice)
    : hooks_(std::move(hooks)), preferred_(std::move(preferredDevice)) {}

// Joins the worker before the members go, since destroying a joinable std::thread would terminate
// the process. showInterface is not called from here.
SaneSourceManager::~SaneSourceManager() {
    stopScan();
    if (session_) session_->close();
}

// Keeps the condition for the next DAT_STATUS call and gives the return code, so that a caller can
// fail in one statement. The condition stays until it is read, even across successful calls.
std::uint16_t SaneSourceManager::fail(std::uint16_t condition) {
    condition_ = condition;
    return TWRC_FAILURE;
}

std::string SaneSourceManager::deviceOf(const TW_IDENTITY& id) const {
    return id.Id != 0 && id.Id <= devices_.size() ? devices_[id.Id - 1].name : std::string();
}

std::string SaneSourceManager::lastError() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastError_;
}

std::uint16_t SaneSourceManager::Entry(TW_IDENTITY*, TW_IDENTITY* destination, std::uint32_t group, std::uint16_t dataType,
                                       std::uint16_t message, void* data) {
    if (group == DG_CONTROL && dataType == DAT_STATUS && message == MSG_GET) {
        if (data) static_cast<TW_STATUS*>(data)->ConditionCode = condition_;
        condition_ = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    }
    if (group == DG_CONTROL) return control(destination, dataType, message, data);
    if (group == DG_IMAGE) return image(destination, dataType, message, data);
    return fail(TWCC_BADPROTOCOL);
}

bool SaneSourceManager::isOpenSource(const TW_IDENTITY* destination) const {
    return destination && openId_ != 0 && destination->Id == openId_;
}

// Ids start at 1 because 0 stands for no source, here and in openId_: devices_[0] gets Id 1.
// Callers rule out an empty list first.
void SaneSourceManager::describe(std::size_t device, TW_IDENTITY& id) const {
    const ScanDevice& d = devices_[device];
    id = TW_IDENTITY{};
    id.Id = static_cast<std::uint32_t>(device + 1);
    id.ProtocolMajor = 1;
    id.ProtocolMinor = 8;
    id.SupportedGroups = DG_CONTROL | DG_IMAGE;
    SetTwainText(id.Manufacturer, d.vendor.c_str());
    SetTwainText(id.ProductFamily, d.model.c_str());
    SetTwainText(id.ProductName, d.name.c_str());  // SANE names longer than the field are found by Id
}

std::uint16_t SaneSourceManager::control(TW_IDENTITY* destination, std::uint16_t dataType, std::uint16_t message, void* data) {
    switch (dataType) {
    case DAT_PARENT:
        if (message == MSG_OPENDSM) {
            if (!session_) session_ = std::make_unique<SaneSession>();
            if (session_->ok()) return TWRC_SUCCESS;
            // A session that failed to start is dropped, so that identity calls fail with
            // TWCC_SEQERROR and a later open tries again.
            session_.reset();
            return fail(TWCC_BUMMER);
        }
        if (message == MSG_CLOSEDSM) {
            closeSource();
            session_.reset();
            return TWRC_SUCCESS;
        }
        break;
    case DAT_IDENTITY:
        if (!data) return fail(TWCC_BADPROTOCOL);
        return identity(message, static_cast<TW_IDENTITY*>(data));
    case DAT_CAPABILITY:
        if (!isOpenSource(destination) || !data) return fail(TWCC_SEQERROR);
        return capability(message, static_cast<TW_CAPABILITY*>(data));
    case DAT_USERINTERFACE:
        if (!isOpenSource(destination)) return fail(TWCC_SEQERROR);
        if (message == MSG_ENABLEDS) {
            if (enabled_) return fail(TWCC_SEQERROR);
            enabled_ = true;
            if (hooks_.showInterface) hooks_.showInterface(true);
            return TWRC_SUCCESS;
        }
        if (message == MSG_DISABLEDS) {
            if (!enabled_) return fail(TWCC_SEQERROR);
            stopScan();
            enabled_ = false;
            if (hooks_.showInterface) hooks_.showInterface(false);
            return TWRC_SUCCESS;
        }
        break;
    case DAT_EVENT: {
        if (!isOpenSource(destination) || !data || message != MSG_PROCESSEVENT) return fail(TWCC_SEQERROR);
        auto& event = *static_cast<TW_EVENT*>(data);
        std::lock_guard<std::mutex> lock(mutex_);
        if (messages_.empty()) return TWRC_NOTDSEVENT;
        event.TWMessage = messages_.front();
        messages_.pop_front();
        return TWRC_DSEVENT;
    }
    case DAT_PENDINGXFERS: {
        if (!isOpenSource(destination) || !data) return fail(TWCC_SEQERROR);
        auto& xfers = *static_cast<TW_PENDINGXFERS*>(data);
        std::lock_guard<std::mutex> lock(mutex_);
        // Transferring a page leaves it at the front, and this step drops it: with two queued, the
        // count becomes 1.
        if (message == MSG_ENDXFER) {
            if (!pages_.empty()) pages_.pop_front();
        } else if (message == MSG_RESET) {
            pages_.clear();
        } else {
            break;
        }
        xfers.Count = static_cast<std::uint16_t>(pages_.size());
        return TWRC_SUCCESS;
    }
    default: break;
    }
    return fail(TWCC_BADPROTOCOL);
}

std::uint16_t SaneSourceManager::identity(std::uint16_t message, TW_IDENTITY* id) {
    if (!session_) return fail(TWCC_SEQERROR);
    // Index of the preferred device in the latest listing, or 0 when it is not there; the cases
    // below rule out an empty list before using it.
    const auto current = [this] {
        for (std::size_t i = 0; i < devices_.size(); ++i)
            if (devices_[i].name == preferred_) return i;
        return std::size_t{0};
    };
    switch (message) {
    case MSG_GETDEFAULT:
        devices_ = session_->devices();
        if (devices_.empty()) return fail(TWCC_NODS);
        describe(current(), *id);
        return TWRC_SUCCESS;
    case MSG_USERSELECT: {
        devices_ = session_->devices();
        if (devices_.empty()) return fail(TWCC_NODS);
        const int chosen = hooks_.chooseDevice ? hooks_.chooseDevice(devices_, static_cast<int>(current())) : -1;
        if (chosen < 0 || chosen >= static_cast<int>(devices_.size())) return TWRC_CANCEL;
        describe(static_cast<std::size_t>(chosen), *id);
        preferred_ = devices_[static_cast<std::size_t>(chosen)].name;
        return TWRC_SUCCESS;
    }
    case MSG_OPENDS: {
        if (openId_ != 0) return fail(TWCC_SEQERROR);
        if (id->Id == 0) {  // no source chosen: the default one
            devices_ = session_->devices();
            if (devices_.empty()) return fail(TWCC_NODS);
            describe(current(), *id);
        }
        if (id->Id > devices_.size()) return fail(TWCC_NODS);
        const std::string& name = devices_[id->Id - 1].name;
        if (!session_->open(name)) return fail(TWCC_OPERATIONERROR);
        // Set only after the device has opened, so a failed open leaves no source open and can be
        // retried.
        openId_ = id->Id;
        openDevice_ = name;
        preferred_ = name;
        transferCount_ = -1;
        return TWRC_SUCCESS;
    }
    case MSG_CLOSEDS:
        if (openId_ == 0 || id->Id != openId_) return fail(TWCC_SEQERROR);
        closeSource();
        return TWRC_SUCCESS;
    default: return fail(TWCC_BADPROTOCOL);
    }
}

std::uint16_t SaneSourceManager::capability(std::uint16_t message, TW_CAPABILITY* cap) {
    if (cap->Cap != CAP_XFERCOUNT) return fail(TWCC_CAPUNSUPPORTED);
    switch (message) {
    case MSG_SET: {
        std::uint16_t type = 0;
        std::uint32_t item = 0;
        if (cap->ConType != TWON_ONEVALUE || !ReadOneValue(cap->hContainer, type, item)) return fail(TWCC_BADPROTOCOL);
        if (type != TWTY_INT16 && type != TWTY_UINT16) return fail(TWCC_BADPROTOCOL);
        // The item is 32 bits wide and the count a signed 16: 65535 becomes -1.
        transferCount_ = static_cast<std::int16_t>(static_cast<std::uint16_t>(item));
        return TWRC_SUCCESS;
    }
    case MSG_GET:
    case MSG_GETDEFAULT:
    case MSG_RESET:
        if (message != MSG_GET) transferCount_ = -1;
        cap->ConType = TWON_ONEVALUE;
        cap->hContainer = MakeOneValue(TWTY_INT16, static_cast<std::uint16_t>(transferCount_));
        return TWRC_SUCCESS;
    default: return fail(TWCC_BADPROTOCOL);
    }
}

std::uint16_t SaneSourceManager::image(TW_IDENTITY* destination, std::uint16_t dataType, std::uint16_t message, void* data) {
    if (!isOpenSource(destination) || !data || message != MSG_GET) return fail(TWCC_SEQERROR);
    std::lock_guard<std::mutex> lock(mutex_);
    if (pages_.empty()) return fail(TWCC_SEQERROR);
    if (dataType == DAT_IMAGEINFO) {
        *static_cast<TW_IMAGEINFO*>(data) = pages_.front().info;
        return TWRC_SUCCESS;
    }
    if (dataType == DAT_IMAGENATIVEXFER) {
        // Moves the bitmap out without a copy; the emptied page stays in front, its info still
        // readable, until MSG_ENDXFER.
        static_cast<TW_NATIVEIMAGE*>(data)->hDib = std::move(pages_.front().dib);
        return TWRC_XFERDONE;
    }
    return fail(TWCC_BADPROTOCOL);
}

bool SaneSourceManager::Scan() {
    if (!enabled_ || !session_ || running_) return false;
    if (worker_.joinable()) worker_.join();  // ended: its wake-up was its last act
    // Set before the thread starts, so that a second Scan is refused at once and the worker's own
    // reset cannot be overwritten.
    running_ = true;
    worker_ = std::thread([this] {
        std::optional<image::Image> page = session_->scanPage();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            lastError_ = page ? std::string() : session_->lastError();
            if (page) {
                Page p;
                p.info.ImageWidth = page->width;
                p.info.ImageLength = page->height;
                // The depth picks the other fields: 24 gives three samples and TWPT_RGB, 8 one
                // sample and TWPT_GRAY, 1 one sample and TWPT_BW.
                const int bits = session_->lastBitsPerPixel();
                p.info.BitsPerPixel = static_cast<std::int16_t>(bits);
                p.info.SamplesPerPixel = bits == 24 ? 3 : 1;
                p.info.PixelType = bits == 1 ? TWPT_BW : bits == 8 ? TWPT_GRAY : TWPT_RGB;
                p.dib = image::DibFromImage(*page, bits);
                // Page and message go in under one lock, so a host that reads MSG_XFERREADY finds
                // the page.
                pages_.push_back(std::move(p));
                messages_.push_back(MSG_XFERREADY);
            }
        }
        // Cleared before the wake-up, so that the woken host can call Scan again; that call joins
        // this thread first.
        running_ = false;
        // Woken also after a failed scan, so that the source's window can show it.
        if (hooks_.wakeHost) hooks_.wakeHost();
    });
    return true;
}

// Only asks the scan to stop and does not wait; the join comes when the host answers the request
// by disabling or closing the source.
void SaneSourceManager::RequestClose() {
    if (session_) session_->cancel();
    post(MSG_CLOSEDSREQ);
}

void SaneSourceManager::post(std::uint16_t message) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.push_back(message);
    }
    // Outside the lock: a hook that leads back into a method taking mutex_ would otherwise
    // deadlock.
    if (hooks_.wakeHost) hooks_.wakeHost();
}

// Must be called without mutex_ held, because the worker takes it before it ends and the join
// would never return. Also joins a worker that has already finished.
void SaneSourceManager::stopScan() {
    if (!worker_.joinable()) return;
    if (session_) session_->cancel();
    worker_.join();
}

// Also works with no source open, as MSG_CLOSEDSM may call it. The worker is joined first, so that
// it cannot queue a page or message after the queues are cleared.
void SaneSourceManager::closeSource() {
    stopScan();
    if (enabled_) {
        enabled_ = false;
        if (hooks_.showInterface) hooks_.showInterface(false);
    }
    if (session_) session_->close();
    openId_ = 0;
    openDevice_.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    pages_.clear();
    messages_.clear();
}

}  // namespace platform::scan
