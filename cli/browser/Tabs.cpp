#include "cli/browser/Browser.h"
#include "cli/browser/Connection.h"
#include "cli/browser/PageReading.h"
#include "cli/browser/Processes.h"
#include "cli/browser/Protocol.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = tarnwerk::cli::BrowserClock;

namespace tarnwerk::cli
{

// ---- the browser of a run (Browser.h's Browser): its tabs, a browser that died replaced, and each page
// loaded, read and, at level 6, pressed in a tab

BrowserStart Browser::Start(const BrowserOptions& options)
{
    BrowserStart start;
    std::unique_ptr<Browser> browser(new Browser(options));
    // Short: Chromium puts a socket in it, whose path may have 107 bytes.
    std::string folder = TemporaryFolder() + "/tarnwerk-cli-XXXXXX";
    if (gStopped || mkdtemp(folder.data()) == nullptr)
    {
        start.Error = BrowserError{BrowserFault::NotFound, "cannot make the browser's folder in " + TemporaryFolder() +
                                                               ": " + std::strerror(gStopped ? EINTR : errno)};
        return start;
    }
    browser->folder_ = folder;
    browser->janitor_ = StartJanitor(folder, browser->janitorPipe_);
    const std::string first = browser->NextFolder();
    browser->current_ = Connection::Launch(options, first, browser->janitorPipe_, start.Error);
    if (!start.Error)
        start.Started = std::move(browser);
    return start;
}

Browser::~Browser()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        idle_.clear();
        current_.reset();
    }
    RemoveFolder(folder_);
    TellJanitor(janitorPipe_, "done");
    if (janitorPipe_ >= 0)
        close(janitorPipe_);
    if (janitor_ > 0)
        while (waitpid(janitor_, nullptr, 0) < 0 && errno == EINTR)
        {
        }
}

std::string Browser::NextFolder()
{
    const std::string folder = folder_ + "/" + std::to_string(++launches_);
    mkdir(folder.c_str(), 0700);
    return folder;
}

std::shared_ptr<Connection> Browser::TakeTab(Tab& tab)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found =
        std::find_if(idle_.begin(), idle_.end(), [&](const Tab& candidate) { return candidate.Owner == current_; });
    if (found != idle_.end())
    {
        tab = std::move(*found);
        idle_.erase(found);
    }
    return current_;
}

std::optional<BrowserError> Browser::OpenTab(const std::shared_ptr<Connection>& connection, Tab& tab)
{
    const Clock::time_point deadline = Clock::now() + options_.StartTimeLimit;
    // A tab of its own, each with a renderer of its own, whose memory is watched (WatchMemory). At
    // level 6 in a browser context of its own too (storage apart, downloads refused there as well):
    // in the default context a press on a mailto: link waits for the hand-off, which a context the
    // tool made refuses at once. (A context costs a level-5 tab more than its pages.)
    json target = {{"url", "about:blank"}};
    if (options_.Click)
    {
        Connection::Reply context = connection->Call("Target.createBrowserContext", json::object(), "", deadline);
        if (context.Error)
            return context.Error;
        tab.ContextId = TextField(context.Result, "browserContextId");
        target["browserContextId"] = tab.ContextId;
        // A window of its own: the input of a tab behind another is not taken.
        target["newWindow"] = true;
        tab.Owner = connection;
        if (std::optional<BrowserError> error =
                connection
                    ->Call("Browser.setDownloadBehavior", {{"behavior", "deny"}, {"browserContextId", tab.ContextId}},
                           "", deadline)
                    .Error)
            return error;
    }
    Connection::Reply created = connection->Call("Target.createTarget", target, "", deadline);
    if (created.Error)
        return created.Error;
    tab.Owner = connection;
    tab.TargetId = TextField(created.Result, "targetId");
    Connection::Reply attached =
        connection->Call("Target.attachToTarget", {{"targetId", tab.TargetId}, {"flatten", true}}, "", deadline);
    if (attached.Error)
        return attached.Error;
    tab.SessionId = TextField(attached.Result, "sessionId");
    // The page domain's events bring the dialogs, which are answered as they open, and the
    // navigations and windows a page tries; every request of the tab is asked about (Fetch).
    for (const auto& [method, params] :
         std::vector<std::pair<const char*, json>>{{"Page.enable", json::object()},
                                                   {"Page.setInterceptFileChooserDialog", {{"enabled", true}}},
                                                   {"Fetch.enable", {{"patterns", {{{"urlPattern", "*"}}}}}}})
        if (std::optional<BrowserError> error = connection->Call(method, params, tab.SessionId, deadline).Error)
            return error;
    return std::nullopt;
}

void Browser::CloseTab(const Tab& tab)
{
    if (tab.Owner == nullptr)
        return;
    tab.Owner->Forget(tab.SessionId);
    // A script that never ends holds the renderer: it is stopped before the tab is closed.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(2);
    if (!tab.TargetId.empty())
    {
        tab.Owner->Call("Runtime.terminateExecution", json::object(), tab.SessionId, deadline);
        tab.Owner->Call("Target.closeTarget", {{"targetId", tab.TargetId}}, "", deadline);
    }
    if (!tab.ContextId.empty())
        tab.Owner->Call("Target.disposeBrowserContext", {{"browserContextId", tab.ContextId}}, "", deadline);
}

std::string Browser::Replace(const std::shared_ptr<Connection>& dead)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (current_ != dead)
        return current_ ? "; it was started again" : "";
    idle_.erase(std::remove_if(idle_.begin(), idle_.end(), [&](const Tab& tab) { return tab.Owner == dead; }),
                idle_.end());
    if (gStopped)
    {
        current_.reset();
        gone_ = "interrupted";
        return "; interrupted";
    }
    if (restartsLeft_ == 0)
    {
        current_.reset();
        gone_ = "the browser died twice in this run";
        return "; it is not started a third time";
    }
    --restartsLeft_;
    std::optional<BrowserError> error;
    current_ = Connection::Launch(options_, NextFolder(), janitorPipe_, error);
    if (error)
    {
        gone_ = "the browser died and could not be started again";
        return "; starting it again failed: " + error->Message;
    }
    return "; it was started again";
}

std::optional<BrowserError> Browser::Load(Connection& connection, const Tab& tab, const std::string& url,
                                          Clock::time_point deadline)
{
    const std::string& session = tab.SessionId;
    // Virtual time stands still until the page is loading, then runs for the budget, waiting
    // whenever the page fetches something; the browser says when the budget is spent.
    if (std::optional<BrowserError> error =
            connection.Call("Emulation.setVirtualTimePolicy", {{"policy", "pause"}}, session, deadline).Error)
        return error;
    connection.ForgetLoad(session);
    Connection::Reply navigated = connection.Call("Page.navigate", {{"url", url}}, session, deadline);
    if (navigated.Error)
        return navigated.Error;
    const std::string failed = TextField(navigated.Result, "errorText");
    if (!failed.empty())
        return BrowserError{BrowserFault::NotFound, "the browser could not load it: " + failed};
    if (std::optional<BrowserError> error = RunVirtualTime(connection, session, options_.VirtualTimeBudget, deadline))
        return error;
    return connection.WaitForLoad(session, deadline);
}

RenderOutcome Browser::Render(const std::string& path, const std::string& root)
{
    // Level 6 runs one page at a time: headless Chromium takes the input of one tab at once, and
    // not while other tabs load.
    std::unique_lock<std::mutex> pressing(pressMutex_, std::defer_lock);
    if (options_.Click)
        pressing.lock();
    RenderOutcome outcome;
    std::error_code ignored;
    const fs::path file = fs::absolute(path, ignored).lexically_normal();
    const std::string url = FileUrl(file.string());
    std::string folder =
        root.empty() ? file.parent_path().string() : fs::absolute(root, ignored).lexically_normal().string();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    for (int attempt = 0;; ++attempt)
    {
        Tab tab;
        const std::shared_ptr<Connection> connection = TakeTab(tab);
        if (connection == nullptr || gStopped)
        {
            std::lock_guard<std::mutex> lock(mutex_);
            outcome.Error = BrowserError{BrowserFault::Died, gStopped ? "interrupted" : "not loaded: " + gone_};
            return outcome;
        }
        const auto fail = [&](BrowserError error) {
            if (gStopped)
                error.Message = "interrupted";
            else if (connection->Closed())
                error.Message = "the browser died while it held this page" + Replace(connection);
            CloseTab(tab);
            outcome.Error = std::move(error);
            return outcome;
        };
        if (tab.Owner == nullptr)
        {
            if (std::optional<BrowserError> error = OpenTab(connection, tab))
                return fail(*error);
        }
        const Clock::time_point deadline = Clock::now() + options_.PageTimeLimit;
        connection->SetGuard(tab.SessionId, {tab.TargetId, folder, WithoutFragment(url), 0, {}});
        std::optional<BrowserError> error = Load(*connection, tab, url, deadline);
        // A navigation that another one cut short (a tab just opened, a browser just started) is
        // tried once more in a fresh tab: it says nothing about the page.
        if (error && attempt == 0 && error->Message.find("net::ERR_ABORTED") != std::string::npos &&
            !connection->Closed())
        {
            CloseTab(tab);
            continue;
        }
        if (error && error->Fault == BrowserFault::TimedOut)
            error->Message = "did not settle within " + Seconds(options_.PageTimeLimit) +
                             " (a script that never ends?); its tab was closed";
        DomWalk walk;
        int world = 0;
        if (!error)
            error = ReadPage(*connection, tab.SessionId, tab.TargetId, url, deadline, outcome.Page, walk, world);
        outcome.Refused = connection->TakeGuard(tab.SessionId).Refused;
        if (!error && options_.Click)
        {
            outcome.Clicks.emplace();
            const Clock::time_point now = Clock::now();
            error = Press(*connection, tab.SessionId, tab.TargetId, url, world, walk, now + options_.ClickBudget,
                          now + options_.ClickBudget + options_.PageTimeLimit, *outcome.Clicks);
            Connection::Guard after = connection->TakeGuard(tab.SessionId);
            outcome.Refused += after.Refused;
            outcome.Clicks->Attempted = std::move(after.Attempted);
        }
        if (error)
            return fail(*error);
        // A pressed page may leave its tab in the middle of a hand-off: level 6 gives each page a
        // fresh tab.
        if (options_.Click)
        {
            CloseTab(tab);
            return outcome;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (tab.Owner == current_)
            idle_.push_back(std::move(tab));
        else
            tab.Owner->Forget(tab.SessionId);
        return outcome;
    }
}

} // namespace tarnwerk::cli
