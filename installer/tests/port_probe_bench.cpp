// IsPortInUse, free and taken, beside the bare socket, bind and close of the host that one probe
// comes down to.
#include "PortProbe.h"
#include "testmachine.h"

#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A host socket bound to the port on every address; -1 when the port is taken.
int BoundSocket(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return s;
    ::close(s);
    return -1;
}

int FreePort() {
    for (int port = 23000;; ++port) {
        const int s = BoundSocket(port);
        if (s >= 0) {
            ::close(s);
            return port;
        }
    }
}

void BM_IsPortInUseFree(benchmark::State& state) {
    const int port = FreePort();
    for (auto _ : state)
        benchmark::DoNotOptimize(IsPortInUse(port));
}
BENCHMARK(BM_IsPortInUseFree)->Unit(benchmark::kMicrosecond);

void BM_IsPortInUseTaken(benchmark::State& state) {
    const int port = FreePort();
    const int listener = BoundSocket(port);
    ::listen(listener, 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(IsPortInUse(port));
    ::close(listener);
}
BENCHMARK(BM_IsPortInUseTaken)->Unit(benchmark::kMicrosecond);

// The host's own calls for one free port: no library to load, no sockets library to start.
void BM_BareSocketBindClose(benchmark::State& state) {
    const int port = FreePort();
    for (auto _ : state)
        ::close(BoundSocket(port));
}
BENCHMARK(BM_BareSocketBindClose)->Unit(benchmark::kMicrosecond);

} // namespace

// On the host's network, so that the bare calls and the probe meet the same ports.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    w32test::TestMachine machine;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
