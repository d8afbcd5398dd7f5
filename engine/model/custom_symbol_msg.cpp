// Rescaling the drawing of a custom symbol (kind 80) kept in its head bytes.
#include <optional>
#include <utility>

#include "engine/harmony/custom_symbol.h"
#include "engine/model/engine_error.h"
#include "engine/model/kv_msg.h"
#include "platform/core/rounding.h"

// Rescales by num/den on a decoded copy and stores it only at the end, so each early return leaves
// the symbol unchanged.
void CKvMsg::ModifyCustomSymbol(int mode, CPoint num, CPoint den) {
    if (den.x == 0 || den.y == 0) return;
    std::optional<CCustomSymbol> drawing = CCustomSymbol::FromRecord(std::as_const(*this).head());
    if (!drawing) return;
    try {
        for (auto& object : drawing->objects_) {
            const std::int16_t width = platform::wrap16(MulDiv(object->penWidth_, num.x, den.x));
            // A thin pen must not vanish: width 1 scaled by 1/3 rounds to 0 and is kept at 1.
            object->penWidth_ = width == 0 ? 1 : width;
            object->ResizeObject(mode, num, den);
        }
    } catch (const quorbel::InvalidArgument&) {
        return;  // a text object without items cannot be laid out again
    }
    const CRect box = drawing->boundingRect();
    // Moves the drawing's top left corner to the origin; m_nX and m_nY take up the shift, so
    // box.left -5 moves the strokes by +5 and m_nX by -5. Negating in 64 bits avoids overflow at
    // the lowest 32-bit value.
    const POINT back{platform::clampTo<std::int32_t>(-std::int64_t{box.left}),
                     platform::clampTo<std::int32_t>(-std::int64_t{box.top})};
    for (auto& object : drawing->objects_) object->OffsetStroke(back);
    const std::optional<std::vector<std::uint8_t>> record = drawing->ToRecord();
    if (!record) return;
    m_nX = platform::wrap16(m_nX + box.left);
    m_nY = platform::wrap16(m_nY + box.top);
    const auto length = static_cast<short>(record->size());
    SetHead(length, record->data());
    m_wType = static_cast<std::uint16_t>(length);
    m_wFlags = static_cast<std::uint16_t>(length);
    MakeMsgCtrlPoint();
}
