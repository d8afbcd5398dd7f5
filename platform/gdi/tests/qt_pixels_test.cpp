// The Qt back ends through pixels: one-pixel pens under zoom, the inverting copies that must
// restore the picture when done twice, not-XOR drawing, monochrome hit probes, fonts and the
// printer device.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/core/rounding.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/qt_device.h"
#include "platform/gdi/qt_font_engine.h"
#include "platform/gdi/tests/test_colours.h"

namespace platform::gdi {
namespace {

using test_colours::kBlack;
using test_colours::kWhite;

// Draws through a device context into an in-memory 200 by 120 bitmap and reads its pixels back, so
// that what is checked is the ink itself. The fixture builds the font engine, bitmap and context
// afresh for each fixture test and clears the bitmap to white. Tests set a zoom, select pens,
// brushes and fonts, draw, and then count ink, look at single pixels or compare with a copy taken
// earlier. Tests of drawing that undoes itself draw twice and also require a visible change after
// the first pass. Two tests at the end stand apart from the fixture, as they make their own
// engines.
class QtPixels : public ::testing::Test {
protected:
    void SetUp() override {
        target_ = CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
        ASSERT_TRUE(target_);
        dc_ = makeImageDC(fonts_, target_);
        ASSERT_TRUE(dc_);
        // Serves only as the reference for compatible memory contexts; nothing is drawn on it.
        screen_ = makeScreenDC(fonts_, 1920, 1080);
        const RECT all{0, 0, kWidth, kHeight};
        // ink() counts anything that is not white, so the tests rely on this clean white start.
        dc_->FillRect(&all, GetStockBrush(WHITE_BRUSH));
    }

    // A busy, colourful picture so that any pixel left changed shows up.
    void paintPicture() {
        // Steps of 13 across and 7 down make the 60 by 45 boxes overlap, and the last one, at
        // (143, 77), runs past the right and bottom edges. The cast wraps red above 255: i = 7
        // gives 280, which becomes 24.
        for (int i = 0; i < 12; ++i) {
            CBrush brush(RGB(static_cast<std::uint8_t>(40 * i), static_cast<std::uint8_t>(255 - 20 * i), 90));
            const RECT r{i * 13, i * 7, i * 13 + 60, i * 7 + 45};
            dc_->FillRect(&r, brush);
        }
        CPen pen(PS_SOLID, 3, RGB(10, 10, 200));
        const HPEN old = dc_->SelectObject(&pen);
        dc_->SelectObject(GetStockBrush(HOLLOW_BRUSH));
        dc_->Ellipse(20, 20, 150, 110);
        // Puts the old pen back before the local one is destroyed. The hollow brush stays
        // selected, so a caller that wants filled shapes must select its own brush.
        dc_->SelectObject(old);
    }

    void zoom(CDC& dc, int percent) {
        // GDI lets the extents be changed only in a scalable mapping mode, so the mode is set
        // first. Device size is then logical size times percent / 100: at 400 percent, 5 units
        // become 20 pixels.
        dc.SetMapMode(MM_ANISOTROPIC);
        dc.SetWindowExt(100, 100);
        dc.SetViewportExt(percent, percent);
    }

    // Black pixels of the target: count, and the range of rows and columns they lie in.
    struct Ink {
        // With no ink the limits stay crossed, left and top at the largest int and right and
        // bottom at -1, so a test of the range fails instead of matching by chance.
        int count = 0;
        int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
    };
    // Takes any pixel other than pure white as ink, so coloured pixels and the grey edges of
    // smoothed text count as well as black.
    Ink ink(const GdiBitmap& b) const {
        Ink k;
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x)
                if (b.pixel(x, y) != kWhite) {
                    ++k.count;
                    k.left = std::min(k.left, x);
                    k.right = std::max(k.right, x);
                    k.top = std::min(k.top, y);
                    k.bottom = std::max(k.bottom, y);
                }
        return k;
    }

    static constexpr int kWidth = 200;
    static constexpr int kHeight = 120;
    // Declared before the contexts built on it, so it is destroyed after them.
    QtFontEngine fonts_;
    HBITMAP target_;
    std::unique_ptr<CDC> dc_;
    std::unique_ptr<CDC> screen_;
};

TEST_F(QtPixels, CosmeticPenStaysOnePixelAt400Percent) {
    zoom(*dc_, 400);
    for (int width : {0, 1}) {
        SCOPED_TRACE(width);
        // At 400 percent 50 by 30 units cover exactly the 200 by 120 pixels, so this rectangle
        // wipes the whole target for each width.
        const RECT all{0, 0, 50, 30};
        dc_->FillRect(&all, GetStockBrush(WHITE_BRUSH));
        CPen pen(PS_SOLID, width, kBlack);
        const HPEN old = dc_->SelectObject(&pen);
        dc_->MoveTo(2, 5);
        dc_->LineTo(12, 5);  // device (8, 20) to (48, 20), the last pixel left out
        Ink k = ink(*target_);
        EXPECT_EQ(k.count, 40);
        EXPECT_EQ(k.top, 20);
        EXPECT_EQ(k.bottom, 20);
        EXPECT_EQ(k.left, 8);
        EXPECT_EQ(k.right, 47);

        dc_->FillRect(&all, GetStockBrush(WHITE_BRUSH));
        dc_->MoveTo(2, 2);
        dc_->LineTo(12, 7);  // a slope of one half: one pixel in every column
        k = ink(*target_);
        // In device units the line goes from (8, 8) to (48, 28), 40 across and 20 down. A count of
        // 40 over 40 columns shows that the pen neither doubles a pixel at the steps nor grows
        // with the zoom.
        EXPECT_EQ(k.count, 40);
        EXPECT_EQ(k.right - k.left + 1, 40);
        // The pen lives only for this round of the loop, so it is deselected before it goes.
        dc_->SelectObject(old);
    }
}

TEST_F(QtPixels, WidePenScalesWithZoom) {
    zoom(*dc_, 400);
    CPen pen(PS_SOLID, 3, kBlack);
    dc_->SelectObject(&pen);
    dc_->MoveTo(5, 10);
    dc_->LineTo(40, 10);  // 12 device pixels thick around y = 40
    int column = 0;
    // Column 80 is logical x = 20, well away from the line's ends at device 20 and 160, so the
    // caps play no part. Only pure black counts, so a blended edge row would make the sum fall
    // short of 12.
    for (int y = 0; y < kHeight; ++y) column += target_->pixel(80, y) == kBlack;
    EXPECT_EQ(column, 12);
}

// A geometric pen leaves a dot of its width for a line of no length; a user style's dashes follow the zoom.
TEST_F(QtPixels, GeometricDotsAndUserDashes) {
    const LOGBRUSH black{BS_SOLID, kBlack, 0};
    CPen round;
    ASSERT_TRUE(round.CreatePen(PS_GEOMETRIC | PS_SOLID, 6, &black));
    dc_->SelectObject(&round);
    dc_->MoveTo(20, 20);
    dc_->LineTo(20, 20);
    // The pen is 6 wide, so the dot reaches 3 from its centre: x = 22 is inside and x = 24, 4
    // away, is outside.
    EXPECT_EQ(target_->pixel(20, 20), kBlack);
    EXPECT_EQ(target_->pixel(22, 20), kBlack);
    EXPECT_NE(target_->pixel(24, 20), kBlack);
    const DWORD dashes[] = {8, 8};
    CPen dashed;
    // Flat caps keep the dashes at their given length; other caps would lengthen them into the
    // gaps.
    ASSERT_TRUE(dashed.CreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT, 2, &black, 2, dashes));
    zoom(*dc_, 200);
    dc_->SelectObject(&dashed);
    dc_->MoveTo(10, 30);
    dc_->LineTo(74, 30);  // device 20 .. 148 at y 60: 16 on, 16 off
    int runs = 0;
    // Counts changes from white to black. The scan starts at 21 and compares with 20, so the first
    // dash, which begins at 20, is not counted, and a fifth would start at 148, where the line
    // ends.
    for (int x = 21; x < 148; ++x) runs += target_->pixel(x, 60) == kBlack && target_->pixel(x - 1, 60) != kBlack;
    EXPECT_EQ(runs, 3) << "dashes starting at 52, 84 and 116 after the first";
    EXPECT_EQ(target_->pixel(30, 60), kBlack);
    EXPECT_NE(target_->pixel(40, 60), kBlack);
    // Deselects the local pen before it is destroyed.
    dc_->SelectObject(GetStockPen(BLACK_PEN));
}

TEST_F(QtPixels, ExtremeCoordinatesAreSafe) {
    zoom(*dc_, 400);
    // At 400 percent this becomes 2 to the power 32, beyond a 32-bit int, so a conversion to
    // device units has to cope with results that do not fit.
    constexpr int kFar = 1 << 30;
    CPen wide(PS_SOLID, 5, kBlack);
    dc_->SelectObject(&wide);
    dc_->SetROP2(R2_NOTXORPEN);
    dc_->MoveTo(-kFar, -kFar);
    dc_->LineTo(kFar, kFar);
    dc_->Ellipse(-kFar, -kFar, kFar, kFar);
    dc_->Arc(-kFar, 0, kFar, 10, kFar, 5, -kFar, 5);
    const POINT far[] = {{-kFar, 0}, {kFar, 3}, {0, kFar}};
    dc_->Polygon(far, 3);
    dc_->SetROP2(R2_COPYPEN);
    dc_->TextOutA(kFar, -kFar, "far");
    CDC mem;
    ASSERT_TRUE(mem.CreateCompatibleDC(dc_.get()));
    // The size is 2 * (kFar - 1) because 2 * kFar would be 2 to the power 31 and overflow int. The
    // box still runs from -kFar to kFar - 2, far past the target on every side.
    EXPECT_TRUE(dc_->StretchBlt(-kFar, -kFar, 2 * (kFar - 1), 2 * (kFar - 1), &mem, 0, 0, 1, 1, SRCCOPY));
    EXPECT_EQ(target_->pixel(0, 0), kBlack);  // the 1 x 1 black bitmap stretched over everything
}

TEST_F(QtPixels, RectangleCoversLeftToRightMinusOne) {
    CBrush grey(RGB(128, 128, 128));
    dc_->SelectObject(&grey);
    dc_->Rectangle(10, 10, 20, 15);
    // Measured before the FillRect below adds ink of its own.
    const Ink k = ink(*target_);
    EXPECT_EQ(k.left, 10);
    EXPECT_EQ(k.right, 19);
    EXPECT_EQ(k.top, 10);
    EXPECT_EQ(k.bottom, 14);
    EXPECT_EQ(target_->pixel(10, 10), kBlack);
    EXPECT_EQ(target_->pixel(15, 12), RGB(128, 128, 128));
    // Right and bottom are left out here too: columns 30 to 33 and rows 30 to 32 are filled, which
    // the pixels at 33 and 34 check from both sides.
    const RECT fill{30, 30, 34, 33};
    dc_->FillRect(&fill, GetStockBrush(BLACK_BRUSH));
    EXPECT_EQ(target_->pixel(33, 32), kBlack);
    EXPECT_EQ(target_->pixel(34, 32), kWhite);
    EXPECT_EQ(target_->pixel(33, 33), kWhite);
}

TEST_F(QtPixels, NotXorDrawingTwiceRestoresThePicture) {
    paintPicture();
    // Copies the bitmap by value. A second handle would follow the drawing and never show a
    // difference.
    const GdiBitmap before = *target_;
    zoom(*dc_, 250);
    CPen pen(PS_SOLID, 0, RGB(200, 0, 0));
    CPen wide(PS_SOLID, 2, RGB(0, 0, 0));
    CBrush brush(RGB(0, 80, 0));
    // The mode stores NOT (pen XOR destination), which is its own inverse. With a pen channel of
    // 0xC8 on 0x5A, the first pass gives 0x6D and the second gives 0x5A again.
    dc_->SetROP2(R2_NOTXORPEN);
    const POINT zigzag[] = {{1, 1}, {30, 40}, {60, 2}, {70, 45}};
    // The points at y = -10 land at device row -25, so this shape is cut by the top edge in both
    // passes.
    const POINT parallelogram[] = {{5, 5}, {25, -10}, {28, -10}, {8, 5}};
    const POINT bezier[] = {{0, 40}, {10, 0}, {30, 0}, {40, 40}};
    for (int pass = 0; pass < 2; ++pass) {
        // Each pass selects its pens and brushes again, since the previous one ends with the wide
        // pen and the filled brush. Undoing works only if both passes draw the same shapes with
        // the same colours.
        dc_->SelectObject(&pen);
        dc_->SelectObject(GetStockBrush(HOLLOW_BRUSH));
        dc_->Polyline(zigzag, 4);
        dc_->Rectangle(3, 3, 50, 30);
        dc_->Ellipse(10, 10, 70, 40);
        dc_->Arc(0, 0, 60, 40, 60, 20, 0, 20);
        dc_->PolyBezier(bezier, 4);
        dc_->SelectObject(&wide);
        dc_->SelectObject(&brush);
        dc_->Polygon(parallelogram, 4);
        dc_->RoundRect(40, 5, 75, 40, 10, 10);
        // Without this check, drawing nothing at all would also pass the final comparison.
        if (pass == 0) {
            EXPECT_GT(target_->countDifferences(before), 500);
        }
    }
    EXPECT_EQ(target_->countDifferences(before), 0);
}

// The renderer's inverted text: the text is drawn black on white into a monochrome scratch DC
// and brought over with "brush XNOR destination where the scratch is black".
void invertedText(CDC& pass, CDC& scratch, int x, int y, const char* text) {
    SIZE ext;
    // Measured with the caller's font, so it must come before the swap to the stock font below.
    pass.GetTextExtentPoint32A(text, static_cast<int>(std::strlen(text)), &ext);
    scratch.SetMapMode(MM_ANISOTROPIC);
    // The scratch takes over the mapping of the destination, so the text has the same device size
    // in both and the copy needs no stretching.
    scratch.SetWindowExt(pass.GetWindowExt());
    scratch.SetViewportExt(pass.GetViewportExt());
    scratch.SetROP2(R2_COPYPEN);
    scratch.SetBkMode(TRANSPARENT);
    // Selecting a stock font is how the caller's current font is obtained: SelectObject returns
    // the one it replaces. It goes into the scratch for drawing and back into pass afterwards.
    const HFONT font = pass.SelectObject(GetStockFont(SYSTEM_FONT));
    const HFONT scratchOld = scratch.SelectObject(font);
    scratch.SetTextColor(kBlack);
    scratch.SetTextAlign(pass.GetTextAlign());
    // The box is twice the text's extent and the anchor sits in its middle, so the text fits
    // whether the alignment puts it left or right of the anchor, above or below it.
    const RECT box{0, 0, 2 * ext.cx, 2 * ext.cy};
    // The scratch is used again from call to call, so text left from the last one has to be wiped,
    // or it would be copied too.
    scratch.FillRect(&box, GetStockBrush(WHITE_BRUSH));
    scratch.TextOutA(ext.cx, ext.cy, text);
    scratch.SelectObject(scratchOld);
    pass.SelectObject(font);
    CBrush brush(pass.GetTextColor());
    const HBRUSH oldBrush = pass.SelectObject(&brush);
    // Scratch point (ext.cx, ext.cy) lands on (x, y), undoing the shift of the anchor. White
    // scratch pixels leave the destination alone; black ones become NOT (brush XOR destination),
    // which shows the brush colour on white and goes away when repeated.
    pass.BitBlt(x - ext.cx, y - ext.cy, 2 * ext.cx, 2 * ext.cy, &scratch, 0, 0, kRopBrushXnorDstWhereSrcBlack);
    pass.SelectObject(oldBrush);
}

TEST_F(QtPixels, InvertedTextTwiceLeavesThePictureUnchanged) {
    paintPicture();
    const GdiBitmap before = *target_;
    CDC scratch;
    ASSERT_TRUE(scratch.CreateCompatibleDC(screen_.get()));
    CBitmap screenBits;
    // One bit per pixel gives the text hard edges, so a scratch pixel is either fully black or
    // fully white. The bitmap must hold twice the text's extent at the largest zoom used, 150
    // percent.
    ASSERT_TRUE(screenBits.CreateBitmap(400, 300, 1, 1, nullptr));
    scratch.SelectObject(&screenBits);

    LOGFONTA lf;
    lf.lfHeight = -18;
    lf.setFaceName("Arial");
    CFont font;
    font.CreateFontIndirect(&lf);
    for (int percent : {100, 150}) {
        for (COLORREF colour : {kBlack, RGB(200, 0, 0)}) {
            SCOPED_TRACE(percent);
            zoom(*dc_, percent);
            dc_->SelectObject(&font);
            dc_->SetTextAlign(TA_BASELINE);
            dc_->SetTextColor(colour);
            invertedText(*dc_, scratch, 30, 50, "Allegro 12");
            const std::int64_t changed = target_->countDifferences(before);
            EXPECT_GT(changed, 50);
            invertedText(*dc_, scratch, 30, 50, "Allegro 12");
            // The comparison is with the one copy made before the loop, so a pixel left over from
            // any zoom or colour would also fail the later rounds.
            EXPECT_EQ(target_->countDifferences(before), 0);
        }
    }
}

TEST_F(QtPixels, InvertedTextOnWhiteShowsTheTextColour) {
    CDC scratch;
    ASSERT_TRUE(scratch.CreateCompatibleDC(screen_.get()));
    CBitmap bits;
    bits.CreateBitmap(200, 100, 1, 1, nullptr);
    scratch.SelectObject(&bits);
    dc_->SetTextAlign(TA_BASELINE);
    dc_->SetTextColor(RGB(200, 0, 0));
    invertedText(*dc_, scratch, 20, 40, "H");
    // NOT (colour XOR white) is the colour itself, and the one-bit scratch has no grey edges, so
    // pure red and white are the only colours allowed.
    int red = 0, other = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const COLORREF c = target_->pixel(x, y);
            if (c == RGB(200, 0, 0)) ++red;
            else if (c != kWhite) ++other;
        }
    EXPECT_GT(red, 20);
    EXPECT_EQ(other, 0);
}

// The renderer's memory DC: a white image of a logical rectangle, drawn in black, shown and
// removed by copying it with "destination XNOR source".
TEST_F(QtPixels, MemCopyBitsTwiceLeavesThePictureUnchanged) {
    paintPicture();
    const GdiBitmap before = *target_;
    for (int percent : {100, 200, 75}) {
        SCOPED_TRACE(percent);
        zoom(*dc_, percent);
        const CRect rect(10, 8, 70, 48);
        const CSize wext = dc_->GetWindowExt();
        const CSize vext = dc_->GetViewportExt();
        CDC mem;
        ASSERT_TRUE(mem.CreateCompatibleDC(dc_.get()));
        CBitmap bitmap;
        // The rectangle is 60 by 40 units, so the bitmap is 120 by 80 pixels at 200 percent and 45
        // by 30 at 75. The horizontal ratio does for the height as well because zoom() sets both
        // directions alike.
        ASSERT_TRUE(bitmap.CreateCompatibleBitmap(dc_.get(), rect.Width() * vext.cx / wext.cx,
                                                  rect.Height() * vext.cx / wext.cx));
        const HBITMAP previous = mem.SelectObject(&bitmap);
        mem.SetMapMode(MM_ANISOTROPIC);
        mem.SetWindowExt(wext);
        mem.SetViewportExt(vext);
        mem.SetWindowOrg(0, 0);
        // Shifts the origin so that the rectangle's top left corner falls on the bitmap's first
        // pixel: at 200 percent (10, 8) maps to (20, 16), and the origin is (-20, -16). Integer
        // division drops fractions, so at 75 percent left gives -7.
        mem.SetViewportOrg(-rect.left * vext.cx / wext.cx, -rect.top * vext.cx / wext.cx);
        mem.SetTextColor(kBlack);
        mem.SetBkMode(TRANSPARENT);
        // White is the neutral source for this copy: destination XNOR white is the destination. An
        // area left black would invert the picture behind it.
        mem.FillSolidRect(&rect, kWhite);
        mem.Ellipse(rect.left + 2, rect.top + 2, rect.right - 2, rect.bottom - 2);
        mem.SetTextAlign(TA_TOP);
        mem.TextOutA(rect.left + 5, rect.top + 5, "mf");

        for (int pass = 0; pass < 2; ++pass) {
            // The source position is given in logical units of mem, hence rect.left and rect.top
            // rather than 0, 0. Grey edges of the text cancel as well, since XNOR with any fixed
            // value undoes itself.
            ASSERT_TRUE(dc_->BitBlt(30, 20, rect.Width(), rect.Height(), &mem, rect.left, rect.top, kRopDstXnorSrc));
            if (pass == 0) {
                EXPECT_GT(target_->countDifferences(before), 100);
            }
        }
        EXPECT_EQ(target_->countDifferences(before), 0);
        // The bitmap is declared after mem and so destroyed first; it must not still be selected
        // then.
        mem.SelectObject(previous);
    }
}

TEST_F(QtPixels, OnePixelMonochromeProbe) {
    CDC probe;
    ASSERT_TRUE(probe.CreateCompatibleDC(screen_.get()));
    CBitmap pixel;
    // With a single pixel the bitmap works as a hit test: set it white, draw a shape in black, and
    // read whether (0, 0) was touched.
    ASSERT_TRUE(pixel.CreateBitmap(1, 1, 1, 1, nullptr));
    probe.SelectObject(&pixel);
    probe.SetPixel(0, 0, kWhite);
    ASSERT_EQ(probe.GetPixel(0, 0), kWhite);
    CPen pen(PS_SOLID, 3, kBlack);
    probe.SelectObject(&pen);
    probe.MoveTo(-10, 4);  // passes one pixel below the probe: the 3-pixel pen covers it
    probe.LineTo(10, 4 - 3);
    // At x = 0 the sloping line is at y = 2.5, and the pen reaches about 1.5 to either side, so
    // its ink stops short of row 0 and the pixel is still white.
    EXPECT_EQ(probe.GetPixel(0, 0), kWhite);
    probe.MoveTo(-10, 1);
    // Level at y = 1, the 3-pixel pen covers rows 0 to 2 and so hits the pixel.
    probe.LineTo(10, 1);
    EXPECT_EQ(probe.GetPixel(0, 0), kBlack);
    // One bit cannot hold a light grey, so it is stored as white; this also resets the probe after
    // the hit.
    probe.SetPixel(0, 0, RGB(230, 230, 230));
    EXPECT_EQ(probe.GetPixel(0, 0), kWhite);
    // A hollow brush leaves the inside of the shape untouched, so only the outline could blacken
    // the pixel.
    probe.SelectObject(GetStockBrush(HOLLOW_BRUSH));
    probe.SelectObject(GetStockPen(BLACK_PEN));
    probe.Ellipse(-20, -20, 20, 20);  // outline far from the pixel, no fill
    EXPECT_EQ(probe.GetPixel(0, 0), kWhite);
    probe.SelectObject(GetStockBrush(DKGRAY_BRUSH));  // a dark grey shows black
    probe.Ellipse(-4, -20, 4, 20);
    EXPECT_EQ(probe.GetPixel(0, 0), kBlack);
    // The bitmap's only column is 0, so reading column 1 is out of range and gives the error
    // value, not a colour.
    EXPECT_EQ(probe.GetPixel(1, 0), CLR_INVALID);
}

TEST_F(QtPixels, StretchedMonochromeBitmapTakesTheTextColour) {
    CDC mem;
    ASSERT_TRUE(mem.CreateCompatibleDC(dc_.get()));
    // Rows are padded to 16 bits, so two bytes make one row. The highest bit is the leftmost pixel
    // and a clear bit is black: 0x7F is 0111 1111.
    const std::uint8_t bits[] = {0x7F, 0x00, 0xFF, 0x00};  // 2 x 2: black at (0, 0) only
    CBitmap mono;
    ASSERT_TRUE(mono.CreateBitmap(2, 2, 1, 1, bits));
    mem.SelectObject(&mono);
    const COLORREF oldColour = dc_->SetTextColor(RGB(0, 0, 255));
    const int oldMode = dc_->SetStretchBltMode(HALFTONE);
    // The Win32 rule is to set the brush origin after choosing HALFTONE.
    dc_->SetBrushOrg(0, 0);
    ASSERT_TRUE(dc_->StretchBlt(10, 10, 8, 8, &mem, 0, 0, 2, 2, SRCAND));
    dc_->SetStretchBltMode(oldMode);
    dc_->SetTextColor(oldColour);
    // Each source pixel becomes a 4 by 4 block, so the black one covers 10 to 13 both ways. It
    // takes the text colour, and AND with the white target keeps that blue. Column 14 is pure
    // white, so enlarging does not blend neighbours.
    EXPECT_EQ(target_->pixel(10, 10), RGB(0, 0, 255));
    EXPECT_EQ(target_->pixel(13, 13), RGB(0, 0, 255));
    EXPECT_EQ(target_->pixel(14, 13), kWhite);
    EXPECT_EQ(target_->pixel(17, 17), kWhite);
}

TEST_F(QtPixels, TextSitsOnItsBaseline) {
    LOGFONTA lf;
    lf.lfHeight = -40;
    lf.setFaceName("Times New Roman");
    CFont font;
    font.CreateFontIndirect(&lf);
    dc_->SelectObject(&font);
    dc_->SetBkMode(TRANSPARENT);
    dc_->SetTextAlign(TA_BASELINE | TA_LEFT);
    dc_->TextOutA(20, 60, "H");
    Ink k = ink(*target_);
    EXPECT_EQ(k.bottom, 59);        // the ink of H ends on the row above the baseline
    EXPECT_NEAR(k.top, 60 - 26, 3);  // cap height of a serif face is about 0.66 em
    EXPECT_NEAR(k.left, 20, 2);

    const RECT all{0, 0, kWidth, kHeight};
    // Wipes the first H, whose ink would otherwise widen the range measured for the second.
    dc_->FillRect(&all, GetStockBrush(WHITE_BRUSH));
    dc_->SetTextAlign(TA_TOP | TA_RIGHT);
    dc_->TextOutA(100, 10, "H");
    SIZE ext;
    dc_->GetTextExtentPoint32A("H", 1, &ext);
    TEXTMETRICA tm;
    dc_->GetTextMetricsA(&tm);
    k = ink(*target_);
    // With TA_TOP, y = 10 is the top of the cell, which puts the baseline at 10 + tmAscent; H has
    // no descender, so its last row is one above.
    EXPECT_EQ(k.bottom, 10 + tm.tmAscent - 1);
    EXPECT_LE(k.right, 100);
    EXPECT_GE(k.left, 100 - ext.cx);
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
}

TEST_F(QtPixels, FacesAndMeasures) {
    DeviceFont f;
    f.logFont.lfHeight = -16;
    f.logFont.setFaceName("Times New Roman");
    // The Windows face names are answered by the Liberation families, which must be installed
    // where the test runs.
    EXPECT_EQ(QFontInfo(fonts_.qfont(f)).family(), "Liberation Serif");
    f.logFont.setFaceName("Arial");
    EXPECT_EQ(QFontInfo(fonts_.qfont(f)).family(), "Liberation Sans");
    f.logFont.setFaceName("Courier New");
    EXPECT_EQ(QFontInfo(fonts_.qfont(f)).family(), "Liberation Mono");
    // A negative height gives the em size, so -16 becomes 16 pixels.
    EXPECT_EQ(QFontInfo(fonts_.qfont(f)).pixelSize(), 16);
    f.logFont.setFaceName(kMusicFaceName);
    // NoFontMerging stops Qt from taking missing glyphs from other fonts. The text face checked
    // next, through the same DeviceFont, must not inherit the flag.
    EXPECT_TRUE(fonts_.qfont(f).styleStrategy() & QFont::NoFontMerging);
    f.logFont.setFaceName("Arial");
    EXPECT_FALSE(fonts_.qfont(f).styleStrategy() & QFont::NoFontMerging);

    // A positive height is the cell height: ascent + descent.
    LOGFONTA lf;
    lf.lfHeight = 30;
    lf.setFaceName("Arial");
    CFont cell;
    cell.CreateFontIndirect(&lf);
    dc_->SelectObject(&cell);
    TEXTMETRICA tm;
    dc_->GetTextMetricsA(&tm);
    EXPECT_NEAR(tm.tmHeight, 30, 1);
    // The cell is higher than the em by the internal leading, so a value above zero shows that 30
    // was taken as the cell height.
    EXPECT_GT(tm.tmInternalLeading, 0);

    // Bold is wider than regular; measures scale back to logical units.
    lf.lfHeight = -20;
    CFont regular;
    regular.CreateFontIndirect(&lf);
    lf.lfWeight = FW_BOLD;
    CFont bold;
    bold.CreateFontIndirect(&lf);
    SIZE a, b;
    dc_->SelectObject(&regular);
    dc_->GetTextExtentPoint32A("Measure", 7, &a);
    dc_->SelectObject(&bold);
    dc_->GetTextExtentPoint32A("Measure", 7, &b);
    EXPECT_GT(b.cx, a.cx);
    dc_->SelectObject(&regular);
    zoom(*dc_, 300);
    SIZE zoomed;
    dc_->GetTextExtentPoint32A("Measure", 7, &zoomed);
    // The font is realised three times as large and its width divided by three again, so rounding
    // may move the result by a unit or two.
    EXPECT_NEAR(zoomed.cx, a.cx, 2);
}

TEST_F(QtPixels, MusicFontRegistersWithoutMerging) {
    const char* source = std::getenv("PARTIVONA_SOURCE_DIR");
    // The environment variable takes precedence over the directory built into the test, so the
    // test can run against another source tree.
    const std::string path = std::string(source ? source : PARTIVONA_GDI_TEST_SOURCE_DIR) + "/resources/fonts/TessarinC.ttf";
    ASSERT_TRUE(QFile::exists(QString::fromStdString(path))) << path;
    ASSERT_GE(fonts_.addFontResource(path), 1);
    bool found = false;
    // The callback runs only if the face is found, and returning 0 ends the enumeration at the
    // first match.
    dc_->EnumFontFamiliesA(kMusicFaceName, [&](const LOGFONTA&) {
        found = true;
        return 0;
    });
    EXPECT_TRUE(found);
    DeviceFont f;
    f.logFont.lfHeight = -32;
    f.logFont.setFaceName(kMusicFaceName);
    EXPECT_EQ(QFontInfo(fonts_.qfont(f)).family(), kMusicFaceName);
    EXPECT_TRUE(fonts_.qfont(f).styleStrategy() & QFont::NoFontMerging);

    // A glyph with ink is drawn and measured through the device context.
    const QFontMetrics metrics(fonts_.qfont(f));
    char16_t glyph = 0;
    // Looks for the first character that the font itself has and that leaves ink, so the test
    // depends on no particular code. Zero means none was found and fails the assertion below.
    for (char16_t c = 0x0120; c <= 0x01FF && !glyph; ++c)
        if (metrics.inFontUcs4(c) && !metrics.boundingRect(QChar(c)).isEmpty()) glyph = c;
    ASSERT_NE(glyph, 0);
    LOGFONTA lf = f.logFont;
    CFont music;
    music.CreateFontIndirect(&lf);
    dc_->SelectObject(&music);
    dc_->SetBkMode(TRANSPARENT);
    dc_->SetTextAlign(TA_BASELINE);
    SIZE ext;
    ASSERT_TRUE(dc_->GetTextExtentPoint32W(&glyph, 1, &ext));
    EXPECT_GT(ext.cx, 0);
    ASSERT_TRUE(dc_->TextOutW(60, 80, &glyph, 1));
    EXPECT_GT(ink(*target_).count, 0);
    EXPECT_TRUE(fonts_.removeFontResource(path));
}

// Text on image surfaces is drawn from glyphs cached per font and string: the pixels must be
// those of shaping the text again, on every call and in every thread.
TEST_F(QtPixels, CachedTextDrawsAsShapedText) {
    struct Case {
        const char* face;
        std::int32_t height;
        std::int32_t weight;
        std::uint8_t italic;
        std::u16string text;
        COLORREF color;
    };
    const Case cases[] = {
        {"Times New Roman", -40, 0, 0, u"Hag", kBlack},
        {"Arial", 24, FW_BOLD, 1, u"Allegro ma non troppo", RGB(200, 30, 60)},
        {"Courier New", -13, 0, 0, u"x1 = 3/4", RGB(20, 120, 20)},
        {"Arial", -18, 0, 0, u"Fl\u00FBte \u30D4\u30A2\u30CE", kBlack},  // the kana come from another font
    };
    // The same text through QPainter::drawText, on a bitmap of the target's size.
    auto shaped = [&](const Case& c, const DeviceFont& f, int x, int y) {
        // The depth follows the antialias flag, so the same helper makes the colour and the
        // monochrome reference.
        HBITMAP b = CreateBitmap(kWidth, kHeight, 1, f.antialias ? 32 : 1, nullptr);
        b->fill(kWhite);
        QImage image = imageOf(*b);
        // Declared after the image it paints on, so it is destroyed first and painting has ended
        // before the caller reads the bitmap.
        QPainter p(&image);
        p.setRenderHint(QPainter::TextAntialiasing, f.antialias);
        p.translate(x, y);
        p.setFont(fonts_.qfont(f));
        p.setPen(QColor(GetRValue(c.color), GetGValue(c.color), GetBValue(c.color)));
        // The point given to drawText is the left end of the baseline, which matches TA_BASELINE |
        // TA_LEFT in draw below.
        p.drawText(QPointF(0, 0), QString::fromStdU16String(c.text));
        return b;
    };
    auto draw = [&](CDC& dc, GdiBitmap& target, const Case& c, int x, int y) {
        const RECT all{0, 0, kWidth, kHeight};
        dc.FillRect(&all, GetStockBrush(WHITE_BRUSH));
        LOGFONTA lf;
        lf.lfHeight = c.height;
        lf.lfWeight = c.weight;
        lf.lfItalic = c.italic;
        lf.setFaceName(c.face);
        CFont font;
        font.CreateFontIndirect(&lf);
        dc.SelectObject(&font);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextAlign(TA_BASELINE | TA_LEFT);
        dc.SetTextColor(c.color);
        dc.TextOutW(x, y, c.text.data(), static_cast<int>(c.text.size()));
        // Deselects the local font before it is destroyed.
        dc.SelectObject(GetStockFont(SYSTEM_FONT));
        // Returns a copy, so a later draw cannot change a result already taken. The length assumes
        // a target of exactly kWidth by kHeight pixels, one element each.
        return std::vector<std::uint32_t>(target.data(), target.data() + kWidth * kHeight);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        DeviceFont f;
        f.logFont.lfHeight = c.height;
        f.logFont.lfWeight = c.weight;
        f.logFont.lfItalic = c.italic;
        f.logFont.setFaceName(c.face);
        const HBITMAP reference = shaped(c, f, 7, 70);
        const std::vector<std::uint32_t> expected(reference->data(), reference->data() + kWidth * kHeight);
        EXPECT_EQ(draw(*dc_, *target_, c, 7, 70), expected);
        EXPECT_EQ(draw(*dc_, *target_, c, 7, 70), expected);  // from the cache
        // Another thread realises its own fonts and draws the same pixels.
        std::vector<std::uint32_t> other;
        // Shares the engine but has its own bitmap and context. Only the second of its two
        // drawings is kept, so a repeated call in that thread is what gets compared, and the join
        // makes it complete before it is read.
        std::thread([&] {
            HBITMAP b = CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
            std::unique_ptr<CDC> dc = makeImageDC(fonts_, b);
            draw(*dc, *b, c, 7, 70);
            other = draw(*dc, *b, c, 7, 70);
        }).join();
        EXPECT_EQ(other, expected);

        // A monochrome surface draws black text without antialiasing.
        f.antialias = false;
        Case black = c;
        black.color = kBlack;
        const HBITMAP monoReference = shaped(black, f, 7, 70);
        CDC mono;
        ASSERT_TRUE(mono.CreateCompatibleDC(dc_.get()));
        CBitmap bitmap;
        ASSERT_TRUE(bitmap.CreateBitmap(kWidth, kHeight, 1, 1, nullptr));
        const HBITMAP previous = mono.SelectObject(bitmap.handle());
        EXPECT_EQ(draw(mono, *bitmap.handle(), black, 7, 70),
                  std::vector<std::uint32_t>(monoReference->data(), monoReference->data() + kWidth * kHeight));
        // The bitmap is declared after mono and destroyed before it, so it is taken out first.
        mono.SelectObject(previous);
    }
}

// A thread's recent fonts never outlive the engine or the registrations they were realised under.
TEST(QtFontCache, RecentFontsFollowTheEngine) {
    DeviceFont f;
    f.logFont.lfHeight = -20;
    f.logFont.setFaceName("Arial");
    int width = 0;
    for (int round = 0; round < 3; ++round) {
        auto fonts = std::make_unique<QtFontEngine>();  // likely at the address of the last one
        const SIZE ext = fonts->extent(f, u"Measure");
        EXPECT_EQ(QFontInfo(fonts->qfont(f)).family(), "Liberation Sans");
        // The first round sets the width that the later engines must reproduce.
        if (round == 0) width = ext.cx;
        EXPECT_EQ(ext.cx, width);
        // Registering a face empties the cache: the font is realised anew, with the same measures.
        const char* source = std::getenv("PARTIVONA_SOURCE_DIR");
        const std::string path =
            std::string(source ? source : PARTIVONA_GDI_TEST_SOURCE_DIR) + "/resources/fonts/TessarinC.ttf";
        // A copy taken before the registration, to be compared with the font realised after it.
        const QFont before = fonts->qfont(f);
        ASSERT_GE(fonts->addFontResource(path), 1);
        DeviceFont music = f;
        music.logFont.setFaceName(kMusicFaceName);
        EXPECT_TRUE(fonts->qfont(music).styleStrategy() & QFont::NoFontMerging);
        EXPECT_EQ(fonts->extent(f, u"Measure").cx, width);
        EXPECT_EQ(fonts->qfont(f), before);
        EXPECT_TRUE(fonts->removeFontResource(path));
    }
}

TEST(QtPrinter, DrawsAPdfAtItsResolution) {
    QtFontEngine fonts;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("page.pdf");
    {
        QPdfWriter writer(file);
        // Set before the context is made, since the device capabilities and the height of the text
        // below are checked or computed at 600 dpi.
        writer.setResolution(600);
        writer.setPageSize(QPageSize(QPageSize::A4));
        std::unique_ptr<CDC> dc = makePrinterDC(fonts, writer);
        ASSERT_TRUE(dc);
        EXPECT_EQ(dc->GetDeviceCaps(LOGPIXELSX), 600);
        EXPECT_EQ(dc->GetDeviceCaps(LOGPIXELSY), 600);
        EXPECT_EQ(dc->GetDeviceCaps(TECHNOLOGY), DT_RASPRINTER);
        EXPECT_NEAR(dc->GetDeviceCaps(PHYSICALWIDTH), 4961, 5);  // 210 mm (595 pt) at 600 dpi
        EXPECT_GT(dc->GetDeviceCaps(HORZRES), 4000);
        EXPECT_EQ(dc->GetPixel(0, 0), CLR_INVALID);

        LOGFONTA lf;
        // 12 * 600 / 72 is 100, so 12 points are 100 device units; the minus sign makes that the
        // em size.
        lf.lfHeight = -MulDiv(12, 600, 72);
        lf.setFaceName("Times New Roman");
        CFont font;
        font.CreateFontIndirect(&lf);
        dc->SelectObject(&font);
        dc->SetTextAlign(TA_BASELINE);
        dc->TextOutA(600, 600, "Partitura");
        for (int i = 0; i < 5; ++i) {
            dc->MoveTo(600, 1000 + 25 * i);
            dc->LineTo(3000, 1000 + 25 * i);
        }
        CDC mem;
        ASSERT_TRUE(mem.CreateCompatibleDC(dc.get()));
        EXPECT_EQ(mem.GetDeviceCaps(LOGPIXELSX), 600);
        CBitmap mono;
        mono.CreateBitmap(16, 16, 1, 1, nullptr);
        mem.SelectObject(&mono);
        EXPECT_TRUE(dc->StretchBlt(600, 1500, 64, 64, &mem, 0, 0, 16, 16, SRCAND));
        // The first page needs no StartDoc or StartPage call here. Closing it and starting another
        // is what gives the file its second page.
        EXPECT_EQ(EndPage(*dc), 1);
        EXPECT_EQ(StartPage(*dc), 1);
        dc->TextOutA(600, 600, "2");
        EXPECT_EQ(EndDoc(*dc), 1);
        // The document is already closed, so a second EndDoc reports 0.
        EXPECT_EQ(EndDoc(*dc), 0);
        EXPECT_FALSE(dc->GetDeviceCaps(LOGPIXELSX) == 0);
    }
    // Read only after the block above has ended: the context goes first, then the writer, which
    // finishes the file.
    QFile pdf(file);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // The character after the name keeps "/Type /Pages", the node of the page tree, out of the
    // count.
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), 2);
}

}  // namespace
}  // namespace platform::gdi
