// machine.conf: any text gives settings the machine can run with, and one sentence per refusal.
#include "fuzzmachine.h"

#include "host/machine.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    host::MachineConfig m;
    std::vector<std::string> problems;
    host::ParseMachineConfig(fuzzing::Bytes(data, size), m, problems);
    FUZZ_CHECK(m.clockSpeed >= host::kSlowestClock && m.clockSpeed <= host::kFastestClock);
    FUZZ_CHECK(m.platformId == 1 || m.platformId == 2);
    for (const auto& problem : problems)
        FUZZ_CHECK(problem.rfind("machine.conf line ", 0) == 0);
    return 0;
}
