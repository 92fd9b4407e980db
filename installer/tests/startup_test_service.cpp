// A service program for the tests of the wait for the server's first start, installed as
// bin\VornatService.exe: it reports start pending until the file C:\servicetest\running
// appears, then running until it is stopped. Started as a plain program (the server process
// that the standalone edition's failures end) it only waits, for an hour at most.
#include <windows.h>

namespace {

const char runningFile[] = "C:\\servicetest\\running";
const DWORD lookInterval = 100;
const DWORD programLifetime = 3600000;

SERVICE_STATUS_HANDLE statusHandle = nullptr;
HANDLE stopEvent = nullptr;

void Report(DWORD state, DWORD checkPoint) {
    SERVICE_STATUS status = {};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = state == SERVICE_STOPPED ? 0 : SERVICE_ACCEPT_STOP;
    status.dwCheckPoint = checkPoint;
    status.dwWaitHint = state == SERVICE_START_PENDING ? 2 * lookInterval : 0;
    SetServiceStatus(statusHandle, &status);
}

void WINAPI Control(DWORD control) {
    if (control == SERVICE_CONTROL_STOP)
        SetEvent(stopEvent);
}

void WINAPI ServiceMain(DWORD, LPSTR* arguments) {
    stopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    statusHandle = RegisterServiceCtrlHandlerA(arguments[0], Control);
    DWORD checkPoint = 1;
    Report(SERVICE_START_PENDING, checkPoint);
    while (GetFileAttributesA(runningFile) == INVALID_FILE_ATTRIBUTES) {
        if (WaitForSingleObject(stopEvent, lookInterval) == WAIT_OBJECT_0) {
            Report(SERVICE_STOPPED, 0);
            return;
        }
        Report(SERVICE_START_PENDING, ++checkPoint);
    }
    Report(SERVICE_RUNNING, 0);
    WaitForSingleObject(stopEvent, INFINITE);
    Report(SERVICE_STOPPED, 0);
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    char name[] = "";
    SERVICE_TABLE_ENTRYA table[] = {{name, ServiceMain}, {nullptr, nullptr}};
    if (!StartServiceCtrlDispatcherA(table))
        Sleep(programLifetime);
    return 0;
}
