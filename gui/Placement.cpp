#include "gui/Placement.h"

#include <algorithm>

namespace gui
{

POINT FitIntoWorkArea(POINT wanted, SIZE size, const RECT& work)
{
    // The far edges first, then the near ones, so that the near ones win.
    const LONG left = std::max(std::min(wanted.x, work.right - size.cx), work.left);
    const LONG top = std::max(std::min(wanted.y, work.bottom - size.cy), work.top);
    return POINT{left, top};
}

POINT FitOnMonitor(POINT wanted, SIZE size)
{
    const RECT frame{wanted.x, wanted.y, wanted.x + size.cx, wanted.y + size.cy};
    MONITORINFO info{};
    info.cbSize = sizeof info;
    HMONITOR monitor = MonitorFromRect(&frame, MONITOR_DEFAULTTONEAREST);
    if (monitor == nullptr || !GetMonitorInfoA(monitor, &info))
        return wanted;
    return FitIntoWorkArea(wanted, size, info.rcWork);
}

} // namespace gui
