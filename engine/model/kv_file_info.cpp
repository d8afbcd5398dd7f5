/*
 * Converts a document's paper size and margins into logical units and keeps the result as its page
 * geometry. SetLogicPageInfo starts from tenths of a millimetre and a resolution, while
 * UpdateLogicDoc only rescales the lengths already stored, so it relies on an earlier set or read.
 * Write and Read pass the same fields through one fixed-size record and must agree on their order.
 * Assignment also carries the undo snapshot, which the record leaves out.
 */
#include "engine/model/kv_file_info.h"

#include "platform/core/rounding.h"

namespace {

constexpr std::int32_t kTenthMmPerInch = 254;

// A length in tenths of a millimetre at r dots per inch, truncated (32-bit product).
std::int32_t toLogical(std::int32_t length, std::int32_t dpi) {
    // The product is formed unsigned so that an oversized one wraps instead of being signed
    // overflow; the cast back lets negative lengths divide as negative. At 96 dpi a paper width of
    // 1820 gives 174720 / 254 = 687.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(length) * static_cast<std::uint32_t>(dpi)) /
           kTenthMmPerInch;
}

std::int16_t scale16(std::int16_t v, std::int32_t newRes, std::int32_t oldRes) {
    // MulDiv rounds to nearest where toLogical truncates, so a rescaled length can differ from a
    // fresh conversion: 83 at 96 dpi becomes 104 at 120 dpi, while converting 220 tenths directly
    // gives 103.
    return platform::wrap16(MulDiv(v, newRes, oldRes));
}

}  // namespace

CKvFileInfo& CKvFileInfo::operator=(const CKvFileInfo& src) {
    if (this == &src) return *this;
    CKvMultiBackup::operator=(src);
    blocksPerPage_ = src.blocksPerPage_;
    measPerBlock_ = src.measPerBlock_;
    leftMargin_ = src.leftMargin_;
    rightMargin_ = src.rightMargin_;
    topMargin_ = src.topMargin_;
    bottomMargin_ = src.bottomMargin_;
    secondLength_ = src.secondLength_;
    firstLength_ = src.firstLength_;
    blockDistance_ = src.blockDistance_;
    staffDistance_ = src.staffDistance_;
    usableWidth_ = src.usableWidth_;
    usableHeight_ = src.usableHeight_;
    for (int i = 0; i < 4; ++i) savedDocValues_[i] = src.savedDocValues_[i];
    savedOptions_ = src.savedOptions_;
    for (int i = 0; i < 3; ++i) savedSymbols_[i] = src.savedSymbols_[i];
    return *this;
}

int CKvFileInfo::SetLogicPageInfo(POINT paper, RECT margins, short first, short second, short valueC, short valueD,
                                  POINT resolution) {
    const std::int16_t left = platform::wrap16(toLogical(margins.left, resolution.x));
    const std::int16_t right = platform::wrap16(toLogical(margins.right, resolution.x));
    const std::int16_t top = platform::wrap16(toLogical(margins.top, resolution.y));
    const std::int16_t bottom = platform::wrap16(toLogical(margins.bottom, resolution.y));
    // The margins are taken off after their own truncation, so the parts add up to the converted
    // paper size: 687 - 83 - 83 = 521 for paper 1820 with margins of 220 at 96 dpi.
    const std::int32_t width = toLogical(paper.x, resolution.x) - right - left;
    const std::int32_t height = toLogical(paper.y, resolution.y) - bottom - top;
    secondLength_ = platform::wrap16(toLogical(second, resolution.x));
    const std::int16_t firstLength = platform::wrap16(toLogical(first, resolution.x));
    // Cast to the fields' unsigned type before comparing; a negative short would otherwise never
    // equal its stored form and each call would report a change.
    const std::uint16_t c = static_cast<std::uint16_t>(valueC);
    const std::uint16_t d = static_cast<std::uint16_t>(valueD);

    if (left == leftMargin_ && right == rightMargin_ && top == topMargin_ && bottom == bottomMargin_ &&
        width == usableWidth_ && height == usableHeight_ && firstLength == firstLength_ && c == blockDistance_ &&
        d == staffDistance_)
        return 0;
    leftMargin_ = left;
    rightMargin_ = right;
    topMargin_ = top;
    bottomMargin_ = bottom;
    usableWidth_ = width;
    usableHeight_ = height;
    firstLength_ = firstLength;
    blockDistance_ = c;
    staffDistance_ = d;
    return 1;
}

void CKvFileInfo::UpdateLogicDoc(POINT oldResolution, POINT newResolution) {
    leftMargin_ = scale16(leftMargin_, newResolution.x, oldResolution.x);
    rightMargin_ = scale16(rightMargin_, newResolution.x, oldResolution.x);
    topMargin_ = scale16(topMargin_, newResolution.x, oldResolution.x);
    secondLength_ = scale16(secondLength_, newResolution.x, oldResolution.x);
    usableWidth_ = MulDiv(usableWidth_, newResolution.x, oldResolution.x);
    bottomMargin_ = scale16(bottomMargin_, newResolution.y, oldResolution.y);
    firstLength_ = scale16(firstLength_, newResolution.y, oldResolution.y);
    usableHeight_ = MulDiv(usableHeight_, newResolution.y, oldResolution.y);
}

short CKvFileInfo::Write(platform::ByteWriter& out) const {
    // Twelve 16-bit fields and two 32-bit ones make the 32 bytes returned.
    out.u16(blocksPerPage_);
    out.u16(measPerBlock_);
    out.i16(leftMargin_);
    out.i16(rightMargin_);
    out.i16(topMargin_);
    out.i16(bottomMargin_);
    out.i16(secondLength_);
    out.i16(firstLength_);
    out.u16(blockDistance_);
    out.u16(staffDistance_);
    out.u16(reserved_[0]);
    out.u16(reserved_[1]);
    out.i32(usableWidth_);
    out.i32(usableHeight_);
    return static_cast<short>(kFileInfoRecordBytes);
}

short CKvFileInfo::Read(platform::ByteReader& in) {
    // The length is checked before the first assignment, so a truncated record cannot leave the
    // geometry half replaced.
    if (in.remaining() < kFileInfoRecordBytes) return 0;
    blocksPerPage_ = in.u16();
    measPerBlock_ = in.u16();
    leftMargin_ = in.i16();
    rightMargin_ = in.i16();
    topMargin_ = in.i16();
    bottomMargin_ = in.i16();
    secondLength_ = in.i16();
    firstLength_ = in.i16();
    blockDistance_ = in.u16();
    staffDistance_ = in.u16();
    reserved_[0] = in.u16();
    reserved_[1] = in.u16();
    usableWidth_ = in.i32();
    usableHeight_ = in.i32();
    return static_cast<short>(kFileInfoRecordBytes);
}
