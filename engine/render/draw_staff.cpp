// Staff lines and bar lines.
#include <algorithm>

#include "engine/editing/kv_doc.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_staff.h"
#include "engine/model/text_helpers_dc.h"
#include "engine/render/draw_support.h"
#include "engine/render/score_view.h"
#include "engine/render/score_view_options.h"

// Draws staff lines and bar lines in logical units with y growing downwards, so a staff stands on
// its bottom line and rises to smaller y. Draw5Line strokes lines with a pen or lays strips of a
// staff glyph; the bar routines derive a height from staff space and line count, then switch on
// the bar type to place rectangles, dots or dashes around one x. Scaled glyphs go through
// selectScaledMusicFont: the caller owns the CFont and must select the returned font back before
// it dies. An empty handle means creation failed and nothing was selected.
HFONT CScoreView::selectScaledMusicFont(int tenthsOfPoint, CFont& holder) {
    LOGFONTA lf{};
    GetDefaultLogFont(lf, static_cast<short>(std::clamp(tenthsOfPoint, 1, 32767)), kScoreMusicFace, 0, dc_);
    if (!holder.CreateFontIndirect(&lf)) return HFONT{};
    return dc_->SelectObject(holder.handle());
}

// y is the bottom line, and all three coordinates are relative to the view origin. Returns 0
// without a device context, otherwise 1, even for kind 6, which draws no lines.
short CScoreView::Draw5Line(long x1, long x2, long y, COLORREF colour, BYTE staffKind, BYTE /*reserved*/,
                            WORD sizePercent, BYTE lineCount) {
    if (!dc_) return 0;
    x1 += originX_;
    x2 += originX_;
    y += originY_;
    if (staffKind == 6) return 1;
    const int s = MulDiv(staffSpace_, sizePercent, 100);
    auto penLines = [&](int space) {
        // The pen is 1/288 inch wide: 2 units at 600 dpi, but 0 at 96 dpi, which GDI draws as one
        // pixel.
        CPen pen(PS_SOLID, MulDiv(1, resY_, 288), colour);
        HPEN old = dc_->SelectObject(pen.handle());
        if (staffKind == 3) {
            dc_->MoveTo(x1, y - 2 * space);
            dc_->LineTo(x2, y - 2 * space);
        } else if (staffKind == 4) {
            // Dashes are d long with gaps of d / 2. With d = 4 from 0 to 20 they cover 0-4, 6-10
            // and 12-16; the next would pass the end, so the rest, 18-20, is drawn after the loop.
            const int d = std::max(staffSpace_ / 2, 4);
            const int ly = y - 2 * space;
            long x = x1;
            while (x + d <= x2) {
                dc_->MoveTo(x, ly);
                dc_->LineTo(x + d, ly);
                x += d + d / 2;
            }
            if (x < x2) {
                dc_->MoveTo(x, ly);
                dc_->LineTo(x2, ly);
            }
        } else {
            // A line count of 0 still gives one line, at y itself.
            const int n = std::max<int>(1, lineCount);
            for (int i = n - 1; i >= 0; --i) {
                dc_->MoveTo(x1, y - i * space);
                dc_->LineTo(x2, y - i * space);
            }
        }
        dc_->SelectObject(old);
    };
    if (screen_ || staffKind == 5) {
        penLines(s);
        return 1;
    }
    if (staffKind == 4) {
        penLines(staffSpace_);
        return 1;
    }
    // Printer: strips of the staff glyph.
    CFont scaled;
    HFONT oldFont;
    // The font height is four scaled staff spaces in tenths of a point: a space of 8 at 96 dpi is
    // 60, and at 75 percent 60 * 75 / 25 = 180, or 18 points.
    if (sizePercent != 100)
        oldFont = selectScaledMusicFont(MulDiv(MulDiv(staffSpace_, 720, resY_), sizePercent, 25), scaled);
    const COLORREF oldColour = dc_->SetTextColor(colour);
    const std::uint8_t code = staffKind == 3 ? codeOneLine : code5Line;
    const long gy = staffKind == 3 ? y - 2 * staffSpace_ : y;
    // One unit less than the glyph's width makes neighbouring strips overlap, so no gap shows. The
    // check below also keeps the loop from standing still on a zero step.
    const int w = GetTextExtent(static_cast<char>(code)).cx - 1;
    if (w > 0) {
        long x = x1;
        for (; x + w < x2; x += w) DrawGlyph(x, gy, code);
        // The last strip is aligned to end at x2 and overlaps the one before. With w = 32 from 0
        // to 100, strips start at 0, 32 and 64, then at 67.
        DrawGlyph(x2 - w - 1, gy, code);
    }
    dc_->SetTextColor(oldColour);
    if (oldFont) dc_->SelectObject(oldFont);
    return 1;
}

short CScoreView::DrawBarLine(CKvMeas& meas, WORD sizePercent, int drawLeft, int rightX) {
    return drawBarLineAt(meas, sizePercent, drawLeft, 1, meas.m_nLeftInset, rightX);
}

// Only drawLeft == 1 draws the left bar, while any nonzero drawRight draws the right one. A
// barTop_ of -100 suppresses both and returns 1; the other paths return 0.
short CScoreView::drawBarLineAt(CKvMeas& meas, WORD sizePercent, int drawLeft, int drawRight, int leftX, int rightX) {
    if (barTop_ == -100) return 1;
    if (!dc_) return 0;
    const CKvStaff* staff = meas.staff();
    int percent = sizePercent;
    // A measure with a staff takes its size from there; sizePercent counts only when there is
    // none.
    if (staff) percent = quorbel::effectivePercent(staffSpace_, quorbel::staffSize(staff));
    const int s = MulDiv(staffSpace_, percent, 100);
    // Counts the gaps between lines, not the lines: a kind 5 staff with six lines is five spaces
    // high.
    const int lines = quorbel::staffKind(staff) == 5 ? quorbel::staffLineCount(staff) - 1 : 4;
    const int h = lines * s;
    const int t = MulDiv(1, resY_, 144);
    const int half = s / 2;

    CFont scaled;
    HFONT oldFont;
    if (percent != 100) oldFont = selectScaledMusicFont(MulDiv(staffSpace_, percent * 2880, resY_ * 100), scaled);
    CBrush brush(barColor_);
    CPen pen(PS_SOLID, 1, barColor_);
    // Declared after the pen and brush, so it is destroyed first and puts the old ones back while
    // these still exist.
    quorbel::PenBrushScope scope(dc_, pen.handle(), brush.handle());

    const int y = meas.m_nTop + static_cast<int>(originY_);
    // A positive barTop_ is an absolute top that replaces the staff's own height.
    const int top = barTop_ > 0 ? barTop_ : y - h;
    auto line = [&](int left, int right) { DrawRectangle(left, top, right, y); };
    const int dotWidth = GetTextExtent(static_cast<char>(codeDot)).cx;
    auto dots = [&](int centreX) {
        const COLORREF old = dc_->SetTextColor(barColor_);
        // The two dots go half a space below the second and third lines from the top. With y = 100
        // and s = 8 on five lines, that is 80 and 88, either side of the middle line at 84.
        DrawGlyph(centreX - dotWidth / 2, y - h + s + half, codeDot);
        DrawGlyph(centreX - dotWidth / 2, y - h + 2 * s + half, codeDot);
        dc_->SetTextColor(old);
    };
    auto dashed = [&](int x) {
        if (barTop_ > 0) DrawThickDash(x, y, x, barTop_, barColor_, 2);
        else DrawThickDash(x, y, x, y - h, barColor_, 2);
    };

    if (drawLeft == 1) {
        const int x = leftX + static_cast<int>(originX_);
        switch (meas.m_byLeftBar) {
            case 1:
            case 16:
                line(x - t, x);
                break;
            case 2:
            case 3:
                // The thick stroke ends at x and the thin one follows inside the measure. With s =
                // 8 and t = 1 they cover x - 4 to x and x + 3 to x + 4, with dots around x + 8 for
                // type 2 only.
                line(x - half, x);
                line(x + half - t, x + half);
                if (meas.m_byLeftBar == 2) dots(x + s);
                break;
            case 4:
                line(x, x + t);
                line(x + half, x + half + t);
                break;
            case 6:
                dashed(x);
                break;
            default:
                break;
        }
    }
    if (drawRight) {
        const int x = rightX + static_cast<int>(originX_);
        switch (meas.m_byRightBar) {
            case 1:
            case 16:
                line(x - t, x);
                break;
            case 2:
            case 3:
                // Mirrors the left bar: for s = 8 the thin stroke starts at x - 8, the thick one
                // at x - 4, and the dots centre on x - 12, so everything stays left of x.
                line(x - s, x - s + t);
                line(x - half, x);
                if (meas.m_byRightBar == 2) dots(x - s - half);
                break;
            case 4:
                line(x - t - half, x - half);
                line(x - t, x);
                break;
            case 6:
                dashed(x);
                break;
            default:
                break;
        }
    }
    if (oldFont) dc_->SelectObject(oldFont);
    return 0;
}

// Draws the left bar at offset from the view origin, standing on originY_ and ignoring the
// measure's top and barTop_. Returns a width that depends on the bar type, or 0 for a bar type not
// listed or a null measure, context or document.
short CScoreView::DrawMeasLeftBarA(CKvMeas* meas, int offset) {
    if (!meas || !dc_ || !doc_) return 0;
    const CKvStaff* staff = meas->staff();
    const int percent = quorbel::effectivePercent(staffSpace_, quorbel::staffSize(staff));
    const int s = MulDiv(staffSpace_, percent, 100);
    const int h = (quorbel::staffKind(staff) == 5 ? quorbel::staffLineCount(staff) - 1 : 4) * s;
    // Strokes are a twentieth of the document's line space, whatever the staff's percentage: 200
    // gives 10.
    const int w = MulDiv(doc_->m_nLineSpace, 100, 2000);
    const int half = s / 2;
    const int x = static_cast<int>(originX_) + offset;
    const int y = static_cast<int>(originY_);

    CFont scaled;
    HFONT oldFont;
    if (percent != 100) oldFont = selectScaledMusicFont(MulDiv(MulDiv(staffSpace_, 720, resY_), percent, 25), scaled);
    CBrush brush(barColor_);
    CPen pen(PS_SOLID, 1, barColor_);
    quorbel::PenBrushScope scope(dc_, pen.handle(), brush.handle());
    auto line = [&](int left, int right) { DrawRectangle(left, y - h, right, y); };
    int width = 0;
    switch (meas->m_byLeftBar) {
        case 1:
        case 16:
            line(x, x + w);
            width = w;
            break;
        case 2:
        case 3: {
            line(x + half - w, x + half);
            line(x - half, x);
            if (meas->m_byLeftBar == 2) {
                const int dotWidth = GetTextExtent(static_cast<char>(codeDot)).cx;
                const COLORREF old = dc_->SetTextColor(barColor_);
                DrawGlyph(x + s - dotWidth / 2, y - h + s + half, codeDot);
                DrawGlyph(x + s - dotWidth / 2, y - h + 2 * s + half, codeDot);
                dc_->SetTextColor(old);
            }
            width = half;
            break;
        }
        case 4:
            line(x, x + w);
            line(x + half, x + half + w);
            width = half + 2 * w;
            break;
        case 6: {
            // Width 0 matters: GDI pens wider than one pixel do not keep the dotted style.
            CPen dotted(PS_DOT, 0, barColor_);
            HPEN old = dc_->SelectObject(dotted.handle());
            dc_->MoveTo(x, y);
            dc_->LineTo(x, y - h);
            dc_->SelectObject(old);
            width = half + 2 * w;
            break;
        }
        default:
            break;
    }
    if (oldFont) dc_->SelectObject(oldFont);
    return static_cast<short>(width);
}
