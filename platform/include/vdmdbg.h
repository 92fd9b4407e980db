// VDMDBG.DLL (NT family): the 16-bit Windows tasks that run inside an NTVDM process.
#pragma once
#include "windef.h"

typedef BOOL(WINAPI* TASKENUMPROCEX)(DWORD dwThreadId, WORD hMod16, WORD hTask16, PSZ pszModName,
                                     PSZ pszFileName, LPARAM lpUserDefined);

#ifdef __cplusplus
extern "C" {
#endif
INT WINAPI VDMEnumTaskWOWEx(DWORD dwProcessId, TASKENUMPROCEX fp, LPARAM lparam);
#ifdef __cplusplus
}
#endif
