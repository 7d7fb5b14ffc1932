// The files a command reads and writes: the paths collected from the arguments (folders walked),
// a file read whole, a page replaced in place, and the folder tree that --out writes.
#pragma once

#include "cli/core/Status.h"
#include "cli/pipeline/Ignore.h"

#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace tarnwerk::cli
{

// What a file was when it was looked at: enough to tell whether it is still the same file with
// the same contents, and what its replacement must keep.
struct FileIdentity
{
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    timespec Modified{};
    nlink_t Links = 0;
    uid_t Owner = 0;
    gid_t Group = 0;
    mode_t Mode = 0;

    bool SameFile(const FileIdentity& other) const { return Device == other.Device && Inode == other.Inode; }
    // The same file, and by its size and modification time not written since.
    bool Unchanged(const FileIdentity& other) const;
};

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

// The whole file and what it was when read; anything but a regular file is refused (a FIFO would
// block, a device never end).
Status ReadFile(const std::string& path, std::string& bytes, FileIdentity& read);

// What the file at path is now, following symbolic links.
Status LookAt(const std::string& path, FileIdentity& now);

// Replaces the page at path (through a symbolic link, its target) with bytes: written beside it
// and renamed over it, so a reader sees the old page or the new one, never half of one. The new
// file keeps owner, group, mode, ACLs and extended attributes, or the page is left alone with the
// reason: also when it has more than one hard link (a new file would split them) and when it is no
// longer what was read (changed or removed meanwhile).
// unchanged: what the error says of the file left as it is.
Status ReplaceFile(const std::string& path, const FileIdentity& read, const std::string& bytes,
                   const char* unchanged = "the page is left as it is");

// The tree that protect --out writes. Pages are written straight into a fresh folder beside the
// output folder (inside it, where it exists already), with no file of their own to sync; Commit
// syncs that tree once and renames it to the output folder or, where that exists, renames each page
// into it. A reader of the output folder thus sees each page whole, or not at all, and a fresh
// output folder appears only with every file in it: after a failed write or an interruption it is
// not made (the fresh tree is removed). Every file keeps its input's mode. Without Commit the tree
// is removed.
class OutputTree
{
public:
    // outFolder: what the caller found at outDir, null where nothing was there.
    static Status Open(const std::string& outDir, const FileIdentity* outFolder, std::unique_ptr<OutputTree>& tree);
    ~OutputTree();
    OutputTree(const OutputTree&) = delete;
    OutputTree& operator=(const OutputTree&) = delete;

    // Where relative will be once committed.
    std::string Target(const std::string& relative) const;
    // Writes one page at relative with the input's mode; safe from several threads at once.
    Status Write(const Input& input, const std::string& bytes);
    // Carries the input over as it is: a symbolic link as a link, a file as a clone of it (a
    // reflink, FICLONE, where the file system has them; else a copy; never a hard link, which a
    // later write to either name would change under both). read: what the file was when it was
    // read, for one that was; a file changed since is an error.
    Status Copy(const Input& input, const FileIdentity* read = nullptr);
    // Where the fresh output folder stays: unless whole, it is not put in place.
    Status Commit(unsigned threads, bool whole);

private:
    OutputTree(std::string outDir, std::string staging, int lock, bool outExists);
    void Remove();
    Status MadeFolder(const std::string& folder);
    Status Staged(const std::string& relative, const std::string& path, bool ok, int error, std::uint64_t bytes);
    void StartSyncing();
    void StopSyncing();

    std::string outDir_;
    std::string staging_;
    int lock_;
    bool outExists_;
    std::mutex mutex_;
    bool failed_ = false;              // a file not written, under mutex_
    std::vector<std::string> written_; // relative paths, under mutex_
    std::set<std::string> folders_;    // made already, under mutex_
    // The tree is synced while it is written, a few megabytes at a time, so that the one sync
    // before it is put in place has little left to wait for: on a disk that caches writes the
    // cache's flush takes as long as its data.
    std::thread syncer_;
    std::condition_variable unsynced_;
    std::uint64_t unsyncedBytes_ = 0; // written since the last sync, under mutex_
    bool stopSyncing_ = false;        // under mutex_
    bool syncFailed_ = false;         // under mutex_
};

} // namespace tarnwerk::cli
