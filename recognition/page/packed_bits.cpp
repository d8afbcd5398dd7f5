/*
 * Works on runs of bits that may start and end anywhere in a row of 32-bit words, and cuts
 * candidate bitmaps apart with those primitives. Bitmap rows follow one another without padding,
 * so a row is handed to CountBits or CopyBits as a bit range. Trimming and both kinds of splitting
 * go through cutBitmap, which builds a new bitmap from a rectangle of the old one. The pieces get
 * y and x shifted by what was cut off.
 */
#include "recognition/page/packed_bits.h"

#include <algorithm>
#include <bit>
#include <initializer_list>

#include "recognition/frame/engine_table.h"

namespace recognition {

namespace {

// 32 is a case of its own because shifting a 32-bit value by 32 is undefined.
constexpr std::uint32_t lowMask(std::int64_t n) {
    return n >= 32 ? 0xFFFFFFFFu : (std::uint32_t{1} << n) - 1u;
}

}  // namespace

std::uint32_t ReadBits(std::int64_t position, const std::uint32_t* row, std::int32_t n) {
    EngineCheck(row != nullptr && n >= 0 && n <= 32 && position >= 0, "bad bit read");
    if (n == 0) return 0;
    const std::int64_t word = position >> 5;
    const int shift = static_cast<int>(position & 31);
    std::uint64_t v = row[word] >> shift;
    // The next word is read only when the run crosses into it, so a run ending in the row's last
    // word stays inside the row. For position 30 and n = 5, two bits come from word 0 and word 1
    // is placed above them with a shift of 2.
    if (shift + n > 32) v |= static_cast<std::uint64_t>(row[word + 1]) << (32 - shift);
    return static_cast<std::uint32_t>(v) & lowMask(n);
}

void CopyBits(std::int64_t targetPosition, const std::uint32_t* sourceRow, std::int64_t sourcePosition,
              std::uint32_t* targetRow, std::int64_t n) {
    EngineCheck(sourceRow != nullptr && targetRow != nullptr && n > 0, "bad bit copy");
    EngineCheck(targetPosition >= 0 && sourcePosition >= 0, "bad bit copy position");
    // Align the target to a word first, then move whole words.
    while (n > 0) {
        const int targetShift = static_cast<int>(targetPosition & 31);
        // A chunk ends at the next word boundary of the target, so one write touches one word;
        // ReadBits handles the source's own alignment. Copying 40 bits to position 30 takes chunks
        // of 2, 32 and 6.
        const std::int32_t chunk = static_cast<std::int32_t>(std::min<std::int64_t>(n, 32 - targetShift));
        const std::uint32_t bits = ReadBits(sourcePosition, sourceRow, chunk);
        targetRow[targetPosition >> 5] |= bits << targetShift;
        targetPosition += chunk;
        sourcePosition += chunk;
        n -= chunk;
    }
}

std::int64_t ClearBits(std::int64_t position, std::int64_t n, std::uint32_t* row) {
    EngineCheck(row != nullptr && n > 0 && position >= 0, "bad bit clear");
    const std::int64_t end = position + n;
    const std::int64_t w0 = position >> 5;
    const std::int64_t w1 = (end - 1) >> 5;
    const std::uint32_t head = ~lowMask(position & 31);
    // Using end - 1 gives a mask of 1 to 32 bits, so a run ending on a word boundary gets a full
    // mask, not an empty one. For position 30 and n = 5, head covers bits 30 and 31 of word 0 and
    // tail bits 0 to 2 of word 1.
    const std::uint32_t tail = lowMask(((end - 1) & 31) + 1);
    if (w0 == w1) {
        row[w0] &= ~(head & tail);
        return w1;
    }
    row[w0] &= ~head;
    for (std::int64_t w = w0 + 1; w < w1; ++w) row[w] = 0;
    row[w1] &= ~tail;
    return w1;
}

std::int64_t CountBits(std::int64_t first, std::int64_t end, const std::uint32_t* row) {
    EngineCheck(row != nullptr && first < end && first >= 0, "bad bit count");
    const std::int64_t w0 = first >> 5;
    const std::int64_t w1 = (end - 1) >> 5;
    const std::uint32_t head = ~lowMask(first & 31);
    const std::uint32_t tail = lowMask(((end - 1) & 31) + 1);
    if (w0 == w1) return std::popcount(row[w0] & head & tail);
    std::int64_t n = std::popcount(row[w0] & head);
    for (std::int64_t w = w0 + 1; w < w1; ++w) n += std::popcount(row[w]);
    return n + std::popcount(row[w1] & tail);
}

namespace {

bool columnHasInk(const CandidateBitmap& b, std::int32_t column, std::int32_t firstRow, std::int32_t endRow) {
    for (std::int32_t r = firstRow; r < endRow; ++r)
        if (b.black(r, column)) return true;
    return false;
}

bool rowHasInk(const CandidateBitmap& b, std::int32_t r) {
    const std::int64_t first = static_cast<std::int64_t>(r) * b.width;
    return CountBits(first, first + b.width, b.bits.data()) > 0;
}

// A bitmap of rows firstRow..firstRow+height-1 and columns firstColumn..firstColumn+width-1 of the source.
void cutBitmap(const CandidateBitmap& source, std::int32_t firstRow, std::int32_t height, std::int32_t firstColumn,
               std::int32_t width, CandidateBitmap& out) {
    out.height = height;
    out.width = width;
    // The words must start at zero because CopyBits ORs into them. out must not be the source
    // itself, whose bits would be overwritten before they are read.
    out.bits.assign(CandidateBitmap::wordsFor(height, width), 0u);
    for (std::int32_t r = 0; r < height; ++r)
        CopyBits(static_cast<std::int64_t>(r) * width, source.bits.data(),
                 static_cast<std::int64_t>(firstRow + r) * source.width + firstColumn, out.bits.data(), width);
}

bool validBitmap(const CandidateBitmap& b) {
    return b.height > 0 && b.width > 0 && b.bits.size() >= CandidateBitmap::wordsFor(b.height, b.width);
}

}  // namespace

void TrimBitmap(CandidateBitmap& bitmap) {
    std::int32_t top = -1;
    std::int32_t bottom = -1;
    if (validBitmap(bitmap)) {
        for (std::int32_t r = 0; r < bitmap.height; ++r)
            if (rowHasInk(bitmap, r)) {
                if (top < 0) top = r;
                bottom = r;
            }
    }
    // An invalid bitmap also ends here, since its rows were not scanned and top is still -1.
    if (top < 0) {
        bitmap.y = bitmap.x = -1;
        bitmap.height = bitmap.width = 0;
        bitmap.bits.clear();
        return;
    }
    // Row top has ink, so both column searches stop inside the bitmap without a bounds test.
    std::int32_t left = 0;
    while (!columnHasInk(bitmap, left, top, bottom + 1)) ++left;
    std::int32_t right = bitmap.width - 1;
    while (!columnHasInk(bitmap, right, top, bottom + 1)) --right;
    CandidateBitmap trimmed;
    cutBitmap(bitmap, top, bottom - top + 1, left, right - left + 1, trimmed);
    bitmap.y += top;
    bitmap.x += left;
    bitmap.height = trimmed.height;
    bitmap.width = trimmed.width;
    bitmap.bits = std::move(trimmed.bits);
}

void SplitBitmap(const CandidateBitmap& bitmap, std::int32_t column, CandidateBitmap& left, CandidateBitmap& right) {
    // Both sides need at least one column, or CopyBits would be asked for a run of zero bits.
    EngineCheck(validBitmap(bitmap) && column > 0 && column < bitmap.width - 1, "bad bitmap split");
    for (CandidateBitmap* part : {&left, &right}) {
        part->y = bitmap.y;
        part->tag[0] = part->tag[1] = -1;
    }
    cutBitmap(bitmap, 0, bitmap.height, 0, column, left);
    left.x = bitmap.x;
    // With width 20 and column 8, left gets columns 0 to 7 and right the 11 columns 9 to 19,
    // starting at x + 9.
    cutBitmap(bitmap, 0, bitmap.height, column + 1, bitmap.width - column - 1, right);
    right.x = bitmap.x + column + 1;
}

bool SplitBitmapAtGap(const CandidateBitmap& bitmap, CandidateBitmap& left, CandidateBitmap& right) {
    if (!validBitmap(bitmap)) return false;
    const std::int32_t middle = bitmap.width / 2;
    const std::int32_t reach = bitmap.width * 3 / 8;
    std::int32_t gap = -1;
    for (std::int32_t d = 0; d <= reach && gap < 0; ++d) {
        // Columns are tried outward from the middle, the right one first at equal distance. For
        // width 20 that is 10, 11, 9, 12, 8 and so on to 17 and 3.
        for (std::int32_t column : {middle + d, middle - d}) {
            if (column < 0 || column >= bitmap.width) continue;
            if (!columnHasInk(bitmap, column, 0, bitmap.height)) {
                gap = column;
                break;
            }
            if (d == 0) break;
        }
    }
    // Covers both no gap found (-1) and a gap in an outer column, which SplitBitmap would reject.
    if (gap <= 0 || gap >= bitmap.width - 1) return false;
    bool inkLeft = false;
    bool inkRight = false;
    for (std::int32_t c = 0; c < gap && !inkLeft; ++c) inkLeft = columnHasInk(bitmap, c, 0, bitmap.height);
    for (std::int32_t c = gap + 1; c < bitmap.width && !inkRight; ++c)
        inkRight = columnHasInk(bitmap, c, 0, bitmap.height);
    // The search is not resumed with a farther gap when one side is blank; left and right are then
    // still untouched.
    if (!inkLeft || !inkRight) return false;
    SplitBitmap(bitmap, gap, left, right);
    return true;
}

std::vector<CandidateBitmap> SplitBitmapAtEmptyRows(const CandidateBitmap& bitmap, std::int32_t minGap) {
    std::vector<CandidateBitmap> bands;
    if (!validBitmap(bitmap)) return bands;
    const auto addBand = [&](std::int32_t first, std::int32_t last) {
        CandidateBitmap band;
        cutBitmap(bitmap, first, last - first + 1, 0, bitmap.width, band);
        band.y = bitmap.y + first;
        band.x = bitmap.x;
        band.tag[0] = bitmap.tag[0], band.tag[1] = bitmap.tag[1];
        // The first and last rows of a band have ink, so trimming can take off columns only.
        TrimBitmap(band);
        bands.push_back(std::move(band));
    };
    std::int32_t first = -1, last = -1;  // the rows of the open band's ink
    for (std::int32_t r = 0; r < bitmap.height; ++r) {
        if (!rowHasInk(bitmap, r)) continue;
        // Ink in rows 4 and 8 has three empty rows between, which part the bands for minGap 3 but
        // not for 4. Empty rows above the first ink are not counted, as no band is open yet.
        if (first >= 0 && r - last - 1 >= minGap) {
            addBand(first, last);
            first = -1;
        }
        if (first < 0) first = r;
        last = r;
    }
    // The loop closes a band only on meeting later ink, so the last one is closed here.
    if (first >= 0) addBand(first, last);
    return bands;
}

}  // namespace recognition
