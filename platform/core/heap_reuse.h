// The heap of a program that works page after page: memory freed by one page is kept for the next instead of
// going back to the system, so the next page does not pay the first touch of every page of its buffers again.
#pragma once

namespace platform {

// Process-wide (glibc): blocks of every size come from the heap, and free memory at the heap's top is
// returned to the system only beyond 256 MB; the next 192 MB of the heap are advised for huge pages, so a
// page's buffers are first touched 2 MB at a time where the system offers them. Call once, early in main.
void KeepFreedHeapForReuse();

}  // namespace platform
