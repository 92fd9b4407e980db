// Starting services: dependencies first, the process, and the wait for its service main function.
//
// A start returns once the service main function runs in the service process,
// as StartServiceA does on Windows, not once the service reports running. A
// dependency must report running before its dependent starts. A service that
// does not connect within 30 s (machine time) is killed and the start fails
// with ERROR_SERVICE_REQUEST_TIMEOUT, as does one whose process ends first.
#pragma once

#include "runtime.h"

#include <string>
#include <vector>

namespace scm {

// Starts the service after its dependencies; 0 once its service main function runs, else the
// Win32 error. Lock held by the caller (released while waiting). chain holds the services
// whose dependencies are being started, to find circles.
DWORD StartWithDependencies(std::unique_lock<std::mutex>& lock, const std::string& name,
                            const std::vector<std::string>& arguments,
                            std::vector<std::string>& chain);

// Waits for the run's service main function; a run whose process does not connect in time is
// killed (ERROR_SERVICE_REQUEST_TIMEOUT).
DWORD AwaitServiceMain(std::unique_lock<std::mutex>& lock, const std::string& name, uint64_t run);

// Watches the current run's process on a thread of its own, which records its end; false
// when no thread can be started for it.
bool WatchProcess(const ServiceRuntime& runtime);

// The automatic services, as the database holds them at the daemon's start.
std::vector<std::string> AutomaticServices();

// Starts each of them that does not run.
void StartAutomaticServices(const std::vector<std::string>& names);

// Takes up the runs of the state file: processes that still run are watched again (their
// dispatchers connect again by themselves), runs whose process has gone end as stopped.
void AdoptRuns();

} // namespace scm
