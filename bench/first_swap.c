/* When did a GL program show its first frame? Preloaded into it, this wraps
 * the buffer swaps (SDL's, GLX's and EGL's) and, after the first swap
 * returns, writes the wall-clock time in nanoseconds (CLOCK_REALTIME) to the
 * file named by FIRST_SWAP_FILE. Used by garden_speed.sh, which takes the time
 * just before starting the program, to measure start to first frame. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static int written;

static void Note(void) {
    if (written) return;
    written = 1;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const char* path = getenv("FIRST_SWAP_FILE");
    if (!path) return;
    int file = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0) return;
    char text[32];
    int length = snprintf(text, sizeof(text), "%lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
    if (length > 0) (void)write(file, text, (size_t)length);
    close(file);
}

void SDL_GL_SwapWindow(void* window) {
    static void (*real)(void*);
    if (!real) real = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    if (real) real(window);
    Note();
}

void glXSwapBuffers(void* display, unsigned long drawable) {
    static void (*real)(void*, unsigned long);
    if (!real) real = (void (*)(void*, unsigned long))dlsym(RTLD_NEXT, "glXSwapBuffers");
    if (real) real(display, drawable);
    Note();
}

unsigned int eglSwapBuffers(void* display, void* surface) {
    static unsigned int (*real)(void*, void*);
    if (!real) real = (unsigned int (*)(void*, void*))dlsym(RTLD_NEXT, "eglSwapBuffers");
    unsigned int result = real ? real(display, surface) : 0;
    Note();
    return result;
}
