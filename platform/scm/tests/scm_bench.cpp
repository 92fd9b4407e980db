// Benchmarks of the service control manager: a status query's round trip beside the floor of a
// round trip to another process over a kept socket, open-query-close, and a start to running.
//
// "scm_scm_bench --figures" measures the query, open-query-close and the floor in interleaved
// runs (BENCH_RUNS of them, 15 unless told) and prints their medians in microseconds:
//
//   FIGURE scm_query_us <QueryServiceStatus on open handles> <one round trip>
//   FIGURE scm_open_query_close_us <OpenSCManager, OpenService, query, two closes> <three trips>
//
// Open-query-close asks the manager three times (the closes need no answer), so its floor is
// three round trips.
#include "scm_testing.h"

#include "testmachine.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace w32test {
int RunRoleIfChild(int argc, char** argv);
}

namespace {

using scmtest::Handle;

// The sizes of a status query for a short name and of its reply.
constexpr size_t kRequestBytes = 20;
constexpr size_t kReplyBytes = 32;

SC_HANDLE OpenAll(const char* name) {
    Handle manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    return OpenServiceA(manager, name, SERVICE_ALL_ACCESS);
}

// The floor: a child process that answers each message on a socket both keep open, as the
// daemon answers a kept connection, with nothing done in between.
class EchoChild {
  public:
    EchoChild() {
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(sv[0]);
            char buffer[256], reply[kReplyBytes] = {};
            while (recv(sv[1], buffer, sizeof buffer, 0) > 0)
                if (send(sv[1], reply, sizeof reply, MSG_NOSIGNAL) < 0)
                    break;
            _exit(0);
        }
        close(sv[1]);
        fd_ = sv[0];
    }
    ~EchoChild() {
        if (fd_ >= 0)
            close(fd_);
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
    }
    bool RoundTrip() {
        char request[kRequestBytes] = {}, reply[256];
        return send(fd_, request, sizeof request, MSG_NOSIGNAL) == sizeof request &&
               recv(fd_, reply, sizeof reply, 0) == static_cast<ssize_t>(kReplyBytes);
    }

  private:
    int fd_ = -1;
    pid_t pid_ = -1;
};

// A machine whose manager runs the service Queried, with a handle open on it.
struct QueriedMachine {
    w32test::TestMachine machine;
    scmtest::Daemon daemon;
    Handle service;
    QueriedMachine() {
        scmtest::CreateDemandService("Queried", scmtest::RoleCommandLine("EchoService"));
        service = OpenAll("Queried");
        StartServiceA(service, 0, nullptr);
        scmtest::WaitForState("Queried", SERVICE_RUNNING);
    }
    ~QueriedMachine() {
        SERVICE_STATUS status{};
        ControlService(service, SERVICE_CONTROL_STOP, &status);
        scmtest::WaitForState("Queried", SERVICE_STOPPED);
    }
    bool Query() {
        SERVICE_STATUS status{};
        return QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_RUNNING;
    }
    static bool OpenQueryClose() {
        SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
        SC_HANDLE service = OpenServiceA(manager, "Queried", SERVICE_QUERY_STATUS);
        SERVICE_STATUS status{};
        bool ok = QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_RUNNING;
        return CloseServiceHandle(service) && CloseServiceHandle(manager) && ok;
    }
};

void KeptSocketRoundTripFloor(benchmark::State& state) {
    EchoChild echo;
    for (auto _ : state) {
        if (!echo.RoundTrip())
            state.SkipWithError("the echo failed");
    }
}
BENCHMARK(KeptSocketRoundTripFloor);

void QueryServiceStatusRoundTrip(benchmark::State& state) {
    QueriedMachine m;
    for (auto _ : state) {
        if (!m.Query())
            state.SkipWithError("the query failed");
    }
}
BENCHMARK(QueryServiceStatusRoundTrip);

void OpenQueryClose(benchmark::State& state) {
    QueriedMachine m;
    for (auto _ : state) {
        if (!QueriedMachine::OpenQueryClose())
            state.SkipWithError("the open, query or close failed");
    }
}
BENCHMARK(OpenQueryClose);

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

// Microseconds per call of a batch; negative when a call failed.
double MicrosecondsPerCall(const std::function<bool()>& call, int calls) {
    auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) {
        if (!call())
            return -1;
    }
    std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - begin;
    return took.count() / calls;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int PrintFigures() {
    const char* told = std::getenv("BENCH_RUNS");
    int runs = told && std::atoi(told) > 0 ? std::atoi(told) : 15;
    const int calls = 1000;
    EchoChild echo;
    QueriedMachine m;
    std::vector<double> floor, query, openQueryClose;
    for (int run = 0; run < runs; ++run) {
        floor.push_back(MicrosecondsPerCall([&] { return echo.RoundTrip(); }, calls));
        query.push_back(MicrosecondsPerCall([&] { return m.Query(); }, calls));
        openQueryClose.push_back(MicrosecondsPerCall(QueriedMachine::OpenQueryClose, calls / 3));
    }
    for (const auto* batch : {&floor, &query, &openQueryClose}) {
        if (std::count_if(batch->begin(), batch->end(), [](double v) { return v < 0; })) {
            std::fprintf(stderr, "scm_bench: a call failed\n");
            return 1;
        }
    }
    double trip = Median(floor);
    std::printf("FIGURE scm_query_us %.2f %.2f\n", Median(query), trip);
    std::printf("FIGURE scm_open_query_close_us %.2f %.2f\n", Median(openQueryClose), 3 * trip);
    return 0;
}

} // namespace

// The services are this binary too, named to it as the test main names roles.
int main(int argc, char** argv) {
    const char* rolePrefix = "--w32-role=";
    if (argc > 1 && std::strncmp(argv[1], rolePrefix, std::strlen(rolePrefix)) == 0) {
        setenv("W32_TEST_ROLE", argv[1] + std::strlen(rolePrefix), 1);
        return w32test::RunRoleIfChild(argc - 1, argv + 1);
    }
    if (argc > 1 && std::strcmp(argv[1], "--figures") == 0)
        return PrintFigures();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
