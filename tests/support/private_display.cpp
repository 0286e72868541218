// Gives every test process an X server of its own.
//
// When LUMERIA_TEST_PRIVATE_X is set (ctest sets it for every test), the first
// thing a test program does is start an Xvfb on a free display number and
// point DISPLAY at it; the server goes away with the process. Windows, pixels
// read back and input sent with xdotool then never meet another test's, so
// the tests can run in parallel. Without the variable, DISPLAY is used as it is.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

class CPrivateDisplay {
public:
    CPrivateDisplay() : server(-1) {
        const char* wanted = getenv("LUMERIA_TEST_PRIVATE_X");
        if (!wanted || !wanted[0] || wanted[0] == '0') return;
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // Close the read end first: it may be descriptor 3 itself.
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        char arg0[] = "Xvfb", arg1[] = "-displayfd", arg2[] = "3", arg3[] = "-screen", arg4[] = "0",
             arg5[] = "1280x1024x24", arg6[] = "-nolisten", arg7[] = "tcp", arg8[] = "-noreset";
        // -noreset: without it the server resets whenever its last client
        // leaves, and a test that brings the engine down and up again can
        // find it refusing connections in between.
        char* argv[] = {arg0, arg1, arg2, arg3, arg4, arg5, arg6, arg7, arg8, nullptr};
        pid_t pid = -1;
        int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            return;
        }
        server = pid;
        // The server writes its display number once it accepts connections.
        char number[32] = {};
        size_t got = 0;
        while (got + 1 < sizeof(number)) {
            ssize_t n = read(fds[0], number + got, sizeof(number) - 1 - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += size_t(n);
            if (memchr(number, '\n', got)) break;
        }
        close(fds[0]);
        int display = atoi(number);
        if (got == 0) {
            fprintf(stderr, "private X server did not start\n");
            return;
        }
        char name[32];
        snprintf(name, sizeof(name), ":%d", display);
        setenv("DISPLAY", name, 1);
    }
    ~CPrivateDisplay() {
        if (server > 0) {
            // A server that does not leave within five seconds of SIGTERM
            // (seen on a loaded machine) is killed, so a test never hangs at exit.
            kill(server, SIGTERM);
            int status = 0;
            for (int waited = 0; waited < 500; ++waited) {
                if (waitpid(server, &status, WNOHANG) != 0) return;
                usleep(10000);
            }
            kill(server, SIGKILL);
            waitpid(server, &status, 0);
        }
    }

private:
    pid_t server;
};

CPrivateDisplay g_privateDisplay;

}  // namespace
