// The scratch space of the fuzz targets: a throw-away machine and a folder for their files.
//
// Each target runs in one process for many inputs, so the machine is made once, on the first
// call, below $TMPDIR (scripts/fuzz.sh points it into the build tree), made current through
// W32_PREFIX, and removed when the process exits normally. A crash leaves it for the next run
// of the script to clear.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzing {

// The prefix of the machine, created on the first call.
const std::string& Machine();

// Writes bytes to a host file below the machine's prefix and gives its host path.
std::string WriteMachineFile(const std::string& relative, const std::string& bytes);

// The input as a string.
inline std::string Bytes(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// Stops the fuzzer at a broken promise of the code under test, so that the input is kept.
[[noreturn]] void Violated(const char* what);
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition))                                                                          \
            ::fuzzing::Violated(#condition);                                                       \
    } while (0)

} // namespace fuzzing
