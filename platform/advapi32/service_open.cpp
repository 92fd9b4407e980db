// OpenSCManagerA, OpenServiceA and CloseServiceHandle.
#include "scm_access.h"
#include "scm_connections.h"
#include "service_handles.h"
#include "service_request.h"

#include <strings.h>
#include <unistd.h>

namespace advapi {
namespace {

// Only this machine has a manager here: its own name, with or without the leading "\\".
bool IsThisMachine(LPCSTR machine) {
    if (!machine || !*machine)
        return true;
    while (*machine == '\\')
        ++machine;
    char name[256] = {};
    return gethostname(name, sizeof name - 1) == 0 && strcasecmp(name, machine) == 0;
}

} // namespace
} // namespace advapi

extern "C" SC_HANDLE WINAPI OpenSCManagerA(LPCSTR lpMachineName, LPCSTR lpDatabaseName,
                                           DWORD dwDesiredAccess) {
    using namespace advapi;
    if (!IsThisMachine(lpMachineName)) {
        SetLastError(RPC_S_SERVER_UNAVAILABLE);
        return nullptr;
    }
    if (lpDatabaseName && strcasecmp(lpDatabaseName, SERVICES_ACTIVE_DATABASEA) != 0) {
        SetLastError(ERROR_DATABASE_DOES_NOT_EXIST);
        return nullptr;
    }
    // The rights on the manager follow from the caller's identity alone, as the daemon grants
    // them (scm_access.h), and the daemon checks what a handle claims again on every request
    // that uses it. So the open only makes sure the daemon can be reached, without a request:
    // a program that opens the manager to ask one question pays one exchange, not two.
    DWORD granted = 0;
    if (!GrantAccess(ScObject::Manager, dwDesiredAccess, geteuid() == 0, granted)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (!ReachManager()) {
        SetLastError(RPC_S_SERVER_UNAVAILABLE);
        return nullptr;
    }
    ScHandleRecord record;
    record.isManager = true;
    record.access = granted;
    return NewScHandle(record);
}

extern "C" SC_HANDLE WINAPI OpenServiceA(SC_HANDLE hSCManager, LPCSTR lpServiceName,
                                         DWORD dwDesiredAccess) {
    using namespace advapi;
    ScHandleRecord manager;
    if (!FindManagerHandle(hSCManager, manager))
        return nullptr;
    if (!IsValidServiceName(lpServiceName)) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    MessageReader reply;
    MessageWriter request = RequestOf(ScmRequest::OpenService);
    request.Number(manager.access).Text(lpServiceName).Number(dwDesiredAccess);
    if (!CallManager(request, reply))
        return nullptr;
    return ServiceHandleFrom(reply);
}

extern "C" BOOL WINAPI CloseServiceHandle(SC_HANDLE hSCObject) {
    return advapi::CloseScHandle(hSCObject) ? TRUE : FALSE;
}
