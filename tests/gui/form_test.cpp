// The layer's forms under Wine: building from a definition table, the create and destroy events,
// the dispatch boundary with its error box, hints, modal showing and the keys the layer handles.
#include "gui/Application.h"
#include "gui/CheckBox.h"
#include "gui/EditField.h"
#include "gui/Form.h"
#include "gui/GlyphButton.h"
#include "gui/GroupBox.h"
#include "gui/Label.h"
#include "gui/PushButton.h"
#include "gui/TextArea.h"
#include "gui/XPMenu.h"

#include "LayerTestKit.h"
#include "MessageBoxWatcher.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <string>
#include <type_traits>
#include <vector>

using namespace tarnwerk::test;

namespace
{

using gui::Flags;
using gui::Kind;

class SampleForm : public gui::Form
{
public:
    // No destructor of its own: MakeForm's form runs FormDestroy while the components exist.
    explicit SampleForm(bool failInCreate = false) : failInCreate_(failInCreate) { Build(Definition()); }

    gui::GroupBox Group;
    gui::EditField Edit;
    gui::TextArea Area;
    gui::CheckBox Check;
    gui::PushButton Inner;
    gui::PushButton Fail;
    gui::PushButton Ok;
    gui::Label Caption;
    gui::TXPMenu Look{gui::XPMenuSettings{}};

    std::vector<std::string> log;
    std::string failText = "Zwischenablage kann nicht geöffnet werden";
    int innerClicks = 0;
    bool otherFormEnabledDuringOk = true;
    HWND otherForm = nullptr;

    void FormCreate(gui::Component& sender)
    {
        log.push_back("create:" + sender.Name() +
                      (Edit.Handle() && Caption.Handle() && FindComponent("Look") == &Look ? ":all" : ":missing"));
        if (failInCreate_)
            gui::App().ShowError("kaputt beim Erzeugen");
    }
    void FormDestroy(gui::Component&)
    {
        log.push_back(std::string("destroy:") + (IsWindowVisible(Handle()) ? "visible" : "hidden") +
                      (IsWindow(Edit.Handle()) ? ":children" : ":gone"));
    }
    void InnerClick(gui::Component&) { ++innerClicks; }
    // A handler that meets a failure tells the user through the application's one error box.
    void FailClick(gui::Component&) { gui::App().ShowError(failText); }
    void OkClick(gui::Component&)
    {
        otherFormEnabledDuringOk = otherForm && IsWindowEnabled(otherForm);
        SetModalResult(gui::mrOk);
    }

private:
    static const gui::FormDefinition<SampleForm>& Definition()
    {
        using F = SampleForm;
        static const gui::FontSpec bold{"MS Sans Serif", 11, FW_BOLD};
        // clang-format off
        static const gui::FormDefinition<SampleForm> definition{
            {"SampleForm", "Probe", gui::FormBorder::Dialog, 100, 100, 300, 200, gui::FontSpec{}, gui::clBtnFace, 13},
            &F::FormCreate, &F::FormDestroy,
            {
                // member      kind              name       parent   place and size     caption    hint                       font     colour          order  flags        resource         max                 popup     handler
                {&F::Group,   {Kind::GroupBox,   "Group",   "",      {8, 8, 200, 80},   " G ",     gui::NoHint,               nullptr, gui::clBtnFace, 0,     Flags::None, gui::NoResource, gui::NoLimit,       nullptr}, nullptr},
                {&F::Edit,    {Kind::EditField,  "Edit",    "Group", {8, 20, 150, 17},  "",        gui::Hint("Eingabe|mehr"), &bold,   gui::clWindow,  0,     Flags::None, gui::NoResource, gui::MaxLength(10), nullptr}, nullptr},
                {&F::Inner,   {Kind::PushButton, "Inner",   "Group", {8, 45, 80, 25},   "&Innen",  gui::NoHint,               nullptr, gui::clDefault, 1,     Flags::None, gui::NoResource, gui::NoLimit,       nullptr}, &F::InnerClick},
                {&F::Area,    {Kind::TextArea,   "Area",    "",      {8, 95, 200, 40},  "\r\n",    gui::Hint(""),             nullptr, gui::clWindow,  1,     Flags::None, gui::NoResource, gui::NoLimit,       nullptr}, nullptr},
                {&F::Check,   {Kind::CheckBox,   "Check",   "",      {8, 140, 80, 14},  "Haken",   gui::NoHint,               nullptr, gui::clBtnFace, 2,     Flags::None, gui::NoResource, gui::NoLimit,       nullptr}, nullptr},
                {&F::Fail,    {Kind::PushButton, "Fail",    "",      {215, 8, 75, 25},  "&Fehler", gui::NoHint,               nullptr, gui::clDefault, 3,     Flags::None, gui::NoResource, gui::NoLimit,       nullptr}, &F::FailClick},
                {&F::Ok,      {Kind::PushButton, "Ok",      "",      {215, 40, 75, 25}, "&OK",     gui::NoHint,               nullptr, gui::clDefault, 4,     Flags::None, gui::NoResource, gui::NoLimit,       nullptr}, &F::OkClick},
                {&F::Caption, {Kind::Label,      "Caption", "",      {215, 80, 10, 10}, "Text",    gui::NoHint,               nullptr, gui::clBtnFace, -1,    Flags::None, gui::NoResource, gui::NoLimit,       nullptr}, nullptr},
                {&F::Look,    {Kind::TXPMenu,    "Look",    "",      {0, 0, 0, 0},      "",        gui::NoHint,               nullptr, gui::clDefault, -1,    Flags::None, gui::NoResource, gui::NoLimit,       nullptr}, nullptr},
            }};
        // clang-format on
        return definition;
    }
    bool failInCreate_;
};

// A row whose kind is not the kind of its member.
class MismatchedForm : public gui::Form
{
public:
    MismatchedForm() { Build(Definition()); }
    gui::CheckBox Check;

private:
    static const gui::FormDefinition<MismatchedForm>& Definition()
    {
        // clang-format off
        static const gui::FormDefinition<MismatchedForm> definition{
            {"MismatchedForm", "Falsch", gui::FormBorder::Dialog, 0, 0, 100, 100, gui::FontSpec{}, gui::clBtnFace, 13},
            nullptr, nullptr,
            {{&MismatchedForm::Check, {Kind::EditField, "Check", "", {0, 0, 50, 14}, "", gui::NoHint, nullptr, gui::clDefault, 0, Flags::None, gui::NoResource, gui::NoLimit, nullptr}, nullptr}}};
        // clang-format on
        return definition;
    }
};

// A glyph whose bitmap is not in the resources: a Win32 call fails while the form is built.
class MissingGlyphForm : public gui::Form
{
public:
    explicit MissingGlyphForm(std::vector<std::string>& log) : log_(log) { Build(Definition()); }
    gui::PushButton Before;
    gui::GlyphButton Broken;
    gui::PushButton After;
    void FormCreate(gui::Component&) { log_.push_back("create"); }
    void FormDestroy(gui::Component&) { log_.push_back("destroy"); }

private:
    static const gui::FormDefinition<MissingGlyphForm>& Definition()
    {
        using F = MissingGlyphForm;
        // clang-format off
        static const gui::FormDefinition<MissingGlyphForm> definition{
            {"MissingGlyphForm", "Lücke", gui::FormBorder::Dialog, 0, 0, 200, 100, gui::FontSpec{}, gui::clBtnFace, 13},
            &F::FormCreate, &F::FormDestroy,
            {
                {&F::Before, {Kind::PushButton,  "Before", "", {0, 0, 80, 25},  "&Vorher", gui::NoHint, nullptr, gui::clDefault, 0, Flags::None, gui::NoResource,     gui::NoLimit, nullptr}, nullptr},
                {&F::Broken, {Kind::GlyphButton, "Broken", "", {0, 30, 80, 25}, "&Kaputt", gui::NoHint, nullptr, gui::clDefault, 1, Flags::None, gui::Resource(9999), gui::NoLimit, nullptr}, nullptr},
                {&F::After,  {Kind::PushButton,  "After",  "", {0, 60, 80, 25}, "&Danach", gui::NoHint, nullptr, gui::clDefault, 2, Flags::None, gui::NoResource,     gui::NoLimit, nullptr}, nullptr},
            }};
        // clang-format on
        return definition;
    }
    std::vector<std::string>& log_;
};

// A derived form that only builds itself: no destructor, and a destroy event that looks at the
// component it had.
class PlainForm : public gui::Form
{
public:
    explicit PlainForm(std::vector<std::string>& log) : log_(log) { Build(Definition()); }
    gui::EditField Edit;

    void FormDestroy(gui::Component&)
    {
        log_.push_back(Edit.Name() + (IsWindow(Edit.Handle()) ? ":window" : ":no window") +
                       (IsWindowVisible(Handle()) ? ":shown" : ":hidden"));
    }

private:
    static const gui::FormDefinition<PlainForm>& Definition()
    {
        // clang-format off
        static const gui::FormDefinition<PlainForm> definition{
            {"PlainForm", "Schlicht", gui::FormBorder::Dialog, 0, 0, 100, 100, gui::FontSpec{}, gui::clBtnFace, 13},
            nullptr, &PlainForm::FormDestroy,
            {{&PlainForm::Edit, {Kind::EditField, "Edit", "", {0, 0, 50, 17}, "", gui::NoHint, nullptr, gui::clWindow, 0, Flags::None, gui::NoResource, gui::NoLimit, nullptr}, nullptr}}};
        // clang-format on
        return definition;
    }
    std::vector<std::string>& log_;
};

// Only MakeForm completes a form: one on the stack or from new, which would skip FormDestroy, does
// not compile.
static_assert(std::is_abstract_v<PlainForm>);

// Neighbouring columns of a row that could be swapped unnoticed have types of their own: a text
// is no hint, and a number is none of flags, resource and length.
static_assert(!std::is_convertible_v<const char*, gui::Hint>);
static_assert(!std::is_convertible_v<int, gui::Flags>);
static_assert(!std::is_convertible_v<int, gui::Resource>);
static_assert(!std::is_convertible_v<int, gui::MaxLength>);
static_assert(!std::is_convertible_v<gui::Resource, gui::MaxLength>);

class FormTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(gui::App().Initialize().Ok());
        gui::App().SetTitle("Testtitel");
    }
};

TEST_F(FormTest, CreateRunsOnceWhenAllIsBuiltAndDestroyAfterHiding)
{
    auto form = gui::MakeForm<SampleForm>();
    form->Show();
    Pump();
    ASSERT_EQ(form->log, (std::vector<std::string>{"create:SampleForm:all"}));
    EXPECT_EQ(form->FindComponent("Inner"), &form->Inner);
    EXPECT_EQ(GetParent(form->Inner.Handle()), form->Group.Handle()) << "a group box is the parent of its controls";
    EXPECT_TRUE(GetWindowLongA(form->Group.Handle(), GWL_EXSTYLE) & WS_EX_CONTROLPARENT);

    HWND window = form->Handle();
    form->Destroy();
    EXPECT_EQ(form->log.back(), "destroy:hidden:children");
    EXPECT_FALSE(IsWindow(window));
    form->Destroy(); // idempotent
    EXPECT_EQ(form->log.size(), 2u);
}

TEST_F(FormTest, FormWithoutDestructorOfItsOwnGetsFormDestroyWhileItsComponentsExist)
{
    std::vector<std::string> log;
    HWND window = nullptr;
    HWND edit = nullptr;
    {
        auto form = gui::MakeForm<PlainForm>(log);
        form->Show();
        window = form->Handle();
        edit = form->Edit.Handle();
        ASSERT_TRUE(IsWindowVisible(window));
        EXPECT_EQ(log, std::vector<std::string>{});
    }
    EXPECT_EQ(log, std::vector<std::string>{"Edit:window:hidden"});
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(IsWindow(edit));
}

// A fault of the table itself: the program ends with a message naming the row.
TEST_F(FormTest, RowOfAnotherKindEndsTheProgramNamingTheRow)
{
    EXPECT_EXIT(gui::MakeForm<MismatchedForm>(), ::testing::ExitedWithCode(3),
                "Tarnwerk: Check is a check box, its row says edit field");
}

// A Win32 call that fails while the form is built comes back to the caller that made the form,
// who tells the user; the form stops there and runs neither of its events.
TEST_F(FormTest, FailingWin32CallStopsTheBuildingAndComesBackAsTheStatus)
{
    MessageBoxWatcher watcher;
    std::vector<std::string> events;
    HWND window = nullptr;
    {
        auto form = gui::MakeForm<MissingGlyphForm>(events);
        const gui::Status& status = form->BuildStatus();
        ASSERT_FALSE(status.Ok());
        EXPECT_EQ(status.Message().rfind("LoadImage(bitmap 9999) failed (error ", 0), 0u) << status.Message();
        EXPECT_NE(form->Before.Handle(), nullptr) << "what came before stands";
        EXPECT_EQ(form->After.Handle(), nullptr) << "nothing is built after the failure";
        EXPECT_EQ(form->FindComponent("Broken"), nullptr);
        window = form->Handle();
        ASSERT_TRUE(IsWindow(window));
        EXPECT_TRUE(watcher.Boxes().empty()) << "the layer showed a box of its own";
        form.reset();
    }
    EXPECT_FALSE(IsWindow(window)) << "the half-built form is taken down";
    EXPECT_EQ(events, std::vector<std::string>{}) << "an event ran on a form that was not built";
    EXPECT_TRUE(watcher.Boxes().empty());
}

TEST(ErrorText, PeriodOnlyAfterCharactersSortingAfterIt)
{
    // The rule compares the last byte with "." (0x2E) as an unsigned byte.
    struct Case
    {
        const char* message;
        const char* shown;
    } cases[] = {
        {"Zwischenablage kann nicht geöffnet werden", "Zwischenablage kann nicht geöffnet werden."},
        {"Schon zu Ende.", "Schon zu Ende."},
        {"Achtung!", "Achtung!"},    // '!' (0x21) sorts before '.'
        {"Liste (3)", "Liste (3)"},  // ')' (0x29)
        {"a-", "a-"},                // '-' (0x2D)
        {"a/", "a/."},               // '/' (0x2F) sorts after it
        {"Fehler 1", "Fehler 1."},   // digits (0x30 to 0x39)
        {"Wirklich?", "Wirklich?."}, // '?' (0x3F)
        {"Größe ä", "Größe ä."},     // bytes above 127 compare unsigned ("ä" is 0xE4)
        {"Straße", "Straße."},
        {"", ""}, // nothing to end with a period
    };
    for (const Case& c : cases)
        EXPECT_EQ(gui::Application::ErrorText(c.message), c.shown) << "message \"" << c.message << "\"";
}

TEST_F(FormTest, ErrorInHandlerShowsStopBoxOwnedByTheFormAndGoesOn)
{
    auto form = gui::MakeForm<SampleForm>();
    form->Show();
    ASSERT_TRUE(Activate(form->Handle()));
    MessageBoxWatcher watcher;
    ASSERT_TRUE(watcher.Installed());

    SendMessageA(form->Fail.Handle(), BM_CLICK, 0, 0);
    form->failText = "Schon mit Punkt.";
    SendMessageA(form->Fail.Handle(), BM_CLICK, 0, 0);
    ASSERT_EQ(watcher.Boxes().size(), 2u);
    const auto& first = watcher.Boxes()[0];
    EXPECT_EQ(first.text, "Zwischenablage kann nicht geöffnet werden.");
    EXPECT_EQ(first.caption, "Testtitel");
    EXPECT_EQ(first.icon, MessageBoxIcon::Error);
    EXPECT_EQ(first.buttons, std::vector<int>{IDOK});
    EXPECT_EQ(first.owner, form->Handle());
    EXPECT_EQ(watcher.Boxes()[1].text, "Schon mit Punkt.");

    // The program goes on: the next event is handled as usual.
    SendMessageA(form->Inner.Handle(), BM_CLICK, 0, 0);
    EXPECT_EQ(form->innerClicks, 1);
}

TEST_F(FormTest, ClickFromTheProgramRunsTheHandlerAsAPressDoes)
{
    auto form = gui::MakeForm<SampleForm>();
    MessageBoxWatcher watcher;
    form->Fail.Click();
    ASSERT_EQ(watcher.Boxes().size(), 1u) << "the handler's error did not reach the error box";
    EXPECT_EQ(watcher.Boxes()[0].text, "Zwischenablage kann nicht geöffnet werden.");
    form->Inner.Click();
    EXPECT_EQ(form->innerClicks, 1);
}

// Standard controls and the layer's own windows each find their component; a window of another
// class does not, whatever it keeps in GWLP_USERDATA; after WM_NCDESTROY no control keeps its window.
TEST_F(FormTest, EveryWindowOfTheLayerFindsItsComponentAndNoOtherDoes)
{
    auto form = gui::MakeForm<SampleForm>();
    gui::Control* const controls[] = {form.get(),   &form->Group, &form->Edit,   &form->Area,
                                      &form->Check, &form->Inner, &form->Caption};
    for (gui::Control* control : controls)
        EXPECT_EQ(gui::Control::FromHandle(control->Handle()), control) << control->Name();
    EXPECT_EQ(gui::Control::FromHandle(form->HintControl().Handle()), nullptr) << "the tooltip";
    EXPECT_EQ(gui::Control::FromHandle(nullptr), nullptr);
    HWND foreign = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 1, 1, form->Handle(), nullptr, nullptr, nullptr);
    ASSERT_NE(foreign, nullptr);
    SetWindowLongPtrA(foreign, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&form->Edit));
    EXPECT_EQ(gui::Control::FromHandle(foreign), nullptr);
    DestroyWindow(foreign);

    form->Destroy();
    for (gui::Control* control : controls)
        EXPECT_EQ(control->Handle(), nullptr) << control->Name();
}

TEST_F(FormTest, ErrorInFormCreateIsShownAndTheFormStillStands)
{
    MessageBoxWatcher watcher;
    auto form = gui::MakeForm<SampleForm>(true);
    ASSERT_EQ(watcher.Boxes().size(), 1u);
    EXPECT_EQ(watcher.Boxes()[0].text, "kaputt beim Erzeugen.");
    EXPECT_TRUE(IsWindow(form->Ok.Handle()));
}

TEST_F(FormTest, HintsShowThePartBeforeTheBarAndNothingWhileEmpty)
{
    auto form = gui::MakeForm<SampleForm>();
    HWND tips = form->HintControl().Handle();
    ASSERT_NE(tips, nullptr);
    // Only the controls built with a hint have a tool: Edit and Area.
    EXPECT_EQ(SendMessageA(tips, TTM_GETTOOLCOUNT, 0, 0), 2);
    EXPECT_EQ(ToolText(tips, form->Handle(), form->Edit.Handle()), "Eingabe");
    EXPECT_EQ(form->Edit.Hint(), "Eingabe|mehr");
    EXPECT_EQ(ToolText(tips, form->Handle(), form->Area.Handle()), "");

    form->Area.SetHint("mailto:a@b|c|d");
    EXPECT_EQ(ToolText(tips, form->Handle(), form->Area.Handle()), "mailto:a@b");
    form->Area.SetHint("|alles dahinter");
    EXPECT_EQ(ToolText(tips, form->Handle(), form->Area.Handle()), "");
    form->Check.SetHint("kein Hinweis");
    EXPECT_EQ(SendMessageA(tips, TTM_GETTOOLCOUNT, 0, 0), 2) << "a control built without a hint shows none";
}

TEST_F(FormTest, ShowModalDisablesTheOthersUntilTheResultIsSet)
{
    auto owner = gui::MakeForm<SampleForm>();
    owner->Show();
    Pump();
    {
        auto box = gui::MakeForm<SampleForm>();
        box->otherForm = owner->Handle();
        PostMessageA(box->Ok.Handle(), BM_CLICK, 0, 0);
        EXPECT_EQ(box->ShowModal(), gui::mrOk);
        EXPECT_FALSE(box->otherFormEnabledDuringOk) << "the other form took input while the modal form was shown";
        EXPECT_FALSE(IsWindowVisible(box->Handle())) << "hidden when the modal loop ends";
        EXPECT_TRUE(IsWindowEnabled(owner->Handle()));

        // Closing a modal form (close box, Alt+F4) sets the result cancel, and nothing else.
        PostMessageA(box->Handle(), WM_CLOSE, 0, 0);
        EXPECT_EQ(box->ShowModal(), gui::mrCancel);
        EXPECT_TRUE(IsWindow(box->Handle()));
    }
    EXPECT_TRUE(IsWindowEnabled(owner->Handle()));
}

TEST_F(FormTest, EnterPressesOnlyTheFocusedButtonEscClosesNothing)
{
    auto form = gui::MakeForm<SampleForm>();
    form->Show();
    ASSERT_TRUE(Activate(form->Handle()));
    EXPECT_EQ(GetFocus(), form->Edit.Handle()) << "the first control in keyboard order has the focus";

    ClickSpy clicks;
    PressKey(VK_RETURN);
    PressKey(VK_ESCAPE);
    EXPECT_TRUE(clicks.Clicked().empty()) << "Enter or Esc in an edit field pressed a button";
    EXPECT_TRUE(IsWindowVisible(form->Handle()));

    form->Inner.SetFocus();
    PressKey(VK_RETURN);
    EXPECT_EQ(form->innerClicks, 1);
    PressKey('I', {VK_MENU});
    EXPECT_EQ(form->innerClicks, 2) << "Alt with the accelerator presses the button";
}

TEST_F(FormTest, TextAreaTakesEnterButLeavesTabToTheDialogKeys)
{
    auto form = gui::MakeForm<SampleForm>();
    form->Show();
    ASSERT_TRUE(Activate(form->Handle()));
    MSG tab{form->Area.Handle(), WM_KEYDOWN, VK_TAB, 0, 0, {}};
    MSG enter{form->Area.Handle(), WM_KEYDOWN, VK_RETURN, 0, 0, {}};
    EXPECT_EQ(SendMessageA(form->Area.Handle(), WM_GETDLGCODE, VK_TAB, reinterpret_cast<LPARAM>(&tab)) &
                  (DLGC_WANTALLKEYS | DLGC_WANTTAB),
              0);
    EXPECT_NE(SendMessageA(form->Area.Handle(), WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter)) &
                  DLGC_WANTALLKEYS,
              0);

    ASSERT_TRUE(form->Area.SetText("").Ok());
    form->Area.SetFocus();
    PressKey('X');
    PressKey(VK_RETURN);
    PressKey(VK_TAB);
    EXPECT_EQ(form->Area.Text(), "x\r\n");
    EXPECT_EQ(GetFocus(), form->Check.Handle()) << "Tab moves on from the text area";
    PressKey(VK_ESCAPE);
    EXPECT_TRUE(IsWindowVisible(form->Handle())) << "Esc closed the form";
}

TEST_F(FormTest, TextAreaGivesBackEveryTextWhole)
{
    // Window texts are read into a first room of 1024 bytes and asked for their length only when
    // they fill it: texts just short of the room, filling it and beyond it come back whole, bytes
    // above 127 and line breaks included.
    auto form = gui::MakeForm<SampleForm>();
    const std::string piece = "&#109;\xE4\xFC\r\n";
    for (const size_t length :
         {size_t{0}, size_t{1}, size_t{1022}, size_t{1023}, size_t{1024}, size_t{1025}, size_t{5000}})
    {
        std::string text;
        while (text.size() < length)
            text += piece;
        text.resize(length);
        if (!text.empty() && text.back() == '\r')
            text.back() = 'x'; // a lone CR would not stay one in a multi-line edit
        ASSERT_TRUE(form->Area.SetText(text).Ok()) << length;
        EXPECT_EQ(form->Area.Text(), text) << length << " bytes";
    }
}

TEST_F(FormTest, FlatCheckBoxKeepsItsTick)
{
    auto form = gui::MakeForm<SampleForm>();
    EXPECT_TRUE(GetWindowLongA(form->Check.Handle(), GWL_STYLE) & BS_OWNERDRAW) << "the flat look draws it";
    EXPECT_FALSE(form->Check.Checked());
    SendMessageA(form->Check.Handle(), BM_CLICK, 0, 0);
    EXPECT_TRUE(form->Check.Checked());
    EXPECT_EQ(SendMessageA(form->Check.Handle(), BM_GETCHECK, 0, 0), BST_CHECKED);
    form->Check.SetChecked(false);
    EXPECT_FALSE(form->Check.Checked());
}

} // namespace
