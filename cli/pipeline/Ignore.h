// What a run leaves out of check's report, as site checkers have it: addresses by a glob over the
// whole address (--ignore-address, and the "address:PATTERN" lines of a .tarnwerkignore), and
// files by the path patterns of a .tarnwerkignore at the top of a folder given, in the syntax of
// gitignore: "#" comments, "!" negations, a trailing "/" for folders only, a "/" at the start or
// in the middle anchoring the pattern at the folder, "*", "?", "[...]" within one name and "**"
// across names. Debian has no library for gitignore's matching outside a git repository (libgit2
// asks for one), so it is fnmatch's per name, with gitignore's rules around it.
#pragma once

#include "cli/core/Status.h"

#include <string>
#include <string_view>
#include <vector>

namespace tarnwerk::cli
{

// The name of the file at the top of a folder given that holds the folder's rules.
constexpr const char* kIgnoreFileName = ".tarnwerkignore";

// A glob over the whole address (fnmatch's *, ?, [...], case folded): *@example.com.
bool AddressMatchesGlob(std::string_view glob, std::string_view address);

// The rules of one .tarnwerkignore.
class IgnoreFile
{
public:
    // Reads the rules from the text of a .tarnwerkignore.
    explicit IgnoreFile(std::string_view text);

    // Whether the file at relative (under the folder, "/" between names) is ignored: the last
    // pattern that matches it or a folder above it decides, and a file under an ignored folder
    // stays ignored (as in git, a negation cannot bring it back).
    bool IgnoresPath(std::string_view relative) const;
    const std::vector<std::string>& AddressGlobs() const { return addressGlobs_; }

private:
    struct PathPattern
    {
        std::vector<std::string> Names; // the pattern split at "/"; "**" stands for any names
        bool Negated = false;
        bool FoldersOnly = false;
        bool Anchored = false; // matched from the folder; else against the last name alone
    };
    // Whether the last matching pattern ignores the path (folder: it names a folder).
    bool Decides(const std::vector<std::string_view>& names, bool folder) const;

    std::vector<PathPattern> paths_;
    std::vector<std::string> addressGlobs_;
};

// The folder's .tarnwerkignore, or none (an empty file) where it has none; an error names the file
// where one is there that cannot be read.
Status ReadIgnoreFile(const std::string& folder, IgnoreFile& rules, bool& found);

} // namespace tarnwerk::cli
