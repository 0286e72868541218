#pragma once
// Termination signals (SIGTERM, SIGINT, SIGHUP) as a close request.
//
// A screensaver host, a desktop session or Ctrl+C ends a program with one of
// these signals. Once Sys_CatchExitSignals has run, the first such signal is
// only recorded: the window's event pump reports it as a close request, so the
// run ends in order (log closed, configuration saved, display restored). A
// second signal ends the process at once, as if it had not been caught.

// Installs the handlers. Safe to call more than once.
void Sys_CatchExitSignals();
// Puts the default handling back and forgets a recorded signal.
void Sys_ReleaseExitSignals();
// True once for a recorded signal that nobody has taken yet.
bool Sys_TakeExitSignal();
// True while a recorded signal waits to be taken.
bool Sys_ExitSignalWaiting();
