// The base of every component: a name, the form that owns it, and its events; Control adds the
// window. Standard controls are hooked with SetWindowSubclass (this in dwRefData) and detached at
// WM_NCDESTROY; the layer's own window classes share one trampoline (this via WM_NCCREATE and
// GWLP_USERDATA). A parent window hands WM_COMMAND, WM_NOTIFY, WM_DRAWITEM and WM_CTLCOLOR* back
// to the child's object (Control::Reflect), so a control's drawing code lives with the control.
#pragma once

#include "gui/Colour.h"
#include "gui/Win32.h"

#include <commctrl.h>

#include <functional>
#include <string>

namespace gui
{

class Form;
class PopupMenu;
class TXPMenu;
class Component;

// One per class of component, named as the class is.
enum class Kind
{
    Form,
    EditField, // single-line edit field
    TextArea,  // multi-line, word-wrapping edit
    CheckBox,
    PushButton,
    GlyphButton, // push button with a glyph
    GroupBox,
    PageControl,
    TabSheet,
    Label,
    Picture,
    PopupMenu,
    MenuItem,
    TXPMenu, // the flat look
};
const char* KindName(Kind kind);

// Flags of a definition row.
enum class Flags : unsigned
{
    None = 0,
    VScroll = 1u << 0,     // text area: vertical scroll bar
    Transparent = 1u << 1, // picture: the image's transparent pixels show the parent
    FixedSize = 1u << 2,   // label: keeps the size of its row instead of taking its text's
    NoPrefix = 1u << 3,    // label: "&" is drawn as it is (SS_NOPREFIX)
    HandCursor = 1u << 4,  // label: the hand pointer while the mouse is over it
};
constexpr Flags operator|(Flags a, Flags b)
{
    return static_cast<Flags>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool Has(Flags set, Flags flag)
{
    return (static_cast<unsigned>(set) & static_cast<unsigned>(flag)) != 0;
}

// Place and size in pixels at 96 dots per inch, relative to the parent's client area.
struct Bounds
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// The columns of a row that sit beside a text or a number of another meaning have types of their
// own, so that two neighbours swapped in a table do not compile: a value of one is made only
// explicitly, Hint("Betreff"), and its default is the column's "none".
template <class T, class Tag>
class RowValue
{
public:
    constexpr RowValue() = default;
    explicit constexpr RowValue(T value) : value_(value) {}
    T Value() const { return value_; }
    explicit operator bool() const { return value_ != T{}; }

private:
    T value_{};
};

// The tooltip text of a control; NoHint: the control shows none. Hint("") shows its hint, which is
// empty for now.
using Hint = RowValue<const char*, struct HintTag>;
inline constexpr Hint NoHint{};
// A bitmap (glyph) or GIF (picture) resource of the program.
using Resource = RowValue<int, struct ResourceTag>;
inline constexpr Resource NoResource{};
// Edit fields: the most characters typed or pasted (text set by the program is not cut); NoLimit:
// the control's own maximum.
using MaxLength = RowValue<int, struct MaxLengthTag>;
inline constexpr MaxLength NoLimit{};

struct FontSpec;

// One row of a form's definition: the columns that do not depend on the form's type (the member
// and the handler are added by ComponentRow<F>). Every other place reads the row from here.
struct RowSpec
{
    Kind kind;
    const char* name;
    const char* parent; // "" for the form itself
    Bounds bounds;
    const char* caption; // caption, or the initial text of edit fields and text areas
    Hint hint;
    const FontSpec* font; // nullptr: the form's font
    Colour colour;
    int tabOrder; // keyboard order among the siblings; -1: takes no focus
    Flags flags;
    Resource resource;
    MaxLength maxLength;
    const char* popupMenu; // context menu (resolved once every component exists); nullptr: none
};

using Event = std::function<void(Component& sender)>;

// The ratio in which a form's places and sizes (96 dots per inch, the line height it was laid out
// for) stand on this screen: 1:1 unless the screen's resolution changed the font's line height.
struct Scaling
{
    int numerator = 1;
    int denominator = 1;
    int operator()(int value) const { return MulDiv(value, numerator, denominator); }
};

// What the form hands a component when it builds it: its row, and what the form resolved of it.
struct BuildContext
{
    Form& form;
    const RowSpec& row;
    Component* parent; // null: the form itself
    HWND parentWindow; // the window the new window becomes a child of
    Scaling scale;     // the form's, for the sizes a control draws at 96 dots per inch
    Bounds bounds;     // the row's, scaled to the screen
    HFONT font;
    Colour fontColour;
    Event onClick;
    // The look component further down the table that will take this control, or null: the
    // control is created in that look at once rather than restyled when the look switches on.
    const TXPMenu* look;
};

// How a control's window is made: a standard class, subclassed after it is created, or one of the
// layer's own classes (registered on first use), which gets its component with WM_NCCREATE.
//   WindowClass{"BUTTON", WS_VISIBLE | BS_PUSHBUTTON}.Focusable()
//   WindowClass{"gui.GroupBox", WS_VISIBLE, WS_EX_CONTROLPARENT}.Own()
struct WindowClass
{
    const char* name;
    DWORD style; // WS_CHILD and WS_CLIPSIBLINGS are added
    DWORD exStyle = 0;
    bool own = false;
    UINT classStyle = 0;       // own classes only
    bool focusable = false;    // WS_TABSTOP when the row has a keyboard order
    bool framedByLook = false; // the look gives it a frame in the non-client area (edit fields)

    constexpr WindowClass Own(UINT ownClassStyle = 0) const
    {
        WindowClass own = *this;
        own.own = true;
        own.classStyle = ownClassStyle;
        return own;
    }
    constexpr WindowClass Focusable() const
    {
        WindowClass focusable = *this;
        focusable.focusable = true;
        return focusable;
    }
    constexpr WindowClass FramedByLook() const
    {
        WindowClass framed = *this;
        framed.framedByLook = true;
        return framed;
    }
};

class Component
{
public:
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component() = default;

    virtual Kind GetKind() const = 0;
    const std::string& Name() const { return name_; }

    // Called by the form, once, in the order of its definition. A failing Win32 call comes back
    // as the status; a row that this kind of component cannot be built from ends the program.
    Status Build(const BuildContext& context);

protected:
    Component() = default;
    virtual Status Create(const BuildContext& context) = 0;

    // Runs `event`, if one is bound. Handlers report their own failures (Application::ShowError).
    void Fire(const Event& event);

    Form* form_ = nullptr;
    std::string name_;
    Event onClick_;
};

class Control : public Component
{
public:
    ~Control() override;

    HWND Handle() const { return hwnd_; }

    virtual std::string Caption() const;
    virtual Status SetCaption(const std::string& caption);
    std::string Text() const { return Caption(); }
    Status SetText(const std::string& text) { return SetCaption(text); }

    // The hint is the tooltip text; only the part before the first "|" is shown, nothing while
    // that part is empty. Controls built without a hint show none, whatever is set later.
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& hint);

    bool Focused() const;
    void SetFocus();
    int TabOrder() const { return tabOrder_; }

    // The window that the children of this component are created in.
    virtual HWND ChildParentWindow() const { return hwnd_; }
    virtual void SetPopupMenu(PopupMenu* menu);
    // One routine for WM_PAINT and WM_PRINTCLIENT of the controls the layer paints itself.
    virtual void PaintContent(HDC dc, const RECT& client);
    // PaintContent over the whole client area.
    void PaintClient(HDC dc);

    // The component of a window made by the layer (null for foreign windows).
    static Control* FromHandle(HWND window);
    // For the window procedures of containers: hands the message back to the child it is about.
    static bool Reflect(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

protected:
    Control() = default;

    // Reflected from the parent; return true when handled.
    virtual bool OnCommand(WORD code, LRESULT& result);
    virtual bool OnNotify(NMHDR& header, LRESULT& result);
    virtual bool OnDrawItem(DRAWITEMSTRUCT& item);
    // The brush for WM_CTLCOLOR*; null leaves it to Windows.
    virtual HBRUSH OnCtlColor(HDC dc);
    // For OnCommand: the control's click notification `clicked` runs the click event.
    bool FireClick(WORD code, WORD clicked, LRESULT& result);

    // The window of the row: the common settings, CreateWindowEx, the tie to this component, the
    // font and the hint.
    Status CreateWindowFor(const BuildContext& context, const WindowClass& windowClass);
    // A standard control's settings of its own, sent by CreateWindowFor before the subclass is in
    // place (messages the subclass does not handle); the default has none.
    virtual void Prepare(const BuildContext& context);
    // The subclass procedure of standard controls; the default passes everything on.
    virtual LRESULT SubclassProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The window procedure of the layer's own classes; the default reflects and paints.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    // The background brush of this control's colour (system brushes are borrowed).
    HBRUSH ColourBrush();
    // Mouse tracking for hover looks: call from WM_MOUSEMOVE/WM_MOUSELEAVE; true when it changed.
    bool TrackHot(UINT message);
    bool Hot() const { return hot_; }

    HWND hwnd_ = nullptr;
    HFONT font_ = nullptr;
    Colour fontColour_;
    Colour colour_;
    int tabOrder_ = -1;
    Flags flags_ = Flags::None;
    Scaling scale_;
    const TXPMenu* look_ = nullptr;

    // The one window procedure of the layer's own classes (this arrives with WM_NCCREATE).
    static LRESULT CALLBACK WindowTrampoline(HWND, UINT, WPARAM, LPARAM);
    static Status RegisterWindowClass(const char* className, UINT classStyle);

private:
    void Detach();
    static LRESULT CALLBACK SubclassTrampoline(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    // The mouse over a window of the form: the form's hints are made the first time.
    void MouseOverForm(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    bool subclassed_ = false;
    bool showsHint_ = false;
    bool hot_ = false;
    std::string hint_;
    Brush brush_;
    COLORREF brushColour_ = 0;
};

} // namespace gui
