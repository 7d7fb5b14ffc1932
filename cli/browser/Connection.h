// Internal to cli/browser: one browser process and the pipe to it. A Connection spawns the
// browser in a process group of its own, reads its messages on a thread of its own, answers what
// the pages ask of it (the request seal, dialogs, new windows) and, with a memory limit, watches the
// memory of its tabs.
#pragma once

#include "cli/browser/Browser.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace tarnwerk::cli
{

// Set first by StopEveryBrowser: from then on no browser is started (a page whose browser was just
// killed would otherwise start the next one).
extern std::atomic<bool> gStopped;

// A time limit as the messages name it: "3 s", "1500 ms".
std::string Seconds(std::chrono::milliseconds time);
// url without its fragment: the document it names.
std::string WithoutFragment(const std::string& url);

class Connection
{
public:
    struct Reply
    {
        nlohmann::json Result;
        std::optional<BrowserError> Error;
    };
    // What a tab's page may fetch, and what it tried: set before each page, read after it.
    struct Guard
    {
        std::string TargetId;
        std::string Root; // the site's folder, absolute
        std::string Url;  // the checked page, without its fragment
        std::size_t Refused = 0;
        std::vector<std::string> Attempted; // navigations and new windows, mailto: hand-offs included
    };

    static std::shared_ptr<Connection> Launch(const BrowserOptions& options, const std::string& folder, int janitorPipe,
                                              std::optional<BrowserError>& error);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Reply Call(const std::string& method, nlohmann::json params, const std::string& session,
               BrowserClock::time_point deadline);
    // Waits for the session's virtual time budget to run out (after a policy with a budget was set).
    std::optional<BrowserError> WaitForBudget(const std::string& session, BrowserClock::time_point deadline);
    void ForgetBudget(const std::string& session);
    // Waits for the load event of the session's document (after ForgetLoad, before the navigation):
    // a budget may run out before a slow machine has parsed the page.
    std::optional<BrowserError> WaitForLoad(const std::string& session, BrowserClock::time_point deadline);
    void ForgetLoad(const std::string& session);
    bool Closed();
    // The memory watcher's thread: every 50 ms each renderer (the zygotes' children: one a tab, as
    // each tab has a browser context of its own) whose resident memory is past limitMb is killed,
    // which ends its tab's page with an error. Till the connection closes.
    void WatchMemory(std::size_t limitMb);
    void SetGuard(const std::string& session, Guard guard);
    Guard TakeGuard(const std::string& session);
    // How many navigations, windows and hand-offs the session's page tried so far.
    std::size_t Attempts(const std::string& session);
    void Forget(const std::string& session);

private:
    Connection() = default;
    // The reader thread: starts the browser (so that it dies with this thread, see PR_SET_PDEATHSIG),
    // then reads its messages until the pipe ends, then makes sure nothing of it is left.
    void Run(const std::vector<std::string>& arguments, std::promise<int>& started);
    // Forks and executes the browser with its pipes on fd 3 and 4; its pid, or -1 with errno.
    pid_t Spawn(const std::vector<std::string>& arguments, int& startStatus);
    // The browser's environment: the tool's, with TMPDIR, HOME and the XDG folders in the browser's
    // folder, and a PATH on which the programs a browser hands a mailto: or another scheme to are
    // /bin/true (a hand-off reaches no mail program).
    std::vector<std::string> Environment() const;
    void ReadMessages();
    // After the pipe ended: the group killed and waited for.
    void EndGroup(pid_t pid);
    void Dispatch(const std::string& message);
    void OnRequest(const std::string& session, const nlohmann::json& params);
    void OnTargetEvent(const std::string& method, const nlohmann::json& params);
    bool Send(const nlohmann::json& message);
    void SendCommand(const std::string& method, nlohmann::json params, const std::string& session);
    // Why a wait ended without its answer; mutex_ held.
    BrowserError Failure(const std::string& session) const;

    pid_t pid_ = -1;
    bool reaped_ = false;
    bool allowNetwork_ = false;
    int toBrowser_ = -1;
    int fromBrowser_ = -1;
    std::string folder_; // holds the profile, HOME, the XDG folders and the browser's stderr
    std::thread reader_;
    std::thread watcher_;
    std::size_t memoryLimitMb_ = 0;
    BrowserClock::time_point lastKill_;
    bool killedForMemory_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<long long> awaited_;
    std::map<long long, nlohmann::json> replies_;
    std::map<std::string, int> budgetsSpent_;
    std::map<std::string, int> loads_;
    std::set<std::string> sessionsGone_;
    std::set<std::string> sessionsClosed_; // their page closed itself
    std::map<std::string, Guard> guards_;
    bool closed_ = false;
    std::string howItEnded_;
    long long nextId_ = 0;
    std::mutex writeMutex_;
};

} // namespace tarnwerk::cli
