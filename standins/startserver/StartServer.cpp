// StartServer.exe stand-in: asks the service manager to start "Vornat Server" and ends once
// the service runs (exit 0) or has failed or not come up in time (exit 1).
#include <windows.h>

namespace {

const char* const kService = "Vornat Server";
const DWORD kPollInterval = 250;
// The Java server's first start after an installation may take minutes.
const DWORD kStartLimit = 600000;

// One line on standard error for whoever watches, such as the user's terminal.
void Tell(const char* what, DWORD error) {
    char line[256];
    wsprintfA(line, "StartServer: %s (error %lu)\r\n", what, error);
    DWORD written;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, lstrlenA(line), &written, nullptr);
}

SERVICE_STATUS CurrentStatus(SC_HANDLE service) {
    SERVICE_STATUS status = {};
    if (!QueryServiceStatus(service, &status)) {
        status.dwCurrentState = SERVICE_STOPPED;
        status.dwWin32ExitCode = GetLastError();
    }
    return status;
}

// A service that already runs, or starts now, is waited for until it runs or stops.
int StartAndWait(SC_HANDLE service) {
    if (!StartServiceA(service, 0, nullptr) && GetLastError() != ERROR_SERVICE_ALREADY_RUNNING) {
        Tell("the service \"Vornat Server\" could not be started", GetLastError());
        return 1;
    }
    DWORD start = GetTickCount();
    for (;;) {
        SERVICE_STATUS status = CurrentStatus(service);
        if (status.dwCurrentState == SERVICE_RUNNING)
            return 0;
        if (status.dwCurrentState == SERVICE_STOPPED) {
            Tell("the service \"Vornat Server\" stopped while starting", status.dwWin32ExitCode);
            return 1;
        }
        if (GetTickCount() - start >= kStartLimit) {
            Tell("the service \"Vornat Server\" did not come up in time", 0);
            return 1;
        }
        Sleep(kPollInterval);
    }
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) {
        Tell("the service manager cannot be reached", GetLastError());
        return 1;
    }
    SC_HANDLE service = OpenServiceA(manager, kService, SERVICE_START | SERVICE_QUERY_STATUS);
    int code = 1;
    if (service) {
        code = StartAndWait(service);
        CloseServiceHandle(service);
    } else {
        Tell("there is no service \"Vornat Server\"", GetLastError());
    }
    CloseServiceHandle(manager);
    return code;
}
