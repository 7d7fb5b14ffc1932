// The browser that level 5 drives: headless Chromium, one process for the whole run and one tab per
// job, spoken to over the DevTools protocol on a pipe (--remote-debugging-pipe: JSON messages, each
// ended by a NUL byte, read by the browser on its fd 3 and written on its fd 4). Its faults are
// values (not found, timed out, died); it never hangs the run and never outlives the tool.
#pragma once

#include <chrono>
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

// The command line of one headless browser with its own profile folder: no first-run pages,
// updates, sync, QUIC or background traffic, so a page's result depends on the page alone. The
// sandbox is left out only for root, where Chromium refuses to start with it.
std::vector<std::string> BrowserArguments(const std::string& program, const std::string& profile, bool asRoot);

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
};

struct RenderOutcome
{
    RenderedPage Page;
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
};

class Connection;
struct BrowserStart;

// One browser for a run. Render may be called from several threads at once: each call has a tab of
// its own (tabs are kept for the next call), so --jobs N means at most N tabs. A browser that dies
// is started once more; the pages it held are reported as errors. Destroying it ends the browser
// and every process it started, and removes its profile folder.
class Browser
{
public:
    static BrowserStart Start(const BrowserOptions& options);
    ~Browser();
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

    // The page in the file at path (absolute or relative to the working folder), loaded from its
    // file with its scripts, styles and sub-resources from beside it, run without any input for the
    // virtual time budget.
    RenderOutcome Render(const std::string& path);

private:
    explicit Browser(const BrowserOptions& options) : options_(options) {}

    struct Tab
    {
        std::shared_ptr<Connection> Owner;
        std::string TargetId;
        std::string SessionId;
    };
    std::optional<BrowserError> OpenTab(const std::shared_ptr<Connection>& connection, Tab& tab);
    void CloseTab(const Tab& tab);
    // After the connection ended: the next one (started here, once), or none.
    std::string Replace(const std::shared_ptr<Connection>& dead);

    BrowserOptions options_;
    std::mutex mutex_;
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
