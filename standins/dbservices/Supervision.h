// A service whose work is one program: it runs while the program runs, a stop asks the program
// to end, and the service stops once it has ended, with the program's exit code when it died.
#pragma once

#include "ChildPrograms.h"

namespace dbservice {

// How the service asks its program to end. It runs on a thread of its own, so it may wait.
using EndRequest = void (*)(DWORD processId);

// Set before the program starts: how to end it, and whether SERVICE_CONTROL_SHUTDOWN is
// accepted and taken as a stop.
void SuperviseWith(EndRequest request, bool acceptShutdown);

// The control handler of a supervised service.
void WINAPI SupervisorControl(DWORD control);

// Reports RUNNING, waits for the program's end and reports STOPPED: NO_ERROR after a stop,
// else the program's exit code as the service's own.
void RunUntilProgramEnds(StartedProgram& program);

} // namespace dbservice
