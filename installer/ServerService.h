// The service "Vornat Server", which runs VornatService after the database service it depends
// on; the last service step of the installation on the NT family.
#pragma once

#include <windows.h>

// Creates the service unless it exists, moves the conflicting Java libraries away, and starts
// the service unless a library move waits for the next restart of Windows. Sets the installer
// state's serverStarted when the start request succeeded. True when it reported a failure.
bool InstallServerService(HWND progressWindow);
