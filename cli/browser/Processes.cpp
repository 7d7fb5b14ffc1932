#include "cli/browser/Processes.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tarnwerk::cli
{
namespace
{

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

} // namespace

std::vector<pid_t> GroupProcesses(pid_t pgid, const char* type)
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

int Lifted(int fd)
{
    const int lifted = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    close(fd);
    return lifted;
}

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

std::size_t Resident(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/statm");
    std::size_t size = 0;
    std::size_t resident = 0;
    in >> size >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

} // namespace tarnwerk::cli
