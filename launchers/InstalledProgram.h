// Starts a program of the installation's bin folder, as both launchers do.
#pragma once

#include <windows.h>

// Starts <Directory>\bin\<program> without arguments in the bin folder. Tells the
// user and answers false when the settings or the start fail.
bool StartInstalledProgram(const char* program, PROCESS_INFORMATION* process);
