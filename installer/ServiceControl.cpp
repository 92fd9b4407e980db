// The service control manager wrapper over the service functions bound at run time.
#include "ServiceControl.h"

ServiceApi serviceApi = {};

namespace {

// Read access, for the queries: connect, enumerate and query the lock status.
const DWORD managerReadAccess =
    SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS;

template <class Function> void Bind(HMODULE library, const char* name, Function& slot) {
    slot = reinterpret_cast<Function>(GetProcAddress(library, name));
}

bool AllBound() {
    const ServiceApi& a = serviceApi;
    return a.OpenSCManagerA && a.OpenServiceA && a.CloseServiceHandle && a.QueryServiceStatus &&
           a.StartServiceA && a.ControlService && a.ChangeServiceConfigA && a.CreateServiceA &&
           a.DeleteService;
}

SC_HANDLE OpenManager(DWORD access) {
    return serviceApi.OpenSCManagerA(nullptr, nullptr, access);
}

// Opens the manager with all access and the service with the access, and closes both after the
// change; false when either does not open.
template <class Change> bool ChangeService(const char* serviceName, DWORD access, Change change) {
    if (!LoadServiceApi())
        return false;
    SC_HANDLE manager = OpenManager(SC_MANAGER_ALL_ACCESS);
    if (!manager)
        return false;
    bool changed = false;
    SC_HANDLE service = serviceApi.OpenServiceA(manager, serviceName, access);
    if (service) {
        changed = change(service);
        serviceApi.CloseServiceHandle(service);
    }
    serviceApi.CloseServiceHandle(manager);
    return changed;
}

} // namespace

bool LoadServiceApi() {
    if (AllBound())
        return true;
    // The library stays loaded for as long as the process holds this one.
    HMODULE advapi = LoadLibraryA("ADVAPI32.DLL");
    if (!advapi)
        return false;
    ServiceApi& a = serviceApi;
    Bind(advapi, "OpenSCManagerA", a.OpenSCManagerA);
    Bind(advapi, "OpenServiceA", a.OpenServiceA);
    Bind(advapi, "CloseServiceHandle", a.CloseServiceHandle);
    Bind(advapi, "QueryServiceStatus", a.QueryServiceStatus);
    Bind(advapi, "StartServiceA", a.StartServiceA);
    Bind(advapi, "ControlService", a.ControlService);
    Bind(advapi, "ChangeServiceConfigA", a.ChangeServiceConfigA);
    Bind(advapi, "CreateServiceA", a.CreateServiceA);
    Bind(advapi, "DeleteService", a.DeleteService);
    return AllBound();
}

bool CanInstallServices() {
    if (!LoadServiceApi())
        return false;
    SC_HANDLE manager = OpenManager(SC_MANAGER_ALL_ACCESS);
    if (!manager)
        return false;
    serviceApi.CloseServiceHandle(manager);
    return true;
}

bool ServiceExists(const char* serviceName) {
    if (!LoadServiceApi())
        return false;
    SC_HANDLE manager = OpenManager(managerReadAccess);
    if (!manager)
        return true; // so that no caller tries to create it
    SC_HANDLE service = serviceApi.OpenServiceA(manager, serviceName, SERVICE_QUERY_STATUS);
    DWORD error = GetLastError();
    if (service)
        serviceApi.CloseServiceHandle(service);
    serviceApi.CloseServiceHandle(manager);
    return service || error != ERROR_SERVICE_DOES_NOT_EXIST;
}

int QueryServiceState(const char* serviceName) {
    if (!LoadServiceApi())
        return 0;
    SC_HANDLE manager = OpenManager(managerReadAccess);
    if (!manager)
        return -1;
    int state = SERVICE_STOPPED;
    SC_HANDLE service = serviceApi.OpenServiceA(manager, serviceName, SERVICE_QUERY_STATUS);
    if (service) {
        SERVICE_STATUS status = {};
        if (serviceApi.QueryServiceStatus(service, &status))
            state = static_cast<int>(status.dwCurrentState);
        serviceApi.CloseServiceHandle(service);
    }
    serviceApi.CloseServiceHandle(manager);
    return state;
}

bool StartNamedService(const char* serviceName) {
    return ChangeService(serviceName, SERVICE_START, [](SC_HANDLE service) {
        return serviceApi.StartServiceA(service, 0, nullptr) != FALSE;
    });
}

bool SetServiceLogon(const char* serviceName, const char* account, const char* password) {
    return ChangeService(serviceName, SERVICE_CHANGE_CONFIG, [&](SC_HANDLE service) {
        return serviceApi.ChangeServiceConfigA(service, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                                               SERVICE_NO_CHANGE, nullptr, nullptr, nullptr,
                                               nullptr, account, password, serviceName) != FALSE;
    });
}

bool CreateAutoStartService(const char* binaryPath, const char* serviceName,
                            const char* dependencies) {
    if (!LoadServiceApi())
        return false;
    SC_HANDLE manager = OpenManager(SC_MANAGER_ALL_ACCESS);
    if (!manager)
        return false;
    SC_HANDLE service = serviceApi.CreateServiceA(
        manager, serviceName, serviceName, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
        SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, binaryPath, nullptr, nullptr, dependencies,
        nullptr, "");
    if (service)
        serviceApi.CloseServiceHandle(service);
    serviceApi.CloseServiceHandle(manager);
    return service != nullptr;
}
