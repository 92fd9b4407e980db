// The service itself: its main function, control handler and start watch.
#pragma once

#include <windows.h>

void WINAPI ServiceMain(DWORD argumentCount, LPSTR* arguments);
void WINAPI ServiceCtrlHandler(DWORD control);

// Makes sure a requested stop is reported and the process ends with 0 however the
// process is ended after the stop's Ctrl+C; call before the dispatcher starts.
void GuardStopAtExit();

// After the dispatcher has returned from a stop: gives the Java server's handling of the
// stop's Ctrl+C its time before the process ends.
void LetJavaServerStop();

// Returns once the log announces the finished start, or has been quiet for 5 s.
void WatchServerStart();
