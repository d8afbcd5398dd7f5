/*
 * Keeps a bitmap as one block of header, colour table and pixels, moves it to and from records and
 * files, and draws it. infoHeader_ is the authority for the layout: palette size, pixel offset and
 * row length are computed from it and not from the header bytes inside block_, so both must be
 * changed together. Both loaders go through readBody, which has CreateImage size the block before
 * the table and pixels are read into it. Saving to a path reuses the record writer and cuts off
 * its head. Drawing converts the pixels to 32 bits first and then stretches them.
 */
#include "engine/model/picture_bitmap.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <new>

#include "engine/model/engine_error.h"
#include "platform/core/atomic_file.h"
#include "platform/core/byte_stream.h"
#include "platform/gdi/dc.h"
#include "platform/ui/message_box.h"

namespace {

constexpr int kPercent = 100;
constexpr std::size_t kRgbQuadBytes = 4;
constexpr std::size_t kMaxPathFileBytes = 1 << 20;  // the path form never needs more of a file
constexpr std::uint64_t kMaxBlockBytes = std::uint64_t{1} << 28;

// The table size follows from the bit count alone, so a different colour count in a loaded header
// has no effect once CreateImage has run. Other depths, 24 bits among them, have no table.
std::uint32_t coloursFor(std::uint16_t bitCount) {
    switch (bitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

// Written field by field because the stored form is 14 bytes without gaps, while the struct in
// memory normally has padding after the 16-bit bfType.
void writeFileHeader(platform::ByteWriter& out, const BitmapFileHeader& h) {
    out.u16(h.bfType);
    out.u32(h.bfSize);
    out.u16(h.bfReserved1);
    out.u16(h.bfReserved2);
    out.u32(h.bfOffBits);
}

}  // namespace

// Consumes 40 bytes whatever biSize says and does not report a short read itself; the caller has
// to check in.failed().
BitmapInfoHeader readBitmapInfoHeader(platform::ByteReader& in) {
    BitmapInfoHeader h;
    h.biSize = in.u32();
    h.biWidth = in.i32();
    h.biHeight = in.i32();
    h.biPlanes = in.u16();
    h.biBitCount = in.u16();
    h.biCompression = in.u32();
    h.biSizeImage = in.u32();
    h.biXPelsPerMeter = in.i32();
    h.biYPelsPerMeter = in.i32();
    h.biClrUsed = in.u32();
    h.biClrImportant = in.u32();
    return h;
}

void writeBitmapInfoHeader(platform::ByteWriter& out, const BitmapInfoHeader& h, std::uint32_t coloursUsed) {
    out.u32(h.biSize);
    out.i32(h.biWidth);
    out.i32(h.biHeight);
    out.u16(h.biPlanes);
    out.u16(h.biBitCount);
    out.u32(h.biCompression);
    out.u32(h.biSizeImage);
    out.i32(h.biXPelsPerMeter);
    out.i32(h.biYPelsPerMeter);
    out.u32(coloursUsed);
    out.u32(h.biClrImportant);
}

CKvBitmapObject& CKvBitmapObject::operator=(const CKvBitmapObject& other) {
    if (this == &other) return *this;
    position_[0] = other.position_[0];
    position_[1] = other.position_[1];
    displayWidth_ = other.displayWidth_;
    displayHeight_ = other.displayHeight_;
    fileHeader_ = other.fileHeader_;
    infoHeader_ = other.infoHeader_;
    try {
        // The block is copied last, since it is the one step that can run out of memory. In that
        // case the headers already describe the other picture, but the block is empty and
        // hasImage() is false.
        block_ = other.block_;
    } catch (const std::bad_alloc&) {
        block_.clear();
        ReportEngineError(kEngineErrorOutOfMemory);
    }
    return *this;
}

void* CKvBitmapObject::CreateImage(unsigned long, unsigned long, unsigned short nBitCount) {
    infoHeader_.biBitCount = nBitCount;
    // Has to be set before GetPaletteSize() is used in the next line. For 8 bits and 10000 pixel
    // bytes the block takes 40 + 1024 + 10000 = 11064 bytes.
    infoHeader_.biClrUsed = coloursFor(nBitCount);
    const std::uint64_t total = kBitmapInfoHeaderBytes + GetPaletteSize() + std::uint64_t{infoHeader_.biSizeImage};
    if (total > kMaxBlockBytes) return nullptr;
    try {
        platform::ByteWriter header;
        writeBitmapInfoHeader(header, infoHeader_);
        // The block starts out zeroed, so pixels that are never read in remain 0.
        block_.assign(static_cast<std::size_t>(total), 0);
        std::copy(header.buffer().begin(), header.buffer().end(), block_.begin());
    } catch (const std::bad_alloc&) {
        block_.clear();
        ReportEngineError(kEngineErrorOutOfMemory);
        return nullptr;
    }
    return block_.data();
}

bool CKvBitmapObject::setPackedImage(std::span<const std::uint8_t> bytes) {
    try {
        // Only the block changes. GetPalette and GetBits take their offsets from infoHeader_, so
        // that header must match the bytes before either is used.
        block_.assign(bytes.begin(), bytes.end());
    } catch (const std::bad_alloc&) {
        block_.clear();
        ReportEngineError(kEngineErrorOutOfMemory);
        return false;
    }
    return true;
}

// Computed from the header alone, so it can be above 0 while no block exists.
long CKvBitmapObject::GetSize() const {
    return static_cast<long>(GetPaletteSize() + infoHeader_.biSizeImage + infoHeader_.biSize);
}

std::uint8_t* CKvBitmapObject::GetPalette() {
    return block_.empty() || infoHeader_.biClrUsed == 0 ? nullptr : block_.data() + kBitmapInfoHeaderBytes;
}

std::uint8_t* CKvBitmapObject::GetBits() {
    // The pixels begin at byte 48 for 1 bit, 104 for 4 bits, 1064 for 8 bits and 40 for 24 bits.
    return block_.empty() ? nullptr : block_.data() + kBitmapInfoHeaderBytes + GetPaletteSize();
}

std::uint32_t CKvBitmapObject::rowBytes() const {
    const std::uint64_t bits = std::uint64_t{static_cast<std::uint32_t>(std::max(infoHeader_.biWidth, 0))} *
                               infoHeader_.biBitCount;
    // Rounds a row up to whole 32-bit words: 10 pixels of 24 bits are 240 bits, hence 8 words or
    // 32 bytes. A negative width counts as 0, and the 64-bit product is capped instead of
    // wrapping.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>((bits + 31) / 32 * 4, UINT32_MAX));
}

std::uint64_t CKvBitmapObject::pixelBytes() const {
    const std::int64_t h = infoHeader_.biHeight;
    // The height is widened to 64 bits first, so that even the lowest 32-bit value can be negated.
    return std::uint64_t{rowBytes()} * static_cast<std::uint64_t>(h < 0 ? -h : h);
}

short CKvBitmapObject::SaveImage(platform::ByteWriter& out) const {
    out.i32(position_[1]);
    out.i32(position_[0]);
    out.i32(displayWidth_);
    out.i32(displayHeight_);
    writeFileHeader(out, fileHeader_);
    writeBitmapInfoHeader(out, infoHeader_, 0);
    const std::size_t tableAndPixels = GetPaletteSize() + infoHeader_.biSizeImage;
    const std::size_t have = block_.size() > kBitmapInfoHeaderBytes ? block_.size() - kBitmapInfoHeaderBytes : 0;
    if (have > 0) out.bytes(block_.data() + kBitmapInfoHeaderBytes, std::min(have, tableAndPixels));
    // A block shorter than the headers say is padded with zeros, so the record always has the
    // length that a reader works out from the header.
    if (tableAndPixels > have) out.zeros(tableAndPixels - have);
    return 1;
}

// Returns 1 when read, 0 when damaged or out of memory, and -1 when the pixels exceed pixelLimit.
// infoHeader_ is replaced only after the limit check, but fileHeader_ is overwritten from the
// start.
short CKvBitmapObject::readBody(platform::ByteReader& in, std::size_t fileSize, std::size_t pixelLimit) {
    fileHeader_.bfType = in.u16();
    fileHeader_.bfSize = in.u32();
    fileHeader_.bfReserved1 = in.u16();
    fileHeader_.bfReserved2 = in.u16();
    fileHeader_.bfOffBits = in.u32();
    BitmapInfoHeader h = readBitmapInfoHeader(in);
    if (in.failed()) return 0;
    // Files may leave the image size at 0; it is then everything behind the pixel offset. A file
    // of 11078 bytes with offset 1078 has 10000 pixel bytes.
    if (h.biSizeImage == 0)
        h.biSizeImage = fileSize > fileHeader_.bfOffBits ? static_cast<std::uint32_t>(fileSize - fileHeader_.bfOffBits) : 0;
    if (h.biSizeImage > pixelLimit) return -1;
    h.biSize = kBitmapInfoHeaderBytes;  // the block holds the 40-byte header whatever the file said
    infoHeader_ = h;
    if (!CreateImage(0, 0, h.biBitCount)) return 0;
    // Without a colour table the size is 0, and GetBits() merely supplies a valid pointer for an
    // empty read.
    if (!in.bytes(GetPalette() ? GetPalette() : GetBits(), GetPaletteSize())) return 0;
    const bool compressed = h.biCompression != 0;
    // The block and headers are already replaced when this throws, so a caller that catches the
    // error no longer has the previous picture.
    if (h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 8 && h.biBitCount != 24)
        throw quorbel::ImageFormatError("compression type not supported");
    if (compressed && h.biBitCount == 24) throw quorbel::ImageFormatError("unknown compression");
    if (compressed) return 1;
    return in.bytes(GetBits(), h.biSizeImage) ? 1 : 0;
}

short CKvBitmapObject::LoadImageA(platform::ByteReader& in) {
    position_[1] = in.i32();
    position_[0] = in.i32();
    displayWidth_ = in.i32();
    displayHeight_ = in.i32();
    if (in.failed()) return 0;
    // The pixels must be in what is left: an image size from the file allocates nothing larger.
    const short result = readBody(in, in.size(), in.remaining());
    if (result != 1) {
        // Marks the reader as failed too, so that a caller who checks only the reader notices. An
        // ImageFormatError passes by without this step.
        in.fail();
        return 0;
    }
    return 1;
}

int CKvBitmapObject::SaveImage(const char* path) const {
    platform::ByteWriter out;
    writeFileHeader(out, fileHeader_);
    writeBitmapInfoHeader(out, infoHeader_, 0);
    platform::ByteWriter record;
    SaveImage(record);
    // The 70 bytes skipped are the four 32-bit position and size values, the file header and the
    // information header; what follows is the colour table and the pixels.
    constexpr std::size_t kRecordHead = 16 + kBitmapFileHeaderBytes + kBitmapInfoHeaderBytes;
    out.bytes(record.buffer().data() + kRecordHead, record.size() - kRecordHead);
    return platform::writeFileAtomically(path, out.buffer()) ? 1 : 0;
}

int CKvBitmapObject::LoadImageA(const char* path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return 0;
    std::vector<char> bytes(kMaxPathFileBytes);
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    // Reading a file shorter than the buffer sets the end and fail flags, and tellg would then
    // return -1. The real file size is needed because readBody may derive the image size from it,
    // even when only the first part was read.
    file.clear();
    file.seekg(0, std::ios::end);
    const auto fileSize = static_cast<std::size_t>(std::max<std::streamoff>(file.tellg(), 0));
    platform::ByteReader in(bytes.data(), bytes.size());
    const short result = readBody(in, fileSize, kMaxPathImageBytes);
    if (result < 0) {
        platform::ui::showMessage(kMsgBitmapTooLarge);
        return 0;
    }
    return result == 1 ? 1 : 0;
}

void CKvBitmapObject::DrawImage(CDC* pDC, int x, int y, int, int) {
    if (!pDC || block_.empty() || infoHeader_.biCompression != 0) return;
    const int width = infoHeader_.biWidth;
    const int height = infoHeader_.biHeight < 0 ? -infoHeader_.biHeight : infoHeader_.biHeight;
    if (width <= 0 || height <= 0 || pixelBytes() > infoHeader_.biSizeImage) return;
    // A packed image taken from a record may be shorter than its headers say.
    if (block_.size() < kBitmapInfoHeaderBytes + std::uint64_t{GetPaletteSize()} + pixelBytes()) return;
    HBITMAP bitmap = CreateBitmap(width, height, 1, 32, nullptr);
    if (!bitmap) return;
    const std::uint8_t* palette = GetPalette();
    const std::uint8_t* bits = GetBits();
    const std::uint32_t colours = infoHeader_.biClrUsed;
    const auto fromPalette = [&](std::uint32_t index) -> std::uint32_t {
        // An index outside the table is drawn as opaque black instead of reading beyond the
        // palette.
        if (!palette || index >= colours) return 0xFF000000u;
        const std::uint8_t* q = palette + index * kRgbQuadBytes;  // blue, green, red, reserved
        return 0xFF000000u | (std::uint32_t{q[2]} << 16) | (std::uint32_t{q[1]} << 8) | q[0];
    };
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* src = bits + static_cast<std::size_t>(row) * rowBytes();
        const int y0 = infoHeader_.biHeight > 0 ? height - 1 - row : row;  // bottom-up unless negative
        std::uint32_t* dst = bitmap->row(y0);
        for (int col = 0; col < width; ++col) {
            switch (infoHeader_.biBitCount) {
            // The leftmost pixel is in the highest bit: column 9 is bit 6 of byte 1. With 4 bits
            // the high half of a byte comes first.
            case 1: dst[col] = fromPalette((src[col / 8] >> (7 - col % 8)) & 1); break;
            case 4: dst[col] = fromPalette((src[col / 2] >> (col % 2 ? 0 : 4)) & 15); break;
            case 8: dst[col] = fromPalette(src[col]); break;
            case 24: {
                const std::uint8_t* p = src + col * 3;
                dst[col] = 0xFF000000u | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
                break;
            }
            default: return;
            }
        }
    }
    int drawWidth = displayWidth_, drawHeight = displayHeight_;
    // Both percentages must be set, otherwise the display size is used. A width of 200 at 50
    // percent is drawn 100 wide.
    if (fileHeader_.bfReserved1 != 0 && fileHeader_.bfReserved2 != 0) {
        drawWidth = width * fileHeader_.bfReserved1 / kPercent;
        drawHeight = height * fileHeader_.bfReserved2 / kPercent;
    }
    CDC memory;
    if (!memory.CreateCompatibleDC(pDC)) return;
    HBITMAP old = memory.SelectObject(bitmap);
    pDC->StretchBlt(x, y, drawWidth, drawHeight, &memory, 0, 0, width, height, SRCCOPY);
    // The former bitmap is selected back before the memory context is destroyed, as GDI expects.
    memory.SelectObject(old);
}
