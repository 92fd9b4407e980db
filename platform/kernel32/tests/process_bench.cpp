// Process start and wait: CreateProcessA beside the host's own posix_spawn and waitpid.
#include <windows.h>

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

const char* const kTrivialProgram = "/bin/true";

void StartAndWait(benchmark::State& state, std::string line) {
    for (auto _ : state) {
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi;
        if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                            &pi)) {
            state.SkipWithError("CreateProcessA failed");
            return;
        }
        WaitForSingleObject(pi.hProcess, INFINITE);
        DWORD code;
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
}

// The usual case: a program of the machine, "X.exe" standing for the host program X beside it
// in a small directory. main puts a copy of /bin/true there.
void BM_CreateProcessAndWait(benchmark::State& state) {
    StartAndWait(state, "\"C:\\Program Files\\Tools\\true.exe\" --quiet");
}
BENCHMARK(BM_CreateProcessAndWait)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same through a directory of 1000 and more entries: "true.exe" is not there, and finding
// that out without regard to case means reading the whole directory.
void BM_CreateProcessAndWaitInLargeDirectory(benchmark::State& state) {
    StartAndWait(state, kTrivialProgram);
}
BENCHMARK(BM_CreateProcessAndWaitInLargeDirectory)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PosixSpawnAndWaitpid(benchmark::State& state) {
    char* argv[] = {const_cast<char*>(kTrivialProgram), const_cast<char*>("--quiet"), nullptr};
    for (auto _ : state) {
        pid_t pid;
        if (posix_spawn(&pid, kTrivialProgram, nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("posix_spawn failed");
            return;
        }
        int status;
        waitpid(pid, &status, 0);
    }
}
BENCHMARK(BM_PosixSpawnAndWaitpid)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // A machine of its own, so that the benchmark leaves no prefix behind in the home directory.
    char prefix[] = "/tmp/w32bench-XXXXXX";
    if (!mkdtemp(prefix))
        return 1;
    setenv("W32_PREFIX", prefix, 1);
    std::string tools = std::string(prefix) + "/drive_c/Program Files/Tools";
    std::string install =
        "mkdir -p '" + tools + "' && cp " + kTrivialProgram + " '" + tools + "/true'";
    if (std::system(install.c_str()) != 0)
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::string remove = std::string("rm -rf '") + prefix + "'";
    return std::system(remove.c_str()) == 0 ? 0 : 1;
}
