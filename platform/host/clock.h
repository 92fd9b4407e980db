// The machine's one clock: ticks, sleeps and timeouts, at the machine's speed.
//
// A test may set a machine's clock to run faster than real time ("clock = 100"
// in machine.conf); every tick count, sleep and timeout of the platform goes
// through here, so that the product's fixed waits shrink with it.
#pragma once

#include <chrono>
#include <cstdint>

namespace host {

// Milliseconds of machine time since an arbitrary, system-wide origin.
uint64_t MachineMilliseconds();
// The same clock in microseconds, for the performance counter.
uint64_t MachineMicroseconds();

// Real duration of a machine-time interval in milliseconds.
std::chrono::nanoseconds RealDuration(uint64_t machineMilliseconds);

// Sleeps for a machine-time interval.
void SleepMachine(uint64_t machineMilliseconds);

// The real-time point at which a machine-time timeout from now ends.
std::chrono::steady_clock::time_point DeadlineAfter(uint64_t machineMilliseconds);

} // namespace host
