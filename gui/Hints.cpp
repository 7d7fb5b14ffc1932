#include "gui/Hints.h"

#include <commctrl.h>

namespace gui
{

namespace
{
TTTOOLINFOA ToolInfo(HWND owner, HWND tool, std::string& text)
{
    TTTOOLINFOA info{};
    // The size of the v5 structure: accepted by comctl32 v5 and v6 alike.
    info.cbSize = TTTOOLINFOA_V2_SIZE;
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = owner;
    info.uId = reinterpret_cast<UINT_PTR>(tool);
    info.lpszText = text.data();
    return info;
}
} // namespace

Hints::~Hints()
{
    if (tooltip_ && IsWindow(tooltip_))
        DestroyWindow(tooltip_);
}

std::string Hints::ShownPart(const std::string& hint)
{
    return hint.substr(0, hint.find('|'));
}

Status Hints::Create(HWND owner)
{
    owner_ = owner;
    // TTS_NOPREFIX: a hint is shown as it stands, an "&" included.
    tooltip_ =
        CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr, Instance(), nullptr);
    if (!tooltip_)
        return LastError("CreateWindowEx", TOOLTIPS_CLASSA);
    return {};
}

Status Hints::Add(HWND tool, const std::string& hint)
{
    // A tooltip with an empty text shows nothing, so an empty hint needs no special case.
    std::string shown = ShownPart(hint);
    TTTOOLINFOA info = ToolInfo(owner_, tool, shown);
    if (!SendMessageA(tooltip_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info)))
        return LastError("TTM_ADDTOOL", WindowText(tool));
    return {};
}

void Hints::Update(HWND tool, const std::string& hint)
{
    std::string shown = ShownPart(hint);
    TTTOOLINFOA info = ToolInfo(owner_, tool, shown);
    SendMessageA(tooltip_, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&info));
}

} // namespace gui
