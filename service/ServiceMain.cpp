// ServiceMain and ServiceCtrlHandler: the Java server as the service "Vornat Server".
#include "ServiceMain.h"

#include "ConsoleHandler.h"
#include "Database.h"
#include "JavaRunner.h"
#include "ServerSettings.h"
#include "ServiceErrors.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace {

const DWORD databaseSettlePause = 4000;
// The stop's Ctrl+C is handled on the JVM's threads, after the stopped report has let the
// dispatcher return; this is the time the Java server gets before the process ends, the same
// as VornatServer gives it after its Ctrl+C.
const DWORD javaStopPause = 2000;

// Filled by the service thread and by the control handler, and passed whole on every report.
SERVICE_STATUS status;
SERVICE_STATUS_HANDLE statusHandle = nullptr;
HMODULE jvmLibrary = nullptr;

void Report(DWORD state) {
    status.dwCurrentState = state;
    SetServiceStatus(statusHandle, &status);
}

// The JVM ends the process with exit() as soon as it has handled the Ctrl+C of a
// stop, which can be before the stopped report has gone out; the report is made
// once, by whichever comes first, and the process then ends with 0 as after the
// dispatcher's return.
std::atomic<bool> stopRequested{false};
std::mutex stopReport;
bool stoppedReported = false;

void ReportStoppedOnce() {
    std::lock_guard<std::mutex> guard(stopReport);
    if (stoppedReported)
        return;
    stoppedReported = true;
    Report(SERVICE_STOPPED);
}

void FinishStopAtExit() {
    if (!stopRequested)
        return;
    ReportStoppedOnce();
    std::_Exit(0);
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

void WINAPI ServiceCtrlHandler(DWORD control) {
    if (control != SERVICE_CONTROL_STOP)
        return;
    stopRequested = true;
    GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    ReportStoppedOnce();
}

void GuardStopAtExit() {
    std::atexit(FinishStopAtExit);
}

void LetJavaServerStop() {
    if (stopRequested)
        Sleep(javaStopPause);
}
