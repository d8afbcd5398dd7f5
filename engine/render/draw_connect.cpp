// Brackets, braces and staff connections at the left of a block.
#include <algorithm>
#include <vector>

#include "engine/editing/kv_doc.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_staff.h"
#include "engine/render/draw_support.h"
#include "engine/render/score_view.h"
#include "engine/render/score_view_options.h"
#include "platform/core/rounding.h"

namespace {

// Finds how much room the braces and brackets left of a block take, and paints them. connectRoom
// walks the staves from top to bottom, opens a group at a staff that carries its bit and closes it
// where IsConnectStaff reports an end. GetDispXByBrace returns that room alone, while DrawConnect
// also hands the room of each brace to drawConnectGroups. That method repeats the walk with the
// same tests, so the two walks must change together or braces get the wrong room.
constexpr std::uint8_t kBarJoin = 1;
constexpr std::uint8_t kBracket = 2;
constexpr std::uint8_t kBrace = 4;
constexpr std::uint8_t kSecondary = 8;

bool opensAt(const CKvStaff* staff, std::uint8_t bit) {
    // The member bit opens a group too, so a group whose begin staff is not in the block's array
    // starts at its first member there. A null staff opens nothing.
    return staff && ((staff->m_byJoinBegin & bit) || (staff->m_byJoinMember & bit));
}

}  // namespace

// The document's test looks past the staves a block hides; without a document none are hidden.
int CScoreView::IsConnectStaff(CKvBlock& block, int staffIndex, BYTE kind) {
    if (doc_) return doc_->IsConnectStaffEnd(block, staffIndex, kind);
    return quorbel::isConnectStaffEnd(block, staffIndex, kind);
}

int CScoreView::staffExtentTop(const CKvStaff* staff, int bottomY) const {
    const int size = quorbel::staffSize(staff);
    const int kind = quorbel::staffKind(staff);
    int height = MulDiv(staffHeight_, size, 100);
    // Kind 5 is measured by its lines: 6 lines at a space of 10 and size 100 give 50. Kinds 3 and
    // 4 take half the scaled staff height.
    if (kind == 5) height = (quorbel::staffLineCount(staff) - 1) * MulDiv(staffSpace_, size, 100);
    else if (kind == 3 || kind == 4) height = MulDiv(staffHeight_, size, 200);
    return bottomY - height;
}

int CScoreView::staffExtentBottom(const CKvStaff* staff, int bottomY) const {
    const int kind = quorbel::staffKind(staff);
    // For kinds 3 and 4 top and bottom coincide: with staffHeight_ 40 and size 100 both methods
    // give bottomY - 20, so a bracket starting or ending there stops at that middle height.
    if (kind == 3 || kind == 4) return bottomY - MulDiv(staffHeight_, quorbel::staffSize(staff), 200);
    return bottomY;
}

// The walk shared by GetDispXByBrace and DrawConnect: the room R, the bracket offset B, the
// secondary-bracket room S and the room of each brace group.
int CScoreView::connectRoom(CKvBlock& block, bool forDraw, int& bracketB, int& secondaryS,
                            std::vector<int>* braceRooms) {
    const int s = staffSpace_;
    const int w0 = GetTextExtent(static_cast<char>(tableAt(tableAt(codeBracket, 0), 0))).cx;
    const int w1 = GetTextExtent(static_cast<char>(tableAt(tableAt(codeBracket, 1), 0))).cx;
    bracketB = s / 2 + w0;
    // Drawing and measuring use different gaps. With s 10 and both glyphs 3 wide, B is 8 and S is
    // 16 for drawing, but 13 for GetDispXByBrace.
    secondaryS = forDraw ? w1 + s / 2 + bracketB : w1 + bracketB + 2;
    const int B = bracketB;
    const int S = secondaryS;
    bool brace = false, secondary = false, bracket = false;
    int room = 0;
    const int rows = block.GetStaffNum();
    for (int r = 0; r < rows; ++r) {
        const CKvStaff* staff = block.m_pStaffArray->GetAt(r);
        if (!brace && opensAt(staff, kBrace)) brace = true;
        if (!secondary && opensAt(staff, kSecondary)) secondary = true;
        if (!bracket && opensAt(staff, kBracket)) bracket = true;
        if (brace) {
            if (bracket) room = std::max(room, B);
            if (secondary) room = std::max(room, S);
        }
        bool end = false;
        // The brace is closed before the brackets because groupRoom depends on which of them are
        // still open on this row; clearing their flags first would lose their width when both end
        // on the same staff.
        if (brace) {
            end = IsConnectStaff(block, r, kBrace) != 0;
            if (end) {
                const int p = quorbel::effectivePercent(s, quorbel::staffSize(staff));
                // Half a scaled staff space goes on top of the enclosed bracket's room: s 10, p
                // 100 and S 16 give 5 + 16 = 21. B is not added to S, which already contains it.
                int groupRoom = MulDiv(s, p, 200);
                if (secondary) groupRoom += MulDiv(S, p, 100);
                else if (bracket) groupRoom += MulDiv(B, p, 100);
                room = std::max(room, groupRoom);
                // Stored in the order in which braces close, the order in which drawConnectGroups
                // takes them out.
                if (braceRooms) braceRooms->push_back(groupRoom);
                brace = false;
            }
        }
        if (secondary) {
            end = IsConnectStaff(block, r, kSecondary) != 0;
            if (end) {
                room = std::max(room, S);
                secondary = false;
            }
        } else if (end) {
            room = std::max(room, S);
        }
        if (bracket) {
            end = IsConnectStaff(block, r, kBracket) != 0;
            if (end) {
                room = std::max(room, B);
                bracket = false;
            }
        }
    }
    return room;
}

short CScoreView::GetDispXByBrace(CKvBlock& block) {
    int B = 0, S = 0;
    return static_cast<short>(connectRoom(block, false, B, S, nullptr));
}

short CScoreView::DrawConnect(CKvBlock& block, int draw) {
    int B = 0, S = 0;
    std::vector<int> braceRooms;
    const int room = connectRoom(block, true, B, S, &braceRooms);
    if (!draw) return static_cast<short>(room);
    // A row position is asked for at every staff, so a block with fewer entries in m_arrStaffY
    // than staves draws no connections.
    if (room > 0 && static_cast<int>(block.m_arrStaffY.size()) >= block.GetStaffNum())
        drawConnectGroups(block, room, B, S, braceRooms);
    return 1;
}

void CScoreView::drawConnectGroups(CKvBlock& block, int /*room*/, int bracketB, int secondaryS,
                                   const std::vector<int>& braceRooms) {
    const quorbel::RenderOptions o = quorbel::renderOptions(options_);
    const int x0 = (block.m_arrMeasX.empty() ? 0 : block.m_arrMeasX[0]) + static_cast<int>(originX_);
    const int rows = block.GetStaffNum();
    // -1 marks a group that is not open. One row can both open and close a group, so the start
    // tests come first; a group that never meets its end is not drawn.
    int braceStart = -1, secondaryStart = -1, bracketStart = -1;
    std::size_t braceIndex = 0;
    auto y = [&](int r) { return static_cast<int>(originY_) + block.rowY(r); };
    auto top = [&](int r) { return staffExtentTop(block.m_pStaffArray->GetAt(r), y(r)); };
    auto bottom = [&](int r) { return staffExtentBottom(block.m_pStaffArray->GetAt(r), y(r)); };
    for (int r = 0; r < rows; ++r) {
        const CKvStaff* staff = block.m_pStaffArray->GetAt(r);
        if (braceStart < 0 && opensAt(staff, kBrace)) braceStart = r;
        if (secondaryStart < 0 && opensAt(staff, kSecondary)) secondaryStart = r;
        if (bracketStart < 0 && opensAt(staff, kBracket)) bracketStart = r;
        if (braceStart >= 0 && IsConnectStaff(block, r, kBrace)) {
            const int groupRoom = braceIndex < braceRooms.size() ? braceRooms[braceIndex] : 0;
            ++braceIndex;
            DrawBrace(x0 - groupRoom, top(braceStart), bottom(r), o.staffColor(braceStart));
            braceStart = -1;
        }
        if (secondaryStart >= 0 && IsConnectStaff(block, r, kSecondary)) {
            DrawDoubleBracket(x0 - secondaryS, top(secondaryStart), bottom(r), o.staffColor(secondaryStart));
            secondaryStart = -1;
        }
        if (bracketStart >= 0 && IsConnectStaff(block, r, kBracket)) {
            DrawBracket(x0 - bracketB, top(bracketStart), bottom(r), o.staffColor(bracketStart));
            bracketStart = -1;
        }
    }
}

short CScoreView::DrawBracket(long x, long top, long bottom, COLORREF colour) {
    if (!dc_) return 0;
    const COLORREF oldColour = dc_->SetTextColor(colour);
    const long L = bottom - top;
    const int S = staffHeight_;
    long step = S;
    HFONT oldFont;
    // A span shorter than the staff height gets a smaller font: L 30 with S 40 selects 75 percent.
    // A zero or negative span keeps the current font.
    if (S > L && L > 0) {
        oldFont = SelectFont(static_cast<short>(L * 100 / S));
        step = L;
    }
    const auto& codes = tableAt(codeBracket, 0);
    // Pieces advance by one unit less than the step to keep the stem unbroken, and a step of 1
    // would never advance. From top 0 to bottom 100 with step 40 they stand at 40 and 79; the
    // piece drawn at bottom below fills the rest.
    if (step > 1) {
        long yy = top + step;
        while (yy <= bottom) {
            DrawGlyph(x, yy, codes[0]);
            yy += step - 1;
        }
    }
    DrawGlyph(x, bottom, codes[0]);
    DrawGlyph(x, top, codes[1]);
    DrawGlyph(x, bottom, codes[2]);
    if (oldFont) SelectFontObject(oldFont);
    dc_->SetTextColor(oldColour);
    return 1;
}

short CScoreView::DrawDoubleBracket(long x, long top, long bottom, COLORREF colour) {
    if (!dc_) return 0;
    if (screen_) {
        CPen pen(PS_SOLID, MulDiv(1, resY_, 288), colour);
        HPEN old = dc_->SelectObject(pen.handle());
        const long right = x + 2 * staffSpace_;
        dc_->MoveTo(right, top);
        dc_->LineTo(x, top);
        dc_->LineTo(x, bottom);
        dc_->LineTo(right, bottom);
        dc_->SelectObject(old);
        return 1;
    }
    const COLORREF oldColour = dc_->SetTextColor(colour);
    const auto& codes = tableAt(codeBracket, 1);
    const long step = staffHeight_ - 1;
    if (step > 0) {
        for (long yy = top + staffHeight_; yy <= bottom; yy += step) DrawGlyph(x, yy, codes[0]);
    }
    DrawGlyph(x, bottom, codes[0]);
    DrawGlyph(x, top, codes[1]);
    DrawGlyph(x, bottom, codes[2]);
    dc_->SetTextColor(oldColour);
    return 1;
}

short CScoreView::DrawBrace(long x, long top, long bottom, COLORREF colour) {
    if (!dc_) return 0;
    const quorbel::RenderOptions o = quorbel::renderOptions(options_);
    const long H = o.brace[0];
    const long span = bottom - top;
    // The o.brace values belong to a brace H high: 20 at H 100 becomes 10 for a span of 50.
    // Multiplying before dividing keeps the fraction.
    auto k = [&](int index) { return static_cast<long>(o.brace[static_cast<std::size_t>(index)]) * span / H; };
    const long left = x - k(1);
    const long tip = left + k(10);
    const long middle = platform::floorDiv(top + bottom, 2L);
    POINT A{static_cast<LONG>(left + k(2)), static_cast<LONG>(top + k(6))};
    POINT C{static_cast<LONG>(left + k(3)), static_cast<LONG>(top + k(7))};
    POINT B{static_cast<LONG>(left + k(4)), static_cast<LONG>(top + k(8))};
    POINT D{static_cast<LONG>(left + k(5)), static_cast<LONG>(top + k(9))};
    if (C.x < A.x) {
        std::swap(A, C);
        std::swap(B, D);
    }
    auto mirror = [&](POINT p) { return POINT{p.x, static_cast<LONG>(top + bottom - p.y)}; };
    const POINT start{static_cast<LONG>(x), static_cast<LONG>(top)};
    const POINT end{static_cast<LONG>(x), static_cast<LONG>(bottom)};
    const POINT tipPoint{static_cast<LONG>(tip), static_cast<LONG>(middle)};
    // Seven points make two joined Bezier curves, out to the tip through C and D and back through
    // B and A, so the shape is closed and can be filled. The lower half flips y about the middle:
    // with top 0 and bottom 100, 30 becomes 70.
    const POINT upper[7] = {start, C, D, tipPoint, B, A, start};
    const POINT lower[7] = {tipPoint, mirror(D), mirror(C), end, mirror(A), mirror(B), tipPoint};
    CPen pen(PS_SOLID, 0, colour);
    CBrush brush(colour);
    quorbel::PenBrushScope scope(dc_, pen.handle(), brush.handle());
    for (const POINT* half : {upper, lower}) {
        dc_->BeginPath();
        dc_->PolyBezier(half, 7);
        dc_->EndPath();
        // FillPath uses up the path, so the curve is drawn once more to add the pen's outline.
        dc_->FillPath();
        dc_->PolyBezier(half, 7);
    }
    return 1;
}
