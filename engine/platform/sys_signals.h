#pragma once
// The system's request to end the program as a close request: the
// termination signals SIGTERM, SIGINT and SIGHUP on Linux, the console's
// control events (Ctrl+C, Ctrl+Break, closing, log-off, shut-down) on Windows.
//
// A screensaver host, a desktop session or Ctrl+C ends a program with one of
// these requests (below, "signals"). Once Sys_CatchExitSignals has run, the first such signal is
// only recorded: the window's event pump reports it as a close request, so the
// run ends in order (log closed, configuration saved, display restored). A
// second signal ends the process at once, as if it had not been caught.
//
// Only a signal whose handling was the default when the program started is
// caught: one the parent chose to ignore (nohup's SIGHUP, SIGINT in a
// background job) stays ignored. After the orderly end, Sys_EndBySignal ends
// the process by the signal that asked for it, with its default action, so
// that a parent sees a process ended by that signal and not an ordinary exit.

// Installs the handlers where the disposition is the default. Safe to call
// more than once.
void Sys_CatchExitSignals();
// Puts the default handling back where a handler went in and forgets a
// recorded signal.
void Sys_ReleaseExitSignals();
// True once for a recorded signal that nobody has taken yet.
bool Sys_TakeExitSignal();
// True while a recorded signal waits to be taken.
bool Sys_ExitSignalWaiting();
// The first signal recorded since the handlers went in (taken or not), as a
// number of the system's that is never 0 (the signal's number on Linux, the
// control event's code plus one on Windows); 0 for none.
int Sys_ExitSignalNumber();
// Flushes the standard streams and ends the process as that signal would
// have (Linux: raises it with its default action, and returns only if it does
// not end the process; Windows: exits with the status of a console program
// ended by Ctrl+C).
void Sys_EndBySignal(int number);
