// The fuzz targets' throw-away machine.
#include "fuzzmachine.h"

#include "host/machine.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fuzzing {
namespace {

std::string* prefix = nullptr;

void RemoveMachine() {
    std::error_code ignored;
    std::filesystem::remove_all(*prefix, ignored);
}

} // namespace

const std::string& Machine() {
    if (prefix)
        return *prefix;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/w32fuzz-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    if (!mkdtemp(buffer.data())) {
        std::perror("cannot make the fuzz machine");
        std::abort();
    }
    prefix = new std::string(buffer.data());
    setenv("W32_PREFIX", prefix->c_str(), 1);
    host::ReloadMachine();
    host::Machine();
    std::atexit(RemoveMachine);
    return *prefix;
}

std::string WriteMachineFile(const std::string& relative, const std::string& bytes) {
    std::string path = Machine() + "/" + relative;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) {
        std::perror(("cannot write " + path).c_str());
        std::abort();
    }
    return path;
}

void Violated(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

} // namespace fuzzing
