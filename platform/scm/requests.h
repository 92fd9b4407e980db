// The client requests the daemon answers, each checked against the caller's real identity.
#pragma once

#include "database.h"
#include "messages.h"

#include "advapi32/scm_protocol.h"

#include <sys/types.h>

namespace scm {

// Who asks, as the socket tells it; the request's own word counts for nothing.
struct Caller {
    uid_t uid = 0;
    pid_t pid = 0;
    bool administrator = false;
};

// Answers a decoded request: the error code, with what the reply carries after it in payload.
// A broken request is ERROR_INVALID_PARAMETER, an unknown one ERROR_INVALID_FUNCTION.
DWORD AnswerRequest(const Request& request, const Caller& caller, advapi::MessageWriter& payload);

// The configuration of the service that a request is about, once the caller may use the right
// on it: ERROR_ACCESS_DENIED when the handle lacks the right or claims more than the caller may
// hold, ERROR_SERVICE_DOES_NOT_EXIST when the service has gone. Lock held.
DWORD FindTarget(const ServiceTarget& target, const Caller& caller, DWORD right,
                 ServiceConfig& config);

// The handlers, by request (requests_config.cpp, requests_control.cpp), for whole requests.
// Lock not held.
using advapi::MessageWriter;
DWORD OpenService(const OpenServiceRequest&, const Caller&, MessageWriter&);
DWORD CreateService(const CreateServiceRequest&, const Caller&, MessageWriter&);
DWORD ChangeConfig(const ChangeConfigRequest&, const Caller&, MessageWriter&);
DWORD DeleteService(const TargetRequest&, const Caller&, MessageWriter&);
DWORD QueryConfig(const TargetRequest&, const Caller&, MessageWriter&);
DWORD StartService(const StartServiceRequest&, const Caller&, MessageWriter&);
DWORD ControlService(const ControlServiceRequest&, const Caller&, MessageWriter&);
DWORD QueryStatus(const TargetRequest&, const Caller&, MessageWriter&);
DWORD Shutdown(const BareRequest&, const Caller&, MessageWriter&);
DWORD Identify(const BareRequest&, const Caller&, MessageWriter&);

} // namespace scm
