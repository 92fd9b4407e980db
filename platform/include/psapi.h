// The process-status interface of PSAPI.DLL (NT family): process ids and module names.
#pragma once
#include "windef.h"
#ifdef __cplusplus
extern "C" {
#endif
BOOL WINAPI EnumProcesses(DWORD* lpidProcess, DWORD cb, LPDWORD lpcbNeeded);
BOOL WINAPI EnumProcessModules(HANDLE hProcess, HMODULE* lphModule, DWORD cb, LPDWORD lpcbNeeded);
DWORD WINAPI GetModuleBaseNameA(HANDLE hProcess, HMODULE hModule, LPSTR lpBaseName, DWORD nSize);
#ifdef __cplusplus
}
#endif
