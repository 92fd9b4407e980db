// Benchmarks of the service control manager: a status query's round trip, and a start to running.
#include "scm_testing.h"

#include "testmachine.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>

namespace w32test {
int RunRoleIfChild(int argc, char** argv);
}

namespace {

using scmtest::Handle;

SC_HANDLE OpenAll(const char* name) {
    Handle manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    return OpenServiceA(manager, name, SERVICE_ALL_ACCESS);
}

void QueryServiceStatusRoundTrip(benchmark::State& state) {
    w32test::TestMachine machine;
    scmtest::Daemon daemon;
    scmtest::CreateDemandService("Queried", scmtest::RoleCommandLine("EchoService"));
    Handle service = OpenAll("Queried");
    StartServiceA(service, 0, nullptr);
    scmtest::WaitForState("Queried", SERVICE_RUNNING);
    SERVICE_STATUS status{};
    for (auto _ : state) {
        if (!QueryServiceStatus(service, &status) || status.dwCurrentState != SERVICE_RUNNING)
            state.SkipWithError("the query failed");
        benchmark::DoNotOptimize(status);
    }
    ControlService(service, SERVICE_CONTROL_STOP, &status);
}
BENCHMARK(QueryServiceStatusRoundTrip);

// From StartServiceA to the service's own report of SERVICE_RUNNING, then its stop.
void StartServiceToRunning(benchmark::State& state) {
    w32test::TestMachine machine;
    scmtest::Daemon daemon;
    scmtest::CreateDemandService("Started", scmtest::RoleCommandLine("EchoService"));
    Handle service = OpenAll("Started");
    SERVICE_STATUS status{};
    for (auto _ : state) {
        if (!StartServiceA(service, 0, nullptr) ||
            !scmtest::WaitForState("Started", SERVICE_RUNNING))
            state.SkipWithError("the start failed");
        state.PauseTiming();
        ControlService(service, SERVICE_CONTROL_STOP, &status);
        scmtest::WaitForState("Started", SERVICE_STOPPED);
        state.ResumeTiming();
    }
}
BENCHMARK(StartServiceToRunning)->Unit(benchmark::kMillisecond);

} // namespace

// The services are this binary too, named to it as the test main names roles.
int main(int argc, char** argv) {
    const char* rolePrefix = "--w32-role=";
    if (argc > 1 && std::strncmp(argv[1], rolePrefix, std::strlen(rolePrefix)) == 0) {
        setenv("W32_TEST_ROLE", argv[1] + std::strlen(rolePrefix), 1);
        return w32test::RunRoleIfChild(argc - 1, argv + 1);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
