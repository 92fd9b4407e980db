// The host's checks and their count.
#include "host_checks.h"

#include <cstdio>

namespace {

// Shared by Check and CheckEqual, and never reset.
int failures = 0;

} // namespace

void Check(bool ok, const char* what) {
    if (ok)
        return;
    std::printf("failed: %s\n", what);
    // Flushed at once, so that the message still comes out when the process ends abnormally before
    // its buffers are written.
    std::fflush(stdout);
    ++failures;
}

void CheckEqual(const std::string& expected, const std::string& actual, const char* what) {
    if (expected == actual)
        return;
    std::printf("failed: %s: expected [%s], got [%s]\n", what, expected.c_str(), actual.c_str());
    std::fflush(stdout);
    ++failures;
}

int FailureCount() {
    return failures;
}
