// The installation sequence that EntryPoint12 runs once the product's files are in place: the
// Java security settings, then the services of the NT family or the first start of the server
// program on Windows 95/98/Me, and the values of the installation key that the other programs
// read. A progress window shows its status line throughout.
#pragma once

#include <windows.h>

// The NT family: the database services and "Vornat Server", and "InstalledServicesFlags"
// beside "SQLServerPort". The Vornat Server service follows only a successful database step.
void RunServiceEditionSetup(HWND window);

// Windows 95/98/Me: no services; "SQLServerPort", the library relocation, and VornatServer
// started once with /silent, unless a library move waits for the next restart.
void RunStandaloneEditionSetup(HWND window);
