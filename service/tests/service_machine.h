// Test support: an installation on a throw-away machine with its own service control manager, and
// VornatService as the service "Vornat Server" on it.
#pragma once

#include "installation.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace servicetest {

extern const char* const serviceName; // "Vornat Server"

// The program as the installation registers it: "<InstallDir>bin\VornatService.exe".
extern const char* const serviceProgram;

// A listening socket on a free port of 127.0.0.1: the database that the service waits for.
class DatabasePort {
  public:
    DatabasePort();
    ~DatabasePort();
    DatabasePort(const DatabasePort&) = delete;
    DatabasePort& operator=(const DatabasePort&) = delete;
    int Number() const { return port_; }

  private:
    int socket_ = -1;
    int port_ = 0;
};

// A machine with an installation whose database port answers, and its service control manager
// started with "w32 machine start". When it goes it stops the manager and ends every process
// of the machine, also when a test fails half-way.
class ServiceMachine {
  public:
    // config: the machine.conf text; layoutOptions: extra options of the layout command.
    ServiceMachine(const std::string& config, const std::vector<std::string>& layoutOptions = {});
    ~ServiceMachine();
    ServiceMachine(const ServiceMachine&) = delete;
    ServiceMachine& operator=(const ServiceMachine&) = delete;

    servertest::Installation& Installation() { return *installation_; }
    bool ManagerRunning() const { return managerRunning_; }
    std::string ManagerLog() const; // the daemon's log, for failure messages

    // Creates an own-process service run as LocalSystem, as the installation does, but started
    // on demand: the manager's pass over the automatic services at its own start could
    // otherwise overtake the test's start. 0 or the error code. dependencies: names, each followed
    // by a NUL, then one more NUL.
    DWORD CreateService(const std::string& name, const std::string& commandLine,
                        const char* dependencies = nullptr);
    DWORD CreateVornatServer(const char* dependencies = nullptr) {
        return CreateService(serviceName, serviceProgram, dependencies);
    }
    // StartServiceA with the start parameters; 0 or the error code.
    DWORD Start(const std::vector<std::string>& parameters, const std::string& name = serviceName);
    // ControlService; 0 or the error code. The status it returned lands in *status.
    DWORD Control(DWORD control, SERVICE_STATUS* status, const std::string& name = serviceName);
    // QueryServiceStatus; a zeroed record when the service cannot be queried.
    SERVICE_STATUS Status(const std::string& name = serviceName) const;
    // Polls the status until it reaches the state, within real milliseconds.
    bool WaitForState(DWORD state, int limitMs, const std::string& name = serviceName) const;

    // The VornatService process of this installation, 0 when none runs.
    int ServiceProcess() const;

    // Runs bin\VornatService as a program started by hand, not by the manager; its exit code.
    int RunByHand();

    // bin\serviceerror.txt, the ErrorFile of the layout, and C:\JavaServiceErrorDump.txt.
    std::string ErrorFileText() const;
    std::string DefaultErrorFileText() const;

  private:
    void EndMachineProcesses();

    DatabasePort database_;
    std::unique_ptr<servertest::Installation> installation_;
    bool managerRunning_ = false;
};

// Watches the host's process ends (the kernel's process events) from its construction on, so
// that the exit code of a process that is not this one's child can be seen.
class ExitWatch {
  public:
    ExitWatch();
    ~ExitWatch();
    ExitWatch(const ExitWatch&) = delete;
    ExitWatch& operator=(const ExitWatch&) = delete;
    // The exit code of the process (128 + the signal when a signal ended it), once it has
    // ended; -1 when it did not end within the real milliseconds or its end was missed.
    int WaitForExit(int pid, int limitMs);

  private:
    int socket_ = -1;
};

// The command line of a program that runs this test binary in a child role (a service of the
// test, for one), and that role's standard output when it is run to its end.
std::string RoleCommandLine(const std::string& role);
std::string RunRoleForOutput(const std::string& role);

// The line the service writes for a failure: "Exception: <text>, errorcode <code>" and CR LF.
std::string ErrorLine(const std::string& text, long code);

// Waits until the process is gone, reaped by its parent; false when it is still there after the
// real milliseconds.
bool WaitForProcessEnd(int pid, int limitMs);

// The processes, other than this one, whose environment names this machine prefix.
std::vector<int> MachineProcesses(const std::string& prefix);

} // namespace servicetest
