/* Counts a GL program's frames: preloaded into it, this wraps glXSwapBuffers
 * and eglSwapBuffers (xscreensaver's hacks draw through EGL) and keeps the number of swaps so far in the file named by SWAP_COUNT_FILE
 * (rewritten on every swap, so it is right however the program ends). Used by
 * garden_cost.sh to measure programs that print no frame count of their own. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef void (*SwapFunction)(void*, unsigned long);
typedef unsigned int (*EglSwapFunction)(void*, void*);

static long swaps;
static int countFile = -1;

static void Count(void) {
    ++swaps;
    if (countFile < 0) {
        const char* path = getenv("SWAP_COUNT_FILE");
        if (!path) return;
        countFile = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (countFile < 0) return;
    }
    char text[32];
    int length = snprintf(text, sizeof(text), "%20ld\n", swaps);
    if (length > 0) (void)pwrite(countFile, text, (size_t)length, 0);
}

void glXSwapBuffers(void* display, unsigned long drawable) {
    static SwapFunction real;
    if (!real) real = (SwapFunction)dlsym(RTLD_NEXT, "glXSwapBuffers");
    if (real) real(display, drawable);
    Count();
}

unsigned int eglSwapBuffers(void* display, void* surface) {
    static EglSwapFunction real;
    if (!real) real = (EglSwapFunction)dlsym(RTLD_NEXT, "eglSwapBuffers");
    unsigned int result = real ? real(display, surface) : 0;
    Count();
    return result;
}
