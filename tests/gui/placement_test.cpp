// Where a top-level window opens: the place of its definition where it fits into the work area,
// otherwise moved just as far as needed, left and top edges first. Each row's expected corner is
// worked out by hand from the row's numbers.
#include "gui/Placement.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

std::string Text(POINT p)
{
    return std::to_string(p.x) + "," + std::to_string(p.y);
}

std::string Text(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + " - " + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

struct Case
{
    const char* what;
    POINT wanted;
    SIZE size;
    RECT work;
    POINT expected;
};

// The main window's frame at 96 dots per inch is 623 x 408 (client 617 x 386, tool-window border and
// small caption under Wine); 247, 240 is its place in the definition.
// clang-format off
const Case Cases[] = {
//   what                                                              wanted       size          work area               expected
    {"1024x768: fits, stays",                                          {247, 240},  {623, 408},   {0, 0, 1024, 768},      {247, 240}},
    {"fits exactly to the pixel: 247+777 = 1024, 240+528 = 768",       {247, 240},  {777, 528},   {0, 0, 1024, 768},      {247, 240}},
    {"800x600: 800-623 = 177, 600-408 = 192",                          {247, 240},  {623, 408},   {0, 0, 800, 600},       {177, 192}},
    {"only too wide: 1024-900 = 124",                                  {247, 240},  {900, 408},   {0, 0, 1024, 768},      {124, 240}},
    {"only too high: 768-600 = 168",                                   {247, 240},  {623, 600},   {0, 0, 1024, 768},      {247, 168}},
    {"taskbar at the bottom: 240+408 = 648 fits into 728",             {247, 240},  {623, 408},   {0, 0, 1024, 728},      {247, 240}},
    {"taskbar at the bottom of 800x600: 560-408 = 152",                {247, 240},  {623, 408},   {0, 0, 800, 560},       {177, 152}},
    {"taskbar on the left: never left of the work area",               {20, 240},   {623, 408},   {60, 0, 1024, 768},     {60, 240}},
    {"wider and higher than the work area: left and top edges win",    {247, 240},  {1100, 800},  {0, 0, 1024, 768},      {0, 0}},
    {"above and left of the screen",                                   {-50, -20},  {623, 408},   {0, 0, 1024, 768},      {0, 0}},
    {"monitor left of the primary one: 0-623 = -623",                  {-300, 240}, {623, 408},   {-1280, 0, 0, 1024},    {-623, 240}},
    {"wider than a monitor left of the primary one: its left edge",    {-300, 240}, {1400, 408},  {-1280, 0, 0, 1024},    {-1280, 240}},
};
// clang-format on

TEST(Placement, FitsIntoTheWorkAreaMovingNoFurtherThanNeeded)
{
    for (const Case& c : Cases)
    {
        const POINT got = gui::FitIntoWorkArea(c.wanted, c.size, c.work);
        EXPECT_EQ(Text(got), Text(c.expected)) << c.what << " (wanted " << Text(c.wanted) << ", size " << c.size.cx
                                               << " x " << c.size.cy << ", work area " << Text(c.work) << ")";
    }
}

// The test display is one monitor of 1024 x 768 with no taskbar.
TEST(Placement, TakesTheWorkAreaOfTheMonitor)
{
    const POINT origin{0, 0};
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetMonitorInfoA(MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY), &info));
    ASSERT_EQ(Text(info.rcWork), Text(RECT{0, 0, 1024, 768})) << "the test display";

    const struct
    {
        POINT wanted;
        POINT expected;
    } rows[] = {
        {{247, 240}, {247, 240}},
        {{900, 700}, {401, 360}}, // 1024-623, 768-408
        {{-50, -20}, {0, 0}},
        {{3000, 2000}, {401, 360}}, // off every monitor: the nearest one
    };
    for (const auto& row : rows)
        EXPECT_EQ(Text(gui::FitOnMonitor(row.wanted, SIZE{623, 408})), Text(row.expected))
            << "wanted " << Text(row.wanted);
}

} // namespace
