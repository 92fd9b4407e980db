// A restarted daemon takes up the runs of the state file: every service process still running.
#include "starting.h"

#include "database.h"
#include "launch.h"
#include "log.h"

#include <thread>

namespace scm {
namespace {

// The process of the run if it still runs: the same pid and the same start time, checked again
// once it is held, so that a later process that got the pid is never taken for it, and not
// ended.
std::shared_ptr<k32::ProcessRecord> StillRunning(const ServiceRuntime& rt) {
    if (rt.pid <= 0 || ProcessStartTime(rt.pid) != rt.pidStartTime)
        return nullptr;
    auto record = k32::FindProcess(rt.pid);
    if (!record || ProcessStartTime(rt.pid) != rt.pidStartTime)
        return nullptr;
    // One that has ended but is not reaped yet still has its pid and start time.
    return record->WaitForEnd(0) == WAIT_TIMEOUT ? record : nullptr;
}

// A run whose process had not connected yet gets the rest of its time to do so.
void AwaitConnection(const std::string& name, uint64_t run) {
    std::thread([name, run] {
        std::unique_lock<std::mutex> lock(TheManager().lock);
        AwaitServiceMain(lock, name, run);
    }).detach();
}

void Adopt(ServiceRuntime& rt) {
    std::shared_ptr<k32::ProcessRecord> process = StillRunning(rt);
    if (!process) {
        rt.pid = 0;
        rt.pidStartTime = 0;
        EndRun(rt, ERROR_PROCESS_ABORTED);
        return;
    }
    rt.process = process;
    rt.run = ++TheManager().lastRun;
    Log("%s: took up process %d again", rt.name.c_str(), static_cast<int>(rt.pid));
    WatchProcess(rt);
    if (!rt.mainStarted)
        AwaitConnection(rt.name, rt.run);
}

} // namespace

void AdoptRuns() {
    std::lock_guard<std::mutex> guard(TheManager().lock);
    auto& services = TheManager().services;
    for (auto it = services.begin(); it != services.end();) {
        ServiceConfig config;
        bool exists = ReadService(it->second.name, config) == ERROR_SUCCESS;
        if (!exists && IsStopped(&it->second) && it->second.pid == 0) {
            it = services.erase(it); // a service deleted meanwhile
            continue;
        }
        if (it->second.pid != 0 || !IsStopped(&it->second))
            Adopt(it->second);
        ++it;
    }
    Changed();
}

} // namespace scm
