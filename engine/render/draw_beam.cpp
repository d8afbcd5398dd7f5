// Beams: the geometry of a beam group (main line, secondary and partial beams, the side of each head), the
// bands or numbered-notation underlines, and the members drawn with stems that end on the beam.
//
// Decisions: a beam holds at most 256 members and 256 segments; members past the 256th are not drawn and
// further segments are not made. The three handles are squares one document staff space wide.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "engine/editing/kv_doc.h"
#include "engine/model/kv_ctrl_point.h"
#include "engine/model/kv_ctrl_tool.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"
#include "engine/render/draw_spanners.h"
#include "engine/render/draw_support.h"
#include "engine/render/note_roles.h"
#include "engine/render/score_view.h"
#include "engine/render/score_view_options.h"
#include "platform/core/rounding.h"

namespace roles = quorbel::roles;

namespace {

constexpr int kMaxLevel = 4;              // sixteenth .. hundred-twenty-eighth
constexpr int kFirstLevelValue = 4;       // a member needs level L when its value is at least L + 4
// Makes a lone partial beam point left whatever its neighbours are.
constexpr std::uint16_t kPartialLeft = 0x0004;
constexpr std::uint16_t kBreak1 = 0x0100;  // breaks levels 1 and up
constexpr std::uint16_t kBreak2 = 0x0800;  // levels 2 and up
constexpr std::uint16_t kBreak3 = 0x8000;  // levels 3 and up
constexpr std::uint16_t kBreakAny = kBreak1 | kBreak2 | kBreak3;
constexpr std::uint16_t kBeamHandle = 11;

// A break at a low level also breaks the levels above it: kBreak2 leaves level 1 joined and splits
// levels 2, 3 and 4.
bool breaksLevel(std::uint16_t flags, int level) {
    return (flags & kBreak1) || (level >= 2 && (flags & kBreak2)) || (level >= 3 && (flags & kBreak3));
}

// Division truncates toward zero, so 83 becomes 82 and -7 becomes -6.
int evenRound(int v) { return v / 2 * 2; }

}  // namespace

// Stored x runs in 256ths of the width: width 300, x 128, base 40 and divisor 16 give 150 + 40 =
// 190. The base is scaled by 16 / divisor as well. The work is done in 64 bits and clamped, so
// large products do not wrap.
int quorbel::ScaleMeasureX(int base, int width, int x, int divisor) {
    if (divisor == 0) return base;
    const std::int64_t v = (platform::floorShift(std::int64_t{width} * x, 8) + base) * 16 / divisor;
    return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// Compares scaled x, not stored x, so members that land on the same pixel form one column: at
// width 128, x 10 and x 11 both give 5. Inside a column the smaller y comes first, and equal
// places keep the order in which they were added.
int CompareBeamNotes::operator()(const CKvMsg& a, int orderA, const CKvMsg& b, int orderB) const {
    const int xa = quorbel::ScaleMeasureX(0, usableWidth, a.m_nX, 16);
    const int xb = quorbel::ScaleMeasureX(0, usableWidth, b.m_nX, 16);
    if (xa != xb) return xa < xb ? -1 : 1;
    if (a.m_nY != b.m_nY) return a.m_nY < b.m_nY ? -1 : 1;
    return orderA < orderB ? -1 : orderA > orderB ? 1 : 0;
}

void quorbel::DrawBeamBand(CDC* dc, bool printing, int x0, double y0, int x1, double y1, int left, int width,
                           double offset, double thickness, COLORREF colour) {
    if (!dc) return;
    PrecisionScope precision(dc, printing);
    const int k = precision.k();
    // Left and right may lie outside x0..x1 when a beam is extended, and the formula simply
    // continues the slope there. Equal ends would divide by zero, so they give a flat line.
    auto lineY = [&](int x) { return x1 == x0 ? y0 : y0 + (y1 - y0) * (x - x0) / static_cast<double>(x1 - x0); };
    const int right = left + width;
    const int yl = static_cast<int>((lineY(left) + offset) * k);
    const int yr = static_cast<int>((lineY(right) + offset) * k);
    // One unit is taken off because the outline pen adds its own width. At k = 1 a thickness of 4
    // gives h = 3 and a polygon, while a thickness of 2 gives h = 1 and falls to the single line
    // below.
    const int h = static_cast<int>(thickness * k - 1);
    CPen pen(PS_SOLID, 1, colour);
    if (std::abs(h) > 1) {
        CBrush brush(colour);
        PenBrushScope scope(dc, pen.handle(), brush.handle());
        const POINT corners[4] = {{left * k, yl}, {left * k, yl + h}, {right * k, yr + h}, {right * k, yr}};
        dc->Polygon(corners, 4);
    } else {
        PenBrushScope scope(dc, pen.handle(), HBRUSH{});
        dc->MoveTo(left * k, yl);
        dc->LineTo(right * k, yr);
    }
}

// Answers false for a null note or a full beam and stores nothing then. The insertion number goes
// into order_, which SortNotes uses to settle ties.
bool CKvBeam::AddNote(CKvMsg* note, int placeY) {
    if (!note || noteCount_ >= kMaxMembers) return false;
    const auto i = static_cast<std::size_t>(noteCount_);
    notes_[i] = note;
    placeY_[i] = placeY;
    order_[i] = noteCount_;
    ++noteCount_;
    return true;
}

void CKvBeam::FreeSegments() {
    for (int i = 0; i < segCount_; ++i) segments_[static_cast<std::size_t>(i)].reset();
    segCount_ = 0;
}

// Sorts indices first and then moves notes_, placeY_ and order_ together, so one index means the
// same member in all three. The xs_ array is not moved, so CalcNoteX has to run afterwards.
void CKvBeam::SortNotes(const BeamParams& params) {
    const CompareBeamNotes compare{params.usableWidth, params.headWidth};
    std::array<int, kMaxMembers> idx{};
    std::iota(idx.begin(), idx.begin() + noteCount_, 0);
    std::stable_sort(idx.begin(), idx.begin() + noteCount_, [&](int a, int b) {
        const auto ua = static_cast<std::size_t>(a), ub = static_cast<std::size_t>(b);
        return compare(*notes_[ua], order_[ua], *notes_[ub], order_[ub]) < 0;
    });
    std::array<CKvMsg*, kMaxMembers> notes{};
    std::array<int, kMaxMembers> ys{}, order{};
    for (int i = 0; i < noteCount_; ++i) {
        const auto from = static_cast<std::size_t>(idx[static_cast<std::size_t>(i)]);
        notes[static_cast<std::size_t>(i)] = notes_[from];
        ys[static_cast<std::size_t>(i)] = placeY_[from];
        order[static_cast<std::size_t>(i)] = order_[from];
    }
    notes_ = notes;
    placeY_ = ys;
    order_ = order;
}

// The x values include originX and are therefore view positions, while places and line heights
// stay relative to the staff origin until the drawing code adds originY.
void CKvBeam::CalcNoteX(const BeamParams& params) {
    xCount_ = noteCount_;
    for (int i = 0; i < noteCount_; ++i)
        xs_[static_cast<std::size_t>(i)] =
            quorbel::ScaleMeasureX(params.originX, params.usableWidth, notes_[static_cast<std::size_t>(i)]->m_nX, 16);
}

// Also answers for x outside the ends by continuing the slope; a beam of no width gives its left
// height.
double CKvBeam::GetLineY(int x) const {
    if (m_nRightX == m_nLeftX) return m_dLeftY;
    return m_dLeftY + (m_dRightY - m_dLeftY) * (x - m_nLeftX) / static_cast<double>(m_nRightX - m_nLeftX);
}

// The y axis points down, so low is the largest y and high the smallest among the segments
// covering x, ends included. Segments at 40 and 49 give low 49 and high 40. With no segment there,
// both are the height of the main line and the answer is 0.
int CKvBeam::GetYRangeAt(int x, double& low, double& high) const {
    int count = 0;
    for (int i = 0; i < segCount_; ++i) {
        const BeamSegment& s = *segments_[static_cast<std::size_t>(i)];
        if (x < s.left || x > s.right) continue;
        const double y = s.right == s.left ? s.leftY : s.leftY + (s.rightY - s.leftY) * (x - s.left) / (s.right - s.left);
        if (count == 0) low = high = y;
        low = std::max(low, y);
        high = std::min(high, y);
        ++count;
    }
    if (count == 0) low = high = GetLineY(x);
    return count;
}

// A head exactly on the line counts as above, and an index out of range answers false. The answer
// follows the current line ends, so it can be used once Layout has set them.
bool CKvBeam::IsNoteAboveBeam(int index) const {
    if (index < 0 || index >= noteCount_) return false;
    const auto i = static_cast<std::size_t>(index);
    return placeY_[i] <= GetLineY(xs_[i]);
}

// Members of a chord share one x, so stepping to a larger x skips the rest of the chord. Relies on
// the order made by SortNotes; -1 means that no column follows.
int CKvBeam::GetNextColumn(int index) const {
    for (int j = index + 1; j < noteCount_; ++j)
        if (xs_[static_cast<std::size_t>(j)] > xs_[static_cast<std::size_t>(index)]) return j;
    return -1;
}

// Expects the first index of a column. Places rise within a column, so the first member found
// below the line is the one nearest to it from below; if the whole column is above, the given
// index stands for it.
int CKvBeam::anchorOfColumn(int index) const {
    const int x = xs_[static_cast<std::size_t>(index)];
    for (int j = index; j < noteCount_ && xs_[static_cast<std::size_t>(j)] == x; ++j)
        if (!IsNoteAboveBeam(j)) return j;
    return index;
}

// One member is enough to give its whole column the level. Value 5 reaches level 1 but not level
// 2, which needs 6.
bool CKvBeam::needsLevel(int index, int level) const {
    const int x = xs_[static_cast<std::size_t>(index)];
    for (int j = index; j < noteCount_ && xs_[static_cast<std::size_t>(j)] == x; ++j)
        if (roles::value(*notes_[static_cast<std::size_t>(j)]) >= level + kFirstLevelValue) return true;
    return false;
}

// Adds one segment to those already made, and its height depends on them, so the levels must be
// built from 1 upward. Once the segment limit is reached the call does nothing.
void CKvBeam::MakeSegment(const BeamParams& params, int level, int first, int last, bool partial, bool pointLeft) {
    if (segCount_ >= kMaxSegments) return;
    auto seg = std::make_unique<BeamSegment>();
    seg->level = level;
    const bool firstBelow = !IsNoteAboveBeam(first);
    const bool lastBelow = !IsNoteAboveBeam(last);
    if (m_bNumbered) {
        const double y = m_dLeftY + level * params.spacing;
        // Underlines are level and run to the right edge of the last digit, so a lone member gets
        // a line as wide as its digit.
        seg->left = xs_[static_cast<std::size_t>(first)];
        seg->right = xs_[static_cast<std::size_t>(last)] + params.digitWidth;
        seg->leftY = seg->rightY = y;
    } else {
        if (partial) {
            // A partial beam starts at the stem, which is on the right of a head below the line.
            // With x 100, head width 12 and length 10 the stem is at 112, and the segment spans
            // 102 to 112 pointing left or 112 to 122 pointing right.
            int x = xs_[static_cast<std::size_t>(first)] + (firstBelow ? params.headWidth : 0);
            seg->left = pointLeft ? x - params.partialLength : x;
            seg->right = pointLeft ? x : x + params.partialLength;
        } else {
            seg->left = xs_[static_cast<std::size_t>(first)] + (firstBelow ? params.headWidth : 0);
            seg->right = xs_[static_cast<std::size_t>(last)] + (lastBelow ? params.headWidth : 0);
        }
        seg->below = firstBelow ? 1 : 0;
        // Levels stack from the main line toward the heads. With the main line at 40, spacing 9
        // and heads below, level 1 goes to 49; for level 2 the highest segment is still at 40, so
        // it goes to 58.
        auto sideY = [&](int x, bool below) {
            double low = 0, high = 0;
            GetYRangeAt(x, low, high);
            return below ? high + level * params.spacing : low - level * params.spacing;
        };
        seg->leftY = sideY(seg->left, firstBelow);
        seg->rightY = sideY(seg->right, partial ? firstBelow : lastBelow);
    }
    segments_[static_cast<std::size_t>(segCount_++)] = std::move(seg);
}

// The steps build on each other: sorted members give x positions, these give the ends of the main
// line, and the secondary levels are measured from that line. Old segments go first because
// GetYRangeAt would still count them. The line ends are changed in place, so the caller must set
// m_dLeftY and m_dRightY to the stored heights before each call.
void CKvBeam::Layout(const BeamParams& params) {
    FreeSegments();
    SortNotes(params);
    CalcNoteX(params);
    if (noteCount_ == 0) return;
    const int last = noteCount_ - 1;
    m_nLeftX = xs_[0];
    m_nRightX = xs_[static_cast<std::size_t>(last)];
    if (m_bNumbered) {
        const bool grace = (notes_[0]->m_wFlags & MsgFlag::Grace) != 0;
        // A grace digit is narrower, so the line ends after three fifths of the width: 6 instead
        // of 10.
        m_nRightX += grace ? params.digitWidth * 3 / 5 : params.digitWidth;
    } else {
        // When a chord at the left end has heads on both sides of the line, a head below it
        // decides the side of the stem.
        const int leftAnchor = (notes_[0]->m_wFlags & MsgFlag::InChord) && IsNoteAboveBeam(0) ? anchorOfColumn(0) : 0;
        const double half = params.thickness / 2;
        const int lx = m_nLeftX, rx = m_nRightX;
        const double ly = m_dLeftY, ry = m_dRightY;
        // Each end on the stem's side of its head, the line on the beam's middle.
        if (placeY_[static_cast<std::size_t>(leftAnchor)] > ly) {
            m_nLeftX = lx + params.headWidth;
            m_dLeftY = ly + half;
        } else {
            m_dLeftY = ly - half;
        }
        if (placeY_[static_cast<std::size_t>(last)] > ry) {
            m_nRightX = rx + params.headWidth;
            m_dRightY = ry + half;
        } else {
            m_dRightY = ry - half;
        }
    }
    auto main = std::make_unique<BeamSegment>();
    main->left = m_nLeftX;
    main->right = m_nRightX;
    main->leftY = m_dLeftY;
    main->rightY = m_dRightY;
    main->below = IsNoteAboveBeam(0) ? 0 : 1;
    // The main line must be segment 0, because DrawBeam takes the ends for the control points from
    // there.
    segments_[0] = std::move(main);
    segCount_ = 1;

    // Secondary beams need two columns: a chord column alone has the main beam only.
    for (int level = 1; level <= kMaxLevel && GetNextColumn(0) >= 0; ++level) {
        int runFirst = -1, runLast = -1, runColumns = 0;
        // Ends the current run of columns at this level. Two or more columns are joined by one
        // segment, a single column gets a partial beam, and an empty run makes nothing. The
        // argument is the column that follows, or -1 at the end of the beam.
        auto close = [&](int nextColumn) {
            if (runColumns >= 2) {
                MakeSegment(params, level, anchorOfColumn(runFirst), anchorOfColumn(runLast), false, false);
            } else if (runColumns == 1) {
                const int a = anchorOfColumn(runFirst);
                const std::uint16_t f = notes_[static_cast<std::size_t>(a)]->m_wFlags;
                // The flag or the end of the beam forces left. Otherwise the first column and a
                // column with a break flag of its own point right, away from the group before.
                bool left = (f & kPartialLeft) || nextColumn < 0;
                if (!left && runFirst > 0) {
                    const bool hasBreak = (f & kBreakAny) != 0;
                    if (!hasBreak) {
                        // anchorOfColumn searches forward, so the index must first go back to the
                        // start of the previous column.
                        int prevIndex = runFirst - 1;
                        while (prevIndex > 0 && xs_[static_cast<std::size_t>(prevIndex - 1)] ==
                                                    xs_[static_cast<std::size_t>(prevIndex)])
                            --prevIndex;
                        const CKvMsg& prev = *notes_[static_cast<std::size_t>(anchorOfColumn(prevIndex))];
                        const CKvMsg& next = *notes_[static_cast<std::size_t>(anchorOfColumn(nextColumn))];
                        int prevValue = roles::value(prev);
                        int nextValue = roles::value(next);
                        // A break flag on a neighbour replaces its value for the comparison.
                        // Values 7 before and 6 after would point left, but with kBreak1 on the
                        // previous member 4 > 6 fails and the segment points right.
                        if (prev.m_wFlags & kBreak1) prevValue = 4;
                        else if (prev.m_wFlags & kBreak2) prevValue = 5;
                        else if (next.m_wFlags & kBreak3) nextValue = 6;
                        // The partial beam turns to the neighbour with the higher value, and to
                        // the right on a tie. For values 5, 6, 4 the middle column's level 2
                        // compares 5 > 4 and points left.
                        left = prevValue > nextValue;
                    }
                }
                MakeSegment(params, level, a, a, true, left);
            }
            runFirst = runLast = -1;
            runColumns = 0;
        };
        // Walks column by column. A column that does not need the level ends the run, and a break
        // flag on the column's anchor ends it just before that column, which then starts the next
        // run.
        for (int c = 0; c >= 0; c = GetNextColumn(c)) {
            const int a = anchorOfColumn(c);
            if (!needsLevel(c, level)) {
                close(c);
                continue;
            }
            if (runColumns > 0 && breaksLevel(notes_[static_cast<std::size_t>(a)]->m_wFlags, level)) close(c);
            if (runColumns == 0) runFirst = c;
            runLast = c;
            ++runColumns;
        }
        // The last run is still open when the walk ends and has to be closed here.
        close(-1);
    }
}

// Finds chord columns with heads on both sides of the line and marks the heads above it with state
// 1. Walking backwards meets the lower heads of a column first, so its x is already in keptX when
// the upper heads come. The state of every member is cleared on the way, which removes marks from
// an earlier layout.
void CKvBeam::MarkShiftedHeads() {
    std::array<int, kMaxMembers> keptX{};
    int kept = 0;
    for (int i = noteCount_ - 1; i >= 0; --i) {
        CKvMsg& n = *notes_[static_cast<std::size_t>(i)];
        n.m_nBeamState = 0;
        if (!(n.m_wFlags & MsgFlag::InChord)) continue;
        const int x = xs_[static_cast<std::size_t>(i)];
        const bool keeper = std::find(keptX.begin(), keptX.begin() + kept, x) != keptX.begin() + kept;
        if (!IsNoteAboveBeam(i)) {
            if (!keeper && kept < kMaxMembers) keptX[static_cast<std::size_t>(kept++)] = x;
        } else if (keeper) {
            n.m_nBeamState = 1;
        }
    }
}

// Underlines are drawn as plain pen lines from segment to segment. Staff beams are filled bands,
// placed in relation to the main line so that they stay parallel.
void CKvBeam::Draw(CDC* dc, const BeamParams& params, int lines, bool printing) {
    if (!dc) return;
    if (lines) {
        LOGBRUSH lb{BS_SOLID, params.colour, 0};
        CPen pen;
        pen.CreatePen(PS_GEOMETRIC | PS_ENDCAP_SQUARE | PS_SOLID, std::max(1, static_cast<int>(params.thickness)), &lb);
        const HPEN old = dc->SelectObject(pen.handle());
        for (int i = 0; i < segCount_; ++i) {
            const BeamSegment& s = *segments_[static_cast<std::size_t>(i)];
            dc->MoveTo(s.left, params.originY + static_cast<int>(s.leftY));
            dc->LineTo(s.right, params.originY + static_cast<int>(s.rightY));
        }
        dc->SelectObject(old);
        return;
    }
    const double half = params.thickness / 2;
    // Taking half the thickness off turns the middle line kept by Layout into the top edge that
    // DrawBeamBand expects.
    const double y0 = params.originY + m_dLeftY - half;
    const double y1 = params.originY + m_dRightY - half;
    // Whole steps keep the gaps between bands equal: a spacing of 7.5 becomes 8, so level 2 lies
    // 16 from the main band.
    const double step = static_cast<int>(params.spacing + 0.5);
    const double band = params.staffSpace * 0.5;
    for (int i = 0; i < segCount_; ++i) {
        const BeamSegment& s = *segments_[static_cast<std::size_t>(i)];
        int left = s.left;
        int width = s.right - s.left;
        // An extension lengthens the segments that reach that end of the main line; inner ones
        // keep their length.
        if (s.left == m_nLeftX) {
            left -= m_nExtendLeft;
            width += m_nExtendLeft;
        }
        if (s.right == m_nRightX) width += m_nExtendRight;
        // Recovers the signed level from the height, positive under the main line and negative
        // above it. A spacing of 0 gives level 0 instead of a division by zero.
        const double k = params.spacing != 0 ? std::round((s.leftY - GetLineY(s.left)) / params.spacing) : 0;
        quorbel::DrawBeamBand(dc, printing, m_nLeftX, y0, m_nRightX, y1, left, width, k * step, band, params.colour);
    }
}

// The members of a beam group collected into the geometry; false when a hidden voice stops the beam.
bool CScoreView::collectBeam(CKvMsg& beam, CKvBeam& geometry, CKvMeas& meas) {
    const quorbel::RenderOptions o = quorbel::renderOptions(options_);
    const int P = sizePercent_;
    for (short i = 0; i < beam.GetMsgNum(); ++i) {
        CKvMsg* m = beam.GetMsg(i);
        if (!m) {
            // A null member makes the loop read the same slot again, with GetMsgNum asked anew on
            // each pass, so it counts on empty slots being dropped.
            --i;
            continue;
        }
        const int v = roles::voice(*m);
        // Voices 1 to 8 use bits 0x100 to 0x8000 of the mask, and the current voice is shown even
        // when its bit is set.
        if (v != o.currentVoice && v >= 1 && v <= 8 && (o.hiddenVoiceMask & (0x80u << v))) return false;
        if (m->m_nKind == MsgKind::Rest) {
            // Rests are drawn at once and stay out of the geometry, so they do not affect columns,
            // runs or the ends of the beam.
            DrawRest(*m, 0);
        } else if (m->m_nKind == MsgKind::Note) {
            // InChord is set afresh here for single notes and chord notes, because Layout,
            // MarkShiftedHeads and drawBeamMembers all branch on it.
            m->m_wFlags = static_cast<std::uint16_t>(m->m_wFlags & ~MsgFlag::InChord);
            m->m_nBeamState = 0;
            geometry.AddNote(m, beamPlaceY(*m, P));
        } else if (m->m_nKind == MsgKind::Chord) {
            for (short j = 0; j < m->GetMsgNum(); ++j) {
                CKvMsg* n = m->GetMsg(j);
                if (!n) {
                    --j;
                    continue;
                }
                n->m_wFlags |= MsgFlag::InChord;
                geometry.AddNote(n, beamPlaceY(*n, P));
            }
        }
    }
    (void)meas;
    return true;
}

// A member's place relative to the staff origin, on the staff it is shown on.
int CScoreView::beamPlaceY(CKvMsg& note, int percent) const {
    // On a neighbouring staff m_nY2 counts from that staff's origin, so the distance between the
    // origins is added: 20 with belowY_ 300 and originY_ 200 gives 120. Without such a staff the
    // note falls back to its own m_nY.
    if ((note.m_wFlags & MsgFlag::CrossDown) && below_ && belowY_ >= 0)
        return MulDiv(note.m_nY2, percent, 100) + belowY_ - static_cast<int>(originY_);
    if ((note.m_wFlags & MsgFlag::CrossUp) && above_ && aboveY_ >= 0)
        return MulDiv(note.m_nY2, percent, 100) + aboveY_ - static_cast<int>(originY_);
    return MulDiv(note.m_nY, percent, 100);
}

BeamParams CScoreView::beamParams(CKvMsg& beam, CKvMeas& meas, const CKvBeam& geometry, bool numbered) {
    BeamParams p;
    const int L = staffSpace_;
    const int usable0 = meas.MeasXToAbsX(0, MsgKind::Note);
    p.originX = static_cast<int>(originX_) + usable0;
    // The width is taken between stored x 0 and 256, the same range ScaleMeasureX divides by.
    p.usableWidth = meas.MeasXToAbsX(256, MsgKind::Note) - usable0;
    p.originY = static_cast<int>(originY_);
    p.staffSpace = L;
    p.sizePercent = sizePercent_;
    p.partialLength = L;
    p.headWidth = GetTextExtent(static_cast<char>(tableAt(codeStdHead, 3))).cx;
    const bool firstGrace = geometry.noteCount() > 0 && (geometry.note(0)->m_wFlags & MsgFlag::Grace);
    if (numbered) {
        const quorbel::RenderOptions o = quorbel::renderOptions(options_);
        const int s = MulDiv(staffSpace_, quorbel::staffSize(meas.staff()), 100);
        double t = MulDiv(s, o.numberLineThickness, 4);
        double g = MulDiv(s, o.numberUnderlineGap, 4);
        // Underlines are halved only when all members are grace notes, while for staff beams the
        // first member decides.
        bool allGrace = geometry.noteCount() > 0;
        for (int i = 0; i < geometry.noteCount(); ++i)
            allGrace = allGrace && (geometry.note(i)->m_wFlags & MsgFlag::Grace);
        if (allGrace) {
            t /= 2;
            g /= 2;
        }
        p.thickness = std::max(1.0, t);
        // Spacing runs from middle to middle, so it contains the thickness; the minimum of 1 for
        // each part keeps neighbouring lines apart.
        p.spacing = std::max(1.0, g) + p.thickness;
        p.digitWidth = digitBox_.Width() > 0 ? digitBox_.Width() : L;
    } else if (firstGrace) {
        p.thickness = std::max(2.0, 0.25 * L);
        p.spacing = (2.0 * L - p.thickness) * 0.5;
    } else {
        p.thickness = 0.5 * L;
        // Makes the main beam and two secondary beams fill two staff spaces: for L = 10 the
        // thickness is 5 and the spacing 7.5, and 2 x 7.5 + 5 = 20.
        p.spacing = (2.0 * L - p.thickness) * 0.5;
    }
    (void)beam;
    return p;
}

// Draws the beam first, then its members, then the chords, whose stem lengths come from the member
// pass. An empty beam answers -1; one that has nothing to show, such as a hidden voice, answers 1.
short CScoreView::DrawBeam(CKvMsg& beam) {
    if (!dc_ || !doc_) return 1;
    CKvMeas* meas = quorbel::seams::measOf(beam);
    if (!meas && beam.m_nParentType == 2) meas = static_cast<CKvMeas*>(beam.m_pParent);
    if (beam.GetMsgNum() == 0) return -1;
    if (!meas) return 1;
    CKvStaff* staff = meas->staff();
    const bool numbered = quorbel::staffKind(staff) == kNumberedStaff;

    // One member cannot carry a beam, so it is drawn as an ordinary chord, note or rest in the
    // beam's colour.
    if (beam.GetMsgNum() == 1) {
        CKvMsg* only = beam.GetMsg(0);
        if (!only) return -1;
        only->m_clrColor = beam.m_clrColor;
        if (only->m_nKind == MsgKind::Chord) DrawChord(*only, 0, 1, 1, 0);
        else if (only->m_nKind == MsgKind::Note) DrawNote(*only, 0, 0, 1, 0, 0);
        else if (only->m_nKind == MsgKind::Rest) DrawRest(*only, 0);
        return 1;
    }
    if (numbered && roles::voice(beam) != 1) return 1;

    // Staff size, origin and beam mode are put back on every path.
    const short oldSpace = staffSpace_;
    const short oldPercent = sizePercent_;
    const long ox = originX_, oy = originY_;
    const HFONT oldFont = dc_->GetCurrentFont();
    const UINT oldAlign = dc_->GetTextAlign();
    const COLORREF oldColour = dc_->GetTextColor();
    struct Restore {
        CScoreView& v;
        short space, percent;
        long x, y;
        HFONT font;
        UINT align;
        COLORREF colour;
        ~Restore() {
            v.inBeam_ = false;
            v.staffSpace_ = space;
            v.sizePercent_ = percent;
            v.KvSetOrgXY(x, y);
            if (font) v.dc_->SelectObject(font);
            v.dc_->SetTextAlign(align);
            v.dc_->SetTextColor(colour);
        }
    } restore{*this, oldSpace, oldPercent, ox, oy, oldFont, oldAlign, oldColour};
    CFont staffFont;
    scaleToStaff(staff, staffFont);
    const int P = sizePercent_;

    CKvBeam geometry;
    geometry.m_bNumbered = numbered ? 1 : 0;
    // Beam heights are stored for a full-size staff and scaled here like the places of the
    // members, so that the two can be compared. Underlines count from the staff origin instead.
    geometry.m_dLeftY = numbered ? 0 : MulDiv(beam.m_nY, P, 100);
    geometry.m_dRightY = numbered ? 0 : MulDiv(beam.m_nY2, P, 100);
    geometry.m_nExtendLeft = beam.GetBeamOffsetXLeft();
    geometry.m_nExtendRight = beam.GetBeamOffsetXRight();
    if (!collectBeam(beam, geometry, *meas)) return 1;
    if (geometry.noteCount() == 0) return 1;

    const BeamParams params0 = beamParams(beam, *meas, geometry, numbered);
    BeamParams params = params0;
    params.colour = GetColorByVoice(beam);
    // One selected member colours the whole beam, but not on paper.
    if (!printing_)
        for (int i = 0; i < geometry.noteCount(); ++i)
            if (geometry.note(i)->m_bSelected) params.colour = CKvCtrlTool::m_clrSelected;

    geometry.Layout(params);
    geometry.Draw(dc_, params, numbered ? 1 : 0, printing_ != 0);
    if (!numbered) {
        // Must follow Layout, which settles the line, and come before the members are drawn,
        // because a shifted head moves its stem.
        geometry.MarkShiftedHeads();
        int offsetX = 0, placeY = 0;
        MakeControlPointOfBeam(beam, offsetX, placeY, geometry.segment(0).left, geometry.segment(0).right);
    }

    inBeam_ = true;
    drawBeamMembers(geometry, params, numbered, true);

    // Chords: heads and marks (their stems came from the beam).
    for (short i = 0; i < beam.GetMsgNum(); ++i) {
        CKvMsg* m = beam.GetMsg(i);
        if (!m) {
            --i;
            continue;
        }
        if (m->m_nKind != MsgKind::Chord) continue;
        // Drawing may have moved the origin, so it is set back before each chord.
        KvSetOrgXY(ox, oy);
        DrawChord(*m, 0, 0, 1, 0);
    }
    if (!numbered && geometry.noteCount() > 0) {
        int x = geometry.noteX(0);
        if (!geometry.IsNoteAboveBeam(0)) x -= params.headWidth;
        KvSetOrgXY(ox, oy);
        DrawCtrlRectOfMsg(&beam, x, static_cast<int>(oy) + static_cast<int>(geometry.m_dLeftY));
    }
    return 1;
}

// Heads, stems, marks and owned symbols of the members (draw), or only their stem lengths.
void CScoreView::drawBeamMembers(CKvBeam& geometry, const BeamParams& params, bool numbered, bool draw) {
    const long ox = originX_, oy = originY_;
    const int n = geometry.noteCount();
    const int half = staffSpace_ / 2;
    for (int i = 0; i < n; ++i) {
        CKvMsg& note = *geometry.note(i);
        const bool own = !(note.m_wFlags & MsgFlag::InChord);
        const HFONT memberFont = dc_->GetCurrentFont();
        const short memberPercent = sizePercent_;
        const int size = note.m_wSize ? note.m_wSize : kFullSize;
        // A note of another size changes font and percentage for its own drawing; the test at the
        // end of the loop must match this one so that both are put back.
        if (draw && own && size != kFullSize) {
            sizePercent_ = static_cast<short>(size * memberPercent / 100 * 100 / kFullSize);
            SelectFont(sizePercent_);
        }
        int x = geometry.noteX(i);
        // Uses the percentage in params because sizePercent_ may just have been changed for this
        // note's size, which must not move its place on the staff.
        const int y = static_cast<int>(oy) + beamPlaceY(note, params.sizePercent);
        double low = 0, high = 0;
        geometry.GetYRangeAt(x + (geometry.IsNoteAboveBeam(i) ? 0 : params.headWidth), low, high);
        int length = 0;
        if (draw) dc_->SetTextColor(GetColorByVoice(note));
        // A head above the line has a positive length, down to the lowest segment; a head below
        // has a negative one, up to the highest. With oy 200, y 260 and high 40 the length is 240
        // - 260 = -20.
        if (geometry.IsNoteAboveBeam(i)) {
            length = static_cast<int>(std::lround(low + static_cast<double>(oy))) - y;
            if (draw) dc_->SetTextAlign(TA_BASELINE | TA_LEFT);
        } else {
            length = static_cast<int>(std::lround(high + static_cast<double>(oy))) - y;
            if (draw) dc_->SetTextAlign(TA_BASELINE | TA_RIGHT);
            // The x moves to the right edge of the head, where the stem stands, and the right
            // alignment set above keeps the head in its place.
            if (!numbered) x += params.headWidth;
            if (i > 0 && i < n - 1) length -= 1;
        }
        int stemY = y;
        if (draw && own) {
            KvSetOrgXY(ox, oy);
            DrawHead(note, x, static_cast<short>(y), static_cast<short>(length), 1, 0);
        } else if (!own) {
            note.m_nStem = length;
        }
        const int head = roles::headType(note);
        // These heads take a shorter stem that starts away from the middle of the head: with half
        // 5, a length of 20 becomes 15 and the start moves by 4 in the stem's direction.
        if (head == roles::kHeadSlash || head == roles::kHeadCross) {
            const int d = half - 1;
            length += length > 0 ? -half : half;
            stemY += length > 0 ? d : -d;
        }
        // Moves the stem one head width to the right, to the same x that heads below the line in
        // that column have.
        if (roles::headShifted(note)) x += params.headWidth;
        if (draw && !numbered)
            DrawNoteBar(x, static_cast<short>(stemY), length, 0, GetColorByVoice(note),
                        static_cast<unsigned short>(head));
        CorrectSubMsgPos(note, x, y, length);
        if (draw && own) {
            KvSetOrgXY(ox, oy);
            DrawSubMsgs(note, 1, 0);
            // The marks are drawn with the stem length found here, and the note then gets its
            // stored value back. The origin is moved to the left edge of the head for them.
            const std::int32_t stored = note.m_nStem;
            note.m_nStem = length;
            KvSetOrgXY(x - (geometry.IsNoteAboveBeam(i) ? 0 : params.headWidth), y);
            DrawNoteMarks(note, headWidth_, 0);
            note.m_nStem = stored;
            KvSetOrgXY(ox, oy);
        }
        if (draw && own && size != kFullSize) {
            if (memberFont) dc_->SelectObject(memberFont);
            sizePercent_ = memberPercent;
        }
    }
}

// Works out stem lengths and symbol positions again without drawing the beam. The staff size is
// changed for the calculation and put back; the early returns come before that change.
void CScoreView::AdjustBeam(CKvMsg& beam) {
    if (!dc_ || !doc_ || beam.GetMsgNum() < 2) return;
    CKvMeas* meas = quorbel::seams::measOf(beam);
    if (!meas && beam.m_nParentType == 2) meas = static_cast<CKvMeas*>(beam.m_pParent);
    if (!meas) return;
    const short oldSpace = staffSpace_;
    const short oldPercent = sizePercent_;
    const int p = notePercent(meas->staff());
    if (p != sizePercent_ && sizePercent_ > 0) {
        // The staff space follows the percentage: 10 at 100 percent becomes 7 at 70.
        staffSpace_ = static_cast<short>(MulDiv(staffSpace_, p, sizePercent_));
        sizePercent_ = static_cast<short>(p);
    }
    CKvBeam geometry;
    geometry.m_dLeftY = MulDiv(beam.m_nY, sizePercent_, 100);
    geometry.m_dRightY = MulDiv(beam.m_nY2, sizePercent_, 100);
    if (collectBeam(beam, geometry, *meas) && geometry.noteCount() > 0) {
        const BeamParams params = beamParams(beam, *meas, geometry, false);
        geometry.Layout(params);
        geometry.MarkShiftedHeads();
        inBeam_ = true;
        drawBeamMembers(geometry, params, false, false);
        inBeam_ = false;
    }
    staffSpace_ = oldSpace;
    sizePercent_ = oldPercent;
}

// Also writes to the beam itself: m_nX and m_nX2 become the smallest and largest stored x of its
// members. The two reference arguments return the beam's left x in the measure and its scaled
// height.
void CScoreView::MakeControlPointOfBeam(CKvMsg& beam, int& offsetX, int& placeY, int leftX, int rightX) {
    if (beam.m_arrCtrlPoint.size() < 3) {
        while (beam.m_arrCtrlPoint.size() < 3) beam.m_arrCtrlPoint.push_back(std::make_unique<CKvCtrlPoint>());
        beam.m_nCtrlNum = 3;
    }
    // The beam's horizontal extent: its leftmost and rightmost members.
    short lo = 0, hi = 0;
    bool any = false;
    for (short i = 0; i < beam.GetMsgNum(); ++i) {
        CKvMsg* m = beam.GetMsg(i);
        if (!m) {
            --i;
            continue;
        }
        if (!any || m->m_nX < lo) lo = m->m_nX;
        if (!any || m->m_nX > hi) hi = m->m_nX;
        any = true;
    }
    if (any) {
        beam.m_nX = lo;
        beam.m_nX2 = hi;
    }
    const int P = sizePercent_;
    // Without a document, or with a line space of 0, the squares take the view's staff space so
    // that they keep a size.
    const int s = doc_ && doc_->m_nLineSpace ? doc_->m_nLineSpace : staffSpace_;
    const int h = s / 2;
    const int width = rightX - leftX;
    const int rise = MulDiv(beam.m_nY2 - beam.m_nY, P, 100);
    auto square = [&](int index, int cx, int cy) {
        quorbel::setCtrlPoint(beam, index, cx - h, cy - h, cx - h + s, cy - h + s, kBeamHandle);
    };
    // Points are relative to the beam's left end: index 1 is the left handle, 0 the middle and 2
    // the right. Rounding to even puts the right handle at twice the middle: width 83 gives 41 and
    // 82.
    square(1, -beam.GetBeamOffsetXLeft(), beam.GetBeamOffsetYLeft());
    square(0, width / 2, rise / 2);
    square(2, evenRound(width) + beam.GetBeamOffsetXRight(), beam.GetBeamOffsetYRight() + evenRound(rise));
    CKvMeas* meas = quorbel::seams::measOf(beam);
    if (!meas && beam.m_nParentType == 2) meas = static_cast<CKvMeas*>(beam.m_pParent);
    offsetX = meas ? meas->MeasXToAbsX(beam.m_nX, MsgKind::Note) : beam.m_nX;
    placeY = MulDiv(beam.m_nY, P, 100);
}
