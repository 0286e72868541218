// Running the built programs from tests; see run_program.h.
#include "tests/support/run_program.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#else
#include <windows.h>

#include "engine/platform/win32/win32_process.h"
#endif

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#ifndef _WIN32
// POSIX has the program declare environ itself. BuildEnvironment copies it so the child starts
// from the test's own variables.
extern char** environ;

namespace {

// The test's environment with the given entries applied.
std::vector<std::string> BuildEnvironment(const std::vector<std::string>& changes) {
    // Changes apply in order, so a later entry for the same name wins. With "A=1" then "A=2", the
    // first is appended, then erased by the second, leaving only "A=2" at the end of the list.
    std::vector<std::string> result;
    for (char** e = environ; *e; ++e) result.push_back(*e);
    for (const std::string& change : changes) {
        // A leading '-' removes the name. Otherwise the name is everything before the first '=',
        // or the whole text when there is no '='; such a text is then added as it stands.
        bool remove = !change.empty() && change[0] == '-';
        std::string name = remove ? change.substr(1) : change.substr(0, change.find('='));
        for (size_t i = 0; i < result.size(); ++i) {
            // Matching "NAME=" rather than NAME keeps "PATH" from also removing "PATHEXT=...". The
            // comparison is case-sensitive.
            if (result[i].compare(0, name.size() + 1, name + "=") == 0) {
                result.erase(result.begin() + long(i));
                // Steps back so the entry shifted into slot i is checked too, which removes every
                // duplicate. At i = 0 the unsigned wrap is undone by the loop's ++i.
                --i;
            }
        }
        if (!remove) result.push_back(change);
    }
    return result;
}

// Pointers into texts, ending in the null entry that argv and envp need. texts must stay alive and
// unchanged until the spawn, since growing a string could move its characters.
std::vector<char*> PointerList(std::vector<std::string>& texts) {
    std::vector<char*> list;
    for (std::string& t : texts) list.push_back(t.data());
    list.push_back(nullptr);
    return list;
}

}  // namespace
#endif

// Joins with '/' on every system. LUMERIA_BIN_DIR comes from the build.
std::string BinPath(const std::string& program) { return std::string(LUMERIA_BIN_DIR) + "/" + program; }

std::string ReadFileText(const std::string& path) {
    // Binary mode so line endings reach the test unchanged on Windows.
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool WriteFileText(const std::string& path, const std::string& text) {
    // Truncates an existing file. The result is false when the file could not be opened or
    // written.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return bool(out);
}

bool WaitUntil(const std::function<bool()>& test, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        // Checked before the first sleep, so a condition that already holds costs no delay.
        if (test()) return true;
        // One last check after the deadline lets a condition that turned true during the final 20
        // ms sleep still count. With seconds 0 the test runs twice and never sleeps.
        if (std::chrono::steady_clock::now() >= end) return test();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

#ifndef _WIN32
CProgramRun::CProgramRun()
    : pid(-1), process(nullptr), ended(false), exited(false), exitCode(-1), termSignal(0) {}

CProgramRun::~CProgramRun() { Kill(); }

bool CProgramRun::Start(const std::string& program, const std::vector<std::string>& args,
                        const std::vector<std::string>& env, const std::string& workDir) {
    // pid is set by a successful start and never reset here, so on this side each object runs at
    // most one program.
    if (pid > 0) return false;
    // Each start gets a fresh folder for its output. Replacing the pointer deletes the previous
    // folder with its files.
    output = std::make_unique<CScratchFolder>();

    // argv[0] is the program path as given.
    std::vector<std::string> argTexts{program};
    argTexts.insert(argTexts.end(), args.begin(), args.end());
    std::vector<std::string> envTexts = BuildEnvironment(env);
    std::vector<char*> argv = PointerList(argTexts);
    std::vector<char*> envp = PointerList(envTexts);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input reads from /dev/null, so a program that reads it gets end of file at once
    // instead of waiting on the test's terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::string outPath = output->Join("stdout"), errPath = output->Join("stderr");
    // File actions run in the child in the order they were added, so the output files are opened
    // before any change of working directory.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The _np action is a non-portable extension. An empty workDir leaves the child in the test's
    // directory.
    if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());

    pid_t child = -1;
    // posix_spawn takes program as a path and does not search PATH. It returns an error number
    // instead of setting errno.
    int rc = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    // The actions are destroyed on both paths. After a failure, pid and the end fields are left as
    // they were.
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    pid = child;
    ended = exited = false;
    exitCode = -1;
    termSignal = 0;
    return true;
}

bool CProgramRun::IsRunning() {
    // ended latches after the first reap. A reaped pid must not be waited on again, and this check
    // keeps later calls from doing so.
    if (pid <= 0 || ended) return false;
    int status = 0;
    // WNOHANG gives 0 while the child runs, the pid once it is reaped, and -1 on error.
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == 0) return true;
    // Any result other than 0 ends the run. An error return leaves exited false and termSignal 0,
    // so the run counts as neither exited nor signalled.
    ended = true;
    if (r == pid && WIFEXITED(status)) {
        exited = true;
        exitCode = WEXITSTATUS(status);
    } else if (r == pid && WIFSIGNALED(status)) {
        termSignal = WTERMSIG(status);
    }
    return false;
}

bool CProgramRun::Wait(double seconds) {
    if (pid <= 0) return false;
    // WaitUntil calls IsRunning every 20 ms. That call also reaps the child and records how it
    // ended.
    return WaitUntil([this] { return !IsRunning(); }, seconds);
}

void CProgramRun::Kill() {
    // Only a program still running is killed, so one that ended by itself keeps its exit code and
    // Exited().
    if (pid > 0 && IsRunning()) {
        kill(pid, SIGKILL);
        int status = 0;
        // A blocking wait reaps the child so no zombie stays. The status is not read; termSignal
        // is set to SIGKILL directly.
        waitpid(pid, &status, 0);
        ended = true;
        termSignal = SIGKILL;
    }
}

bool CProgramRun::Signal(int number) {
    // IsRunning first reaps a child that has ended, so no signal goes to a pid that could already
    // belong to another process.
    return pid > 0 && IsRunning() && kill(pid, number) == 0;
}

// Reads the file anew on each call, so output written since the last call shows. Before any start
// there is no folder and the text is empty.
std::string CProgramRun::Stdout() const { return output ? output->Read("stdout") : ""; }
std::string CProgramRun::Stderr() const { return output ? output->Read("stderr") : ""; }

#else
// Windows: CreateProcess with the arguments quoted as the C runtime parses
// them back, the standard streams in files; a program named without its
// extension is found as "<name>.exe".
CProgramRun::CProgramRun()
    : pid(-1), process(nullptr), ended(false), exited(false), exitCode(-1), termSignal(0) {}

// Kill and IsRunning both use the handle, so it is closed only after them.
CProgramRun::~CProgramRun() {
    Kill();
    if (process) CloseHandle(process);
}

bool CProgramRun::Start(const std::string& program, const std::vector<std::string>& args,
                        const std::vector<std::string>& env, const std::string& workDir) {
    // Unlike the POSIX side, a handle from an ended run is closed here, and the object can start
    // again.
    if (process && IsRunning()) return false;
    if (process) CloseHandle(process);
    process = nullptr;
    output = std::make_unique<CScratchFolder>();
    std::string path = program;
    // find_last_of gives npos when there is no separator, and npos + 1 wraps to 0, so the whole
    // name is searched. Only a dot after the last separator counts: "v1.2/tool" becomes
    // "v1.2/tool.exe", while "bin/tool.exe" is kept.
    if (path.find('.', path.find_last_of("/\\") + 1) == std::string::npos) path += ".exe";
    std::vector<const char*> list;
    for (const std::string& a : args) list.push_back(a.c_str());
    list.push_back(nullptr);
    // Windows limits a command line to 32767 characters, so the buffer holds the longest line plus
    // its null.
    std::vector<char> line(32768);
    if (!Win32_CommandLine(path.c_str(), list.data(), line.data(), int(line.size()))) return false;

    // The environment block: our variables with the changes, each "NAME=VALUE\0", then "\0".
    std::vector<std::string> variables;
    if (char* block = GetEnvironmentStringsA()) {
        // The block is a run of NUL-terminated strings ended by an empty one. Each step skips a
        // string and its NUL.
        for (const char* v = block; *v; v += strlen(v) + 1) variables.push_back(v);
        FreeEnvironmentStringsA(block);
    }
    for (const std::string& change : env) {
        const bool remove = !change.empty() && change[0] == '-';
        const std::string name = remove ? change.substr(1) : change.substr(0, change.find('='));
        for (size_t i = 0; i < variables.size(); ++i) {
            // Windows variable names ignore case, so "path=" matches "Path=" here, unlike the
            // POSIX side.
            if (_strnicmp(variables[i].c_str(), (name + "=").c_str(), name.size() + 1) == 0) {
                variables.erase(variables.begin() + long(i));
                --i;
            }
        }
        if (!remove) variables.push_back(change);
    }
    std::vector<char> block;
    // Each string is copied with its own NUL (size + 1). The 0 pushed after the loop ends the
    // block.
    for (const std::string& v : variables) block.insert(block.end(), v.c_str(), v.c_str() + v.size() + 1);
    block.push_back(0);

    // Inheritable handles, together with bInheritHandles TRUE in CreateProcessA, let the child use
    // these files as its standard streams.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE in = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    // CREATE_ALWAYS truncates an old file. FILE_SHARE_READ lets Stdout read the file while the
    // child still holds it open.
    HANDLE out = CreateFileA(output->Join("stdout").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0,
                             nullptr);
    HANDLE err = CreateFileA(output->Join("stderr").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0,
                             nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION started{};
    const BOOL ok = CreateProcessA(path.c_str(), line.data(), nullptr, nullptr, TRUE, 0, block.data(),
                                   workDir.empty() ? nullptr : workDir.c_str(), &startup, &started);
    // The child holds its own copies, so ours are closed whether or not it started. A failed
    // CreateFileA gives INVALID_HANDLE_VALUE, which is skipped.
    for (HANDLE h : {in, out, err})
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (!ok) return false;
    // Only the process handle is kept, for polling and killing.
    CloseHandle(started.hThread);
    process = started.hProcess;
    pid = pid_t(started.dwProcessId);
    ended = exited = false;
    exitCode = -1;
    termSignal = 0;
    return true;
}

bool CProgramRun::IsRunning() {
    if (!process || ended) return false;
    // A zero timeout only polls.
    if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) return true;
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    ended = true;
    // Kill sets termSignal before it calls here. A terminated process therefore does not count as
    // exited, while exitCode still gets the system's code.
    exited = termSignal == 0;
    exitCode = int(code);
    return false;
}

bool CProgramRun::Wait(double seconds) {
    if (!process) return false;
    return WaitUntil([this] { return !IsRunning(); }, seconds);
}

// Ended as by SIGKILL: the exit code is the system's, and Exited() is false.
void CProgramRun::Kill() {
    if (process && IsRunning()) {
        // GetExitCodeProcess reports this 1 once the process has ended.
        TerminateProcess(process, 1);
        WaitForSingleObject(process, INFINITE);
        // Set before IsRunning so that call records the end as a kill rather than an exit.
        termSignal = 9;
        IsRunning();
        exited = false;
    }
}

// Windows has no signals to send to another process.
bool CProgramRun::Signal(int) { return false; }

std::string CProgramRun::Stdout() const { return output ? output->Read("stdout") : ""; }
std::string CProgramRun::Stderr() const { return output ? output->Read("stderr") : ""; }
#endif

SProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::vector<std::string>& env, double timeoutSeconds) {
    // exitCode stays -1 unless the program exits by itself.
    SProgramResult result{false, -1, "", ""};
    CProgramRun run;
    if (!run.Start(program, args, env)) {
        // A failed start is reported in err, with finished false and no output.
        result.err = "cannot start " + program;
        return result;
    }
    result.finished = run.Wait(timeoutSeconds);
    // Kill ends only a program that outlived the timeout. That program counts as neither finished
    // nor exited, so exitCode stays -1.
    run.Kill();
    if (run.Exited()) result.exitCode = run.ExitCode();
    // Read after Kill, so the program has stopped writing.
    result.out = run.Stdout();
    result.err = run.Stderr();
    return result;
}

#ifndef _WIN32   // the Linux catalogue tool installs
bool CTestInstall::Install(const std::string& name, bool registerLumeria, int productId, int productVersion) {
    program = name;
    // mkdir fails on an existing folder, so each install object can be installed only once. The ||
    // stops at the first failure.
    if (mkdir(ProgramFolder().c_str(), 0755) != 0 || mkdir(DataHome().c_str(), 0755) != 0) {
        error = "cannot create the install folders";
        return false;
    }
    std::error_code copyError;
    // Without options, copy_file fails when the target exists. Passing the error code keeps it
    // from throwing.
    std::filesystem::copy_file(BinPath(name), ProgramPath(), copyError);
    if (copyError) {
        error = "cannot copy " + BinPath(name) + ": " + copyError.message();
        return false;
    }
    if (!registerLumeria) return true;
    // Runs the real catalogue tool on this install's data home, with RunProgram's default 30 s
    // timeout.
    SProgramResult add = RunProgram(BinPath("hollin-catalogue"),
                                    {"--system", DataHome(), "add-product", "0", std::to_string(productId),
                                     std::to_string(productVersion), "Lumeria", ProgramFolder()});
    // A timeout or crash leaves exitCode -1, which also fails here. add.err then holds the tool's
    // standard error.
    if (add.exitCode != 0) {
        error = "hollin-catalogue add-product failed: " + add.err;
        return false;
    }
    return true;
}

bool CTestInstall::Start(CProgramRun& run, const std::vector<std::string>& args,
                         const std::vector<std::string>& env) const {
    // XDG_DATA_HOME comes first, so an entry for it in env is applied later and wins.
    std::vector<std::string> all{"XDG_DATA_HOME=" + DataHome()};
    all.insert(all.end(), env.begin(), env.end());
    // The program runs in its own folder.
    return run.Start(ProgramPath(), args, all, ProgramFolder());
}

std::string CTestInstall::LogText(const std::string& appName) const {
    // The text is empty when the log does not exist.
    return ReadFileText(PathOf(appName + ".html"));
}
#endif
