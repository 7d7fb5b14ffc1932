// The files a command reads and writes: the paths collected from the arguments (folders walked),
// a file read whole, and a file written beside its target and renamed over it.
#pragma once

#include "cli/Status.h"

#include <string>
#include <vector>

namespace tarnwerk::cli
{

// Plain strings: a site has thousands of pages, and a path object keeps each component apart.
struct Input
{
    std::string Path;     // as given or found
    std::string Relative; // under the argument it came from
};

// Files as given, folders walked for every file but those whose names say they are pictures,
// fonts, archives or media (WalkTakes); each folder's files in name order. An
// argument that names nothing, or a folder that cannot be walked to its end, is a problem; the
// others are collected all the same.
std::vector<Input> CollectInputs(const std::vector<std::string>& arguments, std::vector<Status>& problems);

// The whole file; a file that grows while it is read is read to its end.
Status ReadFile(const std::string& path, std::string& bytes);

// Creates the folders that target stands in.
Status MakeParentFolders(const std::string& target);

// Writes beside the target and renames over it, so a reader sees the old file or the new one,
// never half of one. keepModeOf: the file whose permissions the new one takes (the page itself),
// or null for the permissions a new file gets.
Status WriteAtomically(const std::string& target, const std::string& bytes, const std::string* keepModeOf);

} // namespace tarnwerk::cli
