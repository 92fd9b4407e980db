// UpdateJavaSecurity on a java.security of 100 KB on the machine's drive, beside the same edit
// done with std::string and the host's file streams.
#include "JavaSecurity.h"
#include "testmachine.h"

#include <benchmark/benchmark.h>
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

const char kFile[] = "C:\\java.security";
const char kWanted[] = "security.provider.2=com.sun.net.ssl.internal.ssl.Provider";
const size_t kFileSize = 100 << 10;

w32test::TestMachine* machine = nullptr;

// Property lines of about 100 KB, with the provider-2 line last: the whole file is scanned.
std::string SecurityText(const std::string& providerTwo) {
    std::string text;
    for (int n = 0; text.size() < kFileSize; ++n)
        text += "jdk.property." + std::to_string(n) + "=some value of the property " +
                std::to_string(n) + "\n";
    return text + providerTwo + "\n";
}

// The provider-2 line of another class, rewritten in every iteration by edit(host path).
template <class Edit> void RewriteEachIteration(benchmark::State& state, Edit edit) {
    const std::string original = SecurityText("security.provider.2=SunRsaSign");
    const std::string host = machine->HostPath("java.security");
    for (auto _ : state) {
        state.PauseTiming();
        w32test::WriteHostFile(host, original);
        state.ResumeTiming();
        edit(host);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(original.size()));
}

void BM_UpdateJavaSecurityRewrite(benchmark::State& state) {
    RewriteEachIteration(state, [](const std::string&) { UpdateJavaSecurity(kFile); });
}
BENCHMARK(BM_UpdateJavaSecurityRewrite)->Unit(benchmark::kMicrosecond);

// The wanted line already there: read and scanned, not written.
void BM_UpdateJavaSecurityUnchanged(benchmark::State& state) {
    const std::string original = SecurityText(kWanted);
    w32test::WriteHostFile(machine->HostPath("java.security"), original);
    for (auto _ : state)
        UpdateJavaSecurity(kFile);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(original.size()));
}
BENCHMARK(BM_UpdateJavaSecurityUnchanged)->Unit(benchmark::kMicrosecond);

// The same rewrite with std::string and the host's file streams: read, find, insert, write.
void BM_StdStringRewrite(benchmark::State& state) {
    RewriteEachIteration(state, [](const std::string& host) {
        std::stringstream content;
        content << std::ifstream(host, std::ios::binary).rdbuf();
        std::string text = content.str();
        text.insert(text.rfind("\nsecurity.provider.2=") + 1, std::string(kWanted) + "\n#");
        std::ofstream(host, std::ios::binary | std::ios::trunc) << text;
    });
}
BENCHMARK(BM_StdStringRewrite)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    w32test::TestMachine own; // a prefix of its own, removed at the end
    machine = &own;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
