// Termination signals (see sys_signals.h). The handler only records, which
// is all a signal handler may safely do; the second signal restores the
// default action and raises itself again.
#include "engine/platform/sys_signals.h"

#include <signal.h>

#include <cstdio>

namespace {

const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int kSignalCount = int(sizeof(kSignals) / sizeof(kSignals[0]));

volatile sig_atomic_t received = 0;   // the first signal seen since the handlers went in
volatile sig_atomic_t waiting = 0;    // a recorded signal not taken yet
bool                  installed = false;
bool                  caught[kSignalCount] = {};   // a handler of ours is in for kSignals[i]

void OnExitSignal(int number) {
    if (received) {
        signal(number, SIG_DFL);
        raise(number);
        return;
    }
    received = number;
    waiting = 1;
}

}  // namespace

void Sys_CatchExitSignals() {
    if (installed) return;
    struct sigaction action{};
    action.sa_handler = OnExitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;   // no restart: a wait in poll() returns at once
    for (int i = 0; i < kSignalCount; ++i) {
        struct sigaction present{};
        caught[i] = sigaction(kSignals[i], nullptr, &present) == 0 && !(present.sa_flags & SA_SIGINFO) &&
                    present.sa_handler == SIG_DFL && sigaction(kSignals[i], &action, nullptr) == 0;
    }
    installed = true;
}

void Sys_ReleaseExitSignals() {
    if (!installed) return;
    for (int i = 0; i < kSignalCount; ++i) {
        if (caught[i]) signal(kSignals[i], SIG_DFL);
        caught[i] = false;
    }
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

int Sys_ExitSignalNumber() {
    return int(received);
}

void Sys_EndBySignal(int number) {
    if (number <= 0) return;
    fflush(nullptr);
    signal(number, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, number);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(number);
}
