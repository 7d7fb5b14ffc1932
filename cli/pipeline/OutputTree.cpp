#include "cli/pipeline/OutputTree.h"

#include "cli/pipeline/FileSystem.h"
#include "cli/pipeline/OrderedPool.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace tarnwerk::cli
{
namespace
{

namespace fs = std::filesystem;

// How much of an output tree is written between two of the syncs made while it is written.
constexpr std::uint64_t kSyncEvery = 2u << 20;

// The mode a file of the output tree takes from its input: its permissions, and the setuid and
// setgid bits only where the input is this user's own (the copy is).
mode_t ModeOf(const FileIdentity& input)
{
    static const uid_t self = geteuid(); // asked once, not once a file
    const mode_t special = input.Owner == self ? (S_ISUID | S_ISGID) : 0;
    return input.Mode & (0777 | S_ISVTX | special);
}

// Whether path is a regular file of exactly these bytes and this mode: an output folder that holds
// a page as it would be written keeps it as it is, date included, as a second run into it changes
// nothing.
bool Holds(const std::string& path, const std::string& bytes, mode_t mode)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat info;
    bool same = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 07777) == mode &&
                static_cast<std::size_t>(info.st_size) == bytes.size();
    if (same)
    {
        std::string have(bytes.size() + 1, '\0'); // one byte more: a file grown since shows
        std::size_t got = 0;
        for (ssize_t n = 1; n > 0 && got<have.size(); got += n> 0 ? static_cast<std::size_t>(n) : 0)
            n = ::read(fd, have.data() + got, have.size() - got);
        same = got == bytes.size() && have.compare(0, got, bytes) == 0;
    }
    close(fd);
    return same;
}

bool ReadFully(int fd, char* buffer, std::size_t size)
{
    for (std::size_t got = 0; got < size;)
    {
        const ssize_t n = ::read(fd, buffer + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// The same for a file carried over as it is (from, at its start), compared a piece at a time.
bool HoldsCopyOf(const std::string& path, int from, const struct stat& source)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat info;
    bool same = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                (info.st_mode & 07777) == ModeOf(IdentityOf(source)) && info.st_size == source.st_size;
    std::string mine(65536, '\0');
    std::string theirs(65536, '\0');
    for (off_t at = 0; same && at < source.st_size; at += static_cast<off_t>(mine.size()))
    {
        const std::size_t piece = static_cast<std::size_t>(std::min<off_t>(source.st_size - at, 65536));
        same = ReadFully(fd, mine.data(), piece) && ReadFully(from, theirs.data(), piece) &&
               std::memcmp(mine.data(), theirs.data(), piece) == 0;
    }
    close(fd);
    return same && lseek(from, 0, SEEK_SET) == 0;
}

// A reflink where the file system has them (btrfs, XFS: the blocks are shared until either file is
// written), else the kernel's own copy, else read and write.
bool CloneOrCopy(int from, int to, off_t size)
{
    if (ioctl(to, FICLONE, from) == 0)
        return true;
    off_t left = size;
    while (left > 0)
    {
        const ssize_t n = copy_file_range(from, nullptr, to, nullptr, static_cast<std::size_t>(left), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        left -= n;
    }
    if (left == 0)
        return true;
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
        return false;
    // copy_file_range refuses some pairs of file systems: the same by hand, from where it stopped.
    std::string buffer(65536, '\0');
    for (ssize_t n; (n = ::read(from, buffer.data(), buffer.size())) != 0;)
    {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || !WriteAll(to, std::string(buffer.data(), static_cast<std::size_t>(n))))
            return false;
    }
    return true;
}

// The text of the symbolic link at path, or "" for anything else.
std::string LinkTo(const std::string& path)
{
    std::string target(PATH_MAX, '\0');
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    target.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return target;
}

Status MakeFolders(const std::string& folder)
{
    std::error_code made;
    fs::create_directories(folder, made);
    if (made)
        return Status::Failure(made.message()).InFile(folder);
    return {};
}

} // namespace

OutputTree::OutputTree(std::string outDir, std::string staging, int lock, bool outExists)
    : outDir_(std::move(outDir)), staging_(std::move(staging)), lock_(lock), outExists_(outExists)
{
}

OutputTree::~OutputTree()
{
    Remove();
}

void OutputTree::Remove()
{
    StopSyncing();
    if (lock_ < 0)
        return;
    std::error_code ignored;
    fs::remove_all(staging_, ignored);
    close(lock_);
    lock_ = -1;
}

Status OutputTree::Open(const std::string& outDir, const FileIdentity* outFolder, std::unique_ptr<OutputTree>& tree)
{
    std::string out = outDir;
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    // What is there was looked at once already; only a name that ends in a slash after a file is
    // looked at again without it.
    struct stat info;
    const bool exists = outFolder != nullptr || stat(out.c_str(), &info) == 0;
    const mode_t mode = outFolder != nullptr ? outFolder->Mode : info.st_mode;
    if (exists && !S_ISDIR(mode))
        return Status::Failure("not a folder").InFile(out);
    // Inside an output folder that exists (the same file system even where it is a mount point,
    // and its parent need not be writable); else beside it, to become it.
    const std::string home = exists ? out : FolderOf(out);
    if (!exists)
        if (Status made = MakeFolders(home); !made.Ok())
            return made;
    RemoveLeftoversIn(home);
    std::string staging = Join(home, kTemporary);
    if (mkdtemp(staging.data()) == nullptr)
        return Status::Failure(std::string("cannot write beside it: ") + std::strerror(errno)).InFile(out);
    const int lock = open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    tree.reset(new OutputTree(out, staging, lock, exists));
    // mkdtemp's folder is the owner's alone; renamed into place it must look like any new folder.
    const mode_t mask = umask(0);
    umask(mask);
    if (lock < 0 || flock(lock, LOCK_EX) != 0 || chmod(staging.c_str(), 0777 & ~mask) != 0)
        return Status::Failure(std::string("cannot write beside it: ") + std::strerror(errno)).InFile(out);
    tree->StartSyncing();
    return {};
}

std::string OutputTree::Target(const std::string& relative) const
{
    return Join(outDir_, relative);
}

Status OutputTree::Write(const Input& input, const std::string& bytes)
{
    const std::string& relative = input.Relative;
    if (outExists_ && Holds(Target(relative), bytes, ModeOf(input.Found)))
        return {};
    const std::string path = Join(staging_, relative);
    if (Status made = MadeFolder(FolderOf(path)); !made.Ok())
        return Staged(relative, path, false, 0, 0);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // The mode after the bytes, which would clear its setuid and setgid bits.
    bool ok = fd >= 0 && WriteAll(fd, bytes) && fchmod(fd, ModeOf(input.Found)) == 0;
    const int savedErrno = errno;
    ok = fd >= 0 && close(fd) == 0 && ok;
    return Staged(relative, path, ok, savedErrno, bytes.size());
}

Status OutputTree::Copy(const Input& input, const FileIdentity* read)
{
    const std::string& relative = input.Relative;
    const std::string path = Join(staging_, relative);
    if (input.How == Carry::Link)
    {
        if (outExists_ && LinkTo(Target(relative)) == input.LinkTarget)
            return {};
        if (Status made = MadeFolder(FolderOf(path)); !made.Ok())
            return Staged(relative, path, false, 0, 0);
        const bool ok = symlink(input.LinkTarget.c_str(), path.c_str()) == 0;
        return Staged(relative, path, ok, errno, 0);
    }
    const int from = open(input.Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat info;
    if (from < 0 || fstat(from, &info) != 0 || !S_ISREG(info.st_mode) ||
        !IdentityOf(info).Unchanged(read != nullptr ? *read : input.Found))
    {
        const int error = errno;
        if (from >= 0)
            close(from);
        std::lock_guard<std::mutex> lock(mutex_);
        failed_ = true;
        return Status::Failure(from < 0 ? CannotLookAt(error) : "changed while being copied; not copied")
            .InFile(input.Path);
    }
    if (outExists_ && HoldsCopyOf(Target(relative), from, info))
    {
        close(from);
        return {};
    }
    Status made = MadeFolder(FolderOf(path));
    const int fd = made.Ok() ? open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600) : -1;
    // Its dates too: a file carried over is the same file to whoever deploys the tree (rsync).
    const timespec dates[2] = {info.st_atim, info.st_mtim};
    bool ok = fd >= 0 && CloneOrCopy(from, fd, info.st_size) && fchmod(fd, ModeOf(input.Found)) == 0 &&
              futimens(fd, dates) == 0;
    const int savedErrno = errno;
    ok = fd >= 0 && close(fd) == 0 && ok;
    close(from);
    return Staged(relative, path, ok, savedErrno, static_cast<std::uint64_t>(info.st_size));
}

// A file written whole is one more to put in place; one that failed (a full disk) goes at once,
// and the tree is no longer whole.
Status OutputTree::Staged(const std::string& relative, const std::string& path, bool ok, int error, std::uint64_t bytes)
{
    if (!ok)
        unlink(path.c_str());
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ok)
    {
        failed_ = true;
        return Status::Failure(error != 0 ? std::strerror(error) : "cannot make its folder").InFile(Target(relative));
    }
    written_.push_back(relative);
    if ((unsyncedBytes_ += bytes) >= kSyncEvery)
        unsynced_.notify_one();
    return {};
}

void OutputTree::StartSyncing()
{
    // Its own descriptor of the folder: an error one sync reports is reported to each descriptor
    // once, and the last sync, on lock_, must still see it.
    const int folder = open(staging_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    try
    {
        syncer_ = std::thread([this, folder] {
            std::unique_lock<std::mutex> lock(mutex_);
            while (true)
            {
                unsynced_.wait(lock, [&] { return stopSyncing_ || unsyncedBytes_ >= kSyncEvery; });
                if (stopSyncing_)
                    break;
                unsyncedBytes_ = 0;
                lock.unlock();
                const bool synced = syncfs(folder) == 0;
                lock.lock();
                syncFailed_ = syncFailed_ || !synced;
            }
            close(folder);
        });
    }
    catch (const std::system_error&)
    {
        close(folder); // no thread to be had: the one sync at the end does it all
    }
}

void OutputTree::StopSyncing()
{
    if (!syncer_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopSyncing_ = true;
    }
    unsynced_.notify_one();
    syncer_.join();
}

// A site has thousands of pages in a few dozen folders: each is made once.
Status OutputTree::MadeFolder(const std::string& folder)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (folders_.count(folder) != 0)
            return {};
    }
    if (Status made = MakeFolders(folder); !made.Ok())
        return made;
    std::lock_guard<std::mutex> lock(mutex_);
    folders_.insert(folder);
    return {};
}

Status OutputTree::Commit(unsigned threads, bool whole)
{
    // A fresh output folder appears whole or not at all.
    if (!outExists_ && (!whole || failed_))
    {
        Remove();
        return Status::Failure(std::string(failed_ ? "not every file could be written" : "the run did not finish") +
                               "; the output folder was not made, nothing is left of it")
            .InFile(outDir_);
    }
    if (outExists_ && written_.empty())
    {
        Remove(); // every page there already as it would be written: nothing to sync
        return {};
    }
    // One sync for the whole tree before any page of it can be seen in the output folder.
    StopSyncing();
    const bool synced = syncfs(lock_) == 0;
    if (!synced || syncFailed_)
    {
        const int error = synced ? EIO : errno;
        Remove();
        return Status::Failure(std::string("cannot write: ") + std::strerror(error) +
                               "; nothing of this run was put there")
            .InFile(outDir_);
    }
    if (!outExists_ && std::rename(staging_.c_str(), outDir_.c_str()) == 0)
    {
        close(lock_);
        lock_ = -1;
        return {};
    }
    // Each page renamed over its old self, on every thread: a rename that frees a replaced file's
    // blocks waits for the journal, and thousands of them one after another add up.
    std::vector<Status> failures(written_.size());
    RunInOrder(
        written_.size(), threads,
        [&](std::size_t i) {
            const std::string target = Target(written_[i]);
            Status& moved = failures[i] = MadeFolder(FolderOf(target));
            if (moved.Ok() && std::rename(Join(staging_, written_[i]).c_str(), target.c_str()) != 0)
                moved = Status::Failure(std::strerror(errno)).InFile(target);
        },
        [](std::size_t) {});
    Status failed;
    for (Status& failure : failures)
        if (!failure.Ok() && failed.Ok())
            failed = std::move(failure);
    Remove();
    return failed;
}

} // namespace tarnwerk::cli
