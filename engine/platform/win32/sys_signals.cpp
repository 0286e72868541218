// Console control events as the close request (see sys_signals.h): Ctrl+C,
// Ctrl+Break, the console window's closing, log-off and shut-down. The
// handler runs on a thread of its own that the system starts; it records the
// event, and for the events after which the system ends the process when the
// handler returns (closing, log-off, shut-down) it waits for the orderly end,
// which ends the process first. A second event gets the default handling,
// which ends the process at once. A program started with Ctrl+C ignored gets
// no Ctrl+C event at all, so it stays ignored.
#include "engine/platform/sys_signals.h"

#include <windows.h>

#include <atomic>
#include <cstdio>

namespace {

std::atomic<int>  received{0};   // the first event seen, as its code plus one
std::atomic<bool> waiting{false};
bool              installed = false;

BOOL WINAPI OnControlEvent(DWORD event) {
    int expected = 0;
    if (!received.compare_exchange_strong(expected, int(event) + 1)) return FALSE;
    waiting = true;
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) Sleep(INFINITE);
    return TRUE;
}

}  // namespace

void Sys_CatchExitSignals() {
    if (installed) return;
    installed = SetConsoleCtrlHandler(OnControlEvent, TRUE) != 0;
}

void Sys_ReleaseExitSignals() {
    if (installed) SetConsoleCtrlHandler(OnControlEvent, FALSE);
    installed = false;
    received = 0;
    waiting = false;
}

bool Sys_TakeExitSignal() { return waiting.exchange(false); }

bool Sys_ExitSignalWaiting() { return waiting.load(); }

int Sys_ExitSignalNumber() { return received.load(); }

// The exit status a console program has when Ctrl+C ends it.
void Sys_EndBySignal(int number) {
    if (number <= 0) return;
    fflush(nullptr);
    ExitProcess(STATUS_CONTROL_C_EXIT);
}
