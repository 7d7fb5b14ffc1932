#include "cli/browser/Connection.h"

#include "cli/browser/Processes.h"
#include "cli/browser/Protocol.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = tarnwerk::cli::BrowserClock;

namespace tarnwerk::cli
{

std::atomic<bool> gStopped{false};

namespace
{

// ---- every browser of the tool, for a stop that must reach them all at once
constexpr int kGroupSlots = 8;
std::atomic<pid_t> gGroups[kGroupSlots];

void RegisterGroup(pid_t pid)
{
    for (std::atomic<pid_t>& group : gGroups)
    {
        pid_t empty = 0;
        if (group.compare_exchange_strong(empty, pid))
            return;
    }
}

void UnregisterGroup(pid_t pid)
{
    for (std::atomic<pid_t>& group : gGroups)
    {
        pid_t expected = pid;
        group.compare_exchange_strong(expected, 0);
    }
}

} // namespace

std::string Seconds(std::chrono::milliseconds time)
{
    const long long ms = time.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

std::string WithoutFragment(const std::string& url)
{
    return url.substr(0, url.find('#'));
}

std::shared_ptr<Connection> Connection::Launch(const BrowserOptions& options, const std::string& folder,
                                               int janitorPipe, std::optional<BrowserError>& error)
{
    std::shared_ptr<Connection> connection(new Connection());
    connection->folder_ = folder;
    connection->allowNetwork_ = options.AllowNetwork;
    for (const char* sub : {"/home", "/config", "/cache", "/data", "/state", "/run", "/bin"})
        mkdir((folder + sub).c_str(), 0700);
    // xdg-email and xdg-open are what Chromium on Linux hands mailto: and other schemes to.
    for (const char* name : {"/bin/xdg-email", "/bin/xdg-open"})
        [[maybe_unused]] const int linked =
            symlink(IsExecutableFile("/bin/true") ? "/bin/true" : "/usr/bin/true", (folder + name).c_str());
    const std::vector<std::string> arguments =
        BrowserArguments(options.Program, folder + "/profile", geteuid() == 0, options.AllowNetwork);
    std::promise<int> started;
    std::future<int> startResult = started.get_future();
    connection->reader_ = std::thread([raw = connection.get(), &arguments, &started] { raw->Run(arguments, started); });
    const int launchErrno = startResult.get();
    if (launchErrno != 0)
    {
        error =
            BrowserError{BrowserFault::NotFound, "cannot run " + options.Program + ": " + std::strerror(launchErrno)};
        return nullptr;
    }
    TellJanitor(janitorPipe, "g " + std::to_string(connection->pid_));
    const Clock::time_point deadline = Clock::now() + options.StartTimeLimit;
    Reply version = connection->Call("Browser.getVersion", json::object(), "", deadline);
    if (!version.Error)
        // New windows (window.open, target=_blank) are closed as they appear: a page stays one tab.
        version.Error = connection->Call("Target.setDiscoverTargets", {{"discover", true}}, "", deadline).Error;
    if (!version.Error)
        version.Error = connection->Call("Browser.setDownloadBehavior", {{"behavior", "deny"}}, "", deadline).Error;
    if (version.Error)
    {
        error = version.Error;
        if (error->Fault == BrowserFault::TimedOut)
            error->Message = options.Program + " did not answer within " + Seconds(options.StartTimeLimit);
        else
            error->Message = options.Program + " ended as it started (" + connection->howItEnded_ + ")";
        const std::string said = LastLine(folder + "/stderr");
        if (!said.empty())
            error->Message += ": " + said;
        return nullptr;
    }
    if (options.MemoryLimitMb > 0)
        connection->watcher_ =
            std::thread([raw = connection.get(), limit = options.MemoryLimitMb] { raw->WatchMemory(limit); });
    return connection;
}

std::vector<std::string> Connection::Environment() const
{
    std::vector<std::string> environment = {
        // The run's folder, not this browser's: Chromium's sockets there must stay within the
        // length a socket's path may have.
        "TMPDIR=" + fs::path(folder_).parent_path().string(),
        "HOME=" + folder_ + "/home",
        "XDG_CONFIG_HOME=" + folder_ + "/config",
        "XDG_CACHE_HOME=" + folder_ + "/cache",
        "XDG_DATA_HOME=" + folder_ + "/data",
        "XDG_STATE_HOME=" + folder_ + "/state",
        "XDG_RUNTIME_DIR=" + folder_ + "/run"};
    const char* path = std::getenv("PATH");
    environment.push_back("PATH=" + folder_ + "/bin" + (path != nullptr ? std::string(":") + path : ""));
    for (char** variable = environ; *variable != nullptr; ++variable)
    {
        const std::string_view entry(*variable);
        const std::string_view name = entry.substr(0, entry.find('='));
        if (name != "TMPDIR" && name != "HOME" && name != "PATH" && name.rfind("XDG_", 0) != 0)
            environment.emplace_back(entry);
    }
    return environment;
}

pid_t Connection::Spawn(const std::vector<std::string>& arguments, int& startStatus)
{
    int toChild[2];
    int fromChild[2];
    int status[2];
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0 || pipe2(status, O_CLOEXEC) != 0)
        return -1;
    const int childIn = Lifted(toChild[0]);
    const int childOut = Lifted(fromChild[1]);
    const int statusWrite = Lifted(status[1]);
    const int nullFd = Lifted(open("/dev/null", O_RDONLY | O_CLOEXEC));
    const int logFd = Lifted(open((folder_ + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const std::vector<std::string> environment = Environment();
    std::vector<char*> envp;
    for (const std::string& variable : environment)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);
    const pid_t parent = getpid();

    const pid_t pid = fork();
    if (pid == 0)
    {
        // Only async-signal-safe calls from here to exec. A group of its own: one kill reaches the
        // browser and every helper it starts, and the terminal's Ctrl-C reaches the tool alone.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        dup2(nullFd, STDIN_FILENO);
        dup2(logFd >= 0 ? logFd : nullFd, STDOUT_FILENO);
        dup2(logFd >= 0 ? logFd : nullFd, STDERR_FILENO);
        dup2(childIn, 3);
        dup2(childOut, 4);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(argv[0], argv.data(), envp.data());
        const int failure = errno;
        [[maybe_unused]] const ssize_t written = write(statusWrite, &failure, sizeof failure);
        _exit(127);
    }
    const int forkErrno = errno;
    for (const int fd : {childIn, childOut, statusWrite, nullFd, logFd})
        if (fd >= 0)
            close(fd);
    toBrowser_ = toChild[1];
    fromBrowser_ = fromChild[0];
    startStatus = status[0];
    errno = forkErrno;
    if (pid < 0)
        close(status[0]);
    return pid;
}

void Connection::Run(const std::vector<std::string>& arguments, std::promise<int>& started)
{
    int status = -1;
    const pid_t pid = Spawn(arguments, status);
    if (pid < 0)
    {
        started.set_value(errno != 0 ? errno : EAGAIN);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pid_ = pid;
    }
    setpgid(pid, pid); // also here, so that the group exists before anyone signals it
    RegisterGroup(pid);
    if (gStopped)
        kill(-pid, SIGKILL);
    int execErrno = 0;
    ssize_t got = 0;
    while ((got = read(status, &execErrno, sizeof execErrno)) < 0 && errno == EINTR)
    {
    }
    close(status);
    started.set_value(got == sizeof execErrno ? execErrno : 0);
    ReadMessages();
    EndGroup(pid);
}

void Connection::ReadMessages()
{
    MessageFramer framer;
    char buffer[65536];
    while (true)
    {
        const ssize_t n = read(fromBrowser_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        for (const std::string& message : framer.Feed(std::string_view(buffer, static_cast<std::size_t>(n))))
        {
            // A message is the browser's, but what it carries is often the page's: nothing in it
            // may end the reader.
            try
            {
                Dispatch(message);
            }
            catch (const std::exception&)
            {
            }
        }
    }
}

void Connection::EndGroup(pid_t pid)
{
    // The pipe ended: the browser died or is ending. Its helpers go with it, and the group is waited
    // for, so that nothing of it runs once the connection counts as closed. (Helpers whose parent
    // died are reaped by init, which may take its time: a zombie counts as ended.)
    kill(-pid, SIGKILL);
    int exitStatus = 0;
    while (waitpid(pid, &exitStatus, 0) < 0 && errno == EINTR)
    {
    }
    // Killed processes end within milliseconds on an idle machine; a loaded one is given up to 5 s.
    for (int i = 0; i < 1000 && GroupIsRunning(pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    UnregisterGroup(pid);
    std::lock_guard<std::mutex> lock(mutex_);
    reaped_ = true;
    closed_ = true;
    howItEnded_ = DescribeStatus(exitStatus);
    changed_.notify_all();
}

Connection::~Connection()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (pid_ > 0 && !reaped_)
            kill(-pid_, SIGKILL);
    }
    if (reader_.joinable())
        reader_.join();
    if (watcher_.joinable())
        watcher_.join();
    for (const int fd : {toBrowser_, fromBrowser_})
        if (fd >= 0)
            close(fd);
    RemoveFolder(folder_);
}

bool Connection::Send(const json& message)
{
    std::string bytes = message.dump(-1, ' ', false, json::error_handler_t::replace);
    bytes.push_back('\0');
    // A browser that died closes the pipe: the write fails with EPIPE instead of ending the tool.
    sigset_t pipeSignal;
    sigset_t before;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    bool ok = true;
    {
        std::lock_guard<std::mutex> lock(writeMutex_);
        for (std::size_t written = 0; ok && written < bytes.size();)
        {
            const ssize_t n = write(toBrowser_, bytes.data() + written, bytes.size() - written);
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            written += ok ? static_cast<std::size_t>(n) : 0;
        }
    }
    if (!ok)
    {
        const struct timespec now = {0, 0};
        sigtimedwait(&pipeSignal, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return ok;
}

// A command whose answer nobody waits for (sent from the reader thread, which cannot wait).
void Connection::SendCommand(const std::string& method, json params, const std::string& session)
{
    long long id = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        id = ++nextId_;
    }
    json message = {{"id", id}, {"method", method}, {"params", std::move(params)}};
    if (!session.empty())
        message["sessionId"] = session;
    Send(message);
}

void Connection::Dispatch(const std::string& message)
{
    json parsed = json::parse(message, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return;
    if (parsed.contains("id"))
    {
        const long long id = parsed["id"].is_number_integer() ? parsed["id"].get<long long>() : -1;
        std::lock_guard<std::mutex> lock(mutex_);
        if (awaited_.count(id) != 0)
        {
            replies_[id] = std::move(parsed);
            changed_.notify_all();
        }
        return;
    }
    const std::string method = TextField(parsed, "method");
    const std::string session = TextField(parsed, "sessionId");
    const json& params = Field(parsed, "params");
    if (method == "Fetch.requestPaused")
        OnRequest(session, params);
    else if (method == "Emulation.virtualTimeBudgetExpired")
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++budgetsSpent_[session];
        changed_.notify_all();
    }
    else if (method == "Page.loadEventFired")
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++loads_[session];
        changed_.notify_all();
    }
    else if (method == "Page.javascriptDialogOpening")
    {
        // No input is given: alert, confirm and prompt are dismissed; leaving a page is allowed.
        const bool leaving = TextField(params, "type") == "beforeunload";
        SendCommand("Page.handleJavaScriptDialog", {{"accept", leaving}}, session);
    }
    else if (method == "Page.frameRequestedNavigation" || method == "Page.windowOpen")
    {
        // What the page tries to open (another document, a new window, a mailto: hand-off): read
        // at level 6, never followed.
        const std::string url = TextField(params, "url");
        std::lock_guard<std::mutex> lock(mutex_);
        const auto guard = guards_.find(session);
        if (guard != guards_.end() && !url.empty() &&
            (method == "Page.windowOpen" || TextField(params, "frameId") == guard->second.TargetId) &&
            guard->second.Attempted.size() < 1000)
            guard->second.Attempted.push_back(url);
    }
    else if (method.rfind("Target.", 0) == 0 || method == "Inspector.targetCrashed")
    {
        if (method == "Inspector.targetCrashed")
        {
            std::lock_guard<std::mutex> lock(mutex_);
            sessionsGone_.insert(session);
            changed_.notify_all();
        }
        else
            OnTargetEvent(method, params);
    }
}

void Connection::OnRequest(const std::string& session, const json& params)
{
    const std::string requestId = TextField(params, "requestId");
    const std::string url = TextField(Field(params, "request"), "url");
    const bool document = TextField(params, "resourceType") == "Document";
    bool allowed = false;
    bool navigation = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = guards_.find(session);
        if (found != guards_.end())
        {
            Guard& guard = found->second;
            // The page itself, and in its frames whatever the folder holds; the main frame leaves
            // its document for none.
            navigation = document && TextField(params, "frameId") == guard.TargetId;
            if (navigation)
                allowed = WithoutFragment(url) == guard.Url;
            else
                allowed = allowNetwork_ ? url.rfind("file:", 0) != 0 || InsideFolder(url, guard.Root)
                                        : InsideFolder(url, guard.Root);
            if (!allowed)
            {
                // A navigation to a file of the site is not followed, but is no request outside it.
                if (!navigation || !InsideFolder(url, guard.Root))
                    ++guard.Refused;
                if (navigation && guard.Attempted.size() < 1000)
                    guard.Attempted.push_back(url);
            }
        }
    }
    if (allowed)
        SendCommand("Fetch.continueRequest", {{"requestId", requestId}}, session);
    else
        // A navigation refused as aborted leaves the page as it is (another error shows an error page).
        SendCommand("Fetch.failRequest",
                    {{"requestId", requestId}, {"errorReason", navigation ? "Aborted" : "BlockedByClient"}}, session);
}

void Connection::OnTargetEvent(const std::string& method, const json& params)
{
    const json& info = Field(params, "targetInfo");
    if (method == "Target.targetCreated" && !TextField(info, "openerId").empty())
    {
        SendCommand("Target.closeTarget", {{"targetId", TextField(info, "targetId")}}, "");
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (method == "Target.detachedFromTarget")
        sessionsGone_.insert(TextField(params, "sessionId"));
    else if (method == "Target.targetDestroyed" || method == "Target.targetCrashed")
    {
        const std::string target = TextField(params, "targetId");
        for (const auto& [session, guard] : guards_)
            if (guard.TargetId == target)
            {
                sessionsGone_.insert(session);
                if (method == "Target.targetDestroyed")
                    sessionsClosed_.insert(session);
            }
    }
    changed_.notify_all();
}

BrowserError Connection::Failure(const std::string& session) const
{
    if (closed_)
        return {BrowserFault::Died, "the browser died (" + howItEnded_ + ")"};
    if (!session.empty() && sessionsClosed_.count(session) != 0)
        return {BrowserFault::Died, "the page closed itself (window.close()) before it was read"};
    if (!session.empty() && sessionsGone_.count(session) != 0)
    {
        if (killedForMemory_ && Clock::now() - lastKill_ < std::chrono::seconds(2))
            return {BrowserFault::Died, "went over the memory limit of " + std::to_string(memoryLimitMb_) +
                                            " MB a tab (--memory-limit); its tab was closed"};
        return {BrowserFault::Died, "its tab's renderer ended"};
    }
    return {BrowserFault::TimedOut, "no answer in time"};
}

Connection::Reply Connection::Call(const std::string& method, json params, const std::string& session,
                                   Clock::time_point deadline)
{
    Reply reply;
    long long id = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_ || (!session.empty() && sessionsGone_.count(session) != 0))
        {
            reply.Error = Failure(session);
            return reply;
        }
        id = ++nextId_;
        awaited_.insert(id);
    }
    json message = {{"id", id}, {"method", method}, {"params", std::move(params)}};
    if (!session.empty())
        message["sessionId"] = session;
    Send(message); // a failed write shows as the pipe's end, which the reader reports
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_until(lock, deadline, [&] {
        return replies_.count(id) != 0 || closed_ || (!session.empty() && sessionsGone_.count(session) != 0);
    });
    awaited_.erase(id);
    const auto found = replies_.find(id);
    if (found == replies_.end())
    {
        reply.Error = Failure(session);
        return reply;
    }
    json answer = std::move(found->second);
    replies_.erase(found);
    if (answer.contains("error"))
    {
        reply.Error =
            BrowserError{BrowserFault::Died, method + " failed: " + TextField(Field(answer, "error"), "message")};
        return reply;
    }
    const json& result = Field(answer, "result");
    reply.Result = result.is_object() ? result : json::object();
    return reply;
}

std::optional<BrowserError> Connection::WaitForBudget(const std::string& session, Clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_until(lock, deadline,
                        [&] { return budgetsSpent_[session] > 0 || closed_ || sessionsGone_.count(session) != 0; });
    if (budgetsSpent_[session] > 0)
    {
        --budgetsSpent_[session];
        return std::nullopt;
    }
    return Failure(session);
}

void Connection::ForgetBudget(const std::string& session)
{
    std::lock_guard<std::mutex> lock(mutex_);
    budgetsSpent_.erase(session);
}

std::optional<BrowserError> Connection::WaitForLoad(const std::string& session, Clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_until(lock, deadline,
                        [&] { return loads_[session] > 0 || closed_ || sessionsGone_.count(session) != 0; });
    if (loads_[session] > 0)
        return std::nullopt;
    return Failure(session);
}

void Connection::ForgetLoad(const std::string& session)
{
    std::lock_guard<std::mutex> lock(mutex_);
    loads_.erase(session);
}

bool Connection::Closed()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
}

void Connection::WatchMemory(std::size_t limitMb)
{
    const pid_t group = [&] {
        std::lock_guard<std::mutex> lock(mutex_);
        memoryLimitMb_ = limitMb;
        return pid_;
    }();
    const std::vector<pid_t> zygotes = GroupProcesses(group, "zygote");
    const std::size_t limit = limitMb << 20;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!closed_)
    {
        lock.unlock();
        std::vector<pid_t> processes;
        for (const pid_t zygote : zygotes)
            for (const pid_t child : Children(zygote))
            {
                processes.push_back(child);
                for (const pid_t grandchild : Children(child)) // a sandboxed zygote's renderers
                    processes.push_back(grandchild);
            }
        bool killed = false;
        for (const pid_t process : processes)
            if (Resident(process) > limit && kill(process, SIGKILL) == 0)
                killed = true;
        lock.lock();
        if (killed)
        {
            killedForMemory_ = true;
            lastKill_ = Clock::now();
        }
        changed_.wait_for(lock, std::chrono::milliseconds(50), [&] { return closed_; });
    }
}

void Connection::SetGuard(const std::string& session, Guard guard)
{
    std::lock_guard<std::mutex> lock(mutex_);
    guards_[session] = std::move(guard);
}

Connection::Guard Connection::TakeGuard(const std::string& session)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = guards_.find(session);
    if (found == guards_.end())
        return {};
    Guard guard = found->second;
    found->second.Refused = 0;
    found->second.Attempted.clear();
    return guard;
}

std::size_t Connection::Attempts(const std::string& session)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = guards_.find(session);
    return found == guards_.end() ? 0 : found->second.Attempted.size();
}

void Connection::Forget(const std::string& session)
{
    std::lock_guard<std::mutex> lock(mutex_);
    guards_.erase(session);
    budgetsSpent_.erase(session);
    loads_.erase(session);
}

void StopEveryBrowser()
{
    gStopped = true;
    for (std::atomic<pid_t>& group : gGroups)
    {
        const pid_t pid = group.load();
        if (pid > 0)
            kill(-pid, SIGKILL);
    }
}

} // namespace tarnwerk::cli
