// What a machine's own network costs: a program's start, a loopback connection, a platform
// socket made from outside it, and making and removing the network, each beside the host's.
//
// The started program is this binary, which ends at once in main when W32_BENCH_CHILD is set:
// what it costs is its start-up, the network's entry included. main makes the machines, one on
// the host's network and two with their own, and removes them at the end.
#include "host/machine.h"
#include "host/machinenetwork.h"
#include "host/sockets.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::string sharedMachine, ownMachine, scratchMachine;

void UseMachine(const std::string& prefix) {
    setenv("W32_PREFIX", prefix.c_str(), 1);
}

void StartAndWait(benchmark::State& state) {
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    for (auto _ : state) {
        pid_t pid;
        int status = 0;
        if (posix_spawn(&pid, self, nullptr, nullptr, argv, environ) != 0 ||
            waitpid(pid, &status, 0) != pid || status != 0) {
            state.SkipWithError("the program did not run");
            return;
        }
    }
}

void BM_StartProgramOnTheHostsNetwork(benchmark::State& state) {
    UseMachine(sharedMachine);
    StartAndWait(state);
}
BENCHMARK(BM_StartProgramOnTheHostsNetwork)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Started from outside, as a test starts one: the program joins the network at its start.
void BM_StartProgramThatJoinsItsOwnNetwork(benchmark::State& state) {
    UseMachine(ownMachine);
    StartAndWait(state);
}
BENCHMARK(BM_StartProgramThatJoinsItsOwnNetwork)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Started by a process of the machine, as CreateProcessA and the manager start them: the
// program is on the network from its fork and only looks.
void BM_StartProgramOnItsOwnNetworkAlready(benchmark::State& state) {
    UseMachine(ownMachine);
    host::MachineNetworkScope inside(ownMachine);
    if (!inside.Inside())
        state.SkipWithError(inside.Failure().c_str());
    StartAndWait(state);
}
BENCHMARK(BM_StartProgramOnItsOwnNetworkAlready)->Unit(benchmark::kMicrosecond)->UseRealTime();

// connect, accept, one byte each way, both ends closed, on 127.0.0.1 of the thread's network.
void LoopbackConnections(benchmark::State& state) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 16) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        state.SkipWithError("cannot listen on 127.0.0.1");
        close(listener);
        return;
    }
    char byte = 'x';
    for (auto _ : state) {
        int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
        int server = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        bool echoed = write(client, &byte, 1) == 1 && read(server, &byte, 1) == 1 &&
                      write(server, &byte, 1) == 1 && read(client, &byte, 1) == 1;
        close(server);
        close(client);
        if (!echoed) {
            state.SkipWithError("the connection failed");
            break;
        }
    }
    close(listener);
}

void BM_LoopbackConnectionOnTheHostsNetwork(benchmark::State& state) {
    LoopbackConnections(state);
}
BENCHMARK(BM_LoopbackConnectionOnTheHostsNetwork)->Unit(benchmark::kMicrosecond);

void BM_LoopbackConnectionOnItsOwnNetwork(benchmark::State& state) {
    host::MachineNetworkScope inside(ownMachine);
    if (!inside.Inside())
        state.SkipWithError(inside.Failure().c_str());
    LoopbackConnections(state);
}
BENCHMARK(BM_LoopbackConnectionOnItsOwnNetwork)->Unit(benchmark::kMicrosecond);

// host::Socket, which Winsock and the manager's clients call: on a machine that shares the
// host's network, on its own from a thread in it, and from a thread outside, which goes in
// and out again around the socket.
void PlatformSockets(benchmark::State& state, const std::string& machine, bool inside) {
    UseMachine(machine);
    host::Machine();
    std::unique_ptr<host::MachineNetworkScope> scope;
    if (inside)
        scope = std::make_unique<host::MachineNetworkScope>(machine);
    for (auto _ : state) {
        int fd = host::Socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            state.SkipWithError("no socket");
            break;
        }
        close(fd);
    }
}

void BM_PlatformSocketOnTheHostsNetwork(benchmark::State& state) {
    PlatformSockets(state, sharedMachine, false);
}
BENCHMARK(BM_PlatformSocketOnTheHostsNetwork)->Unit(benchmark::kMicrosecond);

void BM_PlatformSocketInsideItsOwnNetwork(benchmark::State& state) {
    PlatformSockets(state, ownMachine, true);
}
BENCHMARK(BM_PlatformSocketInsideItsOwnNetwork)->Unit(benchmark::kMicrosecond);

void BM_PlatformSocketFromOutsideItsOwnNetwork(benchmark::State& state) {
    PlatformSockets(state, ownMachine, false);
}
BENCHMARK(BM_PlatformSocketFromOutsideItsOwnNetwork)->Unit(benchmark::kMicrosecond);

// The first need of a machine's network and its removal: once per machine.
void BM_MakeAndRemoveTheNetwork(benchmark::State& state) {
    std::string failure;
    for (auto _ : state) {
        bool made = host::MachineNetworkScope(scratchMachine).Inside();
        if (!made || !host::RemoveMachineNetwork(scratchMachine, failure)) {
            state.SkipWithError("cannot make or remove the network");
            break;
        }
    }
}
BENCHMARK(BM_MakeAndRemoveTheNetwork)->Unit(benchmark::kMicrosecond)->Iterations(100);

std::string NewMachine(const std::string& config) {
    char prefix[] = "/tmp/w32bench-XXXXXX";
    if (!mkdtemp(prefix) || !host::WriteMachineConfig(prefix, config))
        std::exit(1);
    return prefix;
}

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("W32_BENCH_CHILD"))
        return 0;
    sharedMachine = NewMachine("");
    ownMachine = NewMachine("network = own\n");
    scratchMachine = NewMachine("network = own\n");
    setenv("W32_BENCH_CHILD", "1", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::string failure;
    bool removed = host::RemoveMachineNetwork(ownMachine, failure) &&
                   host::RemoveMachineNetwork(scratchMachine, failure);
    std::string remove =
        "rm -rf '" + sharedMachine + "' '" + ownMachine + "' '" + scratchMachine + "'";
    return removed && std::system(remove.c_str()) == 0 ? 0 : 1;
}
