/*
 * Redirects drawing for one rectangle of a target device context into an off-screen bitmap and
 * copies the pixels out afterwards. Creation gives the memory context the target's extents and an
 * origin shifted by the rectangle, so callers keep drawing in the target's logical coordinates
 * through drawing_. If creation fails in the constructor, drawing_ stays on the target itself.
 * Pixels leave through the destructor or the copy methods, which do nothing while no bitmap
 * exists.
 */
#include "engine/render/score_view.h"

#include <algorithm>

CMemoryDC::CMemoryDC(CDC* target, CRect& rect, short mode, int copyBack) {
    copyBack_ = static_cast<short>(copyBack);
    drawing_ = target;
    target_ = target;
    // selfCreated_ marks a bitmap made here: the destructor copies back only then, and MemCopyBits
    // reads from x, y instead of the rectangle's corner.
    if (!rect.IsRectEmpty() && CreateMemDC(target, rect, mode)) selfCreated_ = true;
}

CMemoryDC::~CMemoryDC() {
    if (created_ && selfCreated_ && copyBack_ && target_)
        target_->BitBlt(rect_.left, rect_.top, rect_.Width(), rect_.Height(), &memory_, rect_.left, rect_.top, SRCCOPY);
    DestroyMemDC();
}

BOOL CMemoryDC::CreateMemDC(CDC* target, CRect& rect, short mode) {
    DestroyMemDC();
    if (!target) return FALSE;
    rect_ = rect;
    mode_ = mode;
    target_ = target;
    if (!memory_.CreateCompatibleDC(target)) return FALSE;
    const CSize window = target->GetWindowExt();
    const CSize viewport = target->GetViewportExt();
    const int wx = window.cx != 0 ? window.cx : 1;
    const int wy = window.cy != 0 ? window.cy : 1;
    const int vx = viewport.cx;
    const int vy = viewport.cy;
    // Logical to device width: 300 units at 96/1440 give 20 pixels; the floor of 1 avoids an empty
    // bitmap.
    const int width = std::max(1, static_cast<int>(static_cast<long long>(rect.Width()) * vx / wx));
    const int height = std::max(1, static_cast<int>(static_cast<long long>(rect.Height()) * vx / wx));
    if (!bitmap_.CreateCompatibleBitmap(target, width, height)) {
        memory_.DeleteDC();
        return FALSE;
    }
    previous_ = memory_.SelectObject(bitmap_.handle());
    savedMapMode_ = memory_.SetMapMode(MM_ANISOTROPIC);
    memory_.SetWindowExt(wx, wy);
    memory_.SetViewportExt(vx, vy);
    memory_.SetWindowOrg(0, 0);
    memory_.SetViewportOrg(static_cast<int>(-static_cast<long long>(rect.left) * vx / wx),
                           static_cast<int>(-static_cast<long long>(rect.top) * vx / wx));
    memory_.SetTextColor(RGB(0, 0, 0));
    memory_.SetBkMode(TRANSPARENT);
    memory_.FillSolidRect(&rect_, RGB(255, 255, 255));
    created_ = true;
    drawing_ = &memory_;
    return TRUE;
}

void CMemoryDC::DestroyMemDC() {
    if (!created_) return;
    created_ = false;
    // The bitmap must be deselected before it can be deleted.
    memory_.SelectObject(previous_);
    previous_.reset();
    bitmap_.DeleteObject();
    memory_.DeleteDC();
    drawing_ = target_;
}

void CMemoryDC::MemCopyBits(CDC* dest, int x, int y, short /*mode*/) {
    if (!created_ || !dest || rect_.IsRectEmpty()) return;
    const int sx = selfCreated_ ? x : rect_.left;
    const int sy = selfCreated_ ? y : rect_.top;
    dest->BitBlt(x, y, rect_.Width(), rect_.Height(), &memory_, sx, sy, 0x00990066);
}

void CMemoryDC::FastMemTransCopy(CDC* dest, int x, int y, CDC* via, int keep) {
    if (!created_ || !via || rect_.IsRectEmpty()) return;
    via->BitBlt(x, y, rect_.Width(), rect_.Height(), &memory_, rect_.left, rect_.top, 0x00990066);
    if (keep || !dest) return;
    RECT clip{};
    via->GetClipBox(&clip);
    dest->BitBlt(-10 - rect_.left, rect_.top + 10, clip.right - clip.left, clip.bottom - clip.top, via, 0, 0, SRCCOPY);
}
