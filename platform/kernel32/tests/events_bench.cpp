// How long a probe for a named event takes: OpenEventA (and CloseHandle) of an existing and of a
// missing name.
#include <windows.h>

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

void OpenExisting(benchmark::State& state) {
    HANDLE held = CreateEventA(nullptr, FALSE, FALSE, "BenchEvent");
    for (auto _ : state) {
        HANDLE h = OpenEventA(EVENT_MODIFY_STATE, FALSE, "BenchEvent");
        if (!h) {
            state.SkipWithError("the event vanished");
            break;
        }
        CloseHandle(h);
    }
    CloseHandle(held);
}
BENCHMARK(OpenExisting);

void OpenMissing(benchmark::State& state) {
    HANDLE other = CreateEventA(nullptr, FALSE, FALSE, "BenchOther"); // the directory exists
    for (auto _ : state) {
        if (OpenEventA(EVENT_MODIFY_STATE, FALSE, "BenchMissing")) {
            state.SkipWithError("a missing event was found");
            break;
        }
    }
    CloseHandle(other);
}
BENCHMARK(OpenMissing);

// The host's share of a probe: the four system calls it makes (open, take a
// lock, look for other holders, close), with nothing of ours around them.
void HostCallsOfAProbe(benchmark::State& state) {
    HANDLE held = CreateEventA(nullptr, FALSE, FALSE, "BenchEvent");
    const std::string path = std::string(std::getenv("W32_PREFIX")) + "/objects/events/BenchEvent";
    for (auto _ : state) {
        int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
        struct flock lock = {};
        lock.l_type = F_RDLCK;
        lock.l_len = 1;
        fcntl(fd, F_OFD_SETLK, &lock);
        lock.l_type = F_WRLCK;
        fcntl(fd, F_OFD_GETLK, &lock);
        close(fd);
    }
    CloseHandle(held);
}
BENCHMARK(HostCallsOfAProbe);

void CreateAndCloseNamed(benchmark::State& state) {
    for (auto _ : state)
        CloseHandle(CreateEventA(nullptr, FALSE, FALSE, "BenchCreated"));
}
BENCHMARK(CreateAndCloseNamed);

void SetAndWaitNamed(benchmark::State& state) {
    HANDLE h = CreateEventA(nullptr, FALSE, FALSE, "BenchSignal");
    for (auto _ : state) {
        SetEvent(h);
        WaitForSingleObject(h, 0);
    }
    CloseHandle(h);
}
BENCHMARK(SetAndWaitNamed);

// A throw-away machine of its own, so that the benchmark touches no real one.
std::string MakeMachine() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/w32bench-XXXXXX";
    std::string prefix = mkdtemp(pattern.data());
    setenv("W32_PREFIX", prefix.c_str(), 1);
    return prefix;
}

} // namespace

int main(int argc, char** argv) {
    std::string prefix = MakeMachine();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(prefix);
    return 0;
}
