// w32 machine: the machine's service control manager daemon (w32-scm).
//
//   w32 machine start    starts the daemon in the background; returns once it accepts requests
//   w32 machine stop     stops the daemon (the services run on, and find its next start again)
//   w32 machine status   tells whether the daemon runs
//
// Exit code 0 on success, else 1 with the reason on stderr. The daemon is started past the fault
// table (host/faults.h): W32_FAULTS given to it is for the requests it serves.
#include "commands.h"

#include "../../advapi32/service_request.h"
#include "../../host/clock.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace w32tool {
namespace {

// Machine milliseconds that a stopping daemon may take to end.
const uint64_t kStopLimit = 30000;

std::string DaemonProgram() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string self = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    return self.substr(0, self.find_last_of('/') + 1) + "w32-scm";
}

// The daemon's pid, or 0 when none answers.
unsigned RunningDaemon() {
    advapi::MessageReader reply;
    if (advapi::AskManager(advapi::RequestOf(advapi::ScmRequest::Identify), reply) != 0)
        return 0;
    return reply.Number();
}

// The daemon runs in a session of its own with nothing but the pipe on which it says it is
// ready; it outlives this tool.
pid_t SpawnDaemon(const std::string& program, int readyFd) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    for (int fd = 0; fd < 3; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd ? O_WRONLY : O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, readyFd, 3);
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    std::string readyArgument = "--ready-fd=3";
    char* argv[] = {const_cast<char*>(program.c_str()), &readyArgument[0], nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

int Start() {
    if (unsigned pid = RunningDaemon()) {
        std::printf("The service control manager is already running (process %u).\n", pid);
        return 0;
    }
    std::string program = DaemonProgram();
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        std::perror("pipe");
        return 1;
    }
    pid_t pid = SpawnDaemon(program, pipe[1]);
    close(pipe[1]);
    std::string answer;
    char buf[512];
    ssize_t n;
    while (pid > 0 && (n = read(pipe[0], buf, sizeof buf)) > 0)
        answer.append(buf, static_cast<size_t>(n));
    close(pipe[0]);
    if (answer == "ready\n") {
        std::printf("The service control manager has started (process %d).\n", pid);
        return 0;
    }
    if (pid > 0)
        waitpid(pid, nullptr, 0);
    std::fprintf(stderr, "ERROR: %s\n",
                 pid > 0 ? answer.c_str() : ("cannot run " + program).c_str());
    return 1;
}

bool WaitForEnd(pid_t pid) {
    int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return true; // gone already
    auto limit = std::chrono::ceil<std::chrono::milliseconds>(host::RealDuration(kStopLimit));
    pollfd p{fd, POLLIN, 0};
    bool ended = poll(&p, 1, static_cast<int>(limit.count())) > 0;
    close(fd);
    return ended;
}

int Stop() {
    advapi::MessageReader reply;
    DWORD error = advapi::AskManager(advapi::RequestOf(advapi::ScmRequest::Shutdown), reply);
    if (error == RPC_S_SERVER_UNAVAILABLE) {
        std::fprintf(stderr, "ERROR: The service control manager is not running.\n");
        return 1;
    }
    if (error != 0) {
        std::fprintf(stderr, "ERROR: The service control manager refused to stop (error %lu).\n",
                     static_cast<unsigned long>(error));
        return 1;
    }
    if (!WaitForEnd(static_cast<pid_t>(reply.Number()))) {
        std::fprintf(stderr, "ERROR: The service control manager did not stop in time.\n");
        return 1;
    }
    std::printf("The service control manager has stopped.\n");
    return 0;
}

int Status() {
    if (unsigned pid = RunningDaemon()) {
        std::printf("The service control manager is running (process %u).\n", pid);
        return 0;
    }
    std::printf("The service control manager is not running.\n");
    return 1;
}

} // namespace

int MachineCommand(const Arguments& args) {
    const std::string operation = args.empty() ? "" : args[0];
    if (args.size() == 1 && strcasecmp(operation.c_str(), "start") == 0)
        return Start();
    if (args.size() == 1 && strcasecmp(operation.c_str(), "stop") == 0)
        return Stop();
    if (args.size() == 1 && strcasecmp(operation.c_str(), "status") == 0)
        return Status();
    std::fprintf(stderr, "usage: w32 machine start | stop | status\n");
    return 1;
}

} // namespace w32tool
