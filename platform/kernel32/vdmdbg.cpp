// VDMDBG: VDMEnumTaskWOWEx, the 16-bit tasks of an NTVDM process. The machine runs no 16-bit
// Windows program, so no process is an NTVDM and there is never a task to list.
#include <windows.h>
#include <vdmdbg.h>

// The number of tasks listed: always 0, and the callback is never called.
extern "C" INT WINAPI VDMEnumTaskWOWEx(DWORD dwProcessId, TASKENUMPROCEX fp, LPARAM lparam) {
    (void)dwProcessId;
    (void)fp;
    (void)lparam;
    return 0;
}
