// The placement of a tuplet symbol from its two holders, at one place until the editing engine places it
// itself.
#include <cstdint>

#include "engine/editing/pitch.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_system.h"
#include "engine/render/draw_spanners.h"
#include "engine/render/note_roles.h"

namespace quorbel::seams {

// Derives a tuplet's end offsets, side and number offset from the drawn stems of its two holders,
// scaled by the line space s. The holders are looked up by m_dwLinkID and m_nStem; if the system
// or either holder is missing, the tuplet keeps its old fields. The side turns positive only when
// ls >= 0 and rs >= 1.
void tupletPosOrder(CKvMsg& tuplet) {
    CKvSystem* system = tuplet.m_pSystem;
    CKvMsg* left = system ? system->GetMsgFromMap(tuplet.m_dwLinkID) : nullptr;
    CKvMsg* right = system ? system->GetMsgFromMap(static_cast<std::uint32_t>(tuplet.m_nStem)) : nullptr;
    if (!left || !right) return;
    const int s = lineSpaceOf(tuplet);
    const int type = tuplet.m_wFlags;
    const int T = type & 0x0F;
    const int ls = roles::drawnStem(*left);
    const int rs = roles::drawnStem(*right);
    int x = 0, x2 = 0, y = 0, y2 = 0, side = -s;
    if (roles::value(*left) < 2) {
        x = x2 = s;
        y = y2 = -2 * s;
    } else if (ls < 0) {
        x = x2 = s;
        y = -s / 2;
        // With s = 8 and rs = 28, y is -4 and y2 is -36.
        y2 = rs >= 0 ? -(s + rs) : -s / 2;
    } else if (rs < 1) {
        x2 = s;
        y = T != 4 ? -(ls + s) : -3 * s - ls;
        y2 = T != 4 ? -s / 2 : -3 * s;
    } else {
        y = y2 = s / 2;
        side = s;
    }
    // The whole flag word is compared here, so 0x13 has T = 3 but is not short.
    const bool short23 = type == 2 || type == 3;
    // Division truncates toward zero: s = 8 with type 3 gives -2 on the negative side and 14 on
    // the positive one.
    int number = side <= 0 ? (short23 ? -s / 3 : -4 * s / 3) : (short23 ? 7 * s / 4 : 11 * s / 4);
    if (T == 4) number = ls >= 0 ? 5 * s / 4 : -5 * s / 4;
    tuplet.m_nX = static_cast<std::int16_t>(x);
    tuplet.m_nX2 = static_cast<std::int16_t>(x2);
    tuplet.m_nY = static_cast<std::int16_t>(y);
    tuplet.m_nY2 = static_cast<std::int16_t>(y2);
    tuplet.m_wLayoutB = static_cast<std::uint16_t>(side);
    tuplet.m_wLayoutA = static_cast<std::uint16_t>(number);
    tuplet.m_wLayoutD = 0;
    tuplet.m_byState = 0;
}

}  // namespace quorbel::seams
