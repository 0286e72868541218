#pragma once
// A sandboxed Hollin suite for tests of the companion programs.
//
// A scratch folder serves as XDG_DATA_HOME, so the suite lives in
// <scratch>/Hollin. Programs run by the sandbox find a recording "xdg-open"
// first on PATH (one line per call: the argument count, ':', the arguments)
// and, when installed, a recording "quillon" in the suite folder (one line per
// start; it also writes to its standard output and error, which must not
// reach the caller's when it is started hidden).

#include <string>
#include <sys/types.h>
#include <vector>

#include "tests/support/scratch_folder.h"

class CHollinSandbox {
public:
    CHollinSandbox();

    // Runs one of the built programs (name under LUMERIA_BIN_DIR) with the
    // sandbox's environment and waits for it (20 s at most, then it is
    // killed). display: the X display to use, empty for none. Returns the exit
    // status (-1 when it did not exit normally); standard error and output are
    // kept in lastError and lastOutput.
    int Run(const std::string& name, const std::vector<std::string>& args,
            const std::string& display = std::string());
    // Starts a program the same way without waiting; returns its process id.
    pid_t Start(const std::string& name, const std::vector<std::string>& args,
                const std::string& display);
    // Waits for a started program (20 s at most); its exit status or -1.
    int Wait(pid_t pid);

    // hollin-catalogue with the arguments; fails the test when it does not succeed.
    void Catalogue(const std::vector<std::string>& args);
    std::string ScrambledId(int id);
    std::string ScrambledVersion(int version);

    void InstallQuillon();
    // The addresses handed to xdg-open so far, after waiting up to timeout
    // seconds for at least expected of them. Each call must have had exactly
    // one argument (a call with another count is returned as "BAD ARGC:...").
    std::vector<std::string> Opened(size_t expected, double timeout = 10.0);
    // How often quillon was started, after waiting up to timeout seconds for
    // at least expected starts.
    int QuillonStarts(int expected, double timeout = 10.0);

    CScratchFolder folder;
    std::string    lastError;
    std::string    lastOutput;
};

// Lines of text (without their line feeds).
std::vector<std::string> SplitLines(const std::string& text);
