// The "Vornat Startup" window, which follows the server log while the servers start.
#pragma once

#include <windows.h>

// Set once by the main thread to close the window; created before the thread starts.
extern HANDLE progressEvent;

DWORD WINAPI ProgressThread(LPVOID parameter);
INT_PTR CALLBACK ProgressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
