// StartServiceA and ControlService.
#include "scm_access.h"
#include "scm_limits.h"
#include "service_request.h"

extern "C" BOOL WINAPI StartServiceA(SC_HANDLE hService, DWORD dwNumServiceArgs,
                                     LPCSTR* lpServiceArgVectors) {
    using namespace advapi;
    ScHandleRecord service;
    if (!FindServiceFor(hService, SERVICE_START, service))
        return FALSE;
    if (dwNumServiceArgs > 0 && !lpServiceArgVectors)
        return FailWith(ERROR_INVALID_PARAMETER);
    std::vector<std::string> arguments;
    for (DWORD i = 0; i < dwNumServiceArgs; ++i) {
        if (!lpServiceArgVectors[i])
            return FailWith(ERROR_INVALID_PARAMETER);
        arguments.push_back(lpServiceArgVectors[i]);
    }
    if (!AreValidStartArguments(arguments))
        return FailWith(ERROR_INVALID_PARAMETER);
    MessageReader reply;
    return CallManager(ServiceRequest(ScmRequest::StartService, service).Texts(arguments), reply)
               ? TRUE
               : FALSE;
}

extern "C" BOOL WINAPI ControlService(SC_HANDLE hService, DWORD dwControl,
                                      LPSERVICE_STATUS lpServiceStatus) {
    using namespace advapi;
    DWORD right = RightForControl(dwControl);
    if (!right || !lpServiceStatus)
        return FailWith(ERROR_INVALID_PARAMETER);
    ScHandleRecord service;
    if (!FindServiceFor(hService, right, service))
        return FALSE;
    MessageReader reply;
    DWORD error =
        AskManager(ServiceRequest(ScmRequest::ControlService, service).Number(dwControl), reply);
    // Windows fills in the status for these answers too: the caller learns why.
    if (error == ERROR_SUCCESS || error == ERROR_INVALID_SERVICE_CONTROL ||
        error == ERROR_SERVICE_CANNOT_ACCEPT_CTRL || error == ERROR_SERVICE_NOT_ACTIVE) {
        SERVICE_STATUS status = reply.Status();
        if (reply.Ok())
            *lpServiceStatus = status;
    }
    return error == ERROR_SUCCESS ? TRUE : FailWith(error);
}
