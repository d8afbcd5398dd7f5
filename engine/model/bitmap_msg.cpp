/*
 * Keeps a one-bit bitmap as a score symbol, draws it in a chosen colour and carries its pixels
 * through a memory record. Creating, copying and reading replace bitmap_ with a newly made bitmap,
 * while Draw and WriteToMem only read it. WriteToMem and ReadFromMem must keep the same field
 * order.
 */
#include "engine/model/bitmap_msg.h"

#include <algorithm>
#include <vector>

#include "engine/model/engine_context.h"
#include "engine/model/kv_meas.h"
#include "platform/core/byte_stream.h"
#include "platform/core/rounding.h"
#include "platform/gdi/dc.h"

namespace {

constexpr std::uint8_t kMeasureParent = ObjType::Measure;
constexpr int kPercent = 100;

}  // namespace

CBitmapMsg::CBitmapMsg() { m_nKind = MsgKind::Bitmap; }

CBitmapMsg::~CBitmapMsg() = default;

void CBitmapMsg::InitializeBMP(const BITMAP& bm) {
    // One plane and one bit per pixel are forced, whatever depth bm names; position and drawn size
    // stay as they were.
    bitmap_ = CreateBitmap(static_cast<int>(bm.bmWidth), static_cast<int>(bm.bmHeight), 1, 1, bm.bmBits);
}

void CBitmapMsg::Initialize(const CBitmapMsg* other) {
    if (!other) return;
    m_nX = other->m_nX;
    m_nY = other->m_nY;
    m_nX2 = other->m_nX2;
    m_nY2 = other->m_nY2;
    m_nParentType = other->m_nParentType;
    // The geometry has been taken over by now, so a source without a bitmap still moves this
    // symbol, which keeps its own pixels.
    if (!other->bitmap_) return;
    // Rows are padded to 16 bits: 17 pixels by 4 rows take 4 bytes a row, 16 in all.
    const std::size_t bytes =
        static_cast<std::size_t>(other->bitmap_->widthBytes()) * static_cast<std::size_t>(other->bitmap_->height());
    std::vector<std::uint8_t> rows(bytes);
    GetBitmapBits(other->bitmap_, static_cast<LONG>(bytes), rows.data());
    bitmap_ = CreateBitmap(other->bitmap_->width(), other->bitmap_->height(), 1, 1, rows.data());
}

int CBitmapMsg::CreateFrom(CKvMsg* other) {
    const auto* source = dynamic_cast<const CBitmapMsg*>(other);
    if (!source || !source->bitmap_) return 0;
    Initialize(source);
    return 1;
}

CBitmapMsg& CBitmapMsg::operator=(const CBitmapMsg& other) {
    // A source without a bitmap changes nothing here, not even the position, unlike a direct call
    // of Initialize.
    if (this != &other && other.bitmap_) Initialize(&other);
    return *this;
}

// Width and x are not zoomed: x is the symbol's drawn place in its measure.
short CBitmapMsg::Draw(CDC* pDC, int nZoom, unsigned long x0, unsigned long y0, unsigned long colour) {
    if (!bitmap_ || !pDC) return -1;
    CRect target;
    const int dx = static_cast<int>(x0), dy = static_cast<int>(y0);
    if (m_nParentType == kMeasureParent && m_pParent) {
        auto* meas = static_cast<CKvMeas*>(m_pParent);
        target.left = meas->MeasXToAbsX(m_nX, m_nKind) + dx;
        // Only under a measure are y and height zoomed: m_nY 30 at zoom 150 gives 45.
        target.top = MulDiv(m_nY, nZoom, kPercent) + dy;
        target.bottom = target.top + MulDiv(m_nY2, nZoom, kPercent);
    } else {
        target.left = m_nX + dx;
        target.top = m_nY + dy;
        target.bottom = target.top + m_nY2;
    }
    target.right = target.left + m_nX2;
    // A negative width or height is turned round: left 50 with m_nX2 -20 becomes 30 to 50.
    target.NormalizeRect();
    CDC memory;
    if (!memory.CreateCompatibleDC(pDC)) return -1;
    HBITMAP old = memory.SelectObject(bitmap_);
    // For a one-bit source, GDI paints 0 bits in the text colour and 1 bits in the background
    // colour.
    const COLORREF oldText = pDC->SetTextColor(static_cast<COLORREF>(colour));
    const int oldMode = pDC->SetStretchBltMode(HALFTONE);
    // GDI asks for the brush origin to be set again after choosing HALFTONE.
    pDC->SetBrushOrg(0, 0);
    pDC->StretchBlt(target.left, target.top, target.Width(), target.Height(), &memory, 0, 0, bitmap_->width(),
                    bitmap_->height(), SRCAND);
    pDC->SetStretchBltMode(oldMode);
    pDC->SetTextColor(oldText);
    memory.SelectObject(old);
    return 1;
}

int CBitmapMsg::WriteToMem(platform::ByteWriter& out) const {
    if (!bitmap_) {
        // Zero width, height and size read back as a symbol without a bitmap, and ReadFromMem
        // still returns 1.
        out.zeros(kBitmapRecordHeadBytes);
        return 1;
    }
    const std::size_t bytes =
        static_cast<std::size_t>(bitmap_->widthBytes()) * static_cast<std::size_t>(bitmap_->height());
    std::vector<std::uint8_t> rows(bytes);
    GetBitmapBits(bitmap_, static_cast<LONG>(bytes), rows.data());
    out.u32(static_cast<std::uint32_t>(bitmap_->width()));
    out.u32(static_cast<std::uint32_t>(bitmap_->height()));
    out.u32(static_cast<std::uint32_t>(bytes));
    out.bytes(rows);
    return 1;
}

int CBitmapMsg::ReadFromMem(platform::ByteReader& in) {
    const std::uint32_t width = in.u32();
    const std::uint32_t height = in.u32();
    const std::uint32_t size = in.u32();
    // Checked before the reset below, so a record that does not fit leaves the present bitmap in
    // place.
    if (in.failed() || size > in.remaining()) {
        in.fail();
        return 0;
    }
    const auto rows = in.view(size);
    bitmap_.reset();
    if (width > 0 && height > 0 && width <= INT32_MAX && height <= INT32_MAX)
        bitmap_ = platform::gdi::createBitmapFromBits(static_cast<int>(width), static_cast<int>(height), 1, rows);
    return 1;
}

// The mode lives in the engine context, so resetting that puts it back to 1.
int SetBitmapShowMode(int mode) {
    quorbel::engineContext().bitmapShowMode = mode;
    return mode;
}

int GetBitmapShowMode() { return quorbel::engineContext().bitmapShowMode; }
