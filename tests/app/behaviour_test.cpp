// The main window's handlers on the real window: encode, copy, the sample address, help, the
// error box and shutdown. Expected texts come from the engine (tested on its own) where the point
// is which result lands in which control, and are written out where the bytes themselves matter.
#include "MainWindow.h"

#include "encoder/Encoder.h"
#include "gui/Win32.h"

#include "ClipboardTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

using namespace tarnwerk::test;

namespace
{

using MainWindow = ShownMainWindowTest;

// The asserts here return only from this helper, not from the test that calls it, so a failed
// SetText leaves the later fields as they were while the test runs on. Nothing is encoded yet: a
// test must press the button itself. All five inputs are set on each call, so no value from an
// earlier case carries over.
void Type(TForm1& form, const std::string& address, bool subjectOn, const std::string& subject, bool nameOn,
          const std::string& name)
{
    ASSERT_TRUE(form.EditMailInput.SetText(address).Ok());
    form.checksubject.SetChecked(subjectOn);
    ASSERT_TRUE(form.EditSubject.SetText(subject).Ok());
    form.checkname.SetChecked(nameOn);
    ASSERT_TRUE(form.EditName.SetText(name).Ok());
}

// Everything an encode run may change.
struct Snapshot
{
    // Three pairs of encoded text and plain companion, then the script area. The order is fixed by
    // Take; operator== only compares equal indices.
    std::string texts[7];
    // Three hints for four result pages, since the script area's hint is left out.
    std::string hints[3];
    bool subjectTicked, nameTicked;
    int page;
    // The loop bounds repeat the array sizes above, and the last line names the remaining fields
    // one by one. A field added to the struct has to be added here too, or a change to it goes
    // unnoticed.
    bool operator==(const Snapshot& o) const
    {
        for (int i = 0; i < 7; ++i)
            if (texts[i] != o.texts[i])
                return false;
        for (int i = 0; i < 3; ++i)
            if (hints[i] != o.hints[i])
                return false;
        return subjectTicked == o.subjectTicked && nameTicked == o.nameTicked && page == o.page;
    }
};
// The values are matched to the fields by position. Swapping the two ticks would still compile, so
// the order must follow the declaration.
Snapshot Take(const TForm1& f)
{
    return Snapshot{{f.MemoMailOutput.Text(), f.MemoMailOutputKlartext.Text(), f.MemoUnicode.Text(),
                     f.MemoUnicodeKlartext.Text(), f.MemoComplete.Text(), f.MemoCompleteKlartext.Text(),
                     f.MemoJavascript.Text()},
                    {f.MemoMailOutput.Hint(), f.MemoUnicode.Hint(), f.MemoComplete.Hint()},
                    f.checksubject.Checked(),
                    f.checkname.Checked(),
                    f.PageControl1.ActivePageIndex()};
}

// Every line gets its CR LF, the last one included, so seven lines yield seven line breaks and the
// text ends in one. That is the form the script area holds after a run.
std::string Joined(const std::array<std::string, 7>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// One window serves all the cases, so each run must also overwrite what the run before it left in
// the areas and hints.
TEST_F(MainWindow, EncodeWritesEveryResultIntoItsTextAreaAndHint)
{
    struct Case
    {
        const char* address;
        bool subjectOn;
        const char* subject;
        bool nameOn;
        const char* name;
    };
    // clang-format off
    const Case cases[] = {
        {"abc", false, "", false, ""},
        {"kontakt@example.com", true, "Hallo Welt", true, "Mr. Example"},
        {"j\xFCrgen@b\xE4" "ckerei.de", true, "Gr\xFC\xDF" "e & Dank", false, "ignored while off"},
        {"x@y|z", false, "", true, "O'Brien"}, // the hint shows only what is before "|"; the text keeps it
    };
    // clang-format on
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.address);
        Type(*form_, c.address, c.subjectOn, c.subject, c.nameOn, c.name);
        Press(form_->BitBtnEncode);
        // The engine is fed the case's own values instead of reading the controls back, because an
        // encode run may untick boxes and would then feed its own outcome into the expectation.
        const tarnwerk::EncodeResult r = tarnwerk::Encode({c.address, c.subjectOn, c.subject, c.nameOn, c.name});
        EXPECT_EQ(form_->MemoMailOutput.Text(), r.MailtoText);
        EXPECT_EQ(form_->MemoMailOutputKlartext.Text(), r.MailtoPlain);
        EXPECT_EQ(form_->MemoUnicode.Text(), r.UnicodeText);
        EXPECT_EQ(form_->MemoUnicodeKlartext.Text(), r.UnicodePlain);
        EXPECT_EQ(form_->MemoComplete.Text(), r.LinkText);
        EXPECT_EQ(form_->MemoCompleteKlartext.Text(), r.LinkPlain);
        EXPECT_EQ(form_->MemoJavascript.Text(), Joined(r.JavaScriptLines));
        EXPECT_EQ(form_->MemoMailOutput.Hint(), r.MailtoPlain);
        EXPECT_EQ(form_->MemoUnicode.Hint(), r.UnicodePlain);
        EXPECT_EQ(form_->MemoComplete.Hint(), r.LinkPlain);
        EXPECT_EQ(form_->MemoJavascript.Hint(), "") << "the script area never shows a hint";
        EXPECT_EQ(form_->PageControl1.ActivePageIndex(), 0) << "an encode run does not change the page";
    }
}

TEST_F(MainWindow, EncodeOfAbcGivesTheWrittenOutTexts)
{
    Type(*form_, "abc", false, "", false, "");
    Press(form_->BitBtnEncode);
    // Each byte becomes a decimal character reference: "a" is 97, hence "&#97;".
    EXPECT_EQ(form_->MemoUnicode.Text(), "&#97;&#98;&#99;");
    // The scheme is encoded letter by letter as well, but the colon after it stays a plain
    // character.
    EXPECT_EQ(form_->MemoMailOutput.Text(), "&#109;&#97;&#105;&#108;&#116;&#111;:&#97;&#98;&#99;");
    EXPECT_EQ(form_->MemoMailOutputKlartext.Text(), "mailto:abc");
    EXPECT_EQ(form_->MemoCompleteKlartext.Text(), "<a href=\"mailto:abc\">abc</a>");
    const std::string script = form_->MemoJavascript.Text();
    EXPECT_EQ(std::count(script.begin(), script.end(), '\n'), 7) << script;
    EXPECT_EQ(script.substr(script.size() - 2), "\r\n") << "each line ended by CR LF";
    // Shown: the seven, the empty last one, and the fifth wrapped once, as its 77 characters of
    // Courier New's 7 pixels do not fit into the area's 473.
    EXPECT_EQ(SendMessageA(form_->MemoJavascript.Handle(), EM_GETLINECOUNT, 0, 0), 9);
}

TEST_F(MainWindow, BlankSubjectOrNameUnticksItsBox)
{
    struct Case
    {
        bool subjectOn;
        const char* subject;
        bool nameOn;
        const char* name;
        // The two ticks expected after the run. In the third case subject "a b" keeps its tick
        // while name " " loses its own, which shows that the boxes are judged separately.
        bool subjectAfter, nameAfter;
    };
    // clang-format off
    const Case cases[] = {
        {true, "   ", false, "", false, false},
        {false, "", true, "  ", false, false},
        {true, "a b", true, " ", true, false},
        {true, "", true, "Name", false, true},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string("subject '") + c.subject + "', name '" + c.name + "'");
        Type(*form_, "a@b", c.subjectOn, c.subject, c.nameOn, c.name);
        Press(form_->BitBtnEncode);
        EXPECT_EQ(form_->checksubject.Checked(), c.subjectAfter);
        EXPECT_EQ(form_->checkname.Checked(), c.nameAfter);
        // With the subject dropped, the address must not be followed by a "?subject=" part, so the
        // whole text can be compared.
        if (!c.subjectAfter)
        {
            EXPECT_EQ(form_->MemoMailOutputKlartext.Text(), "mailto:a@b");
        }
        // Without a name the link shows the address itself. The leading "\">" ties the match to
        // the end of the opening tag, so the address inside the href cannot satisfy it.
        if (!c.nameAfter)
        {
            EXPECT_NE(form_->MemoCompleteKlartext.Text().find("\">a@b</a>"), std::string::npos)
                << form_->MemoCompleteKlartext.Text();
        }
    }
}

TEST_F(MainWindow, EmptyAddressShowsTheMessageAndChangesNothing)
{
    Type(*form_, "kontakt@example.com", false, "", false, "");
    // This first run fills the areas, so that a later clearing would show up as a difference.
    Press(form_->BitBtnEncode);
    // Text that no encode run would produce: if the areas were rewritten from the old address,
    // this one would change.
    ASSERT_TRUE(form_->MemoUnicode.SetText("typed by the user").Ok());
    // A ticked box with a blank subject stays ticked: nothing is normalised for an empty address.
    Type(*form_, "", true, "  ", true, "");
    // Taken after the inputs are set, because the ticks belong to the snapshot and Type has just
    // changed them.
    const Snapshot before = Take(*form_);

    // Set up before the press, since a message box holds up its caller until it is closed.
    MessageBoxWatcher boxes;
    Press(form_->BitBtnEncode);

    ExpectOneBox(boxes, {"Das Feld eMail-Adresse ist leer!", "Tarnwerk", MessageBoxIcon::Information});
    // Stops the test before the index below reaches into an empty list.
    ASSERT_FALSE(boxes.Boxes().empty());
    EXPECT_EQ(boxes.Boxes()[0].owner, form_->Handle());
    EXPECT_TRUE(Take(*form_) == before);
}

TEST_F(MainWindow, CopyPutsTheEncodedTextOfThePageShownOnTheClipboard)
{
    // Before the first run: the two empty areas and the two that hold one empty line.
    const char* const initial[] = {"", "", "\r\n", "\r\n"};
    // Page 0 is the mailto text, 1 the bare address, 2 the link and 3 the script; both arrays in
    // this test follow that order.
    for (int page = 0; page < 4; ++page)
    {
        SCOPED_TRACE(page);
        form_->PageControl1.SetActivePageIndex(page);
        Press(form_->BitBtnCopy);
        // The clipboard data carries its terminating zero. It is added as a char, because
        // appending the literal "\0" would add nothing. For page 2 the expected bytes are CR, LF,
        // 0.
        EXPECT_EQ(ReadClipboardBytes().bytes, std::string(initial[page]) + '\0');
    }

    Type(*form_, "a@b", true, "Hi there", true, "N");
    Press(form_->BitBtnEncode);
    const tarnwerk::EncodeResult r = tarnwerk::Encode({"a@b", true, "Hi there", true, "N"});
    const std::string expected[] = {r.MailtoText, r.UnicodeText, r.LinkText, Joined(r.JavaScriptLines)};
    for (int page = 0; page < 4; ++page)
    {
        SCOPED_TRACE(page);
        form_->PageControl1.SetActivePageIndex(page);
        Press(form_->BitBtnCopy);
        EXPECT_EQ(ReadClipboardBytes().bytes, expected[page] + '\0') << "never the plain companion";
    }

    // What the user typed into a result area is copied as it stands.
    form_->PageControl1.SetActivePageIndex(1);
    // Selecting from 0 to -1 takes the whole text, so the replacement that follows leaves nothing
    // of the encoded result.
    SendMessageA(form_->MemoUnicode.Handle(), EM_SETSEL, 0, -1);
    SendMessageA(form_->MemoUnicode.Handle(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("edited\r\nby hand \xE4"));
    Press(form_->BitBtnCopy);
    EXPECT_EQ(ReadClipboardBytes().bytes, std::string("edited\r\nby hand \xE4") + '\0');
}

TEST_F(MainWindow, CopyWhileAnotherWindowHoldsTheClipboardShowsTheErrorAndGoesOn)
{
    // Length 8 covers the seven letters and the literal's terminating zero.
    ASSERT_TRUE(WriteClipboardBytes(std::string("earlier", 8)));
    Type(*form_, "a@b", false, "", false, "");
    Press(form_->BitBtnEncode);
    {
        // The holder lives only to the end of this block. The checks after it read the clipboard
        // themselves and need it released by then.
        ClipboardHolder holder;
        ASSERT_TRUE(holder.Holding());
        MessageBoxWatcher boxes;
        Press(form_->BitBtnCopy);
        // clang-format off
        ExpectOneBox(boxes, {"Zwischenablage kann nicht ge\xF6" "ffnet werden.", "Tarnwerk", MessageBoxIcon::Error});
        // clang-format on
    }
    // The old content is still there, so the failed copy did not empty the clipboard first.
    EXPECT_EQ(ReadClipboardBytes().bytes, std::string("earlier", 8));
    EXPECT_TRUE(ClipboardFreeForOthers());

    // The program goes on: the next copy works.
    Press(form_->BitBtnCopy);
    // The page was never switched in this test, so the first page's text is the one copied.
    EXPECT_EQ(ReadClipboardBytes().bytes, form_->MemoMailOutput.Text() + '\0');
}

TEST_F(MainWindow, SampleAddressFillsInAndEncodesKeepingTheSubject)
{
    // The "&" marks the menu's access key and belongs to the caption only; the field must receive
    // the address without it.
    ASSERT_EQ(form_->SampleAddressItem.Caption(), std::string("&") + TForm1::SampleAddress);
    // The name starts unticked with another text, so both its tick and its value have to come from
    // the click. The encode button is not pressed afterwards: the results checked below stem from
    // the click alone.
    Type(*form_, "old@address", true, "Mein Betreff", false, "old name");
    form_->SampleAddressItem.Click();

    EXPECT_EQ(form_->EditMailInput.Text(), TForm1::SampleAddress);
    EXPECT_EQ(form_->EditName.Text(), "Mr. Example");
    EXPECT_TRUE(form_->checkname.Checked());
    EXPECT_TRUE(form_->checksubject.Checked());
    EXPECT_EQ(form_->EditSubject.Text(), "Mein Betreff");
    const tarnwerk::EncodeResult r =
        tarnwerk::Encode({TForm1::SampleAddress, true, "Mein Betreff", true, "Mr. Example"});
    EXPECT_EQ(form_->MemoMailOutputKlartext.Text(), "mailto:kontakt@example.com?subject=Mein%20Betreff");
    EXPECT_EQ(form_->MemoMailOutput.Text(), r.MailtoText);
    EXPECT_EQ(form_->MemoCompleteKlartext.Text(), r.LinkPlain);
    EXPECT_EQ(form_->MemoJavascript.Text(), Joined(r.JavaScriptLines));
}

TEST_F(MainWindow, SampleAddressIsNotCutAtTheTypingLimit)
{
    // Text set by the program is not cut: a long address in the field is replaced whole.
    ASSERT_TRUE(form_->EditMailInput.SetText(std::string(400, 'x')).Ok());
    // Confirms the starting point: all 400 characters are in the field before the click replaces
    // them.
    EXPECT_EQ(form_->EditMailInput.Text().size(), 400u);
    form_->SampleAddressItem.Click();
    EXPECT_EQ(form_->EditMailInput.Text(), TForm1::SampleAddress);
}

// Matches by window class alone, whatever the title, and sees top-level windows of other processes
// too. It returns null when there is none.
HWND FindHelpWindow()
{
    return FindWindowA("HH Parent", nullptr);
}

// A folder of its own holding another tarnwerk.chm (the test fixture, titled "Hilfe-Testdatei"), made
// the current folder for the object's lifetime.
class ForeignHelpFolder
{
public:
    ForeignHelpFolder()
    {
        char temp[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, temp);
        // The process id keeps test programs running at the same time out of each other's folder.
        folder_ = std::string(temp) + "tarnwerk-foreign-help-" + std::to_string(GetCurrentProcessId());
        // The result is not checked, as the folder may be left from an earlier run. If it could
        // not be created, the copy below fails and Ok() reports it.
        CreateDirectoryA(folder_.c_str(), nullptr);
        ok_ = CopyFileA((ExeDirectory() + "help-fixture.chm").c_str(), (folder_ + "\\tarnwerk.chm").c_str(), FALSE) &&
              SetCurrentDirectoryA(folder_.c_str());
    }
    ForeignHelpFolder(const ForeignHelpFolder&) = delete;
    ForeignHelpFolder& operator=(const ForeignHelpFolder&) = delete;
    ~ForeignHelpFolder()
    {
        // The order matters: Windows does not remove a folder that is a process's current one, nor
        // one that still holds a file.
        SetCurrentDirectoryA(ExeDirectory().c_str());
        DeleteFileA((folder_ + "\\tarnwerk.chm").c_str());
        RemoveDirectoryA(folder_.c_str());
    }
    bool Ok() const { return ok_; }

private:
    std::string folder_;
    bool ok_ = false;
};

TEST_F(MainWindow, HelpOpensTheHelpFileBesideTheProgramAndShutdownClosesIt)
{
    if (!HelpBuilt)
        GTEST_SKIP() << "built without chmcmd: no help file";
    ASSERT_TRUE(gui::HtmlHelpUnits::Loaded()) << "the viewer is registered in every Wine prefix";
    ASSERT_NE(GetFileAttributesA((ExeDirectory() + "tarnwerk.chm").c_str()), INVALID_FILE_ATTRIBUTES)
        << "help file beside the test";
    // The current folder's tarnwerk.chm is not the program's help.
    ForeignHelpFolder foreign;
    ASSERT_TRUE(foreign.Ok());
    // A help window already open would be found by the search below and taken for the one this
    // test opens.
    ASSERT_EQ(FindHelpWindow(), nullptr);
    ASSERT_NE(HelpSystemHook, nullptr) << "FormCreate installs the hook";
    EXPECT_EQ(gui::App().CurrentHelpSystem(), HelpSystemHook.get());

    Press(form_->BitBtnHelp);
    HWND help = nullptr;
    // The window may appear some time after the press returns, so up to 100 rounds handle events
    // between looks, ending as soon as it is found.
    for (int i = 0; i < 100 && !(help = FindHelpWindow()); ++i)
        FlushEvents(10, 50);
    ASSERT_NE(help, nullptr) << "a help window of class HH Parent";
    // The title tells the two files apart: had the name been looked up in the current folder, the
    // fixture's title would stand here.
    EXPECT_EQ(gui::WindowText(help), "Tarnwerk Hilfe") << "the caption of the program's own help file";
    EXPECT_EQ(GetWindow(help, GW_OWNER), nullptr) << "owned by the desktop, not by the main window";

    form_.reset(); // FormDestroy
    // Form1 does not own the form, so it is cleared once the form is gone rather than left
    // pointing at it.
    Form1 = nullptr;
    FlushEvents();
    EXPECT_FALSE(IsWindow(help));
    EXPECT_EQ(HelpSystemHook, nullptr);
    EXPECT_EQ(gui::App().CurrentHelpSystem(), nullptr) << "the previous handler is back";
}

TEST_F(MainWindow, HelpWithoutViewerWarns)
{
    gui::HtmlHelpUnits::Release();
    struct Reload
    {
        // Runs however the test is left, so tests after this one find the viewer loaded again.
        ~Reload() { gui::HtmlHelpUnits::Load(); }
    } reload;

    MessageBoxWatcher boxes;
    Press(form_->BitBtnHelp);
    ExpectOneBox(boxes, {"MS Html Help is not installed on this PC.", "Warnung", MessageBoxIcon::Warning});
    EXPECT_EQ(FindHelpWindow(), nullptr);

    // Done while the viewer is still released, as the reload waits for the end of the test.
    form_.reset(); // FormDestroy without a viewer only gives the previous handler back
    Form1 = nullptr;
    EXPECT_EQ(gui::App().CurrentHelpSystem(), nullptr);
}

TEST_F(MainWindow, EveryWayOfClosingEndsTheLoop)
{
    struct Way
    {
        const char* name;
        void (*close)(TForm1&);
    };
    const Way ways[] = {
        {"End button", [](TForm1& f) { SendMessageA(f.ButtonEnd.Handle(), BM_CLICK, 0, 0); }},
        {"close box", [](TForm1& f) { SendMessageA(f.Handle(), WM_CLOSE, 0, 0); }},
        {"Alt+F4", [](TForm1& f) { SendMessageA(f.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0); }},
    };
    for (const Way& way : ways)
    {
        SCOPED_TRACE(way.name);
        // The first round uses the window the fixture made; each round destroys its window, so the
        // later ones build and show their own.
        if (!form_)
        {
            form_ = gui::MakeForm<TForm1>();
            Form1 = form_.get();
            form_->Show();
        }
        // SendMessage returns only when the window has handled the message, so the result can be
        // checked at once.
        way.close(*form_);
        EXPECT_FALSE(IsWindowVisible(form_->Handle()));
        MSG quit;
        // The quit message is also taken off the queue; left there, it would let the next round
        // pass without a quit of its own.
        EXPECT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the message loop ends";
        form_.reset();
        Form1 = nullptr;
        EXPECT_EQ(HelpSystemHook, nullptr) << "FormDestroy ran";
    }
}

TEST_F(MainWindow, ErrorBoxOfAHandlerTakesTheTitleAndThePeriodRuleAndTheProgramGoesOn)
{
    MessageBoxWatcher boxes;
    // The text is passed without a final period, and the box is expected to show it with one.
    gui::App().ShowError("Etwas ging schief");
    ExpectOneBox(boxes, {"Etwas ging schief.", "Tarnwerk", MessageBoxIcon::Error});

    // An ordinary encode run after the box shows that the window still works.
    Type(*form_, "a@b", false, "", false, "");
    Press(form_->BitBtnEncode);
    EXPECT_EQ(form_->MemoMailOutputKlartext.Text(), "mailto:a@b");
}

} // namespace
