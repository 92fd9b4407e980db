// Closing and duplicating kernel handles.
#pragma once
#include "windef.h"
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
#define HANDLE_FLAG_INHERIT 0x00000001
#ifdef __cplusplus
extern "C" {
#endif
BOOL WINAPI CloseHandle(HANDLE hObject);
BOOL WINAPI SetHandleInformation(HANDLE hObject, DWORD dwMask, DWORD dwFlags);
#ifdef __cplusplus
}
#endif
