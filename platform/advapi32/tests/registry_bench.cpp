// What a settings read costs (open, query, close of one value) beside a stat() of the hive file.
#include <windows.h>

#include "host/machine.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kServerKey[] = "SOFTWARE\\Maker\\Product\\Server";

// A throw-away machine whose registry holds a few dozen settings.
class BenchMachine {
  public:
    BenchMachine() {
        char pattern[] = "/tmp/w32bench-XXXXXX";
        prefix_ = mkdtemp(pattern);
        setenv("W32_PREFIX", prefix_.c_str(), 1);
        host::ReloadMachine();
        HKEY key;
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, kServerKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr);
        for (int i = 0; i < 40; ++i) {
            std::string name = "Setting" + std::to_string(i);
            std::string data = "C:\\Program Files\\Product\\lib\\part" + std::to_string(i) + ".jar";
            RegSetValueExA(key, name.c_str(), 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(data.c_str()),
                           static_cast<DWORD>(data.size() + 1));
        }
        RegCloseKey(key);
    }
    ~BenchMachine() {
        std::string command = "rm -rf '" + prefix_ + "'";
        if (std::system(command.c_str()) != 0)
            std::abort();
    }
    std::string HivePath() const { return prefix_ + "/registry/machine.hive"; }

  private:
    std::string prefix_;
};

BenchMachine& Machine() {
    static BenchMachine machine;
    return machine;
}

void SettingsRead(benchmark::State& state) {
    Machine();
    char buffer[260];
    for (auto _ : state) {
        HKEY key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kServerKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
            state.SkipWithError("open failed");
        DWORD size = sizeof buffer;
        if (RegQueryValueExA(key, "Setting17", nullptr, nullptr, reinterpret_cast<LPBYTE>(buffer),
                             &size) != ERROR_SUCCESS)
            state.SkipWithError("query failed");
        RegCloseKey(key);
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(SettingsRead);

void StatOfHive(benchmark::State& state) {
    std::string path = Machine().HivePath();
    struct stat st;
    for (auto _ : state) {
        benchmark::DoNotOptimize(stat(path.c_str(), &st));
    }
}
BENCHMARK(StatOfHive);

// For comparison: a write, which takes the file lock and appends one record.
void SettingsWrite(benchmark::State& state) {
    Machine();
    HKEY key;
    RegOpenKeyExA(HKEY_LOCAL_MACHINE, kServerKey, 0, KEY_SET_VALUE, &key);
    DWORD value = 0;
    for (auto _ : state) {
        ++value;
        RegSetValueExA(key, "Counter", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                       sizeof value);
    }
    RegCloseKey(key);
}
BENCHMARK(SettingsWrite);

} // namespace

BENCHMARK_MAIN();
