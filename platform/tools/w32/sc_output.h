// What the sc command prints, in the layout of Windows' sc.
#pragma once

#include <windows.h>

#include <string>

namespace w32tool {

// "[SC] <call> FAILED <code>:" with the system's text for the code; returns the code.
int ScFailed(const char* call, DWORD error);

// "[SC] <call> SUCCESS"; returns 0.
int ScSucceeded(const char* call);

// The block of sc query: SERVICE_NAME, TYPE, STATE with its controls, the exit codes,
// CHECKPOINT and WAIT_HINT.
void PrintStatus(const std::string& name, const SERVICE_STATUS& status);

// The block of sc qc.
void PrintConfig(const std::string& name, const QUERY_SERVICE_CONFIGA& config);

} // namespace w32tool
