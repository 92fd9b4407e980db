// The Tool Help walk of a machine with 200 processes, beside reading /proc directly.
//
// main starts 200 host sleepers on a machine of its own, known to it by W32_PREFIX in their
// environment, as a program of the machine starts a host program. The direct reading is the
// least a walk must do: list /proc and look for the mark in every process's environment.
#include <windows.h>
#include <tlhelp32.h>

#include <benchmark/benchmark.h>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kMachineProcesses = 200;

std::string prefix;

void BM_ToolhelpWalk(benchmark::State& state) {
    size_t seen = 0;
    for (auto _ : state) {
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        PROCESSENTRY32 entry{};
        entry.dwSize = sizeof entry;
        seen = 0;
        for (BOOL more = Process32First(snapshot, &entry); more;
             more = Process32Next(snapshot, &entry))
            ++seen;
        CloseHandle(snapshot);
    }
    state.counters["processes"] = static_cast<double>(seen);
}
BENCHMARK(BM_ToolhelpWalk)->Unit(benchmark::kMillisecond)->UseRealTime();

bool CarriesMark(const std::string& pid, const std::string& mark) {
    int fd = open(("/proc/" + pid + "/environ").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string environment;
    char buffer[16384];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        environment.append(buffer, static_cast<size_t>(n));
    close(fd);
    return environment.find(mark) != std::string::npos;
}

void BM_ProcDirect(benchmark::State& state) {
    const std::string mark = "W32_PREFIX=" + prefix + '\0';
    size_t seen = 0;
    for (auto _ : state) {
        seen = 0;
        DIR* proc = opendir("/proc");
        while (dirent* e = readdir(proc))
            if (e->d_name[0] >= '1' && e->d_name[0] <= '9' && CarriesMark(e->d_name, mark))
                ++seen;
        closedir(proc);
    }
    state.counters["processes"] = static_cast<double>(seen);
}
BENCHMARK(BM_ProcDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    char pattern[] = "/tmp/w32bench-XXXXXX";
    prefix = mkdtemp(pattern);
    setenv("W32_PREFIX", prefix.c_str(), 1);
    std::string variable = "W32_PREFIX=" + prefix;
    char* env[] = {&variable[0], nullptr};
    char* args[] = {const_cast<char*>("/bin/sleep"), const_cast<char*>("600"), nullptr};
    std::vector<pid_t> sleepers;
    for (int i = 0; i < kMachineProcesses; ++i) {
        pid_t pid;
        if (posix_spawn(&pid, "/bin/sleep", nullptr, nullptr, args, env) == 0)
            sleepers.push_back(pid);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (pid_t pid : sleepers)
        kill(pid, SIGKILL);
    for (pid_t pid : sleepers)
        waitpid(pid, nullptr, 0);
    std::string remove = "rm -rf '" + prefix + "'";
    return std::system(remove.c_str()) == 0 ? 0 : 1;
}
