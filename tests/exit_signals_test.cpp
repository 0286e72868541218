// Termination signals as a close request: the window pump reports the first
// one as a close, once; a second signal ends the process at once.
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

}  // namespace
