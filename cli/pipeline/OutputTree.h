// The tree that protect --out writes. Pages are written straight into a fresh folder beside the
// output folder (inside it, where it exists already), with no file of their own to sync: the file
// system is synced as the tree grows, on a thread of its own, and once more by Commit, which then
// renames the tree to the output folder or, where that exists, renames each page into it. A
// reader of the output folder thus sees each page whole, or not at all, and a fresh output folder
// appears only with every file in it: after a failed write or an interruption it is not made (the
// fresh tree is removed). Every file keeps its input's mode. Without Commit the tree is removed.
#pragma once

#include "cli/core/Status.h"
#include "cli/pipeline/Files.h"
#include "cli/pipeline/Inputs.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tarnwerk::cli
{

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
