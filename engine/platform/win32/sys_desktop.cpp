// The desktop window on Windows (see sys_desktop.h).
//
// A wallpaper belongs where the desktop's icons stay visible. Today's shell
// draws the icons in a window of its own (the view of class SHELLDLL_DefView),
// and after the shell is sent message 0x052C it keeps a worker window
// (WorkerW) just behind that view, above the shell's own background: drawn
// into, it shows beneath the icons. That window is the desktop here when the
// shell has one; otherwise (no shell of that kind, as under Wine) the desktop
// window itself, GetDesktopWindow.
#include "engine/platform/sys_desktop.h"

#include <windows.h>

#include <cstdio>

namespace {

// The WorkerW that follows the top-level window holding the icon view.
BOOL CALLBACK FindWorkerBehindIcons(HWND window, LPARAM data) {
    if (!FindWindowExA(window, nullptr, "SHELLDLL_DefView", nullptr)) return TRUE;
    HWND* found = reinterpret_cast<HWND*>(data);
    *found = FindWindowExA(nullptr, window, "WorkerW", nullptr);
    return FALSE;
}

HWND ShellWorkerWindow() {
    HWND program = FindWindowA("Progman", nullptr);
    if (!program) return nullptr;
    // Asks the shell to make its worker window (nothing when it has one).
    DWORD_PTR result = 0;
    SendMessageTimeoutA(program, 0x052C, 0, 0, SMTO_NORMAL, 1000, &result);
    HWND worker = nullptr;
    EnumWindows(FindWorkerBehindIcons, reinterpret_cast<LPARAM>(&worker));
    return worker;
}

HANDLE claim = nullptr;

}  // namespace

SysWindowId Sys_GetDesktopWindow() {
    HWND worker = ShellWorkerWindow();
    return SysWindowId(worker ? worker : GetDesktopWindow());
}

bool Sys_GetWindowPlace(SysWindowId window, SSysWindowPlace* place) {
    if (!place) return false;
    *place = SSysWindowPlace{};
    HWND handle = reinterpret_cast<HWND>(window);
    RECT client;
    if (!window || !IsWindow(handle) || !GetClientRect(handle, &client)) return false;
    place->width = int(client.right - client.left);
    place->height = int(client.bottom - client.top);
    RECT screen;
    HWND desktop = GetDesktopWindow();
    if (GetWindowRect(desktop, &screen)) {
        place->screenWidth = int(screen.right - screen.left);
        place->screenHeight = int(screen.bottom - screen.top);
    }
    place->topLevel = handle == desktop || GetAncestor(handle, GA_PARENT) == desktop;
    return true;
}

// One program of a kind per session: a named mutex that the system drops with
// the process.
SysScreenClaim Sys_ClaimScreen(const char* name) {
    if (claim) return SysScreenClaim::Claimed;
    char mutexName[300];
    snprintf(mutexName, sizeof(mutexName), "Local\\%s_S0", name ? name : "");
    HANDLE mutex = CreateMutexA(nullptr, TRUE, mutexName);
    if (!mutex) return SysScreenClaim::NoDisplay;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return SysScreenClaim::TakenByAnother;
    }
    claim = mutex;
    return SysScreenClaim::Claimed;
}

// Windows has one desktop session per user logon: the screen's claim is the session's.
SysScreenClaim Sys_ClaimSession(const char* name) {
    return Sys_ClaimScreen(name);
}

// Outputs are a Wayland notion: nothing is claimed by name here.
bool Sys_GetClaimedOutputName(char* out, int size) {
    if (out && size > 0) out[0] = 0;
    return false;
}

void Sys_ReleaseScreenClaim() {
    if (!claim) return;
    ReleaseMutex(claim);
    CloseHandle(claim);
    claim = nullptr;
}
