// Forms built from a definition: a table with one row per component, created in table order.
//
//   const gui::FormDefinition<TForm1>& Definition() {
//       static const gui::FormDefinition<TForm1> definition{
//           {"Form1", "Caption", ...},  &TForm1::FormCreate, &TForm1::FormDestroy, {
//           // member, {kind, name, parent, place and size, caption, hint, font, colour, order, ...}, handler
//           {&TForm1::ButtonEnd, {gui::Kind::PushButton, "ButtonEnd", "", {520, 352, 89, 25}, "&Beenden", ...},
//            &TForm1::ButtonEndClick},
//       }};
//       return definition;
//   }
//   TForm1::TForm1() { Build(Definition()); }
//   auto form = gui::MakeForm<TForm1>();
//
// The components are members of the derived form, so they outlive its window. A form is made
// only by MakeForm, whose object takes the form down (hide, FormDestroy, the window and with it
// every child) before the derived form's members and handlers go: no derived form has to
// remember it in a destructor of its own.
#pragma once

#include "gui/Component.h"
#include "gui/Font.h"
#include "gui/Hints.h"

#include <climits>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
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
    Member<F> component;
    RowSpec spec;
    Handler<F> onClick;
};

// The form's own row.
struct FormSpec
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
    int designTextHeight; // the line height of `font` the places and sizes were laid out for
};

template <class F>
struct FormDefinition
{
    FormSpec form;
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

    // Whether the form was built: a Win32 call that failed on the way stopped the building there
    // (the components after it do not exist and the create event did not run). The caller that
    // made the form tells the user.
    const Status& BuildStatus() const { return buildStatus_; }

    Component* FindComponent(const std::string& name) const;
    Hints& HintControl() { return hints_; }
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

    // A row bound to this form: its component and its handler.
    struct Row
    {
        const RowSpec* spec;
        Component* component;
        Event onClick;
    };

    // Only the class that MakeForm makes completes a form, so no form is made any other way.
    virtual void MadeByMakeForm() = 0;

    Status Create(const BuildContext& context) override;
    void BuildFrom(const FormSpec& spec, Event onCreate, Event onDestroy, const std::vector<Row>& rows);
    Status BuildComponents(const FormSpec& spec, const std::vector<Row>& rows);
    Status ScaleToScreen(const FormSpec& spec);
    Status CreateFormWindow(const FormSpec& spec);
    Status BuildRow(const Row& row, const TXPMenu* look);
    void AttachPopupMenus(const std::vector<Row>& rows);
    void OrderSiblings();
    void FireDestroy();
    void Activate(bool active);
    PageControl* PageControlWithFocus(HWND focus) const;

    std::vector<Component*> components_;
    Status buildStatus_;
    FontCache fonts_;
    Hints hints_;
    Event onCreate_;
    Event onDestroy_;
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
    std::vector<Row> rows;
    rows.reserve(definition.components.size());
    for (const ComponentRow<F>& row : definition.components)
        rows.push_back(Row{&row.spec, &row.component(self), bind(row.onClick)});
    BuildFrom(definition.form, bind(definition.onCreate), bind(definition.onDestroy), rows);
}

namespace detail
{
// The form MakeForm makes: its destructor takes the window down while F still stands.
template <class F>
class Made final : public F
{
public:
    template <class... Args>
    explicit Made(Args&&... args) : F(std::forward<Args>(args)...)
    {
    }
    ~Made() override { this->Destroy(); }

private:
    void MadeByMakeForm() override {}
};
} // namespace detail

// The one way to make a form F (built by its constructor from its definition).
template <class F, class... Args>
std::unique_ptr<F> MakeForm(Args&&... args)
{
    static_assert(std::is_base_of_v<Form, F>, "MakeForm makes forms");
    return std::make_unique<detail::Made<F>>(std::forward<Args>(args)...);
}

} // namespace gui
