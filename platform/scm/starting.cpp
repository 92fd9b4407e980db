// Starting a service and its dependencies, and waiting for the service main function.
#include "starting.h"

#include "database.h"
#include "launch.h"
#include "log.h"
#include "logon.h"

#include "advapi32/registry_tree.h"
#include "host/clock.h"

#include <algorithm>
#include <system_error>
#include <thread>

namespace scm {
namespace {

// Machine milliseconds: how long a started process may take to connect, and how long a
// dependency may stay start-pending without a report before its dependent gives up.
const uint64_t kConnectLimit = 30000;
const uint64_t kDependencyLimit = 30000;
// Windows' wait hint for a service that has just been started.
const DWORD kStartWaitHint = 2000;

SERVICE_STATUS StartPending(DWORD type) {
    SERVICE_STATUS status{};
    status.dwServiceType = type;
    status.dwCurrentState = SERVICE_START_PENDING;
    status.dwWaitHint = kStartWaitHint;
    return status;
}

bool WaitForChange(std::unique_lock<std::mutex>& lock,
                   std::chrono::steady_clock::time_point deadline) {
    return TheManager().changed.wait_until(lock, deadline) == std::cv_status::no_timeout ||
           std::chrono::steady_clock::now() < deadline;
}

// True once the dependency runs; false when it stops or stays pending without a report.
bool AwaitRunning(std::unique_lock<std::mutex>& lock, const std::string& name) {
    auto deadline = host::DeadlineAfter(kDependencyLimit);
    uint64_t reports = 0;
    for (bool first = true;; first = false) {
        ServiceRuntime* rt = FindRuntime(name);
        if (!rt || rt->status.dwCurrentState == SERVICE_STOPPED)
            return false;
        if (rt->status.dwCurrentState == SERVICE_RUNNING)
            return true;
        if (!first && rt->reports != reports)
            deadline = host::DeadlineAfter(kDependencyLimit);
        reports = rt->reports;
        if (!WaitForChange(lock, deadline))
            return false;
    }
}

DWORD StartDependencies(std::unique_lock<std::mutex>& lock, const ServiceConfig& config,
                        std::vector<std::string>& chain) {
    for (const auto& dependency : config.dependencies) {
        if (dependency[0] == SC_GROUP_IDENTIFIERA)
            continue; // the machine has no load-order groups, so no group holds anything up
        if (std::count(chain.begin(), chain.end(), advapi::FoldName(dependency)))
            return ERROR_CIRCULAR_DEPENDENCY;
        ServiceConfig d;
        if (ReadService(dependency, d) != ERROR_SUCCESS || d.markedForDelete)
            return ERROR_SERVICE_DEPENDENCY_DELETED;
        if (IsStopped(FindRuntime(d.name))) {
            DWORD error = StartWithDependencies(lock, d.name, {}, chain);
            if (error == ERROR_CIRCULAR_DEPENDENCY)
                return error;
            if (error != ERROR_SUCCESS && error != ERROR_SERVICE_ALREADY_RUNNING)
                return ERROR_SERVICE_DEPENDENCY_FAIL;
        }
        if (!AwaitRunning(lock, d.name))
            return ERROR_SERVICE_DEPENDENCY_FAIL;
    }
    return ERROR_SUCCESS;
}

DWORD Launch(const ServiceConfig& config, const std::vector<std::string>& arguments) {
    if (DWORD error = CheckServiceLogon(config))
        return error;
    Account account;
    if (DWORD error = ResolveAccount(config.objectName, account))
        return error;
    LaunchedProcess launched;
    std::string token = NewToken();
    if (DWORD error = LaunchServiceProcess(config.name, config.imagePath, account, token, launched))
        return error;
    ServiceRuntime& rt = RuntimeOf(config.name, config.type);
    rt.run = ++TheManager().lastRun;
    rt.pid = launched.pid;
    rt.pidStartTime = launched.startTime;
    rt.process = launched.record;
    rt.token = token;
    rt.arguments = {config.name};
    rt.arguments.insert(rt.arguments.end(), arguments.begin(), arguments.end());
    rt.mainStarted = false;
    rt.link.reset();
    rt.controlsDone.clear();
    rt.status = StartPending(config.type);
    ++rt.reports;
    if (!WatchProcess(rt)) {
        launched.record->Terminate(ERROR_SERVICE_NO_THREAD);
        rt.process.reset();
        rt.pid = 0;
        rt.pidStartTime = 0;
        rt.token.clear();
        return ERROR_SERVICE_NO_THREAD; // the start puts the status back as it was
    }
    Log("%s: started process %d", config.name.c_str(), static_cast<int>(launched.pid));
    Changed();
    return ERROR_SUCCESS;
}

} // namespace

DWORD StartWithDependencies(std::unique_lock<std::mutex>& lock, const std::string& name,
                            const std::vector<std::string>& arguments,
                            std::vector<std::string>& chain) {
    ServiceConfig config;
    if (ReadService(name, config) != ERROR_SUCCESS)
        return ERROR_SERVICE_DOES_NOT_EXIST;
    if (config.markedForDelete)
        return ERROR_SERVICE_MARKED_FOR_DELETE;
    if (config.start == SERVICE_DISABLED)
        return ERROR_SERVICE_DISABLED;
    ServiceRuntime& rt = RuntimeOf(config.name, config.type);
    if (!IsStopped(&rt))
        return ERROR_SERVICE_ALREADY_RUNNING;
    // Pending from here on, so that a second start meanwhile finds it running.
    SERVICE_STATUS before = rt.status;
    rt.status = StartPending(config.type);
    chain.push_back(advapi::FoldName(config.name));
    DWORD error = StartDependencies(lock, config, chain);
    chain.pop_back();
    if (error == ERROR_SUCCESS)
        error = Launch(config, arguments);
    if (error != ERROR_SUCCESS) {
        Log("%s: cannot start (error %lu)", config.name.c_str(), static_cast<unsigned long>(error));
        RuntimeOf(config.name, config.type).status = before;
        Changed();
        return error;
    }
    return AwaitServiceMain(lock, config.name, RuntimeOf(config.name, config.type).run);
}

DWORD AwaitServiceMain(std::unique_lock<std::mutex>& lock, const std::string& name, uint64_t run) {
    auto deadline = host::DeadlineAfter(kConnectLimit);
    for (;;) {
        ServiceRuntime* rt = FindRuntime(name);
        if (!rt || rt->run != run)
            return ERROR_SERVICE_REQUEST_TIMEOUT;
        if (rt->mainStarted)
            return ERROR_SUCCESS;
        if (rt->status.dwCurrentState == SERVICE_STOPPED)
            return ERROR_SERVICE_REQUEST_TIMEOUT; // its process ended before it connected
        if (!WaitForChange(lock, deadline)) {
            Log("%s: no connection in time; ending process %d", rt->name.c_str(),
                static_cast<int>(rt->pid));
            if (rt->process)
                rt->process->Terminate(ERROR_SERVICE_REQUEST_TIMEOUT);
            EndRun(*rt, ERROR_SERVICE_REQUEST_TIMEOUT);
            return ERROR_SERVICE_REQUEST_TIMEOUT;
        }
    }
}

bool WatchProcess(const ServiceRuntime& rt) {
    std::string name = rt.name;
    uint64_t run = rt.run;
    std::shared_ptr<k32::ProcessRecord> process = rt.process;
    try {
        std::thread([name, run, process] {
            process->WaitForEnd(INFINITE);
            RecordProcessEnd(name, run);
        }).detach();
        return true;
    } catch (const std::system_error& failure) {
        Log("%s: cannot watch process %d: %s", name.c_str(), static_cast<int>(rt.pid),
            failure.what());
        return false;
    }
}

std::vector<std::string> AutomaticServices() {
    std::vector<std::string> names;
    std::lock_guard<std::mutex> guard(TheManager().lock);
    for (const auto& name : ServiceNames()) {
        ServiceConfig config;
        if (ReadService(name, config) == ERROR_SUCCESS && config.start == SERVICE_AUTO_START &&
            !config.markedForDelete)
            names.push_back(config.name);
    }
    return names;
}

void StartAutomaticServices(const std::vector<std::string>& names) {
    std::unique_lock<std::mutex> lock(TheManager().lock);
    for (const auto& name : names) {
        if (!IsStopped(FindRuntime(name)))
            continue; // it runs, or another start (of a dependent) is on its way
        std::vector<std::string> chain;
        DWORD error = StartWithDependencies(lock, name, {}, chain);
        Log("automatic start of %s: error %lu", name.c_str(), static_cast<unsigned long>(error));
    }
}

} // namespace scm
