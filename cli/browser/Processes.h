// Internal to cli/browser: the processes and folders around a browser. Which processes of a group
// still run (read from /proc), the watcher that cleans up after a tool that ended in any way, the
// run's temporary folder, and the small reads of /proc and of files that starting and watching a
// browser take.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tarnwerk::cli
{

// Whether a process of the group pgid is still running (a zombie has ended, whoever reaps it).
// With type, whether such a process runs whose command line holds "--type=" + type, and its pids.
std::vector<pid_t> GroupProcesses(pid_t pgid, const char* type = nullptr);
bool GroupIsRunning(pid_t pgid);

// Removes a browser's folder. A killed helper may still write a file or two until the kill takes
// hold: what it writes meanwhile is removed by a second pass.
void RemoveFolder(const std::string& folder);
std::string TemporaryFolder();

// Starts the watcher of folder; its pid, and in pipeEnd the tool's end of its pipe (-1 if it could
// not be started: the folder is then removed by the tool's own ways out only).
pid_t StartJanitor(const std::string& folder, int& pipeEnd);
void TellJanitor(int pipeEnd, const std::string& line);

bool IsExecutableFile(const std::string& path);
std::string LastLine(const std::string& path);
std::string DescribeStatus(int status);

// An fd at 10 or above, close-on-exec, so that the child's dup2 onto 0-4 never overwrites one of them.
int Lifted(int fd);

// The pids that /proc/PID/task/*/children lists.
std::vector<pid_t> Children(pid_t pid);

// The resident memory of a process in bytes, or 0.
std::size_t Resident(pid_t pid);

} // namespace tarnwerk::cli
