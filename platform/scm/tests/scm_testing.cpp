// The test daemon, service roles' command lines, and small service helpers.
#include "scm_testing.h"

#include "host/accounts.h"
#include "kernel32/commandline.h"
#include "testmachine.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace scmtest {
namespace {

std::string SelfPath() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

} // namespace

bool AllowServiceLogon(const std::string& account, const std::string& password) {
    int added = host::accounts::Add(account, password);
    auto found = host::accounts::Find(account);
    return (added == 0 || added == EEXIST) && found &&
           host::accounts::AddRights(host::accounts::SidOf(*found), {"SeServiceLogonRight"}) == 0;
}

void AdoptOrphans() {
    prctl(PR_SET_CHILD_SUBREAPER, 1);
}

void EndOrphanedServices() {
    pid_t self = getpid();
    pid_t session = getsid(0);
    DIR* proc = opendir("/proc");
    if (!proc)
        return;
    while (dirent* e = readdir(proc)) {
        pid_t pid = std::atoi(e->d_name);
        if (pid <= 0)
            continue;
        std::string stat = w32test::ReadHostFile("/proc/" + std::to_string(pid) + "/stat");
        size_t end = stat.rfind(')');
        int ppid = 0;
        if (end == std::string::npos ||
            std::sscanf(stat.c_str() + end + 1, " %*c %d", &ppid) != 1 || ppid != self)
            continue;
        if (getsid(pid) != session) { // a service: it has a session of its own
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    closedir(proc);
}

ToolRun RunTool(const std::vector<std::string>& args, bool unprivileged) {
    w32test::ProgramRun run = w32test::RunProgram(W32_TOOL_PATH, args, "", unprivileged, true);
    return ToolRun{run.code, run.out};
}

Daemon::Daemon() {
    AdoptOrphans();
    Start();
}

Daemon::~Daemon() {
    Kill();
    EndOrphanedServices();
}

bool Daemon::Start() {
    int pipe[2];
    if (::pipe(pipe) != 0)
        return false;
    pid_ = fork();
    if (pid_ == 0) {
        close(pipe[0]);
        dup2(pipe[1], 3);
        if (pipe[1] != 3)
            close(pipe[1]);
        execl(W32_SCM_PROGRAM, W32_SCM_PROGRAM, "--ready-fd=3", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipe[1]);
    answer_.clear();
    char buf[512];
    ssize_t n;
    while ((n = read(pipe[0], buf, sizeof buf)) > 0)
        answer_.append(buf, static_cast<size_t>(n));
    close(pipe[0]);
    ready_ = answer_ == "ready\n";
    if (!ready_)
        Reap();
    return ready_;
}

void Daemon::Reap() {
    if (pid_ > 0)
        waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

void Daemon::Kill() {
    if (pid_ > 0)
        kill(pid_, SIGKILL);
    Reap();
    ready_ = false;
}

bool Daemon::Restart() {
    Kill();
    return Start();
}

std::string RoleCommandLine(const std::string& role, const std::vector<std::string>& args) {
    std::vector<std::string> all = {SelfPath(), "--w32-role=" + role};
    all.insert(all.end(), args.begin(), args.end());
    return k32::JoinCommandLine(all);
}

bool CreateDemandService(const std::string& name, const std::string& commandLine,
                         const char* dependencies, const char* account) {
    Handle manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    Handle service =
        CreateServiceA(manager, name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                       SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                       commandLine.c_str(), nullptr, nullptr, dependencies, account, "");
    return service != nullptr;
}

DWORD StartNamed(const std::string& name) {
    Handle manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    Handle service = OpenServiceA(manager, name.c_str(), SERVICE_START);
    if (!service)
        return GetLastError();
    return StartServiceA(service, 0, nullptr) ? 0 : GetLastError();
}

SERVICE_STATUS StatusOf(const std::string& name) {
    SERVICE_STATUS status{};
    Handle manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    Handle service = OpenServiceA(manager, name.c_str(), SERVICE_QUERY_STATUS);
    if (!service || !QueryServiceStatus(service, &status))
        return SERVICE_STATUS{};
    return status;
}

bool WaitForState(const std::string& name, DWORD state, int limitMs) {
    return w32test::WaitUntil([&] { return StatusOf(name).dwCurrentState == state; }, limitMs);
}

std::string NoteFile(const std::string& name) {
    return std::string(std::getenv("W32_PREFIX")) + "/drive_c/" + name;
}

} // namespace scmtest
