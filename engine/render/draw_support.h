// Small helpers of the drawing routines: the precision scope and the device state they put back.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "platform/gdi/dc.h"

// Staff types that draw their symbols their own way.
inline constexpr int kTablatureStaff = 5;
inline constexpr int kNumberedStaff = 6;
// A symbol's full size, in sixteenths.
inline constexpr int kFullSize = 16;

// The measure a symbol hangs on directly (parent type 2); null for any other parent.
inline CKvMeas* directParentMeasure(CKvMsg& msg) {
    return msg.m_nParentType == 2 && msg.m_pParent ? static_cast<CKvMeas*>(msg.m_pParent) : nullptr;
}

namespace quorbel {

// A coordinate computed in 64 bits, held inside the range a device takes (far beyond any page at any
// zoom), so that the sums a device makes of it cannot overflow.
inline constexpr std::int64_t kMaxDeviceCoordinate = std::int64_t{1} << 30;
inline int deviceCoordinate(std::int64_t v) {
    return static_cast<int>(std::clamp(v, -kMaxDeviceCoordinate, kMaxDeviceCoordinate));
}

// Fills the logical rectangle snapped out to whole device pixels, at least minW x minH device pixels
// (centred on the rectangle when it grows); the DC's mapping is put back.
void fillSnapped(CDC& dc, int left, int top, int right, int bottom, int minW, int minH, COLORREF colour);

// Precision drawing: the window extent is multiplied by k (4 on screen, 1 when printing) for the
// scope's life, so that coordinates times k address a finer unit. The mapping is put back after.
class PrecisionScope {
public:
    PrecisionScope(CDC* dc, bool printing) : dc_(dc), k_(printing ? 1 : 4) {
        if (!dc_ || k_ == 1) return;
        mode_ = dc_->GetMapMode();
        window_ = dc_->GetWindowExt();
        viewport_ = dc_->GetViewportExt();
        if (mode_ != MM_ANISOTROPIC) {
            dc_->SetMapMode(MM_ANISOTROPIC);
            dc_->SetWindowExt(1, 1);
            dc_->SetViewportExt(1, 1);
            window_ = CSize(1, 1);
            viewport_ = CSize(1, 1);
        }
        dc_->SetWindowExt(window_.cx * k_, window_.cy * k_);
    }
    ~PrecisionScope() {
        if (!dc_ || k_ == 1) return;
        dc_->SetWindowExt(window_.cx, window_.cy);
        dc_->SetViewportExt(viewport_.cx, viewport_.cy);
        if (mode_ != MM_ANISOTROPIC) dc_->SetMapMode(mode_);
    }
    PrecisionScope(const PrecisionScope&) = delete;
    PrecisionScope& operator=(const PrecisionScope&) = delete;
    int k() const { return k_; }

private:
    CDC* dc_;
    int k_;
    int mode_ = MM_TEXT;
    CSize window_{1, 1};
    CSize viewport_{1, 1};
};

// Selects a pen and a brush and puts the previous ones back.
class PenBrushScope {
public:
    PenBrushScope(CDC* dc, const HPEN& pen, const HBRUSH& brush) : dc_(dc) {
        if (!dc_) return;
        if (pen) oldPen_ = dc_->SelectObject(pen);
        if (brush) oldBrush_ = dc_->SelectObject(brush);
    }
    ~PenBrushScope() {
        if (!dc_) return;
        if (oldPen_) dc_->SelectObject(oldPen_);
        if (oldBrush_) dc_->SelectObject(oldBrush_);
    }
    PenBrushScope(const PenBrushScope&) = delete;
    PenBrushScope& operator=(const PenBrushScope&) = delete;

private:
    CDC* dc_;
    HPEN oldPen_;
    HBRUSH oldBrush_;
};

}  // namespace quorbel
