// Clefs and key signatures: the measure's own clef and key at the start of a system or in a measure
// head, clef changes (kind 31), key-signature accidental symbols (kind 21), and the key in force
// that a key change cancels with naturals.
//
// Decisions: key signatures on a staff with clef 9 (tablature) take the treble row of nKeyPos; clefs 0,
// 10 and 11 draw no key accidentals. Key counts above 7 are drawn and measured as 7. The key y offset of
// a measure head has no field in the measure record and is 0.
#include <algorithm>
#include <string>

#include "engine/editing/kv_doc.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"
#include "engine/render/draw_support.h"
#include "engine/render/note_roles.h"
#include "engine/render/score_view.h"
#include "engine/render/score_view_options.h"

namespace {

constexpr int kMaxKeyCount = 7;
constexpr int kTenorClef = 4;
// Bits of the measure's display flags. kKeyRecordOnly alone makes DrawMeasKeySignA note the key
// without drawing it; together with kKeyChanges it makes an unchanged key be drawn again.
constexpr std::uint8_t kKeyChanges = 0x02;
constexpr std::uint8_t kKeyRecordOnly = 0x20;
// Index of the natural in codeAcci. Key kinds 1 and 2 serve as indexes into the same table, which
// is why a key's own accidentals are drawn with its kind as the code.
constexpr int kNatural = 3;

int keyCount(int count) { return std::clamp(count, 0, kMaxKeyCount); }

// The staff step of accidental i of a key (kind 1 sharps, 2 flats) under a clef; false when the clef
// has no row.
bool keyStep(int kind, int clef, int i, int& step) {
    if (clef == 9) clef = 1;
    // The bounds are checked before the table lookups, which subtract 1 from kind and clef. On
    // false, step is not written, so callers must test the result before using it.
    if (clef < 1 || clef > 8 || kind < 1 || kind > 2 || i < 0 || i >= kMaxKeyCount) return false;
    step = tableAt(tableAt(tableAt(nKeyPos, kind - 1), clef - 1), i);
    return true;
}

// The key-label text of a numbered staff: "1=" and the tonic of the key.
std::string keyLabel(int kind, int count) {
    // Indexed by the number of accidentals, 0 to 7, which keyCount guarantees. Kind 2 with count 3
    // gives "1=Eb"; a kind other than 1 or 2 gives "1=C".
    static constexpr std::array<const char*, 8> sharps = {"C", "G", "D", "A", "E", "B", "F#", "C#"};
    static constexpr std::array<const char*, 8> flats = {"C", "F", "Bb", "Eb", "Ab", "Db", "Gb", "Cb"};
    const auto i = static_cast<std::size_t>(keyCount(count));
    return std::string("1=") + (kind == 2 ? flats[i] : kind == 1 ? sharps[i] : "C");
}

// The clef at the start of a measure: its own start clef (a clef change at x 0 marked for the system
// start), else the clef in force from the measures before.
int measureClef(CKvMeas& meas) {
    for (short i = 0; i < meas.GetMsgNum(); ++i) {
        CKvMsg* m = meas.GetMsg(i);
        if (!m) {
            --i;
            continue;
        }
        // The first marked clef wins, and a negative x counts as the start too.
        if (m->m_nKind == MsgKind::Clef && m->m_nX < 1 && quorbel::roles::clefStartMark(*m)) return m->m_wType;
    }
    return meas.GetClefType();
}

}  // namespace

// A step is half a staff space, hence the divisor 200 for a percentage. Step 3 with a space of 10
// at 100 percent lies 15 below the origin; negative steps lie above it.
int CScoreView::keySignY(int step, int staffPercent) const {
    return static_cast<int>(originY_) + MulDiv(step * staffSpace_, staffPercent, 200);
}

// Starts at the measure's current header width and returns the width used, or 0 when no clef is
// drawn. The header width itself is not advanced here.
short CScoreView::DrawMeasClef(CKvMeas& meas) {
    if (!dc_ || !doc_) return 0;
    const CKvStaff* staff = meas.staff();
    const int kind = quorbel::staffKind(staff);
    if (kind == 3 || kind == 4 || kind == kNumberedStaff) return 0;
    const int clef = measureClef(meas);
    const STMARK e = tableAt(ClefTB, clef);
    if (!e.mainCode) return 0;
    const quorbel::RenderOptions o = quorbel::renderOptions(options_);
    const int s = staffSpace_;
    const int margin = MulDiv(o.clefGap, MulDiv(s, lineSizePercent_, 100), 4);
    const int x = static_cast<int>(originX_) + meas.m_nHeaderWidth + margin;
    const int y = static_cast<int>(originY_);
    const UINT oldAlign = dc_->SetTextAlign(TA_BASELINE | TA_LEFT);
    int width = 0;
    if (kind == kTablatureStaff) {
        const int lines = quorbel::staffLineCount(staff);
        // The three letters share the staff height. Six lines with a space of 12 make 60, so each
        // letter is 20 high and the last baseline falls on the bottom line. The minimum of 1
        // covers a single-line staff, whose height would be 0.
        const int h = std::max(1, (lines - 1) * s / 3);
        LOGFONTA lf{};
        lf.lfHeight = -h;
        lf.lfWeight = 700;
        lf.setFaceName("Times New Roman");
        CFont font;
        font.CreateFontIndirect(&lf);
        const HFONT old = dc_->SelectObject(font.handle());
        dc_->SetTextAlign(TA_BASELINE | TA_CENTER);
        const int top = y - (lines - 1) * s;
        static constexpr const char* kLetters[] = {"T", "A", "B"};
        for (int i = 0; i < 3; ++i) {
            DrawTextOut(x + s / 2, top + (i + 1) * h, kLetters[i], 0);
            width = std::max(width, static_cast<int>(GetTextExtent(kLetters[i], 1).cx));
        }
        // The earlier font goes back before the local one leaves scope, since a GDI font must not
        // be deleted while selected.
        if (old) dc_->SelectObject(old);
        // The letters are centred half a space right of x, so only half of the widest letter
        // counts beyond that centre.
        width = s / 2 + width / 2 + margin;
    } else {
        const int w = GetTextExtent(static_cast<char>(e.mainCode)).cx;
        int gx = x;
        int gy = y;
        if (clef == kTenorClef) gy += e.yOffset * s / 8;
        // The percussion glyph is moved right by half its width and up by five quarters of it; the
        // returned width includes the same half.
        if (clef == kPercussionClef) {
            gx += w / 2;
            gy -= w * 5 / 4;
        }
        DrawGlyph(gx, gy, e.mainCode);
        if (e.secondCode) DrawGlyph(x + e.xOffset, y + e.yOffset * s / 8, e.secondCode);
        width = margin + w + (clef == kPercussionClef ? w / 2 : 0);
    }
    dc_->SetTextAlign(oldAlign);
    return static_cast<short>(width);
}

// With fromMeasure set, it reports the clef, places the header at x and returns the width from
// DrawMeasClef. Otherwise it draws the start-marked clef message and returns DrawClef's status,
// which is not a width, and leaves clef and header untouched.
short CScoreView::DrawMeasClefA(CKvMeas& meas, BYTE* clef, short x, int fromMeasure) {
    if (fromMeasure) {
        if (clef) *clef = static_cast<BYTE>(measureClef(meas));
        meas.m_nHeaderWidth = x;
        return DrawMeasClef(meas);
    }
    for (short i = 0; i < meas.GetMsgNum(); ++i) {
        CKvMsg* m = meas.GetMsg(i);
        if (!m) {
            --i;
            continue;
        }
        if (m->m_nKind == MsgKind::Clef && m->m_nX < 1 && quorbel::roles::clefStartMark(*m)) return DrawClef(*m);
    }
    return 0;
}

short CScoreView::DrawClef(CKvMsg& msg) {
    if (!dc_ || !doc_) return 0;
    const int clef = msg.m_wType;
    const STMARK e = tableAt(ClefTB, clef);
    if (!e.mainCode) return 1;
    const short oldPercent = sizePercent_;
    const int size = msg.m_wSize ? msg.m_wSize : 16;
    // A size of 16 is normal and 0 counts as 16: at 100 percent a size of 12 gives 75. The view's
    // own member is changed, so any return added below must first restore it from oldPercent.
    sizePercent_ = static_cast<short>(sizePercent_ * size / 16);
    const COLORREF colour = msg.m_bSelected && !printing_ ? CKvCtrlTool::m_clrSelected : msg.m_clrColor;
    const COLORREF oldColour = dc_->SetTextColor(colour);
    const quorbel::RenderOptions o = quorbel::renderOptions(options_);
    const int s = staffSpace_;
    int x = static_cast<int>(originX_) + msg.m_nX;
    CKvMeas* meas = msg.m_nParentType == ObjType::Measure ? static_cast<CKvMeas*>(msg.m_pParent) : nullptr;
    if (meas) {
        // A start-marked clef is set off from the measure's left edge by the clef gap plus its
        // size. Its stored x counts in 1/256 of the measure width, so an x of 0 adds nothing.
        if (msg.m_nX < 1 && quorbel::roles::clefStartMark(msg))
            x = static_cast<int>(originX_) + MulDiv(msg.m_nX, meas->m_rcMeas.Width(), 256) +
                MulDiv(o.clefGap, MulDiv(s, lineSizePercent_, 100), 4) + size;
        else
            x = static_cast<int>(originX_) + meas->MeasXToAbsX(msg.m_nX, msg.m_nKind);
    }
    int y = static_cast<int>(originY_) + msg.m_nY * sizePercent_ / 100;
    // Each clef is lifted by its own share of a staff space. With a space of 8 that is 12 for the
    // tenor clef, 13 for percussion, 6 for clefs 2 and 7, and 4 for the rest.
    switch (clef) {
        case kTenorClef: y -= s * 3 / 2; break;
        case kPercussionClef: y -= s * 13 / 8; break;
        case 2:
        case 7: y -= s * 3 / 4; break;
        default: y -= s / 2; break;
    }
    const HFONT old = SelectFont(static_cast<short>(sizePercent_ * 3 / 4));
    const UINT oldAlign = dc_->SetTextAlign(TA_BASELINE | TA_LEFT);
    DrawGlyph(x, y, e.mainCode);
    // The table offsets are for a full-size clef. These glyphs use a font of three quarters, so
    // both offsets are cut to match: 3/32 of a space is 3/4 of the usual eighth.
    if (e.secondCode) DrawGlyph(x + e.xOffset * 3 / 4, y + e.yOffset * 3 * s / 32, e.secondCode);
    dc_->SetTextAlign(oldAlign);
    if (old) dc_->SelectObject(old);
    dc_->SetTextColor(oldColour);
    sizePercent_ = oldPercent;
    DrawCtrlRectOfMsg(&msg, x, y);
    return 1;
}

// There is one gap fewer than there are places. A width of 8, a gap of 2, a lead of 4 and three
// places give 10 * 3 - 2 + 4 = 32.
short CScoreView::CalcKeyOffset(CKvMeas& meas) {
    const quorbel::RenderOptions o = quorbel::renderOptions(options_);
    const int gap = MulDiv(o.keyGap, staffSpace_, 4);
    const int lead = MulDiv(o.keyLead, staffSpace_, 4);
    return static_cast<short>((meas.m_byKeyLayout2 + gap) * meas.m_byKeyLayout1 - gap + lead);
}

// Draws the key in a measure head, preceded by naturals for what it cancels of headKeyType_ and
// headKeyCount_. The space taken is added to the measure's header width; the return value is only
// a status.
short CScoreView::DrawMeasKey(CKvMeas& meas) {
    if (!dc_ || !doc_) return 0;
    const int clef = measureClef(meas);
    if (clef == 0) return 0;
    const quorbel::RenderOptions o = quorbel::renderOptions(options_);
    const int s = staffSpace_;
    const int gap = MulDiv(o.keyGap, s, 4);
    int x = static_cast<int>(originX_) + meas.m_nHeaderWidth + MulDiv(o.keyLead, s, 4);
    const UINT oldAlign = dc_->SetTextAlign(TA_BASELINE | TA_LEFT);
    // Shares x with the calls before it, so the order of calls is the order on the page. When the
    // clef has no row for the key, x does not move.
    auto put = [&](int kind, int code, int i) {
        int step = 0;
        if (!keyStep(kind, clef, i, step)) return;
        const std::uint8_t glyph = tableAt(codeAcci, code);
        DrawGlyph(x, static_cast<int>(originY_) + step * s / 2, glyph);
        x += GetTextExtent(static_cast<char>(glyph)).cx + gap;
    };
    const int K = headKeyType_;
    const int N = keyCount(headKeyCount_);
    const int kind = meas.m_byKeyType;
    const int count = keyCount(meas.m_byKeyCount);
    int places = meas.m_byKeyLayout1;
    // Another kind of key cancels every old accidental: three flats before two sharps give three
    // naturals. Within the same kind only the dropped ones are cancelled: four sharps to two gives
    // naturals at indexes 2 and 3.
    if (K != 0 && K != kind) {
        for (int i = 0; i < N; ++i) put(K, kNatural, i);
        places += N;
    } else if (K != 0 && N > count) {
        for (int i = count; i < N; ++i) put(K, kNatural, i);
        places += N - count;
    }
    // Must be stored before CalcKeyOffset runs, which reads the number of places from this field.
    // The clamp keeps the sum within a byte.
    meas.m_byKeyLayout1 = static_cast<std::uint8_t>(std::clamp(places, 0, 255));
    for (int i = 0; i < count; ++i) put(kind, kind, i);
    if (kind != 0 || meas.m_byKeyLayout1 != 0) meas.m_nHeaderWidth = static_cast<std::int16_t>(meas.m_nHeaderWidth + CalcKeyOffset(meas));
    dc_->SetTextAlign(oldAlign);
    return 1;
}

short CScoreView::DrawKeysign(CKvMsg& msg) {
    if (!dc_) return 0;
    const std::uint8_t glyph = tableAt(codeAcci, msg.m_byAccidental & 7);
    if (!glyph) return 1;
    int x = static_cast<int>(originX_) + msg.m_nX;
    if (msg.m_nParentType == ObjType::Measure && msg.m_pParent)
        x = static_cast<int>(originX_) + static_cast<CKvMeas*>(msg.m_pParent)->GetRealPosX(&msg);
    const int y = static_cast<int>(originY_) + msg.m_nY * sizePercent_ / 100;
    const COLORREF oldColour = dc_->SetTextColor(GetColorByVoice(msg));
    const UINT oldAlign = dc_->SetTextAlign(TA_BASELINE | TA_LEFT);
    DrawGlyph(x, y, glyph);
    // The left parenthesis is right-aligned so that it ends one gap before the accidental whatever
    // its width; the right one starts one gap after it. Both stand a staff space lower than the
    // accidental.
    if (quorbel::roles::parenthesised(msg)) {
        const int gap = std::max(1, staffSpace_ / 4);
        const int w = GetTextExtent(static_cast<char>(glyph)).cx;
        dc_->SetTextAlign(TA_BASELINE | TA_RIGHT);
        DrawGlyph(x - gap, y + staffSpace_, codeParenthLeft);
        dc_->SetTextAlign(TA_BASELINE | TA_LEFT);
        DrawGlyph(x + w + gap, y + staffSpace_, codeParenthRight);
    }
    dc_->SetTextAlign(oldAlign);
    dc_->SetTextColor(oldColour);
    return 1;
}

// keyKind and keyCountInForce carry the key from measure to measure: they are read for the
// naturals and overwritten by record() last. The return value is the width taken at the measure's
// start, while naturals placed left of it are added to widthUsed instead.
short CScoreView::DrawMeasKeySignA(CKvMeas& meas, BYTE* keyKind, short* keyCountInForce, short x, int firstMeasure,
                                   int, int& widthUsed) {
    if (!dc_ || !doc_ || !keyKind || !keyCountInForce) return 0;
    const std::uint8_t flags = meas.m_byDisplayFlags;
    // A type above 2 is treated as no key, and then the stored count is ignored too.
    const int kind = meas.m_byKeyType <= 2 ? meas.m_byKeyType : 0;
    const int count = kind ? keyCount(meas.m_byKeyCount) : 0;
    const int clef = measureClef(meas);
    auto record = [&] {
        *keyKind = static_cast<BYTE>(kind);
        *keyCountInForce = static_cast<short>(count);
    };
    if ((flags & (kKeyChanges | kKeyRecordOnly)) == kKeyRecordOnly || clef == 0) {
        if (firstMeasure) {
            *keyKind = 0;
            *keyCountInForce = 0;
        }
        record();
        return 0;
    }
    const CKvStaff* staff = meas.staff();
    const int staffPercent = notePercent(staff);
    const quorbel::RenderOptions o = quorbel::renderOptions(options_);
    // Two scales are at work: s follows the staff's own percentage, while leads and gaps follow
    // sl, the line size percentage.
    const int s = MulDiv(staffSpace_, staffPercent, 100);
    const int sl = staffSpace_ * lineSizePercent_ / 100;
    const int lead = MulDiv(o.keyLead, sl, 4);
    const UINT oldAlign = dc_->SetTextAlign(TA_BASELINE | TA_LEFT);

    if (quorbel::staffKind(staff) == kNumberedStaff) {
        CKvMeas* previous = nullptr;
        const long index = meas.indexInStaff();
        if (index > 0 && staff) previous = const_cast<CKvStaff*>(staff)->GetMeas(index - 1);
        // A numbered staff shows its key as text, only where the key differs from the previous
        // measure's or at firstMeasure. With no previous measure it counts as different. The label
        // takes no width, so this branch returns 0.
        const bool differs = !previous || previous->m_byKeyType != meas.m_byKeyType ||
                             previous->m_byKeyCount != meas.m_byKeyCount;
        if (differs || firstMeasure) {
            LOGFONTA lf{};
            lf.lfHeight = -std::max(1, MulDiv(s, o.keyLabelSize, 4));
            lf.lfWidth = -lf.lfHeight * 2 / 5;
            lf.lfWeight = 700;
            lf.lfQuality = kAntialiasedQuality;
            lf.lfOutPrecision = kOutlinePrecision;
            lf.setFaceName(o.keyLabelFace);
            CFont font;
            font.CreateFontIndirect(&lf);
            const HFONT old = dc_->SelectObject(font.handle());
            const int lines = quorbel::staffLineCount(staff);
            const int lx = static_cast<int>(originX_) - MulDiv(o.keyLabelX, sl, 4);
            const int ly = static_cast<int>(originY_) - (lines - 1) * s - MulDiv(o.keyLabelY, sl, 4);
            DrawTextOut(lx, ly, keyLabel(kind, count), 0);
            // Deleting the font requires that it is no longer selected, so the old one is put back
            // first.
            if (old) dc_->SelectObject(old);
            font.DeleteObject();
        }
        dc_->SetTextAlign(oldAlign);
        record();
        return 0;
    }

    const int gap = MulDiv(o.keyGap, sl, 4);
    // Distance from one accidental to the next, based on the width of the accidental at index 1
    // for all kinds. A width of 8 at line size 100 and staff percentage 80 becomes 10; with a gap
    // of 2 the step is 12.
    const int a = MulDiv(GetTextExtent(static_cast<char>(tableAt(codeAcci, 1))).cx, lineSizePercent_,
                         std::max(1, staffPercent)) +
                  gap;
    const int x0 = static_cast<int>(originX_) + lead + x;
    int running = x0;
    const int K = *keyKind <= 2 ? *keyKind : 0;
    const int N = K ? keyCount(*keyCountInForce) : 0;
    const bool changes = (flags & kKeyChanges) != 0;
    auto put = [&](int keyKindOf, int code, int i, int atX) {
        int step = 0;
        if (!keyStep(keyKindOf, clef, i, step)) return;
        DrawGlyph(atX, keySignY(step, staffPercent), tableAt(codeAcci, code));
    };
    // To the left it works backwards from the last natural, so they still read in key order: with
    // indexes 2 and 3, index 3 is placed first and index 2 one step further left. In line it
    // advances running, which moves the new key right.
    auto naturals = [&](int from, int to, bool leftOfStaff) {
        if (leftOfStaff) {
            int at = static_cast<int>(originX_) - s / 2 - lead - (a - gap);
            for (int i = to - 1; i >= from; --i) {
                put(K, kNatural, i, at);
                at -= a;
                widthUsed += a;
            }
        } else {
            for (int i = from; i < to; ++i) {
                put(K, kNatural, i, running);
                running += a;
            }
        }
    };
    // naturalSetting 0 puts the naturals left of the measure and 1 puts them in line before the
    // new key.
    if (changes && K != 0) {
        if (K == kind && count < N) {
            if (o.naturalSetting == 0) naturals(count, N, true);
            else if (o.naturalSetting == 1) naturals(count, N, false);
        } else if (K != kind) {
            // With other settings nothing is cancelled, except that a change to an empty key in
            // the first measure of a block still gets its naturals in line.
            if (o.naturalSetting == 0) naturals(0, N, true);
            else if (o.naturalSetting == 1 || (count == 0 && firstInBlock_)) naturals(0, N, false);
        }
    }
    // With kKeyChanges set, an unchanged key is skipped unless kKeyRecordOnly is set as well.
    // Without kKeyChanges the key is drawn, but no naturals.
    const bool sameAsInForce = K == kind && N == count;
    if (!(changes && sameAsInForce && (flags & (kKeyChanges | kKeyRecordOnly)) != (kKeyChanges | kKeyRecordOnly)))
        for (int i = 0; i < count; ++i) {
            put(kind, kind, i, running);
            running += a;
        }
    dc_->SetTextAlign(oldAlign);
    record();
    // The lead counts only if something was drawn in line; otherwise the key takes no room at all.
    return running == x0 ? 0 : static_cast<short>(running - x0 + lead);
}

// Adjusts headKeyCount_ to an accidental placed in the head and draws nothing. Without a kind in
// headKeyType_ it does nothing, so an accidental cannot start a key here.
short CScoreView::ChangeKeySign(CKvMsg& msg) {
    const int clef = headClef_;
    const int kind = headKeyType_;
    if (clef < 1 || clef > 8 || kind == 0 || !doc_ || doc_->m_nLineSpace == 0) return 1;
    // Converts y to half-space steps, the unit of keyStep: a y of 15 with a line space of 10 is
    // step 3. The zero test on the line space above protects this division.
    const int step = msg.m_nY * 2 / doc_->m_nLineSpace;
    const int code = msg.m_byAccidental & 7;
    const int count = keyCount(headKeyCount_);
    // Only positions beyond the present count are searched, and the match may lie further on: with
    // two accidentals, a match at index 4 raises the count to 5.
    if (code == kind) {
        for (int i = count; i < kMaxKeyCount; ++i) {
            int s = 0;
            if (keyStep(kind, clef, i, s) && s == step) {
                // The accidental at index i makes i + 1 of them.
                headKeyCount_ = static_cast<std::uint8_t>(i + 1);
                break;
            }
        }
    } else if (code == kNatural && count > 0) {
        // A natural removes only the last accidental: with a count of 3 it must stand on the step
        // of index 2, and the count becomes 2. On any other step it changes nothing.
        int s = 0;
        if (keyStep(kind, clef, count - 1, s) && s == step) headKeyCount_ = static_cast<std::uint8_t>(count - 1);
    }
    return 1;
}
