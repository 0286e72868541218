#pragma once
// Running the built programs from tests.
//
// CTestInstall makes a private installation in a fresh temporary folder:
// "<folder>/garden" holds a copy of a built program (from LUMERIA_BIN_DIR),
// and "<folder>/xdg" is the XDG_DATA_HOME whose Hollin catalogue registers
// Lumeria (written with the real hollin-catalogue tool). The program writes
// its log, settings and configuration beside itself, so every test sees its
// own files. The folder is removed when the install is destroyed.
//
// CProgramRun starts a program with arguments and extra environment, its
// standard output and error going to files, and lets the test poll it, wait
// for it with a timeout, and kill it. A run still going at destruction is
// killed, so a failing test never leaves a program behind.
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"

// Where the build puts the programs.
std::string BinPath(const std::string& program);

// The whole content of a file ("" when it cannot be read).
std::string ReadFileText(const std::string& path);
bool        WriteFileText(const std::string& path, const std::string& text);

// Polls test every 20 ms until it holds or the time is up; true when it held.
bool WaitUntil(const std::function<bool()>& test, double seconds);

class CProgramRun {
public:
    CProgramRun();
    ~CProgramRun();
    CProgramRun(const CProgramRun&) = delete;
    CProgramRun& operator=(const CProgramRun&) = delete;

    // Starts program with args. env holds "NAME=VALUE" entries that replace or
    // add to the test's own environment ("NAME=" with nothing after the sign
    // is kept as an empty value; "-NAME" removes NAME). workDir "" keeps ours.
    bool Start(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& env = {}, const std::string& workDir = "");
    // True while the program runs (reaps it once it has ended).
    bool IsRunning();
    // Waits for the end; true when the program ended within the time.
    bool Wait(double seconds);
    // Ends the program with SIGKILL and reaps it.
    void Kill();
    // Sends a signal to the running program; false when it is not running.
    bool Signal(int number);

    bool        Exited() const { return exited; }          // ended by itself (not by a signal)
    int         ExitCode() const { return exitCode; }      // valid when Exited()
    int         TermSignal() const { return termSignal; }  // signal that ended it, or 0
    std::string Stdout() const;
    std::string Stderr() const;

private:
    pid_t       pid;
    void*       process;   // Windows: the process's handle
    bool        ended;
    bool        exited;
    int         exitCode;
    int         termSignal;
    std::unique_ptr<CScratchFolder> output;   // standard output and error of the last start
};

// Runs a program to its end (killed after timeout seconds). Returns the run
// for its exit code and output.
struct SProgramResult {
    bool        finished;   // ended by itself within the time
    int         exitCode;   // -1 when it did not exit normally
    std::string out;
    std::string err;
};
SProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::vector<std::string>& env = {}, double timeoutSeconds = 30);

class CTestInstall {
public:
    CTestInstall() = default;
    CTestInstall(const CTestInstall&) = delete;
    CTestInstall& operator=(const CTestInstall&) = delete;

    // Copies the built program into the garden folder; with registerLumeria,
    // also writes Lumeria's catalogue record (kind 0, the garden folder as its
    // installation folder). False (with a reason in Error()) on failure.
    bool Install(const std::string& program = "lumeria", bool registerLumeria = true,
                 int productId = 7, int productVersion = 100);

    // Starts the installed program with XDG_DATA_HOME pointing at the install.
    bool Start(CProgramRun& run, const std::vector<std::string>& args,
               const std::vector<std::string>& env = {}) const;

    std::string Folder() const { return folder.Path(); }
    std::string ProgramFolder() const { return folder.Join("garden"); }
    std::string DataHome() const { return folder.Join("xdg"); }
    std::string ProgramPath() const { return ProgramFolder() + "/" + program; }
    // A file beside the program.
    std::string PathOf(const std::string& name) const { return ProgramFolder() + "/" + name; }
    // The HTML log of the application named appName.
    std::string LogText(const std::string& appName = "Lumeria") const;
    const std::string& Error() const { return error; }

private:
    CScratchFolder folder;
    std::string    program;
    std::string error;
};
