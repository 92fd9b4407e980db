// Test support for the service control manager: a daemon of the test machine, and services
// that are roles of the test binary.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace scmtest {

// Starts w32-scm for the current machine and waits until it accepts requests; stops it (the
// services run on) when the object goes.
class Daemon {
  public:
    Daemon();
    ~Daemon();
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;

    bool Ready() const { return ready_; }
    const std::string& Answer() const { return answer_; } // what the daemon said at its start
    int Pid() const { return pid_; }
    // Ends the daemon at once, as a crash would.
    void Kill();
    // Starts it again; true once it accepts requests.
    bool Restart();

  private:
    bool Start();
    void Reap();
    int pid_ = -1;
    bool ready_ = false;
    std::string answer_;
};

// Makes the test process the reaper of orphaned processes, so that service processes whose
// daemon has gone become its children; EndOrphanedServices ends and reaps them (and daemons
// that the w32 tool started), the processes of other sessions among its children.
void AdoptOrphans();
void EndOrphanedServices();

// A run of the built w32 tool, optionally as the unprivileged user nobody.
struct ToolRun {
    int code = -1;
    std::string out;
};
ToolRun RunTool(const std::vector<std::string>& args, bool unprivileged = false);

// The command line of a service that runs the test binary in a role.
std::string RoleCommandLine(const std::string& role, const std::vector<std::string>& args = {});

// A service handle that closes itself.
class Handle {
  public:
    Handle(SC_HANDLE handle = nullptr) : handle_(handle) {}
    ~Handle() {
        if (handle_)
            CloseServiceHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle& operator=(SC_HANDLE handle) {
        if (handle_)
            CloseServiceHandle(handle_);
        handle_ = handle;
        return *this;
    }
    operator SC_HANDLE() const { return handle_; }

  private:
    SC_HANDLE handle_;
};

// Creates an own-process service on demand start; true on success.
bool CreateDemandService(const std::string& name, const std::string& commandLine,
                         const char* dependencies = nullptr, const char* account = nullptr);

// Makes the machine's account of that name (bound to the host user of the same name), with the
// password and the right to log on as a service, as an administrator would before running a
// service under it; true on success.
bool AllowServiceLogon(const std::string& account, const std::string& password = "");

// Starts the service without arguments: 0, or the error of the open or the start.
DWORD StartNamed(const std::string& name);

// The service's status; dwCurrentState 0 when it cannot be queried.
SERVICE_STATUS StatusOf(const std::string& name);

// Polls until the service is in the state, within real milliseconds.
bool WaitForState(const std::string& name, DWORD state, int limitMs = 10000);

// A file below the machine's drive C: through which service roles tell the test what they saw.
std::string NoteFile(const std::string& name);

} // namespace scmtest
