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
#include <fstream>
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
using Clock = tarnwerk::cli::BrowserClock;

namespace tarnwerk::cli
{
namespace
{

// ---- reading what the browser sends: every value checked for its type, so that no page (whose
// values these are) and no reply makes a read fail

const json& Field(const json& object, const char* key)
{
    static const json kNone;
    if (!object.is_object())
        return kNone;
    const auto found = object.find(key);
    return found == object.end() ? kNone : *found;
}

std::string TextField(const json& object, const char* key)
{
    const json& value = Field(object, key);
    return value.is_string() ? value.get<std::string>() : std::string();
}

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

std::optional<double> NumberAt(const json& list, std::size_t index)
{
    if (!list.is_array() || index >= list.size() || !list[index].is_number())
        return std::nullopt;
    return list[index].get<double>();
}

// Whether a process of the group pgid is still running (a zombie has ended, whoever reaps it).
// With type, whether such a process runs whose command line holds "--type=" + type, and its pids.
std::vector<pid_t> GroupProcesses(pid_t pgid, const char* type = nullptr)
{
    std::vector<pid_t> found;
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
        if (after == nullptr || std::sscanf(after + 1, " %c %d %d", &state, &parent, &group) != 3 || group != pgid ||
            state == 'Z' || state == 'X')
            continue;
        if (type != nullptr)
        {
            // Chromium's helpers rewrite their command line into one string with spaces.
            std::ifstream in(entry.path() / "cmdline", std::ios::binary);
            std::string command((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::replace(command.begin(), command.end(), '\0', ' ');
            if (command.find(std::string("--type=") + type + " ") == std::string::npos)
                continue;
        }
        found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

bool GroupIsRunning(pid_t pgid)
{
    return !GroupProcesses(pgid).empty();
}

// ---- every browser of the tool, for a stop that must reach them all at once
constexpr int kGroupSlots = 8;
std::atomic<pid_t> gGroups[kGroupSlots];
// Set first: from then on no browser is started (a page whose browser was just killed would
// otherwise start the next one).
std::atomic<bool> gStopped{false};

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

// Removes a browser's folder. A killed helper may still write a file or two until the kill takes
// hold: what it writes meanwhile is removed by a second pass.
void RemoveFolder(const std::string& folder)
{
    if (folder.empty())
        return;
    for (int pass = 0; pass < 50; ++pass)
    {
        std::error_code error;
        fs::remove_all(folder, error);
        if (!fs::exists(folder, error))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string TemporaryFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

// The watcher of a run's folder: a shell that reads the browsers' process groups from a pipe
// ("g PID" a line) until the pipe ends, which happens when the tool ends in whatever way (its
// crash and SIGKILL included); then, unless the tool said "done", it kills those groups and
// removes the folder. It ignores the terminal's signals, which are the tool's to handle.
constexpr const char* kJanitor =
    "groups=''\n"
    "while read -r word pid; do\n"
    "  case $word in g) groups=\"$groups $pid\" ;; done) exit 0 ;; esac\n"
    "done\n"
    "for pid in $groups; do kill -9 -- \"-$pid\" 2>/dev/null; done\n"
    "n=0\n"
    "while [ -e \"$1\" ] && [ $n -lt 50 ]; do rm -rf -- \"$1\"; sleep 0.1; n=$((n+1)); done\n";

// Starts the watcher of folder; its pid, and in pipeEnd the tool's end of its pipe (-1 if it could
// not be started: the folder is then removed by the tool's own ways out only).
pid_t StartJanitor(const std::string& folder, int& pipeEnd)
{
    pipeEnd = -1;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    const char* argv[] = {"/bin/sh", "-c", kJanitor, "tarnwerk-cli-janitor", folder.c_str(), nullptr};
    const pid_t pid = fork();
    if (pid == 0)
    {
        setpgid(0, 0);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
            std::signal(signal, SIG_IGN);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        dup2(fds[0], STDIN_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
        {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        execv(argv[0], const_cast<char* const*>(argv));
        _exit(127);
    }
    close(fds[0]);
    if (pid < 0)
    {
        close(fds[1]);
        return -1;
    }
    pipeEnd = fds[1];
    return pid;
}

void TellJanitor(int pipeEnd, const std::string& line)
{
    if (pipeEnd < 0)
        return;
    const std::string bytes = line + "\n";
    [[maybe_unused]] const ssize_t written = write(pipeEnd, bytes.data(), bytes.size());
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

// The pids that /proc/PID/task/*/children lists.
std::vector<pid_t> Children(pid_t pid)
{
    std::vector<pid_t> children;
    std::error_code error;
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error))
    {
        std::ifstream in(task.path() / "children");
        long child = 0;
        while (in >> child)
            children.push_back(static_cast<pid_t>(child));
    }
    return children;
}

// The resident memory of a process in bytes, or 0.
std::size_t Resident(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/statm");
    std::size_t size = 0;
    std::size_t resident = 0;
    in >> size >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// What the tool reads of a page once it ran, in a world of its own (Page.createIsolatedWorld):
// the page's scripts share its document but not its prototypes, getters or globals.
constexpr const char* kHarvest = R"js((() => {
  const d = document;
  const attributes = [];
  for (const element of d.getElementsByTagName('*'))
    for (const attribute of element.attributes) attributes.push(attribute.value);
  const doctype = d.doctype ? new XMLSerializer().serializeToString(d.doctype) : '';
  const root = d.documentElement;
  return {
    url: location.href,
    dom: doctype + (root ? root.outerHTML : ''),
    text: d.body ? d.body.innerText : (root ? root.innerText : ''),
    attributes,
    links: Array.from(d.links, link => link.href)
  };
})())js";

std::string Seconds(std::chrono::milliseconds time)
{
    const long long ms = time.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

bool AsciiLowerPrefix(const std::string& text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t k = 0; k < prefix.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(text[k])) != prefix[k])
            return false;
    return true;
}

std::string WithoutFragment(const std::string& url)
{
    return url.substr(0, url.find('#'));
}

// The events a listener on an element may answer a press with.
bool PressEvent(const std::string& type)
{
    static const std::set<std::string> kTypes = {"click",     "mousedown", "mouseup",    "pointerdown",
                                                 "pointerup", "keydown",   "keyup",      "keypress",
                                                 "auxclick",  "dblclick",  "touchstart", "touchend"};
    return kTypes.count(type) != 0;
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

    Reply Call(const std::string& method, json params, const std::string& session, Clock::time_point deadline);
    // Waits for the session's virtual time budget to run out (after a policy with a budget was set).
    std::optional<BrowserError> WaitForBudget(const std::string& session, Clock::time_point deadline);
    void ForgetBudget(const std::string& session);
    // Waits for the load event of the session's document (after ForgetLoad, before the navigation):
    // a budget may run out before a slow machine has parsed the page.
    std::optional<BrowserError> WaitForLoad(const std::string& session, Clock::time_point deadline);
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
    void OnRequest(const std::string& session, const json& params);
    void OnTargetEvent(const std::string& method, const json& params);
    bool Send(const json& message);
    void SendCommand(const std::string& method, json params, const std::string& session);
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
    Clock::time_point lastKill_;
    bool killedForMemory_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<long long> awaited_;
    std::map<long long, json> replies_;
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

std::vector<std::string> BrowserArguments(const std::string& program, const std::string& profile, bool asRoot,
                                          bool allowNetwork)
{
    std::vector<std::string> arguments = {program,
#include "ChromiumFlags.inc"
                                          "--user-data-dir=" + profile, "--remote-debugging-pipe"};
    if (!allowNetwork)
        arguments.push_back("--host-resolver-rules=MAP * ~NOTFOUND");
    if (asRoot)
        arguments.push_back("--no-sandbox");
    arguments.push_back("about:blank");
    return arguments;
}

bool InsideFolder(const std::string& url, const std::string& root)
{
    constexpr std::string_view kScheme = "file://";
    if (url.rfind(kScheme, 0) != 0 || root.empty())
        return false;
    const std::string_view rest = std::string_view(url).substr(kScheme.size());
    const std::string_view encoded = rest.substr(0, rest.find_first_of("?#"));
    std::string path;
    for (std::size_t i = 0; i < encoded.size(); ++i)
    {
        if (encoded[i] == '%' && i + 2 < encoded.size() && std::isxdigit(static_cast<unsigned char>(encoded[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(encoded[i + 2])))
        {
            path.push_back(static_cast<char>(std::stoi(std::string(encoded.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        }
        else
            path.push_back(encoded[i]);
    }
    // "." and ".." resolved as the file system would (the browser has done so already).
    if (path.find('\0') != std::string::npos)
        return false;
    const std::string normal = fs::path(path).lexically_normal().string();
    const std::string folder = root.back() == '/' ? root : root + "/";
    return normal.rfind(folder, 0) == 0 && normal.size() > folder.size();
}

std::size_t DefaultMemoryLimitMb(unsigned tabs)
{
    std::size_t availableKb = 0;
    std::ifstream in("/proc/meminfo");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("MemAvailable:", 0) == 0)
            availableKb = static_cast<std::size_t>(std::strtoull(line.c_str() + 13, nullptr, 10));
    const std::size_t share = availableKb / 1024 / 2 / std::max(1u, tabs);
    return std::clamp<std::size_t>(share, 256, 4096);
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

// ---- reading a page where its scripts cannot reach

namespace
{

struct Pressable
{
    long long Node = 0; // backendNodeId
    bool Focusable = false;
    bool ClickLink = false; // one of ours: data-tarnwerk
};

// What the protocol's document (DOM.getDocument with pierce) holds beyond the serialised DOM, and
// level 6's elements to press, walked without recursion (a page may nest as deep as it likes).
struct DomWalk
{
    std::vector<std::string> Shadowed;
    std::vector<Pressable> Pressables;
    std::map<long long, std::string> Hrefs; // of each element with one
    std::set<long long> Roots;              // the document, html and body: no element to press
};

DomWalk WalkDocument(const json& root)
{
    static const std::set<std::string> kPressed = {"a", "area", "button", "input", "summary", "select", "label"};
    static const std::set<std::string> kFocusable = {"a", "area", "button", "input", "summary", "select"};
    DomWalk walk;
    std::vector<std::pair<const json*, bool>> stack = {{&root, false}};
    while (!stack.empty())
    {
        const auto [node, shadowed] = stack.back();
        stack.pop_back();
        if (!node->is_object())
            continue;
        const json& id = Field(*node, "backendNodeId");
        const long long backend = id.is_number_integer() ? id.get<long long>() : 0;
        const json& type = Field(*node, "nodeType");
        const int nodeType = type.is_number_integer() ? type.get<int>() : 0;
        const std::string name = TextField(*node, "localName");
        if (nodeType == 3 && shadowed)
            walk.Shadowed.push_back(TextField(*node, "nodeValue"));
        if (nodeType == 9 || name == "html" || name == "body")
            walk.Roots.insert(backend);
        if (nodeType == 1)
        {
            const std::vector<std::string> attributes = Strings(Field(*node, "attributes"));
            bool pressed = kPressed.count(name) != 0;
            bool focusable = kFocusable.count(name) != 0;
            bool clickLink = false;
            for (std::size_t k = 0; k + 1 < attributes.size(); k += 2)
            {
                const std::string& attribute = attributes[k];
                if (shadowed)
                    walk.Shadowed.push_back(attributes[k + 1]);
                if (attribute == "href")
                    walk.Hrefs[backend] = attributes[k + 1];
                if (attribute == "data-tarnwerk")
                    clickLink = true;
                if (attribute == "tabindex")
                    pressed = focusable = true;
                if (attribute.size() > 2 && attribute.rfind("on", 0) == 0)
                    pressed = true;
                if (attribute == "role" && (attributes[k + 1] == "button" || attributes[k + 1] == "link"))
                    pressed = true;
            }
            if (pressed && backend != 0)
                walk.Pressables.push_back({backend, focusable, clickLink});
        }
        // Pushed in reverse, so that the walk goes in document order; a frame's own document is a
        // page of its own, a template's content is inert.
        const json& children = Field(*node, "children");
        if (children.is_array())
            for (auto child = children.rbegin(); child != children.rend(); ++child)
                stack.emplace_back(&*child, shadowed);
        const json& shadowRoots = Field(*node, "shadowRoots");
        if (shadowRoots.is_array())
            for (const json& shadowRoot : shadowRoots)
                stack.emplace_back(&shadowRoot, true);
    }
    return walk;
}

// Reads the page in the tab: the harvest in a world of the tool's own, the protocol's document for
// the shadow roots. url: the page's, which the document must still be.
std::optional<BrowserError> ReadPage(Connection& connection, const std::string& session, const std::string& target,
                                     const std::string& url, Clock::time_point deadline, RenderedPage& page,
                                     DomWalk& walk, int& world)
{
    Connection::Reply created = connection.Call(
        "Page.createIsolatedWorld", {{"frameId", target}, {"worldName", "tarnwerk-cli"}}, session, deadline);
    if (created.Error)
        return created.Error;
    const json& context = Field(created.Result, "executionContextId");
    if (!context.is_number_integer())
        return BrowserError{BrowserFault::Died, "reading the page failed: the browser gave no world to read it in"};
    world = context.get<int>();
    Connection::Reply harvested =
        connection.Call("Runtime.evaluate", {{"expression", kHarvest}, {"contextId", world}, {"returnByValue", true}},
                        session, deadline);
    if (harvested.Error)
        return harvested.Error;
    if (Field(harvested.Result, "exceptionDetails").is_object())
        return BrowserError{BrowserFault::Died, "reading the page failed: " +
                                                    TextField(Field(harvested.Result, "exceptionDetails"), "text")};
    const json& value = Field(Field(harvested.Result, "result"), "value");
    const std::string shown = TextField(value, "url");
    if (WithoutFragment(shown) != WithoutFragment(url))
        return BrowserError{BrowserFault::Died, "the tab shows another document (" + shown + "), which is not read"};
    page.Dom = TextField(value, "dom");
    page.Text = TextField(value, "text");
    page.Attributes = Strings(Field(value, "attributes"));
    page.Links = Strings(Field(value, "links"));
    // A document the protocol cannot hand over whole (nested past its limit) is read without it.
    Connection::Reply document =
        connection.Call("DOM.getDocument", {{"depth", -1}, {"pierce", true}}, session, deadline);
    if (document.Error && document.Error->Fault != BrowserFault::Died)
        return document.Error;
    if (!document.Error)
        walk = WalkDocument(Field(document.Result, "root"));
    page.Shadowed = std::move(walk.Shadowed);
    walk.Shadowed.clear();
    return std::nullopt;
}

// Lets the page's virtual time run for budget (its timers fire) and waits for it.
std::optional<BrowserError> RunVirtualTime(Connection& connection, const std::string& session,
                                           std::chrono::milliseconds budget, Clock::time_point deadline)
{
    connection.ForgetBudget(session);
    std::optional<BrowserError> error =
        connection
            .Call("Emulation.setVirtualTimePolicy",
                  {{"policy", "pauseIfNetworkFetchesPending"}, {"budget", budget.count()}}, session, deadline)
            .Error;
    return error ? error : connection.WaitForBudget(session, deadline);
}

// Level 6: presses each element as trusted input does (the pointer moved onto it, pressed and
// released, and Enter on one that takes the focus), until pressDeadline; then lets the page's
// timers run and reads it again. Elements that a press removed or hid are passed over.
std::optional<BrowserError> Press(Connection& connection, const std::string& session, const std::string& target,
                                  const std::string& url, int world, DomWalk& walk, Clock::time_point pressDeadline,
                                  Clock::time_point deadline, ClickedPage& clicked)
{
    // Elements with a listener for a press, as the browser knows them (a page's own list could lie).
    Connection::Reply document =
        connection.Call("Runtime.evaluate", {{"expression", "document"}, {"contextId", world}}, session, deadline);
    const std::string object = TextField(Field(document.Result, "result"), "objectId");
    if (!document.Error && !object.empty())
    {
        Connection::Reply listeners =
            connection.Call("DOMDebugger.getEventListeners", {{"objectId", object}, {"depth", -1}, {"pierce", true}},
                            session, deadline);
        std::set<long long> known;
        for (const Pressable& pressable : walk.Pressables)
            known.insert(pressable.Node);
        const json& list = Field(listeners.Result, "listeners");
        if (list.is_array())
            for (const json& listener : list)
            {
                const json& id = Field(listener, "backendNodeId");
                if (!id.is_number_integer() || !PressEvent(TextField(listener, "type")))
                    continue;
                const long long node = id.get<long long>();
                if (walk.Roots.count(node) == 0 && known.insert(node).second)
                    walk.Pressables.push_back({node, false, false});
            }
    }
    clicked.Candidates = walk.Pressables.size();
    std::set<long long> clickLinks;
    for (const Pressable& pressable : walk.Pressables)
    {
        if (Clock::now() >= pressDeadline)
            break;
        if (pressable.ClickLink)
            clickLinks.insert(pressable.Node);
        // A plain mailto: link says its address already (level 5 reads it); pressing it would only
        // hand it off, and Chromium holds a tab that hands off several in a row.
        const auto href = walk.Hrefs.find(pressable.Node);
        if (href != walk.Hrefs.end() && AsciiLowerPrefix(href->second, "mailto:"))
            continue;
        const json node = {{"backendNodeId", pressable.Node}};
        connection.Call("DOM.scrollIntoViewIfNeeded", node, session, deadline);
        Connection::Reply quads = connection.Call("DOM.getContentQuads", node, session, deadline);
        if (quads.Error && quads.Error->Fault != BrowserFault::Died)
            return quads.Error;
        const json& quadList = Field(quads.Result, "quads");
        const json& quad = quadList.is_array() && !quadList.empty() ? quadList[0] : json();
        double x = 0;
        double y = 0;
        bool placed = true;
        for (std::size_t k = 0; k < 8 && placed; ++k)
        {
            const std::optional<double> value = NumberAt(quad, k);
            placed = value.has_value();
            (k % 2 == 0 ? x : y) += value.value_or(0) / 4;
        }
        // An event the page does not take within a second (a hand-off the browser holds it for)
        // ends the pressing: what the presses so far revealed is read all the same.
        const auto send = [&](const char* method, json params) {
            const Clock::time_point soon = std::min(deadline, Clock::now() + std::chrono::seconds(1));
            const std::optional<BrowserError> error = connection.Call(method, std::move(params), session, soon).Error;
            return !error || error->Fault != BrowserFault::TimedOut;
        };
        bool taken = true;
        const std::size_t attempts = connection.Attempts(session);
        if (placed)
            for (const char* type : {"mouseMoved", "mousePressed", "mouseReleased"})
                taken =
                    taken && send("Input.dispatchMouseEvent", {{"type", type},
                                                               {"x", x},
                                                               {"y", y},
                                                               {"button", "left"},
                                                               {"buttons", std::string(type) == "mousePressed" ? 1 : 0},
                                                               {"clickCount", 1}});
        // Enter on an element whose press handed a mailto: URL off already would hand it off again.
        const bool handedOff = connection.Attempts(session) > attempts;
        if (taken && pressable.Focusable && !handedOff && !connection.Call("DOM.focus", node, session, deadline).Error)
            for (const char* type : {"keyDown", "keyUp"})
                taken = taken && send("Input.dispatchKeyEvent", {{"type", type},
                                                                 {"key", "Enter"},
                                                                 {"code", "Enter"},
                                                                 {"windowsVirtualKeyCode", 13},
                                                                 {"text", std::string(type) == "keyDown" ? "\r" : ""}});
        if (!taken)
            break;
        ++clicked.Pressed;
        if (connection.Closed())
            break;
    }
    // What a press started on a timer (a reveal after a moment) is given a second of virtual time.
    if (std::optional<BrowserError> error =
            RunVirtualTime(connection, session, std::chrono::milliseconds(1000), deadline))
        return error;
    DomWalk after;
    if (std::optional<BrowserError> error =
            ReadPage(connection, session, target, url, deadline, clicked.After, after, world))
        return error;
    for (const long long node : clickLinks)
    {
        const auto href = after.Hrefs.find(node);
        if (href != after.Hrefs.end())
            clicked.ClickLinks.push_back(href->second);
    }
    return std::nullopt;
}

} // namespace

// ---- the browser of a run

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
