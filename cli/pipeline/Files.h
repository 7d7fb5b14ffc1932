// One file on its own: what it was when it was looked at, the whole of it read, and a page replaced
// in place (written beside it and renamed over it).
#pragma once

#include "cli/core/Status.h"

#include <ctime>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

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

// What stat said of a file.
FileIdentity IdentityOf(const struct stat& info);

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

} // namespace tarnwerk::cli
