// Benchmark of the "MySQL Server" service: StartServiceA to SERVICE_RUNNING (MariaDB answers),
// beside the same MariaDB started directly through its mysqld wrapper until its port answers;
// and the stop of each, until the server has ended.
#include "testmachine.h"

#include <windows.h>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves this declaration to the program; StartDirectly hands it to posix_spawn so that the
// server inherits the environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
const char* const serviceName = "MySQL Server";
// A state change is noticed up to about this much late, which limits how fine the measured times
// can be.
const auto pollInterval = std::chrono::milliseconds(1);
const auto limit = std::chrono::seconds(60);

// The benchmarks divide the result by 1000 because SetIterationTime takes seconds.
double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One attempt without a retry: a refused connection means false, and PollUntil does the repeating.
bool PortAnswers(int port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool answered = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return answered;
}

// The condition is tried before the first sleep, so one that already holds costs no interval. The
// limit is checked only between tries, so a slow predicate can run past it.
template <typename Predicate> bool PollUntil(Predicate done) {
    for (auto start = Clock::now(); Clock::now() - start < limit;) {
        if (done())
            return true;
        std::this_thread::sleep_for(pollInterval);
    }
    return false;
}

std::string SummaryValue(const std::string& summary, const std::string& key) {
    std::istringstream lines(summary);
    for (std::string line; std::getline(lines, line);) {
        // The '=' is part of the comparison, so the key "database" does not match a line
        // "database_port=3306". The first matching line wins.
        if (line.compare(0, key.size() + 1, key + "=") == 0)
            return line.substr(key.size() + 1);
    }
    return "";
}

// An installation with MariaDB, its data made, and "MySQL Server" registered on the machine's
// started manager.
class MySqlMachine {
  public:
    // Lays out the installation, starts the manager, registers the service and then runs the
    // server once. ready_ becomes true only at the very end, so an early return leaves the machine
    // marked unusable.
    MySqlMachine() {
        w32test::ProgramRun layout = w32test::RunProgram(
            DBSERVICES_LAYOUT_COMMAND, {"--prefix", machine_.Prefix(), "--database", "mysql"});
        installHost_ = SummaryValue(layout.out, "install_host");
        // A missing line gives "", which atoi turns into 0, and the check below refuses port 0.
        port_ = std::atoi(SummaryValue(layout.out, "database_port").c_str());
        if (layout.code != 0 || port_ == 0 ||
            w32test::RunProgram(DBSERVICES_W32_TOOL, {"machine", "start"}).code != 0)
            return;
        // Set only once the manager runs, so that the destructor does not stop one that was not
        // started.
        managerStarted_ = true;
        SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        std::string program = "C:\\Vornat\\mysql\\bin\\mysqld-nt.exe";
        // Demand start leaves the moment of starting to the benchmarks; the service does not come
        // up with the manager.
        service_ =
            CreateServiceA(manager, serviceName, serviceName, SERVICE_ALL_ACCESS,
                           SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                           program.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
        // The service handle stays valid after the manager's handle is closed.
        CloseServiceHandle(manager);
        // The first start makes the data folder; no run measures that.
        pid_t server = StartDirectly();
        // The order counts: the shutdown request can reach the server only once it answers, and
        // its end frees the port for the first measured start.
        ready_ = service_ && server > 0 && PollUntil([&] { return PortAnswers(port_); }) &&
                 ShutDownDirectly(server);
    }
    // The body runs before the members are destroyed, so machine_ still exists while its manager
    // is being stopped.
    ~MySqlMachine() {
        if (service_)
            CloseServiceHandle(service_);
        if (managerStarted_)
            w32test::RunProgram(DBSERVICES_W32_TOOL, {"machine", "stop"});
        std::string settings = w32test::ReadHostFile(installHost_ + "/mysql/my.ini");
        size_t socket = settings.find("socket=");
        if (socket != std::string::npos) { // the server's short folder below /tmp
            // The 7 is the length of "socket=". With "socket=/tmp/x/s.sock" the path is
            // "/tmp/x/s.sock" and the folder removed is "/tmp/x". If no newline follows, the count
            // is huge and substr stops at the end of the text.
            std::string path =
                settings.substr(socket + 7, settings.find('\n', socket) - socket - 7);
            w32test::RunProgram("/bin/rm", {"-rf", path.substr(0, path.rfind('/'))});
        }
    }

    bool Ready() const { return ready_; }
    int Port() const { return port_; }
    SC_HANDLE Service() const { return service_; }

    DWORD State() const {
        SERVICE_STATUS status = {};
        // 0 is no service state, so a failed query never passes for RUNNING or STOPPED.
        return QueryServiceStatus(service_, &status) ? status.dwCurrentState : 0;
    }

    pid_t StartDirectly() const {
        std::string program = installHost_ + "/mysql/bin/mysqld";
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Both output streams go to /dev/null, which keeps the server's messages out of the
        // benchmark's report.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        bool started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        // posix_spawn returns an error number and 0 on success. The 0 returned here means that no
        // process was started, so callers test for a positive id.
        return started ? pid : 0;
    }

    bool ShutDownDirectly(pid_t server) const {
        int admin = w32test::RunProgram(installHost_ + "/mysql/bin/mysqladmin", {"shutdown"}).code;
        int status = 0;
        // waitpid blocks until the child has ended, so the measured stop covers the server's whole
        // shutdown, and it also reaps the process.
        return waitpid(server, &status, 0) == server && admin == 0;
    }

  private:
    // Declared first, it is built before the constructor body asks for its prefix, and it is
    // destroyed last.
    w32test::TestMachine machine_;
    std::string installHost_;
    int port_ = 0;
    bool managerStarted_ = false, ready_ = false;
    SC_HANDLE service_ = nullptr;
};

bool StopService(const MySqlMachine& machine) {
    SERVICE_STATUS status = {};
    // A successful ControlService only means that the request was taken; the poll waits for the
    // end itself.
    return ControlService(machine.Service(), SERVICE_CONTROL_STOP, &status) &&
           PollUntil([&] { return machine.State() == SERVICE_STOPPED; });
}

bool StartService(const MySqlMachine& machine) {
    return StartServiceA(machine.Service(), 0, nullptr) &&
           PollUntil([&] { return machine.State() != SERVICE_START_PENDING; }) &&
           machine.State() == SERVICE_RUNNING;
}

void ServiceStartToRunning(benchmark::State& state) {
    // Built outside the loop, so laying out the installation and making the data folder enter no
    // measurement.
    MySqlMachine machine;
    if (!machine.Ready()) {
        state.SkipWithError("the installation could not be made");
        return;
    }
    for (auto _ : state) {
        auto start = Clock::now();
        bool running = StartService(machine);
        // The time is recorded before the checks and the stop below, which therefore do not count.
        state.SetIterationTime(MillisecondsSince(start) / 1000);
        // The port check confirms that RUNNING really meant an answering server. The stop also
        // brings the service back to STOPPED, from which the next iteration can start it.
        if (!running || !PortAnswers(machine.Port()) || !StopService(machine)) {
            state.SkipWithError("the service did not run and stop");
            break;
        }
    }
}

void ServiceStopToStopped(benchmark::State& state) {
    MySqlMachine machine;
    if (!machine.Ready()) {
        state.SkipWithError("the installation could not be made");
        return;
    }
    for (auto _ : state) {
        if (!StartService(machine)) {
            state.SkipWithError("the service did not run");
            break;
        }
        // The clock starts only after the service runs, so the start needed for each iteration is
        // left out.
        auto start = Clock::now();
        bool stopped = StopService(machine);
        state.SetIterationTime(MillisecondsSince(start) / 1000);
        // STOPPED must also mean that the server is gone, so a port that still answers counts as a
        // failure.
        if (!stopped || PortAnswers(machine.Port())) {
            state.SkipWithError("the service did not stop");
            break;
        }
    }
}

void DirectStartToAnswer(benchmark::State& state) {
    MySqlMachine machine;
    if (!machine.Ready()) {
        state.SkipWithError("the installation could not be made");
        return;
    }
    for (auto _ : state) {
        auto start = Clock::now();
        pid_t server = machine.StartDirectly();
        // The wait ends at the first accepted connection, which makes the time comparable with
        // that of the service, whose RUNNING is checked against the same port.
        bool answered = server > 0 && PollUntil([&] { return PortAnswers(machine.Port()); });
        state.SetIterationTime(MillisecondsSince(start) / 1000);
        // The shutdown is unmeasured; it waits for the server's end, so the next iteration does
        // not find the old server answering.
        if (!answered || !machine.ShutDownDirectly(server)) {
            state.SkipWithError("MariaDB did not answer and stop");
            break;
        }
    }
}

void DirectShutdownToEnd(benchmark::State& state) {
    MySqlMachine machine;
    if (!machine.Ready()) {
        state.SkipWithError("the installation could not be made");
        return;
    }
    for (auto _ : state) {
        pid_t server = machine.StartDirectly();
        // A server that does not answer yet could not take the shutdown request, so the clock
        // starts after this wait.
        if (server <= 0 || !PollUntil([&] { return PortAnswers(machine.Port()); })) {
            state.SkipWithError("MariaDB did not answer");
            break;
        }
        auto start = Clock::now();
        bool ended = machine.ShutDownDirectly(server);
        state.SetIterationTime(MillisecondsSince(start) / 1000);
        if (!ended) {
            state.SkipWithError("MariaDB did not stop");
            break;
        }
    }
}

} // namespace

// UseManualTime makes the values given to SetIterationTime the result, in place of the loop's own
// time. The count is fixed at 5, as each iteration starts and stops a whole server.
BENCHMARK(ServiceStartToRunning)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(DirectStartToAnswer)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(ServiceStopToStopped)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(DirectShutdownToEnd)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
