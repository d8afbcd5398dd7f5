// Rows of bits packed into 32-bit words (bit i of a row in word i / 32 at bit i mod 32, least significant
// bit first), and the candidate bitmaps of the trial pass.
#pragma once

#include <cstdint>
#include <vector>

namespace recognition {

// The n bits (n <= 32) from position on, as the low bits of a word; 0 for n = 0.
std::uint32_t ReadBits(std::int64_t position, const std::uint32_t* row, std::int32_t n);
// ORs n bits of the source from sourcePosition into the target from targetPosition on.
void CopyBits(std::int64_t targetPosition, const std::uint32_t* sourceRow, std::int64_t sourcePosition,
              std::uint32_t* targetRow, std::int64_t n);
// Clears n bits from position on; returns the index of the last word it changed.
std::int64_t ClearBits(std::int64_t position, std::int64_t n, std::uint32_t* row);
// Set bits in positions first .. end - 1 (first < end).
std::int64_t CountBits(std::int64_t first, std::int64_t end, const std::uint32_t* row);

// A candidate's bitmap: rows packed one after another without padding, pixel (r, c) is bit r * width + c.
struct CandidateBitmap {
    std::int32_t y = -1;
    std::int32_t x = -1;
    std::int32_t height = 0;
    std::int32_t width = 0;
    std::vector<std::uint32_t> bits;
    std::int32_t tag[2] = {-1, -1};  // set to -1 for the parts of a split

    static std::size_t wordsFor(std::int32_t height, std::int32_t width) {
        return (static_cast<std::size_t>(height) * static_cast<std::size_t>(width) + 31) / 32;
    }
    bool black(std::int32_t r, std::int32_t c) const {
        const std::int64_t i = static_cast<std::int64_t>(r) * width + c;
        return (bits[static_cast<std::size_t>(i >> 5)] >> (i & 31)) & 1u;
    }
};

// Cuts the bitmap to the bounding box of its ink; a bitmap without ink becomes y = x = -1, 0 x 0, no bits.
void TrimBitmap(CandidateBitmap& bitmap);
// Splits at an empty column near the middle when both sides have ink; returns whether it split.
bool SplitBitmapAtGap(const CandidateBitmap& bitmap, CandidateBitmap& left, CandidateBitmap& right);
// The bands of the bitmap's ink that runs of at least minGap empty rows part, top first, each cut to its ink;
// one band, the bitmap cut to its ink, when no such run parts it (none when it has no ink).
std::vector<CandidateBitmap> SplitBitmapAtEmptyRows(const CandidateBitmap& bitmap, std::int32_t minGap);
// left: the columns before column; right: the columns after it (the column itself is dropped).
void SplitBitmap(const CandidateBitmap& bitmap, std::int32_t column, CandidateBitmap& left, CandidateBitmap& right);

}  // namespace recognition
