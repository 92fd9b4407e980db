// The status of the one service a database stand-in process runs, as it reports it to the manager.
//
// Each program runs exactly one service, so the status record is process-wide. The service
// thread and the control handler both change it; every change is reported whole, under one
// lock, so that no report mixes the fields of two changes.
#pragma once

#include <windows.h>

namespace dbservice {

// Hands the main thread to the dispatcher with the service's main function; returns once the
// service has stopped. false (with the last error) when the manager did not start this process.
bool RunServiceDispatcher(LPSERVICE_MAIN_FUNCTIONA serviceMain);

// Registers the control handler and reports START_PENDING; false when the manager refuses.
bool BeginService(const char* serviceName, LPHANDLER_FUNCTION handler);

// Reports a pending or running state with the controls accepted in it; a pending state
// advances the check point.
void ReportState(DWORD state, DWORD controlsAccepted = 0, DWORD waitHint = 0);

// Reports STOPPED with its exit codes: a Win32 error, or ERROR_SERVICE_SPECIFIC_ERROR with the
// service's own code.
void ReportStopped(DWORD win32Code, DWORD serviceCode = 0);

// STOPPED for a program that ended on its own with this exit code: NO_ERROR for 0, else
// ERROR_SERVICE_SPECIFIC_ERROR with the code.
void ReportProgramEnded(DWORD exitCode);

// Reports the current status again (the answer to SERVICE_CONTROL_INTERROGATE).
void ReportCurrentStatus();

DWORD CurrentState();

} // namespace dbservice
