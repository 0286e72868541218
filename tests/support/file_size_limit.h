#pragma once
// A full disk for the test's own process: while a CFileSizeLimit lives, no
// file the process writes can grow past the limit. A write beyond it fails
// with EFBIG ("File too large") instead of raising SIGXFSZ, which is ignored
// meanwhile. Both are given back at destruction. Windows has no such limit
// for a process: the tests that fill the disk are Linux's.
#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>

class CFileSizeLimit {
public:
    explicit CFileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved);
        savedSignal = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~CFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, savedSignal);
    }
    CFileSizeLimit(const CFileSizeLimit&) = delete;
    CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;

    // False when the limit could not be set (the test cannot run).
    bool Active() const { return active; }

private:
    rlimit saved{};
    void (*savedSignal)(int) = SIG_DFL;
    bool active = false;
};
#endif
