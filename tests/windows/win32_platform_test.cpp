// The Windows backend's monitors, desktop window, claim of the screen,
// started programs and clock, on a real system (Wine on a virtual display in
// CI).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "engine/platform/sys_desktop.h"
#include "engine/platform/sys_monitors.h"
#include "engine/platform/sys_process.h"
#include "engine/platform/sys_time.h"
#include "tests/support/scratch_folder.h"

TEST(Win32Monitors, TheListCoversThePrimaryScreenAndAWatchSeesNoChangeWithoutOne) {
    SSysMonitor monitors[kSysMaxMonitors];
    const int count = Sys_GetMonitors(monitors, kSysMaxMonitors);
    ASSERT_GE(count, 1);
    int primaries = 0;
    for (int i = 0; i < count; ++i) {
        EXPECT_GT(monitors[i].width, 0);
        EXPECT_GT(monitors[i].height, 0);
        if (!monitors[i].primary) continue;
        ++primaries;
        EXPECT_EQ(monitors[i].x, 0);
        EXPECT_EQ(monitors[i].y, 0);
        EXPECT_EQ(monitors[i].width, GetSystemMetrics(SM_CXSCREEN));
        EXPECT_EQ(monitors[i].height, GetSystemMetrics(SM_CYSCREEN));
    }
    EXPECT_EQ(primaries, 1);
    // A capacity of zero yields a count of zero rather than writing into the array.
    EXPECT_EQ(Sys_GetMonitors(monitors, 0), 0);

    SSysMonitorWatch watch;
    // A cleared watch has not been opened, so the poll that follows must report no change.
    Sys_MonitorWatchClear(&watch);
    EXPECT_FALSE(Sys_MonitorWatchPoll(&watch)) << "a closed watch reads nothing";
    ASSERT_TRUE(Sys_MonitorWatchOpen(&watch));
    // Opening the watch reads the list once, so its count matches the direct query above.
    EXPECT_EQ(watch.count, count);
    // Sleeping past the requery interval, plus 100 ms of margin, makes the next poll read the
    // monitors again instead of returning at once.
    Sleep(DWORD(kSysMonitorRequerySeconds * 1000) + 100);
    EXPECT_FALSE(Sys_MonitorWatchPoll(&watch)) << "the list was read again and is the same";
    EXPECT_EQ(watch.count, count);
    Sys_MonitorWatchClose(&watch);
    // Closing resets the count, so a closed watch holds no stale list.
    EXPECT_EQ(watch.count, 0);
}

TEST(Win32Desktop, TheDesktopAndAWindowsPlaceAreTheSystemsOwn) {
    const HWND desktop = reinterpret_cast<HWND>(Sys_GetDesktopWindow());
    ASSERT_NE(desktop, nullptr);
    EXPECT_TRUE(IsWindow(desktop));
    // Without a shell that keeps a worker window behind its icons (Wine has
    // none), the desktop is the desktop window itself.
    if (!FindWindowA("Progman", nullptr)) {
        EXPECT_EQ(desktop, GetDesktopWindow());
    }

    HWND top = CreateWindowExA(0, "STATIC", "place", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(top, nullptr);
    HWND child = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 120, 80, top, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(child, nullptr);
    RECT client;
    GetClientRect(top, &client);
    SSysWindowPlace place;
    ASSERT_TRUE(Sys_GetWindowPlace(SysWindowId(top), &place));
    // The client rectangle starts at 0,0, so its right and bottom edges are the client width and
    // height.
    EXPECT_EQ(place.width, client.right);
    EXPECT_EQ(place.height, client.bottom);
    EXPECT_EQ(place.screenWidth, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(place.screenHeight, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_TRUE(place.topLevel);
    ASSERT_TRUE(Sys_GetWindowPlace(SysWindowId(child), &place));
    EXPECT_EQ(place.width, 120);
    EXPECT_EQ(place.height, 80);
    EXPECT_FALSE(place.topLevel) << "a window inside another program's window";
    DestroyWindow(top);
    // Destroying the window invalidates its handle, so the lookup fails.
    EXPECT_FALSE(Sys_GetWindowPlace(SysWindowId(top), &place)) << "a window that is gone";
    // A failed lookup leaves the place zeroed rather than holding the child's 120 from the
    // previous call.
    EXPECT_EQ(place.width, 0);
}

TEST(Win32Desktop, OneClaimOfTheScreenAtATime) {
    ASSERT_EQ(Sys_ClaimScreen("LumeriaClaimTest"), SysScreenClaim::Claimed);
    // Another process asking by the same name finds it taken.
    HANDLE other = CreateMutexA(nullptr, FALSE, "Local\\LumeriaClaimTest_S0");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    if (other) CloseHandle(other);
    Sys_ReleaseScreenClaim();
    // After the release no handle to the name remains, so this creates a fresh mutex.
    HANDLE again = CreateMutexA(nullptr, FALSE, "Local\\LumeriaClaimTest_S0");
    EXPECT_NE(GetLastError(), DWORD(ERROR_ALREADY_EXISTS)) << "released with the claim";
    if (again) CloseHandle(again);
}

// A started program runs with the arguments handed over (the command
// interpreter parses its own line, so these hold no quotes; the quoting is
// checked against the system's parser in platform_files_test), and a missing
// program is refused.
TEST(Win32Process, StartedProgramsRunWithTheirArguments) {
    CScratchFolder scratch;
    char system[MAX_PATH];
    ASSERT_GT(GetSystemDirectoryA(system, MAX_PATH), 0u);
    const std::string cmd = std::string(system) + "\\cmd.exe";
    const std::string made = scratch.Join("made");
    // The arguments are passed without quotes, so a space in the path would split it into two
    // arguments for mkdir.
    ASSERT_EQ(made.find(' '), std::string::npos) << "a scratch folder without spaces";
    const char* args[] = {"/c", "mkdir", made.c_str(), nullptr};
    // The program runs independently of this process, so the test polls for its effect, the
    // folder, for up to 20,000,000,000 ns (20 s) in 50 ms steps.
    const int64_t start = Sys_Nanoseconds();
    ASSERT_TRUE(Sys_StartProgram(cmd.c_str(), args, true));
    while (!scratch.Exists("made") && Sys_Nanoseconds() - start < 20000000000LL) Sys_Sleep(0.05);
    EXPECT_TRUE(scratch.Exists("made"));
    // A path to a file that does not exist is refused at start time.
    EXPECT_FALSE(Sys_StartProgram(scratch.Join("missing.exe").c_str(), nullptr, true));
    EXPECT_TRUE(Sys_IsProcessRunning(long(GetCurrentProcessId())));
    // 99999998 mod 4 is 2, so no live process can have this id.
    EXPECT_FALSE(Sys_IsProcessRunning(99999998)) << "no process has an id that is not a multiple of four";
    // Programs started above are cleaned up once at the end of the test.
    Sys_ReapPrograms();
}

TEST(Win32Time, TheClocksAgreeAndSleepingLastsAsAsked) {
    const int64_t before = Sys_Nanoseconds();
    const uint32_t ticksBefore = Sys_Milliseconds();
    Sys_Sleep(0.05);
    const int64_t slept = Sys_Nanoseconds() - before;
    const uint32_t ticks = Sys_Milliseconds() - ticksBefore;
    // The lower bound is the full 50 ms that was asked for; the upper bound of one second only
    // guards against a sleep that never returns.
    EXPECT_GE(slept, 50000000LL);
    EXPECT_LT(slept, 1000000000LL);
    // The millisecond tick is allowed 20 ms less than the 50 ms slept, leaving room for a coarser
    // tick than the nanosecond clock.
    EXPECT_GE(ticks, 30u) << "the tick count moves with the performance counter";
    char text[32];
    Sys_LocalTimeText(text, int(sizeof(text)));
    // The time text has a fixed length of 24 characters, the ctime layout without its trailing
    // newline.
    EXPECT_EQ(strlen(text), 24u) << text;
}
