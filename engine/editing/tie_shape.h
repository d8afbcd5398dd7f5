// The tie and slur shape values of the document options: gap (value 1), inset (value 2) and curve height
// (value 3), in sixteenths of a line spacing.
#pragma once

#include "engine/model/kv_ctrl_tool.h"

namespace quorbel {

struct TieShape {
    short gap = 0;
    short inset = 0;
    short height = 0;
};

inline TieShape tieShapeOf(const CKvCtrlTool& options) {
    const std::int16_t* shape = options.proportions_ + CKvCtrlTool::kTieShapeFirst;
    return TieShape{shape[0], shape[1], shape[2]};
}

}  // namespace quorbel
