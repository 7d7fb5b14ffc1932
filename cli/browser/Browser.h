// The browser that levels 5 and 6 drive: headless Chromium, one process for the whole run and one
// tab per job, spoken to over the DevTools protocol on a pipe (--remote-debugging-pipe: JSON
// messages, each ended by a NUL byte, read by the browser on its fd 3 and written on its fd 4). Its
// faults are values (not found, timed out, died); it never hangs the run and never outlives the tool.
// The pages it runs are untrusted: each gets the files of its site and nothing else, writes nowhere
// but the browser's temporary folder, stays the page it is, and is read where its scripts cannot
// reach (the protocol and a world of the tool's own).
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwerk::cli
{

enum class BrowserFault
{
    NotFound, // no browser program, or one that cannot be run
    TimedOut, // the browser or a page did not answer within its time
    Died      // the browser (or the page's renderer) ended
};

struct BrowserError
{
    BrowserFault Fault = BrowserFault::Died;
    std::string Message; // one line, without the page's name
};

// The programs looked for when no browser is named, in this order, on the PATH.
constexpr const char* kBrowserNames[] = {"chromium", "chromium-browser", "google-chrome"};

struct BrowserProgram
{
    std::string Path;
    std::optional<BrowserError> Error;
};

// The browser program: requested (a path, or a name looked up on searchPath) when not empty, else
// the first of kBrowserNames on searchPath (a PATH value, folders separated by ":").
BrowserProgram FindBrowser(const std::string& requested, const std::string& searchPath);

// The command line of one headless browser with its own profile folder: the flags of
// chromium-flags.txt (no first-run pages, updates, sync, QUIC, background traffic or crash reports,
// so a page's result depends on the page alone), and unless network is allowed every host name and
// address resolved to nothing, so that no request (a WebSocket included) leaves the machine or
// reaches a server on it. The sandbox is left out only for root, where Chromium refuses to start
// with it.
std::vector<std::string> BrowserArguments(const std::string& program, const std::string& profile, bool asRoot,
                                          bool allowNetwork = false);

// Whether a page loaded from the folder root (absolute, without a trailing "/") may fetch url: a
// file: URL of a file under root (%HH escapes decoded, query and fragment aside).
bool InsideFolder(const std::string& url, const std::string& root);

// Splits the browser's output into its messages, each ended by a NUL byte; a message may arrive in
// several reads and a read may hold several messages.
class MessageFramer
{
public:
    // The messages that bytes complete, in order; a message's unfinished tail is kept for the next call.
    std::vector<std::string> Feed(std::string_view bytes);

private:
    std::string pending_;
};

// A page as the browser shows it once its scripts ran.
struct RenderedPage
{
    std::string Dom;                     // the document serialised, doctype included
    std::string Text;                    // innerText of the body: what CSS hides is left out
    std::vector<std::string> Attributes; // the value of every attribute of every element
    std::vector<std::string> Links;      // the resolved URL of every link (a and area with href)
    // The text and attribute values inside shadow roots, open and closed, which the serialised DOM
    // and innerText leave out and the protocol's document (DOM.getDocument with pierce) holds.
    std::vector<std::string> Shadowed;
};

// Level 6: what pressing every link, button and element with a click handler of a page gave.
struct ClickedPage
{
    RenderedPage After;                  // the page read again once every element was pressed
    std::vector<std::string> Attempted;  // the URL of every navigation, new window and mailto: hand-off tried
    std::vector<std::string> ClickLinks; // the href, once pressed, of each of our click links (data-tarnwerk)
    std::size_t Pressed = 0;             // elements pressed within the time budget
    std::size_t Candidates = 0;          // elements there were to press
};

struct RenderOutcome
{
    RenderedPage Page;
    std::optional<ClickedPage> Clicks; // level 6
    std::size_t Refused = 0;           // requests answered with a network error (outside the folder)
    std::optional<BrowserError> Error;
};

struct BrowserOptions
{
    std::string Program; // as FindBrowser gives it
    // Virtual time a page runs for: its timers fire without the wait.
    std::chrono::milliseconds VirtualTimeBudget{3000};
    // Real time a page may take in all (load, virtual time, reading) before it counts as not settling.
    std::chrono::milliseconds PageTimeLimit{10000};
    // Real time the browser may take to start and answer.
    std::chrono::milliseconds StartTimeLimit{30000};
    // Requests outside the page's folder are let through (the faithful harvester) when true.
    bool AllowNetwork = false;
    // A tab's renderer may grow by this many MB past what an empty one holds; 0: no limit.
    std::size_t MemoryLimitMb = 0;
    // Level 6: after reading, every link, button and element with a click handler is pressed, within
    // ClickBudget of real time.
    bool Click = false;
    std::chrono::milliseconds ClickBudget{5000};
};

// The memory limit a tab gets by default: half of the memory available shared by tabs tabs, between
// 256 MB and 4 GB.
std::size_t DefaultMemoryLimitMb(unsigned tabs);

// Ends every browser of the tool at once (their process groups killed) and starts none after it:
// for an interruption. The pages they held are errors; the folders go when their browsers are
// destroyed.
void StopEveryBrowser();

class Connection;
struct BrowserStart;
using BrowserClock = std::chrono::steady_clock;

// One browser for a run. Render may be called from several threads at once: each call has a tab of
// its own (tabs are kept for the next call), so --jobs N means at most N tabs. A browser that dies is started once
// more; the pages it held are reported as errors. Destroying it ends the browser and every process it started, and
// removes its temporary folder (profile, HOME and XDG folders, downloads refused anyway); should the tool end in any
// other way, a small watcher process it started does that.
class Browser
{
public:
    static BrowserStart Start(const BrowserOptions& options);
    ~Browser();
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

    // The page in the file at path (absolute or relative to the working folder), loaded from its
    // file with its scripts, styles and sub-resources from the folder root (each request outside it
    // refused and counted; none given: the page's own folder), run without any input for the virtual
    // time budget; a navigation away from it is not followed. With Click, then pressed all over
    // (ClickedPage).
    RenderOutcome Render(const std::string& path, const std::string& root = {});

private:
    explicit Browser(const BrowserOptions& options) : options_(options) {}

    struct Tab
    {
        std::shared_ptr<Connection> Owner;
        std::string ContextId; // level 6: the tab's browser context
        std::string TargetId;
        std::string SessionId;
    };
    // An idle tab of the current browser, or none (Owner null), with the browser it belongs to.
    std::shared_ptr<Connection> TakeTab(Tab& tab);
    std::optional<BrowserError> OpenTab(const std::shared_ptr<Connection>& connection, Tab& tab);
    void CloseTab(const Tab& tab);
    // Loads url in the tab and lets its virtual time run out.
    std::optional<BrowserError> Load(Connection& connection, const Tab& tab, const std::string& url,
                                     BrowserClock::time_point deadline);

    // After the connection ended: the next one (started here, once), or none.
    std::string Replace(const std::shared_ptr<Connection>& dead);

    // The browser's folder under the run's, made at its start (none once the tool is stopping).
    std::string NextFolder();

    BrowserOptions options_;
    std::string folder_;   // the run's temporary folder: each browser's folder is in it
    int janitorPipe_ = -1; // its end closed by the tool's end, however that comes
    int janitor_ = -1;     // the watcher's pid
    int launches_ = 0;
    std::mutex mutex_;
    std::mutex pressMutex_; // level 6
    std::shared_ptr<Connection> current_;
    std::vector<Tab> idle_;
    int restartsLeft_ = 1;
    std::string gone_; // why there is no browser any more, once current_ is null
};

struct BrowserStart
{
    std::unique_ptr<Browser> Started;
    std::optional<BrowserError> Error;
};

// A file's absolute path as a file: URL, every byte but letters, digits, "/" and "-._~" escaped.
std::string FileUrl(const std::string& absolutePath);

} // namespace tarnwerk::cli
