// Hover previews of the note palette: the symbol a click with the current tool would insert, shown under
// the mouse with OnMouseMove. The caller inserts the symbol through the document's editing operations, so
// these templates make nothing (MakeMsg is the base one).
//
// The prototype (the CKvMsg part) holds a real or a pseudo kind and, in m_wStyle, the glyph to show:
//   CTempNoteMsg            128 note (style: head type; 100-199 a digit; 200 a numbered note) or another
//                           kind for a rest; m_wType the note value 0-8, m_byDots the dots;
//   CTempAcciMsg            130 accidental: style + 1 indexes codeAcci; sub-kind (m_wType) 6 in brackets;
//   CTempMsgAlongMeas       131 clef (style = clef type - 1; 8 "TAB", 9 "NUM"), 138 time signature (low 7
//                           bits numerator, bit 7 the symbol flag, high byte denominator), 139 key
//                           signature (7 none, accidentals by the distance from 7), else a bar line 0-8;
//   CTempMsgBelongNoteMeas  133 mark, 134 single glyph sign, 135 dynamics mark, 136 pedal mark,
//                           137 fingering letter or string number.
// Pseudo kinds 128 to 139 are never stored.
#pragma once

#include <cstdint>

#include "engine/render/drag_template.h"

namespace quorbel {
inline constexpr std::uint8_t kPreviewNote = 128;
inline constexpr std::uint8_t kPreviewAccidental = 130;
inline constexpr std::uint8_t kPreviewClef = 131;
inline constexpr std::uint8_t kPreviewMark = 133;
inline constexpr std::uint8_t kPreviewSign = 134;
inline constexpr std::uint8_t kPreviewDynamic = 135;
inline constexpr std::uint8_t kPreviewPedal = 136;
inline constexpr std::uint8_t kPreviewFingering = 137;
inline constexpr std::uint8_t kPreviewTime = 138;
inline constexpr std::uint8_t kPreviewKey = 139;

// The bar-line glyph of a bar-line preview style (0 none): codeBarLine read as one list of 14 entries,
// row by row.
std::uint8_t previewBarLineGlyph(int style);
}  // namespace quorbel

// Note or rest under the mouse. Blue glyphs in the music font, the head on the anchor.
class CTempNoteMsg : public CKvMsg, public CTempMsg {
public:
    explicit CTempNoteMsg(short nKind = quorbel::kPreviewNote);
    void DrawDraging(CDC* pDC) override;
};

// Accidental: drawn left of the mouse point, as it will stand left of the note head.
class CTempAcciMsg : public CKvMsg, public CTempMsg {
public:
    CTempAcciMsg();
    void DrawDraging(CDC* pDC) override;
    // The outline protocol: the previous drawing is drawn again to remove it (not while an Alt copy
    // starts), then the template follows the point and draws anew.
    short Drag(CDC* pDC, CPoint pt) override;
};

// Clef, key signature, time signature or bar line, at the size of the document's first staff.
class CTempMsgAlongMeas : public CKvMsg, public CTempMsg {
public:
    CTempMsgAlongMeas();
    void DrawDraging(CDC* pDC) override;
};

// A symbol that belongs to a note: mark, sign, dynamics, pedal or fingering. Initialize(CKvMsg*) shows a
// symbol being moved (its kind mapped to the pseudo kind); Restore brings back what the last Initialize
// saved.
class CTempMsgBelongNoteMeas : public CKvMsg, public CTempMsg {
public:
    CTempMsgBelongNoteMeas();
    using CKvMsg::Initialize;
    // Saves kind and style, then shows pMsg (kinds 8, 27, 17, 47, 48, 52, 55-58, 60-62; other kinds leave
    // the preview as it is).
    virtual void Initialize(CKvMsg* pMsg);
    // Saves kind and style only.
    virtual void Initialize(CKvCtrlTool* pTool);
    virtual void Restore();

    void DrawDraging(CDC* pDC) override;
    void UpdateDragingParameter(CPoint pt) override;
    void InitDragingParameter(CPoint pt) override;

    std::int16_t m_nSavedKind = quorbel::kPreviewMark;
    std::int16_t m_nSavedStyle = 0;
};
