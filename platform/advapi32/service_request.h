// One request of a client to the service control manager daemon.
#pragma once

#include "scm_protocol.h"
#include "service_handles.h"

namespace advapi {

// Sends the request and receives the reply, whose first field is the daemon's error code
// (read here). Returns that code, RPC_S_SERVER_UNAVAILABLE when the daemon is not there, or
// ERROR_INVALID_PARAMETER for a request longer than a message.
DWORD AskManager(const MessageWriter& request, MessageReader& reply);

// The same, as a Win32 call answers: false with the last error set when the code is not 0.
bool CallManager(const MessageWriter& request, MessageReader& reply);

// A request's first field.
inline MessageWriter RequestOf(ScmRequest request) {
    MessageWriter m;
    m.Number(static_cast<uint32_t>(request));
    return m;
}

// The record of a service handle whose access holds the right; false with the last error set
// (ERROR_INVALID_HANDLE, or ERROR_ACCESS_DENIED when the handle was not opened for it).
bool FindServiceFor(SC_HANDLE handle, DWORD right, ScHandleRecord& service);

// A request about the service of a handle: the service's name and the access the handle claims.
MessageWriter ServiceRequest(ScmRequest request, const ScHandleRecord& service);

// A new handle for the service that a reply names: its access granted, then its name.
SC_HANDLE ServiceHandleFrom(MessageReader& reply);

// The result of a Win32 call that failed with the code.
BOOL FailWith(DWORD error);

} // namespace advapi
