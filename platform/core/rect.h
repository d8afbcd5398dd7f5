// Rectangles, points and sizes with the Windows edge rules the score geometry relies on:
// a rectangle is empty when right <= left or bottom <= top; a point is inside when
// left <= x < right and top <= y < bottom.
#pragma once

#include <cstdint>

struct POINT {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct SIZE {
    std::int32_t cx = 0;
    std::int32_t cy = 0;
};

struct RECT {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

struct CPoint : POINT {
    constexpr CPoint() = default;
    constexpr CPoint(std::int32_t px, std::int32_t py) : POINT{px, py} {}
    constexpr CPoint(const POINT& p) : POINT(p) {}
    void Offset(std::int32_t dx, std::int32_t dy) { x += dx; y += dy; }
    friend constexpr bool operator==(const CPoint& a, const CPoint& b) { return a.x == b.x && a.y == b.y; }
};

struct CSize : SIZE {
    constexpr CSize() = default;
    constexpr CSize(std::int32_t w, std::int32_t h) : SIZE{w, h} {}
    constexpr CSize(const SIZE& s) : SIZE(s) {}
    friend constexpr bool operator==(const CSize& a, const CSize& b) { return a.cx == b.cx && a.cy == b.cy; }
};

struct CRect : RECT {
    constexpr CRect() = default;
    constexpr CRect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) : RECT{l, t, r, b} {}
    constexpr CRect(const RECT& r) : RECT(r) {}
    constexpr CRect(CPoint topLeft, CSize size)
        : RECT{topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy} {}

    constexpr std::int32_t Width() const { return right - left; }
    constexpr std::int32_t Height() const { return bottom - top; }
    constexpr CSize Size() const { return {Width(), Height()}; }
    constexpr CPoint TopLeft() const { return {left, top}; }
    constexpr CPoint BottomRight() const { return {right, bottom}; }
    // Centre with truncating division, as CRect::CenterPoint computes it.
    constexpr CPoint CenterPoint() const { return {(left + right) / 2, (top + bottom) / 2}; }
    constexpr bool IsRectEmpty() const { return right <= left || bottom <= top; }
    constexpr bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    constexpr bool PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    void SetRect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) { *this = CRect(l, t, r, b); }
    void SetRectEmpty() { *this = CRect(); }
    void OffsetRect(std::int32_t dx, std::int32_t dy) { left += dx; right += dx; top += dy; bottom += dy; }
    void InflateRect(std::int32_t dx, std::int32_t dy) { left -= dx; right += dx; top -= dy; bottom += dy; }
    void DeflateRect(std::int32_t dx, std::int32_t dy) { InflateRect(-dx, -dy); }
    // Swaps edges so that left <= right and top <= bottom.
    void NormalizeRect();
    bool IntersectRect(const RECT& a, const RECT& b);
    bool UnionRect(const RECT& a, const RECT& b);

    friend constexpr bool operator==(const CRect& a, const CRect& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }
};

// The free functions of the Windows API, with its pointer arguments and BOOL-like results.
void SetRectEmpty(RECT* r);
bool CopyRect(RECT* dst, const RECT* src);
bool SetRect(RECT* r, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
bool OffsetRect(RECT* r, std::int32_t dx, std::int32_t dy);
bool InflateRect(RECT* r, std::int32_t dx, std::int32_t dy);
bool IsRectEmpty(const RECT* r);
bool PtInRect(const RECT* r, POINT p);
bool EqualRect(const RECT* a, const RECT* b);
// Disjoint or empty operands give an all-zero rectangle and false.
bool IntersectRect(RECT* dst, const RECT* a, const RECT* b);
// An empty operand is ignored; two empty operands give an all-zero rectangle and false.
bool UnionRect(RECT* dst, const RECT* a, const RECT* b);
