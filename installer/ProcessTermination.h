// Ending the service host process VornatService.exe when the server does not come up.
#pragma once

#include <windows.h>

// Enables (or disables) the privilege in the token; false when the token does not hold it.
bool EnablePrivilege(HANDLE token, const char* privilege, bool enable);

// Ends the first process named VornatService.exe (in any letter case), with the debug privilege
// enabled where the installer's token holds it; what EnumerateProcesses answered.
LONG TerminateServerServiceProcess();
