// The console control handler of VornatServer and VornatService.
#pragma once

#include <windows.h>

// Passes Ctrl+C, break, close and shutdown on to the next handler (the JVM's
// among them) and answers a log-off as handled, so that the process goes on.
BOOL WINAPI ConsoleCtrlHandler(DWORD controlType);
