// CreateServiceA, ChangeServiceConfigA, DeleteService: the services database through the daemon.
//
// A password handed to these functions never leaves the caller: the daemon
// starts a service under its account by the host's own means, so no password
// is sent, stored, shown or logged.
#include "scm_access.h"
#include "service_handles.h"
#include "service_request.h"

#include <cstring>

namespace advapi {
namespace {

// "a\0b\0\0" as a list; null gives none.
std::vector<std::string> MultiText(const char* list) {
    std::vector<std::string> texts;
    for (const char* p = list; p && *p; p += std::strlen(p) + 1)
        texts.push_back(p);
    return texts;
}

void OptionalText(MessageWriter& m, const char* text) {
    m.Number(text != nullptr).Text(text ? text : "");
}

void OptionalTexts(MessageWriter& m, const char* list) {
    m.Number(list != nullptr).Texts(MultiText(list));
}

} // namespace

} // namespace advapi

extern "C" SC_HANDLE WINAPI CreateServiceA(SC_HANDLE hSCManager, LPCSTR lpServiceName,
                                           LPCSTR lpDisplayName, DWORD dwDesiredAccess,
                                           DWORD dwServiceType, DWORD dwStartType,
                                           DWORD dwErrorControl, LPCSTR lpBinaryPathName,
                                           LPCSTR lpLoadOrderGroup, LPDWORD lpdwTagId,
                                           LPCSTR lpDependencies, LPCSTR lpServiceStartName,
                                           LPCSTR /*lpPassword: never leaves the caller*/) {
    using namespace advapi;
    ScHandleRecord manager;
    if (!FindManagerHandle(hSCManager, manager))
        return nullptr;
    if (!(manager.access & SC_MANAGER_CREATE_SERVICE)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (!IsValidServiceName(lpServiceName)) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    if (!lpBinaryPathName || !*lpBinaryPathName || lpdwTagId) {
        SetLastError(ERROR_INVALID_PARAMETER); // tags are for drivers, which this machine has not
        return nullptr;
    }
    MessageWriter request = RequestOf(ScmRequest::CreateService);
    request.Number(manager.access).Text(lpServiceName);
    request.Text(lpDisplayName && *lpDisplayName ? lpDisplayName : lpServiceName);
    request.Number(dwDesiredAccess).Number(dwServiceType).Number(dwStartType);
    request.Number(dwErrorControl).Text(lpBinaryPathName);
    request.Text(lpLoadOrderGroup ? lpLoadOrderGroup : "").Texts(MultiText(lpDependencies));
    request.Text(lpServiceStartName ? lpServiceStartName : "");
    MessageReader reply;
    if (!CallManager(request, reply))
        return nullptr;
    return ServiceHandleFrom(reply);
}

extern "C" BOOL WINAPI ChangeServiceConfigA(SC_HANDLE hService, DWORD dwServiceType,
                                            DWORD dwStartType, DWORD dwErrorControl,
                                            LPCSTR lpBinaryPathName, LPCSTR lpLoadOrderGroup,
                                            LPDWORD lpdwTagId, LPCSTR lpDependencies,
                                            LPCSTR lpServiceStartName,
                                            LPCSTR /*lpPassword: never leaves the caller*/,
                                            LPCSTR lpDisplayName) {
    using namespace advapi;
    ScHandleRecord service;
    if (!FindServiceFor(hService, SERVICE_CHANGE_CONFIG, service))
        return FALSE;
    if (lpdwTagId)
        return FailWith(ERROR_INVALID_PARAMETER);
    MessageWriter request = ServiceRequest(ScmRequest::ChangeConfig, service);
    request.Number(dwServiceType).Number(dwStartType).Number(dwErrorControl);
    OptionalText(request, lpBinaryPathName);
    OptionalText(request, lpLoadOrderGroup);
    OptionalTexts(request, lpDependencies);
    OptionalText(request, lpServiceStartName);
    OptionalText(request, lpDisplayName);
    MessageReader reply;
    return CallManager(request, reply) ? TRUE : FALSE;
}

extern "C" BOOL WINAPI DeleteService(SC_HANDLE hService) {
    using namespace advapi;
    ScHandleRecord service;
    if (!FindServiceFor(hService, DELETE, service))
        return FALSE;
    MessageReader reply;
    return CallManager(ServiceRequest(ScmRequest::DeleteService, service), reply) ? TRUE : FALSE;
}
