// Where a top-level window goes on the screen: the place its definition gives, as long as the window
// fits there into the work area of its monitor.
#pragma once

#include <windows.h>

namespace gui
{

// The upper left corner for a frame of `size` wanted at `wanted`, inside `work`: `wanted` where the
// frame fits; otherwise moved just as far as needed for its right and bottom edges to lie inside, and
// never beyond the left and top edges of `work`, which win where the frame is larger than `work` (so
// its title bar stays reachable).
POINT FitIntoWorkArea(POINT wanted, SIZE size, const RECT& work);

// FitIntoWorkArea with the work area (the screen less the taskbar) of the monitor that the frame at
// `wanted` lies on, or is nearest to; `wanted` itself when the monitor cannot be asked.
POINT FitOnMonitor(POINT wanted, SIZE size);

} // namespace gui
