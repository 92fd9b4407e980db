// ipc-daemon.exe stand-in: the Cygwin IPC daemon as a service, run with "--service".
//
// It reads "Debug" and "TightSecurity" (REG_DWORD) from its Parameters key, notes them in
// /var/log/ipc-daemon.log of its Cygwin layer and runs until it is stopped. With Debug set it
// notes every control it receives as well. A value that is missing or not a number counts as 0.
#include "CygwinPaths.h"
#include "Files.h"
#include "ServiceParameters.h"
#include "ServiceStatus.h"

#include <cstdio>
#include <cstring>

namespace {

using namespace dbservice;

HANDLE stopEvent = nullptr;
bool debug = false;

std::string LogPath() {
    return CygwinToWindowsPath("/var/log/ipc-daemon.log", CygwinRoot());
}

// "Debug=1", or "Debug=0 (not set)" for a value that is missing or of another type.
std::string Described(const ServiceParameters& parameters, const char* name) {
    DWORD value = 0;
    bool set = parameters.Number(name, value);
    return std::string(name) + "=" + std::to_string(value) + (set ? "" : " (not set)");
}

void WINAPI IpcControl(DWORD control) {
    if (debug)
        AppendLogLine(LogPath(), "ipc-daemon: control " + std::to_string(control));
    if (control == SERVICE_CONTROL_STOP || control == SERVICE_CONTROL_SHUTDOWN) {
        ReportState(SERVICE_STOP_PENDING);
        SetEvent(stopEvent);
    } else {
        ReportCurrentStatus();
    }
}

void WINAPI IpcServiceMain(DWORD argumentCount, LPSTR* arguments) {
    std::string name = argumentCount > 0 ? arguments[0] : "ipc-daemon";
    if (!BeginService(name.c_str(), IpcControl))
        return;
    ServiceParameters parameters(name);
    debug = parameters.NumberOr("Debug", 0) != 0;
    AppendLogLine(LogPath(), "ipc-daemon: started as \"" + name + "\", " +
                                 Described(parameters, "Debug") + ", " +
                                 Described(parameters, "TightSecurity"));
    ReportState(SERVICE_RUNNING, SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN);
    WaitForSingleObject(stopEvent, INFINITE);
    AppendLogLine(LogPath(), "ipc-daemon: stopped");
    ReportStopped(NO_ERROR);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::strcmp(argv[1], "--service") != 0) {
        std::fprintf(stderr, "Usage: ipc-daemon --service (it runs as a service only)\n");
        return 1;
    }
    stopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (RunServiceDispatcher(IpcServiceMain))
        return 0;
    std::fprintf(stderr, "ipc-daemon: not started as a service (error %lu)\n",
                 static_cast<unsigned long>(GetLastError()));
    return 1;
}
