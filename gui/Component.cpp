#include "gui/Component.h"

#include "gui/Form.h"
#include "gui/Hints.h"

#include <commctrl.h>

namespace gui
{

namespace
{
constexpr UINT_PTR kSubclassId = 1;
} // namespace

const char* KindName(Kind kind)
{
    // clang-format off
    switch (kind)
    {
    case Kind::Form: return "form";
    case Kind::EditField: return "edit field";
    case Kind::TextArea: return "text area";
    case Kind::CheckBox: return "check box";
    case Kind::PushButton: return "push button";
    case Kind::GlyphButton: return "button with glyph";
    case Kind::GroupBox: return "group box";
    case Kind::PageControl: return "page control";
    case Kind::TabSheet: return "page";
    case Kind::Label: return "label";
    case Kind::Picture: return "picture";
    case Kind::PopupMenu: return "popup menu";
    case Kind::MenuItem: return "menu item";
    case Kind::TXPMenu: return "look component";
    }
    // clang-format on
    return "component";
}

Status Component::Build(const BuildContext& context)
{
    form_ = &context.form;
    name_ = context.row.name;
    onClick_ = context.onClick;
    return Create(context);
}

void Component::Fire(const Event& event)
{
    if (event)
        event(*this);
}

Control::~Control()
{
    // A control whose form is gone already has no window left; one built on its own (a test) has.
    if (hwnd_)
        DestroyWindow(hwnd_);
}

std::string Control::Caption() const
{
    return hwnd_ ? WindowText(hwnd_) : std::string();
}

Status Control::SetCaption(const std::string& caption)
{
    if (!SetWindowTextA(hwnd_, caption.c_str()))
        return LastError("SetWindowText", name_);
    return {};
}

void Control::SetHint(const std::string& hint)
{
    hint_ = hint;
    if (showsHint_ && form_)
        form_->HintControl().Update(hwnd_, hint_);
}

bool Control::Focused() const
{
    return hwnd_ && GetFocus() == hwnd_;
}

void Control::SetFocus()
{
    ::SetFocus(hwnd_);
}

void Control::SetPopupMenu(PopupMenu*)
{
    EndProgram(name_ + ": a " + KindName(GetKind()) + " takes no popup menu");
}

void Control::PaintContent(HDC, const RECT&) {}

void Control::Prepare(const BuildContext&) {}

Control* Control::FromHandle(HWND window)
{
    if (!window)
        return nullptr;
    // A standard control carries its component as the reference data of its subclass; a window of
    // the layer's own classes in GWLP_USERDATA (only ours: another class may use that slot).
    DWORD_PTR data = 0;
    if (GetWindowSubclass(window, SubclassTrampoline, kSubclassId, &data))
        return reinterpret_cast<Control*>(data);
    if (reinterpret_cast<WNDPROC>(GetClassLongPtrA(window, GCLP_WNDPROC)) == &WindowTrampoline)
        return reinterpret_cast<Control*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    return nullptr;
}

bool Control::Reflect(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message)
    {
    case WM_COMMAND:
        // Menus and accelerators (lParam 0) and the IDOK/IDCANCEL that IsDialogMessage sends for
        // Enter and Esc (lParam: no control of ours) are not reflected.
        if (Control* control = FromHandle(reinterpret_cast<HWND>(lParam)))
            return control->OnCommand(HIWORD(wParam), result);
        return false;
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (Control* control = FromHandle(header->hwndFrom))
            return control->OnNotify(*header, result);
        return false;
    }
    case WM_DRAWITEM: {
        auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        if (item->CtlType == ODT_MENU)
            return false;
        if (Control* control = FromHandle(item->hwndItem))
        {
            result = TRUE;
            return control->OnDrawItem(*item);
        }
        return false;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX:
        if (Control* control = FromHandle(reinterpret_cast<HWND>(lParam)))
        {
            if (HBRUSH brush = control->OnCtlColor(reinterpret_cast<HDC>(wParam)))
            {
                result = reinterpret_cast<LRESULT>(brush);
                return true;
            }
        }
        return false;
    default:
        return false;
    }
}

bool Control::OnCommand(WORD, LRESULT&)
{
    return false;
}

bool Control::OnNotify(NMHDR&, LRESULT&)
{
    return false;
}

bool Control::FireClick(WORD code, WORD clicked, LRESULT& result)
{
    if (code != clicked)
        return false;
    Fire(onClick_);
    result = 0;
    return true;
}

bool Control::OnDrawItem(DRAWITEMSTRUCT& item)
{
    PaintContent(item.hDC, item.rcItem);
    return true;
}

HBRUSH Control::OnCtlColor(HDC dc)
{
    if (!fontColour_.IsDefault())
        SetTextColor(dc, fontColour_.Resolve());
    if (colour_.IsDefault())
        return nullptr;
    SetBkColor(dc, colour_.Resolve());
    return ColourBrush();
}

HBRUSH Control::ColourBrush()
{
    switch (colour_.source)
    {
    case Colour::Source::Default:
        return GetSysColorBrush(COLOR_BTNFACE);
    case Colour::Source::System:
        return GetSysColorBrush(static_cast<int>(colour_.value));
    case Colour::Source::Fixed:
        if (!brush_ || brushColour_ != colour_.value)
        {
            // Painting goes on without a brush (it fills nothing) when none can be made.
            brush_.Reset(CreateSolidBrush(colour_.value));
            brushColour_ = colour_.value;
        }
        return brush_.Get();
    }
    return nullptr;
}

bool Control::TrackHot(UINT message)
{
    if (message == WM_MOUSEMOVE && !hot_)
    {
        hot_ = true;
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd_, 0};
        TrackMouseEvent(&track);
        return true;
    }
    if (message == WM_MOUSELEAVE && hot_)
    {
        hot_ = false;
        return true;
    }
    return false;
}

Status Control::CreateWindowFor(const BuildContext& context, const WindowClass& windowClass)
{
    const RowSpec& row = context.row;
    // Set before the first message, so that a control created in the look answers as one.
    look_ = context.look;
    fontColour_ = context.fontColour;
    colour_ = row.colour;
    tabOrder_ = row.tabOrder;
    flags_ = row.flags;
    scale_ = context.scale;
    font_ = context.font;

    DWORD style = windowClass.style | WS_CHILD | WS_CLIPSIBLINGS;
    if (windowClass.focusable && row.tabOrder >= 0)
        style |= WS_TABSTOP;
    if (windowClass.own)
        if (Status registered = RegisterWindowClass(windowClass.name, windowClass.classStyle); !registered.Ok())
            return registered;
    // The look's frame of an edit field is one pixel of non-client area. Windows leaves exactly that
    // for a static edge, so the field is created with one and the edge style taken away again at
    // once: the area stays, the subclass computes the same from then on, and the look paints it.
    // (Computing the frame anew after creation costs a round of window messages per field.)
    const bool framed = !windowClass.own && look_ && windowClass.framedByLook;
    const DWORD exStyle = windowClass.exStyle | (framed ? WS_EX_STATICEDGE : 0);
    const Bounds& b = context.bounds;
    // An own class's window ties itself to this component in WM_NCCREATE, before any other message.
    HWND window = CreateWindowExA(exStyle, windowClass.name, row.caption ? row.caption : "", style, b.left, b.top,
                                  b.width, b.height, context.parentWindow,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(context.form.NextControlId())),
                                  Instance(), windowClass.own ? this : nullptr);
    if (!window)
        return LastError("CreateWindowEx", name_);
    if (!windowClass.own)
    {
        hwnd_ = window;
        // What the window is told once is told before the subclass is in place: every message to a
        // subclassed control passes the subclass chain (under Wine three property look-ups, each a
        // round trip to the server), and the subclass handles none of these.
        SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        if (framed)
            SetWindowLongPtrA(window, GWL_EXSTYLE, static_cast<LONG_PTR>(windowClass.exStyle));
        Prepare(context);
        if (!SetWindowSubclass(window, SubclassTrampoline, kSubclassId, reinterpret_cast<DWORD_PTR>(this)))
            return LastError("SetWindowSubclass", name_);
        subclassed_ = true;
    }
    if (row.hint)
    {
        showsHint_ = true;
        hint_ = row.hint.Value();
        form_->HintControl().Add(hwnd_, hint_);
    }
    return {};
}

Status Control::RegisterWindowClass(const char* className, UINT classStyle)
{
    WNDCLASSEXA existing{};
    existing.cbSize = sizeof existing;
    if (GetClassInfoExA(Instance(), className, &existing))
        return {};
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = classStyle;
    windowClass.lpfnWndProc = WindowTrampoline;
    windowClass.hInstance = Instance();
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.lpszClassName = className;
    if (!RegisterClassExA(&windowClass))
        return LastError("RegisterClassEx", className);
    return {};
}

void Control::Detach()
{
    if (subclassed_)
        RemoveWindowSubclass(hwnd_, SubclassTrampoline, kSubclassId);
    subclassed_ = false;
    hwnd_ = nullptr;
}

LRESULT Control::SubclassProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefSubclassProc(hwnd_, message, wParam, lParam);
}

void Control::PaintClient(HDC dc)
{
    RECT client{};
    GetClientRect(hwnd_, &client);
    PaintContent(dc, client);
}

LRESULT Control::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (Reflect(message, wParam, lParam, result))
        return result;
    switch (message)
    {
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(font_);
    case WM_SETFONT:
        font_ = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(lParam))
            InvalidateRect(hwnd_, nullptr, TRUE);
        return 0;
    case WM_ERASEBKGND:
        return 1; // PaintContent fills the whole client area
    case WM_PAINT: {
        PaintDC paint(hwnd_);
        PaintClient(paint.Get());
        return 0;
    }
    case WM_PRINTCLIENT:
        PaintClient(reinterpret_cast<HDC>(wParam));
        return 0;
    default:
        return DefWindowProcA(hwnd_, message, wParam, lParam);
    }
}

LRESULT CALLBACK Control::SubclassTrampoline(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                             DWORD_PTR data)
{
    auto* self = reinterpret_cast<Control*>(data);
    if (message == WM_NCDESTROY)
    {
        self->Detach();
        return DefSubclassProc(window, message, wParam, lParam);
    }
    if (message == WM_MOUSEMOVE)
        self->MouseOverForm(window, message, wParam, lParam);
    return self->SubclassProc(message, wParam, lParam);
}

LRESULT CALLBACK Control::WindowTrampoline(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE)
    {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        auto* self = static_cast<Control*>(create->lpCreateParams);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->hwnd_ = window;
    }
    auto* self = reinterpret_cast<Control*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!self)
        return DefWindowProcA(window, message, wParam, lParam);
    if (message == WM_NCDESTROY)
    {
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        self->Detach();
        return DefWindowProcA(window, message, wParam, lParam);
    }
    if (message == WM_MOUSEMOVE)
        self->MouseOverForm(window, message, wParam, lParam);
    return self->WindowProc(message, wParam, lParam);
}

void Control::MouseOverForm(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!form_ || !form_->HintControl().Waiting())
        return;
    const DWORD at = GetMessagePos();
    const MSG mouse{window,
                    message,
                    wParam,
                    lParam,
                    static_cast<DWORD>(GetMessageTime()),
                    POINT{static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))}};
    form_->HintControl().MouseMoved(mouse);
}

} // namespace gui
