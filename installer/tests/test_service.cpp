// A service program for the installation tests, installed under the names of the database and
// server programs: it runs until it is stopped and notes every start in C:\servicetest\events,
// one line of tab-separated fields "service", its name, its tick and its command line. Started as a
// plain program (VornatServer on Windows 95/98/Me) it notes "program" with "-" for the name, and
// ends.
#include <windows.h>

namespace {

const char eventsFile[] = "C:\\servicetest\\events";

SERVICE_STATUS_HANDLE statusHandle = nullptr;
HANDLE stopEvent = nullptr;

void Note(const char* kind, const char* name) {
    char line[1024];
    wsprintfA(line, "%s\t%s\t%lu\t%s\r\n", kind, name, GetTickCount(), GetCommandLineA());
    HANDLE file = CreateFileA(eventsFile, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    SetFilePointer(file, 0, nullptr, FILE_END);
    DWORD written = 0;
    WriteFile(file, line, lstrlenA(line), &written, nullptr);
    CloseHandle(file);
}

void Report(DWORD state) {
    SERVICE_STATUS status = {};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
    SetServiceStatus(statusHandle, &status);
}

void WINAPI Control(DWORD control) {
    if (control == SERVICE_CONTROL_STOP)
        SetEvent(stopEvent);
}

void WINAPI ServiceMain(DWORD, LPSTR* arguments) {
    stopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    statusHandle = RegisterServiceCtrlHandlerA(arguments[0], Control);
    Note("service", arguments[0]);
    Report(SERVICE_RUNNING);
    WaitForSingleObject(stopEvent, INFINITE);
    Report(SERVICE_STOPPED);
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    char name[] = "";
    SERVICE_TABLE_ENTRYA table[] = {{name, ServiceMain}, {nullptr, nullptr}};
    if (!StartServiceCtrlDispatcherA(table))
        Note("program", "-");
    return 0;
}
