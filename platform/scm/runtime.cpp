// The runtime records of the services: status reports, the end of runs, waking the waiters.
#include "runtime.h"

#include "database.h"
#include "log.h"
#include "statefile.h"

#include "advapi32/registry_tree.h"
#include "host/clock.h"

namespace scm {
namespace {

// Machine milliseconds for which the end of a process waits for its connection's last messages.
const uint64_t kLastReportsLimit = 2000;

// A service marked for deletion goes once it has stopped.
void OnStopped(ServiceRuntime& rt) {
    ServiceConfig config;
    Log("%s stopped (exit code %lu, service exit code %lu)", rt.name.c_str(),
        static_cast<unsigned long>(rt.status.dwWin32ExitCode),
        static_cast<unsigned long>(rt.status.dwServiceSpecificExitCode));
    if (ReadService(rt.name, config) == ERROR_SUCCESS && config.markedForDelete) {
        DWORD error = RemoveService(rt.name);
        Log("%s removed as marked for deletion (status %lu)", rt.name.c_str(),
            static_cast<unsigned long>(error));
    }
}

} // namespace

Manager& TheManager() {
    static Manager* manager = new Manager; // threads use it up to the daemon's exit
    return *manager;
}

ServiceRuntime& RuntimeOf(const std::string& name, DWORD type) {
    ServiceRuntime& rt = TheManager().services[advapi::FoldName(name)];
    if (rt.name.empty()) {
        rt.name = name;
        rt.status = VisibleStatus(nullptr, type);
    }
    return rt;
}

ServiceRuntime* FindRuntime(const std::string& name) {
    auto& services = TheManager().services;
    auto it = services.find(advapi::FoldName(name));
    return it == services.end() ? nullptr : &it->second;
}

void ForgetRuntime(const std::string& name) {
    TheManager().services.erase(advapi::FoldName(name));
}

bool IsStopped(const ServiceRuntime* rt) {
    return !rt || rt->status.dwCurrentState == SERVICE_STOPPED;
}

SERVICE_STATUS VisibleStatus(const ServiceRuntime* rt, DWORD type) {
    if (rt)
        return rt->status;
    SERVICE_STATUS status{};
    status.dwServiceType = type;
    status.dwCurrentState = SERVICE_STOPPED;
    status.dwWin32ExitCode = ERROR_SERVICE_NEVER_STARTED;
    return status;
}

void RecordStatus(ServiceRuntime& rt, const SERVICE_STATUS& status) {
    if (rt.status.dwCurrentState == SERVICE_STOPPED || status.dwCurrentState < SERVICE_STOPPED ||
        status.dwCurrentState > SERVICE_PAUSED)
        return;
    rt.status = status;
    ++rt.reports;
    if (status.dwCurrentState == SERVICE_STOPPED)
        OnStopped(rt);
    Changed();
}

void EndRun(ServiceRuntime& rt, DWORD exitCode) {
    if (rt.status.dwCurrentState == SERVICE_STOPPED)
        return;
    SERVICE_STATUS stopped{};
    stopped.dwServiceType = rt.status.dwServiceType;
    stopped.dwCurrentState = SERVICE_STOPPED;
    stopped.dwWin32ExitCode = exitCode;
    rt.status = stopped;
    ++rt.reports;
    OnStopped(rt);
    Changed();
}

void RecordProcessEnd(const std::string& name, uint64_t run) {
    std::unique_lock<std::mutex> lock(TheManager().lock);
    // The dispatcher's last reports may still be on their way: its connection's reader takes
    // them first, and the process's end counts only for what they leave open.
    ServiceRuntime* rt = nullptr;
    TheManager().changed.wait_until(lock, host::DeadlineAfter(kLastReportsLimit), [&] {
        rt = FindRuntime(name);
        return !rt || rt->run != run || !rt->link;
    });
    if (!rt || rt->run != run)
        return;
    Log("%s: process %d ended", rt->name.c_str(), static_cast<int>(rt->pid));
    rt->process.reset();
    rt->pid = 0;
    rt->pidStartTime = 0;
    EndRun(*rt, ERROR_PROCESS_ABORTED); // a service that had stopped keeps its own exit codes
    Changed();
}

void Changed() {
    SaveState(TheManager());
    TheManager().changed.notify_all();
}

} // namespace scm
