// The bitmap symbol (kind 82): a monochrome bitmap shown in a chosen colour. The page-to-score builder
// turns image regions that recognition could not read into such symbols; their pixels travel with the
// symbol's memory record.
#pragma once

#include <cstdint>

#include "engine/model/kv_msg.h"
#include "platform/gdi/gdi_objects.h"

// Bitmap record after the symbol record: u32 width, u32 height, u32 byte size n of the rows (rows of one
// bit per pixel padded to 16 bits), then the n bytes.
inline constexpr std::size_t kBitmapRecordHeadBytes = 12;

class CBitmapMsg : public CKvMsg {
public:
    CBitmapMsg();
    ~CBitmapMsg() override;

    // Replaces the bitmap with a monochrome one of that description (bmBits in the GetBitmapBits layout,
    // or null for a black bitmap).
    void InitializeBMP(const BITMAP& bm);
    // Copies x, y, width, height and the parent kind; the other's bitmap (when it has one) is copied.
    void Initialize(const CBitmapMsg* other);
    using CKvMsg::Initialize;
    // 0 when the other is no bitmap symbol or holds no bitmap; else Initialize and 1.
    int CreateFrom(CKvMsg* other);
    CBitmapMsg& operator=(const CBitmapMsg& other);

    // Draws the bitmap into (x0, y0)-relative place in colour (SRCAND: white leaves the page). -1 without a
    // bitmap, else 1.
    short Draw(CDC* pDC, int nZoom, unsigned long x0, unsigned long y0, unsigned long colour);

    // The bitmap record. WriteToMem returns 1; ReadFromMem 1, or 0 when the record does not fit in what is
    // left (the reader is marked failed). Rows that do not make a bitmap of the recorded size leave the
    // symbol without one.
    int WriteToMem(platform::ByteWriter& out) const;
    int ReadFromMem(platform::ByteReader& in);

    const HBITMAP& bitmap() const { return bitmap_; }

private:
    HBITMAP bitmap_;
};

// The module-wide bitmap display mode (initially 1); SetBitmapShowMode returns the value set.
int SetBitmapShowMode(int mode);
int GetBitmapShowMode();
