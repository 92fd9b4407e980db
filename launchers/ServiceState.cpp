// QueryServiceState with the service functions linked to the program.
#include "ServiceState.h"

#include <windows.h>

int QueryServiceState(const char* serviceName) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr,
                                       SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE |
                                           SC_MANAGER_QUERY_LOCK_STATUS);
    if (!manager)
        return -1;
    SC_HANDLE service = OpenServiceA(manager, serviceName, SERVICE_QUERY_STATUS);
    if (!service) {
        CloseServiceHandle(manager);
        return SERVICE_STOPPED;
    }
    SERVICE_STATUS status = {};
    BOOL queried = QueryServiceStatus(service, &status);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return queried ? static_cast<int>(status.dwCurrentState) : SERVICE_STOPPED;
}
