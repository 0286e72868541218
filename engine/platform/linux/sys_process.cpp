// Starting programs with posix_spawn; the contract is in sys_process.h.
#include "engine/platform/sys_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

extern char** environ;

// At most 32 children are tracked; a program started while every slot is taken is not remembered
// and is never reaped here.
static constexpr int kMaxChildren = 32;
static pid_t g_children[kMaxChildren];

void Sys_ReapPrograms() {
    // WNOHANG never blocks: a child that has exited is collected so it leaves no zombie, and any
    // nonzero result, an error included, frees its slot.
    for (pid_t& child : g_children) {
        if (child > 0 && waitpid(child, nullptr, WNOHANG) != 0) child = 0;
    }
}

static void Remember(pid_t pid) {
    for (pid_t& child : g_children) {
        if (child == 0) {
            child = pid;
            return;
        }
    }
}

// argv[0] is the program, then up to 14 arguments.
static bool Spawn(const char* program, const char* const* args, bool hidden, bool searchPath) {
    if (!program || !program[0]) return false;
    // Reaping first frees slots for this child.
    Sys_ReapPrograms();
    char* argv[16];
    int argc = 0;
    argv[argc++] = const_cast<char*>(program);
    // argc < 15 keeps room for the null at argv[15]; arguments past the fourteenth are dropped.
    for (int i = 0; args && args[i] && argc < 15; ++i) argv[argc++] = const_cast<char*>(args[i]);
    argv[argc] = nullptr;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (hidden) {
        // A hidden program gets /dev/null as its standard input, output and error.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = 0;
    int result = searchPath ? posix_spawnp(&pid, program, &actions, nullptr, argv, environ)
                            : posix_spawn(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) return false;
    Remember(pid);
    return true;
}

bool Sys_StartProgram(const char* path, const char* const* args, bool hidden) {
    return Spawn(path, args, hidden, false);
}

bool Sys_OpenAddress(const char* address) {
    if (!address || !address[0]) return false;
    const char* args[] = {address, nullptr};
    // posix_spawnp searches PATH for xdg-open.
    return Spawn("xdg-open", args, false, true);
}

bool Sys_IsProcessRunning(long pid) {
    // Rejects values that pid_t cannot represent before casting.
    if (pid <= 0 || pid != long(pid_t(pid))) return false;
    // Signal 0 only checks that the process exists; EPERM means it exists but belongs to another
    // user.
    return kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

bool Sys_SetEnvironment(const char* name, const char* value) {
    // Replaces any existing value of the variable.
    return name && name[0] && value && setenv(name, value, 1) == 0;
}
