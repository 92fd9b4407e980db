// ServiceMain and ServiceCtrlHandler: the Java server as the service "Vornat Server".
#include "ServiceMain.h"

#include "ConsoleHandler.h"
#include "Database.h"
#include "JavaRunner.h"
#include "ServerSettings.h"
#include "ServiceErrors.h"

namespace {

const DWORD databaseSettlePause = 4000;

// Filled by the service thread and by the control handler, and passed whole on every report.
SERVICE_STATUS status;
SERVICE_STATUS_HANDLE statusHandle = nullptr;
HMODULE jvmLibrary = nullptr;

void Report(DWORD state) {
    status.dwCurrentState = state;
    SetServiceStatus(statusHandle, &status);
}

void StartJavaServer(DWORD argumentCount, LPSTR* arguments) {
    statusHandle = RegisterServiceCtrlHandlerA(settings.ServiceName, ServiceCtrlHandler);
    if (!statusHandle)
        throw new CError("RegisterServiceCtrlHandler() failed");
    Report(SERVICE_START_PENDING);
    jvmLibrary = LoadJvmLibrary();
    WaitForDatabase();
    Sleep(databaseSettlePause);
    const char* extraOptions[maximumExtraOptions];
    RunJavaServer(
        ServiceRunOptions(jvmLibrary, extraOptions, static_cast<int>(argumentCount), arguments));
    WatchServerStart();
    status.dwCheckPoint = 0;
    status.dwWaitHint = 0;
    Report(SERVICE_RUNNING);
}

} // namespace

void WINAPI ServiceMain(DWORD argumentCount, LPSTR* arguments) {
    status = SERVICE_STATUS();
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = SERVICE_START_PENDING;
    status.dwControlsAccepted = SERVICE_ACCEPT_STOP;
    SetConsoleCtrlHandler(ConsoleCtrlHandler, TRUE);
    try {
        StartJavaServer(argumentCount, arguments);
    } catch (CError* error) {
        DWORD code = static_cast<DWORD>(error->code);
        DumpError(error); // before the report, which lets the process end
        status.dwWin32ExitCode = code;
        status.dwServiceSpecificExitCode = code;
        if (statusHandle)
            Report(SERVICE_STOPPED);
    }
}

// A service has no console, so the Ctrl+C reaches no handler: the stopped report lets the
// dispatcher return, and the Java server ends with the process.
void WINAPI ServiceCtrlHandler(DWORD control) {
    if (control != SERVICE_CONTROL_STOP)
        return;
    GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    Report(SERVICE_STOPPED);
}
