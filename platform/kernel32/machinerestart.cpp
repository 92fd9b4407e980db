// The restart of the machine: its manager stopped, its programs ended, its moves, its manager
// started again (see machinerestart.h).
#include "machinerestart.h"

#include "../advapi32/service_request.h"
#include "../host/clock.h"
#include "../host/machine.h"
#include "../host/machineprocesses.h"
#include "../host/processes.h"

#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace k32 {
namespace {

// Real milliseconds that the ended processes may take to go.
const int kEndLimitMs = 10000;

// The caller and every process it runs under, to the host's first.
std::set<pid_t> CallerAndAncestors() {
    std::set<pid_t> spared;
    for (pid_t pid = getpid(); pid > 1 && spared.insert(pid).second;) {
        FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
        if (!stat)
            break;
        int parent = 0;
        bool read = std::fscanf(stat, "%*d (%*[^)]) %*c %d", &parent) == 1;
        std::fclose(stat);
        if (!read)
            break;
        pid = parent;
    }
    return spared;
}

// Ended once its pidfd is readable, which is when the whole process has exited: its first
// thread shows as a zombie while the others may still be on their way out, and a manager
// started again meanwhile would take the process up as a service's run still going.
bool HasExited(int pidfd) {
    pollfd end{pidfd, POLLIN, 0};
    return poll(&end, 1, 0) == 1;
}

void EndOtherProcesses() {
    std::set<pid_t> spared = CallerAndAncestors();
    std::vector<host::MachineProcess> processes;
    host::ListMachineProcesses(host::Machine().prefix, processes);
    std::vector<int> ended; // their pidfds
    for (const auto& p : processes) {
        if (spared.count(p.pid))
            continue;
        int pidfd = static_cast<int>(syscall(SYS_pidfd_open, p.pid, 0));
        if (pidfd < 0)
            continue; // gone already
        if (syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) == 0)
            ended.push_back(pidfd);
        else
            close(pidfd);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEndLimitMs);
    for (int pidfd : ended) {
        while (!HasExited(pidfd) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        close(pidfd);
    }
}

bool ManagerRuns() {
    advapi::MessageReader reply;
    return advapi::AskManager(advapi::RequestOf(advapi::ScmRequest::Identify), reply) == 0;
}

// The machine's tool, which knows how to stop and start the manager; its exit code.
int RunTool(const char* first, const char* second) {
    std::string tool = std::string(W32_TOOLS_DIRECTORY) + "/w32";
    char* argv[] = {const_cast<char*>(tool.c_str()), const_cast<char*>(first),
                    const_cast<char*>(second), nullptr};
    posix_spawn_file_actions_t quiet; // what the tool says is for a user at a terminal
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int failed = host::PosixSpawn(&pid, tool.c_str(), &quiet, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (failed)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

RestartReport EndMachineSession(MachineEnd end) {
    bool managed = ManagerRuns();
    if (managed && RunTool("machine", "stop") != 0)
        host::WriteMachineLog("restart: the service control manager did not stop when asked");
    EndOtherProcesses();
    if (end == MachineEnd::Shutdown)
        return {};
    RestartReport report = CarryOutRestartMoves();
    if (managed && RunTool("machine", "start") != 0)
        host::WriteMachineLog("restart: the service control manager did not start again");
    return report;
}

} // namespace k32
