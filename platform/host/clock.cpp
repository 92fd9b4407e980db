// Machine time derived from the host's monotonic clock, scaled by the machine's speed.
#include "clock.h"

#include "machine.h"

#include <thread>
#include <time.h>

namespace host {

uint64_t MachineNanoseconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    double realNs = static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
    return static_cast<uint64_t>(realNs * Machine().clockSpeed);
}

uint64_t MachineMilliseconds() {
    return MachineNanoseconds() / 1000000;
}

std::chrono::nanoseconds RealDuration(uint64_t machineMilliseconds) {
    double ns = static_cast<double>(machineMilliseconds) * 1e6 / Machine().clockSpeed;
    return std::chrono::nanoseconds(static_cast<int64_t>(ns));
}

void SleepMachine(uint64_t machineMilliseconds) {
    std::this_thread::sleep_for(RealDuration(machineMilliseconds));
}

std::chrono::steady_clock::time_point DeadlineAfter(uint64_t machineMilliseconds) {
    return std::chrono::steady_clock::now() + RealDuration(machineMilliseconds);
}

} // namespace host
