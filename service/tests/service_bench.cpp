// Benchmark of the service: the round trip of a status query, and the start of "Vornat Server"
// up to running, without its fixed waits, beside the same Java class started with java.
#include "service_machine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using servicetest::ServiceMachine;

// The start is timed on a clock at 4 times real speed: the 4000 ms pause after the database
// wait lasts a real second, and the 5 s quiet limit stays longer than the server's slowest step,
// so that running still comes from the banner.
const double startClock = 4;
const double fixedWaitMs = 4000 / startClock;
const int limitMs = 20000;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool AnnouncesStart(const std::string& log) {
    size_t banner = log.find("[Server] JBoss (MX MicroKernel)");
    return banner != std::string::npos && log.find("Started in", banner) != std::string::npos;
}

void QueryServiceStatusRoundTrip(benchmark::State& state) {
    ServiceMachine machine("clock = 100\n");
    if (machine.CreateVornatServer() != 0 || machine.Start({}) != 0 ||
        !machine.WaitForState(SERVICE_RUNNING, limitMs)) {
        state.SkipWithError("the service did not start");
        return;
    }
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = OpenServiceA(manager, servicetest::serviceName, SERVICE_QUERY_STATUS);
    SERVICE_STATUS status = {};
    for (auto _ : state) {
        if (!QueryServiceStatus(service, &status) || status.dwCurrentState != SERVICE_RUNNING) {
            state.SkipWithError("the query failed");
            break;
        }
    }
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
}

// What ServiceLauncher does for each look: open the manager and the service, query, close.
void OpenQueryAndClose(benchmark::State& state) {
    ServiceMachine machine("clock = 100\n");
    if (machine.CreateVornatServer() != 0) {
        state.SkipWithError("the service could not be created");
        return;
    }
    SERVICE_STATUS status = {};
    for (auto _ : state) {
        SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
        SC_HANDLE service = OpenServiceA(manager, servicetest::serviceName, SERVICE_QUERY_STATUS);
        BOOL queried = QueryServiceStatus(service, &status);
        CloseServiceHandle(service);
        CloseServiceHandle(manager);
        if (!queried) {
            state.SkipWithError("the query failed");
            break;
        }
    }
}

// StartServiceA to SERVICE_RUNNING, less the fixed pause; the service is stopped again, untimed.
void StartToRunning(benchmark::State& state) {
    ServiceMachine machine("clock = " + std::to_string(startClock) + "\n");
    if (machine.CreateVornatServer() != 0) {
        state.SkipWithError("the service could not be created");
        return;
    }
    for (auto _ : state) {
        Clock::time_point requested = Clock::now();
        bool running =
            machine.Start({}) == 0 &&
            w32test::WaitUntil([&] { return machine.Status().dwCurrentState == SERVICE_RUNNING; },
                               limitMs);
        double took = MillisecondsSince(requested);
        if (!running || !AnnouncesStart(machine.Installation().LogText())) {
            state.SkipWithError("the service did not run, or ran without its banner");
            break;
        }
        state.SetIterationTime((took - fixedWaitMs) / 1000);
        int pid = machine.ServiceProcess();
        SERVICE_STATUS stopped = {};
        machine.Control(SERVICE_CONTROL_STOP, &stopped);
        servicetest::WaitForProcessEnd(pid, limitMs);
    }
}

// The same class, org.jboss.Main of the stand-in's jar, started with java: from the start of the
// process to the banner on its standard output.
void JavaStartToBanner(benchmark::State& state) {
    ServiceMachine machine("clock = 100\n");
    std::string jar = machine.Installation().HostPath("server/lib/vornat-standin.jar");
    for (auto _ : state) {
        int output[2];
        if (pipe(output) != 0) {
            state.SkipWithError("no pipe");
            break;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        const char* argv[] = {
            VORNAT_JAVA, "-Dprogram.name=VornatService.exe", "-cp", jar.c_str(), "org.jboss.Main",
            nullptr};
        Clock::time_point started = Clock::now();
        pid_t pid = -1;
        posix_spawn(&pid, VORNAT_JAVA, &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(output[1]);
        std::string text;
        char buffer[4096];
        ssize_t n;
        while (!AnnouncesStart(text) && (n = read(output[0], buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<size_t>(n));
        double took = MillisecondsSince(started);
        close(output[0]);
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (!AnnouncesStart(text)) {
            state.SkipWithError("java ended without the banner");
            break;
        }
        state.SetIterationTime(took / 1000);
    }
}

} // namespace

BENCHMARK(QueryServiceStatusRoundTrip)->Unit(benchmark::kMicrosecond);
BENCHMARK(OpenQueryAndClose)->Unit(benchmark::kMicrosecond);
BENCHMARK(StartToRunning)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(JavaStartToBanner)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
