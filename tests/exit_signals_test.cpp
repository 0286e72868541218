// Termination signals as a close request: the window pump reports the first
// one as a close, once; a second signal ends the process at once; a signal
// ignored from the start stays ignored; the orderly end raises the signal again.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "engine/platform/sys_signals.h"
#include "engine/platform/sys_window.h"

namespace {

TEST(ExitSignalsTest, FirstSignalIsOneCloseEvent) {
    Sys_CatchExitSignals();
    SSysWindow window;
    Sys_WindowClear(&window);
    SSysWindowEvent event;
    EXPECT_FALSE(Sys_WindowPollEvent(&window, &event));
    raise(SIGTERM);
    ASSERT_TRUE(Sys_WindowPollEvent(&window, &event));
    EXPECT_EQ(event.kind, SysWindowEventKind::Close);
    EXPECT_FALSE(Sys_WindowPollEvent(&window, &event)) << "the signal is reported once";
    Sys_ReleaseExitSignals();
}

TEST(ExitSignalsDeathTest, SecondSignalEndsAtOnce) {
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        EXPECT_EXIT(
            {
                Sys_CatchExitSignals();
                raise(number);
                if (!Sys_ExitSignalWaiting()) exit(3);
                raise(number);
                exit(0);
            },
            testing::KilledBySignal(number), "")
            << number;
    }
}

TEST(ExitSignalsDeathTest, SignalIgnoredAtStartStaysIgnored) {
    EXPECT_EXIT(
        {
            signal(SIGHUP, SIG_IGN);   // as nohup leaves it
            Sys_CatchExitSignals();
            raise(SIGHUP);
            const bool recorded = Sys_ExitSignalWaiting();
            Sys_ReleaseExitSignals();
            struct sigaction after{};
            sigaction(SIGHUP, nullptr, &after);
            exit(!recorded && after.sa_handler == SIG_IGN ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

TEST(ExitSignalsDeathTest, OrderlyEndIsEndedByTheSameSignal) {
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        EXPECT_EXIT(
            {
                Sys_CatchExitSignals();
                raise(number);
                const int recorded = Sys_ExitSignalNumber();
                Sys_ReleaseExitSignals();   // the run has ended in order
                Sys_EndBySignal(recorded);
                exit(3);
            },
            testing::KilledBySignal(number), "")
            << number;
    }
}

}  // namespace
