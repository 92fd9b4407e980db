// The watch over a service's one program, and the stop control that asks it to end.
#include "Supervision.h"

#include "ServiceStatus.h"

#include <atomic>
#include <thread>

namespace dbservice {
namespace {

// A stopping program is given this long between reports; it is never cut short.
const DWORD stopWaitHint = 30000;

EndRequest endRequest = nullptr;
bool shutdownAccepted = false;
std::atomic<DWORD> runningProcess{0};
std::atomic<bool> stopRequested{false};

DWORD AcceptedControls() {
    return SERVICE_ACCEPT_STOP | (shutdownAccepted ? SERVICE_ACCEPT_SHUTDOWN : 0);
}

void BeginStop() {
    DWORD processId = runningProcess.load();
    if (processId == 0 || stopRequested.exchange(true))
        return;
    ReportState(SERVICE_STOP_PENDING, 0, stopWaitHint);
    std::thread(endRequest, processId).detach();
}

} // namespace

void SuperviseWith(EndRequest request, bool acceptShutdown) {
    endRequest = request;
    shutdownAccepted = acceptShutdown;
}

void WINAPI SupervisorControl(DWORD control) {
    switch (control) {
    case SERVICE_CONTROL_SHUTDOWN:
        if (shutdownAccepted)
            BeginStop();
        break;
    case SERVICE_CONTROL_STOP:
        BeginStop();
        break;
    default:
        ReportCurrentStatus();
        break;
    }
}

void RunUntilProgramEnds(StartedProgram& program) {
    runningProcess = program.id;
    ReportState(SERVICE_RUNNING, AcceptedControls());
    DWORD exitCode = WaitForProgramEnd(program);
    runningProcess = 0;
    if (stopRequested)
        ReportStopped(NO_ERROR);
    else
        ReportProgramEnded(exitCode);
}

} // namespace dbservice
