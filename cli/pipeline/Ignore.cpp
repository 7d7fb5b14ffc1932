#include "cli/pipeline/Ignore.h"

#include "cli/pipeline/Files.h"

#include <cerrno>
#include <fnmatch.h>
#include <sys/stat.h>

namespace tarnwerk::cli
{
namespace
{

constexpr std::string_view kAddressPrefix = "address:";

std::vector<std::string_view> Names(std::string_view path)
{
    std::vector<std::string_view> names;
    std::size_t start = 0;
    while (start <= path.size())
    {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        if (slash > start)
            names.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return names;
}

bool NameMatches(const std::string& pattern, std::string_view name)
{
    // gitignore's "*" matches a leading dot too: no FNM_PERIOD.
    return fnmatch(pattern.c_str(), std::string(name).c_str(), 0) == 0;
}

// The names of pattern from p on against the names of path from n on; "**" takes any number of
// names, a last "**" at least one (folder/** is what is inside the folder, not the folder).
bool NamesMatch(const std::vector<std::string>& pattern, std::size_t p, const std::vector<std::string_view>& path,
                std::size_t n)
{
    if (p == pattern.size())
        return n == path.size();
    if (pattern[p] == "**")
    {
        const std::size_t least = p + 1 == pattern.size() ? 1 : 0;
        for (std::size_t k = n + least; k <= path.size(); ++k)
        {
            if (NamesMatch(pattern, p + 1, path, k))
                return true;
        }
        return false;
    }
    return n < path.size() && NameMatches(pattern[p], path[n]) && NamesMatch(pattern, p + 1, path, n + 1);
}

// A line's trailing spaces go, unless a backslash keeps the last of them.
std::string_view TrimEnd(std::string_view line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    std::size_t end = line.size();
    while (end > 0 && line[end - 1] == ' ' && !(end >= 2 && line[end - 2] == '\\'))
        --end;
    return line.substr(0, end);
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

} // namespace

bool AddressMatchesGlob(std::string_view glob, std::string_view address)
{
    return fnmatch(std::string(glob).c_str(), std::string(address).c_str(), FNM_CASEFOLD) == 0;
}

IgnoreFile::IgnoreFile(std::string_view text)
{
    std::size_t start = 0;
    while (start < text.size())
    {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = TrimEnd(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == '#')
            continue;
        if (line.substr(0, kAddressPrefix.size()) == kAddressPrefix)
        {
            if (const std::string_view glob = Trim(line.substr(kAddressPrefix.size())); !glob.empty())
                addressGlobs_.emplace_back(glob);
            continue;
        }
        PathPattern pattern;
        if (line.front() == '!')
        {
            pattern.Negated = true;
            line.remove_prefix(1);
        }
        else if (line.substr(0, 2) == "\\!" || line.substr(0, 2) == "\\#")
        {
            line.remove_prefix(1);
        }
        if (!line.empty() && line.back() == '/')
        {
            pattern.FoldersOnly = true;
            line.remove_suffix(1);
        }
        // A slash at the start or in the middle anchors the pattern at the folder.
        pattern.Anchored = line.find('/') != std::string_view::npos;
        for (const std::string_view name : Names(line))
            pattern.Names.emplace_back(name);
        if (!pattern.Names.empty())
            paths_.push_back(std::move(pattern));
    }
}

bool IgnoreFile::Decides(const std::vector<std::string_view>& names, bool folder) const
{
    for (auto it = paths_.rbegin(); it != paths_.rend(); ++it)
    {
        if (it->FoldersOnly && !folder)
            continue;
        const bool matches =
            it->Anchored ? NamesMatch(it->Names, 0, names, 0) : NameMatches(it->Names.front(), names.back());
        if (matches)
            return !it->Negated;
    }
    return false;
}

bool IgnoreFile::IgnoresPath(std::string_view relative) const
{
    const std::vector<std::string_view> names = Names(relative);
    if (names.empty() || paths_.empty())
        return false;
    std::vector<std::string_view> prefix;
    for (std::size_t k = 0; k + 1 < names.size(); ++k)
    {
        prefix.push_back(names[k]);
        if (Decides(prefix, true))
            return true;
    }
    return Decides(names, false);
}

Status ReadIgnoreFile(const std::string& folder, IgnoreFile& rules, bool& found)
{
    const std::string path = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + kIgnoreFileName;
    found = false;
    struct stat info;
    if (stat(path.c_str(), &info) != 0 && errno == ENOENT)
        return {};
    std::string bytes;
    FileIdentity read;
    if (Status status = ReadFile(path, bytes, read); !status.Ok())
        return status;
    rules = IgnoreFile(bytes);
    found = true;
    return {};
}

} // namespace tarnwerk::cli
