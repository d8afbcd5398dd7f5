// The document-wide steps after the walk of the symbol pass: ties that leave their measure, octave lines
// that may run over block and page ends, and the names of instruments of several staves moved to the
// middle of their staves.
#include <algorithm>
#include <memory>

#include "engine/editing/kv_doc.h"
#include "engine/import/enc_convert_links.h"
#include "engine/import/enc_symbol_values.h"
#include "engine/import/import_support.h"
#include "engine/import/load_progress.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"

using platform::wrap16;
using platform::wrapU16;
using namespace quorbel;
using namespace quorbel::enc;

namespace {

// Three separate passes amend a score whose notes and layout are already built, and each leaves it
// alone when there is no main system. The tie pass tries to bind every deferred file tie to a
// tie-starting note and the following measure, and falls back to a free slur. The octave pass
// takes one staff at a time through all blocks in order, carrying an open line from block to block
// until an end mark or the last block closes it. The name pass shifts points in the first block of
// the first page.
constexpr const char* kOctaveText = "Converting 8va and 8vb ....";

// Null for a staff number outside the system; callers test the result of GetMeas for null in the
// same way.
CKvMeas* nativeMeasure(CKvSystem& system, int staff, long n) {
    if (staff < 0 || staff >= system.GetStaffNum()) return nullptr;
    return system.GetStaff(static_cast<short>(staff))->GetMeas(n);
}

}  // namespace

// Returns 0 only when the engine refuses a fallback slur, which also leaves the later ties
// unprocessed. Ties with short data or without a measure are skipped and the result stays 1.
int EncToKVC_NoneProcTie(CKvDoc& doc, CEncDoc& enc, const ContinuingTies& ties, std::uint8_t) {
    CKvSystem* system = doc.mainSystem();
    if (!system) return 1;
    const std::int32_t s = lineSpace(doc);
    for (const auto& [symbol, index] : ties) {
        if (!symbol || index < 0 || static_cast<std::size_t>(index) >= enc.m_arrMeas.size()) continue;
        const auto sx = symbol->dataI16(0), ex = symbol->dataI16(2);
        const auto height = symbol->dataI8(4);
        if (!sx || !ex || !height) continue;
        const CEncMeas& e = *enc.m_arrMeas[static_cast<std::size_t>(index)];
        CKvMeas* meas = nativeMeasure(*system, symbol->GetStaffIndex(), index);
        if (!meas) continue;
        // The file counts voices from 0, the engine from 1.
        const auto v = static_cast<std::uint8_t>(symbol->WhatIsVoice() + 1);
        const std::int32_t x = std::int32_t{e.m_Meas.byPakArea} + *sx;
        const std::int32_t y = heightHalf(s, *height);
        // byKind is taken as a signed byte and negated: 254 is -2 and gives d = 2, which passes 8
        // to the tie and, with a line space of 20, gives the slur a middle height of 10.
        const std::int32_t d = -static_cast<std::int8_t>(symbol->byKind);
        const auto find = [&](std::int32_t px, std::int32_t py) { return noteAtPlace(*meas, v, px, wrap16(py)); };
        CKvMsg* note = find(x, y);
        CKvMsg* target = nullptr;
        if (note && (note->m_wFlags & MsgFlag::TieStart)) target = note;
        else if (note) target = find(x, y - s / 2);
        // A note tied already or starting no tie: the chord member of the column found, or of the tie's own
        // column, that the tie belongs to.
        const short column = measX(*meas, x, MsgKind::Note);
        if (!target || !(target->m_wFlags & MsgFlag::TieStart) || target->GetTieIndex(1) >= 0)
            target = untiedTieStartInColumn(*meas, v, note ? note->m_nX : column, wrap16(y));
        // The note found may stand in another column than the one computed from the tie's x, so
        // that column gets a search of its own.
        if (!target && note && note->m_nX != column) target = untiedTieStartInColumn(*meas, v, column, wrap16(y));
        // The tie ends in the next measure, at the Encore end x of that measure.
        const auto next = static_cast<std::size_t>(index) + 1;
        // A tie in the last file measure has no end measure; both binding attempts are then passed
        // over and only the slur remains.
        CKvMeas* endMeas = next < enc.m_arrMeas.size() ? nativeMeasure(*system, symbol->GetStaffIndex(), index + 1L) : nullptr;
        const short endX = endMeas ? measX(*endMeas, std::int32_t{enc.m_arrMeas[next]->m_Meas.byPakArea} + *ex, MsgKind::Note) : 0;
        if (target && endMeas && bindFileTie(doc, *target, *meas, *endMeas, endX, d * 4, s)) continue;
        // A second head of the voice at this place went to another voice with its tie.
        CKvMsg* moved = movedTieStart(e, *symbol, *meas, s);
        if (moved && endMeas && bindFileTie(doc, *moved, *meas, *endMeas, endX, d * 4, s)) continue;
        // With no note at the start place the tie is dropped, not drawn as a slur.
        if (!note) continue;
        // The free slur runs past the end of its measure by the Encore end x.
        const std::int32_t w = std::int32_t{e.m_Meas.wMeasDistance} + *ex - e.m_Meas.byPakArea - *sx;
        CKvMsg proto(static_cast<CKvObject*>(meas));
        proto.m_nKind = MsgKind::FreeSlur;
        proto.m_nVoice = v;
        proto.m_wType = 1;
        proto.m_nX = measX(*meas, x, MsgKind::FreeSlur);
        proto.m_nY = wrap16(y);
        // The start lies at byPakArea + sx and the end at wMeasDistance + ex. With 30, 350, 400
        // and 20 that is 380 to 420, a width of 40.
        proto.m_nX2 = wrap16(w);
        proto.m_nY2 = 0;
        proto.m_wValue = wrapU16(w / 2);
        proto.m_dwLinkID = static_cast<std::uint32_t>(MulDiv(s, d, 4));
        proto.m_clrColor = symbolColor(enc, symbol->wColor);
        if (!doc.AddMsg(meas, &proto, 1, 0)) return 0;
    }
    return 1;
}

namespace {

// One staff's octave lines: the open line is a prototype; it is added (copied) into its measure when it
// ends, and simply forgotten when discarded, so nothing is left unowned.
class OctaveLines {
public:
    OctaveLines(CKvDoc& doc, CEncDoc& enc) : doc_(doc), enc_(enc), s_(lineSpace(doc)) {}

    // All line state is cleared first, so a line of one staff cannot run on into the next.
    void staff(int g, const SystemBlocks& blocks) {
        open_.reset();
        measure_ = nullptr;
        r_ = 0;
        CKvSystem& system = *doc_.mainSystem();
        for (const auto& page : blocks) {
            for (CKvBlock* block : page) {
                if (!block) continue;
                const std::int32_t bx = block->m_rcBlock.left;
                const std::int32_t right = block->m_rcBlock.right;
                const std::int32_t width = right - bx;
                const auto column = [&](long i) -> std::int32_t {
                    return i >= 0 && static_cast<std::size_t>(i) < block->m_arrMeasX.size()
                               ? block->m_arrMeasX[static_cast<std::size_t>(i)]
                               : 0;
                };
                for (long c = 0; c < block->m_nMeasNum; ++c) {
                    const long k = long{block->m_nFirstMeas} + c;
                    CKvMeas* meas = nativeMeasure(system, g, k);
                    if (!meas || k >= static_cast<long>(enc_.m_arrMeas.size())) continue;
                    if (open_ && c == 0) {
                        // The line goes on past the block's end.
                        open_->m_nX2 = wrap16(r_ - 3 * s_);
                        // The finished piece has to go out before the next one is set up, because
                        // hand() clears both open_ and measure_.
                        hand();
                        auto next = std::make_unique<CKvMsg>();
                        next->m_nKind = MsgKind::OctaveLine;
                        next->m_wType = lineCode_;
                        next->m_wStyle = 0;
                        next->m_nX = 0;
                        next->m_nX2 = 0;
                        next->m_nY = lineY_;
                        next->m_nY2 = hook_;
                        next->m_clrColor = colour_;
                        // A continued piece takes voice 1, whatever voice the start mark had.
                        next->m_nVoice = 1;
                        open_ = std::move(next);
                        measure_ = meas;
                        // From here r_ counts from the new piece's start, behind the measure's
                        // header, to the right end of this block.
                        r_ = width - meas->m_nHeaderWidth - column(0);
                    }
                    for (const auto& mark : enc_.m_arrMeas[static_cast<std::size_t>(k)]->m_arrSymKind5Low) {
                        if (mark->GetStaffIndex() != g) continue;
                        const auto wx = mark->dataI16(0), wy = mark->dataI16(2);
                        if (!wx || !wy) continue;
                        if (mark->byKind == 16 || mark->byKind == 18) {
                            start(*mark, *meas, *wx, *wy);
                            // r_ is the room from the line's start to the block's right end. With
                            // width 1000, column 300, wx 50 and s_ 20 the line starts at 330 and
                            // r_ is 670.
                            r_ = width - column(c) - *wx + s_;
                        } else if (open_) {
                            // Block width cancels out, leaving end mark minus line start minus
                            // three line spaces. Continuing the numbers above, a mark at column
                            // 600 with wx 40 gives 600 - 1000 - 60 + 670 + 40 = 250, so the line
                            // stops at 580.
                            open_->m_nX2 = wrap16(column(c) - right - 3 * std::int64_t{s_} + r_ + *wx + bx);
                            // The end mark's colour applies to the last piece only; pieces already
                            // handed over keep the start mark's.
                            open_->m_clrColor = symbolColor(enc_, mark->wColor);
                            hand();
                        }
                    }
                }
            }
        }
        // A line without an end mark runs to three line spaces before the right end of the block
        // it last reached.
        if (open_) {
            open_->m_nX2 = wrap16(r_ - 3 * s_);
            hand();
        }
    }

private:
    void start(const CEncSymbol& mark, CKvMeas& meas, std::int32_t wx, std::int32_t wy) {
        // A start after a start discards the open line.
        open_ = std::make_unique<CKvMsg>(static_cast<CKvObject*>(&meas));
        lineCode_ = mark.byKind == 16 ? 1 : 2;
        lineY_ = heightHalf(s_, wy);
        const std::int32_t y = lineY_;
        // The hook is one to two line spaces long, positive for y below 1 and negative otherwise.
        // With s_ 20, y -120 gives 30, and y 60 gives -50, limited to -40. The limits are in order
        // only while s_ is not negative.
        hook_ = wrap16(y < 1 ? std::clamp(-(y + s_ / 2 + 4 * s_), s_, 2 * s_) : std::clamp(s_ / 2 - y, -2 * s_, -s_));
        colour_ = symbolColor(enc_, mark.wColor);
        open_->m_nKind = MsgKind::OctaveLine;
        open_->m_wType = lineCode_;
        open_->m_wStyle = 0;
        open_->m_nVoice = static_cast<std::uint8_t>(mark.WhatIsVoice() + 1);
        open_->m_nX = measX(meas, wx - s_, MsgKind::OctaveLine);
        // A provisional width; each path that hands the line over sets the real one first.
        open_->m_nX2 = wrap16(s_);
        open_->m_nY = lineY_;
        open_->m_nY2 = hook_;
        open_->m_clrColor = colour_;
        measure_ = &meas;
    }

    // The line into its measure (a measure that refuses it, one of a multi-measure rest, drops it).
    void hand() {
        // The result is ignored, so a refused line does not stop the staff.
        if (open_ && measure_) doc_.AddMsg(measure_, open_.get(), 1, 0);
        open_.reset();
        measure_ = nullptr;
    }

    CKvDoc& doc_;
    CEncDoc& enc_;
    std::int32_t s_;
    std::unique_ptr<CKvMsg> open_;
    CKvMeas* measure_ = nullptr;
    std::int32_t r_ = 0;
    // These four values outlive open_, so that a continued piece can repeat the look of the one
    // just handed over.
    std::uint16_t lineCode_ = 1;
    std::int16_t lineY_ = 0;
    std::int16_t hook_ = 0;
    std::uint32_t colour_ = 0;
};

}  // namespace

void EncToKVC_8vab(CKvDoc& doc, LoadProgress* progress, CEncDoc& enc) {
    if (!doc.mainSystem()) return;
    if (progress) progress->OnLoadProgress(0, kOctaveText);
    // The block list is built once and shared by all staves, since adding lines does not change
    // which measures a block holds.
    const SystemBlocks blocks = systemBlocks(doc, enc);
    const int staves = doc.mainSystem()->GetStaffNum();
    OctaveLines lines(doc, enc);
    for (int g = 0; g < staves; ++g) {
        // Progress starts at 10 and stays below 100: four staves report 10, 33, 55 and 78. With no
        // staves the loop body never divides.
        if (progress) progress->OnLoadProgress(MulDiv(90, g, staves) + 10, nullptr);
        lines.staff(g, blocks);
    }
}

void EncToKVC_StaffNamePos_Correction(CKvDoc& doc, CEncDoc& enc) {
    CKvSystem* system = doc.mainSystem();
    if (!system || doc.GetPageNum() < 1) return;
    CKvPage& page = *doc.GetPage(0);
    if (page.GetBlockNum() < 1) return;
    CKvBlock& block = *page.GetBlock(0);
    for (const auto& track : enc.m_arrTrack) {
        const int n = track->m_Track.byStaffNum;
        // Only tracks of two to four staves qualify; the upper bound keeps n - 1 inside
        // m_wStaffIndex.
        if (n < 2 || n > static_cast<int>(track->m_wStaffIndex.size())) continue;
        const int first = track->m_wStaffIndex[0];
        const int last = track->m_wStaffIndex[static_cast<std::size_t>(n - 1)];
        if (first >= system->GetStaffNum() || last >= system->GetStaffNum()) continue;
        // Global staff numbers become rows of this block here; a negative row skips the track.
        const short i = block.GetStaffIndex(system->GetStaff(static_cast<short>(first)));
        const short j = block.GetStaffIndex(system->GetStaff(static_cast<short>(last)));
        if (i < 0 || j < 0) continue;
        if (static_cast<std::size_t>(i) >= block.m_arrStaffNamePt.size() || static_cast<std::size_t>(i) >= block.m_arrStaffY.size() ||
            static_cast<std::size_t>(j) >= block.m_arrStaffY.size())
            continue;
        CPoint* name = block.m_arrStaffNamePt[static_cast<std::size_t>(i)].get();
        if (!name) continue;
        // The shift is relative: rows 160 apart move the name by 80. A second run would move it
        // again, so the pass must run once.
        name->y += (block.rowY(j) - block.rowY(i)) / 2;
    }
}
