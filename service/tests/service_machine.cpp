// Test support: the service control manager of a test installation, the service's requests, and
// the cleanup of every process the machine ran.
#include "service_machine.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace servicetest {

const char* const serviceName = "Vornat Server";
const char* const serviceProgram = "C:\\Vornat\\bin\\VornatService.exe";

namespace {

const int cleanupLimitMs = 5000;

// Runs a shell command; its exit code, with its standard output in *output.
int RunCommand(const std::string& command, std::string* output) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[1024];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output->append(buffer, n);
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the machine tool with the arguments; its exit code, with its output in *output.
int RunTool(const std::string& arguments, std::string* output) {
    return RunCommand(std::string("'") + VORNAT_W32_TOOL + "' " + arguments + " 2>&1", output);
}

// A service handle that closes itself.
class Handle {
  public:
    explicit Handle(SC_HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (handle_)
            CloseServiceHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    operator SC_HANDLE() const { return handle_; }

  private:
    SC_HANDLE handle_;
};

DWORD LastErrorUnless(BOOL succeeded) {
    return succeeded ? 0 : GetLastError();
}

std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

std::string ExecutableOf(int pid) {
    char target[PATH_MAX];
    ssize_t n =
        readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

} // namespace

DatabasePort::DatabasePort() : socket_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(socket_, 64) != 0 ||
        getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ADD_FAILURE() << "no listening socket for the database port";
        return;
    }
    port_ = ntohs(address.sin_port);
}

DatabasePort::~DatabasePort() {
    close(socket_);
}

ServiceMachine::ServiceMachine(const std::string& config,
                               const std::vector<std::string>& layoutOptions) {
    std::vector<std::string> options = {"--database", "none", "--database-port",
                                        std::to_string(database_.Number())};
    options.insert(options.end(), layoutOptions.begin(), layoutOptions.end());
    installation_ = std::make_unique<servertest::Installation>(config, options);
    std::string output;
    managerRunning_ = RunTool("machine start", &output) == 0;
    if (!managerRunning_)
        ADD_FAILURE() << "w32 machine start failed:\n" << output;
}

ServiceMachine::~ServiceMachine() {
    std::string ignored;
    if (managerRunning_)
        RunTool("machine stop", &ignored);
    EndMachineProcesses();
}

void ServiceMachine::EndMachineProcesses() {
    const char* prefix = std::getenv("W32_PREFIX");
    if (!prefix)
        return;
    for (int pid : MachineProcesses(prefix))
        kill(pid, SIGKILL);
    bool ended = w32test::WaitUntil(
        [&] {
            for (int pid : MachineProcesses(prefix))
                if (servertest::ProcessAlive(pid))
                    return false;
            return true;
        },
        cleanupLimitMs);
    if (!ended)
        ADD_FAILURE() << "processes of the machine are left running";
}

std::string ServiceMachine::ManagerLog() const {
    return w32test::ReadHostFile(std::string(std::getenv("W32_PREFIX")) + "/scm/daemon.log");
}

DWORD ServiceMachine::CreateService(const std::string& name, const std::string& commandLine,
                                    const char* dependencies) {
    Handle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager)
        return GetLastError();
    Handle service(CreateServiceA(manager, name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                                  SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                  SERVICE_ERROR_NORMAL, commandLine.c_str(), nullptr, nullptr,
                                  dependencies, nullptr, nullptr));
    return service ? 0 : GetLastError();
}

DWORD ServiceMachine::Start(const std::vector<std::string>& parameters, const std::string& name) {
    Handle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    Handle service(OpenServiceA(manager, name.c_str(), SERVICE_START));
    if (!service)
        return GetLastError();
    std::vector<const char*> texts;
    for (const std::string& parameter : parameters)
        texts.push_back(parameter.c_str());
    return LastErrorUnless(StartServiceA(service, static_cast<DWORD>(texts.size()),
                                         texts.empty() ? nullptr : texts.data()));
}

DWORD ServiceMachine::Control(DWORD control, SERVICE_STATUS* status, const std::string& name) {
    Handle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    Handle service(OpenServiceA(manager, name.c_str(),
                                SERVICE_STOP | SERVICE_INTERROGATE | SERVICE_PAUSE_CONTINUE |
                                    SERVICE_QUERY_STATUS));
    if (!service)
        return GetLastError();
    return LastErrorUnless(ControlService(service, control, status));
}

SERVICE_STATUS ServiceMachine::Status(const std::string& name) const {
    SERVICE_STATUS status = {};
    Handle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    Handle service(OpenServiceA(manager, name.c_str(), SERVICE_QUERY_STATUS));
    if (!service || !QueryServiceStatus(service, &status))
        return SERVICE_STATUS();
    return status;
}

bool ServiceMachine::WaitForState(DWORD state, int limitMs, const std::string& name) const {
    return w32test::WaitUntil([&] { return Status(name).dwCurrentState == state; }, limitMs);
}

int ServiceMachine::ServiceProcess() const {
    std::string program = RealPath(installation_->HostPath("bin/VornatService"));
    for (int pid : servertest::AllProcesses())
        if (ExecutableOf(pid) == program && servertest::ProcessAlive(pid))
            return pid;
    return 0;
}

int ServiceMachine::RunByHand() {
    std::string program = installation_->HostPath("bin/VornatService");
    int status = std::system(("'" + program + "'").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ServiceMachine::ErrorFileText() const {
    return w32test::ReadHostFile(installation_->HostPath("bin/serviceerror.txt"));
}

std::string ServiceMachine::DefaultErrorFileText() const {
    return w32test::ReadHostFile(std::string(std::getenv("W32_PREFIX")) +
                                 "/drive_c/JavaServiceErrorDump.txt");
}

std::string RoleCommandLine(const std::string& role) {
    return "\"" + ExecutableOf(getpid()) + "\" --w32-role=" + role;
}

std::string RunRoleForOutput(const std::string& role) {
    std::string output;
    RunCommand(RoleCommandLine(role), &output);
    return output;
}

std::string ErrorLine(const std::string& text, long code) {
    return "Exception: " + text + ", errorcode " + std::to_string(code) + "\r\n";
}

bool WaitForProcessEnd(int pid, int limitMs) {
    std::string entry = "/proc/" + std::to_string(pid);
    return w32test::WaitUntil([&] { return access(entry.c_str(), F_OK) != 0; }, limitMs);
}

std::vector<int> MachineProcesses(const std::string& prefix) {
    std::vector<int> found;
    std::string entry = "W32_PREFIX=" + prefix;
    for (int pid : servertest::AllProcesses()) {
        if (pid == getpid())
            continue;
        std::string environment =
            w32test::ReadHostFile("/proc/" + std::to_string(pid) + "/environ");
        size_t at = environment.find(entry);
        while (at != std::string::npos) {
            bool whole =
                (at == 0 || environment[at - 1] == 0) &&
                (at + entry.size() == environment.size() || environment[at + entry.size()] == 0);
            if (whole) {
                found.push_back(pid);
                break;
            }
            at = environment.find(entry, at + 1);
        }
    }
    return found;
}

} // namespace servicetest
