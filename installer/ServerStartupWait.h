// The wait at Finish for the server's first start, after which the web console opens.
#pragma once

#include <windows.h>

// The NT family: waits for the Vornat Server service. Returns when the console has been opened
// or the wait has failed, every message already shown to the user.
void WaitForServerService(HWND window);

// Windows 95/98/Me: waits for the server program that the installation started.
void WaitForStandaloneServer(HWND window);
