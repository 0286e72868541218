/* Counts a GL program's frames, and can pace them. Preloaded into a program,
 * this wraps the buffer swaps (SDL's, GLX's and EGL's: xscreensaver's hacks
 * draw through EGL) and keeps, in the file named by SWAP_COUNT_FILE, the
 * number of swaps so far and the monotonic clock's nanoseconds at the end of
 * the last one ("COUNT NANOSECONDS", rewritten on every swap, so it is right
 * however the program ends). Two readings give the frames delivered between
 * two swaps and the exact time they took.
 *
 * With SWAP_PACE_FPS set to a rate above 0, each swap then waits until the
 * next frame is due on a schedule at that rate (frame n due n / rate seconds
 * after the schedule's start; a frame more than one frame late starts the
 * schedule again), so that a program with no cap of its own runs at that
 * rate as long as it can keep up. Used by garden_cost.sh to measure programs
 * that print no frame count of their own, at equal frame rates. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static long swaps;
static int countFile = -1;
static __thread int inside;   /* a swap wrapper is running: an inner swap is the same frame */

static long long Now(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

static void Count(void) {
    ++swaps;
    const long long now = Now();
    if (countFile < 0) {
        const char* path = getenv("SWAP_COUNT_FILE");
        if (path) countFile = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    if (countFile >= 0) {
        char text[48];
        int length = snprintf(text, sizeof(text), "%20ld %20lld\n", swaps, now);
        if (length > 0) (void)pwrite(countFile, text, (size_t)length, 0);
    }

    static long long origin, next, rate = -1;
    if (rate < 0) {
        const char* pace = getenv("SWAP_PACE_FPS");
        rate = pace ? atoll(pace) : 0;
        if (rate < 0) rate = 0;
    }
    if (rate == 0) return;
    const long long frame = 1000000000LL / rate;
    if (swaps == 1 || now - (origin + next * 1000000000LL / rate) > frame) {
        origin = now;
        next = 0;
    }
    ++next;
    if (next >= rate) {   /* rate frames take exactly a second */
        origin += 1000000000LL;
        next -= rate;
    }
    const long long due = origin + next * 1000000000LL / rate;
    struct timespec until = {(time_t)(due / 1000000000LL), (long)(due % 1000000000LL)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, NULL) == EINTR) {
    }
}

void SDL_GL_SwapWindow(void* window) {
    static void (*real)(void*);
    if (!real) real = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    ++inside;
    if (real) real(window);
    --inside;
    Count();
}

void glXSwapBuffers(void* display, unsigned long drawable) {
    static void (*real)(void*, unsigned long);
    if (!real) real = (void (*)(void*, unsigned long))dlsym(RTLD_NEXT, "glXSwapBuffers");
    ++inside;
    if (real) real(display, drawable);
    --inside;
    if (!inside) Count();
}

unsigned int eglSwapBuffers(void* display, void* surface) {
    static unsigned int (*real)(void*, void*);
    if (!real) real = (unsigned int (*)(void*, void*))dlsym(RTLD_NEXT, "eglSwapBuffers");
    ++inside;
    unsigned int result = real ? real(display, surface) : 0;
    --inside;
    if (!inside) Count();
    return result;
}
