/*
 * Turns a one-bit source bitmap into the page's bit image and answers questions about the black
 * pixels in it. ReadPageImage checks the source, allocates and initialises the table through
 * AllocBitImage and InitBitImage, converts the pixels row by row and finally blanks the border.
 * The counting functions then read ctx.page, so they give 0 or false while the page is empty.
 * Their ranges are half-open and are clamped to the page, and whole words are tested at once where
 * a range runs along a row.
 */
#include "recognition/page/page_image.h"

#include <algorithm>
#include <array>
#include <bit>

#include "recognition/frame/recognition_context.h"

namespace recognition {

namespace {

// Byte with its bit order reversed: the source's leftmost pixel (bit 7) becomes bit 0.
constexpr std::array<std::uint8_t, 256> kReversedBytes = [] {
    // The table is built at compile time. For example, 0xB0 (10110000) maps to 0x0D (00001101).
    std::array<std::uint8_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
        int r = 0;
        for (int i = 0; i < 8; ++i)
            if (b & (1 << i)) r |= 1 << (7 - i);
        t[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(r);
    }
    return t;
}();

// A set source bit means white when entry 0 is the darker one, or when the palette is all black.
bool sourceNeedsInversion(const SourceImage& source) {
    const SourcePaletteEntry& p0 = source.palette[0];
    const SourcePaletteEntry& p1 = source.palette[1];
    // Green alone decides which entry is darker. Equal greens lead to inversion only when both are
    // 0 and the first entry's red is 0 as well.
    return p0.green < p1.green || (p0.green == 0 && p1.green == 0 && p0.red == 0);
}

// Bits 0..n-1 set (n in 0..32).
constexpr std::uint32_t lowMask(std::int32_t n) { return n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u; }

// Set bits of positions first..end-1 of a row (first < end).
std::int32_t countSpan(const std::uint32_t* row, std::int32_t first, std::int32_t end) {
    const std::int32_t w0 = first >> 5;
    const std::int32_t w1 = (end - 1) >> 5;
    const std::uint32_t headMask = ~lowMask(first & 31);
    const std::uint32_t tailMask = lowMask(((end - 1) & 31) + 1);
    // Within one word both masks must apply together; counting head and tail separately would
    // count bits twice and include bits outside the span.
    if (w0 == w1) return std::popcount(row[w0] & headMask & tailMask);
    std::int32_t n = std::popcount(row[w0] & headMask);
    for (std::int32_t w = w0 + 1; w < w1; ++w) n += std::popcount(row[w]);
    return n + std::popcount(row[w1] & tailMask);
}

}  // namespace

void InitBitImage(PageImage& image, std::int32_t width, std::int32_t height) {
    EngineCheck(image.table.allocated() && width > 0 && height > 0, "bit image without table or size");
    const std::int32_t stride = BitImageStride(width);
    const std::size_t words = kBitImageHeaderWords + static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    // The table may be larger than needed; the fill below then clears the surplus too.
    EngineCheck(image.table.size() >= words, "bit image table too small");
    std::fill(image.table.begin(), image.table.end(), 0u);
    const auto totalBytes = static_cast<std::uint32_t>(words * 4);
    std::uint32_t* h = image.table.data();
    h[kHeaderTotalBytes] = totalBytes;
    h[1] = 1;
    h[2] = 16;
    h[kHeaderTotalBytesAgain] = totalBytes;
    h[kHeaderTotalBytesLess16] = totalBytes - 16;
    // The last pixel of a row is addressed by a word index and a bit index. For a width of 100 and
    // a stride of 4 these are word 3 and bit 3, as 99 - 96 = 3.
    h[kHeaderLastWordIndex] = static_cast<std::uint32_t>(stride - 1);
    h[kHeaderLastRowIndex] = static_cast<std::uint32_t>(height - 1);
    h[kHeaderLastBitIndex] = static_cast<std::uint32_t>(width - 1 - 32 * (stride - 1));
    h[12] = 60;
    h[13] = 60;
    h[14] = 18;
    h[15] = static_cast<std::uint32_t>(-256);
    h[16] = static_cast<std::uint32_t>(-256);
    image.width = width;
    image.height = height;
    image.stride = stride;
}

bool AllocBitImage(RecognitionContext& ctx, PageImage& image, std::int32_t width, std::int32_t height) {
    EngineCheck(width > 0 && height > 0, "bit image of non-positive size");
    // This must stay the same size formula as in InitBitImage, whose check on the table size would
    // otherwise fail.
    const std::size_t words =
        kBitImageHeaderWords + static_cast<std::size_t>(BitImageStride(width)) * static_cast<std::size_t>(height);
    // On failure the image's width, height and stride are not updated, so the caller has to
    // discard or reset it.
    if (!AllocEngineTable(ctx, words, image.table)) return false;
    InitBitImage(image, width, height);
    return true;
}

void ClearBitSpan(std::int32_t first, std::int32_t count, std::uint32_t* row) {
    EngineCheck(row != nullptr && count > 0 && first >= 0, "bad bit span");
    const std::int32_t end = first + count;
    const std::int32_t w0 = first >> 5;
    const std::int32_t w1 = (end - 1) >> 5;
    const std::uint32_t headMask = ~lowMask(first & 31);
    const std::uint32_t tailMask = lowMask(((end - 1) & 31) + 1);
    // A span inside one word clears just the overlap of the masks: first 5 and count 3 clear bits
    // 5 to 7. Longer spans clear the upper part of the first word, the full words between and the
    // lower part of the last.
    if (w0 == w1) {
        row[w0] &= ~(headMask & tailMask);
        return;
    }
    row[w0] &= ~headMask;
    for (std::int32_t w = w0 + 1; w < w1; ++w) row[w] = 0;
    row[w1] &= ~tailMask;
}

void ClearPageBorder(PageImage& image) {
    EngineCheck(!image.empty() && image.width > 0, "border of an empty page");
    const std::int32_t lastBit = image.width - 1 - 32 * (image.stride - 1);
    // The last column and the padding after it: everything from bit lastBit of the last word on.
    const std::uint32_t lastWordKeep = lowMask(lastBit);
    for (std::int32_t y = 0; y < image.height; ++y) {
        std::uint32_t* row = image.row(y);
        row[0] &= ~1u;
        row[image.stride - 1] &= lastWordKeep;
    }
    std::fill_n(image.row(0), image.stride, 0u);
    std::fill_n(image.row(image.height - 1), image.stride, 0u);
}

// Returns nullptr on success and the text "error" on failure. The source is checked completely
// before ctx.page is touched, so a rejected source leaves the earlier page in place.
const char* ReadPageImage(RecognitionContext& ctx) {
    const SourceImage* source = ctx.RecognitionSourceImage;
    if (source == nullptr || source->bitCount != 1) return "error";
    if (source->width <= 0 || source->height <= 0) return "error";
    if (source->width > kMaxPageWidth || source->height > kMaxPageHeight) return "error";
    // Dividing the array size by the row size, instead of multiplying rows by height, keeps the
    // length test below free of overflow.
    const std::size_t rowBytes = SourceRowBytes(source->width);
    // A pixel array shorter than its header says cannot be read.
    if (source->pixels.size() / rowBytes < static_cast<std::size_t>(source->height)) return "error";

    PageImage& page = ctx.page;
    if (!AllocBitImage(ctx, page, source->width, source->height)) {
        // Drops whatever the page held, so that the size of an earlier page is not left beside a
        // table that could not be allocated.
        page = PageImage{};
        return "error";
    }

    // Row y of the page is the source row height - 1 - y of a bottom-up bitmap; every byte is
    // bit-reversed so that the leftmost pixel of each group of 8 lands in bit 0, and inverted when a set
    // source bit means white.
    const std::uint8_t flip = sourceNeedsInversion(*source) ? 0xFF : 0x00;
    const std::uint8_t* pixels = source->pixels.data();
    for (std::int32_t y = 0; y < page.height; ++y) {
        const std::int32_t sourceRow = source->bottomUp ? page.height - 1 - y : y;
        const std::uint8_t* in = pixels + static_cast<std::size_t>(sourceRow) * rowBytes;
        std::uint32_t* out = page.row(y);
        // One output word takes four source bytes, so a source row must supply stride * 4 of them,
        // padding included.
        for (std::int32_t w = 0; w < page.stride; ++w, in += 4) {
            // The first byte goes into the lowest bits, which puts pixel x at bit x mod 32 of word
            // x / 32 on any host byte order. Pixel 9 is bit 6 of byte 1; reversal moves it to bit
            // 1 and the shift by 8 to bit 9.
            out[w] = static_cast<std::uint32_t>(kReversedBytes[in[0] ^ flip]) |
                     static_cast<std::uint32_t>(kReversedBytes[in[1] ^ flip]) << 8 |
                     static_cast<std::uint32_t>(kReversedBytes[in[2] ^ flip]) << 16 |
                     static_cast<std::uint32_t>(kReversedBytes[in[3] ^ flip]) << 24;
        }
    }
    // This has to follow the conversion: inverting also turns zero padding bits after the last
    // column into set bits, which are removed here together with the border.
    ClearPageBorder(page);
    return nullptr;
}

// The end comes before the start in the parameter list; swapped arguments give an empty range and
// a count of 0.
std::int32_t CountRowBlack(const RecognitionContext& ctx, std::int32_t endX, std::int32_t startX, std::int32_t row) {
    const PageImage& page = ctx.page;
    if (page.empty() || row < 0 || row >= page.height) return 0;
    startX = std::max(startX, 0);
    endX = std::min(endX, page.width);
    // countSpan needs a non-empty span, because its masks are derived from end - 1.
    if (startX >= endX) return 0;
    return countSpan(page.row(row), startX, endX);
}

// Here too the end precedes the start. A column has one bit per row, so pixels are tested singly;
// an empty range skips the loop and gives 0.
std::int32_t CountColumnBlack(const RecognitionContext& ctx, std::int32_t x, std::int32_t endY, std::int32_t startY) {
    const PageImage& page = ctx.page;
    if (page.empty() || x < 0 || x >= page.width) return 0;
    startY = std::max(startY, 0);
    endY = std::min(endY, page.height);
    std::int32_t n = 0;
    for (std::int32_t y = startY; y < endY; ++y) n += page.black(x, y) ? 1 : 0;
    return n;
}

// Unlike the row and column counts, this takes both starts first and then both ends, with y before
// x.
std::int32_t CountRectBlack(const RecognitionContext& ctx, std::int32_t startY, std::int32_t startX,
                            std::int32_t endY, std::int32_t endX) {
    const PageImage& page = ctx.page;
    if (page.empty()) return 0;
    startX = std::max(startX, 0);
    endX = std::min(endX, page.width);
    startY = std::max(startY, 0);
    endY = std::min(endY, page.height);
    if (startX >= endX) return 0;
    std::int32_t n = 0;
    for (std::int32_t y = startY; y < endY; ++y) n += countSpan(page.row(y), startX, endX);
    return n;
}

bool AnyRectBlack(const RecognitionContext& ctx, std::int32_t startY, std::int32_t startX, std::int32_t endY,
                  std::int32_t endX) {
    const PageImage& page = ctx.page;
    if (page.empty()) return false;
    startX = std::max(startX, 0);
    endX = std::min(endX, page.width);
    startY = std::max(startY, 0);
    endY = std::min(endY, page.height);
    if (startX >= endX) return false;
    const std::int32_t w0 = startX >> 5;
    const std::int32_t w1 = (endX - 1) >> 5;
    // The column range is the same for each row, so the masks are worked out once before the loop.
    const std::uint32_t headMask = ~lowMask(startX & 31);
    const std::uint32_t tailMask = lowMask(((endX - 1) & 31) + 1);
    for (std::int32_t y = startY; y < endY; ++y) {
        const std::uint32_t* row = page.row(y);
        if (w0 == w1) {
            // Both masks are needed on a single word: for columns 8 to 11, a pixel at 20 passes
            // headMask but is stopped by tailMask.
            if (row[w0] & headMask & tailMask) return true;
            continue;
        }
        // The two partly covered words are tested with their masks first; the words between lie
        // wholly inside the range and need none.
        if ((row[w0] & headMask) || (row[w1] & tailMask)) return true;
        for (std::int32_t w = w0 + 1; w < w1; ++w)
            if (row[w]) return true;
    }
    return false;
}

}  // namespace recognition
