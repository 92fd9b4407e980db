// Services for the tests: roles of the test binary that the daemon starts from their command line.
//
// Each notes what it saw in files below drive C: (NoteFile), which the test reads.
#include "scm_testing.h"

#include "testmachine.h"

#include <fstream>
#include <string>
#include <unistd.h>

namespace {

SERVICE_STATUS_HANDLE statusHandle = nullptr;
SERVICE_STATUS status{};

void Report(DWORD state, DWORD exitCode = 0, DWORD specificCode = 0) {
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
    status.dwWin32ExitCode = exitCode;
    status.dwServiceSpecificExitCode = specificCode;
    SetServiceStatus(statusHandle, &status);
}

void Note(const std::string& file, const std::string& line) {
    std::ofstream(scmtest::NoteFile(file), std::ios::app) << line << "\n";
}

// Stops from within the handler, as the product's service does.
void WINAPI StopOnRequest(DWORD control) {
    Note("controls", std::to_string(control));
    if (control == SERVICE_CONTROL_STOP)
        Report(SERVICE_STOPPED);
}

void WINAPI EchoMain(DWORD count, LPSTR* arguments) {
    statusHandle = RegisterServiceCtrlHandlerA(arguments[0], StopOnRequest);
    std::string line;
    for (DWORD i = 0; i < count; ++i)
        line += (i ? "|" : "") + std::string(arguments[i]);
    Note(std::string(arguments[0]) + ".args", line);
    Note(std::string(arguments[0]) + ".pid", std::to_string(getpid()));
    Note("order", arguments[0]);
    Report(SERVICE_RUNNING);
}

// Tells who it runs as through its exit codes, since it may write no file.
void WINAPI WhoAmIMain(DWORD, LPSTR* arguments) {
    statusHandle = RegisterServiceCtrlHandlerA(arguments[0], StopOnRequest);
    Report(SERVICE_STOPPED, ERROR_SERVICE_SPECIFIC_ERROR, static_cast<DWORD>(getuid()));
}

void WINAPI FailingMain(DWORD, LPSTR* arguments) {
    statusHandle = RegisterServiceCtrlHandlerA(arguments[0], StopOnRequest);
    Report(SERVICE_STOPPED, 42);
}

// Runs until the file "go" appears, then stops with exit code 7.
void WINAPI PatientMain(DWORD, LPSTR* arguments) {
    statusHandle = RegisterServiceCtrlHandlerA(arguments[0], StopOnRequest);
    Note(std::string(arguments[0]) + ".pid", std::to_string(getpid()));
    Report(SERVICE_RUNNING);
    while (w32test::ReadHostFile(scmtest::NoteFile("go")).empty())
        usleep(5000);
    Report(SERVICE_STOPPED, 7);
    Note("reported", "stopped");
}

int Dispatch(LPSERVICE_MAIN_FUNCTIONA main) {
    char name[] = "TestService";
    SERVICE_TABLE_ENTRYA table[] = {{name, main}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcherA(table) ? 0 : static_cast<int>(GetLastError() % 256);
}

} // namespace

W32_CHILD_ROLE(EchoService) {
    return Dispatch(EchoMain);
}

W32_CHILD_ROLE(WhoAmIService) {
    return Dispatch(WhoAmIMain);
}

W32_CHILD_ROLE(PatientService) {
    return Dispatch(PatientMain);
}

W32_CHILD_ROLE(FailingService) {
    return Dispatch(FailingMain);
}

// Never connects: the manager must give up on it.
W32_CHILD_ROLE(SilentService) {
    for (;;)
        pause();
}

// Ends before it connects.
W32_CHILD_ROLE(QuitService) {
    return 3;
}
