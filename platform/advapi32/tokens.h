// The process's own token, as other parts of the platform ask it.
#pragma once

#include <windows.h>

namespace advapi {

// Whether the process's token holds the privilege (by its LUID's low part, as
// LookupPrivilegeValueA gives it) and has it enabled.
bool IsPrivilegeEnabled(DWORD privilege);

} // namespace advapi
