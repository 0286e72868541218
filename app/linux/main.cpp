// Lumeria's entry point: the program is LumeriaMain, which finds the product's
// record, loads the settings, picks the run mode and runs the garden.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/lumeria.h"
#include "engine/platform/linux/sys_session.h"

int main(int argc, char** argv) {
    // "--x11" anywhere picks the X server even in a Wayland session (through
    // XWayland); the rest of the command line is read as usual.
    std::vector<const char*> args;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--x11") == 0)
            Sys_WindowPreferX11();
        else
            args.push_back(argv[i]);
    }
    return LumeriaMain(int(args.size()), args.data(), getenv("XSCREENSAVER_WINDOW"));
}
