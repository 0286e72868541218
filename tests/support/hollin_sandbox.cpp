/*
 * Runs the built companion programs as child processes inside a scratch-folder sandbox and records
 * what they do. The constructor writes a recording xdg-open script into the folder's bin, and
 * InstallQuillon writes a recording quillon into Hollin. Start forks a child with XDG_DATA_HOME,
 * PATH and DISPLAY set and its output sent to files. Wait reaps it and loads those files into
 * lastOutput and lastError, and Run chains the two. Opened and QuillonStarts poll the scripts'
 * record files until enough lines appear or the timeout passes.
 */
#include "tests/support/hollin_sandbox.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

CHollinSandbox::CHollinSandbox() {
    // Each call appends one line: the argument count, ':', then the arguments joined by spaces.
    // One argument "a b" gives "1:a b"; two arguments a and b give "2:a b".
    folder.Write("bin/xdg-open", "#!/bin/sh\nprintf '%s:%s\\n' \"$#\" \"$*\" >> \"" +
                                     folder.Join("opened.txt") + "\"\n");
    // The script runs only if it is executable.
    chmod(folder.Join("bin/xdg-open").c_str(), 0755);
}

void CHollinSandbox::InstallQuillon() {
    // It writes to both output streams, so tests can see where they went, then appends one
    // "started" line per run for QuillonStarts to count.
    folder.Write("Hollin/quillon", "#!/bin/sh\necho quillon-output\necho quillon-error >&2\n"
                                   "echo started >> \"" + folder.Join("quillon.txt") + "\"\n");
    chmod(folder.Join("Hollin/quillon").c_str(), 0755);
}

pid_t CHollinSandbox::Start(const std::string& name, const std::vector<std::string>& args,
                            const std::string& display) {
    std::string program = std::string(LUMERIA_BIN_DIR) + "/" + name;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    // The pointers point into program and args, which are still alive when the child calls execv;
    // argv must end with a null pointer.
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // The sandbox's bin comes first, so its xdg-open is found before any other.
    std::string path = folder.Join("bin") + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");
    std::string errorFile = folder.Join("stderr.txt");
    std::string outputFile = folder.Join("stdout.txt");

    pid_t pid = fork();
    if (pid == 0) {
        setenv("XDG_DATA_HOME", folder.Path().c_str(), 1);
        setenv("PATH", path.c_str(), 1);
        // An empty display removes DISPLAY, so the program sees no X server.
        if (display.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", display.c_str(), 1);
        int err = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // _exit leaves the child without running the parent's atexit handlers or flushing its
        // copied stdio buffers.
        if (err < 0 || out < 0) _exit(127);
        dup2(err, 2);
        dup2(out, 1);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails.
        _exit(127);
    }
    // A failed fork returns -1, which Wait turns into -1.
    return pid;
}

int CHollinSandbox::Wait(pid_t pid) {
    if (pid <= 0) return -1;
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        // WNOHANG returns 0 while the child runs, so the loop polls every 5 ms.
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0) return -1;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Reaping after SIGKILL leaves no zombie; the failure is non-fatal, so the test goes
            // on.
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "program did not end within 20 s";
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The files are read only after exit, when they are complete; the timeout and error paths
    // leave lastError and lastOutput unchanged.
    lastError = folder.Read("stderr.txt");
    lastOutput = folder.Read("stdout.txt");
    // A program ended by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int CHollinSandbox::Run(const std::string& name, const std::vector<std::string>& args,
                        const std::string& display) {
    return Wait(Start(name, args, display));
}

void CHollinSandbox::Catalogue(const std::vector<std::string>& args) {
    std::vector<std::string> full = {"--system", folder.Path()};
    full.insert(full.end(), args.begin(), args.end());
    // ASSERT_EQ returns from this helper only, not from the calling test.
    ASSERT_EQ(Run("hollin-catalogue", full), 0) << lastError;
}

std::string CHollinSandbox::ScrambledId(int id) {
    EXPECT_EQ(Run("hollin-catalogue", {"scramble-id", std::to_string(id)}), 0);
    // at(0) throws std::out_of_range when the program printed no line.
    return SplitLines(lastOutput).at(0);
}

std::string CHollinSandbox::ScrambledVersion(int version) {
    EXPECT_EQ(Run("hollin-catalogue", {"scramble-version", std::to_string(version)}), 0);
    return SplitLines(lastOutput).at(0);
}

static std::vector<std::string> PollLines(const CScratchFolder& folder, const std::string& file,
                                          size_t expected, double timeout) {
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(int64_t(timeout * 1000));
    for (;;) {
        std::vector<std::string> lines = SplitLines(folder.Read(file));
        // At the deadline it returns what it has, which may be fewer lines than expected; callers
        // compare the count.
        if (lines.size() >= expected || std::chrono::steady_clock::now() > deadline) return lines;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::vector<std::string> CHollinSandbox::Opened(size_t expected, double timeout) {
    std::vector<std::string> addresses;
    for (const std::string& line : PollLines(folder, "opened.txt", expected, timeout)) {
        // Lines from calls with any other count are kept with a prefix, so an assertion shows
        // them: "2:a b" becomes "BAD ARGC:2:a b".
        if (line.compare(0, 2, "1:") == 0)
            addresses.push_back(line.substr(2));
        else
            addresses.push_back("BAD ARGC:" + line);
    }
    return addresses;
}

int CHollinSandbox::QuillonStarts(int expected, double timeout) {
    return int(PollLines(folder, "quillon.txt", size_t(expected), timeout).size());
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // A final line feed adds no empty line: "a\n\nb" gives "a", "", "b", "a\n" gives "a", and
    // empty text gives nothing.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}
