#include "cli/pipeline/FileSystem.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace tarnwerk::cli
{

bool IsOurs(const char* name)
{
    const std::size_t prefix = std::strlen(kOurs);
    return std::strlen(name) == std::strlen(kTemporary) && std::strncmp(name, kOurs, prefix) == 0 &&
           std::all_of(name + prefix, name + std::strlen(kTemporary),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

std::string FolderOf(const std::string& path)
{
    const fs::path folder = fs::path(path).parent_path();
    return folder.empty() ? "." : folder.string();
}

std::string Join(const std::string& folder, const std::string& name)
{
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string NotAFile(mode_t mode, const char* what)
{
    const char* kind = S_ISFIFO(mode)                   ? "a FIFO"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                       : S_ISSOCK(mode)                 ? "a socket"
                                                        : "something else";
    return std::string("not a regular file or folder (") + kind + "), " + what;
}

std::string CannotLookAt(int error)
{
    if (error == ENOENT || error == ENOTDIR)
        return "no such file or folder";
    if (error == ELOOP)
        return "a symbolic link loop";
    return std::strerror(error);
}

void RemoveIfAbandoned(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return;
    struct stat info;
    if (fstat(fd, &info) == 0 && flock(fd, LOCK_EX | LOCK_NB) == 0)
    {
        std::error_code ignored;
        if (S_ISDIR(info.st_mode))
            fs::remove_all(path, ignored);
        else if (S_ISREG(info.st_mode))
            unlink(path.c_str());
    }
    close(fd);
}

void RemoveLeftoversIn(const std::string& folder)
{
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    std::vector<std::string> found;
    while (const dirent* entry = readdir(dir))
        if (IsOurs(entry->d_name))
            found.push_back(Join(folder, entry->d_name));
    closedir(dir);
    for (const std::string& path : found)
        RemoveIfAbandoned(path);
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

} // namespace tarnwerk::cli
