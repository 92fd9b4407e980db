// The status record of a database stand-in's service and its reports to the manager.
#include "ServiceStatus.h"

#include <mutex>

namespace dbservice {
namespace {

// Guards both status and statusHandle. It is not recursive, so a function that holds it must not
// call ReportState or another function that locks it.
std::mutex statusLock;
SERVICE_STATUS status = {SERVICE_WIN32_OWN_PROCESS, SERVICE_STOPPED, 0, NO_ERROR, 0, 0, 0};
SERVICE_STATUS_HANDLE statusHandle = nullptr;

bool IsPending(DWORD state) {
    return state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING ||
           state == SERVICE_CONTINUE_PENDING || state == SERVICE_PAUSE_PENDING;
}

void SendLocked() {
    // The caller holds statusLock. Before BeginService has stored a handle, a change is only
    // recorded and nothing is sent.
    if (statusHandle)
        SetServiceStatus(statusHandle, &status);
}

} // namespace

bool RunServiceDispatcher(LPSERVICE_MAIN_FUNCTIONA serviceMain) {
    // An own-process service may be registered under any name; the dispatcher runs the entry.
    static char anyName[] = "";
    // The dispatcher finds the end of the table by its null entry.
    SERVICE_TABLE_ENTRYA table[2] = {{anyName, serviceMain}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcherA(table) != FALSE;
}

bool BeginService(const char* serviceName, LPHANDLER_FUNCTION handler) {
    SERVICE_STATUS_HANDLE handle = RegisterServiceCtrlHandlerA(serviceName, handler);
    if (!handle)
        return false;
    {
        // This block ends before ReportState is called, which takes the same lock; holding it
        // longer would deadlock.
        std::lock_guard<std::mutex> guard(statusLock);
        statusHandle = handle;
    }
    ReportState(SERVICE_START_PENDING, 0, 10000);
    return true;
}

void ReportState(DWORD state, DWORD controlsAccepted, DWORD waitHint) {
    std::lock_guard<std::mutex> guard(statusLock);
    // This has to be worked out before dwCurrentState is overwritten, or every pending report
    // would look like a repeat.
    bool samePending = IsPending(state) && state == status.dwCurrentState;
    status.dwCurrentState = state;
    status.dwControlsAccepted = controlsAccepted;
    status.dwWin32ExitCode = NO_ERROR;
    status.dwServiceSpecificExitCode = 0;
    // Three START_PENDING reports in a row carry 1, 2 and 3. RUNNING then sets 0, and a following
    // STOP_PENDING begins at 1 again.
    status.dwCheckPoint = IsPending(state) ? (samePending ? status.dwCheckPoint + 1 : 1) : 0;
    status.dwWaitHint = IsPending(state) ? waitHint : 0;
    SendLocked();
}

void ReportStopped(DWORD win32Code, DWORD serviceCode) {
    std::lock_guard<std::mutex> guard(statusLock);
    status.dwCurrentState = SERVICE_STOPPED;
    status.dwControlsAccepted = 0;
    status.dwWin32ExitCode = win32Code;
    // The manager heeds this code only when the Win32 code is ERROR_SERVICE_SPECIFIC_ERROR.
    status.dwServiceSpecificExitCode = serviceCode;
    status.dwCheckPoint = 0;
    status.dwWaitHint = 0;
    SendLocked();
}

void ReportProgramEnded(DWORD exitCode) {
    if (exitCode == 0)
        ReportStopped(NO_ERROR);
    else
        ReportStopped(ERROR_SERVICE_SPECIFIC_ERROR, exitCode);
}

void ReportCurrentStatus() {
    std::lock_guard<std::mutex> guard(statusLock);
    // The check point stays as it is, so being asked for the status does not pass for progress.
    SendLocked();
}

DWORD CurrentState() {
    std::lock_guard<std::mutex> guard(statusLock);
    return status.dwCurrentState;
}

} // namespace dbservice
