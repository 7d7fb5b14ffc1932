// Forms built from a definition: a table with one row per component, created in table order.
//
//   const gui::FormDefinition<TForm1>& Definition() {
//       static const gui::FormDefinition<TForm1> definition{ "Form1", "Caption", ..., {
//           // kind, member, name, parent, place and size, caption, hint, font, colour, order, ...
//           {gui::Kind::Button, &TForm1::ButtonEnd, "ButtonEnd", "", {520, 352, 89, 25}, "&Beenden", ...},
//       }};
//       return definition;
//   }
//   TForm1::TForm1() { Build(Definition()); }
//   TForm1::~TForm1() { Destroy(); }   // FormDestroy runs while every component still exists
//
// The components are members of the derived form, so they outlive its window: the derived
// destructor calls Destroy() (hide, FormDestroy, destroy the window and with it every child).
#pragma once

#include "gui/Component.h"
#include "gui/Font.h"
#include "gui/Hints.h"

#include <climits>
#include <functional>
#include <type_traits>
#include <vector>

namespace gui
{

enum class FormBorder
{
    ToolWindow, // thin fixed border, small caption with the close box only
    Dialog,     // dialog frame, caption with the close box only
};

// Left/top of a definition: let the form be placed by its code (centred on the screen until then).
inline constexpr int DefaultPosition = INT_MIN;

// Modal results.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;

// A pointer to one component member of the form F, whatever its type.
template <class F>
class Member
{
public:
    template <class C, class = std::enable_if_t<std::is_base_of_v<Component, C>>>
    Member(C F::*member) : get_([member](F& form) -> Component& { return form.*member; })
    {
    }
    Component& operator()(F& form) const { return get_(form); }

private:
    std::function<Component&(F&)> get_;
};

template <class F>
using Handler = void (F::*)(Component& Sender);

template <class F>
struct ComponentRow
{
    Kind kind;
    Member<F> component;
    const char* name;
    const char* parent;      // "" for the form itself
    Bounds bounds;
    const char* caption;     // caption, or the initial text of edit fields and text areas
    const char* hint;        // nullptr: shows no hint; "" shows its hint, which is empty for now
    const FontSpec* font;    // nullptr: the form's font
    Colour colour;
    int tabOrder;            // keyboard order among the siblings; -1: takes no focus
    unsigned flags;
    int resource;            // glyph bitmap or GIF picture; 0: none
    int maxLength;           // edit fields: most characters typed or pasted; 0: no limit
    const char* popupMenu;   // context menu (resolved once every component exists); nullptr: none
    Handler<F> onClick;
};

template <class F>
struct FormDefinition
{
    const char* name;
    const char* caption;
    FormBorder border;
    int left;
    int top;
    int clientWidth;
    int clientHeight;
    FontSpec font;
    Colour colour;
    int designTextHeight;    // the line height of `font` the places and sizes were laid out for
    Handler<F> onCreate;
    Handler<F> onDestroy;
    std::vector<ComponentRow<F>> components;
};

class PageControl;

class Form : public Control
{
public:
    ~Form() override;

    Kind GetKind() const override { return Kind::Form; }

    void Show();
    void Hide();
    // A modal form gets the modal result cancel; the main form hides and ends the application;
    // any other form hides.
    void Close();
    // Shows the form modally: see Application::ShowModal.
    int ShowModal();
    void SetModalResult(int result) { modalResult_ = result; }
    bool IsModal() const { return modal_; }

    // Hides the form, runs its destroy event and destroys its window and every child. Idempotent.
    void Destroy();

    Component* FindComponent(const std::string& name) const;
    const std::vector<Component*>& Components() const { return components_; }
    Hints& HintControl() { return hints_; }
    HFONT FormFont() const { return font_; }
    // A place or size of the definition (96 dots per inch, design line height) on this screen.
    int Scale(int value) const;
    int NextControlId() { return nextControlId_++; }

    // Keys that the dialog manager does not know: Alt with a page's accelerator, Ctrl+Tab and
    // Ctrl+Shift+Tab on page controls. True when the message was used up.
    bool PreTranslateMessage(const MSG& message);

protected:
    Form() = default;

    template <class F>
    void Build(const FormDefinition<F>& definition);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    friend class Application;

    struct Settings
    {
        const char* name;
        const char* caption;
        FormBorder border;
        int left, top, clientWidth, clientHeight;
        FontSpec font;
        Colour colour;
        int designTextHeight;
        Event onCreate, onDestroy;
    };
    struct Row
    {
        Kind kind;
        Component* component;
        const char* name;
        const char* parent;
        Bounds bounds;
        const char* caption;
        const char* hint;
        const FontSpec* font;
        Colour colour;
        int tabOrder;
        unsigned flags;
        int resource;
        int maxLength;
        const char* popupMenu;
        Event onClick;
    };

    void Create(const BuildContext& context) override;
    void BuildFrom(const Settings& settings, const std::vector<Row>& rows);
    void CreateFormWindow(const Settings& settings);
    void OrderSiblings();
    void FireDestroy();
    void Activate(bool active);
    PageControl* PageControlWithFocus(HWND focus) const;

    std::vector<Component*> components_;
    FontCache fonts_;
    Hints hints_;
    Event onCreate_;
    Event onDestroy_;
    int scaleNumerator_ = 1;
    int scaleDenominator_ = 1;
    int nextControlId_ = 100; // never IDOK (1) or IDCANCEL (2): IsDialogMessage sends those for Enter and Esc
    int modalResult_ = mrNone;
    bool modal_ = false;
    bool destroyFired_ = false;
    HWND lastFocus_ = nullptr;
};

template <class F>
void Form::Build(const FormDefinition<F>& definition)
{
    F& self = static_cast<F&>(*this);
    auto bind = [&self](Handler<F> handler) -> Event {
        if (!handler)
            return {};
        return [form = &self, handler](Component& sender) { (form->*handler)(sender); };
    };
    Settings settings{definition.name, definition.caption, definition.border, definition.left, definition.top,
                      definition.clientWidth, definition.clientHeight, definition.font, definition.colour,
                      definition.designTextHeight, bind(definition.onCreate), bind(definition.onDestroy)};
    std::vector<Row> rows;
    rows.reserve(definition.components.size());
    for (const ComponentRow<F>& row : definition.components)
        rows.push_back(Row{row.kind, &row.component(self), row.name, row.parent, row.bounds, row.caption, row.hint,
                           row.font, row.colour, row.tabOrder, row.flags, row.resource, row.maxLength,
                           row.popupMenu, bind(row.onClick)});
    BuildFrom(settings, rows);
}

} // namespace gui
