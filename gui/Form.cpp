#include "gui/Form.h"

#include "gui/Application.h"
#include "gui/PageControl.h"
#include "gui/Placement.h"
#include "gui/PopupMenu.h"
#include "gui/XPMenu.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace gui
{

namespace
{
constexpr const char* kFormClass = "gui.Form";

// A look component of the table and its row.
struct LookRow
{
    size_t index;
    const TXPMenu* look;
};

// A look component switches itself on at its row and has the controls before it that it takes:
// they are created in the first such look further down the table, so no control needs restyling
// (a second round of window messages for each) when the look switches on.
template <class Rows>
std::vector<LookRow> FindLooks(const Rows& rows)
{
    std::vector<LookRow> looks;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].spec->kind == Kind::TXPMenu)
            if (const auto* look = dynamic_cast<const TXPMenu*>(rows[i].component))
                looks.push_back(LookRow{i, look});
    return looks;
}

// The look that the control of row `index` is created in, or null.
const TXPMenu* LookTaking(const std::vector<LookRow>& looks, size_t index, Kind kind)
{
    for (const LookRow& row : looks)
        if (row.index > index && row.look->Takes(kind))
            return row.look;
    return nullptr;
}
} // namespace

Form::~Form()
{
    // MakeForm's form has run Destroy() by now. Here the derived form's handlers are gone (its
    // constructor failed), so only the window is taken down.
    destroyFired_ = true;
    Destroy();
}

Status Form::Create(const BuildContext& context)
{
    EndProgram(std::string(context.row.name) + ": a form is built from its definition, not placed on another form");
}

int Form::Scale(int value) const
{
    return scale_(value);
}

Component* Form::FindComponent(const std::string& name) const
{
    for (Component* component : components_)
        if (component->Name() == name)
            return component;
    return nullptr;
}

void Form::BuildFrom(const FormSpec& spec, Event onCreate, Event onDestroy, const std::vector<Row>& rows)
{
    buildStatus_ = BuildComponents(spec, rows);
    onCreate_ = std::move(onCreate);
    onDestroy_ = std::move(onDestroy);
    // A form that could not be built runs neither event: its handlers would meet missing components.
    if (!buildStatus_.Ok())
    {
        destroyFired_ = true;
        return;
    }
    Fire(onCreate_);
}

Status Form::BuildComponents(const FormSpec& spec, const std::vector<Row>& rows)
{
    if (Status app = App().Initialize(); !app.Ok())
        return app;
    name_ = spec.name;
    form_ = this;
    colour_ = spec.colour;
    fontColour_ = spec.font.colour;
    if (Status scaled = ScaleToScreen(spec); !scaled.Ok())
        return scaled;
    if (Status window = CreateFormWindow(spec); !window.Ok())
        return window;
    hints_.Create(hwnd_);
    App().FormCreated(*this);

    const std::vector<LookRow> looks = FindLooks(rows);
    for (size_t index = 0; index < rows.size(); ++index)
        if (Status built = BuildRow(rows[index], LookTaking(looks, index, rows[index].spec->kind)); !built.Ok())
            return built;
    AttachPopupMenus(rows);
    OrderSiblings();
    return {};
}

Status Form::ScaleToScreen(const FormSpec& spec)
{
    // Screen resolution: on a screen of another resolution than the 96 dots per inch the form was
    // laid out for, the font first grows in the ratio of the resolutions; if its line height is
    // then no longer the one the form was laid out for, every place, size and font follows in the
    // ratio of the new line height to the old one. At 96 dots per inch the form keeps its layout,
    // whatever the line height of the font that the system substitutes.
    int dpi = 96;
    {
        ClientDC screen(nullptr);
        if (!screen)
            return LastError("GetDC", spec.name);
        dpi = GetDeviceCaps(screen.Get(), LOGPIXELSY);
        font_ = fonts_.Get(spec.font, MulDiv(spec.font.height, dpi, 96));
        if (!font_)
            return LastError("CreateFontIndirect", spec.font.face);
    }
    const int textHeight = TextHeight(font_);
    if (textHeight <= 0)
        return LastError("GetTextExtentPoint32", spec.font.face);
    if (dpi != 96 && textHeight != spec.designTextHeight && spec.designTextHeight > 0)
        scale_ = Scaling{textHeight, spec.designTextHeight};
    return {};
}

Status Form::BuildRow(const Row& row, const TXPMenu* look)
{
    const RowSpec& spec = *row.spec;
    if (row.component->GetKind() != spec.kind)
        EndProgram(std::string(spec.name) + " is a " + KindName(row.component->GetKind()) + ", its row says " +
                   KindName(spec.kind));
    Component* parent = nullptr;
    HWND parentWindow = hwnd_;
    if (spec.parent && *spec.parent)
    {
        parent = FindComponent(spec.parent);
        if (!parent)
            EndProgram(std::string(spec.name) + ": parent " + spec.parent + " is not built yet");
        auto* parentControl = dynamic_cast<Control*>(parent);
        parentWindow = parentControl ? parentControl->ChildParentWindow() : nullptr;
    }
    const Bounds scaled{Scale(spec.bounds.left), Scale(spec.bounds.top), Scale(spec.bounds.width),
                        Scale(spec.bounds.height)};
    HFONT font = font_;
    Colour fontColour = fontColour_;
    if (spec.font)
    {
        font = fonts_.Get(*spec.font, Scale(spec.font->height));
        if (!font)
            return LastError("CreateFontIndirect", spec.name);
        fontColour = spec.font->colour;
    }
    const Status built = row.component->Build(
        BuildContext{*this, spec, parent, parentWindow, scale_, scaled, font, fontColour, row.onClick, look});
    if (!built.Ok())
        return built;
    components_.push_back(row.component);
    return {};
}

void Form::AttachPopupMenus(const std::vector<Row>& rows)
{
    // Resolved once every component exists: a menu row may stand below the controls it serves.
    for (const Row& row : rows)
    {
        const char* popupMenu = row.spec->popupMenu;
        if (!popupMenu)
            continue;
        auto* menu = dynamic_cast<PopupMenu*>(FindComponent(popupMenu));
        if (!menu)
            EndProgram(std::string(row.spec->name) + ": no popup menu " + popupMenu);
        auto* control = dynamic_cast<Control*>(row.component);
        if (!control)
            EndProgram(std::string(row.spec->name) + " takes no popup menu");
        control->SetPopupMenu(menu);
    }
}

Status Form::CreateFormWindow(const FormSpec& spec)
{
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    DWORD exStyle = WS_EX_CONTROLPARENT;
    if (spec.border == FormBorder::ToolWindow)
        exStyle |= WS_EX_TOOLWINDOW;
    else
        exStyle |= WS_EX_DLGMODALFRAME;

    RECT frame{0, 0, Scale(spec.clientWidth), Scale(spec.clientHeight)};
    if (!AdjustWindowRectEx(&frame, style, FALSE, exStyle))
        return LastError("AdjustWindowRectEx", spec.name);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    int left = spec.left;
    int top = spec.top;
    if (left == DefaultPosition || top == DefaultPosition)
    {
        left = std::max(0, (GetSystemMetrics(SM_CXSCREEN) - width) / 2);
        top = std::max(0, (GetSystemMetrics(SM_CYSCREEN) - height) / 2);
    }
    else
    {
        // The place of the definition, unless the window would reach beyond its monitor's work area
        // there (a small screen, a high resolution): then it moves in just as far as needed.
        const POINT place = FitOnMonitor(POINT{left, top}, SIZE{width, height});
        left = place.x;
        top = place.y;
    }

    if (Status registered = RegisterWindowClass(kFormClass, CS_DBLCLKS); !registered.Ok())
        return registered;
    HWND window = CreateWindowExA(exStyle, kFormClass, spec.caption, style, left, top, width, height, App().Handle(),
                                  nullptr, Instance(), static_cast<Control*>(this));
    if (!window)
        return LastError("CreateWindowEx", spec.name);
    SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    return {};
}

void Form::OrderSiblings()
{
    // The keyboard order is the z-order of the siblings that take the focus: for each parent
    // window by order, then table order; a page follows its page control, so Tab reaches the tab
    // row before the controls of the page shown. Windows that take no focus (labels, pictures) are
    // passed over by the dialog keyboard wherever they stand, so they stay where they were built.
    struct Entry
    {
        HWND window;
        int order;
        bool stays;
    };
    // Each new child window goes below its siblings, so the entries of a parent are in z-order.
    std::map<HWND, std::vector<Entry>> byParent;
    for (Component* component : components_)
    {
        auto* control = dynamic_cast<Control*>(component);
        if (!control || !control->Handle())
            continue;
        int order = control->TabOrder();
        if (auto* page = dynamic_cast<TabSheet*>(control))
            order = page->PageControlOf().TabOrder();
        if (order >= 0)
            byParent[GetParent(control->Handle())].push_back({control->Handle(), order, false});
    }
    for (auto& [parent, entries] : byParent)
    {
        // Each move costs a round of window messages, so the longest run of windows that already
        // stand in keyboard order (a longest subsequence of non-decreasing orders) stays, and only
        // the others move, each just below the window before it in keyboard order.
        const size_t n = entries.size();
        std::vector<size_t> length(n, 1), previous(n, n);
        size_t last = 0;
        for (size_t i = 0; i < n; ++i)
        {
            for (size_t j = 0; j < i; ++j)
                if (entries[j].order <= entries[i].order && length[j] + 1 > length[i])
                {
                    length[i] = length[j] + 1;
                    previous[i] = j;
                }
            if (length[i] > length[last])
                last = i;
        }
        for (size_t i = last; i < n; i = previous[i])
            entries[i].stays = true;
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.order < b.order; });
        // The form is not shown yet: nothing to redraw, and nobody asks to change the move.
        for (size_t k = 0; k < n; ++k)
            if (!entries[k].stays)
                SetWindowPos(entries[k].window, k ? entries[k - 1].window : HWND_TOP, 0, 0, 0, 0,
                             SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW | SWP_NOSENDCHANGING);
    }
}

void Form::Show()
{
    ShowWindow(hwnd_, SW_SHOWNORMAL);
    SetForegroundWindow(hwnd_);
}

void Form::Hide()
{
    if (hwnd_)
        ShowWindow(hwnd_, SW_HIDE);
}

void Form::Close()
{
    if (modal_)
    {
        modalResult_ = mrCancel;
        return;
    }
    Hide();
    if (App().MainForm() == this)
        App().Terminate();
}

int Form::ShowModal()
{
    return App().ShowModal(*this);
}

void Form::Destroy()
{
    if (!hwnd_)
        return;
    Hide();
    FireDestroy();
    DestroyWindow(hwnd_);
    App().FormDestroyed(*this);
}

void Form::FireDestroy()
{
    if (destroyFired_)
        return;
    destroyFired_ = true;
    Fire(onDestroy_);
}

PageControl* Form::PageControlWithFocus(HWND focus) const
{
    for (Component* component : components_)
        if (auto* pages = dynamic_cast<PageControl*>(component); pages && pages->ContainsFocus(focus))
            return pages;
    return nullptr;
}

bool Form::PreTranslateMessage(const MSG& message)
{
    if (message.hwnd != hwnd_ && !IsChild(hwnd_, message.hwnd))
        return false;
    if (message.message == WM_SYSCHAR)
    {
        for (Component* component : components_)
            if (auto* pages = dynamic_cast<PageControl*>(component);
                pages && pages->SelectByAccelerator(static_cast<char>(message.wParam)))
                return true;
        return false;
    }
    if (message.message == WM_KEYDOWN && message.wParam == VK_TAB && GetKeyState(VK_CONTROL) < 0)
    {
        if (PageControl* pages = PageControlWithFocus(GetFocus()))
        {
            pages->SelectNextPage(GetKeyState(VK_SHIFT) >= 0);
            return true;
        }
    }
    return false;
}

void Form::Activate(bool active)
{
    App().FormActivated(*this, active);
    if (!active)
    {
        HWND focus = GetFocus();
        if (focus && IsChild(hwnd_, focus))
            lastFocus_ = focus;
        return;
    }
    // The focus comes back to where it was; the first time, to the first control in keyboard order.
    HWND target = lastFocus_;
    if (!target || !IsWindow(target) || !IsChild(hwnd_, target) || !IsWindowVisible(target) || !IsWindowEnabled(target))
        target = GetNextDlgTabItem(hwnd_, nullptr, FALSE);
    if (target)
        ::SetFocus(target);
}

LRESULT Form::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (Reflect(message, wParam, lParam, result))
        return result;
    switch (message)
    {
    case WM_ERASEBKGND: {
        RECT client{};
        GetClientRect(hwnd_, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, ColourBrush());
        return 1;
    }
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(font_);
    case WM_ACTIVATE:
        Activate(LOWORD(wParam) != WA_INACTIVE);
        return 0;
    case WM_CLOSE:
        Close();
        return 0;
    case DM_GETDEFID:
        // No default button: Enter in an edit field presses nothing.
        return 0;
    case WM_COMMAND:
        // What is left is IDOK/IDCANCEL from IsDialogMessage (Enter, Esc): no default or cancel button.
        return 0;
    case WM_DESTROY:
        FireDestroy();
        break;
    default:
        break;
    }
    return DefWindowProcA(hwnd_, message, wParam, lParam);
}

} // namespace gui
