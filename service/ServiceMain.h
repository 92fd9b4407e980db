// The service itself: its main function, control handler and start watch.
#pragma once

#include <windows.h>

void WINAPI ServiceMain(DWORD argumentCount, LPSTR* arguments);
void WINAPI ServiceCtrlHandler(DWORD control);

// Returns once the log announces the finished start, or has been quiet for 5 s.
void WatchServerStart();
