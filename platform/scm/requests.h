// The client requests the daemon answers, each checked against the caller's real identity.
#pragma once

#include "database.h"

#include "advapi32/scm_protocol.h"

#include <sys/types.h>

namespace scm {

// Who asks, as the socket tells it; the request's own word counts for nothing.
struct Caller {
    uid_t uid = 0;
    pid_t pid = 0;
    bool administrator = false;
};

// Answers a request: the error code, with what the reply carries after it in payload.
DWORD AnswerRequest(advapi::ScmRequest request, advapi::MessageReader& fields, const Caller& caller,
                    advapi::MessageWriter& payload);

// Reads the service that a request is about, as a service handle names it (its name and the
// access the handle claims), and gives its configuration once the caller may use the right on
// it: ERROR_ACCESS_DENIED when the handle lacks the right or claims more than the caller may
// hold, ERROR_SERVICE_DOES_NOT_EXIST when the service has gone. Lock held.
DWORD FindTarget(advapi::MessageReader& fields, const Caller& caller, DWORD right,
                 ServiceConfig& config);

// The handlers, by request (requests_config.cpp, requests_control.cpp). Lock not held.
using RequestHandler = DWORD (*)(advapi::MessageReader&, const Caller&, advapi::MessageWriter&);
DWORD OpenManager(advapi::MessageReader&, const Caller&, advapi::MessageWriter&);
DWORD OpenService(advapi::MessageReader&, const Caller&, advapi::MessageWriter&);
DWORD CreateService(advapi::MessageReader&, const Caller&, advapi::MessageWriter&);
DWORD ChangeConfig(advapi::MessageReader&, const Caller&, advapi::MessageWriter&);
DWORD DeleteService(advapi::MessageReader&, const Caller&, advapi::MessageWriter&);
DWORD QueryConfig(advapi::MessageReader&, const Caller&, advapi::MessageWriter&);
DWORD StartService(advapi::MessageReader&, const Caller&, advapi::MessageWriter&);
DWORD ControlService(advapi::MessageReader&, const Caller&, advapi::MessageWriter&);
DWORD QueryStatus(advapi::MessageReader&, const Caller&, advapi::MessageWriter&);
DWORD Shutdown(advapi::MessageReader&, const Caller&, advapi::MessageWriter&);
DWORD Identify(advapi::MessageReader&, const Caller&, advapi::MessageWriter&);

} // namespace scm
