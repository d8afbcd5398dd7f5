// Rescaling of every stored coordinate when the resolution, the staff size or the page size changes.
#include <unordered_set>

#include "engine/editing/kv_doc.h"
#include "engine/harmony/chord_symbol.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/text_helpers_dc.h"
#include "platform/core/rounding.h"

namespace {

// Converts stored positions from an old scale to a new one. The document captures the old metrics
// in a Scale before overwriting its own, walks the symbol map once per symbol, and then hands the
// change to its pages, which pass it to their blocks. Resolution changes affect both axes, staff
// size changes work on heights, and the document's page size change scales horizontally and then
// repositions the first block of a page. Blocks finish by calling UpdateMeasXY, after their own
// edges, rows and columns have been changed.
constexpr int kStaffHeightStep = 8;  // staff heights are whole multiples of 8 logical units
constexpr std::uint16_t kNoLyricOffset = 0x8000;  // head word of a lyric line without its own offset

using platform::wrap16;
using platform::wrapU16;

// The defaults make an unused ratio harmless: UpdatePosYA never sets the resolutions, so they stay
// 1 to 1. Results wrap to 16 bits except in h32, which serves the 32-bit stem.
struct Scale {
    POINT oldRes{1, 1};
    POINT newRes{1, 1};
    int oldHeight = 1;
    int newHeight = 1;
    int oldHalf = 0;  // old staff space / 2
    // Used with oldHalf by s(), which counts whole half spaces and drops the remainder. From half
    // 4 to half 6, -14 becomes -14 / 4 * 6 = -18, while h() for heights 32 to 48 gives -21.
    int newHalf = 0;

    std::int16_t x(int v) const { return wrap16(MulDiv(v, newRes.x, oldRes.x)); }
    std::int16_t y(int v) const { return wrap16(MulDiv(v, newRes.y, oldRes.y)); }
    std::int16_t h(int v) const { return wrap16(MulDiv(v, newHeight, oldHeight)); }
    std::int32_t h32(std::int32_t v) const { return MulDiv(v, newHeight, oldHeight); }
    // Snapped to whole half staff spaces of the new size.
    std::int16_t s(int v) const { return oldHalf == 0 ? wrap16(v) : wrap16(v / oldHalf * newHalf); }
    // The word holds a signed value: 0xFFF8 must scale as -8, giving 0xFFF0 at double resolution,
    // and not as 65528.
    std::uint16_t xu(std::uint16_t v) const { return wrapU16(MulDiv(static_cast<std::int16_t>(v), newRes.x, oldRes.x)); }
    std::uint16_t hu(std::uint16_t v) const { return wrapU16(MulDiv(static_cast<std::int16_t>(v), newHeight, oldHeight)); }
    // The low half is a signed y and the high half must survive: at double resolution 0x00030010
    // becomes 0x00030020.
    std::uint32_t link16y(std::uint32_t link) const {
        return (link & 0xFFFF0000u) | static_cast<std::uint16_t>(y(static_cast<std::int16_t>(link & 0xFFFF)));
    }
};

bool underMeasure(const CKvMsg& msg) { return msg.m_pPage == nullptr && msg.m_nParentType == ObjType::Measure; }

// Decision: a symbol reached twice through the map is skipped by a set of visited symbols; the kind byte is
// never marked (pseudo kinds of 128 and above would collide with a mark bit).
void rescaleSymbol(CKvMsg& m, const Scale& k) {
    const bool paged = m.m_pPage != nullptr;
    switch (m.m_nKind) {
    case MsgKind::Note:
    case MsgKind::Rest:
        // Notes and rests sit on lines and spaces, so their heights move in whole half spaces.
        // Beams and chords below scale in plain proportion to the staff height.
        m.m_nY = k.s(m.m_nY);
        m.m_nY2 = k.s(m.m_nY2);
        m.m_nStem = k.h32(m.m_nStem);
        m.m_wLayoutC = k.xu(m.m_wLayoutC);
        m.m_wLayoutD = k.xu(m.m_wLayoutD);
        break;
    case MsgKind::Beam:
    case MsgKind::Chord:
        m.m_nY = k.h(m.m_nY);
        m.m_nY2 = k.h(m.m_nY2);
        m.m_nStem = k.h32(m.m_nStem);
        m.m_wLayoutC = k.xu(m.m_wLayoutC);
        m.m_wLayoutD = k.xu(m.m_wLayoutD);
        break;
    case MsgKind::Tremolo:
        m.m_nY = k.h(m.m_nY);
        m.m_nY2 = k.h(m.m_nY2);
        break;
    case MsgKind::Tie:
    case MsgKind::Slur:
        break;
    case MsgKind::MeasTuplet:
        m.m_nX = k.x(m.m_nX);
        m.m_nX2 = k.x(m.m_nX2);
        m.m_wLayoutD = k.xu(m.m_wLayoutD);
        m.m_nY = k.y(m.m_nY);
        m.m_nY2 = k.y(m.m_nY2);
        m.m_wLayoutA = wrapU16(k.y(static_cast<std::int16_t>(m.m_wLayoutA)));
        m.m_wLayoutB = wrapU16(k.y(static_cast<std::int16_t>(m.m_wLayoutB)));
        break;
    case MsgKind::FretData:
    case MsgKind::ChordNameText:
        m.m_nY = k.y(m.m_nY);
        break;
    case MsgKind::Text:
        m.m_nX = k.x(m.m_nX);
        break;
    case MsgKind::MultiMeasRest:
        m.m_nY = k.y(m.m_nY);
        m.m_nY2 = k.y(m.m_nY2);
        break;
    case MsgKind::Hairpin:
    case MsgKind::FreeSlur: {
        const bool measParent = m.m_nParentType == ObjType::Measure;
        // Under a measure, m_nX is left as it is, because positions there count in kMeasXUnits
        // across the measure and do not depend on the resolution.
        if (!measParent) m.m_nX = k.x(m.m_nX);
        if (m.m_nKind == MsgKind::Hairpin && measParent) {
            m.m_nX2 = k.x(m.m_nX2);
            m.m_nY = k.s(m.m_nY);
            m.m_nY2 = k.s(m.m_nY2);
        } else {
            if (m.m_nKind == MsgKind::FreeSlur) m.m_nX2 = k.x(m.m_nX2);
            m.m_nY = k.y(m.m_nY);
            m.m_nY2 = k.y(m.m_nY2);
        }
        m.m_wValue = k.xu(m.m_wValue);
        m.m_dwLinkID = k.link16y(m.m_dwLinkID);
        break;
    }
    case MsgKind::ShapeInvertedM:
        if (paged) {
            m.m_nX = k.x(m.m_nX);
            m.m_nX2 = k.x(m.m_nX2);
            m.m_nY2 = k.x(m.m_nY2);
            // For this kind m_wType is a vertical length, not a type number, and m_nY2 above is
            // scaled horizontally.
            m.m_wType = wrapU16(k.y(static_cast<std::int16_t>(m.m_wType)));
        } else {
            m.m_nX2 = k.x(m.m_nX2);
            m.m_nY2 = k.x(m.m_nY2);
        }
        m.m_nY = k.y(m.m_nY);
        break;
    case MsgKind::ChordSymbol:
        // The x changes when the chord symbol hangs on another symbol; with any other parent it
        // stays.
        if (m.m_pParent && m.m_nParentType == ObjType::Symbol) m.m_nX = k.x(m.m_nX);
        m.m_nY = k.y(m.m_nY);
        // The kind alone does not prove the class, so the fret board and the optional rhythm are
        // reached through a checked cast.
        if (auto* chord = dynamic_cast<CChordSymbol*>(&m)) {
            chord->m_FretBoard.m_nX = k.x(chord->m_FretBoard.m_nX);
            chord->m_FretBoard.m_nY = k.y(chord->m_FretBoard.m_nY);
            if (chord->m_pRhythm) {
                chord->m_pRhythm->m_nX = k.x(chord->m_pRhythm->m_nX);
                chord->m_pRhythm->m_nY = k.y(chord->m_pRhythm->m_nY);
            }
        }
        break;
    case MsgKind::OldMultiLineText:
    case MsgKind::MultiLineText:
    case MsgKind::RolledChord:
    case MsgKind::OctaveLine:
    case MsgKind::PedalLine:
    case MsgKind::Line:
    case MsgKind::TrillLine:
    case MsgKind::Ellipse:
    case MsgKind::Rectangle:
    case MsgKind::RoundRect:
    case MsgKind::ShapeN:
    case MsgKind::CurvedLine:
    case MsgKind::Bitmap:
        // Without a page, m_nX is kept, while the other three coordinates scale in either case.
        if (paged) m.m_nX = k.x(m.m_nX);
        m.m_nX2 = k.x(m.m_nX2);
        m.m_nY = k.y(m.m_nY);
        m.m_nY2 = k.y(m.m_nY2);
        break;
    case MsgKind::CustomSymbol:
        if (paged) m.m_nX = k.x(m.m_nX);
        m.m_nX2 = k.x(m.m_nX2);
        m.m_nY = k.y(m.m_nY);
        m.m_nY2 = k.y(m.m_nY2);
        // The strokes follow, and the control points with them.
        m.ModifyCustomSymbol(0, CPoint(k.newRes), CPoint(k.oldRes));
        break;
    default:
        // Directly under a measure, x is kept and heights snap to half spaces. Elsewhere all four
        // coordinates follow the resolution.
        if (underMeasure(m)) {
            m.m_nX2 = k.x(m.m_nX2);
            m.m_nY = k.s(m.m_nY);
            m.m_nY2 = k.s(m.m_nY2);
        } else {
            m.m_nX = k.x(m.m_nX);
            m.m_nX2 = k.x(m.m_nX2);
            m.m_nY = k.y(m.m_nY);
            m.m_nY2 = k.y(m.m_nY2);
        }
        break;
    }
}

// Handles symbols held in a page's own list. They have no staff to snap to, so heights follow the
// vertical resolution and not the staff height.
void rescalePageSymbol(CKvMsg& m, const Scale& k) {
    switch (m.m_nKind) {
    case MsgKind::Hairpin:
    case MsgKind::FreeSlur:
        m.m_nX = k.x(m.m_nX);
        m.m_nX2 = k.x(m.m_nX2);
        m.m_nY = k.y(m.m_nY);
        m.m_nY2 = k.y(m.m_nY2);
        m.m_wValue = k.xu(m.m_wValue);
        m.m_dwLinkID = k.link16y(m.m_dwLinkID);
        break;
    case MsgKind::ShapeInvertedM:
        m.m_nX = k.x(m.m_nX);
        m.m_nX2 = k.x(m.m_nX2);
        m.m_nY = k.y(m.m_nY);
        m.m_wType = wrapU16(k.y(static_cast<std::int16_t>(m.m_wType)));
        break;
    case MsgKind::CustomSymbol:
        // Delegated because the strokes must be rescaled as well. In that branch m_nX changes only
        // if m_pPage is set.
        rescaleSymbol(m, k);
        break;
    default:
        m.m_nX = k.x(m.m_nX);
        m.m_nX2 = k.x(m.m_nX2);
        m.m_nY = k.y(m.m_nY);
        m.m_nY2 = k.y(m.m_nY2);
        break;
    }
}

// Treats the head bytes as signed 16-bit values, low byte first. Bytes F6 FF are -10 and become EC
// FF at double resolution. An odd last byte is left alone, and the marker 0x8000 must stay exact,
// since scaling it would turn it into an offset.
void rescaleHeadWords(CKvObject& object, const Scale& k) {
    auto head = object.head();
    for (std::size_t i = 0; i + 1 < head.size(); i += 2) {
        const auto word = static_cast<std::uint16_t>(head[i] | head[i + 1] << 8);
        if (word == kNoLyricOffset) continue;
        const auto scaled = static_cast<std::uint16_t>(k.y(static_cast<std::int16_t>(word)));
        head[i] = static_cast<std::uint8_t>(scaled & 0xFF);
        head[i + 1] = static_cast<std::uint8_t>(scaled >> 8);
    }
}

int staffHeightFor(int points, int dpiY) {
    // Adding half a step before dividing rounds to the nearest multiple: 167 gives 171 / 8 * 8 =
    // 168, and 163 gives 160. As a multiple of 8, the height divides into an even line space, so
    // half a space is exact too.
    const int height = (wrap16(MulDiv(points, dpiY, kPointsPerInch)) + kStaffHeightStep / 2) / kStaffHeightStep *
                       kStaffHeightStep;
    return height < kStaffHeightStep ? kStaffHeightStep : height;
}

}  // namespace

namespace quorbel {
// The staff height in logical units of a staff size in points at a vertical resolution: rounded to a
// multiple of 8, at least 8.
int staffHeightForSize(int points, int dpiY) { return staffHeightFor(points, dpiY); }
}  // namespace quorbel

// ---- resolution ---------------------------------------------------------------------------------------------

void CKvDoc::UpdatePosLogicDot(POINT ptOld, POINT ptNew) {
    // The old values become divisors, so a zero or negative resolution on either side leaves the
    // document untouched.
    if (ptOld.x <= 0 || ptOld.y <= 0 || ptNew.x <= 0 || ptNew.y <= 0) return;
    Scale k;
    k.oldRes = ptOld;
    k.newRes = ptNew;
    // The old height and line space must be read here, before the members are overwritten a few
    // lines below.
    k.oldHeight = m_nStaffHeight > 0 ? m_nStaffHeight : 1;
    k.oldHalf = (m_nLineSpace) / 2;
    // Derived afresh from the point size, not from the old height. Because of the rounding, the
    // height ratio can differ slightly from the resolution ratio, so Scale keeps both.
    const int height = staffHeightFor(m_nScoreFontSize, ptNew.y);
    k.newHeight = height;
    m_nStaffHeight = static_cast<std::uint16_t>(height);
    m_nLineSpace = static_cast<std::uint16_t>(height >> 2);
    // Seven eighths of the staff height: 32 gives 28.
    m_nStaffHeight78 = static_cast<std::uint16_t>(MulDiv(28, height, 32));
    // Shared engine state must follow the document's line space, or code that reads it would keep
    // working with the old size.
    quorbel::engineContext().lineSpace = static_cast<std::int16_t>(m_nLineSpace);
    k.newHalf = m_nLineSpace / 2;

    m_pFileInfo->UpdateLogicDoc(ptOld, ptNew);
    CKvSystem* system = mainSystem();
    if (system) {
        std::unordered_set<const CKvMsg*> visited;
        // Numbering starts at 1. Empty slots are skipped, and a symbol registered under two ids is
        // scaled once.
        for (std::uint32_t id = 1; id < system->GetMapSize(); ++id) {
            CKvMsg* msg = system->GetMsgFromMap(id);
            if (!msg || !visited.insert(msg).second) continue;
            rescaleSymbol(*msg, k);
        }
    }
    for (short p = 0; p < GetPageNum(); ++p)
        for (auto& msg : GetPage(p)->m_arrMsg) rescalePageSymbol(*msg, k);
    m_MsgText.m_nX = k.x(m_MsgText.m_nX);
    m_MsgText.m_nX2 = k.x(m_MsgText.m_nX2);
    m_MsgText.m_nY = k.y(m_MsgText.m_nY);
    m_MsgText.m_nY2 = k.y(m_MsgText.m_nY2);
    if (system) {
        for (CKvStaff* staff : system->m_pStaffArray->items()) {
            for (auto& meas : staff->m_arrMeas) {
                meas->m_dwLinkID = static_cast<std::uint16_t>(k.y(static_cast<std::int16_t>(meas->m_dwLinkID & 0xFFFF)));
                meas->m_nLeftInset = k.x(meas->m_nLeftInset);
                meas->m_nTop = k.y(meas->m_nTop);
                meas->m_nHeaderWidth = k.x(meas->m_nHeaderWidth);
                // Scaled with the vertical ratio, in spite of the member's name.
                meas->m_nRealWidth = wrapU16(k.y(static_cast<std::int16_t>(meas->m_nRealWidth)));
                rescaleHeadWords(*meas, k);
            }
        }
        // Ossia measures get a shorter treatment: header width, real width and head words.
        for (CKvStaff* staff : system->m_pOssiaArray->items()) {
            for (auto& meas : staff->m_arrMeas) {
                meas->m_nHeaderWidth = k.x(meas->m_nHeaderWidth);
                meas->m_nRealWidth = wrapU16(k.y(static_cast<std::int16_t>(meas->m_nRealWidth)));
                rescaleHeadWords(*meas, k);
            }
        }
    }
    // Pages follow once symbols and measures hold their new values, because each block ends by
    // calling UpdateMeasXY. The new resolution is passed first here, the reverse of this method's
    // own order.
    for (short p = 0; p < GetPageNum(); ++p) GetPage(p)->UpdateLogicDot(ptNew, ptOld);
}

void CKvPage::UpdateLogicDot(POINT ptNew, POINT ptOld) {
    if (ptOld.x <= 0 || ptOld.y <= 0) return;
    m_rcPage.left = MulDiv(m_rcPage.left, ptNew.x, ptOld.x);
    m_rcPage.right = MulDiv(m_rcPage.right, ptNew.x, ptOld.x);
    m_rcPage.top = MulDiv(m_rcPage.top, ptNew.y, ptOld.y);
    m_rcPage.bottom = MulDiv(m_rcPage.bottom, ptNew.y, ptOld.y);
    for (auto& block : m_arrBlock) block->UpdateLogicDot(ptNew, ptOld);
    for (auto& block : m_arrOssiaBlock) block->UpdateLogicDot(ptNew, ptOld);
}

void CKvBlock::UpdateLogicDot(POINT ptNew, POINT ptOld) {
    if (ptOld.x <= 0 || ptOld.y <= 0) return;
    const auto sx = [&](int v) { return MulDiv(v, ptNew.x, ptOld.x); };
    const auto sy = [&](int v) { return MulDiv(v, ptNew.y, ptOld.y); };
    m_nIndent = wrapU16(sx(m_nIndent));
    m_rcBlock.left = sx(m_rcBlock.left);
    m_rcBlock.right = sx(m_rcBlock.right);
    m_rcBlock.top = sy(m_rcBlock.top);
    m_rcBlock.bottom = sy(m_rcBlock.bottom);
    // Each row is scaled from its own old value, so rounding errors do not add up from row to row,
    // though a gap may differ by one unit from its exact size.
    for (std::uint16_t& y : m_arrStaffY) y = wrapU16(sy(y));
    for (std::uint16_t& x : m_arrMeasX) x = wrapU16(sx(x));
    for (auto& chordPos : m_arrChordPos)
        if (chordPos) chordPos->nDistance = wrap16(sy(chordPos->nDistance));
    for (auto& point : m_arrStaffNamePt) {
        if (!point) continue;
        point->x = sx(point->x);
        point->y = sy(point->y);
    }
    UpdateMeasXY(1, 0, 0);
}

// ---- staff size ---------------------------------------------------------------------------------------------

void CKvDoc::UpdatePosYA(int nHeight, int bKeepBlocks) {
    // An unchanged height returns before the document is marked as changed. Unlike the resolution
    // path, nHeight is taken as given and not rounded to a multiple of 8.
    if (nHeight == m_nStaffHeight || nHeight <= 0) return;
    Scale k;
    k.oldHeight = m_nStaffHeight > 0 ? m_nStaffHeight : 1;
    k.newHeight = nHeight;
    const int oldSpace = m_nLineSpace;
    const int newSpace = nHeight >> 2;
    k.oldHalf = oldSpace / 2;
    k.newHalf = newSpace / 2;
    m_nStaffHeight78 = static_cast<std::uint16_t>(MulDiv(28, nHeight, 32));
    quorbel::engineContext().lineSpace = static_cast<std::int16_t>(newSpace);
    if (CKvSystem* system = mainSystem()) {
        std::unordered_set<const CKvMsg*> visited;
        for (std::uint32_t id = 1; id < system->GetMapSize(); ++id) {
            CKvMsg* m = system->GetMsgFromMap(id);
            if (!m || !visited.insert(m).second) continue;
            switch (m->m_nKind) {
            case MsgKind::Note:
            case MsgKind::Rest:
            case MsgKind::Beam:
            case MsgKind::Chord:
                if (m->m_nKind == MsgKind::Note || m->m_nKind == MsgKind::Rest) {
                    m->m_nY = k.s(m->m_nY);
                    m->m_nY2 = k.s(m->m_nY2);
                } else {
                    m->m_nY = k.h(m->m_nY);
                    m->m_nY2 = k.h(m->m_nY2);
                }
                // All four layout words follow the staff height here, while a resolution change
                // scales the last two horizontally.
                m->m_wLayoutA = k.hu(m->m_wLayoutA);
                m->m_wLayoutB = k.hu(m->m_wLayoutB);
                m->m_wLayoutC = k.hu(m->m_wLayoutC);
                m->m_wLayoutD = k.hu(m->m_wLayoutD);
                m->m_nStem = k.h32(m->m_nStem);
                break;
            case MsgKind::MeasTuplet:
                break;
            case MsgKind::FretData:
            case MsgKind::ChordNameText:
            case MsgKind::ChordSymbol:
                m->m_nY = k.h(m->m_nY);
                break;
            default:
                // Symbols not directly under a measure keep their place, since they do not depend
                // on the staff size.
                if (underMeasure(*m)) m->m_nY = k.h(m->m_nY);
                break;
            }
        }
    }
    m_nStaffHeight = static_cast<std::uint16_t>(nHeight);
    m_nLineSpace = static_cast<std::uint16_t>(newSpace);
    // The pages need the line spaces, not the heights, and get the saved old one because the
    // member has already been replaced.
    if (!bKeepBlocks)
        for (short p = 0; p < GetPageNum(); ++p) GetPage(p)->UpdateFontSize(oldSpace, newSpace);
    m_bChanged = 1;
}

void CKvPage::UpdateFontSize(int nOldSpace, int nNewSpace) {
    int growth = 0;
    for (auto& block : m_arrBlock) {
        // Each block first moves down by what the blocks above it have gained. Its bottom is read
        // after that move, so the shift is not counted as growth. If each block grows by 24, the
        // second moves by 24 and the third by 48.
        block->m_rcBlock.OffsetRect(0, growth);
        const int bottom = block->m_rcBlock.bottom;
        block->UpdateFontSize(nOldSpace, nNewSpace);
        growth += block->m_rcBlock.bottom - bottom;
    }
    for (auto& block : m_arrOssiaBlock) block->UpdateFontSize(nOldSpace, nNewSpace);
}

void CKvBlock::UpdateFontSize(int nOldSpace, int nNewSpace) {
    const int oldHalf = nOldSpace / 2;
    const int newHalf = nNewSpace / 2;
    // An old space below 2 has a half of 0, which could not serve as divisor, so the block keeps
    // its layout.
    if (oldHalf <= 0 || nOldSpace <= 0) return;
    const int oldLast = lastRowY();
    // The gaps must come from the old rows, while each new row builds on the row already rewritten
    // before it.
    std::vector<std::uint16_t> old = m_arrStaffY;
    for (std::size_t r = 1; r < m_arrStaffY.size(); ++r) {
        const int gap = old[r] - old[r - 1];
        // Gaps keep a whole number of half spaces: with halves 4 and 6, a gap of 50 becomes 12 * 6
        // = 72, not 75. The first row does not move.
        m_arrStaffY[r] = wrapU16(m_arrStaffY[r - 1] + gap / oldHalf * newHalf);
    }
    for (auto& chordPos : m_arrChordPos)
        if (chordPos) chordPos->nDistance = wrap16(MulDiv(chordPos->nDistance, nNewSpace, nOldSpace));
    // The top stays, and the bottom follows the last row, so the space below that row is
    // unchanged.
    m_rcBlock.bottom += lastRowY() - oldLast;
    UpdateMeasXY(1, 0, 0);
}

// ---- page size ----------------------------------------------------------------------------------------------

void CKvDoc::ChangePageInfo(POINT ptSize, RECT rcMargin, short nFirst, short nSecond, POINT ptResolution) {
    // Kept for the comparison below, as SetLogicPageInfo is given new values for both lengths.
    const std::int16_t oldLeft = m_pFileInfo->secondLength_;
    const std::int16_t oldTop = m_pFileInfo->firstLength_;
    m_pFileInfo->SetLogicPageInfo(ptSize, rcMargin, nFirst, nSecond, static_cast<short>(m_pFileInfo->blockDistance_),
                                  static_cast<short>(m_pFileInfo->staffDistance_), ptResolution);
    const POINT newSize{m_pFileInfo->usableWidth_, m_pFileInfo->usableHeight_};
    for (short p = 0; p < GetPageNum(); ++p) {
        CKvPage* page = GetPage(p);
        // Must be read before the page's ChangePageInfo, which runs Create on the page when it has
        // file info.
        const POINT oldSize{page->m_rcPage.Width(), page->m_rcPage.Height()};
        page->ChangePageInfo(newSize, oldSize, 1, 0);
        if (page->m_arrBlock.empty()) continue;
        const bool leftChanged = m_pFileInfo->secondLength_ != oldLeft;
        const bool topChanged = m_pFileInfo->firstLength_ != oldTop;
        if (!leftChanged && !topChanged) continue;
        CKvBlock& first = *page->m_arrBlock.front();
        // The first block is placed at the new offset, not scaled. OffsetRect then moves both
        // edges, so the block keeps its size, and later blocks on the page are not shifted.
        const int dx = leftChanged ? m_pFileInfo->secondLength_ - first.m_rcBlock.left : 0;
        const int dy = topChanged ? m_pFileInfo->firstLength_ - first.m_rcBlock.top : 0;
        first.m_rcBlock.OffsetRect(dx, dy);
        // The last column is set to reach the page's right edge: a page 2000 wide with the block
        // at 150 gives 1850. This needs the block's final left edge.
        if (!first.m_arrMeasX.empty())
            first.m_arrMeasX.back() = wrapU16(page->m_rcPage.Width() - first.m_rcBlock.left);
        first.UpdateMeasXY(1, 0, 0);
    }
    m_bChanged = 1;
}

void CKvPage::ChangePageInfo(POINT ptNew, POINT ptOld, int bHorizontal, int bVertical) {
    if (CKvFileInfo* info = fileInfo()) Create(info);
    for (auto& block : m_arrBlock) block->ChangePageInfo(ptNew, ptOld, bHorizontal, bVertical);
    for (auto& block : m_arrOssiaBlock) block->ChangePageInfo(ptNew, ptOld, bHorizontal, bVertical);
    // A zero old width cannot be a divisor, so the symbols then keep their x.
    if (ptOld.x != 0)
        for (auto& msg : m_arrMsg) msg->m_nX = wrap16(MulDiv(msg->m_nX, ptNew.x, ptOld.x));
}

void CKvBlock::ChangePageInfo(POINT ptNew, POINT ptOld, int bHorizontal, int bVertical) {
    if (bHorizontal && ptOld.x != 0) {
        m_rcBlock.left = MulDiv(m_rcBlock.left, ptNew.x, ptOld.x);
        m_rcBlock.right = MulDiv(m_rcBlock.right, ptNew.x, ptOld.x);
        for (std::uint16_t& x : m_arrMeasX) x = wrapU16(MulDiv(x, ptNew.x, ptOld.x));
    }
    if (bVertical && ptOld.y != 0) {
        m_rcBlock.top = MulDiv(m_rcBlock.top, ptNew.y, ptOld.y);
        m_rcBlock.bottom = MulDiv(m_rcBlock.bottom, ptNew.y, ptOld.y);
        // As in UpdateFontSize, a copy supplies the old gaps while the rows are rebuilt from the
        // top. Each gap passes through GetQuantStaffPos before it is scaled.
        std::vector<std::uint16_t> old = m_arrStaffY;
        for (std::size_t r = 1; r < m_arrStaffY.size(); ++r)
            m_arrStaffY[r] = wrapU16(m_arrStaffY[r - 1] +
                                     MulDiv(GetQuantStaffPos(old[r] - old[r - 1]), ptNew.y, ptOld.y));
    }
    if (bHorizontal || bVertical) UpdateMeasXY(1, 0, 0);
}

// Decision: the first block's left offset is the page geometry's second layout length.
void CKvDoc::UpdateIndent(short nTop, short nLeft) {
    // Stores the two lengths without moving a block.
    m_pFileInfo->secondLength_ = nLeft;
    m_pFileInfo->firstLength_ = nTop;
}

// Decision: the page geometry keeps no separate screen gaps around a page, so one page on the screen is
// the paper: margins plus usable size.
CSize CKvDoc::GetOnePageScreenSize() const {
    const CKvFileInfo& info = *m_pFileInfo;
    return CSize(info.leftMargin_ + info.usableWidth_ + info.rightMargin_,
                 info.topMargin_ + info.usableHeight_ + info.bottomMargin_);
}

CSize CKvDoc::GetScreenSize() const {
    const CSize one = GetOnePageScreenSize();
    if (!CKvCtrlTool::m_fIsMultiPage) return one;
    constexpr int kPageScreenGap = 50;
    // Pages stand side by side, each followed by a gap, the last one included: 3 pages of 800 give
    // 3 * 800 + 3 * 50 = 2550. The height stays that of one page.
    return CSize(GetPageNum() * one.cx + GetPageNum() * kPageScreenGap, one.cy);
}
