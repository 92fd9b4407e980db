// RegisterServiceCtrlHandlerA and SetServiceStatus: a service's handler and its reports.
#include "service_process.h"

extern "C" SERVICE_STATUS_HANDLE WINAPI RegisterServiceCtrlHandlerA(
    LPCSTR /*lpServiceName: the process has one service, as Windows assumes for its kind*/,
    LPHANDLER_FUNCTION lpHandlerProc) {
    using namespace advapi;
    if (!lpHandlerProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    ServiceProcess& p = TheServiceProcess();
    std::lock_guard<std::mutex> guard(p.lock);
    if (!p.dispatching) {
        SetLastError(ERROR_SERVICE_NOT_IN_EXE);
        return nullptr;
    }
    p.handler = lpHandlerProc;
    return ServiceStatusHandle();
}

extern "C" BOOL WINAPI SetServiceStatus(SERVICE_STATUS_HANDLE hServiceStatus,
                                        LPSERVICE_STATUS lpServiceStatus) {
    using namespace advapi;
    ServiceProcess& p = TheServiceProcess();
    if (hServiceStatus != ServiceStatusHandle()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!lpServiceStatus || lpServiceStatus->dwCurrentState < SERVICE_STOPPED ||
        lpServiceStatus->dwCurrentState > SERVICE_PAUSED) {
        SetLastError(lpServiceStatus ? ERROR_INVALID_DATA : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(p.lock);
    if (!p.dispatching) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    p.status = *lpServiceStatus;
    p.reported = true;
    MessageWriter report;
    report.Number(static_cast<uint32_t>(ServiceMessage::Status)).Status(p.status);
    if (p.connection >= 0 && !p.connectionBroken && !SendScmMessage(p.connection, report))
        p.connectionBroken = true;
    if (p.status.dwCurrentState == SERVICE_STOPPED)
        p.stopped = true;
    WakeDispatcher(p); // to see a stop, or to connect again
    return TRUE;
}
