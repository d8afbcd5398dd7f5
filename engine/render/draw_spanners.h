// Beam geometry and the small helpers the rest, beam, tie, slur and line drawers share.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/core/colorref.h"

class CDC;
class CKvMsg;

namespace quorbel {

// Control point `index` of a symbol set to the rectangle (handle type too when type is not 0); a list too
// short for the index is left as it is.
void setCtrlPoint(CKvMsg& msg, int index, int left, int top, int right, int bottom, std::uint16_t type);
// The same for the 6 x 6 square around (x, y).
void setCtrlAround(CKvMsg& msg, int index, int x, int y, std::uint16_t type);

// A stored 1/256 measure position in view units: ((width x x) >> 8 + base) x 16 / divisor.
int ScaleMeasureX(int base, int width, int x, int divisor);

// Fills one beam band: the main line (x0, y0)-(x1, y1) is the band's top edge, moved down by offset, from
// left to left + width, thickness units thick. Screen passes draw at four times the resolution.
void DrawBeamBand(CDC* dc, bool printing, int x0, double y0, int x1, double y1, int left, int width, double offset,
                  double thickness, COLORREF colour);

namespace seams {
// Places a tuplet symbol from its two holders and clears its relayout mark.
void tupletPosOrder(CKvMsg& tuplet);
}  // namespace seams

}  // namespace quorbel

// Layout parameters of a beam.
struct BeamParams {
    int usableWidth = 0;   // the measure's note area
    int originX = 0;       // the note area's left edge
    int originY = 0;       // the staff's bottom line
    COLORREF colour = 0;
    int staffSpace = 8;
    double thickness = 4;
    double spacing = 6;
    int headWidth = 0;
    int partialLength = 8;
    int sizePercent = 100;
    int digitWidth = 0;    // numbered notation: the width of "0"
};

// One beam line: segment 0 is the main beam.
struct BeamSegment {
    int left = 0;
    int right = 0;
    double leftY = 0;      // relative to the staff origin
    double rightY = 0;
    int below = 0;         // 1: on the side of the notes below the main line
    int level = 0;
};

// The geometry of one beam: its members sorted, the main line and the secondary and partial beams.
class CKvBeam {
public:
    static constexpr int kMaxMembers = 256;
    static constexpr int kMaxSegments = 256;

    CKvBeam() = default;
    CKvBeam(const CKvBeam&) = delete;
    CKvBeam& operator=(const CKvBeam&) = delete;
    virtual ~CKvBeam() { FreeSegments(); }
    // Lines (numbered notation) or bands.
    virtual void Draw(CDC* dc, const BeamParams& params, int lines, bool printing);

    // Adds a member and its place relative to the staff origin; false when the beam is full.
    bool AddNote(CKvMsg* note, int placeY);
    void Layout(const BeamParams& params);
    double GetLineY(int x) const;
    // Lowest and highest y of the segments covering x; the count of them.
    int GetYRangeAt(int x, double& low, double& high) const;
    bool IsNoteAboveBeam(int index) const;
    int GetNextColumn(int index) const;
    void MarkShiftedHeads();
    void FreeSegments();
    void SortNotes(const BeamParams& params);
    void CalcNoteX(const BeamParams& params);

    int noteCount() const { return noteCount_; }
    CKvMsg* note(int i) const { return notes_[static_cast<std::size_t>(i)]; }
    int noteX(int i) const { return xs_[static_cast<std::size_t>(i)]; }
    int segmentCount() const { return segCount_; }
    const BeamSegment& segment(int i) const { return *segments_[static_cast<std::size_t>(i)]; }

    int m_nLeftX = 0;
    int m_nRightX = 0;
    double m_dLeftY = 0;
    double m_dRightY = 0;
    int m_bNumbered = 0;
    int m_nExtendLeft = 0;
    int m_nExtendRight = 0;

private:
    void MakeSegment(const BeamParams& params, int level, int first, int last, bool partial, bool pointLeft);
    int anchorOfColumn(int index) const;
    bool needsLevel(int index, int level) const;

    int noteCount_ = 0;
    std::array<CKvMsg*, kMaxMembers> notes_{};
    std::array<int, kMaxMembers> placeY_{};   // members' places relative to the staff origin
    std::array<int, kMaxMembers> order_{};    // input order, the last key of the sort
    int xCount_ = 0;
    std::array<int, kMaxMembers> xs_{};
    int segCount_ = 0;
    std::array<std::unique_ptr<BeamSegment>, kMaxSegments> segments_{};
};

// Order of beam members: by converted x, then by place, then by input order. Carries the measure width and
// head width the conversion needs.
struct CompareBeamNotes {
    int usableWidth = 0;
    int headWidth = 0;
    int operator()(const CKvMsg& a, int orderA, const CKvMsg& b, int orderB) const;
};
