#include "cli/pipeline/Inputs.h"

#include "cli/kinds/Kinds.h"
#include "cli/pipeline/OrderedPool.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <map>
#include <set>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <tuple>
#include <unistd.h>
#include <utility>

namespace tarnwerk::cli
{
namespace
{

namespace fs = std::filesystem;

// Every temporary file and folder this program makes starts so. The name is short and never holds
// the page's own, so a page name of 255 bytes still has room beside it.
constexpr const char* kOurs = ".tarnwerk-";
constexpr const char* kTemporary = ".tarnwerk-XXXXXX";
// How much of an output tree is written between two of the syncs made while it is written.
constexpr std::uint64_t kSyncEvery = 2u << 20;

// Only a name exactly as mkstemp and mkdtemp make them from kTemporary: a page of the user's whose
// name merely begins so is walked as any other, and never taken for a leftover.
bool IsOurs(const char* name)
{
    const std::size_t prefix = std::strlen(kOurs);
    return std::strlen(name) == std::strlen(kTemporary) && std::strncmp(name, kOurs, prefix) == 0 &&
           std::all_of(name + prefix, name + std::strlen(kTemporary),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

FileIdentity IdentityOf(const struct stat& info)
{
    return {info.st_dev,   info.st_ino, info.st_size, info.st_mtim,
            info.st_nlink, info.st_uid, info.st_gid,  info.st_mode};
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

std::string NotAFile(mode_t mode, const char* what = "not read")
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

// A temporary file or folder holds a lock for as long as the run that made it works on it; one
// whose lock is free was left by a run that was killed, and goes.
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

// A file or folder by its device and inode.
struct FileKey
{
    dev_t Device;
    ino_t Inode;
    bool operator<(const FileKey& other) const { return std::tie(Device, Inode) < std::tie(other.Device, other.Inode); }
};

class Walk
{
public:
    Walk(const std::string& root, const CollectSettings& settings, std::vector<Status>& problems,
         std::set<std::string>& swept)
        : root_(root), settings_(settings), problems_(problems), swept_(swept)
    {
    }

    // The pages under folder (whose identity is known), depth first. relative: the folder's path
    // under the argument ("." for the argument itself).
    void Folder(const std::string& folder, const struct stat& info, std::vector<Input>& found,
                const std::string& relative = ".")
    {
        if (!visited_.insert({info.st_dev, info.st_ino}).second)
            return; // met before through a link: a loop, or a second way in
        for (const FileIdentity& skip : settings_.Skip)
            if (skip.Device == info.st_dev && skip.Inode == info.st_ino)
                return;
        DIR* dir = opendir(folder.c_str());
        if (dir == nullptr)
        {
            problems_.push_back(
                Status::Failure(std::string(std::strerror(errno)) + "; folder not read").InFile(folder));
            return;
        }
        std::vector<std::pair<std::string, unsigned char>> names; // and their kinds, where the folder says
        errno = 0;
        while (const dirent* entry = readdir(dir))
        {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name, entry->d_type);
            errno = 0;
        }
        if (errno != 0)
            problems_.push_back(
                Status::Failure(std::string(std::strerror(errno)) + "; folder not read to its end").InFile(folder));
        closedir(dir);
        for (const auto& [name, kind] : names)
            Entry(Join(folder, name), name, kind, relative == "." ? name : relative + "/" + name, found);
    }

private:
    // relative: path's place under the argument, its folder's and its name (no path taken apart
    // for every file).
    void Entry(const std::string& path, const std::string& name, unsigned char kind, const std::string& relative,
               std::vector<Input>& found)
    {
        if (IsOurs(name.c_str()))
        {
            if (settings_.RemoveLeftovers)
                RemoveIfAbandoned(path);
            return;
        }
        // The rules of a .tarnwerkignore are no text of the site's: carried over, never read.
        const bool takes = WalkTakes(path) && name != kIgnoreFileName;
        if (kind == DT_REG && !takes && !settings_.EveryFile)
            return; // a picture, a font: not looked at
        // A path too long for the system is looked at all the same, for the problem that names it.
        if (kind == DT_REG && takes && !settings_.Identities && path.size() < PATH_MAX)
        {
            found.push_back({path, relative, {}, Carry::Read, {}, nullptr, false});
            return;
        }
        if (settings_.EveryFile && (kind == DT_LNK || kind == DT_UNKNOWN) && KeptAsLink(path, relative, found))
            return;
        struct stat info;
        if (stat(path.c_str(), &info) != 0)
        {
            // A path longer than the system takes (PATH_MAX) is named: passed over silently, its
            // pages would be neither checked nor protected.
            if (errno == ENAMETOOLONG)
                problems_.push_back(Status::Failure("longer than the " + std::to_string(PATH_MAX) +
                                                    " bytes a path may have here; not read (move the folder up)")
                                        .InFile(path));
            return; // else a dangling link, or one gone since the folder was read
        }
        if (S_ISDIR(info.st_mode))
        {
            if (WalkEnters(name))
                Folder(path, info, found, relative);
        }
        else if (S_ISREG(info.st_mode) && (takes || settings_.EveryFile))
        {
            found.push_back(
                {path, relative, IdentityOf(info), takes ? Carry::Read : Carry::Verbatim, {}, nullptr, false});
            if (settings_.RemoveLeftovers && (kind == DT_LNK || kind == DT_UNKNOWN))
                SweepBesideTarget(path);
        }
        else if (!S_ISREG(info.st_mode) && settings_.EveryFile)
        {
            // The output tree is the whole site: what it leaves out is said.
            problems_.push_back(Status::Failure(NotAFile(info.st_mode, "not copied")).InFile(path));
        }
    }

    // A relative link that stays inside the argument (or leads nowhere) is written as the same
    // link; one that leads out of it, or an absolute one, is followed as before, since the output
    // tree would otherwise point back into the input.
    bool KeptAsLink(const std::string& path, const std::string& relative, std::vector<Input>& found)
    {
        struct stat link;
        if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
            return false;
        std::string target(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : PATH_MAX) + 1, '\0');
        const ssize_t length = readlink(path.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
            return false;
        target.resize(static_cast<std::size_t>(length));
        if (target.front() == '/')
            return false;
        if (rootResolved_.empty())
        {
            char resolved[PATH_MAX];
            rootResolved_ = realpath(root_.c_str(), resolved) != nullptr ? resolved : "/";
        }
        char resolved[PATH_MAX];
        errno = 0;
        const bool leads = realpath(path.c_str(), resolved) != nullptr;
        // The argument's folder itself is inside it too (a link "." or ".." back to it): followed,
        // it would be a folder met before, and nothing would stand for the link in the tree.
        const std::string inside = rootResolved_ == "/" ? "/" : rootResolved_ + "/";
        if (leads ? std::strncmp(resolved, inside.c_str(), inside.size()) != 0 && resolved != rootResolved_
                  : errno != ENOENT)
            return false;
        found.push_back({path, relative, IdentityOf(link), Carry::Link, std::move(target), nullptr, false});
        return true;
    }

    // Where a linked page is replaced, beside its target, an earlier run may have left its file.
    void SweepBesideTarget(const std::string& path)
    {
        struct stat link;
        if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
            return;
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved) != nullptr && swept_.insert(FolderOf(resolved)).second)
            RemoveLeftoversIn(FolderOf(resolved));
    }

    std::string root_;
    const CollectSettings& settings_;
    std::vector<Status>& problems_;
    std::set<std::string>& swept_;
    std::set<FileKey> visited_;
    std::string rootResolved_; // the argument's real path, once a link asks
};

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

bool FileIdentity::Unchanged(const FileIdentity& other) const
{
    return SameFile(other) && Size == other.Size && Modified.tv_sec == other.Modified.tv_sec &&
           Modified.tv_nsec == other.Modified.tv_nsec;
}

std::vector<Input> CollectInputs(const std::vector<std::string>& arguments, const CollectSettings& settings,
                                 std::vector<Status>& problems, std::vector<ArgumentFolder>* folders)
{
    std::vector<Input> inputs;
    std::set<std::string> swept;
    for (const std::string& argument : arguments)
    {
        struct stat info;
        if (stat(argument.c_str(), &info) != 0)
        {
            problems.push_back(Status::Failure(CannotLookAt(errno)).InFile(argument));
            continue;
        }
        if (S_ISREG(info.st_mode))
        {
            inputs.push_back(
                {argument, fs::path(argument).filename().string(), IdentityOf(info), Carry::Read, {}, nullptr, false});
            char resolved[PATH_MAX];
            if (settings.RemoveLeftovers && realpath(argument.c_str(), resolved) != nullptr &&
                swept.insert(FolderOf(resolved)).second)
                RemoveLeftoversIn(FolderOf(resolved));
            continue;
        }
        if (!S_ISDIR(info.st_mode))
        {
            problems.push_back(Status::Failure(NotAFile(info.st_mode)).InFile(argument));
            continue;
        }
        if (folders != nullptr)
            folders->push_back({argument, IdentityOf(info)});
        std::shared_ptr<IgnoreFile> rules;
        if (settings.ReadIgnoreFiles)
        {
            IgnoreFile read{std::string_view()};
            bool there = false;
            if (Status status = ReadIgnoreFile(argument, read, there); !status.Ok())
            {
                problems.push_back(std::move(status));
                continue;
            }
            if (there)
                rules = std::make_shared<IgnoreFile>(std::move(read));
        }
        std::vector<Input> found;
        Walk(argument, settings, problems, swept).Folder(argument, info, found);
        std::sort(found.begin(), found.end(), [](const Input& a, const Input& b) { return a.Path < b.Path; });
        if (rules != nullptr)
        {
            for (Input& input : found)
            {
                input.Ignored = rules->IgnoresPath(input.Relative);
                input.Rules = rules;
            }
        }
        inputs.insert(inputs.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
    return inputs;
}

std::vector<Status> CheckOutputs(const std::vector<ArgumentFolder>& folders, std::vector<Input>& inputs,
                                 const std::string& outDir, const FileIdentity* outFolder)
{
    std::vector<Status> problems;
    for (const ArgumentFolder& folder : folders)
    {
        if (outFolder != nullptr && folder.Found.SameFile(*outFolder))
            problems.push_back(Status::Failure("is the output folder itself; protect the pages where they are with "
                                               "--in-place, or give --out another folder")
                                   .InFile(folder.Path));
    }
    std::set<FileKey> pages;
    for (const Input& input : inputs)
        pages.insert({input.Found.Device, input.Found.Inode});
    std::map<std::string, std::size_t> first; // output, by its relative path: the input that has it
    std::vector<Input> kept;
    kept.reserve(inputs.size());
    for (Input& input : inputs)
    {
        const std::string target = Join(outDir, input.Relative);
        const auto [at, fresh] = first.emplace(fs::path(input.Relative).lexically_normal().string(), kept.size());
        if (!fresh)
        {
            const Input& other = kept[at->second];
            if (!other.Found.SameFile(input.Found))
                problems.push_back(Status::Failure(QuotedPath(other.Path) + " and " + QuotedPath(input.Path) +
                                                   " would both be written to " + QuotedPath(target))
                                       .InFile("--out"));
            continue;
        }
        FileIdentity existing;
        if (outFolder != nullptr && LookAt(target, existing).Ok() && pages.count({existing.Device, existing.Inode}))
            problems.push_back(Status::Failure("would overwrite an input page (" + QuotedPath(target) +
                                               "); give --out a folder of its own")
                                   .InFile("--out"));
        kept.push_back(std::move(input));
    }
    inputs = std::move(kept);
    return problems;
}

void KeepEachFileOnce(std::vector<Input>& inputs)
{
    std::set<FileKey> seen;
    inputs.erase(std::remove_if(inputs.begin(), inputs.end(),
                                [&](const Input& input) {
                                    return !seen.insert({input.Found.Device, input.Found.Inode}).second;
                                }),
                 inputs.end());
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
