// The wait at Finish for the server's first start, after which the web console opens.
//
// Both waits run on the host's window thread and hand the thread's waiting messages on once a
// pass, so the wizard keeps answering; Finish (1) and the console check box (55) of the page are
// disabled from the start and stay so, and the log view (57) shows bin\serverlog.txt below
// "<InstallDir>" each time its size changes. Three minutes without a change of that size, or ten
// minutes in all, end VornatService.exe and tell the user; the quit message ends a wait at once.
#pragma once

#include <windows.h>

// The NT family: waits for the Vornat Server service to run. Returns when the console has been
// opened or the wait has failed, every message already shown to the user.
void WaitForServerService(HWND window);

// Windows 95/98/Me: waits for the server program that the installation started, until a line of
// its log begins with the start banner.
void WaitForStandaloneServer(HWND window);
