// Machine time derived from the host's monotonic clock, scaled by the machine's speed.
#include "clock.h"

#include "machine.h"

#include <thread>
#include <time.h>

namespace host {

namespace {

// Real seconds since the host's monotonic origin, in a double: scaled by the fastest clock it
// keeps sub-millisecond precision for years of uptime, where 64-bit nanoseconds would overflow.
double RealSeconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

uint64_t Scaled(double units) {
    const double largest = 9.2e18; // below 2^63, so that signed readers stay positive
    return units < largest ? static_cast<uint64_t>(units) : static_cast<uint64_t>(largest);
}

} // namespace

uint64_t MachineMicroseconds() {
    return Scaled(RealSeconds() * Machine().clockSpeed * 1e6);
}

uint64_t MachineMilliseconds() {
    return Scaled(RealSeconds() * Machine().clockSpeed * 1e3);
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
