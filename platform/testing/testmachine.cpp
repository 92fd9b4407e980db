// The throw-away machine and the self re-running child processes of the tests.
//
// Its host calls go past the fault table (host/faults.h): a test's harness must not fail under
// the faults the test injects.
#include "testmachine.h"

#include "../host/machine.h"
#include "../host/machinenetwork.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace w32test {
namespace {

std::map<std::string, ChildRole>& Roles() {
    static std::map<std::string, ChildRole> roles;
    return roles;
}

void RemoveTree(const std::string& path) {
    if (path.size() < 8 || path.find("/w32test-") == std::string::npos)
        return; // never remove anything but our own prefixes
    pid_t pid = fork();
    if (pid == 0) {
        execlp("rm", "rm", "-rf", path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status;
    waitpid(pid, &status, 0);
}

} // namespace

TestMachine::TestMachine(const std::string& config) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/w32test-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    prefix_ = mkdtemp(buf.data());
    if (const char* old = std::getenv("W32_PREFIX")) {
        previous_ = old;
        hadPrevious_ = true;
    }
    host::WriteMachineConfig(prefix_, config);
    setenv("W32_PREFIX", prefix_.c_str(), 1);
    host::ReloadMachine();
    host::Machine();
}

TestMachine::~TestMachine() {
    if (hadPrevious_)
        setenv("W32_PREFIX", previous_.c_str(), 1);
    else
        unsetenv("W32_PREFIX");
    host::ReloadMachine();
    std::string failure;
    if (!host::RemoveMachineNetwork(prefix_, failure))
        std::fprintf(stderr, "w32test: %s\n", failure.c_str());
    RemoveTree(prefix_);
}

std::string TestMachine::HostPath(const std::string& relative) const {
    std::string p = prefix_ + "/drive_c/";
    for (char c : relative)
        p += c == '\\' ? '/' : c;
    return p;
}

void TestMachine::Configure(const std::string& config) {
    host::WriteMachineConfig(prefix_, config);
    host::ReloadMachine();
}

bool RegisterChildRole(const std::string& name, ChildRole role) {
    Roles()[name] = std::move(role);
    return true;
}

int Child::Wait() {
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void Child::Kill(int signal) {
    if (pid > 0)
        kill(pid, signal);
}

Child StartChild(const std::string& role, const std::vector<std::string>& args) {
    return StartChildOn("", role, args);
}

Child StartChildOn(const std::string& prefix, const std::string& role,
                   const std::vector<std::string>& args) {
    Child child;
    child.pid = fork();
    if (child.pid == 0) {
        if (!prefix.empty())
            setenv("W32_PREFIX", prefix.c_str(), 1);
        setenv("W32_TEST_ROLE", role.c_str(), 1);
        std::vector<char*> argv;
        std::string self = "/proc/self/exe";
        argv.push_back(const_cast<char*>(self.c_str()));
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    return child;
}

int RunChild(const std::string& role, const std::vector<std::string>& args) {
    return StartChild(role, args).Wait();
}

bool BecomeNobody() {
    std::string failure; // nobody could not join the machine's own network later
    if (!host::EnterNetworkOfMachineAt(host::PrefixFromEnvironment(), failure))
        return false;
    const struct passwd* nobody = getpwnam("nobody");
    return nobody && setgroups(0, nullptr) == 0 && setgid(nobody->pw_gid) == 0 &&
           setuid(nobody->pw_uid) == 0;
}

ProgramRun RunProgram(const std::string& path, const std::vector<std::string>& args,
                      const std::string& input, bool unprivileged, bool mergeErrors) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/w32test-run-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    ProgramRun run;
    if (!mkdtemp(buf.data()))
        return run;
    std::string dir = buf.data(), in = dir + "/in", out = dir + "/out", err = dir + "/err";
    WriteHostFile(in, input);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(open(in.c_str(), O_RDONLY), 0);
        dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644), 1);
        if (mergeErrors)
            dup2(1, 2);
        else
            dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        if (unprivileged && !BecomeNobody())
            _exit(120);
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.code = WEXITSTATUS(status);
    run.out = ReadHostFile(out);
    run.err = ReadHostFile(err);
    RemoveTree(dir);
    return run;
}

std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteHostFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

bool WaitUntil(const std::function<bool()>& predicate, int limitMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (std::chrono::steady_clock::now() < end) {
        if (predicate())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return predicate();
}

// Run by the test main before GoogleTest: a child started in a role runs only that role.
int RunRoleIfChild(int argc, char** argv) {
    const char* role = std::getenv("W32_TEST_ROLE");
    if (!role)
        return -1;
    std::string name = role;
    unsetenv("W32_TEST_ROLE");
    auto it = Roles().find(name);
    if (it == Roles().end())
        return 126;
    return it->second(std::vector<std::string>(argv + 1, argv + argc));
}

} // namespace w32test
