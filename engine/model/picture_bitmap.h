// An in-memory device-independent bitmap (information header, colour table and pixels in one block) with
// its file forms and stretched drawing. The custom symbols and their drag template keep their bitmaps in it.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/win_types.h"

class CDC;

namespace platform {
class ByteReader;
class ByteWriter;
}  // namespace platform

inline constexpr std::size_t kBitmapFileHeaderBytes = 14;
inline constexpr std::size_t kBitmapInfoHeaderBytes = 40;
// Largest pixel block the path form reads (larger ones are refused with string 106).
inline constexpr std::uint32_t kMaxPathImageBytes = 30000;
inline constexpr std::uint32_t kMsgBitmapTooLarge = 106;

namespace quorbel {
// What LoadImageA throws for a bitmap it cannot take ("unknown compression", "compression type not
// supported"); callers catch it.
class ImageFormatError : public std::runtime_error {
public:
    explicit ImageFormatError(const std::string& what) : std::runtime_error(what) {}
};
}  // namespace quorbel

struct BitmapFileHeader {
    std::uint16_t bfType = 0x4D42;  // "BM"
    std::uint32_t bfSize = 0;
    std::uint16_t bfReserved1 = 0;  // drawing percentage x (0: use the display size)
    std::uint16_t bfReserved2 = 0;  // drawing percentage y
    std::uint32_t bfOffBits = 0;
};

struct BitmapInfoHeader {
    std::uint32_t biSize = kBitmapInfoHeaderBytes;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;  // positive: rows bottom-up
    std::uint16_t biPlanes = 1;
    std::uint16_t biBitCount = 0;
    std::uint32_t biCompression = 0;
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;
};

// The 40-byte information header as stored in bitmap files and records; the writer stores coloursUsed in
// place of biClrUsed.
BitmapInfoHeader readBitmapInfoHeader(platform::ByteReader& in);
void writeBitmapInfoHeader(platform::ByteWriter& out, const BitmapInfoHeader& h, std::uint32_t coloursUsed);
inline void writeBitmapInfoHeader(platform::ByteWriter& out, const BitmapInfoHeader& h) {
    writeBitmapInfoHeader(out, h, h.biClrUsed);
}

class CKvBitmapObject {
public:
    CKvBitmapObject() = default;
    CKvBitmapObject(const CKvBitmapObject&) = delete;
    CKvBitmapObject& operator=(const CKvBitmapObject& other);
    ~CKvBitmapObject() = default;

    // Allocates the block for the stored information header (the arguments other than the bit count are
    // not used; the size comes from the header); colours used = 2, 16 or 256 for 1, 4 or 8 bits, else 0.
    // Returns the block, null when it cannot be allocated.
    void* CreateImage(unsigned long nWidth, unsigned long nHeight, unsigned short nBitCount);

    unsigned long GetPaletteSize() const { return static_cast<unsigned long>(infoHeader_.biClrUsed) * 4; }
    long GetSize() const;
    // The colour table (null without colours) and the pixels (null without a block).
    std::uint8_t* GetPalette();
    std::uint8_t* GetBits();

    // The record form: second position value, first, display width and height, file header, information
    // header (colours used written as 0), colour table, pixels.
    short SaveImage(platform::ByteWriter& out) const;
    // Reads the record form; 1, or 0 when it does not fit in what is left. Throws ImageFormatError for
    // 24-bit compressed data and for bit counts other than 1, 4, 8 and 24. Compressed 1-, 4- and 8-bit
    // data is taken without its pixels.
    short LoadImageA(platform::ByteReader& in);
    // A BMP file. SaveImage: 0 when the file cannot be created. LoadImageA: 0 when it cannot be opened,
    // is damaged, or holds more than kMaxPathImageBytes of pixels (after the message of string 106).
    int SaveImage(const char* path) const;
    int LoadImageA(const char* path);

    // Draws at (x, y): stretched to the drawing percentages of the file header when both are set (percent
    // of the pixel size), else to the display size. Nothing without a block.
    void DrawImage(CDC* pDC, int x, int y, int nUnused1, int nUnused2);

    // The packed image (information header, colour table, pixels) as one block; empty without an image.
    std::span<const std::uint8_t> packedImage() const { return block_; }
    bool hasImage() const { return !block_.empty(); }
    // Takes a copy of a packed image as the block (the headers are set by the caller). False, with the
    // block emptied, when it cannot be allocated.
    bool setPackedImage(std::span<const std::uint8_t> bytes);

    std::int32_t position_[2] = {};  // stored in the order second, first: [1] is x, [0] is y
    std::int32_t displayWidth_ = 0;
    std::int32_t displayHeight_ = 0;
    BitmapFileHeader fileHeader_;
    BitmapInfoHeader infoHeader_;

private:
    // Bytes of one pixel row (rows padded to 32 bits) and of all rows.
    std::uint32_t rowBytes() const;
    std::uint64_t pixelBytes() const;
    // Reads the file header, information header, colour table and pixels (after the four values of the
    // record form). imageBytesLeft: what is left of the file for an image size of 0.
    short readBody(platform::ByteReader& in, std::size_t fileSize, std::size_t pixelLimit);

    std::vector<std::uint8_t> block_;  // information header, colour table, pixels
};
