// Vertical spacing of rows and blocks from the page geometry's staff and block distances, with room for the
// verses a row carries, and blocks moved to the next page where the spacing takes them past the bottom of
// theirs; and the extents the editing and the redraw use: note extents, measure redraw rectangles, symbol
// bounding rectangles and page positions.
#include <algorithm>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "engine/editing/kv_doc.h"
#include "engine/editing/page_fit.h"
#include "engine/editing/pitch.h"
#include "engine/editing/structure_edit.h"
#include "engine/harmony/chord_symbol.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_page_links.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/memory_records.h"
#include "engine/model/text_helpers_dc.h"
#include "engine/model/text_records.h"
#include "platform/core/rounding.h"

namespace {

using platform::wrap16;
using platform::wrapU16;

constexpr int kNoteBoxHalf = 5;       // nMode 0: a 10 x 10 box around a note
constexpr int kNoteBoxGrowth = 12;    // other modes: the drawn box grown by 12
constexpr int kBeamBoxGrowth = 5;
constexpr int kTupletPointGrowth = 10;
constexpr int kMaxParentDepth = 32;   // symbols nest no deeper (the stream reader refuses deeper nesting)

int lines(const CKvBlock& block, int row) {
    const CKvStaff* staff = block.m_pStaffArray->GetAt(row);
    return staff ? staff->m_byLines : 5;
}

// Rebuilds the row offsets: row 0 at (lines - 1) sp, each later row r `step(r, lines)` below the one before.
template <typename Step>
void layRows(CKvBlock& block, int sp, Step step) {
    const int rows = block.GetStaffNum();
    block.m_arrStaffY.assign(static_cast<std::size_t>(rows), 0);
    int y = 0;
    for (int r = 0; r < rows; ++r) {
        const int n = lines(block, r);
        y = r == 0 ? (n - 1) * sp : y + step(r, n);
        block.m_arrStaffY[static_cast<std::size_t>(r)] = wrapU16(y);
        y = wrap16(y);
    }
}

CRect ordered(int l, int t, int r, int b) {
    CRect rect(l, t, r, b);
    rect.NormalizeRect();
    return rect;
}

std::int16_t signedWord(std::uint16_t w) { return static_cast<std::int16_t>(w); }

template <typename F>
void forEachMemberWithFlag(CKvMsg& msg, F f) {
    for (short i = 0; i < msg.GetMsgNum(); ++i) {
        const std::uint8_t flag = msg.m_arrHandle[static_cast<std::size_t>(i)].flag;
        CKvMsg* member = msg.GetMsg(i);
        if (!member) {
            --i;
            continue;
        }
        f(*member, flag);
    }
}

CKvMeas* parentMeasure(const CKvMsg& msg) {
    return msg.m_nParentType == ObjType::Measure ? dynamic_cast<CKvMeas*>(msg.m_pParent) : nullptr;
}

// Room a row's verses take below it. A verse line holds its syllables from its offset under the bottom line
// down by a line of the syllables' font with a quarter of leading; the next staff keeps, above its top line,
// room for a note a ledger line up with its stem raised or for a chord name, and a line space clear of the
// verse.
constexpr int kDefaultLyricPoints = 13;  // a syllable's size below 1 point is drawn at this size
constexpr int kRoomAboveNextStaff = 6;   // line spaces: a ledger note and its stem or a chord name, and a space
constexpr int kFallbackResolution = 96;  // dots per inch of a document without a resolution

// The lowest point of the syllables under the row's measures shown in the block, in logical units below the
// row's bottom line; nothing when the row holds no syllable on a verse line it has.
std::optional<int> lowestVerse(const CKvBlock& block, int row, int resolution) {
    const CKvStaff* staff = block.m_pStaffArray && row >= 0 ? block.m_pStaffArray->GetAt(row) : nullptr;
    if (!staff) return std::nullopt;
    std::optional<int> lowest;
    const auto visit = [&](auto& self, CKvMsg& msg, const CKvMeas& meas, int depth) -> void {
        if (depth > kMaxParentDepth) return;
        for (short k = 0; k < msg.GetMsgNum(); ++k) {
            CKvMsg* child = msg.GetMsg(k);
            if (!child) continue;
            if (child->m_nKind == MsgKind::Text) {
                const std::optional<int> line = quorbel::lyricLineY(meas, child->m_nY);
                const std::optional<quorbel::LyricRecord> record =
                    quorbel::readLyricRecord(std::as_const(*child).head());
                if (!line || !record) continue;
                const int points = record->size < 1 ? kDefaultLyricPoints : record->size;
                const int height = (points * resolution * 5 + kPointsPerInch * 4 - 1) / (kPointsPerInch * 4);
                lowest = std::max(lowest.value_or(*line + height), *line + height);
            } else {
                self(self, *child, meas, depth + 1);
            }
        }
    };
    for (int j = 0; j < block.m_nMeasNum; ++j) {
        CKvMeas* meas = staff->GetMeas(static_cast<long>(block.m_nFirstMeas) + j);
        if (!meas) continue;
        for (short i = 0; i < meas->GetMsgNum(); ++i)
            if (CKvMsg* msg = meas->GetMsg(i)) visit(visit, *msg, *meas, 0);
    }
    return lowest;
}

int lastRow(const CKvBlock& block) {
    return static_cast<int>(block.m_arrStaffY.size()) - 1;
}

// The vertical resolution of the block's document, in dots per inch.
int resolutionOf(const CKvBlock& block) {
    const CKvDoc* doc = block.m_pPage ? block.m_pPage->m_pDoc : (block.m_pSystem ? block.m_pSystem->m_pDoc : nullptr);
    return doc && doc->m_CtrlTool.resolutionY_ > 0 ? static_cast<int>(doc->m_CtrlTool.resolutionY_)
                                                   : kFallbackResolution;
}

// The free room below a row: `gap`, or more where the row's verses reach down so far that the next staff's
// notes would meet them.
int roomBelow(const CKvBlock& block, int row, int gap, int sp) {
    const std::optional<int> lowest = lowestVerse(block, row, resolutionOf(block));
    return lowest ? std::max(gap, *lowest + kRoomAboveNextStaff * sp) : gap;
}

// A chord name is drawn in the view's chord font, 12 points: its root letter and accidental reach an em of
// that font above the baseline, each line of tensions stacked over the first three quarters of an em more.
// Across the page it takes about two thirds of an em a character (root, accidental, suffix, "/" and the bass
// letter and its accidental) and an em for a column of tensions. Its box exists only once it is drawn, after
// the spacing: the spacing takes it from the name's record (see the chord name drawing).
constexpr int kChordNamePoints = 12;

CRect chordNameBox(const CKvMsg& msg, int resolution) {
    const int em = (kChordNamePoints * resolution + kPointsPerInch - 1) / kPointsPerInch;
    const int tensionLines = std::max(0, static_cast<int>(msg.m_nY2));
    const bool accidental = (msg.m_wValue & 0xFF) != 0;
    const bool bass = msg.m_nX2 >= 0;
    const int characters = 1 + (accidental ? 1 : 0) + static_cast<int>(std::min<std::uint32_t>(msg.m_dwLinkID, 16)) +
                           (bass ? 2 + (msg.m_nX2 > 0 ? 1 : 0) : 0);
    const int width = characters * em * 2 / 3 + (tensionLines > 0 ? em : 0);
    const int height = em + std::max(0, tensionLines - 1) * em * 3 / 4;
    return CRect(0, -height, width, 0);
}

// A chord symbol's name stands at its y scaled by its size, as the symbol's drawing places it; its root letter
// and the accidentals and digits raised beside it reach about an em of its 12-point root font (at that size)
// over that baseline. Its box exists only once it is drawn.
int chordSymbolNameTop(const CChordSymbol& symbol, int resolution) {
    const int percent = symbol.m_wSize * 100 / 16;
    const int em = (kChordNamePoints * resolution + kPointsPerInch - 1) / kPointsPerInch;
    return MulDiv(symbol.m_nY, percent, 100) - em * percent / 100;
}

// What a row's symbols reach out of its staff: spans across the page, each with how far it reaches above the
// top line and below the bottom line, in logical units (0 where it stays in the staff). Notes count with their
// stems and half a space for the head and a space across; other symbols of the measures with their control
// rectangles (a hairpin's opening, a picture's box); ending brackets over their measure, with the height they
// are laid out with.
struct Reach {
    int left = 0;
    int right = 0;
    int above = 0;
    int below = 0;
};

std::vector<Reach> reachOf(const CKvBlock& block, int row, int sp) {
    std::vector<Reach> reach;
    const CKvStaff* staff = block.m_pStaffArray && row >= 0 ? block.m_pStaffArray->GetAt(row) : nullptr;
    if (!staff) return reach;
    const int topLine = -(lines(block, row) - 1) * sp;
    const int resolution = resolutionOf(block);
    for (int j = 0; j < block.m_nMeasNum && static_cast<std::size_t>(j + 1) < block.m_arrMeasX.size(); ++j) {
        CKvMeas* meas = staff->GetMeas(static_cast<long>(block.m_nFirstMeas) + j);
        if (!meas) continue;
        const int measLeft = block.m_rcBlock.left + block.m_arrMeasX[static_cast<std::size_t>(j)];
        const auto take = [&](int left, int right, int top, int bottom) {
            const int above = std::max(0, topLine - top);
            const int below = std::max(0, bottom);
            if (above > 0 || below > 0) reach.push_back({measLeft + left, measLeft + right, above, below});
        };
        if (meas->m_byEndingPart != EndingPart::None)
            take(0, block.m_arrMeasX[static_cast<std::size_t>(j + 1)] - block.m_arrMeasX[static_cast<std::size_t>(j)],
                 topLine - meas->m_byReserved4 * sp / 4, 0);
        for (short i = 0; i < meas->GetMsgNum(); ++i) {
            CKvMsg* msg = meas->GetMsg(i);
            if (!msg) continue;
            switch (msg->m_nKind) {
                case MsgKind::Note:
                case MsgKind::Chord:
                case MsgKind::Beam: {
                    int top = std::numeric_limits<int>::max();
                    int bottom = std::numeric_limits<int>::min();
                    msg->GetTopBottom(top, bottom, 0);
                    const int x = meas->MeasXToAbsX(msg->m_nX, msg->m_nKind);
                    const int x2 = msg->m_nKind == MsgKind::Beam ? meas->MeasXToAbsX(msg->m_nX2, msg->m_nKind) : x;
                    if (top <= bottom) take(std::min(x, x2) - sp, std::max(x, x2) + sp, top - sp / 2, bottom + sp / 2);
                    break;
                }
                case MsgKind::Rest:
                case MsgKind::Text:
                    break;  // rests stand in the staff; verses are spaced by their lines
                case MsgKind::ChordNameText: {
                    const CRect box = chordNameBox(*msg, resolution);
                    const int x = meas->GetRealPosX(msg);
                    take(x + box.left, x + box.right, msg->m_nY + box.top, msg->m_nY + box.bottom);
                    break;
                }
                default: {
                    // A symbol read from a file has its control rectangles made when the score is first drawn,
                    // after this spacing: they are made here where it has none.
                    if (msg->m_nCtrlNum == 0 || msg->m_arrCtrlPoint.size() < msg->m_nCtrlNum) msg->MakeMsgCtrlPoint();
                    const CRect box = msg->GetRectBounding(meas, 0, 0, 255);
                    if (!box.IsRectEmpty()) take(box.left, box.right, box.top, box.bottom);
                    break;
                }
            }
        }
    }
    return reach;
}

// The room from a row's bottom line to the top line of the staff under it: `gap`, more under verses (see
// roomBelow), and more where what the row holds under it and what the next staff holds over it reach so far
// that they would meet where they stand across the page, a line space kept between them. The verses under the
// row count as reaching down across the whole page.
int roomBetween(const CKvBlock& upper, int upperRow, const CKvBlock& lower, int lowerRow, int gap, int sp) {
    const int room = roomBelow(upper, upperRow, gap, sp);
    std::vector<Reach> under = reachOf(upper, upperRow, sp);
    if (const std::optional<int> verses = lowestVerse(upper, upperRow, resolutionOf(upper)))
        under.push_back({std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0, *verses});
    const std::vector<Reach> over = reachOf(lower, lowerRow, sp);
    int needed = 0;
    for (const Reach& u : under) needed = std::max(needed, u.below);
    for (const Reach& o : over) needed = std::max(needed, o.above);
    for (const Reach& u : under)
        for (const Reach& o : over)
            if (u.left < o.right && o.left < u.right) needed = std::max(needed, u.below + o.above);
    return needed > 0 ? std::max(room, needed + sp) : room;
}

}  // namespace


// ---- rows and blocks ----------------------------------------------------------------------------------------

void CKvBlock::OrderSpace() {
    const int sp = lineSpace();
    const int d = staffDistance();
    layRows(*this, sp, [&](int r, int n) { return (n - 1) * sp + roomBelow(*this, r - 1, d * sp, sp); });
    UpdateMeasXY(1, 1, 1);
}

void CKvBlock::StaffSpaceOrder(short gap) {
    const int sp = lineSpace();
    layRows(*this, sp, [&](int r, int n) { return (n - 1) * sp + roomBelow(*this, r - 1, gap, sp); });
    UpdateMeasXY(1, 0, 1);
}

void CKvPage::OrderBlockSpace() {
    const CKvFileInfo* info = quorbel::pageDocFileInfo(m_pDoc);
    if (!info || m_arrBlock.empty()) return;
    const int sp = quorbel::pageDocLineSpace(m_pDoc);
    const int gap = info->blockDistance_ * sp;
    int top = info->firstLength_;
    for (std::size_t k = 0; k < m_arrBlock.size(); ++k) {
        CKvBlock& block = *m_arrBlock[k];
        if (k > 0) {
            const CKvBlock& above = *m_arrBlock[k - 1];
            top =
                wrap16(above.m_rcBlock.top + above.lastRowY()) + roomBetween(above, lastRow(above), block, 0, gap, sp);
        }
        block.m_rcBlock.top = top;
    }
}

void CKvDoc::UpdateStaffSpace(short nLines) {
    m_pFileInfo->staffDistance_ = static_cast<std::uint16_t>(nLines);
    const std::int16_t gap = wrap16(m_nLineSpace * nLines);
    for (short p = 0; p < GetPageNum(); ++p) {
        int shift = 0;
        for (auto& block : GetPage(p)->m_arrBlock) {
            const int oldBottom = block->m_rcBlock.bottom;
            block->StaffSpaceOrder(gap);
            const int growth = block->m_rcBlock.bottom - oldBottom;
            block->m_rcBlock.OffsetRect(0, shift);
            shift += growth;
        }
    }
}

void CKvDoc::UpdateBlockSpace(short nLines) {
    m_pFileInfo->blockDistance_ = static_cast<std::uint16_t>(nLines);
    const std::int16_t gap = wrap16(m_nLineSpace * nLines);
    for (short p = 0; p < GetPageNum(); ++p) {
        auto& blocks = GetPage(p)->m_arrBlock;
        for (std::size_t k = 1; k < blocks.size(); ++k) {
            const CKvBlock& above = *blocks[k - 1];
            const int top = wrap16(above.lastRowY() + above.m_rcBlock.top +
                                   roomBetween(above, lastRow(above), *blocks[k], 0, gap, m_nLineSpace));
            blocks[k]->m_rcBlock.OffsetRect(0, top - blocks[k]->m_rcBlock.top);
        }
    }
}

void CKvDoc::UpdateScoreSpace(short nStaff, short nBlock) {
    UpdateStaffSpace(nStaff);
    UpdateBlockSpace(nBlock);
    quorbel::keepBlocksOnPages(*this);
    m_bChanged = 1;
}

namespace quorbel {

int chordNamesOverEnding(CKvMeas& first, int sp, int resolution) {
    const CKvStaff* staff = first.staff();
    const int topLine = -((staff ? staff->m_byLines : 5) - 1) * sp;
    int above = 0;
    for (CKvMeas* meas = &first; meas;) {
        for (short i = 0; i < meas->GetMsgNum(); ++i) {
            const CKvMsg* msg = meas->GetMsg(i);
            if (!msg) continue;
            if (msg->m_nKind == MsgKind::ChordNameText)
                above = std::max(above, topLine - (msg->m_nY + chordNameBox(*msg, resolution).top));
            const auto* symbol = dynamic_cast<const CChordSymbol*>(msg);
            if (symbol && symbol->m_bShowName)
                above = std::max(above, topLine - chordSymbolNameTop(*symbol, resolution));
        }
        if (!staff || meas->m_byEndingPart == EndingPart::Single || meas->m_byEndingPart == EndingPart::Last) break;
        const long index = meas->indexInStaff();
        CKvMeas* next = index >= 0 && index + 1 < staff->GetMeasNum() ? staff->GetMeas(index + 1) : nullptr;
        meas = next && (next->m_byEndingPart == EndingPart::Middle || next->m_byEndingPart == EndingPart::Last)
                   ? next
                   : nullptr;
    }
    return above;
}

int reachUnderLastRow(const CKvBlock& block) {
    const int row = lastRow(block);
    int below = lowestVerse(block, row, resolutionOf(block)).value_or(0);
    for (const Reach& r : reachOf(block, row, block.lineSpace())) below = std::max(below, r.below);
    return std::max(0, below);
}

bool keepBlocksOnPages(CKvDoc& doc) {
    if (!doc.m_pFileInfo) return false;
    const int sp = doc.m_nLineSpace;
    const int gap = doc.m_pFileInfo->blockDistance_ * sp;
    // The lowest point of a block: its last row's bottom line, or the verses under it.
    const auto bottomOf = [&](const CKvBlock& block) {
        const int resolution =
            doc.m_CtrlTool.resolutionY_ > 0 ? static_cast<int>(doc.m_CtrlTool.resolutionY_) : kFallbackResolution;
        const std::optional<int> verses = lowestVerse(block, lastRow(block), resolution);
        return block.m_rcBlock.top + block.lastRowY() + std::max(0, verses.value_or(0));
    };
    bool moved = false;
    for (short p = 0; p < doc.GetPageNum(); ++p) {
        CKvPage& page = *doc.GetPage(p);
        if (!page.m_arrOssiaBlock.empty()) continue;
        auto& blocks = page.m_arrBlock;
        // Rectangles beyond what a score file holds (made in memory only) are left as they are: the sums below
        // stay inside int for stored coordinates.
        const auto stored = [](std::int64_t v) { return v >= -kMaxStoredCoordinate && v <= kMaxStoredCoordinate; };
        if (!stored(page.m_rcPage.top) || !stored(page.m_rcPage.bottom) ||
            !std::all_of(blocks.begin(), blocks.end(), [&](const auto& b) { return stored(b->m_rcBlock.top); }))
            continue;
        const int height = page.m_rcPage.Height();
        if (height <= 0) continue;  // a page without a usable height gives no bottom to keep to
        std::size_t first = 1;
        while (first < blocks.size() && bottomOf(*blocks[first]) <= height) ++first;
        if (first >= blocks.size()) continue;
        CKvPage* next = p + 1 < doc.GetPageNum() ? doc.GetPage(static_cast<short>(p + 1))
                                                 : insertNewPageAt(doc, doc.GetPageNum(), false);
        if (!next || !next->m_arrOssiaBlock.empty()) continue;
        // The moved blocks open the next page where its first block stood (at the first block's distance from
        // the top on an empty page), each keeping its gap to the one before; the page's own blocks follow.
        // Room for them is made before any moves: without it the blocks stay where they are.
        auto& into = next->m_arrBlock;
        std::vector<std::unique_ptr<CKvBlock>> moving;
        try {
            moving.reserve(blocks.size() - first);
            into.reserve(into.size() + blocks.size() - first);
        } catch (const std::bad_alloc&) {
            ReportEngineError(kEngineErrorOutOfMemory);
            break;
        }
        int top = into.empty() ? doc.m_pFileInfo->firstLength_ : into.front()->m_rcBlock.top;
        const int shift = top - blocks[first]->m_rcBlock.top;
        for (std::size_t k = first; k < blocks.size(); ++k) {
            blocks[k]->m_rcBlock.OffsetRect(0, shift);
            blocks[k]->m_pPage = next;
            moving.push_back(std::move(blocks[k]));
        }
        blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(first), blocks.end());
        const CKvBlock* above = moving.back().get();
        for (auto& block : into) {
            top = above->m_rcBlock.top + above->lastRowY() + roomBetween(*above, lastRow(*above), *block, 0, gap, sp);
            block->m_rcBlock.OffsetRect(0, top - block->m_rcBlock.top);
            above = block.get();
        }
        into.insert(into.begin(), std::make_move_iterator(moving.begin()), std::make_move_iterator(moving.end()));
        moved = true;
    }
    if (moved) doc.UpdateMeasXY(-1);
    return moved;
}

}  // namespace quorbel

void CKvDoc::UpdateMsgCtrlRect() {
    CKvSystem* system = mainSystem();
    if (!system || !system->m_pStaffArray) return;
    for (CKvStaff* staff : system->m_pStaffArray->items()) {
        if (!staff) continue;
        for (const auto& meas : staff->measures()) {
            for (short i = 0; i < meas->GetMsgNum(); ++i) {
                CKvMsg* msg = meas->GetMsg(i);
                if (!msg) {
                    --i;
                    continue;
                }
                msg->UpdateMsgCtrlRect();
            }
        }
    }
}

// ---- extents ------------------------------------------------------------------------------------------------

void CKvMsg::GetTopBottom(int& top, int& bottom, int bSkipOwn) {
    switch (m_nKind) {
    case MsgKind::Note: {
        int v = m_nY;
        if ((m_nStem > 0 && m_nY >= 0) || (m_nStem <= 0 && m_nY < 0)) v = wrap16(m_nY + m_nStem);
        top = std::min(top, v);
        bottom = std::max(bottom, v);
        break;
    }
    case MsgKind::Beam:
        if (!bSkipOwn) {
            top = std::min({top, static_cast<int>(m_nY), static_cast<int>(m_nY2)});
            bottom = std::max({bottom, static_cast<int>(m_nY), static_cast<int>(m_nY2)});
        }
        break;
    case MsgKind::Chord:
        break;
    default:
        return;
    }
    forEachMemberWithFlag(*this, [&](CKvMsg& member, std::uint8_t) { member.GetTopBottom(top, bottom, 1); });
}

CRect CKvMeas::GetRealMeasRect(int bSkipBeamEnds) {
    CRect r = m_rcMeas;
    int top = 0;
    int bottom = 0;
    for (short i = 0; i < GetMsgNum(); ++i) {
        CKvMsg* msg = GetMsg(i);
        if (!msg) {
            --i;
            continue;
        }
        msg->GetTopBottom(top, bottom, bSkipBeamEnds);
    }
    r.bottom = std::max<int>(r.bottom, m_nTop + bottom);
    const CKvStaff* own = staff();
    const int percent = own ? own->m_wValue : 100;
    r.top -= MulDiv(r.bottom - r.top, percent, 100);
    r.bottom += MulDiv(r.bottom - r.top, percent, 100);
    r.left -= (r.right - r.left) >> 1;
    r.right += (r.right - r.left) >> 1;
    return r;
}

CRect CKvMsg::GetRectBounding(CKvMeas* pMeas, short dx, short dy, unsigned char nMode) {
    CRect result;
    const auto unite = [&](const CRect& r) { result.UnionRect(result, r); };
    const auto realX = [&](CKvMsg& m) { return pMeas ? pMeas->GetRealPosX(&m) : m.m_nX; };
    const auto members = [&](short mx, short my, unsigned char mode) {
        forEachMemberWithFlag(*this, [&](CKvMsg& member, std::uint8_t flag) {
            if ((member.m_nKind == MsgKind::Tie || member.m_nKind == MsgKind::Slur) && flag == 0) return;
            if (member.m_nKind == MsgKind::MeasTuplet && static_cast<std::uint32_t>(member.m_nStem) != m_dwMsgID)
                return;
            unite(member.GetRectBounding(pMeas, mx, my, mode));
        });
    };
    switch (m_nKind) {
    case MsgKind::Note:
    case MsgKind::Rest:
    case MsgKind::MultiMeasRest: {
        const std::int16_t x = wrap16(realX(*this) + dx);
        const std::int16_t y = wrap16(m_nY + dy);
        if (nMode == 0) return CRect(x - kNoteBoxHalf, y - kNoteBoxHalf, x + kNoteBoxHalf, y + kNoteBoxHalf);
        CRect box = ordered(x - signedWord(m_wLayoutD), y + signedWord(m_wLayoutA), x + signedWord(m_wLayoutC),
                            y + signedWord(m_wLayoutB));
        box.InflateRect(kNoteBoxGrowth, kNoteBoxGrowth);
        unite(box);
        if (nMode == 2 || nMode == 255) members(x, y, 255);
        return result;
    }
    case MsgKind::MeasTuplet: {
        CKvMsg* start = m_pSystem ? m_pSystem->GetMsgFromMap(m_dwLinkID) : nullptr;
        CKvMsg* end = m_pSystem ? m_pSystem->GetMsgFromMap(static_cast<std::uint32_t>(m_nStem)) : nullptr;
        if (!start || !end || !pMeas) return result;
        const int x1 =
            wrap16(pMeas->m_nHeaderWidth + m_nX + dx - pMeas->MeasXToAbsX(wrap16(end->m_nX - start->m_nX), 1));
        const int x2 = wrap16(m_nX2 + dx);
        const int y1 = wrap16(signedWord(start->m_wLayoutA) + start->m_nY - end->m_nY + m_nY + dy);
        const int y2 = wrap16(signedWord(end->m_wLayoutA) + m_nY2 + dy);
        const int side = signedWord(m_wLayoutB);
        unite(ordered(x1 - 1, y1, x1 + 1, y1 + side));
        unite(ordered(x2 - 1, y2, x2 + 1, y2 + side));
        const int mx = ((x1 + x2) >> 1) + signedWord(m_wLayoutD);
        const int my = ((y1 + y2) >> 1) + signedWord(m_wLayoutA);
        unite(
            CRect(mx - kTupletPointGrowth, my - kTupletPointGrowth, mx + kTupletPointGrowth, my + kTupletPointGrowth));
        return result;
    }
    case MsgKind::Beam: {
        const int left = pMeas ? pMeas->MeasXToAbsX(m_nX, MsgKind::Beam) : m_nX;
        const int right = pMeas ? pMeas->MeasXToAbsX(m_nX2, MsgKind::Beam) : m_nX2;
        CRect box = ordered(left + dx, m_nY + dy, right + dx, m_nY2 + dy);
        box.InflateRect(kBeamBoxGrowth, kBeamBoxGrowth);
        unite(box);
        members(dx, dy, nMode);
        return result;
    }
    case MsgKind::Chord:
        members(dx, dy, nMode);
        return result;
    default:
        break;
    }
    if (nMode != 255 || m_arrCtrlPoint.empty() || m_nCtrlNum > m_arrCtrlPoint.size()) return result;
    const int ox = (parentMeasure(*this) && pMeas ? pMeas->GetRealPosX(this) : m_nX) + dx;
    const int oy = (m_nKind == MsgKind::Text ? m_nY2 : m_nY) + dy;
    const CPoint c = m_arrCtrlPoint[0]->CenterPoint();
    for (int i = 0; i < m_nCtrlNum; ++i) unite(*m_arrCtrlPoint[static_cast<std::size_t>(i)]);
    if (!result.IsRectEmpty()) result.OffsetRect(ox - c.x, oy - c.y);
    return result;
}

// Decision: a measure that pPage does not show is placed as a page symbol would be, and the out pointers
// are cleared.
CPoint CKvMsg::GetPositionOnPage(CKvPage* pPage, CKvBlock** ppBlock, CKvMeas** ppMeas) {
    const CRect page = pPage ? pPage->m_rcPage : CRect();
    const auto asPageSymbol = [&] { return CPoint(m_nX + page.left, m_nY + page.top); };
    switch (m_nParentType) {
    case ObjType::Measure: {
        CKvMeas* meas = parentMeasure(*this);
        CKvBlock* block = meas && pPage ? pPage->GetBlockOfMeas(meas, nullptr) : nullptr;
        if (ppBlock) *ppBlock = block;
        if (ppMeas) *ppMeas = block ? meas : nullptr;
        if (!block) return asPageSymbol();
        return CPoint(meas->MeasXToAbsX(m_nX, m_nKind) + block->m_rcBlock.left + meas->m_rcMeas.left + page.left,
                      meas->m_nTop + m_nY + block->m_rcBlock.top + page.top);
    }
    case ObjType::Symbol: {
        auto* parent = dynamic_cast<CKvMsg*>(m_pParent);
        if (!parent) return asPageSymbol();
        CKvBlock* block = nullptr;
        CKvMeas* meas = nullptr;
        // A symbol under a symbol: the chain of parents is followed up to its measure, at most 32 levels.
        CPoint at;
        std::vector<CKvMsg*> chain{this};
        for (CKvMsg* up = parent; up && chain.size() <= kMaxParentDepth; up = dynamic_cast<CKvMsg*>(up->m_pParent)) {
            chain.push_back(up);
            if (up->m_nParentType != ObjType::Symbol) break;
        }
        CKvMsg* top = chain.back();
        if (top->m_nParentType == ObjType::Symbol) return asPageSymbol();
        at = top->GetPositionOnPage(pPage, &block, &meas);
        for (std::size_t i = chain.size() - 1; i-- > 0;) {
            CKvMsg& m = *chain[i];
            int y = m.m_nY;
            if (m.m_nKind == MsgKind::Text) {
                const std::optional<int> line = meas ? quorbel::lyricLineY(*meas, m.m_nY) : std::nullopt;
                y = line ? *line : m.m_nY2;
            }
            at.Offset(m.m_nX, y);
        }
        return at;
    }
    default:
        return asPageSymbol();
    }
}

// Decision: a caret measure without that lyric line places the point on its row's bottom line.
CPoint CKvDoc::GetRealRectOfLyrics(CKvMsg* pMsg, short dx, short nLine) {
    if (!pMsg) return CPoint();
    CKvMeas* meas = quorbel::measureOfNote(*pMsg);
    const CRect page = m_pCurPage ? m_pCurPage->m_rcPage : CRect();
    const CRect block = m_pCurBlock ? m_pCurBlock->m_rcBlock : CRect();
    const int line = m_pCurMeas ? quorbel::lyricLineY(*m_pCurMeas, nLine).value_or(0) : 0;
    const int x = (meas ? meas->m_nLeftInset + meas->MeasXToAbsX(pMsg->m_nX, pMsg->m_nKind) : pMsg->m_nX) +
                  page.left + block.left + dx;
    const int y = line + (meas ? meas->m_nTop : 0) + page.top + block.top;
    return CPoint(x, y);
}
