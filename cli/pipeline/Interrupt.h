// Ctrl-C and SIGTERM stop a run between pages, not in the middle of one: the pages begun are
// finished (written whole, or their temporary files removed) and reported, the rest not begun.
#pragma once

namespace tarnwerk::cli
{

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread and so in every thread it starts later,
// and waits for them on a thread of its own. Call before any other thread is started.
void CatchInterrupts();

// The signal that asked the run to stop, or 0.
int Interruption();

// Ends the program by the signal that interrupted it (the shell then sees an interrupted program,
// and a script's loop stops); call once everything is written out.
[[noreturn]] void EndByInterruption();

} // namespace tarnwerk::cli
