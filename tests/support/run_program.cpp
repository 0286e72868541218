// Running the built programs from tests; see run_program.h.
#include "tests/support/run_program.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#ifndef _WIN32
extern char** environ;

namespace {

// The test's environment with the given entries applied.
std::vector<std::string> BuildEnvironment(const std::vector<std::string>& changes) {
    std::vector<std::string> result;
    for (char** e = environ; *e; ++e) result.push_back(*e);
    for (const std::string& change : changes) {
        bool remove = !change.empty() && change[0] == '-';
        std::string name = remove ? change.substr(1) : change.substr(0, change.find('='));
        for (size_t i = 0; i < result.size(); ++i) {
            if (result[i].compare(0, name.size() + 1, name + "=") == 0) {
                result.erase(result.begin() + long(i));
                --i;
            }
        }
        if (!remove) result.push_back(change);
    }
    return result;
}

std::vector<char*> PointerList(std::vector<std::string>& texts) {
    std::vector<char*> list;
    for (std::string& t : texts) list.push_back(t.data());
    list.push_back(nullptr);
    return list;
}

}  // namespace
#endif

std::string BinPath(const std::string& program) { return std::string(LUMERIA_BIN_DIR) + "/" + program; }

std::string ReadFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool WriteFileText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return bool(out);
}

bool WaitUntil(const std::function<bool()>& test, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (test()) return true;
        if (std::chrono::steady_clock::now() >= end) return test();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Programs are started with POSIX calls: the Windows suite runs none of its
// own (the end-to-end checks start Lumeria.scr from outside Wine).
#ifndef _WIN32
CProgramRun::CProgramRun() : pid(-1), ended(false), exited(false), exitCode(-1), termSignal(0) {}

CProgramRun::~CProgramRun() { Kill(); }

bool CProgramRun::Start(const std::string& program, const std::vector<std::string>& args,
                        const std::vector<std::string>& env, const std::string& workDir) {
    if (pid > 0) return false;
    output = std::make_unique<CScratchFolder>();

    std::vector<std::string> argTexts{program};
    argTexts.insert(argTexts.end(), args.begin(), args.end());
    std::vector<std::string> envTexts = BuildEnvironment(env);
    std::vector<char*> argv = PointerList(argTexts);
    std::vector<char*> envp = PointerList(envTexts);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::string outPath = output->Join("stdout"), errPath = output->Join("stderr");
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());

    pid_t child = -1;
    int rc = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    pid = child;
    ended = exited = false;
    exitCode = -1;
    termSignal = 0;
    return true;
}

bool CProgramRun::IsRunning() {
    if (pid <= 0 || ended) return false;
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == 0) return true;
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
    return WaitUntil([this] { return !IsRunning(); }, seconds);
}

void CProgramRun::Kill() {
    if (pid > 0 && IsRunning()) {
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ended = true;
        termSignal = SIGKILL;
    }
}

bool CProgramRun::Signal(int number) {
    return pid > 0 && IsRunning() && kill(pid, number) == 0;
}

std::string CProgramRun::Stdout() const { return output ? output->Read("stdout") : ""; }
std::string CProgramRun::Stderr() const { return output ? output->Read("stderr") : ""; }

SProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::vector<std::string>& env, double timeoutSeconds) {
    SProgramResult result{false, -1, "", ""};
    CProgramRun run;
    if (!run.Start(program, args, env)) {
        result.err = "cannot start " + program;
        return result;
    }
    result.finished = run.Wait(timeoutSeconds);
    run.Kill();
    if (run.Exited()) result.exitCode = run.ExitCode();
    result.out = run.Stdout();
    result.err = run.Stderr();
    return result;
}

bool CTestInstall::Install(const std::string& name, bool registerLumeria, int productId, int productVersion) {
    program = name;
    if (mkdir(ProgramFolder().c_str(), 0755) != 0 || mkdir(DataHome().c_str(), 0755) != 0) {
        error = "cannot create the install folders";
        return false;
    }
    std::error_code copyError;
    std::filesystem::copy_file(BinPath(name), ProgramPath(), copyError);
    if (copyError) {
        error = "cannot copy " + BinPath(name) + ": " + copyError.message();
        return false;
    }
    if (!registerLumeria) return true;
    SProgramResult add = RunProgram(BinPath("hollin-catalogue"),
                                    {"--system", DataHome(), "add-product", "0", std::to_string(productId),
                                     std::to_string(productVersion), "Lumeria", ProgramFolder()});
    if (add.exitCode != 0) {
        error = "hollin-catalogue add-product failed: " + add.err;
        return false;
    }
    return true;
}

bool CTestInstall::Start(CProgramRun& run, const std::vector<std::string>& args,
                         const std::vector<std::string>& env) const {
    std::vector<std::string> all{"XDG_DATA_HOME=" + DataHome()};
    all.insert(all.end(), env.begin(), env.end());
    return run.Start(ProgramPath(), args, all, ProgramFolder());
}

std::string CTestInstall::LogText(const std::string& appName) const {
    return ReadFileText(PathOf(appName + ".html"));
}
#endif
