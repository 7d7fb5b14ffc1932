#include "cli/pipeline/Files.h"

#include "cli/pipeline/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace tarnwerk::cli
{
namespace
{

// The names of a file's extended attributes (ACLs among them: system.posix_acl_access).
bool AttributeNames(ssize_t (*list)(int, char*, size_t), int fd, std::vector<std::string>& names)
{
    std::string buffer;
    ssize_t size = list(fd, nullptr, 0);
    while (size > 0)
    {
        buffer.resize(static_cast<std::size_t>(size));
        const ssize_t got = list(fd, buffer.data(), buffer.size());
        if (got >= 0)
        {
            buffer.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE)
            return false;
        size = list(fd, nullptr, 0);
    }
    if (size < 0)
        return errno == ENOTSUP; // a file system without them: nothing to keep
    for (std::size_t start = 0; start < buffer.size();)
    {
        const std::size_t end = buffer.find('\0', start);
        names.push_back(buffer.substr(start, end - start));
        start = end == std::string::npos ? buffer.size() : end + 1;
    }
    return true;
}

// Gives the new file exactly the extended attributes of the old one: those it took from its folder
// (a default ACL) removed, the old one's set.
Status KeepAttributes(int from, int to)
{
    std::vector<std::string> had;
    std::vector<std::string> has;
    if (!AttributeNames(flistxattr, from, had) || !AttributeNames(flistxattr, to, has))
        return Status::Failure(std::string("cannot read its extended attributes: ") + std::strerror(errno));
    for (const std::string& name : has)
        if (std::find(had.begin(), had.end(), name) == had.end() && fremovexattr(to, name.c_str()) != 0 &&
            errno != ENODATA)
            return Status::Failure("cannot leave out " + name + " on a new file: " + std::strerror(errno));
    for (const std::string& name : had)
    {
        std::string value(static_cast<std::size_t>(std::max<ssize_t>(0, fgetxattr(from, name.c_str(), nullptr, 0))),
                          '\0');
        const ssize_t size = fgetxattr(from, name.c_str(), value.data(), value.size());
        if (size < 0 || fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(size), 0) != 0)
            return Status::Failure("cannot keep its " + name + " on a new file: " + std::strerror(errno));
    }
    return {};
}

// A temporary file beside a target, locked while it lives (so a later run knows it is in use) and
// removed unless it was renamed into place.
class Temporary
{
public:
    explicit Temporary(const std::string& folder)
    {
        for (int attempt = 0; attempt < 8 && fd_ < 0; ++attempt)
        {
            name_ = Join(folder, kTemporary);
            fd_ = mkostemp(name_.data(), O_CLOEXEC);
            if (fd_ < 0)
                return;
            // Another run's clean-up may take the file between its making and its lock: then the
            // name no longer leads to it, and a new one is made.
            struct stat mine;
            struct stat named;
            if (flock(fd_, LOCK_EX) == 0 && fstat(fd_, &mine) == 0 && stat(name_.c_str(), &named) == 0 &&
                mine.st_ino == named.st_ino)
                return;
            close(fd_);
            fd_ = -1;
        }
    }
    ~Temporary()
    {
        if (fd_ >= 0)
            close(fd_);
        if (!kept_ && !name_.empty())
            unlink(name_.c_str());
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    int Fd() const { return fd_; }
    Status RenameTo(const std::string& target)
    {
        const bool closed = close(fd_) == 0;
        fd_ = -1;
        if (!closed || std::rename(name_.c_str(), target.c_str()) != 0)
            return Status::Failure(std::strerror(errno));
        kept_ = true;
        return {};
    }

private:
    std::string name_;
    int fd_ = -1;
    bool kept_ = false;
};

} // namespace

FileIdentity IdentityOf(const struct stat& info)
{
    return {info.st_dev,   info.st_ino, info.st_size, info.st_mtim,
            info.st_nlink, info.st_uid, info.st_gid,  info.st_mode};
}

bool FileIdentity::Unchanged(const FileIdentity& other) const
{
    return SameFile(other) && Size == other.Size && Modified.tv_sec == other.Modified.tv_sec &&
           Modified.tv_nsec == other.Modified.tv_nsec;
}

Status ReadFile(const std::string& path, std::string& bytes, FileIdentity& read)
{
    // Not blocking: a FIFO opened to read would wait for a writer before fstat could refuse it.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0)
    {
        Status failure = Status::Failure(CannotLookAt(errno)).InFile(path);
        if (fd >= 0)
            close(fd);
        return failure;
    }
    if (!S_ISREG(info.st_mode))
    {
        close(fd);
        return Status::Failure(NotAFile(info.st_mode)).InFile(path);
    }
    // One read into a string of the file's size; a file that grows meanwhile is read to its end.
    // The byte to spare lets the read that finds the end find it without growing the string,
    // which would take twice the file's size.
    const auto size = static_cast<std::size_t>(info.st_size);
    bytes.resize(size + 1);
    std::size_t have = 0;
    // A read that stops short at the size the file had when opened has found its end: the size,
    // date and owner learnt then are the file's as read, with no second look and no read for the end.
    bool ended = false;
    while (!ended)
    {
        if (have == bytes.size())
            bytes.resize(bytes.size() + 65536);
        const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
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
        ended = have == size && have < bytes.size();
    }
    bytes.resize(have);
    const bool looked = ended || fstat(fd, &info) == 0;
    close(fd);
    if (!looked || static_cast<std::size_t>(info.st_size) != have)
        return Status::Failure("changed while being read; not read").InFile(path);
    read = IdentityOf(info);
    return {};
}

Status LookAt(const std::string& path, FileIdentity& now)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return Status::Failure(CannotLookAt(errno)).InFile(path);
    now = IdentityOf(info);
    return {};
}

Status ReplaceFile(const std::string& path, const FileIdentity& read, const std::string& bytes, const char* unchanged)
{
    const auto leftAlone = [&](const std::string& why) { return Status::Failure(why + "; " + unchanged).InFile(path); };
    if (read.Links > 1)
        return leftAlone("has " + std::to_string(read.Links) +
                         " hard links, which a new file would split (give it a link of its own, or protect it "
                         "with --out)");
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr)
        return leftAlone(CannotLookAt(errno));
    const std::string target = resolved; // through a symbolic link, its target is replaced
    const int old = open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (old < 0)
        return leftAlone(CannotLookAt(errno));
    Temporary temporary(FolderOf(target));
    const int fd = temporary.Fd();
    if (fd < 0)
    {
        close(old);
        return leftAlone(std::string("cannot write beside it: ") + std::strerror(errno));
    }
    // The bytes before the owner and the mode: a write by a user who may not set them clears the
    // setuid and setgid bits (and so does a change of owner, which the mode then sets again); where
    // the owner cannot be kept, no file of another owner takes its place.
    if (!WriteAll(fd, bytes))
    {
        close(old);
        return leftAlone(std::string("cannot write beside it: ") + std::strerror(errno));
    }
    struct stat mine;
    Status kept;
    if (fstat(fd, &mine) != 0 ||
        ((mine.st_uid != read.Owner || mine.st_gid != read.Group) && fchown(fd, read.Owner, read.Group) != 0))
        kept = Status::Failure("owned by " + std::to_string(read.Owner) + ":" + std::to_string(read.Group) +
                               ", which this user cannot give a new file");
    else if (fchmod(fd, read.Mode & 07777) != 0)
        kept = Status::Failure(std::string("cannot give a new file its mode: ") + std::strerror(errno));
    else
        kept = KeepAttributes(old, fd);
    close(old);
    if (!kept.Ok())
        return leftAlone(kept.Message());
    if (fsync(fd) != 0)
        return leftAlone(std::string("cannot write beside it: ") + std::strerror(errno));
    // Whoever changed the page since it was read has the last word: their page stays.
    struct stat now;
    if (stat(target.c_str(), &now) != 0)
        return leftAlone(errno == ENOENT ? "removed while being protected, not written back" : std::strerror(errno));
    if (!IdentityOf(now).Unchanged(read))
        return leftAlone("changed while being protected");
    if (Status renamed = temporary.RenameTo(target); !renamed.Ok())
        return leftAlone(renamed.Message());
    return {};
}

} // namespace tarnwerk::cli
