/*
 * Implements Windows-style rectangle arithmetic on plain RECT pointers, with CRect's intersection
 * and union forwarding to the same free functions. A null pointer yields false, except that
 * IsRectEmpty reports it as empty and SetRectEmpty does nothing. Intersection and union compute
 * their result before storing it, so dst may be one of the operands.
 */
#include "platform/core/rect.h"

#include <algorithm>
#include <utility>

void CRect::NormalizeRect() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
}

// The :: is required: an unqualified name would find this member, which hides the free function.
bool CRect::IntersectRect(const RECT& a, const RECT& b) { return ::IntersectRect(this, &a, &b); }

bool CRect::UnionRect(const RECT& a, const RECT& b) { return ::UnionRect(this, &a, &b); }

void SetRectEmpty(RECT* r) {
    if (r) *r = RECT{};
}

bool CopyRect(RECT* dst, const RECT* src) {
    if (!dst || !src) return false;
    *dst = *src;
    return true;
}

bool SetRect(RECT* r, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
    if (!r) return false;
    *r = RECT{left, top, right, bottom};
    return true;
}

bool OffsetRect(RECT* r, std::int32_t dx, std::int32_t dy) {
    if (!r) return false;
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
    return true;
}

bool InflateRect(RECT* r, std::int32_t dx, std::int32_t dy) {
    if (!r) return false;
    // Both sides move by dx, so the width changes by 2 * dx; dx = -6 turns 0..10 into 6..4, which
    // counts as empty.
    r->left -= dx;
    r->right += dx;
    r->top -= dy;
    r->bottom += dy;
    return true;
}

bool IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }

bool PtInRect(const RECT* r, POINT p) {
    return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}

bool EqualRect(const RECT* a, const RECT* b) {
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

bool IntersectRect(RECT* dst, const RECT* a, const RECT* b) {
    if (!dst || !a || !b) return false;
    // Edges 0..10 and 10..20 give left 10 and right 10, so rectangles that merely touch do not
    // intersect.
    const RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
                 std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(a) || IsRectEmpty(b) || IsRectEmpty(&r)) {
        *dst = RECT{};
        return false;
    }
    *dst = r;
    return true;
}

bool UnionRect(RECT* dst, const RECT* a, const RECT* b) {
    if (!dst || !a || !b) return false;
    const bool emptyA = IsRectEmpty(a);
    const bool emptyB = IsRectEmpty(b);
    if (emptyA && emptyB) {
        *dst = RECT{};
        return false;
    }
    // Min and max over an empty rectangle would stretch the result: 0..10 joined with 50..50 must
    // stay 0..10.
    if (emptyA) {
        *dst = *b;
        return true;
    }
    if (emptyB) {
        *dst = *a;
        return true;
    }
    *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
    return true;
}
