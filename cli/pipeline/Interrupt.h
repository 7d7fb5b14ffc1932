// Ctrl-C, SIGTERM and SIGHUP stop a run between pages, not in the middle of one: the pages begun are
// finished (written whole, or their temporary files removed) and reported, the rest not begun. The
// one way every command handles them; what must stop at once (a browser holding a page) is a hook.
#pragma once

namespace tarnwerk::cli
{

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread and so in every thread it starts later,
// and waits for them on a thread of its own. Call before any other thread is started.
void CatchInterrupts();

// hook runs once on the thread that waits for the signals, as soon as one comes (before the pages
// begun are finished): a browser's pages are ended there. One hook; null removes it.
void OnInterruption(void (*hook)());

// The signal that asked the run to stop, or 0.
int Interruption();

// Ends the program by the signal that interrupted it (the shell then sees an interrupted program,
// and a script's loop stops); call once everything is written out.
[[noreturn]] void EndByInterruption();

} // namespace tarnwerk::cli
