// The inputs of a command: the paths collected from its arguments (folders walked), and where
// protect's --out would write each of them.
#pragma once

#include "cli/core/Status.h"
#include "cli/pipeline/Files.h"
#include "cli/pipeline/Ignore.h"

#include <memory>
#include <string>
#include <vector>

namespace tarnwerk::cli
{

// How an input reaches protect's --out tree: read as its kind says (a page, a feed, any text), or
// carried over as it is, a file that no kind reads (a picture, a font) or a symbolic link.
enum class Carry : unsigned char
{
    Read,
    Verbatim,
    Link,
};

// Plain strings: a site has thousands of pages, and a path object keeps each component apart.
struct Input
{
    std::string Path;     // as given or found
    std::string Relative; // under the argument it came from
    FileIdentity Found;   // when collected (for a link kept as a link, the link itself)
    Carry How = Carry::Read;
    std::string LinkTarget; // a link's own text, for Carry::Link
    // The .tarnwerkignore at the top of the folder given it was found in (null: none, or
    // --no-ignore), and whether its path patterns name this file.
    std::shared_ptr<const IgnoreFile> Rules;
    bool Ignored = false;
};

struct CollectSettings
{
    // protect: temporary files and folders that an earlier run was killed before removing are
    // removed from the folders walked (and beside single pages); check changes nothing.
    bool RemoveLeftovers = false;
    // A folder never walked into (protect's --out, where it lies inside an input).
    std::vector<FileIdentity> Skip;
    // protect --out: the whole site, also the files that no kind reads (Carry::Verbatim); a
    // relative symbolic link whose target lies inside its argument is a link (Carry::Link), not
    // followed, so that the output tree links where the site links.
    bool EveryFile = false;
    // The .tarnwerkignore at the top of each folder given is read (a file that cannot be read is
    // a problem, and that folder is not walked).
    bool ReadIgnoreFiles = false;
    // check: a file that its folder lists as a regular file is taken without a look of its own
    // (Found stays empty; reading it looks at it), one system call less a page. protect needs
    // what every file was when collected.
    bool Identities = true;
};

// Files as given, folders walked for every file but those whose names say they are pictures,
// fonts, archives or media (WalkTakes), outside version control's folders (WalkEnters), symlinked
// folders too, each folder once (so a link back up ends); each folder's files in name order. An argument that names
// nothing or is neither a regular file nor a folder, and a folder that cannot be read, is a problem, named; the walk
// goes on and the others are collected all the same.
// folders: where given, each argument that is a folder with what it was when looked at.
struct ArgumentFolder
{
    std::string Path;
    FileIdentity Found;
};
std::vector<Input> CollectInputs(const std::vector<std::string>& arguments, const CollectSettings& settings,
                                 std::vector<Status>& problems, std::vector<ArgumentFolder>* folders = nullptr);

// Where --out would write each input (outDir/Relative): every way in which that would lose a page,
// found before anything is written. Two inputs for one output (unless both are the same file, of
// which the later is dropped), an argument that is the output folder itself, an output that is an
// input page. folders: the arguments that are folders (CollectInputs); outFolder: the output
// folder, where it exists.
std::vector<Status> CheckOutputs(const std::vector<ArgumentFolder>& folders, std::vector<Input>& inputs,
                                 const std::string& outDir, const FileIdentity* outFolder);

// Each file once (the first name it was met by): replacing it in place twice would race.
void KeepEachFileOnce(std::vector<Input>& inputs);

} // namespace tarnwerk::cli
