// Termination signals (see sys_signals.h). The handler only counts and
// records, which is all a signal handler may safely do; the second signal
// restores the default action and raises itself again.
#include "engine/platform/sys_signals.h"

#include <signal.h>

namespace {

const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

volatile sig_atomic_t received = 0;   // signals seen since the handlers went in
volatile sig_atomic_t waiting = 0;    // a recorded signal not taken yet
bool                  installed = false;

void OnExitSignal(int number) {
    if (received) {
        signal(number, SIG_DFL);
        raise(number);
        return;
    }
    received = 1;
    waiting = 1;
}

}  // namespace

void Sys_CatchExitSignals() {
    if (installed) return;
    struct sigaction action{};
    action.sa_handler = OnExitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;   // no restart: a wait in poll() returns at once
    for (int number : kSignals) sigaction(number, &action, nullptr);
    installed = true;
}

void Sys_ReleaseExitSignals() {
    if (!installed) return;
    for (int number : kSignals) signal(number, SIG_DFL);
    installed = false;
    received = 0;
    waiting = 0;
}

bool Sys_TakeExitSignal() {
    if (!waiting) return false;
    waiting = 0;
    return true;
}

bool Sys_ExitSignalWaiting() {
    return waiting != 0;
}
