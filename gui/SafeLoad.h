// Where the process may load DLLs from.
#pragma once

namespace gui
{

// The first call of the main routine: DLLs loaded by bare name later on (delay-loaded ones, COM
// servers, DLLs that system DLLs load on demand) come from the system folder only, never from the
// current directory or the program's folder. Uses SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)
// where the system has it (looked up at run time: Windows 7 without its update lacks it) and in any
// case removes the current directory from the search path (SetDllDirectoryA("")).
// Returns true when the default directories were restricted, false when only the current directory
// was removed.
bool HardenDllSearch();

} // namespace gui
