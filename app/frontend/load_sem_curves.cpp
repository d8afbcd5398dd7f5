// Ties and slurs, rolled chords, bitmaps of leftover regions, and the point mapping between the page image
// and the new page.
//
// The slur shape clamps what its trigonometry cannot take (a curve of no extent, arcsine arguments outside
// [-1, 1], a radius of 0) and never turns a non-finite value into an integer; a page without an image width
// or deskew divisor maps nothing rather than divide by 0. The inverse of the deskew transform is its exact
// algebraic inverse rounded to the nearest pixel, so that a mapped point comes back where it was (an extra
// unit off the deskewed point or a truncation would move it up to three pixels up and left).
//
// A curve that runs from a note off the end of a system is a tie when the first note of that staff on the
// next system has the same pitch and voice, whether or not the reader found the curve's other half there;
// otherwise the halves stay slurs to the system's end and from its start.
//
// A note tied over the bar line prints no accidental again: it sounds as the note it is tied from, whose sign
// (or the measure's earlier one) the tied note's own measure does not show. A curve from a note to a note at
// the same height in the next measure that has no sign of its own ties them and gives the second the first's
// pitch; only the tied note changes, not the later notes of its measure at that height. Across a system break
// the same holds where the reader found the curve's other half at the start of the next system (a tie's two
// halves); a curve running off the system's end alone ties same pitches only, as a slur does not carry a sign.
//
// The notes at a curve's ends are looked for in the measure of each end: a note a little behind the curve's start
// or ahead of its end. How far is in the measure's units, and at least a few staff spaces, since the units of a
// narrow measure are short and a tie's thin tips are not read. A curve that ends at a measure's closing bar line
// ends at the next measure's first note.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <vector>

#include "app/frontend/load_sem.h"
#include "engine/editing/kv_doc.h"
#include "engine/editing/pitch.h"
#include "engine/model/bitmap_msg.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "platform/core/rounding.h"

namespace {

constexpr std::int32_t kSlurKind = 46;
constexpr std::int32_t kRollKind = 13;
constexpr std::int32_t kRegionKind = 82;
constexpr std::int32_t kSearchStart = 256;     // measure units: no candidate yet
constexpr std::int32_t kAheadLimit = 32;       // measure units a candidate may lie past the point
constexpr std::int32_t kCloseRank = 3;         // candidates this close to the best compete by height
constexpr std::int32_t kFreeStartX = 16;       // layout units: a slur starting in the clef area starts here
constexpr std::int32_t kDeskewShift = 14;      // the transform's 2^14
constexpr std::int32_t kSlopeUnit = 1024;

// A real value as an integer: truncated toward zero; 0 for a value that is not finite; clamped to int32.
std::int32_t truncInt(double v) {
    if (!std::isfinite(v)) return 0;
    v = std::trunc(v);
    if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

std::int32_t roundInt(double v) { return truncInt(std::isfinite(v) ? std::round(v) : v); }

double safeAsin(double v) {
    if (!std::isfinite(v)) return 0.0;
    return std::asin(std::clamp(v, -1.0, 1.0));
}

std::vector<CKvMsg*> membersOf(CKvMsg& m) {
    std::vector<CKvMsg*> out;
    for (short k = 0; k < m.GetMsgNum(); ++k)
        if (CKvMsg* c = m.GetMsg(k); c && c->m_nKind == MsgKind::Note) out.push_back(c);
    return out;
}

// The measure a note or chord stands in (through its beam group).
CKvMeas* measOf(CKvMsg& m) {
    CKvObject* p = m.m_pParent;
    for (int depth = 0; p && depth < 4; ++depth) {
        if (auto* meas = dynamic_cast<CKvMeas*>(p)) return meas;
        p = p->m_pParent;
    }
    return nullptr;
}

bool twoVoices(CKvMeas* meas) {
    if (!meas) return false;
    for (short i = 0; i < meas->GetMsgNum(); ++i) {
        CKvMsg* m = meas->GetMsg(i);
        if (!m) continue;
        if (m->m_nVoice == 2) return true;
        if (m->m_nKind == MsgKind::Beam)
            for (short k = 0; k < m->GetMsgNum(); ++k)
                if (CKvMsg* c = m->GetMsg(k); c && c->m_nVoice == 2) return true;
    }
    return false;
}

// A chord member within reach of y.
bool memberNear(CKvMsg& chord, std::int32_t y, std::int32_t reach) {
    for (CKvMsg* m : membersOf(chord))
        if (std::abs(m->m_nY - y) <= reach) return true;
    return false;
}

long indexOf(CKvMeas* meas) { return meas ? meas->indexInStaff() : -1; }

constexpr int kMostCarriedSemitones = 2;  // a double sharp or double flat against the tied note's own key

}  // namespace

bool CLoadSem::tieable(CKvMsg* a, CKvMsg* b) {
    if (!m_pDoc || !a || !b) return false;
    CKvMeas* ma = a->m_nKind == MsgKind::Note ? quorbel::measureOfNote(*a) : nullptr;
    CKvMeas* mb = b->m_nKind == MsgKind::Note ? quorbel::measureOfNote(*b) : nullptr;
    const int apart = std::abs(int{a->GetMidiKey()} - int{b->GetMidiKey()});
    const unsigned char own = b->GetMidiKey();
    const bool carried = ma && mb && ma->staff() == mb->staff() && mb->indexInStaff() == ma->indexInStaff() + 1 &&
                         a->m_nY == b->m_nY && apart > 0 && apart <= kMostCarriedSemitones &&
                         !signedNotes_.contains({b->m_pSystem, b->m_dwMsgID});
    if (carried) b->SetMidiKey(a->GetMidiKey());
    if (m_pDoc->IsEnableBindByTie(a, b, 0)) return true;
    if (carried) b->SetMidiKey(own);
    return false;
}

SemSlurShape LoadSemSlurShape(std::int32_t W, std::int32_t H, std::int32_t bend, std::int32_t B) {
    // 2-3: the sag of an arc of radius r over the chord c.
    std::int32_t half = W / 2;
    const std::int32_t r = B <= half ? half + 1 : B;
    const double c = std::sqrt(double(H) * H + double(W) * W);
    const double sag = r != 0 ? r - r * std::cos(safeAsin(c / r * 0.5)) : 0.0;
    const std::int32_t sagI = truncInt(sag);
    const double theta = c > 0 ? safeAsin(H / c) : 0.0;
    std::int32_t dy = truncInt(std::sin(theta) * sagI);
    const std::int32_t dx = truncInt(std::cos(theta) * sagI);
    if (std::abs(dy) < 2) dy = H > 0 ? 2 : -2;
    // 4-5.
    const std::int32_t s = bend > 0 ? 1 : -1;
    if (std::abs(H) > 2) half += 5 * s * dy;
    half = std::max(half, 2);
    const std::int32_t g = std::abs(bend) <= 100 ? truncInt(s * dx * 1.8 + H / 2.0) : s * dx + H / 2;
    std::int32_t X = std::max(std::abs(g), 4) * s;
    // 6: strongly bent curves.
    if (std::abs(bend) >= 20) {
        const std::int32_t m = std::clamp(W - 5, 3, 10);
        const std::int32_t u = std::clamp(std::abs(H) / 2, 2, 4);
        if (half < m) half = m;
        else if (half > W - m) half = W - m;
        if (H < 0) {
            if (s < 0) X = std::min(X, H - u);
            else if (X <= 0) X = u;
        } else {
            if (s < 0 && X >= 0) X = -u;
            else if (s > 0) X = std::max(X, H + u);
        }
    }
    return {half, X};
}

const SEM_SYSTEM* CLoadSem::systemOfBlock(std::int32_t block) const {
    if (m_Output.pages.empty()) return nullptr;
    std::int32_t k = 0;
    for (const SEM_SYSTEM& sys : m_Output.pages.front().systems) {
        if (sys.staves.empty()) continue;
        if (k++ == block) return &sys;
    }
    return nullptr;
}

SemPagePlace CLoadSem::LocatePagePoint(std::int32_t kind, std::int32_t x, std::int32_t y) {
    SemPagePlace place;
    if (!m_pCurPage || m_pCurPage->GetBlockNum() == 0) return place;
    // 1-2: the block.
    const std::int32_t yy = LayoutY(y) - m_nTopMargin;
    std::int32_t index = -1;
    if (kind == kSlurKind) {
        index = m_nCurBlock;
    } else {
        std::int32_t best = 0;
        for (short b = 0; b < m_pCurPage->GetBlockNum(); ++b) {
            const CKvBlock* blk = m_pCurPage->GetBlock(b);
            if (!blk) continue;
            const std::int32_t d = std::min(std::abs(blk->m_rcBlock.top - yy), std::abs(blk->m_rcBlock.bottom - yy));
            if (index < 0 || d < best) {
                index = b;
                best = d;
            }
        }
    }
    if (index < 0 || index >= m_pCurPage->GetBlockNum()) return place;
    CKvBlock* block = m_pCurPage->GetBlock(static_cast<short>(index));
    const SEM_SYSTEM* sys = systemOfBlock(index);
    if (!block || !sys || block->GetStaffNum() == 0) return place;
    // 3: the staff.
    const std::int32_t r = yy - block->m_rcBlock.top;
    std::int32_t staff = 0;
    const std::int32_t space = lineSpace();
    for (std::int32_t j = 0; j + 1 < block->GetStaffNum(); ++j) {
        const CKvStaff* below = block->GetStaff(static_cast<short>(j + 1));
        const std::int32_t size = below ? below->m_wValue : 100;
        const std::int32_t lines = below ? below->m_byLines : 5;
        const std::int32_t h = MulDiv(space, size, 100) * (lines - 1);
        const std::int32_t boundary = block->rowY(j) + ((block->rowY(j + 1) - h - block->rowY(j)) >> 1);
        if (r <= boundary) break;
        staff = j + 1;
    }
    if (static_cast<std::size_t>(staff) >= sys->staves.size() || sys->staves[static_cast<std::size_t>(staff)].measures.empty())
        return place;
    // 4: the measure.
    std::int32_t measX = 0;
    CKvMeas* meas = LocateMeasure(*block, staff, sys->staves[static_cast<std::size_t>(staff)].measures.front(),
                                  x - sys->left, kind, &measX);
    if (!meas) return place;
    place.meas = meas;
    place.block = block;
    place.blockIndex = index;
    place.staff = staff;
    place.measIndex = m_nLastMeasIndex;
    place.measX = measX;
    place.y = r - block->rowY(staff);
    return place;
}

CKvMsg* CLoadSem::FindNearestNote(CKvBlock& block, std::int32_t side, POINT pt) {
    POINT rel{};
    int row = 0;
    short col = 0;
    CKvMeas* meas = block.GetNearMeasFromPoint(pt, &rel, &row, &col);
    m_nFoundStaff = row;
    m_nFoundY = rel.y;
    if (!meas) return nullptr;
    const std::int32_t ss = m_nStaffSize;
    std::int32_t p = meas->AbsXToMeasX(platform::wrap16(rel.x), MsgKind::Note) - lineSpace() / 2;
    // A candidate lies at most kAheadLimit measure units past the point, or a few staff spaces where that is more:
    // a narrow measure's units are short. A tie over a bar line may end well before the note it ties to, and one
    // from a whole note starts past the wide head, whose place is its left edge, and past the tie's thin tip.
    const std::int32_t aheadSpaces = side != 0 ? 3 : 4;
    const auto aheadIn = [&](CKvMeas& m) {
        return std::max<std::int32_t>(
            kAheadLimit, MulDiv(aheadSpaces * lineSpace(), kMeasXUnits, std::max(m.widthForKind(MsgKind::Note), 1)));
    };
    std::int32_t ahead = aheadIn(*meas);
    struct Candidate {
        CKvMsg* msg;
        std::int32_t d;
    };
    std::vector<Candidate> candidates;
    std::int32_t best = kSearchStart;
    const auto examine = [&](CKvMsg& m) {
        m_nVoiceCount = m.m_nVoice == 0 ? 1 : m.m_nVoice;
        const std::int32_t d = side != 0 ? m.m_nX - p : p - m.m_nX;
        if (d <= -2 * ss || d >= ahead) return;
        candidates.push_back({&m, std::abs(d)});
        best = std::min(best, std::abs(d));
    };
    const auto examineAll = [&](CKvMeas& in) {
        for (short i = 0; i < in.GetMsgNum(); ++i) {
            CKvMsg* m = in.GetMsg(i);
            if (!m) continue;
            if (m->m_nKind == MsgKind::Beam) {
                for (short k = 0; k < m->GetMsgNum(); ++k)
                    if (CKvMsg* c = m->GetMsg(k); c && (c->m_nKind == MsgKind::Note || c->m_nKind == MsgKind::Chord))
                        examine(*c);
            } else if (m->m_nKind == MsgKind::Note || m->m_nKind == MsgKind::Chord) {
                examine(*m);
            }
        }
    };
    examineAll(*meas);
    // A curve that ends at the measure's closing bar line with no note ahead of it in the measure ends at the
    // next measure of the block's row: its end is looked for from that measure's first place.
    if (best >= kSearchStart && side != 0 && p + lineSpace() / 2 >= kMeasXUnits && meas->staff()) {
        const long next = meas->indexInStaff() + 1;
        if (next < block.m_nFirstMeas + block.m_nMeasNum)
            if (CKvMeas* after = meas->staff()->GetMeas(next)) {
                p = -lineSpace() / 2;
                ahead = aheadIn(*after);
                examineAll(*after);
            }
    }
    if (best >= kSearchStart) return nullptr;
    const std::int32_t reach = ss * 5 / 2;
    CKvMsg* chosen = nullptr;
    std::int32_t nearest = 0;
    for (const Candidate& c : candidates) {
        if (c.d - best > kCloseRank) continue;
        const std::int32_t dy = std::abs(c.msg->m_nY - m_nFoundY);
        if (c.msg->m_nKind == MsgKind::Note && dy >= reach) continue;
        if (!chosen || dy < nearest) {
            chosen = c.msg;
            nearest = dy;
        }
    }
    return chosen;
}

void CLoadSem::addSlur(CKvBlock& block, const SemPagePlace& start, const SemPagePlace& end, const SEM_CURVE& curve,
                       POINT startAbs, CKvMsg* first, CKvMsg* second) {
    std::int32_t W = LayoutX(std::int64_t{curve.endX} - curve.startX);
    const std::int32_t H = LayoutY(std::int64_t{curve.endY} - curve.startY);
    const std::int32_t firstWidth =
        block.m_arrMeasX.size() > 1 ? block.m_arrMeasX[1] - block.m_arrMeasX[0] : 0;
    // 1: ends in other measures, and a slur starting in the clef area.
    if (first && second && start.measIndex != end.measIndex && start.measIndex == 0) {
        if (CKvMeas* m2 = measOf(*second))
            W = m2->MeasXToAbsX(second->m_nX, kSlurKind) + firstWidth - start.measX;
    } else if (!first && start.measIndex == 0 && start.measX < kFreeStartX) {
        startAbs.x = block.m_rcBlock.left + (block.m_arrMeasX.empty() ? 0 : block.m_arrMeasX[0]) + kFreeStartX;
        W = LayoutX(std::int64_t{curve.endX} - curve.startX) + start.measX - kFreeStartX;
    }
    // A curve starts no farther left than the notes of its measure (not in the clef and key area of the
    // block's first measure) and ends no farther right than the block.
    if (start.measIndex == 0 && start.meas) {
        const std::int32_t contentLeft = block.m_rcBlock.left + (block.m_arrMeasX.empty() ? 0 : block.m_arrMeasX[0]) +
                                         start.meas->m_nHeaderWidth;
        if (startAbs.x < contentLeft) {
            W -= contentLeft - startAbs.x;
            startAbs.x = contentLeft;
        }
    }
    if (!block.m_arrMeasX.empty()) W = std::min<std::int32_t>(W, block.m_rcBlock.left + block.m_arrMeasX.back() - startAbs.x);
    if (W < lineSpace()) return;
    const SemSlurShape shape = LoadSemSlurShape(W, H, curve.bend, std::abs(LayoutX(curve.bend)));
    // 7.
    CKvMsg slur;
    slur.m_nKind = MsgKind::FreeSlur;
    slur.m_nX2 = platform::wrap16(W);
    slur.m_nY2 = platform::wrap16(H);
    slur.m_wValue = platform::wrapU16(shape.half);
    slur.m_dwLinkID = static_cast<std::uint32_t>(shape.control);
    // Line width 1: the sub-type word, and the thickness field (points) the renderer draws by (0 is dotted).
    slur.m_wType = 1;
    POINT within{};
    CKvMeas* meas = m_pDoc->GetPointedMeas(startAbs, &within, 1, nullptr);
    if (!meas) return;
    slur.m_nX = meas->AbsXToMeasX(platform::wrap16(within.x), kSlurKind);
    slur.m_nY = platform::wrap16(within.y);
    // The symbol copy leaves the thickness field behind: it is set on the added slur.
    if (CKvMsg* added = m_pDoc->AddMsg(meas, &slur, 1, 0)) added->m_dwReserved = 1;
}

void CLoadSem::closeOpenCurves(std::vector<SemOpenCurve>& open, CKvBlock* block) {
    const std::int16_t* shape = m_pDoc->m_CtrlTool.proportions_ + CKvCtrlTool::kTieShapeFirst;
    const int height = shape[2], inset = shape[1], gap = shape[0];
    for (SemOpenCurve& o : open) {
        bool tied = false;
        CKvStaff* staff = block && o.start.staff < block->GetStaffNum() ? block->GetStaff(static_cast<short>(o.start.staff)) : nullptr;
        if (CKvMeas* meas = staff ? staff->GetMeas(block->m_nFirstMeas) : nullptr) {
            // The notes at the measure's first place.
            std::optional<std::int32_t> firstX;
            std::vector<CKvMsg*> notes;
            const auto examine = [&](CKvMsg& m) {
                if (m.m_nKind != MsgKind::Note && m.m_nKind != MsgKind::Chord) return;
                if (!firstX || m.m_nX < *firstX) {
                    firstX = m.m_nX;
                    notes.clear();
                }
                if (m.m_nX != *firstX) return;
                if (m.m_nKind == MsgKind::Note) notes.push_back(&m);
                else
                    for (CKvMsg* member : membersOf(m)) notes.push_back(member);
            };
            for (short i = 0; i < meas->GetMsgNum(); ++i) {
                CKvMsg* m = meas->GetMsg(i);
                if (!m) continue;
                if (m->m_nKind == MsgKind::Beam) {
                    for (short k = 0; k < m->GetMsgNum(); ++k)
                        if (CKvMsg* c = m->GetMsg(k)) examine(*c);
                } else {
                    examine(*m);
                }
            }
            const int side = o.curve.bend > 0 ? 2 : 1;
            for (CKvMsg* n : notes)
                if (!(n->m_wFlags & MsgFlag::TieEnd) && m_pDoc->IsEnableBindByTie(o.note, n, 0) &&
                    m_pDoc->BindNoteByTie(o.note, n, height, inset, gap, 1, 0, side)) {
                    tied = true;
                    break;
                }
        }
        if (!tied) addSlur(*o.block, o.start, o.end, o.curve, o.startAbs, o.first, nullptr);
    }
    open.clear();
}

void CLoadSem::CreateTiesAndSlurs(CKvBlock& block, const SEM_SYSTEM& system) {
    const std::int32_t ss = m_nStaffSize;
    const std::int16_t* shape = m_pDoc->m_CtrlTool.proportions_ + CKvCtrlTool::kTieShapeFirst;
    const int height = shape[2], inset = shape[1], gap = shape[0];
    // The curves the block before left open; those that end at a note here are ties.
    std::vector<SemOpenCurve> before = std::move(m_arrOpenCurves);
    m_arrOpenCurves.clear();
    const auto absPoint = [&](const SemPagePlace& p, std::int32_t relY) {
        const std::int32_t measLeft =
            static_cast<std::size_t>(p.measIndex) < block.m_arrMeasX.size() ? block.m_arrMeasX[static_cast<std::size_t>(p.measIndex)] : 0;
        return POINT{block.m_rcBlock.left + measLeft + p.measX, block.m_rcBlock.top + LayoutY(relY)};
    };
    for (const SEM_CURVE& curve : system.curves) {
        // 1.
        const SemPagePlace start = LocatePagePoint(kSlurKind, system.left + curve.startX, system.top + curve.startY);
        const SemPagePlace end = LocatePagePoint(kSlurKind, system.left + curve.endX, system.top + curve.endY);
        if (!start.meas || !end.meas) continue;
        const POINT startAbs = absPoint(start, curve.startY);
        const POINT endAbs = absPoint(end, curve.endY);
        const int side = curve.bend > 0 ? 2 : 1;
        const bool longEnough = LayoutX(std::int64_t{curve.endX} - curve.startX) >= 3 * ss;
        enum class Outcome { Done, Slur, LengthTest };
        Outcome outcome = Outcome::LengthTest;
        // 2-3.
        CKvMsg* first = FindNearestNote(block, 0, startAbs);
        const std::int32_t firstY = m_nFoundY;
        CKvMsg* second = nullptr;
        if (first) {
            second = FindNearestNote(block, first->m_nVoice, endAbs);
            const std::int32_t secondY = m_nFoundY;
            const bool n1 = first->m_nKind == MsgKind::Note, n2 = second && second->m_nKind == MsgKind::Note;
            const bool c1 = first->m_nKind == MsgKind::Chord, c2 = second && second->m_nKind == MsgKind::Chord;
            const auto tie = [&](CKvMsg* a, CKvMsg* b, int shapeSide) {
                return tieable(a, b) && m_pDoc->BindNoteByTie(a, b, height, inset, gap, 1, 1, shapeSide);
            };
            const auto nearestMember = [](CKvMsg& chord, std::int32_t y) -> CKvMsg* {
                CKvMsg* best = nullptr;
                std::int32_t d = kSearchStart;
                for (CKvMsg* m : membersOf(chord))
                    if (std::abs(m->m_nY - y) < d) {
                        d = std::abs(m->m_nY - y);
                        best = m;
                    }
                return best;
            };
            if (!second) {
                const bool lastMeas = end.measIndex == block.m_nMeasNum - 1;
                if (lastMeas && (n1 || (c1 && memberNear(*first, firstY, 2 * ss)))) {
                    // Off the block's end: decided at the next block.
                    CKvMsg* note = n1 ? first : nearestMember(*first, firstY);
                    m_arrOpenCurves.push_back(SemOpenCurve{note, &block, start, end, curve, startAbs, first});
                    outcome = Outcome::Done;
                }
            } else if (n1 && n2) {
                outcome = tie(first, second, side) ? Outcome::Done : Outcome::Slur;
            } else if (n1 && c2) {
                if (CKvMsg* m = nearestMember(*second, secondY); m && tie(first, m, side)) outcome = Outcome::Done;
            } else if (c1 && n2) {
                if (CKvMsg* m = nearestMember(*first, firstY); m && tie(m, second, side)) outcome = Outcome::Done;
            } else if (c1 && c2) {
                CKvMeas* m1 = measOf(*first);
                CKvMeas* m2 = measOf(*second);
                TIE_HEAD head{m_nCurBlock, m_nFoundStaff, static_cast<std::int32_t>(indexOf(m1)), first->m_nX,
                              static_cast<std::int32_t>(indexOf(m2)), second->m_nX, first->m_nVoice};
                const bool known = std::any_of(m_arrTieHeads.begin(), m_arrTieHeads.end(), [&](const auto& t) {
                    return t->block == head.block && t->staff == head.staff && t->firstMeas == head.firstMeas &&
                           t->firstX == head.firstX && t->secondMeas == head.secondMeas && t->secondX == head.secondX &&
                           t->voice == head.voice;
                });
                if (known) {
                    outcome = Outcome::Done;
                } else {
                    const std::vector<CKvMsg*> a = membersOf(*first), b = membersOf(*second);
                    const bool two1 = twoVoices(m1), two2 = twoVoices(m2);
                    bool any = false;
                    for (std::size_t k = 0; k < a.size(); ++k)
                        for (CKvMsg* mb : b) {
                            if (a[k]->m_nY != mb->m_nY || !tieable(a[k], mb)) continue;
                            int s = k + 1 < a.size() ? 2 : 1;
                            if ((two1 && a[k]->m_nVoice == 1) || (two2 && mb->m_nVoice == 1)) s = 2;
                            if (m_pDoc->BindNoteByTie(a[k], mb, height, inset, gap, 1, 1, s)) any = true;
                        }
                    if (any) {
                        m_arrTieHeads.push_back(std::make_unique<TIE_HEAD>(head));
                        outcome = Outcome::Done;
                    }
                }
            }
        } else if (start.measIndex == 0) {
            // 4.
            second = FindNearestNote(block, 0, endAbs);
            if (second && (second->m_nKind == MsgKind::Note || memberNear(*second, m_nFoundY, 2 * ss))) {
                outcome = Outcome::Slur;
                // The end of a curve the block before left open on this staff: a tie when the pitch is the same.
                std::vector<CKvMsg*> ends;
                if (second->m_nKind == MsgKind::Note) ends.push_back(second);
                else ends = membersOf(*second);
                const std::int32_t staff = m_nFoundStaff;
                for (std::size_t k = 0; k < before.size() && outcome == Outcome::Slur; ++k) {
                    const SemOpenCurve& o = before[k];
                    if (o.start.staff != staff) continue;
                    for (CKvMsg* n : ends)
                        if (!(n->m_wFlags & MsgFlag::TieEnd) && tieable(o.note, n) &&
                            m_pDoc->BindNoteByTie(o.note, n, height, inset, gap, 1, 0, o.curve.bend > 0 ? 2 : 1)) {
                            before.erase(before.begin() + static_cast<std::ptrdiff_t>(k));
                            outcome = Outcome::Done;
                            break;
                        }
                }
            }
        }
        // 5.
        if (outcome == Outcome::LengthTest) outcome = longEnough ? Outcome::Slur : Outcome::Done;
        if (outcome == Outcome::Slur) addSlur(block, start, end, curve, startAbs, first, second);
    }
    closeOpenCurves(before, &block);
}

std::int32_t CLoadSem::AddRolledChords() {
    if (m_Output.pages.empty() || !m_pDoc) return 0;
    const SEM_PAGE& page = m_Output.pages.front();
    std::int32_t examined = 0;
    for (const SEM_ROLL& roll : page.rolls) {
        ++examined;
        if (page.imageWidth <= 0) continue;
        const std::int64_t ratio = std::int64_t{page.width} * 100 / page.imageWidth;
        const std::int32_t height = LayoutX(ratio * roll.height / 100);
        const POINT p = DeskewPoint(roll.x, roll.y);
        const SemPagePlace place = LocatePagePoint(kRollKind, p.x, p.y);
        if (!place.meas) continue;
        // A wavy line before the notes of a block's first measure is the block's brace, not a rolled chord.
        if (place.measIndex == 0 && place.measX < place.meas->m_nHeaderWidth) continue;
        CKvMsg msg;
        if (place.meas->m_pSystem) msg.Initialize(place.meas->m_pSystem, ObjType::Symbol);
        msg.m_nKind = MsgKind::RolledChord;
        msg.m_nParentType = ObjType::Measure;
        msg.m_nX = place.meas->AbsXToMeasX(platform::wrap16(place.measX), kRollKind);
        msg.m_nY = platform::wrap16(place.y);
        msg.m_nX2 = 0;
        msg.m_nY2 = platform::wrap16(height);
        msg.MakeMsgCtrlPoint();
        m_pDoc->AddMsg(place.meas, &msg, 1, 0);
    }
    return examined;
}

void CLoadSem::AddLeftoverBitmaps() {
    if (m_Output.pages.empty() || !m_pDoc) return;
    const SEM_PAGE& page = m_Output.pages.front();
    if (page.imageWidth <= 0) return;
    const std::int64_t ratio = std::int64_t{page.width} * 100 / page.imageWidth;
    for (const SEM_REGION& region : page.regions) {
        const recognition::MonoBitmap& bits = region.bitmap;
        if (bits.width <= 0 || bits.height <= 0 ||
            bits.bytes.size() < static_cast<std::size_t>(bits.bytesPerRow) * static_cast<std::size_t>(bits.height))
            continue;
        // The ink of an ending bracket, which the ending step builds: a region across most of the bracket's
        // line, at its height, holds the line with its hooks and number.
        const bool bracket = std::any_of(page.endings.begin(), page.endings.end(), [&](const SEM_ENDING& e) {
            const std::int32_t covered = std::min(region.x + bits.width, e.right) - std::max(region.x, e.left);
            return 2 * covered >= e.right - e.left && e.y >= region.y - 2 && e.y <= region.y + bits.height + 2;
        });
        if (bracket || isShownInk(region)) continue;
        const std::int32_t width = std::max(1, LayoutX(ratio * bits.width / 100));
        // The height is in the layout's vertical scale, the one that places the region's top against its staff,
        // so that the picture ends where its ink ends in staff spaces.
        const std::int32_t height = std::max(1, LayoutY(ratio * bits.height / 100));
        const POINT p = DeskewPoint(region.x, region.y);
        const SemPagePlace place = LocatePagePoint(kRegionKind, p.x, p.y);
        if (!place.meas) continue;
        // Regions in the clef and key area of a block's first measure are dropped, and so are the words of
        // lyric lines, which the lyrics show.
        const std::int32_t firstNote = place.meas->m_nHeaderWidth;
        if (!(place.measIndex > 0 || firstNote < 1 || place.measX >= firstNote / 2)) continue;
        if (onLyricLine(place, place.y + height / 2)) continue;
        if (isShownTupletNumber(place, width, height)) continue;
        std::vector<std::uint8_t> copy(bits.bytes.begin(),
                                       bits.bytes.begin() + static_cast<std::ptrdiff_t>(bits.bytesPerRow) * bits.height);
        BITMAP bm;
        bm.bmWidth = bits.width;
        bm.bmHeight = bits.height;
        bm.bmWidthBytes = bits.bytesPerRow;
        bm.bmPlanes = 1;
        bm.bmBitsPixel = 1;
        bm.bmBits = copy.data();
        CBitmapMsg bitmap;
        if (place.meas->m_pSystem) bitmap.Initialize(place.meas->m_pSystem, ObjType::Symbol);
        bitmap.InitializeBMP(bm);
        bitmap.m_nKind = MsgKind::Bitmap;
        bitmap.m_nParentType = ObjType::Measure;
        bitmap.m_nX = place.meas->AbsXToMeasX(platform::wrap16(place.measX), kRegionKind);
        bitmap.m_nY = platform::wrap16(place.y);
        bitmap.m_nX2 = platform::wrap16(width);
        bitmap.m_nY2 = platform::wrap16(height);
        bitmap.MakeMsgCtrlPoint();
        m_pDoc->AddMsg(place.meas, &bitmap, 1, 0);
    }
}

bool CLoadSem::isShownTupletNumber(const SemPagePlace& place, std::int32_t width, std::int32_t height) {
    constexpr std::uint16_t kStyleMask = 0x0F, kLastNumberedStyle = 4;
    constexpr std::int32_t kReachSpaces = 8;
    const std::int32_t space = lineSpace();
    if (!place.block || width > 2 * space || height > 3 * space) return false;
    CKvBlock& block = *place.block;
    const auto childrenOf = [](CKvObject& o) {
        std::vector<CKvMsg*> out;
        for (short i = 0; i < o.GetMsgNum(); ++i)
            if (CKvMsg* m = o.GetMsg(i)) out.push_back(m);
        return out;
    };
    for (short j = 0; j < block.GetStaffNum(); ++j) {
        CKvStaff* staff = block.GetStaff(j);
        CKvMeas* meas = staff ? staff->GetMeas(block.m_nFirstMeas + place.measIndex) : nullptr;
        if (!meas || !meas->m_pSystem) continue;
        // The region's top against the staff's bottom line, and its centre in the measure.
        const std::int32_t top = place.y + block.rowY(place.staff) - block.rowY(j);
        const std::int32_t staffHeight = 4 * space;
        const std::int32_t centre = meas->AbsXToMeasX(platform::wrap16(place.measX + width / 2), MsgKind::Note);
        for (CKvMsg* beam : childrenOf(*meas)) {
            if (beam->m_nKind != MsgKind::Beam) continue;
            const std::vector<CKvMsg*> members = childrenOf(*beam);
            if (members.size() < 2) continue;
            bool numbered = false;
            for (const tagKvHANDLE& h : members.front()->m_arrHandle)
                if (const CKvMsg* t = meas->m_pSystem->GetMsgFromMap(h.id))
                    numbered = numbered ||
                               (t->m_nKind == MsgKind::MeasTuplet && (t->m_wFlags & kStyleMask) <= kLastNumberedStyle);
            if (!numbered) continue;
            const std::int32_t first = members.front()->m_nX, last = members.back()->m_nX;
            const std::int32_t margin = (last - first) / 4;
            if (centre < first - margin || centre > last + margin) continue;
            const bool up = members.front()->m_nStem < 0;
            const bool beyond =
                up ? top + height <= -staffHeight + space / 2 && top >= -staffHeight - kReachSpaces * space
                   : top >= -space / 2 && top + height <= kReachSpaces * space;
            if (beyond) return true;
        }
    }
    return false;
}

bool CLoadSem::onLyricLine(const SemPagePlace& place, std::int32_t y) {
    if (!place.block || !m_pCurPage) return false;
    const std::int32_t pageY = place.block->m_rcBlock.top + place.block->rowY(place.staff) + y;
    // The staff the point was placed on and the one above it, or the last staff of the block above: a line
    // under a staff may lie nearer the next staff or system.
    const auto onStaffLine = [&](std::int32_t blockIndex, std::int32_t staff) {
        const SEM_SYSTEM* sys = systemOfBlock(blockIndex);
        const CKvBlock* block = m_pCurPage->GetBlock(static_cast<short>(blockIndex));
        if (!sys || !block || staff < 0 || static_cast<std::size_t>(staff) >= sys->staves.size()) return false;
        const SEM_STAFF& record = sys->staves[static_cast<std::size_t>(staff)];
        const std::int32_t rel = pageY - (block->m_rcBlock.top + block->rowY(staff));
        const std::int32_t ref = record.pos[kSemStaffReferenceY];
        for (const SEM_LYRIC_LINE& line : record.lyricLines) {
            // A line the reading took for lyrics that holds no word the lyrics show (a line of chord names) shows
            // none of the ink on it.
            if (std::none_of(line.syllables.begin(), line.syllables.end(),
                             [&](const SEM_SYLLABLE& syllable) { return IsLyricSyllable(syllable); }))
                continue;
            // A text height above and below the line's centre, from the staff's bottom line.
            const auto top = static_cast<std::int32_t>(
                LoadSemRound(std::int64_t{m_nStaffSize} * (std::int64_t{line.y} - line.height - ref), 16));
            const auto bottom = static_cast<std::int32_t>(
                LoadSemRound(std::int64_t{m_nStaffSize} * (std::int64_t{line.y} + line.height - ref), 16));
            if (rel >= top && rel <= bottom) return true;
        }
        return false;
    };
    if (onStaffLine(place.blockIndex, place.staff)) return true;
    if (place.staff > 0) return onStaffLine(place.blockIndex, place.staff - 1);
    if (place.blockIndex > 0) {
        const CKvBlock* above = m_pCurPage->GetBlock(static_cast<short>(place.blockIndex - 1));
        return above && onStaffLine(place.blockIndex - 1, above->GetStaffNum() - 1);
    }
    return false;
}

POINT CLoadSem::DeskewPoint(std::int32_t x, std::int32_t y) const {
    if (m_Output.pages.empty()) return POINT{x, y};
    const SEM_PAGE& page = m_Output.pages.front();
    const std::int64_t d = page.divisor;
    if (d <= 0) return POINT{x, y};
    const std::int64_t t = page.slope;
    const std::int64_t X = 2 * (((std::int64_t{1} << kDeskewShift) * (x + ((y * t + page.yOffset + 512) >> 10)) + d) / (2 * d));
    const std::int64_t Y = 2 * (((std::int64_t{1} << kDeskewShift) * (y + ((page.xOffset - x * t + 512) >> 10)) + d) / (2 * d));
    return POINT{static_cast<std::int32_t>(X), static_cast<std::int32_t>(Y)};
}

POINT CLoadSem::ImageToScorePoint(std::int32_t x, std::int32_t y) const {
    const POINT p = DeskewPoint(x, y);
    return POINT{LayoutX(p.x), LayoutY(p.y)};
}

POINT CLoadSem::ScoreToImagePoint(std::int32_t system, std::int32_t staff, std::int32_t measure, std::int32_t x,
                                  std::int32_t y) const {
    if (m_Output.pages.empty() || m_nScale <= 0 || m_nStaffSize <= 0) return POINT{0, 0};
    const SEM_PAGE& page = m_Output.pages.front();
    if (system < 0 || static_cast<std::size_t>(system) >= page.systems.size()) return POINT{0, 0};
    const SEM_SYSTEM& sys = page.systems[static_cast<std::size_t>(system)];
    if (staff < 0 || static_cast<std::size_t>(staff) >= sys.staves.size()) return POINT{0, 0};
    const SEM_STAFF& st = sys.staves[static_cast<std::size_t>(staff)];
    // 1-3: engine units of the page.
    std::int64_t xe = std::int64_t{x} * 1600 / (std::int64_t{m_nScale} * 6);
    std::int64_t ye = MulDiv(y + 4 * m_nStaffSize, 16, m_nStaffSize);
    if (measure > 0 && static_cast<std::size_t>(measure) <= st.measures.size()) {
        const auto& items = st.measures[static_cast<std::size_t>(measure - 1)].items;
        if (!items.empty() && items.back().kind == kSemBar) xe += items.back().words[kSemBarX];
    }
    xe += st.pos[kSemStaffLeft];
    ye += st.pos[kSemStaffOffset];
    // 4: the inverse of the deskew transform, rounded to the nearest pixel.
    const std::int64_t d = page.divisor;
    if (d <= 0) return POINT{static_cast<std::int32_t>(xe), static_cast<std::int32_t>(ye)};
    const double t = page.slope;
    const std::int64_t y1 = d * (2 * (ye / 2)) / (std::int64_t{1} << kDeskewShift);
    const std::int64_t x1 = d * (2 * (xe / 2)) / (std::int64_t{1} << kDeskewShift);
    const double yy = static_cast<double>(y1) - (page.xOffset + 512) / double(kSlopeUnit);
    const double ix = (double(kSlopeUnit) * static_cast<double>(x1) - page.yOffset - 512 - t * yy) / (t * t / kSlopeUnit + kSlopeUnit);
    const std::int32_t imageX = roundInt(ix);
    const std::int32_t imageY = roundInt(yy + imageX * t / kSlopeUnit);
    return POINT{imageX, imageY};
}
