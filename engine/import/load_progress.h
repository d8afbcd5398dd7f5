// Progress of a foreign score import, reported to a progress dialog. Each report is synchronous: the
// receiver shows it before the call returns.
#pragma once

#include <cstdint>

namespace quorbel {

// The window message the progress dialog handles for each report (WM_USER + 1).
inline constexpr std::uint32_t WM_LOAD_PROGRESS = 1025;

class LoadProgress {
public:
    virtual ~LoadProgress() = default;
    // percent: 0 to 100. text: the new status text, valid only during the call; null: keep the text shown.
    virtual void OnLoadProgress(int percent, const char* text) = 0;
};

}  // namespace quorbel
