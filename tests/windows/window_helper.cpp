// A second Windows process for the end-to-end tests of Lumeria.scr: it finds
// and answers message boxes, and hosts a preview the way a screensaver host
// does.
//
//   window_helper box CAPTION SECONDS
//       waits for a message box with that caption, prints its text on one
//       line, presses OK; exit 0, or 1 when none came in time.
//   window_helper preview SECONDS FILE PROGRAM [ARGUMENTS...]
//       makes a host window of 320 x 240, starts "PROGRAM /p <host> ARGUMENTS",
//       and checks that a child window of the program appears inside the host
//       and covers its client area, follows it when the host grows to
//       400 x 300 (once FILE exists, unless FILE is "-"), and that the program
//       ends once the host is destroyed. One
//       line per check ("ok ..." or "FAIL ..."), then the program's exit
//       code; exit 0 when all held.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const kEngineClass = "Zephra Engine window class";

// Lets the host's own messages run while waiting.
void PumpFor(DWORD milliseconds) {
    const DWORD end = GetTickCount() + milliseconds;
    do {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        Sleep(20);
    } while (int32_t(GetTickCount() - end) < 0);
}

struct SBoxText {
    char text[1024];
};

BOOL CALLBACK FindStaticText(HWND child, LPARAM data) {
    char className[32] = {};
    GetClassNameA(child, className, sizeof(className));
    if (_stricmp(className, "Static") != 0) return TRUE;
    SBoxText* box = reinterpret_cast<SBoxText*>(data);
    if (GetWindowTextA(child, box->text, sizeof(box->text)) > 0) return FALSE;   // the icon has no text
    return TRUE;
}

int AnswerBox(const char* caption, double seconds) {
    const DWORD end = GetTickCount() + DWORD(seconds * 1000.0);
    do {
        // "#32770" is the class of dialog boxes, message boxes among them.
        HWND box = FindWindowA("#32770", caption);
        if (box) {
            SBoxText text{};
            EnumChildWindows(box, FindStaticText, reinterpret_cast<LPARAM>(&text));
            printf("%s\n", text.text);
            fflush(stdout);
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            return 0;
        }
        Sleep(100);
    } while (int32_t(GetTickCount() - end) < 0);
    fprintf(stderr, "no box \"%s\" within %.0f s\n", caption, seconds);
    return 1;
}

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeHost() {
    WNDCLASSA hostClass{};
    hostClass.lpfnWndProc = HostProc;
    hostClass.hInstance = GetModuleHandleA(nullptr);
    hostClass.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    hostClass.lpszClassName = "preview host";
    RegisterClassA(&hostClass);
    // A popup: its window and its client area are the same rectangle.
    return CreateWindowExA(0, "preview host", "Preview host", WS_POPUP | WS_VISIBLE, 40, 40, 320, 240, nullptr,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
}

int failures = 0;

void Check(bool held, const char* what) {
    printf("%s %s\n", held ? "ok" : "FAIL", what);
    fflush(stdout);
    if (!held) ++failures;
}

bool ClientIs(HWND window, int width, int height) {
    RECT r{};
    return GetClientRect(window, &r) && r.right - r.left == width && r.bottom - r.top == height;
}

// Waits (pumping) until the condition holds or the time is over.
template <typename Condition>
bool WaitFor(Condition condition, DWORD milliseconds) {
    const DWORD end = GetTickCount() + milliseconds;
    for (;;) {
        if (condition()) return true;
        if (int32_t(GetTickCount() - end) >= 0) return false;
        PumpFor(50);
    }
}

int HostPreview(double seconds, const char* settle, int argc, char** argv) {
    HWND host = MakeHost();
    if (!host) {
        fprintf(stderr, "no host window\n");
        return 1;
    }
    std::string command = std::string("\"") + argv[0] + "\" /p " + std::to_string(reinterpret_cast<uintptr_t>(host));
    for (int i = 1; i < argc; ++i) command += std::string(" ") + argv[i];
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    std::string line = command;
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        fprintf(stderr, "cannot start %s\n", command.c_str());
        return 1;
    }
    const DWORD limit = DWORD(seconds * 1000.0);
    HWND child = nullptr;
    WaitFor([&] { return (child = FindWindowExA(host, nullptr, kEngineClass, nullptr)) != nullptr; }, limit);
    Check(child != nullptr, "the program's window appears inside the host");
    if (child) {
        DWORD owner = 0;
        GetWindowThreadProcessId(child, &owner);
        Check(owner == process.dwProcessId, "it belongs to the program");
        Check(GetParent(child) == host, "its parent is the host");
        Check((GetWindowLongA(child, GWL_STYLE) & WS_CHILD) != 0, "it is a child window");
        RECT r{};
        GetWindowRect(child, &r);
        RECT h{};
        GetWindowRect(host, &h);
        Check(r.left == h.left && r.top == h.top, "it lies at the host's corner");
        Check(WaitFor([&] { return ClientIs(child, 320, 240); }, limit), "it covers the host's client area");
        if (strcmp(settle, "-") != 0)
            Check(WaitFor([&] { return GetFileAttributesA(settle) != INVALID_FILE_ATTRIBUTES; }, limit),
                  "the program writes the file it was asked for");
        SetWindowPos(host, nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER);
        Check(WaitFor([&] { return ClientIs(child, 400, 300); }, limit), "it follows the host to 400 x 300");
        Check(WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT, "the program still runs with its host");
    }
    DestroyWindow(host);
    const bool ended = WaitFor([&] { return WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0; }, limit);
    Check(ended, "the program ends when the host is destroyed");
    if (!ended) TerminateProcess(process.hProcess, 99);
    DWORD code = 99;
    GetExitCodeProcess(process.hProcess, &code);
    printf("exit %lu\n", static_cast<unsigned long>(code));
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && strcmp(argv[1], "box") == 0) return AnswerBox(argv[2], atof(argv[3]));
    if (argc >= 5 && strcmp(argv[1], "preview") == 0) return HostPreview(atof(argv[2]), argv[3], argc - 4, argv + 4);
    fprintf(stderr, "usage: window_helper box CAPTION SECONDS | preview SECONDS FILE PROGRAM [ARGUMENTS...]\n");
    return 2;
}
