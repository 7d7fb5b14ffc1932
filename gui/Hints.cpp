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

void Hints::Add(HWND tool, const std::string& hint)
{
    tools_.push_back(Tool{tool, ShownPart(hint)});
    if (realised_)
    {
        TTTOOLINFOA info = ToolInfo(owner_, tool, tools_.back().shown);
        SendMessageA(tooltip_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info));
    }
}

void Hints::Update(HWND tool, const std::string& hint)
{
    for (Tool& known : tools_)
        if (known.window == tool)
        {
            known.shown = ShownPart(hint);
            if (tooltip_)
            {
                TTTOOLINFOA info = ToolInfo(owner_, tool, known.shown);
                SendMessageA(tooltip_, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&info));
            }
        }
}

Status Hints::Realise()
{
    if (realised_)
        return tooltip_ ? Status{} : Status::Failure("no tooltip control");
    realised_ = true;
    // TTS_NOPREFIX: a hint is shown as it stands, an "&" included.
    tooltip_ =
        CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner_, nullptr, Instance(), nullptr);
    if (!tooltip_)
        return LastError("CreateWindowEx", TOOLTIPS_CLASSA);
    for (Tool& tool : tools_)
    {
        // A tooltip with an empty text shows nothing, so an empty hint needs no special case.
        TTTOOLINFOA info = ToolInfo(owner_, tool.window, tool.shown);
        if (!SendMessageA(tooltip_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info)))
            return LastError("TTM_ADDTOOL", WindowText(tool.window));
    }
    return {};
}

HWND Hints::Handle()
{
    // Whoever asks for the window wants its tools too; without one, there is no window to give.
    static_cast<void>(Realise());
    return tooltip_;
}

void Hints::MouseMoved(const MSG& message)
{
    if (!Waiting())
        return;
    // Nobody to tell when it fails: the form then shows no hints, and everything else works.
    if (!Realise().Ok())
        return;
    SendMessageA(tooltip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&message));
}

} // namespace gui
