#pragma once

#include <cstdint>

#include "platform/core/rect.h"

// A control point: a small rectangle by which the editor grabs a score object, relative to the owner's
// anchor. Owned by the object whose control-point list holds it; derived state, never saved.
class CKvCtrlPoint : public CRect {
public:
    CKvCtrlPoint() = default;
    explicit CKvCtrlPoint(const RECT& rc) : CRect(rc) {}
    CKvCtrlPoint(const CKvCtrlPoint&) = default;
    CKvCtrlPoint& operator=(const CKvCtrlPoint&) = default;
    virtual ~CKvCtrlPoint() = default;

    // The rectangle converts to CRect as the base class.

    std::uint16_t m_wCtrlType = 0;  // handle type: 0 unset; 3, 6, 10, 11 by the level that builds it
};
