// Time signatures: number pairs, the common and cut time signs, a text numerator, and a second signature
// of up to three fractions joined by "+", each optionally in parentheses.
//
// The measure keeps the signature's texts in its two 16-byte text fields, read as one 32-byte record:
// bytes 0..7 the numerator text (at most 6 characters shown), then the second signature's three
// numerators and three denominators, 4 bytes each (up to 3 characters and their end). Every string is
// read bounded by its field; nothing past a field is compared or shown.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "engine/editing/kv_doc.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_staff.h"
#include "engine/render/draw_support.h"
#include "engine/render/score_view.h"
#include "engine/render/score_view_options.h"

namespace {

// These four bits share m_byTimeDisplay with the form number in its low three bits, so a style of
// 0x43 means form 3 with the first signature in parentheses.
constexpr std::uint8_t kHideFirst = 0x10;
constexpr std::uint8_t kHideSecond = 0x20;
constexpr std::uint8_t kParenFirst = 0x40;
constexpr std::uint8_t kParenSecond = 0x80;
// These two are tested against m_byDisplayFlags, not m_byTimeDisplay. kForced has the same value
// as kParenFirst but belongs to the other byte, so the two must not be mixed.
constexpr std::uint8_t kHasTime = MeasDisplay::TimeShown;    // 0x04
constexpr std::uint8_t kForced = MeasDisplay::TimeSetHidden;  // 0x40
constexpr std::size_t kNumeratorTextBytes = 8;
constexpr std::size_t kShownTextChars = 6;
constexpr std::size_t kFractionBytes = 4;
constexpr std::uint8_t kCommonTime = 0x3B;
constexpr std::uint8_t kCutTime = 0x3A;

using TimeRecord = std::array<char, 32>;

// The fields are joined because the second signature runs across both: its third numerator starts
// at byte 8 + 2 * 4 = 16, the first byte of m_szUnitText. The two sizes together must not exceed
// the 32 bytes of the record.
TimeRecord timeTexts(const CKvMeas& m) {
    TimeRecord r{};
    std::memcpy(r.data(), m.m_szBeatsText, sizeof m.m_szBeatsText);
    std::memcpy(r.data() + sizeof m.m_szBeatsText, m.m_szUnitText, sizeof m.m_szUnitText);
    return r;
}

// Stops at the first zero byte or after the given count, so a field filled to its end without a
// terminator still gives a string of bounded length.
std::string bounded(const TimeRecord& r, std::size_t at, std::size_t bytes) {
    const char* p = r.data() + at;
    return std::string(p, strnlen(p, bytes));
}

// Cut to n bytes without splitting a double-byte (code page 932) character.
std::string cutText(const std::string& s, std::size_t n) {
    // i stands on a character boundary at each turn. With n = 6, five single-byte characters
    // followed by a double-byte one stop at i = 5, because 5 + 2 is past 6. A lead byte with no
    // partner at the end of the string is dropped too.
    std::size_t i = 0;
    while (i < s.size() && i < n) {
        const auto b = static_cast<unsigned char>(s[i]);
        const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        if (lead) {
            if (i + 2 > n || i + 1 >= s.size()) break;
            i += 2;
        } else {
            ++i;
        }
    }
    return s.substr(0, i);
}

std::string numeratorString(const CKvMeas& m) {
    const int form = m.m_byTimeDisplay & 7;
    // Forms 0 to 2 show the stored number and the higher forms show the text. There a beat count
    // of -1 gives an empty numerator, for which the fraction reserves no width and draws no text.
    if (form <= 2) return std::to_string(m.m_nBeats);
    if (m.m_nBeats == -1) return std::string();
    return cutText(bounded(timeTexts(m), 0, kNumeratorTextBytes), kShownTextChars);
}

std::string secondPart(const CKvMeas& m, int index) {  // 0..2 numerators, 3..5 denominators
    // Index 3, the first denominator, starts at 8 + 3 * 4 = 20 and is read for at most 3 bytes.
    return bounded(timeTexts(m), kNumeratorTextBytes + static_cast<std::size_t>(index) * kFractionBytes,
                   kFractionBytes - 1);
}

}  // namespace

// Lays the signature out from x0 (drawn when draw is set) and returns its end x.
int CScoreView::timeSigLayout(CKvMeas& meas, int x0, bool draw) {
    // Measuring and drawing share this one path, so the width reported is the width drawn. A
    // change to x must therefore stay outside the draw tests. dc_ is used even when only
    // measuring, so callers check it first.
    const CKvStaff* staff = meas.staff();
    const bool numbered = quorbel::staffKind(staff) == kNumberedStaff;
    const int percent = notePercent(staff);
    const int s = MulDiv(staffSpace_, percent, 100);
    const int y0 = static_cast<int>(originY_);
    const int g = numbered ? (printing_ ? 6 : 2) : 0;
    const std::uint8_t style = meas.m_byTimeDisplay;
    const int form = style & 7;
    int x = x0;
    // Text is placed by its centre, which is why the drawing calls below pass x plus half a width
    // while x itself stays at the left edge.
    const UINT oldAlign = draw ? dc_->SetTextAlign(TA_BASELINE | TA_CENTER) : 0;

    // The larger font must be selected before the width is taken, and the earlier one put back,
    // since the fractions that follow are measured and drawn in the font they find.
    auto paren = [&](std::uint8_t code) {
        const HFONT old = SelectFont(static_cast<short>(2 * percent));
        const int w = GetTextExtent(static_cast<char>(code)).cx;
        if (draw) DrawGlyph(x + w / 2, y0 - s / 4, code);
        if (old) dc_->SelectObject(old);
        x += w;
    };
    auto fraction = [&](const std::string& num, const std::string& den) {
        const int wn = num.empty() ? 0 : GetTextExtent(num).cx;
        const int wd = den.empty() ? 0 : GetTextExtent(den).cx;
        // The wider text sets the column: widths of 20 and 10 give w = 20, and both are centred at
        // x + 10.
        const int w = std::max(wn, wd);
        if (draw) {
            if (!num.empty()) DrawTextOut(x + w / 2, y0 - 2 * s - g, num, 0);
            if (!den.empty()) DrawTextOut(x + w / 2, y0 + g, den, 0);
            if (numbered) {
                CPen pen(PS_SOLID | PS_GEOMETRIC | PS_ENDCAP_SQUARE, printing_ ? 3 : 1, dc_->GetTextColor());
                const HPEN oldPen = dc_->SelectObject(pen.handle());
                dc_->MoveTo(x + 1, y0 - 2 * s);
                dc_->LineTo(x + wn - 1, y0 - 2 * s);
                // The old pen goes back before the local one leaves scope, so the context does not
                // keep a pen that is about to go.
                dc_->SelectObject(oldPen);
            }
        }
        x += w;
    };

    const bool firstShown = !(style & kHideFirst);
    if (firstShown) {
        if (style & kParenFirst) paren(codeParenthLeft);
        const std::string num = numeratorString(meas);
        const std::string den = std::to_string(meas.m_nBeatUnit);
        if (form == 1 || form == 2) {
            std::uint8_t sign = 0;
            // The numbers pick the sign, not which of the two forms is set: 4 over 4 takes the
            // common sign and 2 over 2 the cut sign.
            if (meas.m_nBeatUnit == 4 && num == "4") sign = kCommonTime;
            if (meas.m_nBeatUnit == 2 && num == "2") sign = kCutTime;
            if (sign) {
                const int w = GetTextExtent(static_cast<char>(sign)).cx;
                if (draw) DrawGlyph(x + w / 2, y0 - s, sign);
                x += w;
            }
        } else {
            fraction(num, den);
        }
        if (style & kParenFirst) paren(codeParenthRight);
        x += s / 2;
    }
    // Kept to tell at the end whether the second signature took any room. With s = 20, a first
    // fraction from 100 to 130 sets x to 140; if x is still 140 at the end, 130 is returned.
    const int afterFirst = x;
    if (!(style & kHideSecond)) {
        bool any = false;
        const int before = x;
        if (style & kParenSecond) paren(codeParenthLeft);
        for (int i = 0; i < 3; ++i) {
            const std::string num = secondPart(meas, i);
            const std::string den = secondPart(meas, i + 3);
            // A fraction needs both its texts. An incomplete slot is passed over without ending
            // the loop, so slots 0 and 2 alone still give two fractions with one plus sign between
            // them.
            if (num.empty() || den.empty()) continue;
            if (any) {
                const int w = GetTextExtent("+", 1).cx;
                // x moves to the centre of the plus sign, then past it: with s = 16 and w = 10 it
                // is drawn 9 to the right and takes 18 in all.
                x += s / 4 + w / 2;
                if (draw) DrawTextOut(x, y0 - s, "+", 0);
                x += w / 2 + s / 4;
            }
            fraction(num, den);
            any = true;
        }
        if (style & kParenSecond) paren(codeParenthRight);
        if (!any && !(style & kParenSecond)) x = before;
    }
    if (draw) dc_->SetTextAlign(oldAlign);
    // The half space after a shown first signature does not count when nothing follows it.
    if (firstShown && x == afterFirst) x -= s / 2;
    return x;
}

short CScoreView::GetTimeSignWidth(CKvMeas& meas) {
    if (!dc_ || !(meas.m_byDisplayFlags & kHasTime)) return 0;
    const int x0 = static_cast<int>(originX_);
    // The start cancels out, so the result is the bare width, without the margin that DrawTimeSig
    // adds to its own.
    return static_cast<short>(std::max(0, timeSigLayout(meas, x0, false) - x0));
}

short CScoreView::DrawTimeSig(CKvMeas& meas) {
    if (!dc_ || !doc_ || !(meas.m_byDisplayFlags & kHasTime)) return 0;
    const quorbel::RenderOptions o = quorbel::renderOptions(options_);
    // The margin counts quarters of a scaled staff space: a setting of 2 with a staff space of 20
    // at 100 percent gives 2 * 2000 / 400 = 10.
    const int margin = MulDiv(o.timeMargin, staffSpace_ * lineSizePercent_, 400);
    const int x0 = static_cast<int>(originX_) + meas.m_nHeaderWidth + margin;
    const int end = timeSigLayout(meas, x0, true);
    return static_cast<short>(std::max(0, end - x0) + margin);
}

short CScoreView::DrawMeasTimeSignA(CKvMeas& meas, long firstMeasIndex, long offset, int x) {
    if (!dc_ || !doc_) return 0;
    const std::uint8_t flags = meas.m_byDisplayFlags;
    // The forced bit alone suppresses the signature. Together with the shown bit it skips the
    // comparison below, so the signature is drawn even when it repeats the previous one.
    if ((flags & (kHasTime | kForced)) == kForced) return 0;
    if ((flags & (kHasTime | kForced)) != (kHasTime | kForced) && offset > 0) {
        CKvStaff* staff = meas.staff();
        // With firstMeasIndex 8 and offset 3 this is measure 10. At offset 0 no comparison is
        // made, so a shown signature is drawn there even if it repeats.
        CKvMeas* previous = staff ? staff->GetMeas(firstMeasIndex + offset - 1) : nullptr;
        if (previous && previous != &meas) {
            const int form = meas.m_byTimeDisplay & 7;
            bool differs = form != (previous->m_byTimeDisplay & 7);
            if (!differs && form == 0)
                differs = meas.m_nBeats != previous->m_nBeats || meas.m_nBeatUnit != previous->m_nBeatUnit;
            if (!differs && !(meas.m_byTimeDisplay & kHideSecond) && !secondPart(meas, 0).empty() &&
                !secondPart(meas, 3).empty()) {
                const TimeRecord a = timeTexts(meas);
                const TimeRecord b = timeTexts(*previous);
                // Comparing the bounded strings instead of the raw bytes keeps leftovers after a
                // terminator from making equal texts differ.
                differs = bounded(a, 0, kNumeratorTextBytes) != bounded(b, 0, kNumeratorTextBytes);
                for (int i = 0; i < 6 && !differs; ++i) differs = secondPart(meas, i) != secondPart(*previous, i);
            }
            // A repeated signature takes no width, and the measure's header width stays as it was.
            if (!differs) return 0;
        }
    }
    // Must be set before the call, because DrawTimeSig starts from this header width. x is
    // relative to the origin, which is added there.
    meas.m_nHeaderWidth = static_cast<std::int16_t>(x);
    return DrawTimeSig(meas);
}
