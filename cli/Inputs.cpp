#include "cli/Inputs.h"

#include "cli/Kinds.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwerk::cli
{
namespace
{

namespace fs = std::filesystem;

// The files under a folder that a kind may read (their content has the last word), outside
// version control's folders, in name order.
std::vector<Input> WalkFolder(const fs::path& root, std::error_code& error)
{
    std::vector<Input> found;
    for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error))
    {
        if (it->is_directory(error) && !WalkEnters(it->path().filename().native()))
            it.disable_recursion_pending();
        else if (it->is_regular_file(error) && WalkTakes(it->path().native()))
            found.push_back({it->path().string(), it->path().lexically_relative(root).string()});
    }
    std::sort(found.begin(), found.end(), [](const Input& a, const Input& b) { return a.Path < b.Path; });
    return found;
}

mode_t ModeForNewFile(const std::string* keepModeOf)
{
    struct stat info;
    if (keepModeOf != nullptr && stat(keepModeOf->c_str(), &info) == 0)
        return info.st_mode & 07777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool WriteAll(int fd, const std::string& bytes)
{
    for (std::size_t written = 0; written < bytes.size();)
    {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

std::vector<Input> CollectInputs(const std::vector<std::string>& arguments, std::vector<Status>& problems)
{
    std::vector<Input> inputs;
    for (const std::string& argument : arguments)
    {
        std::error_code error;
        const fs::path root(argument);
        const fs::file_status status = fs::status(root, error);
        if (error || !fs::exists(status))
        {
            problems.push_back(Status::Failure("no such file or folder").InFile(argument));
            continue;
        }
        if (!fs::is_directory(status))
        {
            inputs.push_back({root.string(), root.filename().string()});
            continue;
        }
        std::vector<Input> found = WalkFolder(root, error);
        if (error)
            problems.push_back(Status::Failure(error.message()).InFile(argument));
        inputs.insert(inputs.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
    return inputs;
}

Status ReadFile(const std::string& path, std::string& bytes)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0)
    {
        Status failure = Status::Failure(std::strerror(errno)).InFile(path);
        if (fd >= 0)
            close(fd);
        return failure;
    }
    // One read into a string of the file's size; a file that grows meanwhile is read to its end.
    // The byte to spare lets the read that finds the end find it without growing the string,
    // which would take twice the file's size.
    bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t have = 0;
    while (true)
    {
        if (have == bytes.size())
            bytes.resize(bytes.size() + 65536);
        const ssize_t n = read(fd, bytes.data() + have, bytes.size() - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            Status failure = Status::Failure(std::strerror(errno)).InFile(path);
            close(fd);
            return failure;
        }
        if (n == 0)
            break;
        have += static_cast<std::size_t>(n);
    }
    bytes.resize(have);
    close(fd);
    return {};
}

Status MakeParentFolders(const std::string& target)
{
    std::error_code made;
    fs::create_directories(fs::path(target).parent_path(), made);
    if (made)
        return Status::Failure(made.message()).InFile(target);
    return {};
}

Status WriteAtomically(const std::string& target, const std::string& bytes, const std::string* keepModeOf)
{
    const fs::path path(target);
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::string name = (folder / ("." + path.filename().string() + ".tarnwerk-XXXXXX")).string();
    const int fd = mkstemp(name.data());
    if (fd < 0)
        return Status::Failure(std::string("cannot write beside it: ") + std::strerror(errno)).InFile(target);
    bool ok = fchmod(fd, ModeForNewFile(keepModeOf)) == 0 && WriteAll(fd, bytes) && fsync(fd) == 0;
    const int savedErrno = errno;
    ok = close(fd) == 0 && ok;
    if (ok && std::rename(name.c_str(), target.c_str()) == 0)
        return {};
    Status failure = Status::Failure(std::strerror(ok ? errno : savedErrno)).InFile(target);
    unlink(name.c_str());
    return failure;
}

} // namespace tarnwerk::cli
