// The walk over the machine's processes, on Windows 95/98/Me, on Windows NT 4.0 and on the later
// NT family, with the 16-bit Windows tasks inside the NTVDM processes of the NT family.
#pragma once

#include <windows.h>

// Called for each process and each 16-bit task (task16 0 for an ordinary process; a task comes
// with the id of its NTVDM process) with its executable name as the system reports it, empty
// for a process that cannot be opened on NT 4.0. Nonzero goes on with the walk, 0 ends it.
typedef LONG(WINAPI* ProcessVisitor)(DWORD processId, WORD task16, const char* name,
                                     LPARAM userData);

// 0 when the walk cannot start (an unknown or unsupported version, a failed snapshot), 1 after
// it, also when a library or function it needs is missing and no process was visited. The
// libraries beyond the kernel are loaded for the walk and released after it.
LONG EnumerateProcesses(ProcessVisitor visitor, LPARAM userData);
