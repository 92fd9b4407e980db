// What the daemon knows of the services that run or have run: status, process, connection.
//
// One lock guards it all. Every change wakes every waiter (a start waiting for
// the service main function, a control waiting for its handler, a start
// waiting for a dependency), and each checks its own condition again. Every
// change of a run's process or status goes to the state file at once, so that
// a restarted daemon finds each service process again and loses no status.
#pragma once

#include <windows.h>

#include "kernel32/process.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace scm {

class ServiceLink;

struct ServiceRuntime {
    std::string name;        // the key's spelling
    SERVICE_STATUS status{}; // the last known; SERVICE_STOPPED between runs
    uint64_t reports = 0;    // counts the status changes, for waits that each report prolongs
    // The current run: its process (none between runs), token and arguments.
    uint64_t run = 0;
    pid_t pid = 0;
    unsigned long long pidStartTime = 0;
    std::shared_ptr<k32::ProcessRecord> process;
    std::string token;
    std::vector<std::string> arguments; // the service name first
    bool mainStarted = false;
    std::shared_ptr<ServiceLink> link; // the dispatcher's connection, while there is one
    uint32_t nextControl = 1;
    std::set<uint32_t> controlsDone;
};

struct Manager {
    std::mutex lock;
    std::condition_variable changed;
    std::map<std::string, ServiceRuntime> services; // by folded name
    uint64_t lastRun = 0;
};

Manager& TheManager();

// The following take the lock as held.

// The record of a service, made on first use: stopped, with ERROR_SERVICE_NEVER_STARTED.
ServiceRuntime& RuntimeOf(const std::string& name, DWORD type);
ServiceRuntime* FindRuntime(const std::string& name);
void ForgetRuntime(const std::string& name);

// The status that a client sees: a service without a record never ran.
SERVICE_STATUS VisibleStatus(const ServiceRuntime* runtime, DWORD type);

bool IsStopped(const ServiceRuntime* runtime);

// Takes a status report of the current run; a report after SERVICE_STOPPED is too late.
void RecordStatus(ServiceRuntime& runtime, const SERVICE_STATUS& status);

// Ends the current run as stopped with the exit code, unless it has stopped already.
void EndRun(ServiceRuntime& runtime, DWORD exitCode);

// Saves the state and wakes every waiter; after each change.
void Changed();

// The process of a run has ended (a run that a later one has replaced is left alone). Takes
// the lock itself: called by the thread that watches the process.
void RecordProcessEnd(const std::string& name, uint64_t run);

} // namespace scm
