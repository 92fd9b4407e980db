// StopServer: ends the server of either edition: sets "VornatShutdownEvent" of a running
// VornatServer, or stops the service "Vornat Server", and waits until it is gone.
#include <windows.h>

namespace {

const DWORD kPollInterval = 250;
// VornatServer waits 2000 ms for the Java server and then stops its database.
const DWORD kStopLimit = 60000;

void Tell(const char* who, const char* what) {
    char line[256];
    wsprintfA(line, "StopServer: %s %s\r\n", who, what);
    DWORD written;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, lstrlenA(line), &written, nullptr);
}

// A named event exists while some process holds it.
bool ShutdownEventExists() {
    HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, "VornatShutdownEvent");
    if (!event)
        return false;
    CloseHandle(event);
    return true;
}

// Waits until the server is gone and says how it went: exit code 0 when it is gone.
int WaitUntilGone(bool (*stillThere)(), const char* server) {
    DWORD start = GetTickCount();
    while (stillThere()) {
        if (GetTickCount() - start >= kStopLimit) {
            Tell(server, "is still running");
            return 1;
        }
        Sleep(kPollInterval);
    }
    Tell(server, "has ended");
    return 0;
}

int StopStandaloneServer(HANDLE event) {
    SetEvent(event);
    CloseHandle(event);
    return WaitUntilGone(ShutdownEventExists, "VornatServer");
}

DWORD ServiceState() {
    SERVICE_STATUS status = {};
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service =
        manager ? OpenServiceA(manager, "Vornat Server", SERVICE_QUERY_STATUS) : nullptr;
    if (!service || !QueryServiceStatus(service, &status))
        status.dwCurrentState = SERVICE_STOPPED;
    if (service)
        CloseServiceHandle(service);
    if (manager)
        CloseServiceHandle(manager);
    return status.dwCurrentState;
}

bool ServiceNotStopped() {
    return ServiceState() != SERVICE_STOPPED;
}

int StopService() {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = manager ? OpenServiceA(manager, "Vornat Server", SERVICE_STOP) : nullptr;
    SERVICE_STATUS status = {};
    if (service)
        ControlService(service, SERVICE_CONTROL_STOP, &status);
    if (service)
        CloseServiceHandle(service);
    if (manager)
        CloseServiceHandle(manager);
    return WaitUntilGone(ServiceNotStopped, "the service \"Vornat Server\"");
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    if (HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, "VornatShutdownEvent"))
        return StopStandaloneServer(event);
    if (ServiceState() != SERVICE_STOPPED)
        return StopService();
    Tell("no Vornat server", "is running");
    return 0;
}
