// What a LogonUserA costs (the account database read, the NT hash of the password, the token's
// handle and its close) beside the NT one-way function alone, on a database of 50 accounts.
#include <windows.h>

#include "host/accounts.h"
#include "host/machine.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

class BenchMachine {
  public:
    BenchMachine() {
        char pattern[] = "/tmp/w32bench-XXXXXX";
        prefix_ = mkdtemp(pattern);
        setenv("W32_PREFIX", prefix_.c_str(), 1);
        host::ReloadMachine();
        for (int i = 0; i < 49; ++i)
            host::accounts::Add("user" + std::to_string(i), "password " + std::to_string(i));
        host::accounts::Add("postgres", "Pg-pass");
    }
    ~BenchMachine() {
        std::string command = "rm -rf '" + prefix_ + "'";
        if (std::system(command.c_str()) != 0)
            std::abort();
    }

  private:
    std::string prefix_;
};

void Machine() {
    static BenchMachine machine;
}

void NetworkLogon(benchmark::State& state) {
    Machine();
    for (auto _ : state) {
        HANDLE token = nullptr;
        if (!LogonUserA("postgres", ".", "Pg-pass", LOGON32_LOGON_NETWORK, LOGON32_PROVIDER_DEFAULT,
                        &token))
            state.SkipWithError("the logon failed");
        CloseHandle(token);
    }
}
BENCHMARK(NetworkLogon);

void WrongPassword(benchmark::State& state) {
    Machine();
    for (auto _ : state) {
        HANDLE token = nullptr;
        benchmark::DoNotOptimize(LogonUserA("postgres", ".", "wrong", LOGON32_LOGON_NETWORK,
                                            LOGON32_PROVIDER_DEFAULT, &token));
    }
}
BENCHMARK(WrongPassword);

void NtOneWayFunction(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(host::accounts::NtOwf("Pg-pass"));
}
BENCHMARK(NtOneWayFunction);

} // namespace

BENCHMARK_MAIN();
