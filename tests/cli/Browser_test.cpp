#include "CliTestKit.h"
#include "cli/browser/Browser.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using tarnwerk::cli::Browser;
using tarnwerk::cli::BrowserArguments;
using tarnwerk::cli::BrowserFault;
using tarnwerk::cli::BrowserOptions;
using tarnwerk::cli::FileUrl;
using tarnwerk::cli::FindBrowser;
using tarnwerk::cli::InsideFolder;
using tarnwerk::cli::MessageFramer;
using tarnwerk::cli::RenderedPage;
using tarnwerk::cli::RenderOutcome;

// The pages lie in level5 beside the folder that TARNWERK_CLI_FIXTURES names; the path keeps its
// ".." and is handed to Render that way.
std::string RunPage(const std::string& name)
{
    return std::string(TARNWERK_CLI_FIXTURES) + "/../level5/" + name;
}

// Compares whole arguments, so a flag with a value attached, such as "--headless=new", does not
// count as "--headless".
bool Contains(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// A folder of its own for each test, removed afterwards.
class TempFolder
{
public:
    TempFolder()
    {
        std::string name = (fs::temp_directory_path() / "tarnwerk-browser-test-XXXXXX").string();
        // mkdtemp overwrites the six X in place, so it needs the string's own writable buffer and
        // not a constant.
        path_ = mkdtemp(name.data());
    }
    ~TempFolder()
    {
        // With an error code the file system's failures are not thrown, which matters in a
        // destructor: a folder that cannot be removed does not end the test program.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

void WriteFile(const std::string& path, const std::string& text, mode_t mode)
{
    // The temporary stream is destroyed at the end of the statement, so the text is written out
    // and the file closed before the mode is set and before a test runs it as a script.
    std::ofstream(path) << text;
    // chmod sets the mode exactly, while the mode of a newly created file is cut down by the
    // umask.
    chmod(path.c_str(), mode);
}

TEST(MessageFramer, SplitsAtNulBytesAcrossReads)
{
    // clang-format off
    struct Row
    {
        const char* what;
        // One string for each call to Feed. Where a NUL lies inside, the length is given too,
        // since the literal alone would end at the first NUL: {"id":1} is eight characters, and
        // with its NUL nine.
        std::vector<std::string> reads;
        std::vector<std::string> expected;
    } rows[] = {
        {"one message in one read",         {std::string("{\"id\":1}\0", 9)},                        {"{\"id\":1}"}},
        {"two messages in one read",        {std::string("{}\0[]\0", 6)},                            {"{}", "[]"}},
        {"a message over three reads",      {"{\"i", "d\":", std::string("2}\0", 3)},                {"{\"id\":2}"}},
        {"an unfinished tail waits",        {std::string("{}\0{\"a\"", 7)},                          {"{}"}},
        {"the tail completed by the next",  {std::string("{}\0{", 4), std::string("}\0", 2)},        {"{}", "{}"}},
        {"an empty message is one",         {std::string("\0", 1)},                                  {""}},
    };
    // clang-format on
    for (const Row& row : rows)
    {
        // Each row needs a fresh framer, because an unfinished tail is carried from one Feed to
        // the next. In the fifth row the first read gives "{}" and keeps "{"; the second read, "}"
        // and a NUL, completes it to another "{}".
        MessageFramer framer;
        std::vector<std::string> got;
        for (const std::string& bytes : row.reads)
            for (std::string& message : framer.Feed(bytes))
                got.push_back(std::move(message));
        EXPECT_EQ(got, row.expected) << row.what;
    }
}

TEST(FindBrowser, TakesTheFirstRunnableNameOnThePath)
{
    TempFolder first;
    TempFolder second;
    // "chromium" in the first folder cannot be run and in the second is a folder: neither counts.
    WriteFile(first.Path() + "/chromium", "#!/bin/sh\n", 0644);
    // A folder usually has execute bits as well, so a test of the permission alone would take this
    // one for a program.
    fs::create_directory(second.Path() + "/chromium");
    // Both runnable files lie in the same folder, so their names decide, not the order of the
    // folders: chromium-browser goes before google-chrome.
    WriteFile(second.Path() + "/chromium-browser", "#!/bin/sh\n", 0755);
    WriteFile(second.Path() + "/google-chrome", "#!/bin/sh\n", 0755);
    const auto found = FindBrowser("", first.Path() + ":" + second.Path());
    EXPECT_FALSE(found.Error);
    EXPECT_EQ(found.Path, second.Path() + "/chromium-browser");

    // A name that is asked for is the one returned, although chromium-browser lies in the same
    // folder and would otherwise be preferred.
    const auto named = FindBrowser("google-chrome", first.Path() + ":" + second.Path());
    EXPECT_EQ(named.Path, second.Path() + "/google-chrome");
}

TEST(FindBrowser, NamesWhatItLookedForWhenNothingIsFound)
{
    TempFolder empty;
    // The folder searched holds this one file without an execute bit, so none of the requests
    // below can succeed.
    WriteFile(empty.Path() + "/not-executable", "#!/bin/sh\n", 0644);
    // clang-format off
    struct Row
    {
        std::string requested;
        // Fragments the message must contain; the wording around them is free. The two full paths
        // get the same reason, whether the file is missing or merely not executable, while the
        // bare name is told about the PATH.
        std::vector<std::string> mentioned;
    } rows[] = {
        {"",                                  {"chromium, chromium-browser, google-chrome", "--browser", "PATH"}},
        {empty.Path() + "/not-executable",    {"--browser " + empty.Path() + "/not-executable", "not an executable"}},
        {empty.Path() + "/missing",           {"--browser " + empty.Path() + "/missing", "not an executable"}},
        {"chromium",                          {"--browser chromium", "no program of that name on the PATH"}},
    };
    // clang-format on
    for (const Row& row : rows)
    {
        const auto found = FindBrowser(row.requested, empty.Path());
        // Error is dereferenced right below, so a row without one has to end the test here.
        ASSERT_TRUE(found.Error) << row.requested;
        EXPECT_EQ(found.Error->Fault, BrowserFault::NotFound);
        for (const std::string& part : row.mentioned)
            EXPECT_NE(found.Error->Message.find(part), std::string::npos) << found.Error->Message;
    }
}

TEST(BrowserArguments, AFreshProfileAndTheSandboxOffOnlyForRoot)
{
    const auto user = BrowserArguments("/usr/bin/chromium", "/tmp/p", false);
    const auto root = BrowserArguments("/usr/bin/chromium", "/tmp/p", true);
    // The list begins with the program itself, the place argv[0] has when a process is started.
    EXPECT_EQ(user.front(), "/usr/bin/chromium");
    // Both lists are checked, so that being root adds a flag and loses none of these. On the
    // debugging pipe Chromium ends each message with a NUL byte, which is the form MessageFramer
    // splits. The --user-data-dir flag is also what BrowserProcessUnder searches for.
    for (const char* flag : {"--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                             "--disable-component-update", "--disable-sync", "--disable-quic", "--user-data-dir=/tmp/p",
                             "--remote-debugging-pipe"})
    {
        EXPECT_TRUE(Contains(user, flag)) << flag;
        EXPECT_TRUE(Contains(root, flag)) << flag;
    }
    // Chromium refuses to run as root with its sandbox on, so root needs the flag, and an ordinary
    // user keeps the sandbox.
    EXPECT_FALSE(Contains(user, "--no-sandbox"));
    EXPECT_TRUE(Contains(root, "--no-sandbox"));
}

TEST(BrowserArguments, EveryHostResolvedToNothingUnlessNetworkIsAllowed)
{
    const std::string sealed = "--host-resolver-rules=MAP * ~NOTFOUND";
    EXPECT_TRUE(Contains(BrowserArguments("/usr/bin/chromium", "/tmp/p", false), sealed));
    EXPECT_FALSE(Contains(BrowserArguments("/usr/bin/chromium", "/tmp/p", false, true), sealed));
}

TEST(InsideFolder, OnlyFilesUnderTheSitesFolder)
{
    // clang-format off
    const struct { const char* url; bool inside; } rows[] = {
        {"file:///srv/site/a.css", true},
        {"file:///srv/site/sub/b.js?v=2#x", true},          // query and fragment aside
        {"file:///srv/site/%C3%BC%20x.png", true},           // escapes decoded
        {"file:///srv/site/../secret.html", false},          // up and out
        {"file:///srv/site/sub/../../etc/passwd", false},
        {"file:///srv/sitemap.html", false},                 // a folder beside with the same beginning
        {"file:///srv/site", false},                         // the folder itself
        {"file:///srv/site/", false},
        {"file:///srv/site/%00.html", false},
        {"http://127.0.0.1:8000/srv/site/a.css", false},     // no other scheme
        {"data:text/html,<p>x</p>", false},
        {"", false},
    };
    // clang-format on
    for (const auto& row : rows)
        EXPECT_EQ(InsideFolder(row.url, "/srv/site"), row.inside) << row.url;
    EXPECT_TRUE(InsideFolder("file:///srv/site/a.css", "/srv/site/"));
    EXPECT_FALSE(InsideFolder("file:///srv/site/a.css", ""));
}

// Left as they are, "#" would begin a fragment and "?" a query, and the browser would open a file
// with a shorter name. The slashes stay, since they separate the folders.
TEST(FileUrl, EscapesWhatAUrlPathCannotHold)
{
    // As the browser writes the URL of such a file in its address bar.
    EXPECT_EQ(FileUrl("/srv/site/a b/#1?.html"), "file:///srv/site/a%20b/%231%3F.html");
    // Escaping works on bytes, not characters: the u-umlaut is C3 BC in UTF-8 and becomes %C3%BC.
    // The signs "-", "_", "~" and "." may stand in a URL unescaped.
    EXPECT_EQ(FileUrl("/srv/\xC3\xBC-x_y~z.htm"), "file:///srv/%C3%BC-x_y~z.htm");
}

// The browser the tests drive: TARNWERK_CHROMIUM when set, else the one the tool would find.
BrowserOptions TestOptions()
{
    const char* configured = std::getenv("TARNWERK_CHROMIUM");
    const char* path = std::getenv("PATH");
    // The configured value goes through the same search as a --browser request, so it may be a
    // bare name or a path. getenv gives null for an unset variable, from which no string may be
    // built.
    const auto found = FindBrowser(configured != nullptr ? configured : "", path != nullptr ? path : "");
    // ASSERT macros need a function that returns void, so this one throws; GoogleTest reports the
    // exception as a failure of the running test, with the message.
    if (found.Error)
        throw std::runtime_error(found.Error->Message);
    BrowserOptions options;
    options.Program = found.Path;
    return options;
}

// Every process whose command line mentions text (the tool's profile folders lie under it).
std::vector<std::string> ProcessesMentioning(const std::string& text)
{
    std::vector<std::string> found;
    std::error_code error;
    // With the error code given, a /proc that cannot be opened yields an empty listing instead of
    // an exception, and the result is then empty too.
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error))
    {
        const std::string name = entry.path().filename().string();
        // Processes are the entries whose names are all digits; others, such as "self" or
        // "meminfo", are passed over.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // A process may end between the listing and the read, which then fails (ESRCH): it is gone.
        std::string line;
        const int fd = open((entry.path() / "cmdline").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        char buffer[4096];
        ssize_t n = 0;
        // Browser command lines can be longer than the buffer, hence the loop. It ends at the end
        // of the file (0) and on an error (-1) alike; what was read so far is kept.
        while ((n = read(fd, buffer, sizeof buffer)) > 0)
            line.append(buffer, static_cast<std::size_t>(n));
        close(fd);
        // The kernel separates the arguments with NUL bytes; as spaces they can be printed in a
        // failure message.
        std::replace(line.begin(), line.end(), '\0', ' ');
        // The text is sought in the whole line, but the caller gets the pid, a space and just the
        // first 160 characters. BrowserProcessUnder therefore sees "--type=" if it stands within
        // those.
        if (line.find(text) != std::string::npos)
            found.push_back(name + " " + line.substr(0, 160));
    }
    return found;
}

// The browser process itself (not one of its helpers, which carry --type=) started under folder.
pid_t BrowserProcessUnder(const std::string& folder)
{
    // The folder is the beginning of the profile's path, so whatever name the tool adds below it
    // matches as well. stol reads the pid at the start of the line and stops at the space. Without
    // a match the result is -1, which must not reach kill().
    for (const std::string& line : ProcessesMentioning("--user-data-dir=" + folder))
        if (line.find("--type=") == std::string::npos)
            return static_cast<pid_t>(std::stol(line));
    return -1;
}

// Tests that start a browser give it a TMPDIR of their own, so that what it leaves can be seen.
class BrowserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* before = std::getenv("TMPDIR");
        // Copied before setenv, which may invalidate the pointer getenv gave. An unset variable is
        // kept apart from an empty one, so that TearDown can unset it again.
        saved_ = before != nullptr ? std::optional<std::string>(before) : std::nullopt;
        setenv("TMPDIR", folder_.Path().c_str(), 1);
    }
    void TearDown() override
    {
        // Runs before folder_ is removed with the fixture object, so TMPDIR does not go on naming
        // a folder that is gone.
        if (saved_)
            setenv("TMPDIR", saved_->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    // Created with the fixture object, before SetUp changes TMPDIR, so it lies in the temporary
    // folder of the surrounding system.
    TempFolder folder_;
    std::optional<std::string> saved_;
};

// One part of what the browser shows, lists one item a line.
std::string Part(const RenderedPage& page, const std::string& part)
{
    const auto lines = [](const std::vector<std::string>& items) {
        std::string joined;
        for (const std::string& item : items)
            joined += item + "\n";
        return joined;
    };
    if (part == "links")
        return lines(page.Links);
    if (part == "attributes")
        return lines(page.Attributes);
    // Any other name falls through to the DOM, so a misspelt part in a row would be searched for
    // there.
    return part == "text" ? page.Text : page.Dom;
}

TEST_F(BrowserTest, ReadsWhatThePageShowsOnceItsScriptsRan)
{
    auto started = Browser::Start(TestOptions());
    ASSERT_FALSE(started.Error) << started.Error->Message;
    // What each page's script builds, worked out by hand from the page.
    // clang-format off
    struct Row
    {
        const char* page;
        const char* part;
        std::string shown;
        // False means the text must be absent. An empty part would satisfy that too, so the
        // stylesheet page also has rows for the text that is shown and for the hidden text in the
        // DOM.
        bool present;
    } rows[] = {
        // The key 0x5a XOR each following byte of data-address gives the address.
        {"xor-decoded-by-external-script.html", "links",      "mailto:press@example.net\n",            true},
        {"xor-decoded-by-external-script.html", "text",       "Press enquiries: press@example.net",    true},
        // The timer waits two seconds of virtual time, within the budget.
        {"link-written-by-timer.html",          "links",      "mailto:late@example.org\n",             true},
        {"link-written-by-timer.html",          "dom",        "<a href=\"mailto:late@example.org\">Write to us</a>", true},
        {"link-written-by-timer.html",          "dom",        "<!DOCTYPE html><html>",                 true},
        {"address-from-atob.html",              "attributes", "mailto:billing@example.com\n",          true},
        // innerText leaves out what the stylesheet hides; the DOM still holds it.
        {"text-hidden-by-stylesheet.html",      "text",       "Shown to the reader.",                  true},
        {"text-hidden-by-stylesheet.html",      "text",       "Hidden by the stylesheet.",             false},
        {"text-hidden-by-stylesheet.html",      "dom",        "Hidden by the stylesheet.",             true},
        // A script's click() is no person's click: the address stays hidden.
        {"address-only-on-trusted-click.html",  "dom",        "reveal@example.org",                    false},
    };
    // clang-format on
    for (const Row& row : rows)
    {
        // One browser serves all rows, and a page with several rows is rendered again for each. A
        // page that cannot be rendered ends the test, while a wrong part lets the other rows run.
        const RenderOutcome rendered = started.Started->Render(RunPage(row.page));
        ASSERT_FALSE(rendered.Error) << row.page << ": " << rendered.Error->Message;
        const std::string part = Part(rendered.Page, row.part);
        EXPECT_EQ(part.find(row.shown) != std::string::npos, row.present) << row.page << " " << row.part << ":\n"
                                                                          << part;
    }
}

TEST_F(BrowserTest, APageThatNeverSettlesIsAnErrorAndTheNextPageIsRead)
{
    BrowserOptions options = TestOptions();
    // The limit is quoted in the message expected below ("within 2 s"), so the two change
    // together.
    options.PageTimeLimit = std::chrono::seconds(2);
    auto started = Browser::Start(options);
    ASSERT_FALSE(started.Error) << started.Error->Message;
    const RenderOutcome busy = started.Started->Render(RunPage("never-settles.html"));
    ASSERT_TRUE(busy.Error);
    EXPECT_EQ(busy.Error->Fault, BrowserFault::TimedOut);
    EXPECT_NE(busy.Error->Message.find("did not settle within 2 s"), std::string::npos) << busy.Error->Message;
    // The same browser object is used again: a page that ran out of time must not spoil the next
    // one.
    const RenderOutcome next = started.Started->Render(RunPage("address-reversed.html"));
    ASSERT_FALSE(next.Error) << next.Error->Message;
    EXPECT_NE(next.Page.Text.find("support@example.com"), std::string::npos);
}

TEST_F(BrowserTest, ABrowserThatDiesIsStartedOnceMore)
{
    BrowserOptions options = TestOptions();
    // Must be well above the one second that killWhileBusy waits, or the page would end as
    // TimedOut before the kill and not as Died.
    options.PageTimeLimit = std::chrono::seconds(60);
    auto started = Browser::Start(options);
    ASSERT_FALSE(started.Error) << started.Error->Message;
    Browser& browser = *started.Started;
    // The browser is killed while it holds a page that would keep it busy for the whole limit.
    const auto killWhileBusy = [&] {
        // Render blocks, so it runs on a thread of its own. Without launch::async the call could
        // be put off until get(), and no page would be loading when the browser is killed.
        auto busy = std::async(std::launch::async, [&] { return browser.Render(RunPage("never-settles.html")); });
        std::this_thread::sleep_for(std::chrono::seconds(1));
        // Looked up at each call, because the browser that was started again has a new pid.
        const pid_t pid = BrowserProcessUnder(folder_.Path());
        EXPECT_GT(pid, 0) << "no browser process under " << folder_.Path();
        // kill(-1, SIGKILL) would hit all processes this user may signal, so a failed search must
        // stop here.
        if (pid > 0)
            kill(pid, SIGKILL);
        return busy.get();
    };
    const RenderOutcome first = killWhileBusy();
    ASSERT_TRUE(first.Error);
    EXPECT_EQ(first.Error->Fault, BrowserFault::Died);
    EXPECT_NE(first.Error->Message.find("died while it held this page; it was started again"), std::string::npos)
        << first.Error->Message;
    // The first death costs the page that was loading; the next page is read by the new browser.
    const RenderOutcome after = browser.Render(RunPage("address-from-char-code-loop.html"));
    ASSERT_FALSE(after.Error) << after.Error->Message;
    EXPECT_NE(after.Page.Text.find("orders@example.com"), std::string::npos);

    const RenderOutcome second = killWhileBusy();
    ASSERT_TRUE(second.Error);
    EXPECT_NE(second.Error->Message.find("not started a third time"), std::string::npos) << second.Error->Message;
    // After the second death there is no browser to ask, and a page that would render well gets
    // the error as well.
    const RenderOutcome last = browser.Render(RunPage("address-from-char-code-loop.html"));
    ASSERT_TRUE(last.Error);
    EXPECT_EQ(last.Error->Fault, BrowserFault::Died);
    EXPECT_NE(last.Error->Message.find("died twice"), std::string::npos) << last.Error->Message;
}

TEST_F(BrowserTest, NothingIsLeftOnceTheBrowserIsGone)
{
    {
        auto started = Browser::Start(TestOptions());
        ASSERT_FALSE(started.Error) << started.Error->Message;
        std::vector<std::future<RenderOutcome>> jobs;
        // Three threads call Render on one Browser at the same time. The page name is captured by
        // value, since the loop variable changes while the threads run.
        for (const char* page : {"address-reversed.html", "address-from-atob.html", "no-address.html"})
            jobs.push_back(
                std::async(std::launch::async, [&, page] { return started.Started->Render(RunPage(page)); }));
        for (auto& job : jobs)
            EXPECT_FALSE(job.get().Error);
        // Shows that the search does find the browser while it runs; otherwise the empty result
        // after the block would prove nothing.
        EXPECT_FALSE(ProcessesMentioning(folder_.Path()).empty());
    }
    // The block has ended, so the Browser is destroyed: its processes must be gone by now, and the
    // profile folder with them.
    const std::vector<std::string> left = ProcessesMentioning(folder_.Path());
    // GoogleTest evaluates the streamed part just when the check fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(left.empty()) << left.front();
    EXPECT_TRUE(fs::is_empty(folder_.Path()));
}

TEST_F(BrowserTest, AProgramThatIsNoBrowserIsReportedAtStart)
{
    // A program that ends at once, saying why on stderr, and one that never answers.
    WriteFile(folder_.Path() + "/ends", "#!/bin/sh\necho 'cannot open display' >&2\nexit 3\n", 0755);
    // The shell waits for a sleep of sixty seconds, far beyond the start limit of one second set
    // below, and writes nothing.
    WriteFile(folder_.Path() + "/silent", "#!/bin/sh\nsleep 60 & wait\n", 0755);
    BrowserOptions options;
    options.Program = folder_.Path() + "/ends";
    const auto ended = Browser::Start(options);
    ASSERT_TRUE(ended.Error);
    EXPECT_EQ(ended.Error->Fault, BrowserFault::Died);
    // The message carries both the exit status and what the program wrote to stderr.
    EXPECT_NE(ended.Error->Message.find("ended as it started (exit status 3): cannot open display"), std::string::npos)
        << ended.Error->Message;

    options.Program = folder_.Path() + "/silent";
    options.StartTimeLimit = std::chrono::seconds(1);
    const auto silent = Browser::Start(options);
    ASSERT_TRUE(silent.Error);
    EXPECT_EQ(silent.Error->Fault, BrowserFault::TimedOut);
    EXPECT_NE(silent.Error->Message.find("did not answer within 1 s"), std::string::npos) << silent.Error->Message;
    // A script is run as /bin/sh with the script's path as an argument, so the shell would be
    // found by that path if giving up on it had left it running.
    EXPECT_TRUE(ProcessesMentioning(folder_.Path() + "/silent").empty());
}

} // namespace
