// Internal to cli/pipeline: the small pieces over the file system that collecting the inputs,
// replacing a file and the output tree share. The names of this program's temporary files and the
// removal of those that an earlier run left, paths put together and taken apart, what a path that
// cannot be looked at or read says, and a write of a whole string.
#pragma once

#include <string>
#include <sys/types.h>

namespace tarnwerk::cli
{

// Every temporary file and folder this program makes starts so. The name is short and never holds
// the page's own, so a page name of 255 bytes still has room beside it.
constexpr const char* kOurs = ".tarnwerk-";
constexpr const char* kTemporary = ".tarnwerk-XXXXXX";

// Only a name exactly as mkstemp and mkdtemp make them from kTemporary: a page of the user's whose
// name merely begins so is walked as any other, and never taken for a leftover.
bool IsOurs(const char* name);

std::string FolderOf(const std::string& path);
std::string Join(const std::string& folder, const std::string& name);
std::string NotAFile(mode_t mode, const char* what = "not read");
std::string CannotLookAt(int error);

// A temporary file or folder holds a lock for as long as the run that made it works on it; one
// whose lock is free was left by a run that was killed, and goes.
void RemoveIfAbandoned(const std::string& path);
void RemoveLeftoversIn(const std::string& folder);

bool WriteAll(int fd, const std::string& bytes);

} // namespace tarnwerk::cli
