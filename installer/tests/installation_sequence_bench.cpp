// EntryPoint12 of the service edition with MySQL on a machine with its service manager: the
// progress window, the Java security update, "MySQL Server" and "Vornat Server" created and
// started, the installation key written. The fixed pauses (1000 ms after MySQL's start, 500 ms
// before the server's) run on a clock 100 times fast and are taken off each iteration's time.
#include "installer_library.h"
#include "sequence_machine.h"

#include <benchmark/benchmark.h>
#include <windows.h>

#include <chrono>
#include <cstdio>

namespace {

const int kClockSpeed = 100;
const double kPausesSeconds = 1.5 / kClockSpeed;

installertest::SequenceMachine* machine = nullptr;

void StopAndDelete(const char* name) {
    scmtest::Handle manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    scmtest::Handle service = OpenServiceA(manager, name, SERVICE_ALL_ACCESS);
    SERVICE_STATUS status;
    ControlService(service, SERVICE_CONTROL_STOP, &status);
    scmtest::WaitForState(name, SERVICE_STOPPED);
    DeleteService(service);
}

void BM_EntryPoint12MySqlServiceEdition(benchmark::State& state) {
    installertest::InstallerLibrary library;
    library.AdvancedEntry(machine->host.Operations());
    int failures = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        library.EntryPoint12(nullptr);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count() - kPausesSeconds);
        failures += scmtest::StatusOf("Vornat Server").dwCurrentState == 0;
        StopAndDelete("Vornat Server");
        StopAndDelete("MySQL Server");
    }
    state.counters["failed_runs"] = failures;
}
BENCHMARK(BM_EntryPoint12MySqlServiceEdition)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    installertest::SequenceMachine own("clock = " + std::to_string(kClockSpeed) + "\n", true);
    if (!own.daemon->Ready()) {
        std::fprintf(stderr, "no service manager: %s\n", own.daemon->Answer().c_str());
        return 1;
    }
    machine = &own;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
