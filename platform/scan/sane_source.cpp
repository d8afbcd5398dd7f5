/*
 * Scans pages through the SANE C library and builds 32-bit images with alpha in the top byte. A
 * session starts the library on construction; a device is opened by name, and scanPage then reads
 * its frames in chunks, cuts the bytes into rows and writes them as pixels. A mutex guards the
 * handle, the open name and the last error text, and scanPage takes it only to copy the handle and
 * to set the text, not while it reads. Cancelling raises a flag that scanPage looks at before each
 * read.
 */
#include "platform/scan/sane_source.h"

#include <sane/sane.h>

#include <algorithm>
#include <cstring>

namespace platform::scan {

namespace {

// Bytes read per sane_read call.
constexpr SANE_Int kReadChunk = 64 * 1024;

std::uint8_t sampleAt(const std::vector<std::uint8_t>& row, int depth, std::size_t index) {
    // The low byte is dropped, which turns 16 bits into 8: sample 3 is read from byte 7.
    if (depth == 16) return row[index * 2 + 1];  // little-endian on this platform: the high byte
    return row[index];
}

}  // namespace

SaneSession::SaneSession() {
    SANE_Int version = 0;
    ok_ = sane_init(&version, nullptr) == SANE_STATUS_GOOD;
}

SaneSession::~SaneSession() {
    // The device must be closed before sane_exit, after which no SANE handle is valid.
    close();
    if (ok_) sane_exit();
}

std::vector<ScanDevice> SaneSession::devices() {
    std::vector<ScanDevice> list;
    if (!ok_) return list;
    const SANE_Device** found = nullptr;
    if (sane_get_devices(&found, SANE_FALSE) != SANE_STATUS_GOOD || !found) return list;
    // SANE ends the list with a null pointer and keeps ownership of it, so the strings are copied
    // out.
    for (const SANE_Device** d = found; *d; ++d) {
        const auto text = [](const char* s) { return std::string(s ? s : ""); };
        list.push_back({text((*d)->name), text((*d)->vendor), text((*d)->model), text((*d)->type)});
    }
    return list;
}

bool SaneSession::open(const std::string& name) {
    // The old device is closed first, so a failed open leaves the session with none.
    close();
    if (!ok_) return false;
    SANE_Handle handle = nullptr;
    // Opening can take long, so it runs before the mutex is taken and does not hold up isOpen or
    // lastError.
    const SANE_Status status = sane_open(name.c_str(), &handle);
    std::lock_guard<std::mutex> lock(mutex_);
    if (status != SANE_STATUS_GOOD) {
        lastError_ = sane_strstatus(status);
        return false;
    }
    handle_ = handle;
    openName_ = name;
    return true;
}

void SaneSession::close() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (handle_) sane_close(static_cast<SANE_Handle>(handle_));
    handle_ = nullptr;
    openName_.clear();
}

bool SaneSession::isOpen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return handle_ != nullptr;
}

void SaneSession::cancel() {
    // Seen by the scanning thread between reads, which cancels the device itself (backends are not safe
    // against a cancel from another thread during a read).
    cancelled_ = true;
}

std::string SaneSession::lastError() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastError_;
}

// Gives no image on failure, with the reason in lastError. With no device open the result is also
// empty, but lastError is left empty too.
std::optional<image::Image> SaneSession::scanPage() {
    SANE_Handle handle = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        handle = static_cast<SANE_Handle>(handle_);
        lastError_.clear();
    }
    if (!handle) return std::nullopt;
    // A cancel made before this point is forgotten; it counts only for a scan already under way.
    cancelled_ = false;
    // Each failure after this point ends the device's operation before it returns, so that the
    // next scan can start afresh.
    const auto fail = [&](SANE_Status status) -> std::optional<image::Image> {
        sane_cancel(handle);
        std::lock_guard<std::mutex> lock(mutex_);
        lastError_ = sane_strstatus(status);
        return std::nullopt;
    };

    image::Image page;
    int bitsPerPixel = 24;
    // Colour frames of a three-pass scanner arrive one after the other; each fills its channel.
    for (;;) {
        SANE_Status status = sane_start(handle);
        if (status != SANE_STATUS_GOOD) return fail(status);
        SANE_Parameters p{};
        status = sane_get_parameters(handle, &p);
        if (status != SANE_STATUS_GOOD) return fail(status);
        if (p.pixels_per_line <= 0 || p.bytes_per_line <= 0 || (p.depth != 1 && p.depth != 8 && p.depth != 16))
            return fail(SANE_STATUS_UNSUPPORTED);
        const int channels = p.format == SANE_FRAME_RGB ? 3 : 1;
        // Describes the source, not the image: line art 1, gray 8 even at 16 bits a sample, and
        // colour 24, also when it comes in three passes.
        bitsPerPixel = p.depth == 1 ? 1 : p.format == SANE_FRAME_GRAY ? 8 : 24;
        // The least a row can hold: 2550 line art pixels need 319 bytes, and 100 RGB pixels of 16
        // bits need 600. A longer row is accepted and its padding is not looked at.
        const std::size_t needed = p.depth == 1 ? static_cast<std::size_t>((p.pixels_per_line + 7) / 8)
                                                : static_cast<std::size_t>(p.pixels_per_line) * channels * (p.depth / 8);
        if (static_cast<std::size_t>(p.bytes_per_line) < needed) return fail(SANE_STATUS_INVAL);
        // Unknown line counts (hand scanners) grow up to the pixel limit.
        const std::int64_t maxLines = image::kMaxImagePixels / p.pixels_per_line;
        // An unknown count is -1 in SANE and passes this test, so the limit is tested again for
        // each row below.
        if (p.lines > maxLines) return fail(SANE_STATUS_NO_MEM);
        // Later passes of the same width keep the page, so their channels join the first one;
        // another width starts a new page.
        if (page.empty() || page.width != p.pixels_per_line) {
            page = image::Image{};
            page.width = p.pixels_per_line;
        }
        std::vector<std::uint8_t> row(static_cast<std::size_t>(p.bytes_per_line));
        std::size_t filled = 0;
        int y = 0;
        std::vector<std::uint8_t> chunk(static_cast<std::size_t>(kReadChunk));
        bool done = false;
        while (!done) {
            if (cancelled_) return fail(SANE_STATUS_CANCELLED);
            SANE_Int got = 0;
            status = sane_read(handle, chunk.data(), kReadChunk, &got);
            // Bytes of a row not yet full are dropped here, as only whole rows are written.
            if (status == SANE_STATUS_EOF) break;
            if (status != SANE_STATUS_GOOD) return fail(status);
            std::size_t at = 0;
            while (at < static_cast<std::size_t>(got)) {
                // Rows and chunks do not line up. With rows of 300 bytes and 200 already filled,
                // the next chunk first gives 100 to finish that row, and what is left at its end
                // waits in row for the next read.
                const std::size_t take = std::min(row.size() - filled, static_cast<std::size_t>(got) - at);
                std::memcpy(row.data() + filled, chunk.data() + at, take);
                filled += take;
                at += take;
                if (filled < row.size()) continue;
                filled = 0;
                if (y >= maxLines) return fail(SANE_STATUS_NO_MEM);
                if (static_cast<int>(page.pixels.size() / static_cast<std::size_t>(page.width)) <= y)
                    page.pixels.resize(page.pixels.size() + static_cast<std::size_t>(page.width), 0xFFFFFFFFu);
                // Taken after the resize, which may move the pixels.
                std::uint32_t* out = page.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(page.width);
                for (int x = 0; x < page.width; ++x) {
                    const auto ux = static_cast<std::size_t>(x);
                    if (p.depth == 1) {
                        // Line art: a set bit is black.
                        const bool ink = (row[ux / 8] >> (7 - (ux % 8))) & 1;
                        out[x] = ink ? 0xFF000000u : 0xFFFFFFFFu;
                        continue;
                    }
                    if (p.format == SANE_FRAME_RGB) {
                        const std::uint32_t r = sampleAt(row, p.depth, ux * 3);
                        const std::uint32_t g = sampleAt(row, p.depth, ux * 3 + 1);
                        const std::uint32_t b = sampleAt(row, p.depth, ux * 3 + 2);
                        out[x] = 0xFF000000u | r << 16 | g << 8 | b;
                        continue;
                    }
                    const std::uint32_t v = sampleAt(row, p.depth, ux);
                    const int shift = p.format == SANE_FRAME_RED ? 16 : p.format == SANE_FRAME_GREEN ? 8 : p.format == SANE_FRAME_BLUE ? 0 : -1;
                    // Gray fills all three channels. A single pass replaces only its own: green
                    // 0x40 on 0xFF80FFFF gives 0xFF8040FF.
                    if (shift < 0) out[x] = 0xFF000000u | v << 16 | v << 8 | v;
                    else out[x] = (out[x] & ~(0xFFu << shift)) | v << shift;
                }
                ++y;
                if (p.lines > 0 && y >= p.lines) done = true;
            }
        }
        // The passes may differ in length; the longest sets the height.
        page.height = std::max(page.height, y);
        if (p.last_frame) break;
    }
    // SANE needs this after a complete scan too, to end the operation before the next page.
    sane_cancel(handle);
    // A cancel that the backend answered with an early end of data is no page (not a short one).
    if (cancelled_) return fail(SANE_STATUS_CANCELLED);
    if (page.height <= 0) return fail(SANE_STATUS_IO_ERROR);
    page.pixels.resize(static_cast<std::size_t>(page.width) * static_cast<std::size_t>(page.height), 0xFFFFFFFFu);
    // Set only on success, so a failed scan leaves the value of the page before.
    lastBitsPerPixel_ = bitsPerPixel;
    return page;
}

}  // namespace platform::scan
