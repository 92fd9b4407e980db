// CreateServiceA, ChangeServiceConfigA, DeleteService: the services database through the daemon.
//
// A password handed to these functions goes to the daemon only to be checked
// against the machine's account database, as Windows would log the service on
// with it: the daemon keeps whether it was right and nothing of the password
// itself, which is never stored, shown or logged. A service that runs under
// its account is started by the host's own means.
#include "scm_access.h"
#include "scm_limits.h"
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

// A text that a call may leave out (null), as ChangeServiceConfigA's are.
struct Optional {
    explicit Optional(const char* given) : present(given != nullptr), text(given ? given : "") {}
    const std::string* Given() const { return present ? &text : nullptr; }
    bool present;
    std::string text;
};

void OptionalText(MessageWriter& m, const Optional& text) {
    m.Number(text.present).Text(text.text);
}

void OptionalTexts(MessageWriter& m, const char* list, const std::vector<std::string>& texts) {
    m.Number(list != nullptr).Texts(texts);
}

} // namespace

} // namespace advapi

extern "C" SC_HANDLE WINAPI CreateServiceA(SC_HANDLE hSCManager, LPCSTR lpServiceName,
                                           LPCSTR lpDisplayName, DWORD dwDesiredAccess,
                                           DWORD dwServiceType, DWORD dwStartType,
                                           DWORD dwErrorControl, LPCSTR lpBinaryPathName,
                                           LPCSTR lpLoadOrderGroup, LPDWORD lpdwTagId,
                                           LPCSTR lpDependencies, LPCSTR lpServiceStartName,
                                           LPCSTR lpPassword) {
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
    std::string display = lpDisplayName && *lpDisplayName ? lpDisplayName : lpServiceName;
    std::string path = lpBinaryPathName;
    std::string group = lpLoadOrderGroup ? lpLoadOrderGroup : "";
    std::vector<std::string> dependencies = MultiText(lpDependencies);
    std::string account = lpServiceStartName ? lpServiceStartName : "";
    if (!AreValidConfigTexts({&display, &path, &group, &dependencies, &account})) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    MessageWriter request = RequestOf(ScmRequest::CreateService);
    request.Number(manager.access).Text(lpServiceName).Text(display);
    request.Number(dwDesiredAccess).Number(dwServiceType).Number(dwStartType);
    request.Number(dwErrorControl).Text(path).Text(group).Texts(dependencies).Text(account);
    OptionalText(request, Optional(lpPassword));
    MessageReader reply;
    if (!CallManager(request, reply))
        return nullptr;
    return ServiceHandleFrom(reply);
}

extern "C" BOOL WINAPI ChangeServiceConfigA(SC_HANDLE hService, DWORD dwServiceType,
                                            DWORD dwStartType, DWORD dwErrorControl,
                                            LPCSTR lpBinaryPathName, LPCSTR lpLoadOrderGroup,
                                            LPDWORD lpdwTagId, LPCSTR lpDependencies,
                                            LPCSTR lpServiceStartName, LPCSTR lpPassword,
                                            LPCSTR lpDisplayName) {
    using namespace advapi;
    ScHandleRecord service;
    if (!FindServiceFor(hService, SERVICE_CHANGE_CONFIG, service))
        return FALSE;
    if (lpdwTagId)
        return FailWith(ERROR_INVALID_PARAMETER);
    Optional path(lpBinaryPathName), group(lpLoadOrderGroup), account(lpServiceStartName);
    Optional display(lpDisplayName);
    std::vector<std::string> dependencies = MultiText(lpDependencies);
    if (!AreValidConfigTexts({display.Given(), path.Given(), group.Given(),
                              lpDependencies ? &dependencies : nullptr, account.Given()}))
        return FailWith(ERROR_INVALID_PARAMETER);
    MessageWriter request = ServiceRequest(ScmRequest::ChangeConfig, service);
    request.Number(dwServiceType).Number(dwStartType).Number(dwErrorControl);
    OptionalText(request, path);
    OptionalText(request, group);
    OptionalTexts(request, lpDependencies, dependencies);
    OptionalText(request, account);
    OptionalText(request, display);
    OptionalText(request, Optional(lpPassword));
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
