// Starting a service's process with fork and exec, as its account, with the service's token.
#include "launch.h"

#include "host/errors.h"
#include "host/files.h"
#include "host/paths.h"
#include "host/processes.h"
#include "kernel32/commandline.h"
#include "kernel32/console.h"
#include "kernel32/processlaunch.h"
#include "advapi32/scm_protocol.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <linux/close_range.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace scm {
namespace {

// Everything the child needs, made before fork: after it, only async-signal-safe calls.
struct ChildPlan {
    std::string program, directory;
    std::vector<std::string> arguments, environment;
    std::vector<char*> argv, envp;
    Account account;
};

// What the child reports through its pipe when it cannot run the program.
struct ChildFailure {
    int stage; // 0: the program, 1: the account
    int err;
};

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts)
        pointers.push_back(&text[0]);
    pointers.push_back(nullptr);
    return pointers;
}

bool IsNamed(const std::string& entry, const std::string& name) {
    return entry.compare(0, name.size() + 1, name + "=") == 0;
}

std::vector<std::string> ServiceEnvironment(const std::string& commandLine,
                                            const std::string& serviceName,
                                            const std::string& token, const Account& account) {
    std::vector<std::string> replaced = {advapi::kServiceNameVariable,
                                         advapi::kServiceTokenVariable};
    if (account.switchUser)
        replaced.insert(replaced.end(), {"HOME", "USER", "LOGNAME"});
    std::vector<std::string> env;
    for (auto& entry : k32::ChildEnvironment(nullptr, commandLine, nullptr)) {
        bool drop = false;
        for (const auto& name : replaced)
            drop = drop || IsNamed(entry, name);
        if (!drop)
            env.push_back(entry);
    }
    std::string console; // services start without a console
    k32::ConsoleForChild(DETACHED_PROCESS, console);
    env.push_back(console);
    env.push_back(std::string(advapi::kServiceNameVariable) + "=" + serviceName);
    env.push_back(std::string(advapi::kServiceTokenVariable) + "=" + token);
    if (account.switchUser) {
        env.push_back("HOME=" + account.home);
        env.push_back("USER=" + account.user);
        env.push_back("LOGNAME=" + account.user);
    }
    return env;
}

[[noreturn]] void Report(int pipe, int stage, int err) {
    ChildFailure failure{stage, err};
    if (write(pipe, &failure, sizeof failure) < 0) {
        // the parent sees the pipe close without a report and takes the start for done
    }
    _exit(127);
}

[[noreturn]] void RunChild(ChildPlan& plan, int pipe) {
    setsid();
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s)
        sigaction(s, &byDefault, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd)
        dup2(null, fd);
    // Every other descriptor of the daemon (its socket, its lock) closes with the exec; the
    // pipe too, which tells the parent that the program runs.
    syscall(SYS_close_range, 3, ~0u, CLOSE_RANGE_CLOEXEC);
    if (chdir(plan.directory.c_str()) != 0 && chdir("/") != 0) {
        // a service runs on from wherever it is
    }
    const Account& a = plan.account;
    if (a.switchUser && (setgroups(a.groups.size(), a.groups.data()) != 0 || setgid(a.gid) != 0 ||
                         setuid(a.uid) != 0))
        Report(pipe, 1, errno);
    host::Execve(plan.program.c_str(), plan.argv.data(), plan.envp.data());
    Report(pipe, 0, errno);
}

DWORD ErrorOf(const ChildFailure& failure) {
    if (failure.stage == 1)
        return ERROR_SERVICE_LOGON_FAILED;
    return host::Win32ErrorFromErrno(failure.err);
}

// The child's report, or none once the program runs (the pipe closes with the exec). Read, as
// written, past the fault table: a fault meant for the start must not hide how it went.
bool ReadFailure(int pipe, ChildFailure& failure) {
    ssize_t n;
    do
        n = read(pipe, &failure, sizeof failure);
    while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(sizeof failure);
}

} // namespace

DWORD LaunchServiceProcess(const std::string& serviceName, const std::string& commandLine,
                           const Account& account, const std::string& token,
                           LaunchedProcess& launched) {
    k32::ProgramLookup program = k32::FindProgram(k32::ProgramToken(commandLine), false);
    if (program.error != ERROR_SUCCESS)
        return program.error;
    ChildPlan plan;
    plan.program = program.hostPath;
    plan.directory = host::ToHostPath("C:\\WINDOWS\\system32");
    plan.arguments = k32::SplitCommandLine(commandLine);
    if (plan.arguments.empty())
        plan.arguments.push_back(program.hostPath);
    plan.environment = ServiceEnvironment(commandLine, serviceName, token, account);
    plan.argv = Pointers(plan.arguments);
    plan.envp = Pointers(plan.environment);
    plan.account = account;
    int pipe[2];
    if (host::Pipe2(pipe, O_CLOEXEC) != 0)
        return host::Win32ErrorFromErrno(errno);
    pid_t pid = host::Fork();
    if (pid == 0)
        RunChild(plan, pipe[1]);
    host::Close(pipe[1]);
    if (pid < 0) {
        host::Close(pipe[0]);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    launched.record = k32::AdoptChild(pid);
    ChildFailure failure{};
    bool failed = ReadFailure(pipe[0], failure);
    host::Close(pipe[0]);
    if (failed) {
        launched.record->WaitForEnd(INFINITE);
        launched.record.reset();
        return ErrorOf(failure);
    }
    launched.pid = pid;
    launched.startTime = ProcessStartTime(pid);
    return ERROR_SUCCESS;
}

unsigned long long ProcessStartTime(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    size_t end = stat.rfind(')'); // the name before it may hold spaces and parentheses
    if (end == std::string::npos)
        return 0;
    unsigned long long startTime = 0;
    // After the name: state (field 3) up to the start time (field 22).
    const char* p = stat.c_str() + end + 1;
    for (int field = 3; field < 22 && *p; ++field) {
        while (*p == ' ')
            ++p;
        while (*p && *p != ' ')
            ++p;
    }
    std::sscanf(p, "%llu", &startTime);
    return startTime;
}

std::string NewToken() {
    unsigned char bytes[16] = {};
    size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0)
            got += static_cast<size_t>(n);
    }
    std::string token;
    char hex[3];
    for (unsigned char b : bytes) {
        std::snprintf(hex, sizeof hex, "%02x", b);
        token += hex;
    }
    return token;
}

} // namespace scm
