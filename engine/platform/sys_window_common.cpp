// What every window backend shares: arithmetic with no window system in it
// (see sys_window.h).

#include "engine/platform/sys_window.h"

int Sys_RenderThreadsFor(int width, int height, int cores) {
    const long long pixels = (long long)(width > 0 ? width : 1) * (long long)(height > 0 ? height : 1);
    const long long perThread = 1 << 20;
    long long threads = (pixels + perThread - 1) / perThread;
    if (threads > cores) threads = cores;
    return threads < 1 ? 1 : int(threads);
}
