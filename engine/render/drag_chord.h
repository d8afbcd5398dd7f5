// The chord-symbol template: places a chord symbol (kind 69) on the note or rest under the point, or at a
// beat of the measure there, or moves an existing one, its fret diagram (handle 1) or its rhythm pattern
// (handle 2). The editing interface fills the prototype (the CChordSymbol part) with the chord to insert.
#pragma once

#include "engine/harmony/chord_symbol.h"
#include "engine/render/drag_template.h"

class CKvBlock;

class CTempChordSymbol : public CChordSymbol, public CTempMsg {
public:
    CTempChordSymbol();

    // New symbol: -1 when no measure lies under pt, else 1. Move: 1; -1 (with a beep) when a moved symbol
    // finds no measure, or when handle 2 is dragged while the rhythm pattern is hidden (nothing changes).
    short EndDrag(CPoint pt) override;
    void DrawDraging(CDC* pDC) override;
    void UpdateDragingParameter(CPoint pt) override;
    void InitDragingParameter(CPoint pt) override;

    // The y of the chord-name row of pBlock for the staff of pMeas: -(row distance + 4 staff spaces), or
    // 65535 when the block is null or has no row for that staff.
    int GetChordPos(CKvBlock* pBlock, CKvMeas* pMeas);

    int m_nScale = 100;  // staff percentage x symbol size / 16 of a moved symbol; 100 for a new one

private:
    // Adds pMsg at the page point (x, y): to the note or rest there in the current voice (replacing its
    // chord symbol, whose place and diagram offset it takes), else to the measure at that beat. Null when
    // no measure lies there. fNewStep opens the undo step.
    CKvMsg* MakeChordTextMsg(short x, short y, CKvMsg* pMsg, int fNewStep);
    bool rhythmShown() const;
};
