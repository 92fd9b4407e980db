// Access tokens: the privileges a process holds and enables.
#pragma once
#include "winnt.h"
#ifdef __cplusplus
extern "C" {
#endif
BOOL WINAPI AdjustTokenPrivileges(HANDLE TokenHandle, BOOL DisableAllPrivileges,
                                  PTOKEN_PRIVILEGES NewState, DWORD BufferLength,
                                  PTOKEN_PRIVILEGES PreviousState, PDWORD ReturnLength);
#ifdef __cplusplus
}
#endif
