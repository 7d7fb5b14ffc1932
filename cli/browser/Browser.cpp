#include "cli/browser/Browser.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace tarnwerk::cli
{
namespace
{

// Whether a process of the group pgid is still running (a zombie has ended, whoever reaps it).
bool GroupIsRunning(pid_t pgid)
{
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error))
    {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::FILE* file = std::fopen((entry.path() / "stat").c_str(), "r");
        if (file == nullptr)
            continue;
        char line[512];
        const bool read = std::fgets(line, sizeof line, file) != nullptr;
        std::fclose(file);
        // "pid (name) state ppid pgrp ...": the name may hold spaces and parentheses, so after its last ")".
        const char* after = read ? std::strrchr(line, ')') : nullptr;
        char state = 0;
        int parent = 0;
        int group = 0;
        if (after != nullptr && std::sscanf(after + 1, " %c %d %d", &state, &parent, &group) == 3 && group == pgid &&
            state != 'Z' && state != 'X')
            return true;
    }
    return false;
}

// ---- what an interrupted run leaves behind
// Ctrl-C or a kill must not leave a browser running: the handler kills every browser's process
// group (kill() is async-signal-safe; these atomics are all it touches) and wakes a watcher thread,
// which removes the profile folders and ends the tool by the same signal, so the shell sees an
// interrupted program. Globals, because a signal handler has no other way to reach them.
constexpr int kGroupSlots = 8;
std::atomic<pid_t> gGroups[kGroupSlots];
std::atomic<int> gWakeWrite{-1};
// Set first: from then on no browser is started (a page whose browser was just killed would
// otherwise start the next one).
std::atomic<bool> gInterrupted{false};
std::mutex gFoldersMutex;
std::vector<std::string> gFolders;

void KillEveryGroup(int signal)
{
    gInterrupted = true;
    for (std::atomic<pid_t>& group : gGroups)
    {
        const pid_t pid = group.load();
        if (pid > 0)
            kill(-pid, SIGKILL);
    }
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = write(gWakeWrite.load(), &number, 1);
}

// Removes a browser's folder. The crash reporter Chromium starts runs outside the browser's group
// and ends a moment after it, with the folder as its TMPDIR: what it writes there meanwhile is
// removed by a second pass.
void RemoveFolder(const std::string& folder)
{
    for (int pass = 0; pass < 50; ++pass)
    {
        std::error_code error;
        fs::remove_all(folder, error);
        if (!fs::exists(folder, error))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void WatchForSignals(int wakeRead)
{
    unsigned char number = 0;
    while (read(wakeRead, &number, 1) != 1)
    {
        if (errno != EINTR)
            return;
    }
    // A killed process may still write a file or two until the kill takes hold: its folder is
    // removed once the group has ended.
    for (std::atomic<pid_t>& group : gGroups)
    {
        const pid_t pid = group.load();
        for (int i = 0; pid > 0 && i < 400 && GroupIsRunning(pid); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The lock is kept to the end, so that no folder is made after these are removed.
    gFoldersMutex.lock();
    for (const std::string& folder : gFolders)
        RemoveFolder(folder);
    std::signal(number, SIG_DFL);
    kill(getpid(), number);
}

void InstallSignalCleanup()
{
    static std::once_flag once;
    std::call_once(once, [] {
        int wake[2];
        if (pipe2(wake, O_CLOEXEC) != 0)
            return;
        gWakeWrite = wake[1];
        // The watcher blocks every signal, so that the handler runs in a thread that can be woken.
        sigset_t all;
        sigset_t before;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &before);
        std::thread(WatchForSignals, wake[0]).detach();
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        // SIGPIPE too: "check --level 5 site | head" ends the tool by it, and the browser with it.
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        {
            struct sigaction current = {};
            sigaction(signal, nullptr, &current);
            if (current.sa_handler != SIG_DFL)
                continue; // ignored (nohup) or handled by someone else: left so
            struct sigaction action = {};
            action.sa_handler = KillEveryGroup;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESTART;
            sigaction(signal, &action, nullptr);
        }
    });
}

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

std::string TemporaryFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

// A folder of its own for a browser, under TMPDIR, made and listed at once (and not made once the
// tool is being interrupted); empty when it could not be made, with errno set.
std::string MakeBrowserFolder()
{
    std::string folder = TemporaryFolder() + "/tarnwerk-cli-browser-XXXXXX";
    std::lock_guard<std::mutex> lock(gFoldersMutex);
    if (gInterrupted)
    {
        errno = EINTR;
        return {};
    }
    if (mkdtemp(folder.data()) == nullptr)
        return {};
    gFolders.push_back(folder);
    return folder;
}

void UnregisterFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(gFoldersMutex);
    gFolders.erase(std::remove(gFolders.begin(), gFolders.end(), folder), gFolders.end());
}

bool IsExecutableFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string LastLine(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr)
        return {};
    std::string last;
    char line[1024];
    while (std::fgets(line, sizeof line, file) != nullptr)
    {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        if (!text.empty())
            last = text;
    }
    std::fclose(file);
    return last;
}

std::string DescribeStatus(int status)
{
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status));
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

// An fd at 10 or above, close-on-exec, so that the child's dup2 onto 0-4 never overwrites one of them.
int Lifted(int fd)
{
    const int lifted = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    close(fd);
    return lifted;
}

// What the tool reads of a page once it ran: evaluated in the page, its value returned as JSON.
constexpr const char* kHarvest = R"js((() => {
  const d = document;
  const attributes = [];
  for (const element of d.getElementsByTagName('*'))
    for (const attribute of element.attributes) attributes.push(attribute.value);
  const doctype = d.doctype ? new XMLSerializer().serializeToString(d.doctype) : '';
  const root = d.documentElement;
  return {
    dom: doctype + (root ? root.outerHTML : ''),
    text: d.body ? d.body.innerText : (root ? root.innerText : ''),
    attributes,
    links: Array.from(d.links, link => link.href)
  };
})())js";

std::vector<std::string> Strings(const json& list)
{
    std::vector<std::string> out;
    if (!list.is_array())
        return out;
    out.reserve(list.size());
    for (const json& item : list)
        if (item.is_string())
            out.push_back(item.get<std::string>());
    return out;
}

std::string Seconds(std::chrono::milliseconds time)
{
    const long long ms = time.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

} // namespace

// ---- one browser process and the pipe to it

class Connection
{
public:
    struct Reply
    {
        json Result;
        std::optional<BrowserError> Error;
    };

    static std::shared_ptr<Connection> Launch(const BrowserOptions& options, std::optional<BrowserError>& error);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Reply Call(const std::string& method, json params, const std::string& session, Clock::time_point deadline);
    // Waits for the session's virtual time budget to run out (after a policy with a budget was set).
    std::optional<BrowserError> WaitForBudget(const std::string& session, Clock::time_point deadline);
    void ForgetBudget(const std::string& session);
    bool Closed();

private:
    Connection() = default;
    // The reader thread: starts the browser (so that it dies with this thread, see PR_SET_PDEATHSIG),
    // then reads its messages until the pipe ends, then makes sure nothing of it is left.
    void Run(const std::vector<std::string>& arguments, std::promise<int>& started);
    void Dispatch(const std::string& message);
    bool Send(const json& message);
    // Why a wait ended without its answer; mutex_ held.
    BrowserError Failure(const std::string& session) const;

    pid_t pid_ = -1;
    bool reaped_ = false;
    int toBrowser_ = -1;
    int fromBrowser_ = -1;
    std::string folder_; // holds the profile and the browser's stderr
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<long long> awaited_;
    std::map<long long, json> replies_;
    std::map<std::string, int> budgetsSpent_;
    std::set<std::string> sessionsGone_;
    bool closed_ = false;
    std::string howItEnded_;
    long long nextId_ = 0;
    std::mutex writeMutex_;
};

std::shared_ptr<Connection> Connection::Launch(const BrowserOptions& options, std::optional<BrowserError>& error)
{
    std::shared_ptr<Connection> connection(new Connection());
    const std::string folder = MakeBrowserFolder();
    if (folder.empty())
    {
        error = BrowserError{BrowserFault::NotFound, "cannot make the browser's profile folder in " +
                                                         TemporaryFolder() + ": " + std::strerror(errno)};
        return nullptr;
    }
    connection->folder_ = folder;
    const std::vector<std::string> arguments = BrowserArguments(options.Program, folder + "/profile", geteuid() == 0);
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
    const Reply version =
        connection->Call("Browser.getVersion", json::object(), "", Clock::now() + options.StartTimeLimit);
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
    return connection;
}

void Connection::Run(const std::vector<std::string>& arguments, std::promise<int>& started)
{
    int toChild[2];
    int fromChild[2];
    int status[2];
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0 || pipe2(status, O_CLOEXEC) != 0)
    {
        started.set_value(errno);
        return;
    }
    const int childIn = Lifted(toChild[0]);
    const int childOut = Lifted(fromChild[1]);
    const int statusWrite = Lifted(status[1]);
    const int nullFd = Lifted(open("/dev/null", O_RDONLY | O_CLOEXEC));
    const int logFd = Lifted(open((folder_ + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The browser's own temporary files (which a killed browser cannot remove) go into its folder too.
    std::vector<std::string> environment = {"TMPDIR=" + folder_};
    for (char** variable = environ; *variable != nullptr; ++variable)
        if (std::strncmp(*variable, "TMPDIR=", 7) != 0)
            environment.emplace_back(*variable);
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
    if (pid < 0)
    {
        close(status[0]);
        started.set_value(forkErrno);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pid_ = pid;
    }
    setpgid(pid, pid); // also here, so that the group exists before anyone signals it
    RegisterGroup(pid);
    if (gInterrupted)
        kill(-pid, SIGKILL);
    int execErrno = 0;
    ssize_t got = 0;
    while ((got = read(status[0], &execErrno, sizeof execErrno)) < 0 && errno == EINTR)
    {
    }
    close(status[0]);
    started.set_value(got == sizeof execErrno ? execErrno : 0);

    MessageFramer framer;
    char buffer[65536];
    while (true)
    {
        const ssize_t n = read(fromBrowser_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (const std::string& message : framer.Feed(std::string_view(buffer, static_cast<std::size_t>(n))))
            Dispatch(message);
    }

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
    for (const int fd : {toBrowser_, fromBrowser_})
        if (fd >= 0)
            close(fd);
    RemoveFolder(folder_);
    UnregisterFolder(folder_);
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
    const std::string method = parsed.value("method", "");
    const std::string session = parsed.value("sessionId", "");
    const json& params = parsed.contains("params") ? parsed["params"] : json::object();
    if (method == "Emulation.virtualTimeBudgetExpired")
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++budgetsSpent_[session];
        changed_.notify_all();
    }
    else if (method == "Page.javascriptDialogOpening")
    {
        // No input is given: alert, confirm and prompt are dismissed; leaving a page is allowed.
        long long id = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            id = ++nextId_;
        }
        const bool leaving = params.value("type", "") == "beforeunload";
        Send({{"id", id},
              {"method", "Page.handleJavaScriptDialog"},
              {"params", {{"accept", leaving}}},
              {"sessionId", session}});
    }
    else if (method == "Inspector.targetCrashed" || method == "Target.detachedFromTarget")
    {
        const std::string gone = method == "Inspector.targetCrashed" ? session : params.value("sessionId", "");
        std::lock_guard<std::mutex> lock(mutex_);
        sessionsGone_.insert(gone);
        changed_.notify_all();
    }
}

BrowserError Connection::Failure(const std::string& session) const
{
    if (closed_)
        return {BrowserFault::Died, "the browser died (" + howItEnded_ + ")"};
    if (!session.empty() && sessionsGone_.count(session) != 0)
        return {BrowserFault::Died, "its tab's renderer ended"};
    return {BrowserFault::TimedOut, "no answer in time"};
}

Connection::Reply Connection::Call(const std::string& method, json params, const std::string& session,
                                   Clock::time_point deadline)
{
    Reply reply;
    long long id = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_)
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
        const json& error = answer["error"];
        reply.Error = BrowserError{BrowserFault::Died,
                                   method + " failed: " + (error.is_object() ? error.value("message", "") : "")};
        return reply;
    }
    reply.Result = answer.contains("result") ? std::move(answer["result"]) : json::object();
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

bool Connection::Closed()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
}

// ---- finding and starting

BrowserProgram FindBrowser(const std::string& requested, const std::string& searchPath)
{
    const auto search = [&](const std::string& name) -> std::string {
        if (name.find('/') != std::string::npos)
            return IsExecutableFile(name) ? name : std::string();
        std::size_t start = 0;
        while (start <= searchPath.size())
        {
            std::size_t end = searchPath.find(':', start);
            if (end == std::string::npos)
                end = searchPath.size();
            // An empty entry of PATH is the working folder, as the shell reads it.
            const std::string folder = end == start ? "." : searchPath.substr(start, end - start);
            const std::string candidate = folder + "/" + name;
            if (IsExecutableFile(candidate))
                return candidate;
            start = end + 1;
        }
        return {};
    };
    BrowserProgram program;
    if (!requested.empty())
    {
        program.Path = search(requested);
        if (program.Path.empty())
            program.Error = BrowserError{BrowserFault::NotFound, "--browser " + requested +
                                                                     (requested.find('/') != std::string::npos
                                                                          ? ": not an executable file"
                                                                          : ": no program of that name on the PATH")};
        return program;
    }
    std::string looked;
    for (const char* name : kBrowserNames)
    {
        program.Path = search(name);
        if (!program.Path.empty())
            return program;
        looked += looked.empty() ? name : std::string(", ") + name;
    }
    program.Error = BrowserError{BrowserFault::NotFound,
                                 "no browser found for level 5: looked for " + looked +
                                     " on the PATH; name one with --browser PATH (Debian's package is chromium)"};
    return program;
}

std::vector<std::string> BrowserArguments(const std::string& program, const std::string& profile, bool asRoot)
{
    std::vector<std::string> arguments = {program,
                                          "--headless",
                                          "--disable-gpu",
                                          "--disable-quic",
                                          "--no-first-run",
                                          "--disable-background-networking",
                                          "--disable-component-update",
                                          "--disable-sync",
                                          "--user-data-dir=" + profile,
                                          "--remote-debugging-pipe"};
    if (asRoot)
        arguments.push_back("--no-sandbox");
    arguments.push_back("about:blank");
    return arguments;
}

std::vector<std::string> MessageFramer::Feed(std::string_view bytes)
{
    std::vector<std::string> messages;
    std::size_t start = 0;
    for (std::size_t end = bytes.find('\0'); end != std::string_view::npos; end = bytes.find('\0', start))
    {
        pending_.append(bytes.substr(start, end - start));
        messages.push_back(std::move(pending_));
        pending_.clear();
        start = end + 1;
    }
    pending_.append(bytes.substr(start));
    return messages;
}

std::string FileUrl(const std::string& absolutePath)
{
    static const char* const kHex = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char c : absolutePath)
    {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 || c == '/' || c == '-' || c == '.' || c == '_' || c == '~')
        {
            url.push_back(c);
            continue;
        }
        url.push_back('%');
        url.push_back(kHex[byte >> 4]);
        url.push_back(kHex[byte & 15]);
    }
    return url;
}

// ---- the browser of a run

BrowserStart Browser::Start(const BrowserOptions& options)
{
    InstallSignalCleanup();
    BrowserStart start;
    std::unique_ptr<Browser> browser(new Browser(options));
    browser->current_ = Connection::Launch(options, start.Error);
    if (!start.Error)
        start.Started = std::move(browser);
    return start;
}

Browser::~Browser()
{
    std::lock_guard<std::mutex> lock(mutex_);
    idle_.clear();
    current_.reset();
}

std::optional<BrowserError> Browser::OpenTab(const std::shared_ptr<Connection>& connection, Tab& tab)
{
    const Clock::time_point deadline = Clock::now() + options_.StartTimeLimit;
    Connection::Reply created = connection->Call("Target.createTarget", {{"url", "about:blank"}}, "", deadline);
    if (created.Error)
        return created.Error;
    tab.Owner = connection;
    tab.TargetId = created.Result.value("targetId", "");
    Connection::Reply attached =
        connection->Call("Target.attachToTarget", {{"targetId", tab.TargetId}, {"flatten", true}}, "", deadline);
    if (attached.Error)
        return attached.Error;
    tab.SessionId = attached.Result.value("sessionId", "");
    // The page domain's events bring the dialogs, which are answered as they open.
    return connection->Call("Page.enable", json::object(), tab.SessionId, deadline).Error;
}

void Browser::CloseTab(const Tab& tab)
{
    if (tab.Owner == nullptr || tab.TargetId.empty())
        return;
    // A script that never ends holds the renderer: it is stopped before the tab is closed.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(2);
    tab.Owner->Call("Runtime.terminateExecution", json::object(), tab.SessionId, deadline);
    tab.Owner->Call("Target.closeTarget", {{"targetId", tab.TargetId}}, "", deadline);
}

std::string Browser::Replace(const std::shared_ptr<Connection>& dead)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (current_ != dead)
        return current_ ? "; it was started again" : "";
    idle_.erase(std::remove_if(idle_.begin(), idle_.end(), [&](const Tab& tab) { return tab.Owner == dead; }),
                idle_.end());
    if (restartsLeft_ == 0)
    {
        current_.reset();
        gone_ = "the browser died twice in this run";
        return "; it is not started a third time";
    }
    --restartsLeft_;
    std::optional<BrowserError> error;
    current_ = Connection::Launch(options_, error);
    if (error)
    {
        gone_ = "the browser died and could not be started again";
        return "; starting it again failed: " + error->Message;
    }
    return "; it was started again";
}

RenderOutcome Browser::Render(const std::string& path)
{
    RenderOutcome outcome;
    std::error_code ignored;
    const std::string url = FileUrl(fs::absolute(path, ignored).lexically_normal().string());
    Tab tab;
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        connection = current_;
        const auto found = std::find_if(idle_.begin(), idle_.end(),
                                        [&](const Tab& candidate) { return candidate.Owner == connection; });
        if (found != idle_.end())
        {
            tab = std::move(*found);
            idle_.erase(found);
        }
    }
    if (connection == nullptr)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        outcome.Error = BrowserError{BrowserFault::Died, "not loaded: " + gone_};
        return outcome;
    }
    const auto fail = [&](BrowserError error) {
        if (connection->Closed())
            error.Message = "the browser died while it held this page" + Replace(connection);
        else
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
    const std::string& session = tab.SessionId;
    // Virtual time stands still until the page is loading, then runs for the budget, waiting
    // whenever the page fetches something; the browser says when the budget is spent.
    std::optional<BrowserError> error =
        connection->Call("Emulation.setVirtualTimePolicy", {{"policy", "pause"}}, session, deadline).Error;
    Connection::Reply navigated;
    if (!error)
    {
        navigated = connection->Call("Page.navigate", {{"url", url}}, session, deadline);
        error = navigated.Error;
    }
    if (!error && !navigated.Result.value("errorText", "").empty())
        error = BrowserError{BrowserFault::NotFound,
                             "the browser could not load it: " + navigated.Result.value("errorText", "")};
    if (!error)
    {
        connection->ForgetBudget(session);
        error = connection
                    ->Call("Emulation.setVirtualTimePolicy",
                           {{"policy", "pauseIfNetworkFetchesPending"}, {"budget", options_.VirtualTimeBudget.count()}},
                           session, deadline)
                    .Error;
    }
    if (!error)
        error = connection->WaitForBudget(session, deadline);
    Connection::Reply harvested;
    if (!error)
    {
        harvested = connection->Call("Runtime.evaluate", {{"expression", kHarvest}, {"returnByValue", true}}, session,
                                     deadline);
        error = harvested.Error;
    }
    if (!error && harvested.Result.contains("exceptionDetails"))
        error = BrowserError{BrowserFault::Died,
                             "reading the page failed: " + harvested.Result["exceptionDetails"].value("text", "")};
    if (error)
    {
        if (error->Fault == BrowserFault::TimedOut)
            error->Message = "did not settle within " + Seconds(options_.PageTimeLimit) +
                             " (a script that never ends?); its tab was closed";
        return fail(*error);
    }

    const json value = harvested.Result.contains("result") ? harvested.Result["result"].value("value", json::object())
                                                           : json::object();
    outcome.Page.Dom = value.value("dom", "");
    outcome.Page.Text = value.value("text", "");
    outcome.Page.Attributes = Strings(value.value("attributes", json::array()));
    outcome.Page.Links = Strings(value.value("links", json::array()));
    std::lock_guard<std::mutex> lock(mutex_);
    if (tab.Owner == current_)
        idle_.push_back(std::move(tab));
    return outcome;
}

} // namespace tarnwerk::cli
