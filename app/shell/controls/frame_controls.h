// The controls that the frame and the child frames make through their seams: the colour bar (the
// current-colour swatch, the 16-colour panel and the pen-width sample) and the rulers' unit button.
#pragma once

#include <functional>

#include "app/shell/command_target.h"

namespace partivona {

class CMainFrame;
struct DocServices;

inline constexpr std::uint32_t IDB_UNIT_MASK = 399;
inline constexpr std::uint32_t IDS_UNIT_BUTTON_TIP = 62345;

// Fills the colour-bar and unit-button seams. frame gives the main frame (null before it exists); dispatch
// runs a command through the route.
void registerFrameControls(DocServices& services, std::function<CMainFrame*()> frame,
                           std::function<void(CommandId)> dispatch);

}  // namespace partivona
