// The requests that start, control and query services, and those about the daemon itself.
#include "requests.h"

#include "links.h"
#include "log.h"
#include "starting.h"

#include "advapi32/scm_access.h"
#include "advapi32/scm_limits.h"
#include "host/clock.h"

#include <unistd.h>

namespace scm {
namespace {

// Machine milliseconds that a service's handler may take for a control.
const uint64_t kControlLimit = 30000;

bool Accepts(DWORD accepted, DWORD control) {
    switch (control) {
    case SERVICE_CONTROL_STOP:
        return accepted & SERVICE_ACCEPT_STOP;
    case SERVICE_CONTROL_PAUSE:
    case SERVICE_CONTROL_CONTINUE:
        return accepted & SERVICE_ACCEPT_PAUSE_CONTINUE;
    default:
        return true; // interrogate and the service's own codes always reach its handler
    }
}

DWORD Refusal(const ServiceRuntime* rt, DWORD control) {
    if (IsStopped(rt))
        return ERROR_SERVICE_NOT_ACTIVE;
    if (control == SERVICE_CONTROL_INTERROGATE)
        return ERROR_SUCCESS;
    DWORD state = rt->status.dwCurrentState;
    if (state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING)
        return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    return Accepts(rt->status.dwControlsAccepted, control) ? ERROR_SUCCESS
                                                           : ERROR_INVALID_SERVICE_CONTROL;
}

// Hands the control to the service's handler and waits until it has returned. A dispatcher
// that is connecting again (the daemon restarted) gets the control once it is back.
DWORD Deliver(std::unique_lock<std::mutex>& lock, const std::string& name, DWORD control) {
    ServiceRuntime* rt = FindRuntime(name);
    uint64_t run = rt->run;
    uint32_t sequence = rt->nextControl++;
    MessageWriter message;
    message.Number(static_cast<uint32_t>(advapi::ServiceMessage::Control)).Number(sequence);
    message.Number(control);
    auto deadline = host::DeadlineAfter(kControlLimit);
    std::shared_ptr<ServiceLink> sentOn;
    for (;;) {
        rt = FindRuntime(name);
        if (!rt || rt->run != run || IsStopped(rt))
            return ERROR_SUCCESS; // the run has ended: nothing is left to control
        if (rt->controlsDone.erase(sequence))
            return ERROR_SUCCESS;
        if (rt->link && rt->link != sentOn && rt->link->Send(message))
            sentOn = rt->link;
        if (TheManager().changed.wait_until(lock, deadline) == std::cv_status::timeout) {
            Log("%s: no answer to control %lu in time", name.c_str(),
                static_cast<unsigned long>(control));
            return ERROR_SERVICE_REQUEST_TIMEOUT;
        }
    }
}

} // namespace

DWORD StartService(const StartServiceRequest& q, const Caller& caller, MessageWriter&) {
    std::unique_lock<std::mutex> lock(TheManager().lock);
    ServiceConfig c;
    if (DWORD error = FindTarget(q.target, caller, SERVICE_START, c))
        return error;
    if (!advapi::AreValidStartArguments(q.arguments))
        return ERROR_INVALID_PARAMETER;
    std::vector<std::string> chain;
    return StartWithDependencies(lock, c.name, q.arguments, chain);
}

DWORD ControlService(const ControlServiceRequest& q, const Caller& caller, MessageWriter& reply) {
    DWORD right = advapi::RightForControl(q.control);
    if (!right)
        return ERROR_INVALID_PARAMETER;
    std::unique_lock<std::mutex> lock(TheManager().lock);
    ServiceConfig c;
    if (DWORD error = FindTarget(q.target, caller, right, c))
        return error;
    DWORD error = Refusal(FindRuntime(c.name), q.control);
    if (error == ERROR_SUCCESS)
        error = Deliver(lock, c.name, q.control);
    reply.Status(VisibleStatus(FindRuntime(c.name), c.type));
    return error;
}

DWORD QueryStatus(const TargetRequest& q, const Caller& caller, MessageWriter& reply) {
    std::lock_guard<std::mutex> guard(TheManager().lock);
    ServiceConfig c;
    if (DWORD error = FindTarget(q.target, caller, SERVICE_QUERY_STATUS, c))
        return error;
    reply.Status(VisibleStatus(FindRuntime(c.name), c.type));
    return ERROR_SUCCESS;
}

DWORD Shutdown(const BareRequest&, const Caller& caller, MessageWriter& reply) {
    if (!caller.administrator)
        return ERROR_ACCESS_DENIED;
    Log("stopping at the request of process %d", static_cast<int>(caller.pid));
    reply.Number(static_cast<uint32_t>(getpid()));
    return ERROR_SUCCESS;
}

DWORD Identify(const BareRequest&, const Caller&, MessageWriter& reply) {
    reply.Number(static_cast<uint32_t>(getpid()));
    return ERROR_SUCCESS;
}

} // namespace scm
