#include "cli/pipeline/Inputs.h"

#include "cli/kinds/Kinds.h"
#include "cli/pipeline/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <map>
#include <set>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <utility>

namespace tarnwerk::cli
{
namespace
{

namespace fs = std::filesystem;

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

} // namespace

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

} // namespace tarnwerk::cli
